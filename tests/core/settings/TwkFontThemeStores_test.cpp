// The font and theme stores over real files, the font record conversion and the theme colour rules.

#include "core/base/TwkAppLink.h"
#include "core/settings/TwkFontServer.h"
#include "core/sys/TwkSys.h"
#include "core/sys/TwkThemeServer.h"
#include "core/settings/TwkUtil_Font.h"

#include "support/test_util.h"
#include "core/settings/store_test_fixture.h"

#include <QCoreApplication>

#include <map>
#include <random>
#include <utility>

namespace {

using namespace twk;
using util::MakeColor;

// Builds the files to load and also the exact text a saved theme file is compared with. Its
// declaration, root lines and CRLF line ends must therefore match what the store writes, byte for
// byte.
std::string Doc(const std::string& rows)
{
    return std::string(twk_test::kXmlDeclaration) + "<tarnwick>\r\n" + rows + "</tarnwick>\r\n";
}

// Writes all four elements even when a text is empty, so an empty style is present but blank. A
// row with missing elements has to be written by hand. Nothing is escaped.
std::string FontRow(const std::string& name, const std::string& face, const std::string& point, const std::string& style)
{
    return "<item><name>" + name + "</name><face>" + face + "</face><point>" + point + "</point><style>" + style +
           "</style></item>";
}

using FontStoreTest = twk_test::StoreFolderTest;
using ThemeStoreTest = twk_test::StoreFolderTest;

TEST_F(FontStoreTest, RecordsRoundTripWithJapaneseTextAndTheDesignedStyleText)
{
    TwkFontServer fonts(folders_);
    EXPECT_EQ(fonts.Load(), TwkStoreLoad::NotFound);
    EXPECT_TRUE(Logged(u"debug:log:フォント情報ファイルが見つかりませんでした"));
    // The three flags are bold, italic and underline, in that order. This record must give the
    // style text "bold,underline", and the next one, with point 0, just "italic".
    fonts.Append({u"view.リスト", u"ＭＳ 明朝", 12, true, false, true});
    fonts.Append({u"pane.<ログ> & 表示", u"IPAPGothic", 0, false, true, false});
    ASSERT_TRUE(fonts.Save());
    const std::string saved = twk_test::ReadFile(dir() / "data/tarnwick.font.xml");
    // Pins the element order, the four-space indent and the line ends as well as the values.
    EXPECT_NE(saved.find("    <name>view.リスト</name>\r\n    <face>ＭＳ 明朝</face>\r\n    <point>12</point>\r\n"
                         "    <style>bold,underline</style>\r\n"),
              std::string::npos)
        << saved;
    EXPECT_NE(saved.find("<point>0</point>\r\n    <style>italic</style>"), std::string::npos);

    // Cleared so that the log lines checked below can only come from the second store's load.
    log_.clear();
    TwkFontServer in(folders_);
    ASSERT_EQ(in.Load(), TwkStoreLoad::Loaded);
    ASSERT_EQ(in.Records().size(), 2u);
    const TwkFontItem& a = in.Records()[0];
    EXPECT_EQ(a.name, u"view.リスト");
    EXPECT_EQ(a.face, u"ＭＳ 明朝");
    EXPECT_EQ(a.point, 12);
    EXPECT_TRUE(a.bold && !a.italic && a.underline);
    // The angle brackets and the ampersand were escaped in the file and must be plain characters
    // again here.
    EXPECT_EQ(in.Records()[1].name, u"pane.<ログ> & 表示");
    EXPECT_TRUE(Logged(u"debug:font: name[view.リスト] face[ＭＳ 明朝] point[12] bold[t] italic[n] underline[t]"));
    EXPECT_TRUE(Logged(u"debug:log:TwkFontServer: loaded."));
    // The default record is never in the list and never written.
    EXPECT_EQ(saved.find("base"), std::string::npos);
}

TEST_F(FontStoreTest, StyleAndPointTexts)
{
    // The first two members are the texts in the file, the flags and readPoint are what loading
    // must make of them, and written is the style text made from the loaded record.
    struct Case {
        const char* style;
        const char* point;
        bool bold, italic, underline;
        int32_t readPoint;
        const char16_t* written;
    };
    // Style words may come in any order but are written back as bold, italic, underline. Empty
    // words between commas are skipped. A number counts up to the first character that does not
    // fit, so "12pt" reads as 12, and a negative size is kept as it is.
    const Case cases[] = {
        {"italic,bold", "9", true, true, false, 9, u"bold,italic"},
        {"underline,italic,bold", "10", true, true, true, 10, u"bold,italic,underline"},
        {"Bold,ITALIC", "abc", false, false, false, 0, u""},   // words are exact; a non-number is 0
        {"bold, italic", "", true, false, false, 0, u"bold"},  // no blanks around words
        {",,underline,", "12pt", false, false, true, 12, u"underline"},
        {"", "-3", false, false, false, -3, u""},
    };
    std::string rows;
    // All rows share the name "f". The font store keeps every one in file order, which is what
    // lets record i be compared with case i below.
    for (const Case& c : cases) rows += FontRow("f", "face", c.point, c.style);
    rows += "<item><name>bare</name></item>";  // every field missing
    WriteFile("data/tarnwick.font.xml", Doc(rows));
    TwkFontServer fonts(folders_);
    ASSERT_EQ(fonts.Load(), TwkStoreLoad::Loaded);
    // The extra one is the bare row. Checked with ASSERT because the loop indexes the records by
    // case number.
    ASSERT_EQ(fonts.Records().size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].style);
        const TwkFontItem& f = fonts.Records()[i];
        EXPECT_EQ(f.bold, cases[i].bold);
        EXPECT_EQ(f.italic, cases[i].italic);
        EXPECT_EQ(f.underline, cases[i].underline);
        EXPECT_EQ(f.point, cases[i].readPoint);
        EXPECT_EQ(TwkFontServer::StyleToText(f), cases[i].written);
    }
    const TwkFontItem& bare = fonts.Records().back();
    EXPECT_EQ(bare.face, u"");
    EXPECT_EQ(bare.point, 0);
    EXPECT_FALSE(bare.bold || bare.italic || bare.underline);
}

