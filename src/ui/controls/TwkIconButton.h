#pragma once
// The owner-drawn buttons of the bars: TwkIconButton draws one image of the program's own image
// list, centred, on the button face with a highlight while hovered or pressed, and keeps a tooltip;
// TwkAddressPartButton adds the part's text and a look for the current part of an address.
//
// A click reaches the owner as Qt's clicked signal; the owner reads the button's control id
// (platform/ui/control_id.h) as the command.

#include <QAbstractButton>
#include <QColor>

namespace twk {

class TwkIconButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kFitSize = 26;
    static constexpr int kImageSize = 16;

    explicit TwkIconButton(QWidget* parent = nullptr);

    // -1 draws no image.
    void SetImageIndex(int image);
    int ImageIndex() const { return image_; }
    void SetToolTipText(const QString& text);
    // Qt's tooltip follows the widget; kept so that owners say when the tool rectangle moved.
    void UpdateToolTipRect() {}
    // 26 x 26 pixels without moving.
    virtual void FitSize();
    bool IsHovered() const { return hover_; }

    QSize sizeHint() const override { return QSize(kFitSize, kFitSize); }

    // The highlight colours of the buttons: the colour with its lightness moved percent of the way
    // to full and its saturation scaled to percent.
    static QColor Lighten(const QColor& color, int lightenPercent, int saturationPercent);
    // The colour with lightness and saturation both scaled to percent.
    static QColor Scale(const QColor& color, int percent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void DrawImage(class QPainter& dc, const QRect& rect) const;

private:
    int image_ = -1;
    bool hover_ = false;
};

class TwkAddressPartButton : public TwkIconButton {
    Q_OBJECT

public:
    explicit TwkAddressPartButton(QWidget* parent = nullptr);

    void SetCurrent(bool current);
    bool IsCurrent() const { return current_; }
    // The address bar sizes part buttons itself.
    void FitSize() override {}

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool current_ = false;
};

}  // namespace twk
