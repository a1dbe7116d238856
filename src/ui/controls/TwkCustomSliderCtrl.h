#pragma once
// The dark horizontal slider of the slider command bar: a light grey face framed in blue-grey, the
// channel in the base colour with a dark top-left and a light bottom-right edge, one small dot per
// step of the range along the top, and a grey gradient thumb.

#include <QColor>
#include <QSlider>

namespace twk {

class TwkCustomSliderCtrl : public QSlider {
    Q_OBJECT

public:
    explicit TwkCustomSliderCtrl(QWidget* parent = nullptr);

    // The channel colours from the base colour: light = +500, dark = -210 thousandths of luma.
    void SetColors();
    QColor BaseColor() const { return base_; }
    QColor LightColor() const { return light_; }
    QColor DarkColor() const { return dark_; }

    // The colour with its lightness moved the thousandths of the way to white (positive) or black
    // (negative).
    static QColor AdjustLuma(const QColor& color, int thousandths);

    // Where the channel and the thumb lie in the widget.
    QRect ChannelRect() const;
    QRect ThumbRect() const;
    // The x of the dot of step i (0 = the minimum).
    int TickX(int i) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor base_{95, 95, 95};
    QColor light_;
    QColor dark_;
};

}  // namespace twk
