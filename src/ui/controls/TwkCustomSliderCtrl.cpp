#include "ui/controls/TwkCustomSliderCtrl.h"

#include "ui/base/TwkUtil_Draw.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>

namespace twk {

namespace {

// Top and left edges in one colour, bottom and right in another (one pixel each).
void Frame3d(QPainter& dc, const QRect& r, const QColor& topLeft, const QColor& bottomRight)
{
    dc.fillRect(QRect(r.left(), r.top(), r.width() - 1, 1), topLeft);
    dc.fillRect(QRect(r.left(), r.top(), 1, r.height() - 1), topLeft);
    dc.fillRect(QRect(r.left() + r.width() - 1, r.top(), 1, r.height()), bottomRight);
    dc.fillRect(QRect(r.left(), r.top() + r.height() - 1, r.width(), 1), bottomRight);
}

}  // namespace

TwkCustomSliderCtrl::TwkCustomSliderCtrl(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    SetColors();
}

QColor TwkCustomSliderCtrl::AdjustLuma(const QColor& color, int thousandths)
{
    const QColor hsl = color.toHsl();
    int l = hsl.lightness();
    if (thousandths > 0) l += (255 - l) * thousandths / 1000;
    else l += l * thousandths / 1000;
    return QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), std::clamp(l, 0, 255)).toRgb();
}

void TwkCustomSliderCtrl::SetColors()
{
    light_ = AdjustLuma(base_, 500);
    dark_ = AdjustLuma(base_, -210);
    update();
}

QRect TwkCustomSliderCtrl::ChannelRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    // A thin channel across the groove's middle, as the system slider draws it.
    const int h = 4;
    return QRect(groove.left(), groove.center().y() - h / 2, groove.width(), h);
}

QRect TwkCustomSliderCtrl::ThumbRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

int TwkCustomSliderCtrl::TickX(int i) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const int thumb = ThumbRect().width();
    const int span = std::max(0, groove.width() - thumb);
    return groove.left() + thumb / 2 +
           QStyle::sliderPositionFromValue(minimum(), maximum(), minimum() + i, span, option.upsideDown);
}

void TwkCustomSliderCtrl::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    const QRect client = rect();
    // The face: the whole client area, framed on all edges.
    dc.fillRect(client, QColor(165, 165, 165));
    Frame3d(dc, client, QColor(86, 100, 110), QColor(86, 100, 110));
    // The channel and one dot per step of the range.
    const QRect channel = ChannelRect();
    dc.fillRect(channel, base_);
    Frame3d(dc, channel, dark_, light_);
    const int steps = maximum() - minimum();
    for (int i = 0; i < steps; ++i) dc.fillRect(QRect(TickX(i), client.top() + 2, 1, 2), base_);
    // The thumb, its bottom 3 pixels left out.
    QRect thumb = ThumbRect();
    thumb.setHeight(std::max(0, thumb.height() - 3));
    util::GradientFillRect(thumb.left(), thumb.top(), thumb.width(), thumb.height(), dc);
    Frame3d(dc, thumb, QColor(112, 112, 112), QColor(55, 55, 55));
}

}  // namespace twk
