/*
 * Drives a list store through a small favorites-shaped subclass and checks both what it reads back
 * and the exact bytes it leaves on disk. Records go in through Append or Load, SetDirty marks a
 * change, and Save or Term writes them out. Every test works in the data and program folders of
 * the fixture and compares captured log texts, so files and log_ are the shared state. Much of the
 * effort goes into failure: a damaged file must be copied aside before it is replaced, and a
 * failed save must leave the old file and the dirty flag as they were.
 */
#include "core/settings/TwkXmlStore.h"

#include "platform/fs/atomic_file.h"
#include "platform/text/utf.h"
#include "support/test_util.h"
#include "core/settings/store_test_fixture.h"
#include "core/base/TwkAppLink.h"
#include "xml/XmlTag.h"

namespace {

using namespace twk;
namespace fs = std::filesystem;

// The defaulted equality lets a test compare whole record lists in one check, both fields
// included.
struct Favorite {
    std::u16string name;
    std::u16string address;
    bool operator==(const Favorite&) const = default;
};

// A store shaped like the favorites: rows "item" with the fields name and address; a row without a
// name is dropped.
class FavoriteStore : public TwkXmlListStore<Favorite> {
public:
    // The two texts show up in the expected messages: the Japanese label begins the
    // file-not-found, invalid and damaged lines, and the server name begins the loaded, saved and
    // failed-save lines.
    FavoriteStore(const TwkAppFolders& folders, TwkStoreSource source = TwkStoreSource::DataThenProgram)
        : TwkXmlListStore({u"tarnwick.favorite.xml", u"item", source, TwkStoreTexts::Standard(u"お気に入り", u"TwkFavoriteServer")},
                          folders)
    {
    }

protected:
    // Returning false drops the row, although f has been overwritten by then. The name is the one
    // required field; a row without an address is kept.
    bool ReadRecord(const libtwk_xml::XmlTag& row, Favorite& f) override
    {
        // A field that is absent reads as empty text, and of two elements with the same name the
        // first counts. RowRules depends on both.
        f = {ReadField(row, u"name"), ReadField(row, u"address")};
        return !f.name.empty();
    }
    // Both elements are written even when empty, name first. The order and the empty address
    // element are part of the bytes that Rows builds for comparison.
    void WriteRecord(TwkXmlWriter& w, const Favorite& f) const override
    {
        w.WriteTextElement(u"name", f.name);
        w.WriteTextElement(u"address", f.address);
    }
};

const char* const kDecl = twk_test::kXmlDeclaration;

class TwkXmlStoreTest : public twk_test::StoreFolderTest {
protected:
    fs::path DataFile() const { return dir() / "data" / "tarnwick.favorite.xml"; }
    fs::path ProgFile() const { return dir() / "prog" / "tarnwick.favorite.xml"; }
    // Builds the bytes a save is expected to produce, including indentation and CR LF. Another
    // root name turns the same rows into a file the store must refuse.
    static std::string Rows(const std::vector<std::pair<std::string, std::string>>& rows, const char* root = "tarnwick")
    {
        std::string s = std::string(kDecl) + "<" + root + ">\r\n";
        // Names and addresses go in raw, without escaping, so callers must pass texts free of
        // markup characters.
        for (const auto& [n, a] : rows) s += "  <item>\r\n    <name>" + n + "</name>\r\n    <address>" + a + "</address>\r\n  </item>\r\n";
        return s + "</" + root + ">\r\n";
    }
};

TEST_F(TwkXmlStoreTest, RoundTripsEveryTextExactly)
{
    // The undecodable bytes become lone surrogates in UTF-16, which plain XML text cannot carry,
    // so this address survives only if the writer escapes it and the reader restores it.
    const std::u16string oddName = platform::Utf8ToUtf16("/home/u/caf\xE9 \x01\xFF");  // not UTF-8, a control byte
    // Each record holds something a simple writer would lose: markup characters, text that already
    // looks escaped, a CR LF that an XML parser would normalize to LF, and the character U+FDD0
    // that the writer's own escapes begin with.
    const std::vector<Favorite> records = {
        {u"写真 & <旅行>", u"fs:/home/u/写真"},
        {u"a &amp; b", oddName},
        {u"two\r\nlines\tand tab", u""},
        {u"\xFDD0"
         u"0041 looks escaped",
         u"\U0001F600"},
    };
    FavoriteStore out(folders_);
    for (const auto& r : records) out.Append(r);
    // Save writes whether or not SetDirty was called; it is Term that looks at the flag.
    ASSERT_TRUE(out.Save());
    EXPECT_EQ(twk_test::ReadFile(DataFile()).substr(0, 40), kDecl);

    FavoriteStore in(folders_);
    EXPECT_EQ(in.Load(), TwkStoreLoad::Loaded);
    EXPECT_EQ(in.Records(), records);
    EXPECT_FALSE(in.IsDirty());

    // Saving what was read gives the same bytes again.
    const std::string first = twk_test::ReadFile(DataFile());
    // Comparing bytes across a second save catches escaping that reads back correctly but grows or
    // changes with every cycle.
    ASSERT_TRUE(in.Save());
    EXPECT_EQ(twk_test::ReadFile(DataFile()), first);
    EXPECT_TRUE(Logged(u"debug:log:TwkFavoriteServer: saved."));
}

TEST_F(TwkXmlStoreTest, EmptyStoreWritesOnlyTheRoot)
{
    FavoriteStore store(folders_);
    ASSERT_TRUE(store.Save());
    // The root is written even without rows, so the next load answers Loaded with no records and
    // not NotFound.
    EXPECT_EQ(twk_test::ReadFile(DataFile()), std::string(kDecl) + "<tarnwick>\r\n</tarnwick>\r\n");
}

TEST_F(TwkXmlStoreTest, FolderOrderAndSources)
{
    struct Case {
        TwkStoreSource source;
        bool inData, inProg;
        std::u16string expected;  // name of the loaded record, empty for none
    };
    // The third case has a program copy that DataOnly must not fall back to, and the fourth has a
    // data copy that ProgramOnly must pass over.
    const Case cases[] = {
        {TwkStoreSource::DataThenProgram, true, true, u"data"},
        {TwkStoreSource::DataThenProgram, false, true, u"prog"},
        {TwkStoreSource::DataOnly, false, true, u""},
        {TwkStoreSource::ProgramOnly, true, true, u"prog"},
        {TwkStoreSource::DataThenProgram, false, false, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(&c - cases));
        // Files of the previous case must go first, or they would decide the next one. Removing a
        // file that does not exist is no error, so the first round works too.
        fs::remove(DataFile());
        fs::remove(ProgFile());
        if (c.inData) WriteFile("data/tarnwick.favorite.xml", Rows({{"data", "fs:/d"}}));
        if (c.inProg) WriteFile("prog/tarnwick.favorite.xml", Rows({{"prog", "fs:/p"}}));
        // The log is compared as a whole below, so lines of earlier cases must be gone. The
        // comparison then also proves that a load logs exactly one line.
        log_.clear();
        FavoriteStore store(folders_, c.source);
        const TwkStoreLoad result = store.Load();
        if (c.expected.empty()) {
            EXPECT_EQ(result, TwkStoreLoad::NotFound);
            EXPECT_TRUE(store.Records().empty());
            // A missing file is logged as a debug line, not as an error, since a first start has
            // none.
            EXPECT_EQ(log_, std::vector<std::u16string>{u"debug:log:お気に入り情報ファイルが見つかりませんでした"});
        } else {
            EXPECT_EQ(result, TwkStoreLoad::Loaded);
            ASSERT_EQ(store.Records().size(), 1u);
            EXPECT_EQ(store.Records()[0].name, c.expected);
            EXPECT_EQ(log_, std::vector<std::u16string>{u"debug:log:TwkFavoriteServer: loaded."});
        }
    }

    // The first save after a program-folder read writes the data-folder copy; the shipped one stays.
    fs::remove(DataFile());
    WriteFile("prog/tarnwick.favorite.xml", Rows({{"prog", "fs:/p"}}));
    FavoriteStore store(folders_);
    store.Load();
    store.Append({u"new", u"fs:/n"});
    // Term writes a dirty store and leaves the file of an unchanged one alone, so the flag is set
    // before it.
    store.SetDirty();
    EXPECT_TRUE(store.Term());
    EXPECT_FALSE(store.IsDirty());
    // The data copy must hold the shipped row as well as the new one: later loads stop at the data
    // folder and do not merge the two files.
    EXPECT_EQ(twk_test::ReadFile(DataFile()), Rows({{"prog", "fs:/p"}, {"new", "fs:/n"}}));
    EXPECT_EQ(twk_test::ReadFile(ProgFile()), Rows({{"prog", "fs:/p"}}));

    // A store that reads the program folder alone has no place to write, so Save refuses even with
    // the dirty flag set.
    FavoriteStore readOnly(folders_, TwkStoreSource::ProgramOnly);
    readOnly.SetDirty();
    EXPECT_FALSE(readOnly.Save());
}

TEST_F(TwkXmlStoreTest, RowRules)
{
    struct Case {
        std::string file;
        TwkStoreLoad result;
        std::vector<std::u16string> names;
    };
    // Row by row: the first item is kept and its note ignored, the element other is no row, the
    // item without a name is dropped, and the last keeps its first name and gets an empty address.
    // That leaves a and c.
    const std::string extra = std::string(kDecl) +
                              "<tarnwick><item><name>a</name><note>x</note><address>fs:/a</address></item>"
                              "<other><name>b</name></other><item><address>no name</address></item>"
                              "<item><name>c</name><name>second name ignored</name></item></tarnwick>";
    // The last case has a perfectly good row under the wrong root. The root decides, so the row is
    // not taken and the result is Invalid.
    const Case cases[] = {
        {extra, TwkStoreLoad::Loaded, {u"a", u"c"}},
        {Rows({}), TwkStoreLoad::Loaded, {}},
        {Rows({{"a", "fs:/a"}}, "favorites"), TwkStoreLoad::Invalid, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        WriteFile("data/tarnwick.favorite.xml", c.file);
        log_.clear();
        FavoriteStore store(folders_);
        EXPECT_EQ(store.Load(), c.result);
        std::vector<std::u16string> names;
        for (const auto& r : store.Records()) names.push_back(r.name);
        EXPECT_EQ(names, c.names);
        if (c.result == TwkStoreLoad::Invalid)
            EXPECT_TRUE(Logged(u"error:log:お気に入り情報ファイル(" + folders_.DataPath(u"tarnwick.favorite.xml") + u")が不正です。"));
        else
            EXPECT_TRUE(Logged(u"debug:log:TwkFavoriteServer: loaded."));
    }
    // Extra children are gone after the next save.
    WriteFile("data/tarnwick.favorite.xml", extra);
    FavoriteStore store(folders_);
    store.Load();
    ASSERT_TRUE(store.Save());
    // Save writes from the records in memory, so what the store does not model disappears, and c
    // gains the empty address element it did not have.
    EXPECT_EQ(twk_test::ReadFile(DataFile()), Rows({{"a", "fs:/a"}, {"c", ""}}));
}

TEST_F(TwkXmlStoreTest, DamagedFileIsKeptBeforeTheNextSave)
{
    const std::string whole = Rows({{"a", "fs:/a"}, {"b", "fs:/b"}, {"c", "fs:/c"}});
    // The cut leaves the third item and the root unclosed. Rows a and b are complete before it, so
    // they can still be read.
    const std::string damaged = whole.substr(0, whole.find("<name>c"));  // cut inside the third row
    WriteFile("data/tarnwick.favorite.xml", damaged);

    FavoriteStore store(folders_);
    // Damage past the root still counts as Loaded; the error line is what tells it apart from a
    // whole file.
    EXPECT_EQ(store.Load(), TwkStoreLoad::Loaded);
    ASSERT_EQ(store.Records().size(), 2u);
    EXPECT_TRUE(Logged(u"error:log:お気に入り情報ファイル(" + folders_.DataPath(u"tarnwick.favorite.xml") +
                       u")が壊れています。読み込めた分だけを使います。"));
    EXPECT_TRUE(store.Term()) << "nothing changed: nothing is written";
    EXPECT_EQ(twk_test::ReadFile(DataFile()), damaged);

    store.Append({u"d", u"fs:/d"});
    store.SetDirty();
    ASSERT_TRUE(store.Term());
    // The copy is made from the file's bytes, not from the records, so the part that could not be
    // read is preserved too.
    EXPECT_EQ(twk_test::ReadFile(dir() / "data" / "tarnwick.favorite.xml.bad"), damaged);
    EXPECT_EQ(twk_test::ReadFile(DataFile()), Rows({{"a", "fs:/a"}, {"b", "fs:/b"}, {"d", "fs:/d"}}));

    // Once kept, the next saves keep no more copies.
    ASSERT_TRUE(store.Save());
    EXPECT_FALSE(fs::exists(dir() / "data" / "tarnwick.favorite.xml.bad.1"));

    // A second damage later gets its own copy beside the first.
    WriteFile("data/tarnwick.favorite.xml", Rows({{"x", "fs:/x"}}, "wrongroot"));
    FavoriteStore again(folders_);
    EXPECT_EQ(again.Load(), TwkStoreLoad::Invalid);
    // The wrong root left this store without records, so the save would replace the file with an
    // empty list. The copy has to come first here as well; .bad is taken, so it gets .bad.1.
    ASSERT_TRUE(again.Save());
    EXPECT_EQ(twk_test::ReadFile(dir() / "data" / "tarnwick.favorite.xml.bad.1"), Rows({{"x", "fs:/x"}}, "wrongroot"));
    EXPECT_EQ(twk_test::ReadFile(dir() / "data" / "tarnwick.favorite.xml.bad"), damaged);

    // A save that fails after keeping the copy leaves the damaged file; the retry keeps no second copy.
    WriteFile("data/tarnwick.favorite.xml", damaged);
    FavoriteStore third(folders_);
    third.Load();
    // The hook runs just before the rename and refuses it: the damaged file has been copied by
    // then, but the new one is not yet in place.
    platform::AtomicFile::SetBeforeRenameHook([](const std::string&) { return false; });
    EXPECT_FALSE(third.Save());
    platform::AtomicFile::SetBeforeRenameHook({});
    EXPECT_EQ(twk_test::ReadFile(DataFile()), damaged);
    EXPECT_EQ(twk_test::ReadFile(dir() / "data" / "tarnwick.favorite.xml.bad.2"), damaged);
    // The same store object remembers that its copy was made, so the retry goes straight to
    // writing and .bad.3 does not appear.
    ASSERT_TRUE(third.Save());
    EXPECT_FALSE(fs::exists(dir() / "data" / "tarnwick.favorite.xml.bad.3"));
}

// Without a copy of the damaged file, the save must not replace it: the rows that could not be read
// exist nowhere else. The copy fails here because every name it may take is in use.
TEST_F(TwkXmlStoreTest, DamagedFileIsNeverReplacedWhenItsCopyCannotBeKept)
{
    const std::string whole = Rows({{"a", "fs:/a"}, {"b", "fs:/b"}});
    const std::string damaged = whole.substr(0, whole.find("<name>b"));
    WriteFile("data/tarnwick.favorite.xml", damaged);
    WriteFile("data/tarnwick.favorite.xml.bad", "earlier");
    // Together with .bad this fills .bad.1 to .bad.999, which leaves no name for a copy.
    for (int n = 1; n < 1000; ++n) WriteFile("data/tarnwick.favorite.xml.bad." + std::to_string(n), "earlier");

    FavoriteStore store(folders_);
    EXPECT_EQ(store.Load(), TwkStoreLoad::Loaded);
    store.Append({u"new", u"fs:/n"});
    store.SetDirty();
    EXPECT_FALSE(store.Save());
    // Both ways of saving refuse, and the flag stays set so that the change is not forgotten.
    EXPECT_FALSE(store.Term());
    EXPECT_TRUE(store.IsDirty());
    EXPECT_EQ(twk_test::ReadFile(DataFile()), damaged);
    EXPECT_FALSE(Logged(u"debug:log:TwkFavoriteServer: saved."));
    EXPECT_TRUE(Logged(u"error:log:TwkFavoriteServer.Save:Could not write file. file[" +
                       folders_.DataPath(u"tarnwick.favorite.xml") + u"] error[17]"));
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir() / "data")) {
        (void)e;
        ++files;
    }
    // The data file, .bad and the 999 numbered copies make 1001.
    EXPECT_EQ(files, 1001u) << "a temporary was left behind";

