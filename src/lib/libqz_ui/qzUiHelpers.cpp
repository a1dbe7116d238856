/*
 * Converts Windows-style font records to Qt fonts, draws small arrows and expand boxes pixel by
 * pixel like GDI, and wraps a few view and clipboard calls. Both font conversions go through
 * FontWithoutSize, which registers the face substitutions first, and differ only in how they read
 * the height. The drawing functions share LineTo, whose excluded end point decides which pixels
 * they cover.
 */
#include "libqz_ui/qzUiHelpers.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScreen>

#include <cstdlib>
#include <mutex>

namespace libqz {

namespace {

// MulDiv: the product over the divisor, rounded half away from zero.
int MulDiv(int a, int b, int c)
{
    // The product is widened so that it cannot overflow int. The rounding expects a positive
    // divisor: 900 / 72 = 12.5 becomes 13, and -900 gives -13.
    const long long p = static_cast<long long>(a) * b;
    return static_cast<int>((p >= 0 ? p + c / 2 : p - c / 2) / c);
}

// GDI's MoveTo/LineTo: every pixel from the start towards the end, the end itself excluded.
// Only horizontal, vertical and 45-degree lines are used here.
void LineTo(QPainter& p, int x0, int y0, int x1, int y1)
{
    const int dx = (x1 > x0) - (x1 < x0);
    const int dy = (y1 > y0) - (y1 < y0);
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    if (steps == 0) return;
    // QPainter draws both end points, so the end is pulled back by one step: from y = 0 to y = 6
    // covers 0 to 5.
    p.drawLine(x0, y0, x1 - dx, y1 - dy);
}

}  // namespace

void qzGetDefaultLogFont(qzLogFont& font)
{
    font = qzLogFont{};
    int dpi = 96;
    // Without a GUI application there is no screen to ask, and 96 stays. At 96 the height becomes
    // -12, at 120 it becomes -15.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::primaryScreen())
        dpi = static_cast<int>(QGuiApplication::primaryScreen()->logicalDotsPerInchY() + 0.5);
    font.lfHeight = -MulDiv(9, dpi, 72);
    font.lfWeight = 400;
    font.lfCharSet = 1;
    const std::u16string_view face = u"ＭＳ Ｐゴシック";
    // The copy writes no terminator; the face name ends where the reset at the top left zeros.
    std::copy(face.begin(), face.end(), font.lfFaceName);
}

std::span<const qzFontSubstitution> qzFontSubstitutionTable()
{
    static const qzFontSubstitution table[] = {
        {u"ＭＳ Ｐゴシック", {"IPAPGothic", "Noto Sans CJK JP"}},
        {u"ＭＳ ゴシック", {"IPAGothic", "Noto Sans Mono CJK JP"}},
        {u"ＭＳ Ｐ明朝", {"IPAPMincho", "Noto Serif CJK JP"}},
        {u"ＭＳ 明朝", {"IPAMincho", "Noto Serif CJK JP"}},
        {u"MS UI Gothic", {"IPAPGothic", "Noto Sans CJK JP"}},
        {u"メイリオ", {"Noto Sans CJK JP", "IPAPGothic"}},
        {u"Meiryo", {"Noto Sans CJK JP", "IPAPGothic"}},
    };
    return table;
}

void qzRegisterFontSubstitutions()
{
    static std::once_flag once;
    // insertSubstitutions appends to what is already there, so a second run would add the same
    // names again.
    std::call_once(once, [] {
        for (const qzFontSubstitution& s : qzFontSubstitutionTable())
            QFont::insertSubstitutions(QString::fromUtf16(s.face), {s.substitutes[0], s.substitutes[1]});
    });
}

namespace {

// Face, weight, italic, underline and strike-out; the size is the caller's.
QFont FontWithoutSize(const qzLogFont& f)
{
    qzRegisterFontSubstitutions();
    QFont font(QString::fromUtf16(f.lfFaceName));
    // A weight of 0 or less keeps Qt's default; others are limited to the 1 to 1000 that Qt
    // accepts.
    if (f.lfWeight > 0) font.setWeight(static_cast<QFont::Weight>(std::clamp(f.lfWeight, 1, 1000)));
    font.setItalic(f.lfItalic != 0);
    font.setUnderline(f.lfUnderline != 0);
    font.setStrikeOut(f.lfStrikeOut != 0);
    return font;
}

}  // namespace

QFont qzFontFromLogFont(const qzLogFont& f)
{
    QFont font = FontWithoutSize(f);
    // The sign is dropped, so 12 and -12 both give 12 pixels; 0 leaves Qt's default size.
    if (f.lfHeight != 0) font.setPixelSize(std::abs(f.lfHeight));
    return font;
}

QFont qzFontFromPointLogFont(const qzLogFont& f)
{
    QFont font = FontWithoutSize(f);
    // A height of 90 gives 9 points. QFont's point size is -1 when the default font is sized in
    // pixels, and then no size is set.
    const double points = f.lfHeight > 0 ? f.lfHeight / 10.0 : QFont().pointSizeF();
    if (points > 0) font.setPointSizeF(points);
    return font;
}

int qzListCtrlDeselectAll(QAbstractItemView* view)
{
    if (view && view->selectionModel()) view->selectionModel()->clearSelection();
    return -1;
}

void qzSendWindowPosChanged(QAbstractItemView* view)
{
    if (view) view->doItemsLayout();
}

// With size 10, x = y = 0 and width 16, the shaft covers rows 2 to 7 in column 8. The tip is at
// row 8, and both strokes start there so that the excluded end points fall at the outer ends of
// the head.
void qzDrawArrowDown(int size, QPainter& p, int x, int y, int width)
{
    const int cx = x + width / 2;
    const int top = y + (size - 6) / 2;
    LineTo(p, cx, top, cx, top + 6);
    const int tip = top + std::min(size, 6);
    LineTo(p, cx, tip, cx - 3, tip - 3);
    LineTo(p, cx, tip, cx + 3, tip - 3);
}

void qzDrawArrowRight(int size, QPainter& p, int x, int y, int height)
{
    const int left = x + (size - 6) / 2;
    const int cy = y + height / 2;
    LineTo(p, left, cy, left + 6, cy);
    const int tip = left + std::min(size, 6);
    LineTo(p, tip, cy, tip - 3, cy - 3);
    LineTo(p, tip, cy, tip - 3, cy + 3);
}

// Takes y before x. Each side leaves out its end corner, which the next side draws as its start.
// The inner strokes cover offsets 2 to 8, centred on 5; the upright one turns the minus into a
// plus.
void qzDrawExpandBox(int y, int x, QPainter& p, bool collapsed)
{
    // The box outline covers x..x+9 and y..y+9 like a 10 by 10 GDI rectangle.
    LineTo(p, x, y, x + 9, y);
    LineTo(p, x + 9, y, x + 9, y + 9);
    LineTo(p, x + 9, y + 9, x, y + 9);
    LineTo(p, x, y + 9, x, y);
    LineTo(p, x + 2, y + 5, x + 9, y + 5);
    if (collapsed) LineTo(p, x + 5, y + 2, x + 5, y + 9);
}

bool qzSetClipboardText(const std::u16string& text)
{
    // The clipboard needs a QGuiApplication, so a plain QCoreApplication, or none at all, ends in
    // false.
    QClipboard* clipboard = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
    if (!clipboard) return false;
    clipboard->setText(QString::fromStdU16String(text));
    return true;
}

}  // namespace libqz