TEST_F(FontStoreTest, GetFontTakesTheLongestDottedPrefixThatHasARecord)
{
    struct Case {
        std::vector<const char16_t*> records;
        const char16_t* lookup;
        const char16_t* expected;  // the record's face; null for the default record
    };
    // A lookup drops parts from the end, only at dots, until a record fits. For "a.x.c" neither
    // "a.x.c" nor "a.x" has a record, so "a" is taken; "a.bc" must not match "a.b". The first two
    // cases differ only in the order of the records, which must not matter.
    const Case cases[] = {
        {{u"a", u"a.b.c"}, u"a.b.c", u"a.b.c"},
        {{u"a.b.c", u"a"}, u"a.b.c", u"a.b.c"},
        {{u"a", u"a.b.c"}, u"a.b", u"a"},
        {{u"a", u"a.b.c"}, u"a.x.c", u"a"},
        {{u"a.b"}, u"a.b.c", u"a.b"},
        {{u"a.b"}, u"a", nullptr},
        {{u"b", u"a.b"}, u"x.a.b", nullptr},  // whole names only, from the front
        {{u"a.b"}, u"a.bc", nullptr},
        {{}, u"a.b.c", nullptr},
        {{u"base"}, u"base", u"base"},
        {{u"base"}, u"base.view", u"base"},
        {{u"base"}, u"view", nullptr},  // a list record "base" is not the default
        {{u"ビュー", u"ビュー.一覧"}, u"ビュー.一覧.詳細", u"ビュー.一覧"},
    };
    for (const Case& c : cases) {
        // The cases have no label of their own, so the distance from the start of the array names
        // the failing one.
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        TwkFontServer fonts(folders_);
        // The name is stored as the face too, so the face of the answer tells which record was
        // found.
        for (const char16_t* name : c.records) fonts.Append({name, name, 10, false, false, false});
        const TwkFontItem* font = fonts.GetFont(c.lookup);
        ASSERT_NE(font, nullptr);
        if (c.expected) {
            EXPECT_EQ(font->face, c.expected);
            // Compared by address, because a record in the list may be called "base" just like the
            // default one. GetFont falls back to the default record and does not return null.
            EXPECT_NE(font, &fonts.DefaultFont());
        } else {
            EXPECT_EQ(font, &fonts.DefaultFont());
        }
    }
    // Two records of one name: the first in list order.
    TwkFontServer fonts(folders_);
    fonts.Append({u"a", u"first", 1, false, false, false});
    fonts.Append({u"a", u"second", 2, false, false, false});
    EXPECT_EQ(fonts.GetFont(u"a.b")->face, u"first");
    const TwkFontItem& d = fonts.DefaultFont();
    EXPECT_EQ(d.name, u"base");
    EXPECT_EQ(d.face, u"ＭＳ Ｐゴシック");
    EXPECT_EQ(d.point, 9);
    EXPECT_FALSE(d.bold || d.italic || d.underline);
}

