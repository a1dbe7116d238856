#include "ui/base/TwkUtil_Draw.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace twk::util {

QColor ToQColor(COLORREF color) { return QColor(RedOf(color), GreenOf(color), BlueOf(color)); }

namespace {

// The measured text rectangle from the top left of rect: on one line, or (when that is wider than
// rect) on as many lines as the text has line breaks. Grown by 3 pixels on every side.
QRect MeasureText(const QFontMetrics& metrics, const QRect& rect, const QString& text, bool& singleLine)
{
    QSize size = metrics.size(Qt::TextSingleLine, text);
    singleLine = size.width() <= rect.width();
    if (!singleLine) size = metrics.size(0, text);  // no word wrap: breaks only at line breaks
    return QRect(rect.topLeft(), size).adjusted(-3, -3, 3, 3);
}

// RoundRect with a one-pixel pen covers the rectangle's pixels up to, not including, its right
// and bottom edges; an aliased Qt outline covers one pixel more, hence the smaller rectangle.
// A Windows corner ellipse of n x n pixels has a radius of n / 2.
void DrawRoundBox(QPainter& dc, const QRect& rect, int cornerEllipse, COLORREF pen, COLORREF brush)
{
    if (rect.width() <= 0 || rect.height() <= 0) return;
    dc.setPen(QPen(ToQColor(pen), 1, Qt::SolidLine));
    dc.setBrush(ToQColor(brush));
    const qreal radius = cornerEllipse / 2.0;
    dc.drawRoundedRect(QRect(rect.x(), rect.y(), rect.width() - 1, rect.height() - 1), radius, radius, Qt::AbsoluteSize);
}

void DrawBoxText(QPainter& dc, const QRect& rect, const QString& text, bool singleLine, COLORREF color)
{
    dc.setPen(ToQColor(color));
    dc.setBackgroundMode(Qt::TransparentMode);
    const int flags = singleLine ? (Qt::AlignCenter | Qt::TextSingleLine) : (Qt::AlignLeft | Qt::AlignTop);
    dc.drawText(rect, flags, text);
}

// The painter's pen, brush, font, background mode and hints are put back when this ends.
class PainterState {
public:
    explicit PainterState(QPainter& dc) : dc_(dc)
    {
        dc_.save();
        dc_.setRenderHint(QPainter::Antialiasing, false);
    }
    ~PainterState() { dc_.restore(); }
    PainterState(const PainterState&) = delete;
    PainterState& operator=(const PainterState&) = delete;

private:
    QPainter& dc_;
};

}  // namespace

void MeasureLabel(TwkLabelBox& box)
{
    if (!box.dc) return;
    box.rect = MeasureText(box.dc->fontMetrics(), box.rect, QString::fromStdU16String(box.text), box.singleLine);
}

void DrawLabel(const TwkLabelBox& box)
{
    if (!box.dc) return;
    PainterState state(*box.dc);
    DrawRoundBox(*box.dc, box.rect, 6, box.borderColor, box.backColor);
    DrawBoxText(*box.dc, box.rect, QString::fromStdU16String(box.text), box.singleLine, box.textColor);
}

void MeasureFilterItem(const TwkFilterItem& filter, const QRect& rect, QPainter& dc, TwkFilterLayout& layout)
{
    layout.rect = MeasureText(dc.fontMetrics(), rect, QString::fromStdU16String(filter.name), layout.singleLine);
}

void DrawFilterItem(const TwkFilterItem& filter, const TwkFilterLayout& layout, QPainter& dc,
                    const TwkXLabelTheme& theme)
{
    const std::u16string name = filter.theme.empty() ? std::u16string(u"filter.item") : filter.theme;
    TwkLabelColors colors = theme.Resolve(name);
    if (filter.kind == TwkFilterItem::kFixed) theme.ApplyNearest(colors, u"system." + name);
    if (layout.state & TwkFilterLayout::kHovered) theme.ApplyNearest(colors, u"hover." + name);

    PainterState state(dc);
    if (layout.state & (TwkFilterLayout::kSelected | TwkFilterLayout::kSelectedToo)) {
        TwkLabelColors selected = theme.Resolve(name);
        theme.ApplyNearest(selected, u"select." + name);
        DrawRoundBox(dc, layout.rect.adjusted(-2, -2, 2, 2), 4, selected.fore, selected.back);
    }
    DrawRoundBox(dc, layout.rect, 4, colors.frame, colors.back);
    DrawBoxText(dc, layout.rect, QString::fromStdU16String(filter.name), layout.singleLine, colors.fore);
}

void GradientFillRect(int left, int top, int width, int height, QPainter& dc)
{
    if (width <= 0 || height <= 0) return;
    QLinearGradient gradient(0, top, 0, top + height);
    gradient.setColorAt(0, QColor(227, 227, 227));
    gradient.setColorAt(1, QColor(181, 181, 181));
    dc.fillRect(QRect(left, top, width, height), gradient);
}

int GetFontLineHeight(const QFont& font)
{
    const QFontMetrics metrics(font);
    // Qt may report a negative leading for fonts whose lines overlap by design; a line is never
    // lower than the font's own height.
    return metrics.height() + std::max(0, metrics.leading());
}

}  // namespace twk::util