    // Once a name is free, the copy is kept and the save goes through.
    fs::remove(dir() / "data" / "tarnwick.favorite.xml.bad.500");
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(twk_test::ReadFile(dir() / "data" / "tarnwick.favorite.xml.bad.500"), damaged);
    EXPECT_EQ(twk_test::ReadFile(DataFile()), Rows({{"a", "fs:/a"}, {"new", "fs:/n"}}));
}

TEST_F(TwkXmlStoreTest, FailedSaveKeepsFileAndDirtyFlag)
{
    WriteFile("data/tarnwick.favorite.xml", Rows({{"old", "fs:/o"}}));
    FavoriteStore store(folders_);
    store.Load();
    store.Append({u"new", u"fs:/n"});
    store.SetDirty();

    platform::AtomicFile::SetBeforeRenameHook([](const std::string&) { return false; });
    // Term reports the failed save and leaves the store dirty, so a later Term can try again.
    EXPECT_FALSE(store.Term());
    platform::AtomicFile::SetBeforeRenameHook({});
    EXPECT_TRUE(store.IsDirty());
    EXPECT_EQ(twk_test::ReadFile(DataFile()), Rows({{"old", "fs:/o"}}));
    EXPECT_FALSE(Logged(u"debug:log:TwkFavoriteServer: saved."));
    EXPECT_TRUE(Logged(u"error:log:TwkFavoriteServer.Save:Could not write file. file[" +
                       folders_.DataPath(u"tarnwick.favorite.xml") + u"] error[5]"));

    // No data folder at all: the designed open-failure text.
    TwkAppFolders gone = folders_;
    // The folder does not exist and the store does not create it, so opening fails before anything
    // is written. That has its own text, distinct from the write failure above.
    gone.data += u"/missing";
    FavoriteStore lost(gone);
    lost.SetDirty();
    log_.clear();
    EXPECT_FALSE(lost.Term());
    EXPECT_TRUE(Logged(u"error:log:TwkFavoriteServer.Save:Could not open file. file[" + gone.DataPath(u"tarnwick.favorite.xml") + u"]"));
}

}  // namespace
