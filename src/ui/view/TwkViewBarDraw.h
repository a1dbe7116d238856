#pragma once
// The background of the address and control bars: the button face with a 3-D frame, the highlight
// colour on the top and left edges and the button face on the bottom and right.

#include "platform/ui/gdi.h"

#include <QPainter>
#include <QPalette>
#include <QRect>

namespace twk {

inline void EraseBarBackground(QPainter& dc, const QRect& rect, const QPalette& palette)
{
    const QColor face = palette.color(QPalette::Button);
    platform::ui::FillSolidRect(dc, rect, face);
    platform::ui::Draw3dRect(dc, rect, palette.color(QPalette::Highlight), face);
}

}  // namespace twk
