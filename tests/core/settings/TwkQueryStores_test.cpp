// The filter and smart-tag stores over real files.

#include "core/settings/TwkFilterItemServer.h"
#include "core/settings/TwkSmartTagServer.h"
#include "core/items/TwkSearchQuery.h"

#include "support/test_util.h"
#include "core/settings/store_test_fixture.h"

#include <QCoreApplication>

#include <atomic>
#include <thread>

namespace {

using namespace twk;
namespace fs = std::filesystem;

// Builds a whole file with the <tarnwick> root around the given rows. It serves both as input to
// load and as the exact bytes a save must give, so the CRLF line ends matter. Rows go in raw, so
// Doc("") is the file of a store with nothing to save.
std::string Doc(const std::string& rows)
{
    return std::string(twk_test::kXmlDeclaration) + "<tarnwick>\r\n" + rows + "</tarnwick>\r\n";
}

// Spells one filter row exactly as the store saves it: indentation, field order and CRLF included.
// The texts are not escaped here, so a caller expecting & in the file must pass &amp;. An empty
// text still gives its pair of tags, as in <category></category>.
std::string FilterRow(const std::string& name, const std::string& category, const std::string& query, const std::string& theme)
{
    return "  <item>\r\n    <name>" + name + "</name>\r\n    <category>" + category + "</category>\r\n    <query>" + query +
           "</query>\r\n    <theme>" + theme + "</theme>\r\n  </item>\r\n";
}

// The smart-tag counterpart of FilterRow. These rows have no category, and the same raw, already
// escaped texts are expected.
std::string TagRow(const std::string& name, const std::string& query, const std::string& theme)
{
    return "  <item>\r\n    <name>" + name + "</name>\r\n    <query>" + query + "</query>\r\n    <theme>" + theme +
           "</theme>\r\n  </item>\r\n";
}

// Expected values of one filter, listed as name, category, query, theme. TwkFilterItem itself is
// filled as name, query, category, theme, so the two brace lists must not be copied into each
// other. A kind of 0 marks a fixed entry and 1 a saved one.
struct FilterTexts {
    int32_t id;
    std::u16string name, category, query, theme;
    int32_t kind;
};

// Checks content, order and ids together, then looks up each id.
void ExpectFilters(const TwkFilterItemServer& store, const std::vector<FilterTexts>& expected)
{
    // The sizes must agree before the loop indexes both lists. A failed ASSERT leaves only this
    // helper, and the calling test runs on.
    ASSERT_EQ(store.Items().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const TwkFilterItem& item = *store.Items()[i];
        EXPECT_EQ(item.id, expected[i].id);
        EXPECT_EQ(item.name, expected[i].name);
        EXPECT_EQ(item.category, expected[i].category);
        EXPECT_EQ(item.query, expected[i].query);
        EXPECT_EQ(item.theme, expected[i].theme);
        EXPECT_EQ(item.kind, expected[i].kind);
        // Compares addresses, not contents: the lookup must return the stored object itself. Two
        // items sharing an id would fail here for one of them.
        EXPECT_EQ(store.FindById(item.id), &item);
    }
}

// The fixed entries take ids 1 to 4 when they are added to an empty store, which is why the first
// user filter in these tests is expected at id 5.
const std::vector<FilterTexts> kFixed = {
    {1, u"新規", u"", u"", u"", 0},
    {2, u"参照", u"", u"", u"", 0},
    {3, u"保存", u"", u"", u"", 0},
    {4, u"クリア", u"", u"", u"", 0},
};

// Works on a copy of kFixed, so the shared list stays as it is for the other tests.
std::vector<FilterTexts> FixedThen(std::vector<FilterTexts> rest)
{
    std::vector<FilterTexts> all = kFixed;
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

using QueryStoresTest = twk_test::StoreFolderTest;

TEST_F(QueryStoresTest, WithoutFileOnlyTheFixedEntriesAndNoneIsSaved)
{
    TwkFilterItemServer store(folders_);
    store.AddFixedItems();
    // A missing file is its own result, apart from Invalid, and it must leave the entries added
    // before the load in place.
    EXPECT_EQ(store.Load(), TwkStoreLoad::NotFound);
    EXPECT_TRUE(Logged(u"debug:log:フィルター情報ファイルが見つかりませんでした"));
    ExpectFilters(store, kFixed);
    // Probes both sides of the valid range 1 to 4, and a negative id; each gives null.
    EXPECT_EQ(store.FindById(0), nullptr);
    EXPECT_EQ(store.FindById(5), nullptr);
    EXPECT_EQ(store.FindById(-1), nullptr);

    ASSERT_TRUE(store.Save());
    // The four fixed entries are in the store, yet the saved root is empty, because entries of
    // kind 0 are not written.
    EXPECT_EQ(twk_test::ReadFile(dir() / "data/tarnwick.filter.xml"), Doc(""));
    EXPECT_TRUE(Logged(u"debug:log:TwkFilterItemServer: saved."));
}

TEST_F(QueryStoresTest, FilterRowsFollowTheFixedEntriesAndRoundTrip)
{
    // Fields in any order, one missing, an extra child, a foreign row element, escaped text.
    WriteFile("prog/tarnwick.filter.xml",
              Doc("<item><query>tag:写真 &amp; size:&gt;1M</query><name>大きい写真</name><category>画像</category>"
                  "<theme>filter.photo</theme><extra>x</extra></item>"
                  "<other><name>not a row</name></other>"
                  "<item><name>文書</name><query>ext:txt</query></item>"
                  "<item><name>&lt;空&gt;</name></item>"));
    TwkFilterItemServer store(folders_);
    store.AddFixedItems();
    ASSERT_EQ(store.Load(), TwkStoreLoad::Loaded);
    // Ids go on from 5 and only <item> elements use one up: <other> is passed over, so 文書 gets 6
    // and not 7. Absent fields come back as empty texts, <extra> is ignored, and loaded rows get
    // kind 1.
    const std::vector<FilterTexts> loaded = FixedThen({
        {5, u"大きい写真", u"画像", u"tag:写真 & size:>1M", u"filter.photo", 1},
        {6, u"文書", u"", u"ext:txt", u"", 1},
        {7, u"<空>", u"", u"", u"", 1},
    });
    ExpectFilters(store, loaded);
    // The log shows the decoded query, with & and > in place of their XML escapes.
    EXPECT_TRUE(Logged(u"debug:Filter: name[大きい写真] category[画像] query[tag:写真 & size:>1M]"));
    EXPECT_TRUE(Logged(u"debug:log:TwkFilterItemServer: loaded."));
    EXPECT_EQ(store.FindById(8), nullptr);

    // Only the user's filters reach the file, in the order name, category, query, theme; the
    // data folder's copy is the one read from then on.
    ASSERT_TRUE(store.Save());
    const std::string saved = Doc(FilterRow("大きい写真", "画像", "tag:写真 &amp; size:&gt;1M", "filter.photo") +
                                  FilterRow("文書", "", "ext:txt", "") + FilterRow("&lt;空&gt;", "", "", ""));
    EXPECT_EQ(twk_test::ReadFile(dir() / "data/tarnwick.filter.xml"), saved);
    // With the program folder's copy gone, the second store can only load what the save above put
    // into the data folder.
    fs::remove(dir() / "prog/tarnwick.filter.xml");

    TwkFilterItemServer again(folders_);
    again.AddFixedItems();
    ASSERT_EQ(again.Load(), TwkStoreLoad::Loaded);
    ExpectFilters(again, loaded);
    ASSERT_TRUE(again.Save());
    // Loading and saving again must give the same bytes, so repeated saves cannot drift, for
    // instance by escaping &amp; twice.
    EXPECT_EQ(twk_test::ReadFile(dir() / "data/tarnwick.filter.xml"), saved);
}

TEST_F(QueryStoresTest, AddCopiesUnderNewIdsAndClearStartsAgainAtOne)
{
    TwkFilterItemServer store(folders_);
    store.AddFixedItems();
    // The brace order here is id, name, query, category, theme, kind. The id 99 is deliberately
    // far from the 5 the store will give.
    TwkFilterItem mine{99, u"最近", u"tm:>-7d", u"日付", u"", TwkFilterItem::kSaved};
    store.Add(mine);
    // The store must hold its own copy, so this change to the caller's item must not show in the
    // lookup below.
    mine.name = u"changed after adding";
    EXPECT_EQ(store.FindById(99), nullptr);
    ASSERT_NE(store.FindById(5), nullptr);
    EXPECT_EQ(store.FindById(5)->name, u"最近");

    // What the filter manager does on OK: the ids of every filter are new afterwards.
    store.Clear();
    EXPECT_TRUE(store.Items().empty());
    store.Add({42, u"再追加", u"q", u"", u"", TwkFilterItem::kSaved});
    // The passed id 42 is ignored and numbering restarts at 1, because Clear has emptied the store
    // and no fixed entries were added first.
    EXPECT_EQ(store.Items()[0]->id, 1);
    store.Clear();
    // After Clear the fixed entries must be added before the user's filters, or they would not get
    // ids 1 to 4.
    store.AddFixedItems();
    store.Add({0, u"最近", u"tm:>-7d", u"日付", u"", TwkFilterItem::kSaved});
    store.Add({0, u"固定の写し", u"", u"", u"", TwkFilterItem::kFixed});  // kind is copied: never saved
    ExpectFilters(store, FixedThen({{5, u"最近", u"日付", u"tm:>-7d", u"", 1}, {6, u"固定の写し", u"", u"", u"", 0}}));

    // Term saves only when dirty, and empties the store either way.
    EXPECT_TRUE(store.Term());
    // Nothing has called SetDirty so far, so Term succeeds without creating a file, although the
    // store held a filter of the saved kind.
    EXPECT_FALSE(fs::exists(dir() / "data/tarnwick.filter.xml"));
    EXPECT_TRUE(store.Items().empty());
    store.AddFixedItems();
    store.Add({0, u"最近", u"tm:>-7d", u"日付", u"", TwkFilterItem::kSaved});
    // The test marks the store dirty itself; this is what makes the next Term write.
    store.SetDirty();
    EXPECT_TRUE(store.Term());
    EXPECT_FALSE(store.IsDirty());
    EXPECT_TRUE(store.Items().empty());
    // The query went in as tm:>-7d and is escaped on the way out. The fixed entries are again
    // absent from the file.
    EXPECT_EQ(twk_test::ReadFile(dir() / "data/tarnwick.filter.xml"), Doc(FilterRow("最近", "日付", "tm:&gt;-7d", "")));
}

TEST_F(QueryStoresTest, DamagedAndInvalidFilesGiveWhatCouldBeRead)
{
    // Cut off inside the second row: the first row loads, the fixed entries stay, and the next
    // save keeps the damaged file aside before writing.
    WriteFile("data/tarnwick.filter.xml", std::string(twk_test::kXmlDeclaration) +
                                              "<tarnwick><item><name>一</name><query>a</query></item><item><name>二");
    TwkFilterItemServer filters(folders_);
    filters.AddFixedItems();
    ASSERT_EQ(filters.Load(), TwkStoreLoad::Loaded);
    // Only a lower bound is checked: four fixed entries and the first row. Whether the half-read
    // second row is kept is left open.
    ASSERT_GE(filters.Items().size(), 5u);
    EXPECT_EQ(filters.Items()[4]->name, u"一");
    EXPECT_EQ(filters.Items()[4]->id, 5);
    // Term writes only a dirty store, so without this line the damaged file would be neither set
    // aside nor replaced.
    filters.SetDirty();
    ASSERT_TRUE(filters.Term());
    EXPECT_TRUE(fs::exists(dir() / "data/tarnwick.filter.xml.bad"));
    // 新規 is the name of the first fixed entry, so its absence shows that the rewritten file holds
    // no fixed entries.
    EXPECT_EQ(twk_test::ReadFile(dir() / "data/tarnwick.filter.xml").find("新規"), std::string::npos);

    // Another root: nothing read, logged as invalid; the smart tags the same.
    WriteFile("data/tarnwick.filter.xml", std::string(twk_test::kXmlDeclaration) + "<other><item><name>x</name></item></other>");
    WriteFile("data/tarnwick.smarttag.xml", std::string(twk_test::kXmlDeclaration) + "<other><item><name>x</name></item></other>");
    TwkFilterItemServer invalid(folders_);
    invalid.AddFixedItems();
    EXPECT_EQ(invalid.Load(), TwkStoreLoad::Invalid);
    ExpectFilters(invalid, kFixed);
    TwkSmartTagServer tags(folders_);
    EXPECT_EQ(tags.Load(), TwkStoreLoad::Invalid);
    EXPECT_TRUE(tags.Tags()->empty());
    // The log line carries the full path of the rejected file, so the expected text is built from
    // the same folders the store was given.
    const std::u16string tagPath = folders_.DataPath(u"tarnwick.smarttag.xml");
    EXPECT_TRUE(Logged(libqz::qzFormat(u"error:log:スマートタグ情報ファイル(%s)が不正です。", tagPath)));
}

TEST_F(QueryStoresTest, SmartTagsRoundTripTheirTextsAndLeaveOutRowsThatDoNotParse)
{
    // Texts are kept as entered (Japanese, escaped markup, fields in any order); a row whose query
    // does not parse (an unbalanced parenthesis) is left out with a log line and the rows after it
    // load; every loaded tag has its compiled query.
    WriteFile("prog/tarnwick.smarttag.xml",
              Doc("<item><theme>tag.red</theme><query>$.File.Name LIKE *赤* OR $.File.Tag FIND 紅</query><name>赤いもの</name></item>"
                  "<item><name>壊れた</name><query>( $.a = 1</query></item>"
                  "<item><name>音楽</name><query>$.File.Size &lt; 10000000</query></item>"
                  "<item><name></name><query></query><theme></theme></item>"));
    TwkSmartTagServer store(folders_);
    ASSERT_EQ(store.Load(), TwkStoreLoad::Loaded);
    TwkSmartTagServer::Snapshot tags = store.Tags();
    // Four rows are in the file and three load. 壊れた is dropped for its query, while the row with
    // all texts empty is kept, since an empty query parses.
    ASSERT_EQ(tags->size(), 3u);
    EXPECT_EQ((*tags)[0]->GetName(), u"赤いもの");
    EXPECT_EQ((*tags)[0]->GetQuery(), u"$.File.Name LIKE *赤* OR $.File.Tag FIND 紅");
    EXPECT_EQ((*tags)[0]->GetTheme(), u"tag.red");
    EXPECT_EQ((*tags)[1]->GetName(), u"音楽");
    EXPECT_EQ((*tags)[1]->GetQuery(), u"$.File.Size < 10000000");
    EXPECT_EQ((*tags)[1]->GetTheme(), u"");
    // The row with the empty query is included: it too must have a compiled query, so readers need
    // not check for null.
    for (const auto& tag : *tags) ASSERT_NE(tag->CompiledQuery(), nullptr);
    // The text form shows how the query was grouped: both conditions sit in one inner group,
    // joined by | for OR.
    EXPECT_EQ((*tags)[0]->CompiledQuery()->ToString(), u"{{{$.File.Name LIKE *赤*} | {$.File.Tag FIND 紅}}}");
    EXPECT_TRUE(Logged(u"error:log:TwkSmartTagServer.ReadRow: query does not parse, left out. name[壊れた] query[( $.a = 1]"));

    // A record that fails to parse keeps what it had.
    TwkSmartTag kept;
    // Set is all or nothing: when the second call fails on its stray parenthesis, the name must
    // stay a as well, not only the query.
    ASSERT_TRUE(kept.Set(u"a", u"$.x = 1"));
    EXPECT_FALSE(kept.Set(u"b", u"$.x = 1 )"));
    EXPECT_EQ(kept.GetName(), u"a");
    EXPECT_EQ(kept.CompiledQuery()->ToString(), u"{{$.x = 1}}");

    ASSERT_TRUE(store.Save());
    const std::string saved = Doc(TagRow("赤いもの", "$.File.Name LIKE *赤* OR $.File.Tag FIND 紅", "tag.red") +
                                  TagRow("音楽", "$.File.Size &lt; 10000000", "") + TagRow("", "", ""));
    EXPECT_EQ(twk_test::ReadFile(dir() / "data/tarnwick.smarttag.xml"), saved);

    TwkSmartTagServer again(folders_);
    ASSERT_EQ(again.Load(), TwkStoreLoad::Loaded);
    ASSERT_EQ(again.Tags()->size(), 3u);
    ASSERT_TRUE(again.Save());
    EXPECT_EQ(twk_test::ReadFile(dir() / "data/tarnwick.smarttag.xml"), saved);

    // The manage dialog: copies, recompiled, handed over at once; Term saves when dirty and empties.
    TwkSmartTagServer::List copies;
    for (const auto& tag : *again.Tags()) {
        auto copy = std::make_shared<TwkSmartTag>(*tag);
        // The copied record compiles its query again from its own text before it is handed over.
        ASSERT_TRUE(copy->Compile());
        copies.push_back(std::move(copy));
    }
    auto added = std::make_shared<TwkSmartTag>();
    ASSERT_TRUE(added->Set(u"新しい", u"$.File.Tag FIND new"));
    copies.push_back(added);
    copies.push_back(nullptr);  // never reaches the readers
    again.Replace(std::move(copies));
    again.SetDirty();
    // Five entries were handed over: three copies, the new tag and the null. Four remain, so the
    // null was dropped.
    ASSERT_EQ(again.Tags()->size(), 4u);
    ASSERT_TRUE(again.Term());
    EXPECT_TRUE(again.Tags()->empty());
    EXPECT_EQ(twk_test::ReadFile(dir() / "data/tarnwick.smarttag.xml"),
              Doc(TagRow("赤いもの", "$.File.Name LIKE *赤* OR $.File.Tag FIND 紅", "tag.red") +
                  TagRow("音楽", "$.File.Size &lt; 10000000", "") + TagRow("", "", "") +
                  TagRow("新しい", "$.File.Tag FIND new", "")));
}

TEST_F(QueryStoresTest, ReadersSeeWholeSmartTagListsWhileTheyAreReplaced)
{
    // Every published list n holds n tags all named n: a reader that ever sees a list being
    // emptied or refilled finds a size that does not match the names.
    TwkSmartTagServer store(folders_);
    // Taken before the first Replace, when the store is still empty, and held to the end for the
    // last check.
    const TwkSmartTagServer::Snapshot first = store.Tags();
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<long> walked{0};
    std::thread reader([&] {
        while (!done.load()) {
            // One snapshot is taken per pass and held through it, so the size and the names
            // compared below belong to the same list. A second call to Tags could return a newer
            // list.
            const TwkSmartTagServer::Snapshot tags = store.Tags();
            const std::u16string expected = libqz::qzFormat(u"%d", static_cast<int>(tags->size()));
            for (const auto& tag : *tags)
                if (tag->GetName() != expected || tag->GetQuery() != u"$.q = " + expected) ++torn;
            ++walked;
        }
    });
    for (int n = 1; n <= 1000; ++n) {
        // The sizes run through 0 to 16: n = 18 publishes one tag named 1 with the query $.q = 1,
        // and n = 17 publishes an empty list, which has no names to disagree.
        const std::u16string name = libqz::qzFormat(u"%d", n % 17);
        TwkSmartTagServer::List tags;
        for (int i = 0; i < n % 17; ++i) {
            auto tag = std::make_shared<TwkSmartTag>();
            // A failed ASSERT would return with the reader still running, and destroying a
            // joinable thread ends the process. EXPECT lets the test reach the join.
            EXPECT_TRUE(tag->Set(name, u"$.q = " + name));
            tags.push_back(std::move(tag));
        }
        store.Replace(std::move(tags));
        // At n = 100 the 15 tags just published are cleared again. A reader may see all 15 or
        // none, but nothing in between.
        if (n % 100 == 0) store.Clear();
    }
    while (walked.load() < 10) std::this_thread::yield();
    // Set only after the reader has finished ten passes, so the zero below comes from a reader
    // that really ran. The join must come before the store and the counters go out of scope.
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_TRUE(first->empty());  // a held snapshot never changes
}

TEST_F(QueryStoresTest, ShippedDefaultFilesLoadFromBesideTheProgram)
{
    // The data folder is the test's own and has no such files, so loading falls through to the
    // program's folder. applicationDirPath gives no trailing slash, hence the one added here.
    const TwkAppFolders beside{folders_.data, QCoreApplication::applicationDirPath().toStdU16String() + u"/"};
    TwkFilterItemServer filters(beside);
    filters.AddFixedItems();
    ASSERT_EQ(filters.Load(), TwkStoreLoad::Loaded);
    // Confirms which of the two folders the file was read from; the result Loaded alone would not
    // tell.
    EXPECT_EQ(filters.LoadedPath(), beside.ProgramPath(u"tarnwick.filter.xml"));
    // The shipped file loads but adds no rows, so only the fixed entries are there. The smart-tag
    // file is empty in the same way.
    ExpectFilters(filters, kFixed);
    TwkSmartTagServer tags(beside);
    ASSERT_EQ(tags.Load(), TwkStoreLoad::Loaded);
    EXPECT_TRUE(tags.Tags()->empty());
}

}  // namespace