TEST(FontToLogFontTest, FillsAPointFontRecord)
{
    libqz::qzLogFont out;
    // Stale values, set so that the zero checks below prove the record is cleared and not just
    // partly filled.
    out.lfCharSet = 7;
    out.lfStrikeOut = 1;
    util::FontToLogFont({u"base", u"ＭＳ Ｐゴシック", 9, false, false, false}, out);
    EXPECT_EQ(std::u16string(out.lfFaceName), u"ＭＳ Ｐゴシック");
    // The height is ten times the point size, so 9 points give 90.
    EXPECT_EQ(out.lfHeight, 90);
    EXPECT_EQ(out.lfWeight, 0);
    EXPECT_EQ(out.lfItalic, 0);
    EXPECT_EQ(out.lfUnderline, 0);
    EXPECT_EQ(out.lfCharSet, 0);  // every other field is zeroed
    EXPECT_EQ(out.lfStrikeOut, 0);

    util::FontToLogFont({u"x", u"IPAGothic", 0, true, true, true}, out);
    EXPECT_EQ(out.lfHeight, 0);  // the system chooses
    EXPECT_EQ(out.lfWeight, 700);
    EXPECT_EQ(out.lfItalic, 1);
    EXPECT_EQ(out.lfUnderline, 1);
    // Ten times this size does not fit in 32 bits. The exact height is left open; it only has to
    // stay positive.
    util::FontToLogFont({u"x", u"IPAGothic", INT32_MAX, false, false, false}, out);
    EXPECT_GT(out.lfHeight, 0);  // no overflow from a damaged file

    // Long faces keep 31 code units; a pair of surrogates is never split.
    const std::u16string longFace(40, u'字');
    // The face field has room for 32 code units and the last one is the terminator, so 31 of the
    // 40 characters remain.
    util::FontToLogFont({u"x", longFace, 9, false, false, false}, out);
    EXPECT_EQ(std::u16string(out.lfFaceName), longFace.substr(0, 31));
    // 𠀋 takes two code units. After 30 letters its halves would be units 31 and 32, and only the
    // first would fit, so the whole character is dropped and 30 units remain.
    const std::u16string pairAtCut = std::u16string(30, u'a') + u"𠀋b";
    util::FontToLogFont({u"x", pairAtCut, 9, false, false, false}, out);
    EXPECT_EQ(std::u16string(out.lfFaceName), std::u16string(30, u'a'));
    // One letter fewer puts the pair at units 30 and 31. It just fits, and only the "b" is cut
    // off.
    const std::u16string pairBeforeCut = std::u16string(29, u'a') + u"𠀋b";
    util::FontToLogFont({u"x", pairBeforeCut, 9, false, false, false}, out);
    EXPECT_EQ(std::u16string(out.lfFaceName), std::u16string(29, u'a') + u"𠀋");
}

TEST(ThemeColorStepTest, ModesCombineTheEntryColourWithTheColourBelow)
{
    const COLORREF below = MakeColor(200, 100, 50);
    const COLORREF entry = MakeColor(100, 200, 10);
    struct Case {
        int32_t mode, transparent;
        COLORREF result;
    };
    // In mode 1 the weight is the share of the colour below, in whole percent. Fractions are
    // dropped in both divisions: with w = 1, blue is (10 x 99 + 50 x 1) / 100 = 10.4, so 10. Mode
    // 2 adds per channel, red 200 + 100 = 300 held to 255. Mode 3 takes the entry away from the
    // colour below, green 100 - 200 held to 0 and blue 50 - 10 = 40.
    const Case cases[] = {
        {0, 0, entry},
        {0, 255, entry},  // transparency only counts in the blend mode
        {1, 0, entry},
        {1, 255, below},
        {1, 128, MakeColor(150, 150, 30)},  // w = 128 x 100 / 255 = 50
        {1, 64, MakeColor(125, 175, 20)},   // w = 25: (e x 75 + c x 25) / 100
        {1, 3, MakeColor(101, 199, 10)},    // w = 1: red (100 x 99 + 200 x 1) / 100 = 101
        {1, 1000, below},                   // out-of-range weights are held to 0-255
        {1, -5, entry},
        {2, 0, MakeColor(255, 255, 60)},  // capped at 255
        {3, 0, MakeColor(100, 0, 40)},    // floored at 0
        {4, 0, below},                    // unknown modes leave the colour
        {-1, 0, below},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " transparent " << c.transparent);
        // The initialiser order is name, fore, back, transparent, mode, which is not the element
        // order in the file. Step gets the colour to use as an argument, since fore and back both
        // go through it.
        TwkThemeEntry e{u"x", entry, entry, c.transparent, c.mode};
        EXPECT_EQ(e.Step(entry, below), c.result);
    }
}

