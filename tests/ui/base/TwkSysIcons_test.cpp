/*
 * Checks how a name becomes a picture: TwkSysImageList gives the name an index, and TwkSysIcons
 * turns the index into an icon from the theme, from a more generic theme name or from the widget
 * style. Both are shared instances, so the tests compare pictures and never rely on a particular
 * index value. A theme has to be chosen before the first lookup. The last test changes the
 * process-wide theme name and puts it back.
 */
#include "ui/base/TwkSysIcons.h"

#include "core/settings/TwkIconServer.h"

#include <QApplication>
#include <QImage>
#include <QStyle>

#include <gtest/gtest.h>

#include <thread>

namespace {

using twk::TwkSysIcons;

int32_t IndexOf(const char16_t* name) { return twk::TwkSysImageList::Instance().IndexOf(name); }
// QIcon has no equality operator, so icons are compared by the pixels they yield at one common
// size.
QImage ImageOf(const QIcon& icon) { return icon.pixmap(16, 16).toImage(); }

class SysIconsTest : public ::testing::Test {
protected:
    // Once for the whole suite is enough, since the theme name belongs to the process and not to a
    // test object.
    static void SetUpTestSuite() { TwkSysIcons::EnsureIconTheme(); }
};

TEST_F(SysIconsTest, CandidateNamesTable)
{
    struct Case {
        QString name;
        QStringList candidates;
    };
    // The full name comes first, then the name with its last dash part cut off, again and again
    // until one part is left. A dashed name ends with its first part plus "-x-generic", unless
    // that is already listed. So "text-plain" gives "text-plain", "text", "text-x-generic", while
    // "folder" has no dash and stays alone.
    const Case cases[] = {
        {"folder", {"folder"}},
        {"drive-harddisk-system", {"drive-harddisk-system", "drive-harddisk", "drive", "drive-x-generic"}},
        {"text-plain", {"text-plain", "text", "text-x-generic"}},
        {"text-x-generic", {"text-x-generic", "text-x", "text"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(TwkSysIcons::CandidateNames(c.name), c.candidates) << c.name.toStdString();
}

TEST_F(SysIconsTest, EveryHandedOutIndexHasAPictureOfTheRequestedSize)
{
    ASSERT_FALSE(QIcon::themeName().isEmpty());
    for (const char16_t* name : {u"folder", u"text-plain", u"image-png", u"computer", u"user-trash", u"user-home",
                                 u"drive-harddisk-system", u"no-such-icon-at-all"}) {
        const int32_t index = IndexOf(name);
        for (int size : {TwkSysIcons::cSmall, TwkSysIcons::cLarge}) {
            const QPixmap p = TwkSysIcons::Instance().Pixmap(index, size);
            EXPECT_FALSE(p.isNull()) << QString::fromStdU16String(name).toStdString();
            // The picture may be smaller than asked for, as a theme need not have each size, but
            // it must never be larger.
            EXPECT_LE(p.width(), size);
            EXPECT_LE(p.height(), size);
        }
    }
    // Indexes below zero and past the end of the list give a null icon.
    EXPECT_TRUE(TwkSysIcons::Instance().Icon(-1).isNull());
    EXPECT_TRUE(TwkSysIcons::Instance().Icon(twk::TwkSysImageList::Instance().GetCount() + 5).isNull());
}

TEST_F(SysIconsTest, MissingThemeNamesFallBackToGenericOnes)
{
    // "text-plain" is no theme icon here; the theme's generic text icon stands in for it.
    if (QIcon::hasThemeIcon("text-plain") || !QIcon::hasThemeIcon("text-x-generic")) GTEST_SKIP() << "theme differs";
    EXPECT_EQ(ImageOf(TwkSysIcons::Instance().Icon(IndexOf(u"text-plain"))), ImageOf(QIcon::fromTheme("text-x-generic")));
    // A name the theme cannot serve at all gets the style's file picture, a folder its folder picture.
    EXPECT_EQ(ImageOf(TwkSysIcons::Instance().Icon(IndexOf(u"zz-unknown-kind"))),
              ImageOf(QApplication::style()->standardIcon(QStyle::SP_FileIcon)));
    // Cutting dash parts off this name leads to "folder", so the folder picture is expected
    // instead of the file picture.
    EXPECT_EQ(ImageOf(TwkSysIcons::Instance().Icon(IndexOf(u"folder-nothing-like-it"))),
              ImageOf(QIcon::hasThemeIcon("folder") ? QIcon::fromTheme("folder")
                                                    : QApplication::style()->standardIcon(QStyle::SP_DirIcon)));
}

TEST_F(SysIconsTest, MadeOnTheUiThreadOnly)
{
    const int32_t index = IndexOf(u"folder");
    bool nullOffThread = false;
    std::thread worker([&] { nullOffThread = TwkSysIcons::Instance().Icon(index).isNull(); });
    // The join comes before the flag is read, so the two threads never touch it at the same time.
    worker.join();
    EXPECT_TRUE(nullOffThread);
    // The null answer given to the worker is not kept for this index: the same index yields a real
    // icon here.
    const QIcon first = TwkSysIcons::Instance().Icon(index);
    EXPECT_FALSE(first.isNull());
    EXPECT_EQ(first.cacheKey(), TwkSysIcons::Instance().Icon(index).cacheKey());  // made once
}

}  // namespace

namespace {

TEST(SysIconsTheme, AThemeThePlatformNamedIsKept)
{
    const QString saved = QIcon::themeName();
    QIcon::setThemeName(QStringLiteral("SomeUserTheme"));
    TwkSysIcons::EnsureIconTheme();
    EXPECT_EQ(QIcon::themeName(), QStringLiteral("SomeUserTheme"));
    QIcon::setThemeName(QStringLiteral("hicolor"));  // the bare fallback theme counts as none
    TwkSysIcons::EnsureIconTheme();
    // Which theme gets picked depends on the machine, so the test asks only that the bare one is
    // replaced.
    EXPECT_NE(QIcon::themeName(), QStringLiteral("hicolor"));
    QIcon::setThemeName(saved);
}

}  // namespace
