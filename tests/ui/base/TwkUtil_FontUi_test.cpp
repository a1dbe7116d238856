// Fonts of the settings as Qt fonts, with the installed faces under real fontconfig.

#include "ui/base/TwkUtil_FontUi.h"

#include "support/test_util.h"
#include "core/base/TwkAppFolders.h"

#include <QFontDatabase>
#include <QStringList>
#include <QFontInfo>
#include <QFontMetrics>

namespace {

using namespace twk;

TEST(TwkUtilFontUiTest, TheDefaultFontResolvesToAnInstalledJapaneseFace)
{
    // Neither folder exists, so no stored settings can supply the font and the record has to come
    // from the server's own defaults.
    const TwkAppFolders folders{u"/nonexistent/data", u"/nonexistent/prog/"};
    TwkFontServer fonts(folders);
    const QFont font = util::FontItemToQFont(*fonts.GetFont(u"view.list"));
    EXPECT_EQ(font.family(), QStringLiteral(u"ＭＳ Ｐゴシック"));  // kept as the settings hold it
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 9.0);
    // QFont::family() returns the name that was requested, while QFontInfo reports the face
    // actually matched. That is why the two family checks differ: the request keeps its Japanese
    // name and fontconfig answers with IPAPGothic, which must be installed for this test to pass.
    const QFontInfo info(font);
    EXPECT_TRUE(QFontDatabase::families().contains(info.family())) << info.family().toStdString();
    EXPECT_EQ(info.family(), "IPAPGothic");
    EXPECT_TRUE(QFontMetrics(font).inFont(QChar(u'ゴ')));
}

TEST(TwkUtilFontUiTest, StyleAndSizeOfARecord)
{
    struct Case {
        TwkFontItem item;
        double points;
        const char* family;
    };
    // The last column is the matched face, not the requested name, so the first two rows depend on
    // fontconfig's substitutions. A size of 0 leaves the point size of a default QFont in place.
    const Case cases[] = {
        {{u"a", u"ＭＳ 明朝", 12, true, false, true}, 12.0, "IPAMincho"},
        {{u"b", u"メイリオ", 10, false, true, false}, 10.0, "Noto Sans CJK JP"},
        {{u"c", u"DejaVu Sans", 0, false, false, false}, QFont().pointSizeF(), "DejaVu Sans"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        const QFont font = util::FontItemToQFont(c.item);
        EXPECT_DOUBLE_EQ(font.pointSizeF(), c.points);
        EXPECT_EQ(font.weight(), c.item.bold ? QFont::Bold : QFont::Normal);
        EXPECT_EQ(font.italic(), c.item.italic);
        EXPECT_EQ(font.underline(), c.item.underline);
        EXPECT_EQ(QFontInfo(font).family(), c.family);
    }
}

}  // namespace