TEST_F(ThemeStoreTest, ResolveBuildsOnBaseAndEveryPrefix)
{
    // No server, and a server without entries: everything black.
    TwkThemeServer empty(folders_);
    // The cast and as_const give both list elements the same pointer type, which the braced list
    // needs.
    for (const TwkThemeServer* server : {static_cast<const TwkThemeServer*>(nullptr), &std::as_const(empty)}) {
        TwkThemeColor color(server);
        // Any colour but black will do here, so that the zeros below show Resolve overwrote it.
        color.fore = color.back = color.frame = 0x123456;
        color.Resolve(u"item.view");
        EXPECT_EQ(color.fore, 0u);
        EXPECT_EQ(color.back, 0u);
        EXPECT_EQ(color.frame, 0u);
    }

    const COLORREF white = MakeColor(255, 255, 255), grey = MakeColor(64, 64, 64);
    TwkThemeServer themes(folders_);
    themes.SetEntry({u"base", 0, white, 0, TwkThemeEntry::Replace});
    // Back is 255 + 64 per channel, held to 255. No "frame." entry exists yet, so the frame is
    // just the back colour.
    themes.SetEntry({u"item.view", 0, grey, 0, TwkThemeEntry::Add});
    TwkThemeColor color(&themes);
    color.Resolve(u"item.view");
    EXPECT_EQ(color.fore, 0u);
    EXPECT_EQ(color.back, white);  // capped
    EXPECT_EQ(color.frame, white);

    // Frames: "frame." + key onto the back colour, recomputed on every Apply.
    themes.SetEntry({u"base", MakeColor(1, 2, 3), MakeColor(100, 100, 100), 0, TwkThemeEntry::Replace});
    // Setting an existing name replaces its entry, so the white and grey used above no longer take
    // part.
    themes.SetEntry({u"item.view", MakeColor(10, 10, 10), MakeColor(20, 20, 20), 0, TwkThemeEntry::Subtract});
    themes.SetEntry({u"frame.item", 0, MakeColor(5, 5, 5), 0, TwkThemeEntry::Add});
    themes.SetEntry({u"frame.base", 0, MakeColor(7, 7, 7), 0, TwkThemeEntry::Replace});
    // SetBase applies "base" and then "frame.base". The latter replaces, so the frame is 7 and
    // owes nothing to the back colour of 100.
    color.SetBase();
    EXPECT_EQ(color.fore, MakeColor(1, 2, 3));
    EXPECT_EQ(color.back, MakeColor(100, 100, 100));
    EXPECT_EQ(color.frame, MakeColor(7, 7, 7));
    color.Apply(u"item");  // no entry "item": colours stay, the frame comes from "frame.item"
    EXPECT_EQ(color.back, MakeColor(100, 100, 100));
    // The back colour 100 plus 5 from "frame.item". This 105 must not leak into the next step.
    EXPECT_EQ(color.frame, MakeColor(105, 105, 105));
    color.Apply(u"item.view");  // no "frame.item.view": the frame is the back colour again
    // Subtracting 10 from 1, 2 and 3 stops at 0; the back colour is 100 - 20 = 80.
    EXPECT_EQ(color.fore, MakeColor(0, 0, 0));
    EXPECT_EQ(color.back, MakeColor(80, 80, 80));
    EXPECT_EQ(color.frame, MakeColor(80, 80, 80));
    TwkThemeColor resolved(&themes);
    // Resolve must end where the steps by hand did: the base first, then "item", then "item.view".
    resolved.Resolve(u"item.view");
    EXPECT_EQ(resolved.fore, color.fore);
    EXPECT_EQ(resolved.back, color.back);
    EXPECT_EQ(resolved.frame, color.frame);

    // Under a key prefix: "list.item", "list.item.view".
    themes.SetEntry({u"list.item", MakeColor(9, 9, 9), MakeColor(1, 1, 1), 0, TwkThemeEntry::Replace});
    themes.SetEntry({u"frame.list.item.view", 0, MakeColor(2, 2, 2), 0, TwkThemeEntry::Add});
    TwkThemeColor prefixed(&themes);
    // The base gives way to "list.item", which replaces both colours. "list.item.view" has only a
    // frame entry, which adds 2 to the back colour 1. The plain "item.view" must not be applied,
    // or its subtraction would turn the text colour 9 into 0.
    prefixed.ResolveWithPrefix(u"list", u"item.view");
    EXPECT_EQ(prefixed.fore, MakeColor(9, 9, 9));
    EXPECT_EQ(prefixed.back, MakeColor(1, 1, 1));
    EXPECT_EQ(prefixed.frame, MakeColor(3, 3, 3));

    // ApplyNearest: one step with the longest prefix that has an entry, no base.
    TwkThemeColor nearest(&themes);
    nearest.back = MakeColor(50, 50, 50);
    // The longest prefix with an entry is "item.view", so 50 - 20 = 30. Had the base been applied
    // first, the result would be 80.
    nearest.ApplyNearest(u"item.view.detail.x");
    EXPECT_EQ(nearest.back, MakeColor(30, 30, 30));
    // No prefix has an entry, and the base is no fallback here, so the colour stays.
    nearest.ApplyNearest(u"nothing.here");
    EXPECT_EQ(nearest.back, MakeColor(30, 30, 30));

    // Both are built with a null server, so the colours they end up with have to come through the
    // object that ResolvePair is called on.
    std::array<TwkThemeColor, 2> pair{TwkThemeColor(nullptr), TwkThemeColor(nullptr)};
    resolved.ResolvePair(u"item.view", pair);
    for (const TwkThemeColor& c : pair) {
        EXPECT_EQ(c.fore, resolved.fore);
        EXPECT_EQ(c.back, resolved.back);
        EXPECT_EQ(c.frame, resolved.frame);
    }
}

