#pragma once
// The background of the address and control bars: the button face with a 3-D frame, the highlight
// colour on the top and left edges and the button face on the bottom and right.

#include <QPainter>
#include <QPalette>
#include <QRect>

namespace twk {

inline void EraseBarBackground(QPainter& dc, const QRect& rect, const QPalette& palette)
{
    const QColor face = palette.color(QPalette::Button);
    const QColor highlight = palette.color(QPalette::Highlight);
    dc.fillRect(rect, face);
    if (rect.width() <= 0 || rect.height() <= 0) return;
    const int right = rect.x() + rect.width() - 1, bottom = rect.y() + rect.height() - 1;
    dc.fillRect(QRect(rect.x(), rect.y(), rect.width() - 1, 1), highlight);
    dc.fillRect(QRect(rect.x(), rect.y(), 1, rect.height() - 1), highlight);
    dc.fillRect(QRect(rect.x(), bottom, rect.width(), 1), face);
    dc.fillRect(QRect(right, rect.y(), 1, rect.height()), face);
}

}  // namespace twk
