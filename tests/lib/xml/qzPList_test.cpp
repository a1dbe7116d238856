/*
 * Checks the plist loader and the tree it builds, from text in memory up to a grammar file on
 * disk. Small helpers wrap a fragment in a full plist document, load it and flatten the resulting
 * tree to one line, so a table row can compare a whole tree with a string. Further tests work on
 * the tree itself: finding the root dict, searching by type, index bounds, and the way a visitor's
 * return codes steer the walk. The disk test adds the UTF-16 path and a missing file.
 */
#include "xml/qzPList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/text/utf.h"
#include "support/test_util.h"

namespace {

using namespace libqz;

// The loader is a temporary, gone when this returns, so the container must not depend on the
// loader that made it.
std::shared_ptr<qzPListContainer> Load(const std::string& text)
{
    return qzPListLoader().LoadMemory(text.data(), text.size());
}

// The newlines around the body put bare whitespace between the plist tags. It must not turn into
// items: an empty body is expected to load as "empty".
std::string Plist(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n" +
           body + "\n</plist>\n";
}

// Renders a tree compactly: strings as text, pairs as key=value, arrays [..], dicts {..}.
std::string Dump(const qzPListItemPtr& item)
{
    if (!item) return "null";
    switch (item->GetType()) {
    case qzPListItem::kString: return platform::Utf16ToUtf8(static_cast<qzPListString&>(*item).text);
    case qzPListItem::kPair: {
        auto& p = static_cast<qzPListPair&>(*item);
        return platform::Utf16ToUtf8(p.key) + "=" + Dump(p.GetValue());
    }
    case qzPListItem::kArray: {
        std::string s = "[";
        // The opening bracket is one character, so a comma is added once something follows it. An
        // empty string then shows as two commas in a row, as in [42,1.5,,k,AA==], where false
        // became empty text.
        for (const auto& e : static_cast<qzPListArray&>(*item).elements) s += (s.size() > 1 ? "," : "") + Dump(e);
        return s + "]";
    }
    // Anything that is not a string, pair or array is cast to a dict unchecked, so a new item type
    // needs its own case above this one.
    default: {
        std::string s = "{";
        for (const auto& p : static_cast<qzPListDict&>(*item).pairs) s += (s.size() > 1 ? "," : "") + Dump(p);
        return s + "}";
    }
    }
}

std::string Dump(const std::shared_ptr<qzPListContainer>& c)
{
    // A null container prints "empty" while one with no items would print nothing, so the table
    // can tell that a plist without content loads as null.
    if (!c) return "empty";
    std::string s;
    for (const auto& item : *c) s += (s.empty() ? "" : " ") + Dump(item);
    return s;
}

// The text up to the first occurrence of marker, as a file cut short there.
std::string Cut(const std::string& text, const std::string& marker) { return text.substr(0, text.find(marker)); }

TEST(qzPList, LoadsTable)
{
    struct Case {
        const char* name;
        std::string text;
        const char* expected;
    };
    // In the first row key C arrives while B still waits for its value, so C is dropped and c goes
    // to B. In the second, x has no key and Z no value, so neither leaves a pair, while true
    // becomes an empty string; a missing value would print as A=null. The truncated row ends
    // before the dict closes, so even its finished pair is lost.
    const Case cases[] = {
        {"dict pairing", Plist("<dict><key>A</key><string>a</string><key>B</key><key>C</key><string>c</string></dict>"), "{A=a,B=c}"},
        {"trailing key and keyless value", Plist("<dict><string>x</string><key>A</key><true/><key>Z</key></dict>"), "{A=}"},
        {"scalars become strings", Plist("<array><integer>42</integer><real>1.5</real><false/><key>k</key><data>AA==</data></array>"), "[42,1.5,,k,AA==]"},
        {"duplicate keys stay", Plist("<dict><key>k</key><string>1</string><key>k</key><string>2</string></dict>"), "{k=1,k=2}"},
        {"nesting", Plist("<dict><key>patterns</key><array><dict><key>match</key><string>\\b(if|else)\\b</string></dict></array></dict>"),
         "{patterns=[{match=\\b(if|else)\\b}]}"},
        {"entities and japanese", Plist("<array><string>a &amp; b &lt;日本&gt;</string></array>"), "[a & b <日本>]"},
        {"scalar children dropped", Plist("<array><string>t<x>y</x></string></array>"), "[t]"},
        {"two top-level items", Plist("<array/><dict/>"), "[] {}"},
        {"after plist ignored", Plist("<array><string>in</string></array>") + "<array><string>out</string></array>", "[in]"},
        {"outside plist ignored", "<root><dict/><plist><string>s</string></plist></root>", "s"},
        {"truncated keeps closed nodes", Cut(Plist("<array><string>a</string></array><dict><key>k</key><string>v</string></dict>"), "</dict>"), "[a]"},
        {"empty plist", Plist(""), "empty"},
        {"no plist", "<dict><key>a</key><string>b</string></dict>", "empty"},
        {"not xml", "garbage", "empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Dump(Load(c.text)), c.expected);
    }
}

TEST(qzPList, RootItemAndLookups)
{
    // A dict inside an earlier array wins over the top-level dict; a dict that is only a pair's value
    // is never returned.
    const auto c = Load(Plist(
        "<array><string>s</string><dict><key>inner</key><string>1</string></dict></array>"
        "<dict><key>top</key><string>2</string></dict>"));
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->size(), 2u);
    auto root = qzPListLoader::GetRootItem(c);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Dump(root), "{inner=1}");