TEST_F(ThemeStoreTest, SetEntryKeepsNameOrderAndReplacesLikeAMap)
{
    // A fixed seed, so that a failure comes back on the next run.
    std::mt19937 random(133);
    // Chosen for the edges of the order: the empty name comes first, "Z" before "a", and
    // half-width ｱ after テーマ.
    std::vector<std::u16string> names = {u"base", u"item", u"item.view", u"frame.item", u"テーマ", u"Z", u"a", u"", u"ｱ"};
    for (int i = 0; i < 300; ++i) names.push_back(u"n" + std::u16string(1, static_cast<char16_t>(u'a' + random() % 26)) + std::u16string(1, static_cast<char16_t>(0x3041 + random() % 80)));
    for (int round = 0; round < 5; ++round) {
        TwkThemeServer themes(folders_);
        std::map<std::u16string, int32_t> expected;  // ordinal order of code units, like the store
        // 600 draws from 309 names must hit some names again. The running number is stored as the
        // transparent value, so it shows whether the latest entry of a name won.
        for (int i = 0; i < 600; ++i) {
            const std::u16string& name = names[random() % names.size()];
            themes.SetEntry({name, 0, 0, i, 0});
            expected[name] = i;
        }
        std::vector<TwkThemeEntry> list{{u"kept", 0, 0, -1, 0}};
        themes.CopyTo(list);
        // One more than the map for the element that was there before. It also guards the indexing
        // in the loop.
        ASSERT_EQ(list.size(), expected.size() + 1);
        EXPECT_EQ(list[0].name, u"kept");  // CopyTo appends
        size_t i = 1;
        // The map walks its names in ascending order, so comparing position by position checks the
        // order of the store as well as its contents.
        for (const auto& [name, value] : expected) {
            ASSERT_EQ(list[i].name, name);
            EXPECT_EQ(list[i].transparent, value);
            const TwkThemeEntry* found = themes.Find(name);
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->transparent, value);
            ++i;
        }
        EXPECT_EQ(themes.Find(u"missing"), nullptr);
    }

    TwkThemeServer themes(folders_);
    themes.SetEntry({u"a.b", 0, 0, 1, 0});
    themes.SetEntry({u"a", 0, 0, 2, 0});
    // "a.b.c.d" loses ".d" and ".c" before "a.b" fits, while "a.c" goes back to "a". "b.a" finds
    // nothing because prefixes count from the front, and the empty name has no entry here.
    EXPECT_EQ(themes.FindNearest(u"a.b.c.d")->transparent, 1);
    EXPECT_EQ(themes.FindNearest(u"a.c")->transparent, 2);
    EXPECT_EQ(themes.FindNearest(u"a")->transparent, 2);
    EXPECT_EQ(themes.FindNearest(u"b.a"), nullptr);
    EXPECT_EQ(themes.FindNearest(u""), nullptr);
    themes.Clear();
    EXPECT_EQ(themes.Count(), 0u);
    EXPECT_EQ(themes.Find(u"a"), nullptr);
}

