/*
 * Paints two flat buttons entirely from the widget's palette, an icon and, for the address part, a
 * text label. The enter and leave events keep the hover flag, while the pressed state comes from
 * QAbstractButton. A change of state only schedules a repaint, and paintEvent then reads the
 * current state afresh. Both paint routines work from back to front: button face, state look, then
 * image, sharing the colour helpers and DrawImage.
 */
#include "ui/controls/TwkIconButton.h"

#include "ui/base/TwkOwnImages.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPalette>

#include <algorithm>

namespace twk {

namespace {

QColor ButtonFace(const QWidget* w) { return w->palette().color(QPalette::Button); }
QColor Highlight(const QWidget* w) { return w->palette().color(QPalette::Highlight); }

// A one-pixel frame on the rectangle's edge pixels.
void Frame(QPainter& dc, const QRect& rect, const QColor& color)
{
    dc.setPen(color);
    dc.setBrush(Qt::NoBrush);
    // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and height.
    // Shrunk by one, a 26 x 26 rectangle is outlined on pixels 0 to 25; without that the right and
    // bottom edges would fall outside the widget.
    dc.drawRect(rect.adjusted(0, 0, -1, -1));
}

}  // namespace

TwkIconButton::TwkIconButton(QWidget* parent) : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
    // A click leaves the keyboard focus where it was, for instance in an edit.
    setFocusPolicy(Qt::NoFocus);
}

void TwkIconButton::SetImageIndex(int image)
{
    if (image_ == image) return;
    image_ = image;
    update();
}

void TwkIconButton::SetToolTipText(const QString& text) { setToolTip(text); }

void TwkIconButton::FitSize() { resize(kFitSize, kFitSize); }

QColor TwkIconButton::Lighten(const QColor& color, int lightenPercent, int saturationPercent)
{
    const QColor hsl = color.toHsl();
    const int l = hsl.lightness();
    // Moves the lightness part of the way to 255: lightness 100 at 70 percent gives 100 + 155 * 70
    // / 100 = 208. Integer division drops the fraction.
    const int lightness = l + (255 - l) * lightenPercent / 100;
    const int saturation = std::clamp(hsl.hslSaturation() * saturationPercent / 100, 0, 255);
    // A grey has hue -1, which fromHsl accepts, so colours without a hue pass through too.
    return QColor::fromHsl(hsl.hslHue(), saturation, std::clamp(lightness, 0, 255)).toRgb();
}

QColor TwkIconButton::Scale(const QColor& color, int percent)
{
    const QColor hsl = color.toHsl();
    // The clamps matter for percentages above 100. At 80 percent, a lightness of 240 becomes 192.
    return QColor::fromHsl(hsl.hslHue(), std::clamp(hsl.hslSaturation() * percent / 100, 0, 255),
                           std::clamp(hsl.lightness() * percent / 100, 0, 255))
        .toRgb();
}

void TwkIconButton::enterEvent(QEnterEvent* event)
{
    hover_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TwkIconButton::leaveEvent(QEvent* event)
{
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TwkIconButton::DrawImage(QPainter& dc, const QRect& rect) const
{
    if (image_ == -1) return;
    const QIcon icon = OwnImageIcon(image_);
    if (icon.isNull()) return;
    const QPoint centre(rect.x() + rect.width() / 2, rect.y() + rect.height() / 2);
    // On a 26-pixel button the centre is 13, so the image starts at 5 and leaves 5 pixels on
    // either side.
    icon.paint(&dc, QRect(centre.x() - kImageSize / 2, centre.y() - kImageSize / 2, kImageSize, kImageSize),
               Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

void TwkIconButton::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    const QRect r = rect();
    dc.fillRect(r, ButtonFace(this));
    const bool pressed = isDown();
    if (hover_ || pressed) {
        dc.setPen(Highlight(this));
        // Pressed wins over hovered. Its colour is lightened less (50 against 70 percent), so it
        // stands out from the hover look.
        dc.setBrush(pressed ? Lighten(Highlight(this), 50, 50) : Lighten(Highlight(this), 70, 43));
        dc.drawRect(r.adjusted(0, 0, -1, -1));
    }
    DrawImage(dc, r);
}

TwkAddressPartButton::TwkAddressPartButton(QWidget* parent) : TwkIconButton(parent) {}

void TwkAddressPartButton::SetCurrent(bool current)
{
    if (current_ == current) return;
    current_ = current;
    update();
}

void TwkAddressPartButton::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    const QRect r = rect();
    const QColor face = ButtonFace(this);
    dc.fillRect(r, face);
    // A disabled part keeps the plain face, even when it is hovered or the current one.
    if (isEnabled()) {
        if (IsHovered()) {
            dc.fillRect(r, Lighten(Highlight(this), 70, 43));
            Frame(dc, r, Highlight(this));
        } else if (isDown()) {
            dc.fillRect(r, Lighten(Highlight(this), 50, 50));
            Frame(dc, r, Highlight(this));
        } else if (current_) {
            dc.fillRect(r, Scale(face, 95));
            Frame(dc, r, Scale(face, 80));
        }
    }
    DrawImage(dc, r);
    const QString label = text();
    if (!label.isEmpty()) {
        const QRect textRect = r.adjusted(4, 4, -4, -4);
        // Naming the Active group keeps the text colour the same when the window is inactive.
        dc.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        dc.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    dc.fontMetrics().elidedText(label, Qt::ElideRight, textRect.width()));
    }
}

}  // namespace twk
