#include "ui/base/TwkOwnImages.h"

#include "ui/base/TwkSysIcons.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QStyle>

#include <gtest/gtest.h>

namespace {

// The program's own pictures: the icon theme's when it has one, else the style's, as
// QIcon::fromTheme(name, fallback) would choose. A theme without the names must not leave a tool
// button blank.
TEST(OwnImagesTest, EveryImageHasAPictureWithTheThemeAndWithout)
{
    constexpr int kImages[] = {2, 26, 27, 34, 35, 36, 50, 58, 63, 64, 65, 66, 67, 69, 95, 96, 97, 98, 99, 100, 120};
    const QString saved = QIcon::themeName();
    twk::TwkSysIcons::EnsureIconTheme();
    for (const QString& theme : {QIcon::themeName(), QStringLiteral("NoSuchThemeAnywhere")}) {
        QIcon::setThemeName(theme);
        for (int image : kImages) {
            const QIcon icon = twk::OwnImageIcon(image);
            EXPECT_FALSE(icon.isNull()) << image << " in " << theme.toStdString();
            EXPECT_FALSE(icon.pixmap(16, 16).toImage().isNull()) << image << " in " << theme.toStdString();
        }
        EXPECT_TRUE(twk::OwnImageIcon(1).isNull());  // not one of the program's own pictures
    }
    // Without the theme, the picture is the style's fallback for that image.
    EXPECT_EQ(twk::OwnImageIcon(27).pixmap(16, 16).toImage(),
              QApplication::style()->standardIcon(QStyle::SP_ArrowDown).pixmap(16, 16).toImage());
    QIcon::setThemeName(saved);
}

}  // namespace