TEST_F(ThemeStoreTest, FileRoundTripSortedWithTheLaterRowWinning)
{
    WriteFile("prog/tarnwick.theme.xml",
              Doc("<item><name>選択.項目</name><mode>1</mode><fore>#ff0000</fore><back>#00ff80</back><transparent>128</transparent></item>"
                  "<item><name>base</name><mode>0</mode><fore>#000000</fore><back>#ffffff</back><transparent>0</transparent></item>"
                  "<item><name>選択.項目</name><mode>2</mode><fore>#0000ff</fore><back>#12345</back></item>"
                  "<item><name>frame.base</name><fore>fff</fore><back>#abc</back><mode>x</mode></item>"));
    TwkThemeServer themes(folders_);
    ASSERT_EQ(themes.Load(), TwkStoreLoad::Loaded);
    // Four rows but three names, since the first and third rows share one.
    ASSERT_EQ(themes.Count(), 3u);
    const TwkThemeEntry* e = themes.Find(u"選択.項目");
    ASSERT_NE(e, nullptr);
    // The later row replaces the whole entry and is not merged with the earlier one: it has no
    // transparent element, so the value is 0 and not the 128 of the first row. Its five-digit
    // "#12345" reads as if a leading zero stood before it.
    EXPECT_EQ(e->mode, 2);
    EXPECT_EQ(e->fore, MakeColor(0, 0, 255));
    EXPECT_EQ(e->back, MakeColor(0x01, 0x23, 0x45));
    EXPECT_EQ(e->transparent, 0);
    const TwkThemeEntry* frame = themes.Find(u"frame.base");
    ASSERT_NE(frame, nullptr);
    // A colour without the "#", the three-digit "#abc" and a mode that is no number all give 0,
    // and the row is still kept.
    EXPECT_EQ(frame->fore, 0u);
    EXPECT_EQ(frame->back, 0u);
    EXPECT_EQ(frame->mode, 0);

    ASSERT_TRUE(themes.Save());
    const std::string saved = twk_test::ReadFile(dir() / "data/tarnwick.theme.xml");
    // The whole file is compared. Rows come in name order and not in the order they were read,
    // each field is written even where the row lacked it, and colours always have six digits, so
    // "#12345" has become "#012345".
    EXPECT_EQ(saved,
              Doc("  <item>\r\n    <name>base</name>\r\n    <mode>0</mode>\r\n    <fore>#000000</fore>\r\n    <back>#ffffff</back>\r\n"
                  "    <transparent>0</transparent>\r\n  </item>\r\n"
                  "  <item>\r\n    <name>frame.base</name>\r\n    <mode>0</mode>\r\n    <fore>#000000</fore>\r\n    <back>#000000</back>\r\n"
                  "    <transparent>0</transparent>\r\n  </item>\r\n"
                  "  <item>\r\n    <name>選択.項目</name>\r\n    <mode>2</mode>\r\n    <fore>#0000ff</fore>\r\n    <back>#012345</back>\r\n"
                  "    <transparent>0</transparent>\r\n  </item>\r\n"));
    EXPECT_TRUE(Logged(u"debug:log:TwkThemeServer: saved."));

    TwkThemeServer in(folders_);
    ASSERT_EQ(in.Load(), TwkStoreLoad::Loaded);
    std::vector<TwkThemeEntry> before, after;
    themes.CopyTo(before);
    in.CopyTo(after);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].name, before[i].name);
        EXPECT_EQ(after[i].fore, before[i].fore);
        EXPECT_EQ(after[i].back, before[i].back);
        EXPECT_EQ(after[i].mode, before[i].mode);
        EXPECT_EQ(after[i].transparent, before[i].transparent);
    }
}

