// The bars' buttons under the program's icon theme: enabled navigation buttons draw their
// pictures in strong strokes (disabled ones faintly), and the action button's picture is the
// theme's, never the style's window-menu picture (the toolkit's logo).

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QStyle>

#include <algorithm>

#include <gtest/gtest.h>

#include "ui/base/TwkOwnImages.h"
#include "ui/base/TwkSysIcons.h"
#include "ui/controls/TwkIconButton.h"

namespace {

// The lightness of the darkest pixel that is not the button's face.
int Darkest(const QImage& image)
{
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) darkest = std::min(darkest, image.pixelColor(x, y).lightness());
    return darkest;
}

TEST(IconButtonTest, NavigationPicturesLookEnabledAndTheActionPictureIsNoLogo)
{
    const QString saved = QIcon::themeName();
    twk::TwkSysIcons::EnsureIconTheme();
    constexpr struct {
        int image;
        const char* what;
    } kNavigation[] = {{36, "back"}, {34, "forward"}, {35, "up"}};
    for (const auto& nav : kNavigation) {
        twk::TwkIconButton button;
        button.SetImageIndex(nav.image);
        button.FitSize();
        const QImage enabled = button.grab().toImage();
        button.setEnabled(false);
        const QImage disabled = button.grab().toImage();
        const int face = button.palette().color(QPalette::Button).lightness();
        EXPECT_GT(face - Darkest(enabled), 120) << nav.what;
        EXPECT_GT(Darkest(disabled), Darkest(enabled) + 30) << nav.what;
    }

    const QImage logo = QApplication::style()->standardIcon(QStyle::SP_TitleBarMenuButton).pixmap(16, 16).toImage();
    EXPECT_FALSE(twk::OwnImageIcon(99).name().isEmpty()) << "the theme's picture";
    for (const QString& theme : {QIcon::themeName(), QStringLiteral("NoSuchThemeAnywhere")}) {
        QIcon::setThemeName(theme);
        for (int image : {58, 99}) EXPECT_NE(twk::OwnImageIcon(image).pixmap(16, 16).toImage(), logo) << image;
    }
    QIcon::setThemeName(saved);
}

}  // namespace
