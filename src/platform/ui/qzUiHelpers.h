#pragma once
// Small helpers of the window classes: the default interface font and the substitution of the
// Windows Japanese face names, list-view helpers, and line drawing with the Windows rule that a
// line's end point is not drawn.

#include <QFont>

#include <cstdint>

class QAbstractItemView;
class QPainter;

namespace libqz {

// A logical font record as the settings store it (the Windows LOGFONT fields).
struct qzLogFont {
    int32_t lfHeight = 0;
    int32_t lfWidth = 0;
    int32_t lfEscapement = 0;
    int32_t lfOrientation = 0;
    int32_t lfWeight = 0;
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = 0;
    uint8_t lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = 0;
    uint8_t lfPitchAndFamily = 0;
    char16_t lfFaceName[32] = {};
};

// 9 points at the screen's vertical resolution (height negative: character height), weight 400,
// character set 1, face "ＭＳ Ｐゴシック".
void qzGetDefaultLogFont(qzLogFont& font);
// Registers the installed faces that stand in for the Windows Japanese faces (once).
void qzRegisterFontSubstitutions();
// The Qt font for a record (pixel size from the height; weight, italic, underline, strike-out).
QFont qzFontFromLogFont(const qzLogFont& font);

// Clears the selection of every selected item; returns -1.
int qzListCtrlDeselectAll(QAbstractItemView* view);
// Makes a list view lay out its items again for its current size.
void qzSendWindowPosChanged(QAbstractItemView* view);

void qzDrawArrowDown(int size, QPainter& painter, int x, int y, int width);
void qzDrawArrowRight(int size, QPainter& painter, int x, int y, int height);
void qzDrawExpandBox(int y, int x, QPainter& painter, bool collapsed);

}  // namespace libqz
