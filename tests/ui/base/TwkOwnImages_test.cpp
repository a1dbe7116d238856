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
    // clang-format off
    constexpr int kImages[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16, 17, 24, 26, 27, 28, 33, 34, 35, 36, 38, 39, 40,
                               41, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 58, 59, 63, 64, 65, 66, 67, 69, 70, 71, 72, 73, 74, 75,
                               76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 88, 92, 94, 95, 96, 97, 98, 99, 100, 101, 102, 109, 110,
                               111, 112, 113, 114, 118, 119, 120, 121, 122};
    // clang-format on
    const QString saved = QIcon::themeName();
    twk::TwkSysIcons::EnsureIconTheme();
    for (const QString& theme : {QIcon::themeName(), QStringLiteral("NoSuchThemeAnywhere")}) {
        QIcon::setThemeName(theme);
        for (int image : kImages) {
            const QIcon icon = twk::OwnImageIcon(image);
            EXPECT_FALSE(icon.isNull()) << image << " in " << theme.toStdString();
            EXPECT_FALSE(icon.pixmap(16, 16).toImage().isNull()) << image << " in " << theme.toStdString();
        }
        EXPECT_TRUE(twk::OwnImageIcon(13).isNull());  // not one of the program's own pictures
    }
    // Without the theme, the picture is the style's fallback for that image.
    EXPECT_EQ(twk::OwnImageIcon(27).pixmap(16, 16).toImage(),
              QApplication::style()->standardIcon(QStyle::SP_ArrowDown).pixmap(16, 16).toImage());
    QIcon::setThemeName(saved);
}

}  // namespace
