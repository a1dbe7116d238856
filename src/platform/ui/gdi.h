#pragma once
// Text and frame drawing with the Windows drawing rules the views are written for, over QPainter.
//
// DrawText lays text out in a rectangle with the DT_* format bits below (their documented values)
// in the painter's font and pen colour, and answers the height of the text drawn (or that would be
// drawn). Without DT_NOPREFIX "&x" is x (the mnemonic mark is dropped) and "&&" is "&". Single
// lines align left, centred or right and top, vertically centred or bottom; word-broken text breaks
// between words only (a longer word overflows unless DT_WORD_ELLIPSIS cuts it with "..."); with
// DT_END_ELLIPSIS the last line that fits ends in "..." when more text follows. The text is clipped to the
// rectangle unless DT_NOCLIP. DT_CALCRECT draws nothing and sets the rectangle's width (single
// line) and height to the text's.

#include <QColor>
#include <QRect>
#include <QString>

#include <cstdint>

class QPainter;
class QFont;

namespace platform::ui {

inline constexpr uint32_t DT_TOP = 0x0;
inline constexpr uint32_t DT_LEFT = 0x0;
inline constexpr uint32_t DT_CENTER = 0x1;
inline constexpr uint32_t DT_RIGHT = 0x2;
inline constexpr uint32_t DT_VCENTER = 0x4;
inline constexpr uint32_t DT_BOTTOM = 0x8;
inline constexpr uint32_t DT_WORDBREAK = 0x10;
inline constexpr uint32_t DT_SINGLELINE = 0x20;
inline constexpr uint32_t DT_EXPANDTABS = 0x40;
inline constexpr uint32_t DT_NOCLIP = 0x100;
inline constexpr uint32_t DT_EXTERNALLEADING = 0x200;
inline constexpr uint32_t DT_CALCRECT = 0x400;
inline constexpr uint32_t DT_NOPREFIX = 0x800;
inline constexpr uint32_t DT_EDITCONTROL = 0x2000;
inline constexpr uint32_t DT_PATH_ELLIPSIS = 0x4000;
inline constexpr uint32_t DT_END_ELLIPSIS = 0x8000;
inline constexpr uint32_t DT_WORD_ELLIPSIS = 0x40000;

int DrawText(QPainter& painter, const QString& text, QRect& rect, uint32_t format);
// The same without a painter (DT_CALCRECT only), for layout code that measures with a font.
int MeasureText(const QFont& font, const QString& text, QRect& rect, uint32_t format);

// A one-pixel frame: top and left edges in topLeft, bottom and right edges in bottomRight.
void Draw3dRect(QPainter& painter, const QRect& rect, const QColor& topLeft, const QColor& bottomRight);
void FillSolidRect(QPainter& painter, const QRect& rect, const QColor& color);
// A rounded rectangle whose corner ellipses are width x height, outlined with the painter's pen
// and filled with its brush.
void RoundRect(QPainter& painter, const QRect& rect, int ellipseWidth, int ellipseHeight);

}  // namespace platform::ui
