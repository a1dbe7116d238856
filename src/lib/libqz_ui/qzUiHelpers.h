#pragma once
// Small helpers of the window classes: the default interface font and the substitution of the
// Windows Japanese face names, list-view helpers, line drawing with the Windows rule that a
// line's end point is not drawn, and clipboard text.

#include "platform/base/log_font.h"

#include <QFont>

#include <cstdint>
#include <span>
#include <string>

class QAbstractItemView;
class QPainter;

namespace libqz {

// 9 points at the screen's vertical resolution (height negative: character height), weight 400,
// character set 1, face "ＭＳ Ｐゴシック".
void qzGetDefaultLogFont(qzLogFont& font);
// A Windows face name that settings may hold and the installed faces (Debian's fonts-ipafont and
// fonts-noto-cjk) that stand in for it, best first.
struct qzFontSubstitution {
    const char16_t* face;
    const char* substitutes[2];
};
std::span<const qzFontSubstitution> qzFontSubstitutionTable();
// Registers the table with Qt's font matching (once).
void qzRegisterFontSubstitutions();
// The Qt font for a record (pixel size from the height; weight, italic, underline, strike-out).
QFont qzFontFromLogFont(const qzLogFont& font);
// The same for a record made to be created as a point font: the height is in tenths of a point,
// and 0 takes the application font's size.
QFont qzFontFromPointLogFont(const qzLogFont& font);

// Clears the selection of every selected item; returns -1.
int qzListCtrlDeselectAll(QAbstractItemView* view);
// Makes a list view lay out its items again for its current size.
void qzSendWindowPosChanged(QAbstractItemView* view);

void qzDrawArrowDown(int size, QPainter& painter, int x, int y, int width);
void qzDrawArrowRight(int size, QPainter& painter, int x, int y, int height);
void qzDrawExpandBox(int y, int x, QPainter& painter, bool collapsed);

// Puts plain text on the clipboard; false without a GUI application.
bool qzSetClipboardText(const std::u16string& text);

}  // namespace libqz