    const auto only_values = Load(Plist("<array><dict><key>v</key><dict/></dict></array>"));
    auto first = qzPListLoader::GetRootItem(only_values);
    ASSERT_NE(first, nullptr);
    // The search from the array stops at the outer dict, which holds v, and does not go on to the
    // empty dict below it.
    EXPECT_EQ(Dump(FindByType((*only_values)[0], qzPListItem::kDict)), "{v={}}");
    // Searching for a dict inside a dict finds its pair level only, never the value.
    EXPECT_EQ(FindByType(first->GetAt(0)->GetValue(), qzPListItem::kDict), first->GetAt(0)->GetValue());
    auto pair_owner = std::make_shared<qzPListArray>();
    auto d = std::make_shared<qzPListDict>();
    auto p = std::make_shared<qzPListPair>();
    p->value = std::make_shared<qzPListDict>();
    d->pairs.push_back(p);
    auto a = std::make_shared<qzPListArray>();
    a->elements.push_back(std::make_shared<qzPListString>());
    EXPECT_EQ(FindByType(a, qzPListItem::kDict), nullptr);
    // A pair directly in the dict is found, and it is the very object that was pushed, not a copy.
    EXPECT_EQ(FindByType(d, qzPListItem::kPair), p);
    EXPECT_EQ(FindByType(d, qzPListItem::kString), nullptr);

    EXPECT_EQ(qzPListLoader::GetRootItem(Load(Plist("<array><string>x</string></array>"))), nullptr);
    EXPECT_EQ(qzPListLoader::GetRootItem(nullptr), nullptr);

    // The root holds one pair, so index 1 is just past the end; a negative index gives null as
    // well.
    EXPECT_EQ(root->GetAt(1), nullptr);
    EXPECT_EQ(root->GetAt(-1), nullptr);
    ASSERT_NE(root->GetAt(0), nullptr);
    EXPECT_EQ(root->GetAt(0)->key, u"inner");
    auto array = std::static_pointer_cast<qzPListArray>((*c)[0]);
    EXPECT_EQ(array->GetAt(2), nullptr);
    EXPECT_EQ(Dump(array->GetAt(0)), "s");
}

TEST(qzPList, AcceptStopsAfterAChildReturnsTwo)
{
    // Each callback logs before it returns its code, so the item that ends the walk still shows in
    // the log. The array comes first, then a and one, the dict, pair skip without its value, and
    // pair k with stop.
    struct Recorder : qzPListVisitor {
        std::string seen;
        int VisitString(qzPListString& s) override
        {
            seen += platform::Utf16ToUtf8(s.text);
            return s.text == u"stop" ? 2 : s.text == u"one" ? 1
                                                            : 0;
        }
        int VisitPair(qzPListPair& p) override
        {
            seen += "(" + platform::Utf16ToUtf8(p.key) + ")";
            return p.key == u"skip" ? 3 : 0;
        }
        int VisitArray(qzPListArray&) override
        {
            seen += "[";
            return 0;
        }
        int VisitDict(qzPListDict&) override
        {
            seen += "{";
            return 0;
        }
    };
    const auto c = Load(Plist(
        "<array><string>a</string><string>one</string>"
        "<dict><key>skip</key><string>hidden</string><key>k</key><string>stop</string></dict>"
        "<string>never</string></array>"));
    ASSERT_NE(c, nullptr);
    Recorder r;
    // 1 is passed back but does not stop the array; 3 from a pair skips its value; 2 stops every level.
    EXPECT_EQ((*c)[0]->Accept(r), 2);
    EXPECT_EQ(r.seen, "[aone{(skip)(k)stop");
}

// GoogleTest does not allow TEST and TEST_F in one suite, so the tests that need a temporary
// folder have a suite name of their own.
class qzPListFile : public twk_test::TempDirTest {};

TEST_F(qzPListFile, GrammarFileFromDisk)
{
    const auto path = WriteFile("Test.tmLanguage", Plist(R"(<dict>
	<key>name</key><string>Test</string>
	<key>fileTypes</key><array><string>tst</string><string>テスト</string></array>
	<key>patterns</key>
	<array>
		<dict><key>match</key><string>#.*$</string><key>name</key><string>comment.line</string></dict>
		<dict><key>begin</key><string>"</string><key>end</key><string>"</string></dict>
	</array>
</dict>)"));
    qzPListLoader loader;
    const auto c = loader.Load(platform::Utf8ToUtf16(path.string()));
    ASSERT_NE(c, nullptr);
    // The tabs and line breaks between the elements leave no trace in the tree, and the pairs keep
    // the order of the file.
    EXPECT_EQ(Dump(c), "{name=Test,fileTypes=[tst,テスト],patterns=[{match=#.*$,name=comment.line},{begin=\",end=\"}]}");

    const auto missing = dir() / "missing.plist";
    // A path that does not exist gives null, and trying to load it must not create the file.
    EXPECT_EQ(qzPListLoader().Load(platform::Utf8ToUtf16(missing.string())), nullptr);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