TEST_F(ThemeStoreTest, TheShippedThemeGivesBlackTextOnWhite)
{
    // The shipped theme must lie beside the test executable. An own theme in the data folder
    // cannot interfere, as that is still the temporary folder.
    const TwkAppFolders beside{folders_.data, QCoreApplication::applicationDirPath().toStdU16String() + u"/"};
    TwkThemeServer themes(beside);
    ASSERT_EQ(themes.Load(), TwkStoreLoad::Loaded);
    TwkThemeColor color(&themes);
    color.Resolve(u"window.view.detail");
    EXPECT_EQ(color.fore, MakeColor(0, 0, 0));
    EXPECT_EQ(color.back, MakeColor(255, 255, 255));
    EXPECT_EQ(color.frame, MakeColor(255, 255, 255));
}

TEST_F(ThemeStoreTest, TheProgramLoadsBothStoresAtStartAndSavesChangesAtTheEnd)
{
    WriteFile("data/tarnwick.theme.xml",
              Doc("<item><name>base</name><mode>0</mode><fore>#102030</fore><back>#fafafa</back><transparent>0</transparent></item>"));
    // The theme lies in the data folder and the fonts in the program folder, so both places are
    // used by one start.
    WriteFile("prog/tarnwick.font.xml", Doc(FontRow("view", "ＭＳ ゴシック", "11", "bold")));
    TwkSys sys(folders_);
    // Only the rows of these two stores.
    std::erase_if(sys.ServerSteps(), [](const TwkSysStep& step) { return step.name != u"theme" && step.name != u"fonts"; });
    // If one of the two steps were renamed, the filter above would silently remove it; this check
    // notices.
    ASSERT_EQ(sys.ServerSteps().size(), 2u);
    // InitServers creates the theme store and TermServers takes it away again, so the pointer is
    // null before and after. The font store is a plain member and exists throughout.
    EXPECT_EQ(sys.themes, nullptr);
    ASSERT_TRUE(sys.InitServers());
    ASSERT_NE(sys.themes, nullptr);
    EXPECT_EQ(sys.themes->Count(), 1u);
    EXPECT_EQ(sys.fonts.GetFont(u"view.list")->face, u"ＭＳ ゴシック");

    // Colours resolve from the program's store when no other is given.
    EXPECT_EQ(TwkThemeColor().back, 0u);
    // Links sys as the program for the colour below, which is given no server of its own.
    AttachCore(&sys, nullptr);
    TwkThemeColor color;
    color.Resolve(u"item.view");
    // Unlinked before anything is checked, since sys is local to this test and later tests must
    // not find it. An ASSERT placed between the two calls could leave the test with the link still
    // set.
    AttachCore(nullptr, nullptr);
    // Neither "item" nor "item.view" has an entry yet, so the base colours come through unchanged.
    EXPECT_EQ(color.fore, MakeColor(0x10, 0x20, 0x30));
    EXPECT_EQ(color.back, MakeColor(0xfa, 0xfa, 0xfa));

    sys.themes->SetEntry({u"item", 0, 0, 0, 0});
    sys.themes->SetDirty();
    sys.fonts.Append({u"pane", u"IPAPGothic", 8, false, false, false});
    // Both stores are marked dirty before TermServers, which has to write them out.
    sys.fonts.SetDirty();
    EXPECT_TRUE(sys.TermServers());
    EXPECT_EQ(sys.themes, nullptr);
    EXPECT_NE(twk_test::ReadFile(dir() / "data/tarnwick.theme.xml").find("<name>item</name>"), std::string::npos);
    // This file did not exist before. The fonts were read from the program folder but are saved to
    // the data folder, with the row that was loaded as well as the added one.
    const std::string fonts = twk_test::ReadFile(dir() / "data/tarnwick.font.xml");
    EXPECT_NE(fonts.find("<face>ＭＳ ゴシック</face>"), std::string::npos);
    EXPECT_NE(fonts.find("<name>pane</name>"), std::string::npos);
}

}  // namespace
