/*
 * Paints the current colour over the face of a push button and lets a click replace it from a
 * popup menu. The menu holds a grid of swatches and, with a label set, one more entry for the
 * colour dialog. Both ways fill one optional value, and SetColor runs only if it is filled.
 * SetColor emits no signal of its own.
 */
#include "ui/controls/TwkColorButton.h"

#include "platform/ui/ui_seam.h"
#include "ui/base/TwkUtil_Draw.h"

#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QWidgetAction>

#include <algorithm>
#include <optional>

namespace twk {

namespace {

constexpr int kSwatchSize = 16;

// The channels are read one by one because a COLORREF keeps red in its lowest byte while the text
// puts red first. Each is padded to two digits: (153, 51, 0) gives #993300.
QString ColorName(COLORREF color)
{
    return QStringLiteral("#%1%2%3")
        .arg(util::RedOf(color), 2, 16, QLatin1Char('0'))
        .arg(util::GreenOf(color), 2, 16, QLatin1Char('0'))
        .arg(util::BlueOf(color), 2, 16, QLatin1Char('0'));
}

}  // namespace

TwkColorButton::TwkColorButton(QWidget* parent) : QPushButton(parent)
{
    // Otherwise Enter in a dialog could press this button and drop the palette down.
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { ShowPalette(); });
    SetColor(0);
}

void TwkColorButton::SetColor(COLORREF color)
{
    // Drops the top byte, so the stored value is a plain 0x00BBGGRR.
    color_ = color & 0xFFFFFF;
    setToolTip(ColorName(color_));
    update();
}

// At least 1, because ShowPalette divides by the column count.
void TwkColorButton::SetColumns(int columns) { columns_ = std::max(1, columns); }

const std::vector<COLORREF>& TwkColorButton::PaletteColors()
{
    using util::MakeColor;
    // clang-format off
    static const std::vector<COLORREF> colors = {
        MakeColor(0, 0, 0),       MakeColor(153, 51, 0),    MakeColor(51, 51, 0),     MakeColor(0, 51, 0),
        MakeColor(0, 51, 102),    MakeColor(0, 0, 128),     MakeColor(51, 51, 153),   MakeColor(51, 51, 51),
        MakeColor(128, 0, 0),     MakeColor(255, 102, 0),   MakeColor(128, 128, 0),   MakeColor(0, 128, 0),
        MakeColor(0, 128, 128),   MakeColor(0, 0, 255),     MakeColor(102, 102, 153), MakeColor(128, 128, 128),
        MakeColor(255, 0, 0),     MakeColor(255, 153, 0),   MakeColor(153, 204, 0),   MakeColor(51, 153, 102),
        MakeColor(51, 204, 204),  MakeColor(51, 102, 255),  MakeColor(128, 0, 128),   MakeColor(153, 153, 153),
        MakeColor(255, 0, 255),   MakeColor(255, 204, 0),   MakeColor(255, 255, 0),   MakeColor(0, 255, 0),
        MakeColor(0, 255, 255),   MakeColor(0, 204, 255),   MakeColor(153, 51, 102),  MakeColor(192, 192, 192),
        MakeColor(255, 153, 204), MakeColor(255, 204, 153), MakeColor(255, 255, 153), MakeColor(204, 255, 204),
        MakeColor(204, 255, 255), MakeColor(153, 204, 255), MakeColor(204, 153, 255), MakeColor(255, 255, 255),
    };
    // clang-format on
    return colors;
}

void TwkColorButton::ShowPalette()
{
    QMenu menu(this);
    std::optional<COLORREF> chosen;
    auto* grid = new QWidget(&menu);
    auto* layout = new QGridLayout(grid);
    layout->setSpacing(2);
    layout->setContentsMargins(4, 4, 4, 4);
    const std::vector<COLORREF>& colors = PaletteColors();
    for (size_t i = 0; i < colors.size(); ++i) {
        const COLORREF color = colors[i];
        auto* swatch = new QToolButton(grid);
        swatch->setFixedSize(kSwatchSize, kSwatchSize);
        swatch->setAutoRaise(true);
        swatch->setToolTip(ColorName(color));
        swatch->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid #808080; }").arg(ColorName(color)));
        // A swatch is a widget inside the menu, so its click has to store the colour and close the
        // menu itself. The captured references point at locals of ShowPalette and hold only while
        // it runs.
        connect(swatch, &QToolButton::clicked, &menu, [&menu, &chosen, color] {
            chosen = color;
            menu.close();
        });
        // Fills row by row: with 8 columns, swatch 10 lands in row 1, column 2.
        layout->addWidget(swatch, static_cast<int>(i) / columns_, static_cast<int>(i) % columns_);
    }
    auto* swatches = new QWidgetAction(&menu);
    swatches->setDefaultWidget(grid);
    menu.addAction(swatches);
    QAction* other = nullptr;
    if (!otherLabel_.isEmpty()) {
        menu.addSeparator();
        other = menu.addAction(otherLabel_);
    }
    QAction* picked = platform::ui::RunMenu(menu, mapToGlobal(rect().bottomLeft()));
    // The test of other matters when there is no such entry: a null result would otherwise equal
    // the null pointer and open the dialog.
    if (other && picked == other) chosen = platform::ui::PickColor(this, color_);
    if (chosen) SetColor(*chosen);
}

void TwkColorButton::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    QPainter dc(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The 2 pixel inset leaves the button's own edge visible around the colour.
    const QRect face = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).adjusted(2, 2, -2, -2);
    dc.fillRect(face, util::ToQColor(color_));
    dc.setPen(isEnabled() ? Qt::black : Qt::gray);
    // A one pixel pen draws one pixel beyond the rectangle's size, so it is shrunk to keep the
    // frame on the fill.
    dc.drawRect(face.adjusted(0, 0, -1, -1));
}

}  // namespace twk
