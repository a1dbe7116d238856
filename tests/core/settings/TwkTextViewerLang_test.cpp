/*
 * Checks how syntax grammars are found in a folder and read in two stages. The small builders
 * write property-list files into a temporary folder; the list then loads the header of each,
 * giving its name and file types, and leaves out what it cannot use. A single grammar is read
 * further on request: its path must be set first, LoadHeader fills the header, and LoadGrammar
 * fills the patterns once and remembers that it has tried.
 */
#include "core/settings/TwkTextViewerLang.h"

#include "platform/text/utf.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

// Wraps the body in a complete plist with one top-level dict. The body goes in raw, so it must be
// well-formed XML.
std::string Grammar(const std::string& dictBody)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + dictBody + "</dict>\n</plist>\n";
}

// The types are passed as ready <string> elements, so one grammar can have several. The scope name
// is derived from the name.
std::string Header(const std::string& name, const std::string& types)
{
    return "<key>name</key><string>" + name + "</string>\n<key>fileTypes</key><array>" + types +
           "</array>\n"
           "<key>scopeName</key><string>source." +
           name + "</string>\n";
}

class TwkTextViewerLangTest : public twk_test::TempDirTest {
protected:
    std::u16string Folder() const { return platform::Utf8ToUtf16((dir() / "syntaxes").string()); }
    // Copies the texts out, because the list is gone when this returns. LoadSyntaxes must report
    // success in each use, even for a missing folder.
    std::vector<std::pair<std::u16string, std::u16string>> Load()
    {
        twk::TwkTextViewerLangList list;
        EXPECT_TRUE(list.LoadSyntaxes(Folder()));
        std::vector<std::pair<std::u16string, std::u16string>> out;
        for (const auto& lang : list.Languages()) out.emplace_back(lang->name, lang->fileTypes);
        return out;
    }
};

TEST_F(TwkTextViewerLangTest, EveryReadableGrammarInNameOrderOthersSkipped)
{
    std::filesystem::create_directories(dir() / "syntaxes");
    // Written in an order unlike the name order, so directory order cannot pass for it.
    WriteFile("syntaxes/zeta.plist", Grammar(Header("Zeta", "<string>txt</string>")));
    WriteFile("syntaxes/alpha.plist", Grammar(Header("Alpha", "<string>txt</string><string>log</string>")));
    WriteFile("syntaxes/Mid.plist", Grammar("<key>fileTypes</key><array><string>md</string></array>"
                                            "<key>name</key><string>Mid</string>"));
    WriteFile("syntaxes/noname.plist", Grammar("<key>fileTypes</key><array><string>c</string></array>"));
    WriteFile("syntaxes/notypes.plist", Grammar("<key>name</key><string>NoTypes</string>"));
    WriteFile("syntaxes/nodict.plist", "<?xml version=\"1.0\"?><plist><array/></plist>");
    WriteFile("syntaxes/broken.plist", "<plist><dict><key>name</key>");
    WriteFile("syntaxes/other.xml", Grammar(Header("Other", "<string>xml</string>")));
    // A folder whose name ends like a grammar's must be skipped too.
    std::filesystem::create_directories(dir() / "syntaxes" / "dir.plist");

    // The order is that of the file names, compared by character code: the capital M of Mid.plist
    // comes before the a of alpha.plist. Sorted by the names inside, Alpha would be first. Several
    // file types are joined with a comma.
    const std::vector<std::pair<std::u16string, std::u16string>> expected = {
        {u"Mid", u"md"}, {u"Alpha", u"txt,log"}, {u"Zeta", u"txt"}};
    EXPECT_EQ(Load(), expected);

    twk::TwkTextViewerLangList list;
    list.LoadSyntaxes(Folder());
    ASSERT_EQ(list.Languages().size(), 3u);
    EXPECT_EQ(list.Languages()[1]->path, Folder() + u"/alpha.plist");
    // None of these grammars gives a tab width, so 4 is the default.
    EXPECT_EQ(list.Languages()[1]->tabWidth, 4);
}

TEST_F(TwkTextViewerLangTest, MissingOrEmptyFolderGivesAnEmptyList)
{
    EXPECT_TRUE(Load().empty());
    std::filesystem::create_directories(dir() / "syntaxes");
    EXPECT_TRUE(Load().empty());
    twk::TwkTextViewerLangList list;
    // The overload for the program's folders, given empty ones, must also succeed with nothing
    // found.
    EXPECT_TRUE(list.LoadSyntaxes(twk::TwkAppFolders{}));
    EXPECT_TRUE(list.Languages().empty());
}

TEST_F(TwkTextViewerLangTest, GrammarReadsTopLevelPatternsOnce)
{
    // clang-format off
    const auto path = WriteFile("g.plist", Grammar(Header("G", "<string>g</string>") +
        "<key>uuid</key><string>x</string>"
        "<key>patterns</key><array>"
        "<dict><key>name</key><string>keyword.g</string><key>match</key><string>\\b(if|else)\\b</string>"
        "<key>captures</key><dict/></dict>"
        "<string>not a dict</string>"
        "<dict><key>match</key><string>x+</string></dict>"
        "<dict><key>name</key><string>outer</string><key>patterns</key><array>"
        "<dict><key>name</key><string>nested</string><key>match</key><string>n</string></dict></array></dict>"
        "</array>"));
    // clang-format on
    twk::TwkTextViewerLang lang;
    lang.path = platform::Utf8ToUtf16(path.string());
    ASSERT_TRUE(lang.LoadHeader());
    // Reading the header alone must not count as reading the grammar.
    EXPECT_FALSE(lang.grammarRead);
    ASSERT_TRUE(lang.LoadGrammar());
    // Four entries are in the top array: the plain string is skipped, and the three dicts are kept
    // even when a name or match is absent. The nested pattern is not lifted out, so outer stays
    // with an empty match.
    ASSERT_EQ(lang.patterns.size(), 3u);
    EXPECT_EQ(lang.patterns[0].name, u"keyword.g");
    EXPECT_EQ(lang.patterns[0].match, u"\\b(if|else)\\b");
    EXPECT_EQ(lang.patterns[1].name, u"");
    EXPECT_EQ(lang.patterns[1].match, u"x+");
    EXPECT_EQ(lang.patterns[2].name, u"outer");
    EXPECT_EQ(lang.patterns[2].match, u"");

    // Read once: a later change of the file is not seen, and a failed read is not repeated.
    WriteFile("g.plist", Grammar("<key>patterns</key><array/>"));
    EXPECT_TRUE(lang.LoadGrammar());
    EXPECT_EQ(lang.patterns.size(), 3u);
    twk::TwkTextViewerLang missing;
    missing.path = platform::Utf8ToUtf16((dir() / "missing.plist").string());
    EXPECT_FALSE(missing.LoadGrammar());
    // The flag records the attempt and not its success, which is why the valid file written next
    // is not read.
    EXPECT_TRUE(missing.grammarRead);
    WriteFile("missing.plist", Grammar("<key>patterns</key><array><dict/></array>"));
    EXPECT_FALSE(missing.LoadGrammar());
    EXPECT_TRUE(missing.patterns.empty());
}

}  // namespace
