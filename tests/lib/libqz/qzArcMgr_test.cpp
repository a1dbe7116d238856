/*
 * Drives qzArcMgr from registration to extraction: it picks an archiver for a path, builds the
 * command line and lists or unpacks real zip files. An archiver has a fixed id and an index, which
 * is its position among those that loaded, so the tests translate ids with IndexOf before each
 * use. Command texts are checked by replacing an archiver's Command entry with a recorder. The
 * fixture makes its archives with the zip program, and listing needs OpenArchive before FindFirst
 * and FindNext.
 */
#include "libqz/qzArcMgr.h"

#include "support/test_util.h"
#include "support/tool_util.h"

#include <gtest/gtest.h>

using libqz::qzArcMgr;
namespace fs = std::filesystem;
namespace arc = platform::archiver;

namespace {

std::u16string W(const std::string& s)
{
    std::u16string out;
    for (unsigned char c : s) out.push_back(c);  // the tests use ASCII paths
    return out;
}

// Extract wants its archive, entry names and folder in quotes, whereas FindArchiver and
// OpenArchive take the bare path.
std::u16string Quoted(const fs::path& p) { return u"\"" + W(p.string()) + u"\""; }

}  // namespace

TEST(QzArcMgr, DefaultsChooseArchiversByExtension)
{
    qzArcMgr mgr;
    ASSERT_TRUE(mgr.RegisterDefaults());
    // GCA and YZ1 do not load: the indexes after them move down.
    EXPECT_EQ(mgr.Count(), 7);
    const struct {
        int id;
        int index;
    } ids[] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, -1}, {8, -1}, {9, 6}, {10, -1}};
    for (const auto& c : ids) EXPECT_EQ(mgr.IndexOf(c.id), c.index) << c.id;

    // Only the last extension counts, in either case: "x.tar.bz2" is found by its "bz2". A dot in
    // a folder name is no extension, but a name that is nothing else, like ".zip", is one.
    const struct {
        const char16_t* path;
        int id;  // 0: none
    } paths[] = {
        {u"/a/x.TAR", 4},
        {u"/a/x.tar.bz2", 4},
        {u"x.gz", 4},
        {u"/a/x.tgz", 0},
        {u"/a/x.zip", 2},
        {u"/a/x.ZiP", 2},
        {u"/a/x.lzh", 1},
        {u"/a/x.cab", 3},
        {u"/a/x.rar", 5},
        {u"/a/x.7z", 6},
        {u"/a/x.gca", 0},
        {u"/a/x", 0},
        {u"/a.zip/x", 0},
        {u"/a/x.", 0},
        {u"/a/.zip", 2},
    };
    for (const auto& c : paths) {
        // Traces the row number, found by pointer difference from the start of the table.
        SCOPED_TRACE(&c - paths);
        EXPECT_EQ(mgr.FindArchiver(c.path), c.id ? mgr.IndexOf(c.id) : -1);
    }
    const qzArcMgr::Archiver* zip = mgr.GetArchiver(mgr.IndexOf(2));
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(zip->dllName, u"UNZIP32.dll");
    EXPECT_EQ(zip->flatSwitch, "-x -j");
    EXPECT_EQ(zip->quietSwitch, "--i");
    // 7 equals Count(), one past the last index. Lookups answer such an index with null and
    // setters with false.
    EXPECT_EQ(mgr.GetArchiver(7), nullptr);
    EXPECT_EQ(mgr.GetArchiver(-1), nullptr);
    EXPECT_FALSE(mgr.SetSwitches(7, "", "", ""));
    EXPECT_FALSE(mgr.SetQuietSwitch(-1, ""));
}

TEST(QzArcMgr, RegisterBindsByDllNameAndPrefix)
{
    qzArcMgr mgr;
    // A library that does not load takes no slot, so the next registration gets index 0.
    EXPECT_EQ(mgr.Register(u"missing.dll", "Missing", u"zzz", 1), -1);
    EXPECT_EQ(mgr.Register(u"UNZIP32.dll", "UnZip", u"zip", 2), 0);
    // The library loads but has no exports with this prefix. The record is still added, with an
    // empty Command, and Extract has to refuse it rather than call it.
    EXPECT_EQ(mgr.Register(u"UNLHA32.dll", "NotItsPrefix", u"lzh", 1), 1);
    EXPECT_TRUE(mgr.GetArchiver(0)->ep.Command);
    EXPECT_FALSE(mgr.GetArchiver(1)->ep.Command);  // a missing export
    EXPECT_FALSE(mgr.Extract(nullptr, u"\"a.lzh\"", 1, u"\"n\"", u"\"o\""));
}

TEST(QzArcMgr, ExtractCommandText)
{
    qzArcMgr mgr;
    mgr.RegisterDefaults();
    const int lha = mgr.IndexOf(1);
    const int sevenZip = mgr.IndexOf(6);
    std::string seen;
    // The recorder stands in for the archiver, so nothing is unpacked. Its 0 is what Extract takes
    // as success.
    for (int i : {lha, sevenZip}) mgr.GetArchiver(i)->ep.Command = [&](arc::HWND, const char* line, char*, DWORD) {
        seen = line;
        return 0;
    };
    EXPECT_TRUE(mgr.Extract(nullptr, u"\"/a/x.lzh\"", lha, u"\"n.txt\"", u"\"/out/\""));
    // The two spaces after the archive are where 7z puts "-o"; this archiver has no such switch.
    // Quiet mode adds its own switch straight after the "e".
    EXPECT_EQ(seen, "e \"/a/x.lzh\"  \"/out/\" \"n.txt\"");
    mgr.SetQuiet(true);
    EXPECT_TRUE(mgr.Extract(nullptr, u"\"/a/x.lzh\"", lha, u"\"n.txt\"", u"\"/out/\""));
    EXPECT_EQ(seen, "e -n1 \"/a/x.lzh\"  \"/out/\" \"n.txt\"");
    EXPECT_TRUE(mgr.Extract(nullptr, u"\"/a/x.7z\"", sevenZip, u"\"d/n.txt\"", u"\"/out/\""));
    EXPECT_EQ(seen, "e -hide \"/a/x.7z\" -o \"/out/\" \"d/n.txt\"");

    // Names come from archives: one that would leave its quotes, or read as a switch, never runs.
    seen.clear();
    for (const char16_t* files : {u"\"a\" -o\"/etc\"", u"\"a\"b\"", u"-o/etc", u"@list", u""}) {
        EXPECT_FALSE(mgr.Extract(nullptr, u"\"/a/x.7z\"", sevenZip, files, u"\"/out/\""));
    }
    // The archive and folder arguments are held to the same rule: one quoted name each, so neither
    // a second path nor a bare switch passes.
    EXPECT_FALSE(mgr.Extract(nullptr, u"\"/a/x.7z\" \"/b\"", sevenZip, u"\"n\"", u"\"/out/\""));
    EXPECT_FALSE(mgr.Extract(nullptr, u"\"/a/x.7z\"", sevenZip, u"\"n\"", u"-x"));
    // Still empty, so the refusals came before Command was called and not from its result.
    EXPECT_EQ(seen, "");
}

class QzArcMgrFiles : public twk_test::TempDirTest {
protected:
    fs::path MakeZip(const std::string& name)
    {
        WriteFile("src/a.txt", "alpha");
        WriteFile("src/d/b.txt", "bravo");
        const fs::path out = dir() / name;
        // zip runs inside "src" so that entry names are relative. With -r the folder gets an entry
        // of its own, "d/", which the listing test expects.
        const auto r = twk_test::RunTool({"zip", "-q", "-r", out.string(), "a.txt", "d"}, dir() / "src");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return out;
    }
};

TEST_F(QzArcMgrFiles, OpenListCloseThroughTheManager)
{
    qzArcMgr mgr;
    mgr.RegisterDefaults();
    const fs::path zip = MakeZip("t.zip");
    const int i = mgr.FindArchiver(W(zip.string()));
    ASSERT_EQ(i, mgr.IndexOf(2));
    EXPECT_FALSE(mgr.FindFirst(i, nullptr));  // nothing open yet
    EXPECT_EQ(mgr.LastResult(), -1);
    EXPECT_EQ(mgr.CloseArchive(i), -1);

    ASSERT_TRUE(mgr.OpenArchive(W(zip.string()), i));
    EXPECT_FALSE(mgr.OpenArchive(W(zip.string()), i));  // one archive per record at a time
    std::vector<std::string> names;
    std::vector<int> attrs;
    qzArcMgr::IndividualInfo info;
    // FindNext goes on from the entry FindFirst found. The end of the list looks like a failure:
    // false, with LastResult() at -1.
    for (bool ok = mgr.FindFirst(i, &info); ok; ok = mgr.FindNext(i, &info)) {
        names.push_back(info.szFileName);
        // The attribute is that of the current entry, so it has to be read before the next
        // FindNext.
        attrs.push_back(mgr.GetArchiver(i)->GetAttribute());
    }
    EXPECT_EQ(mgr.LastResult(), -1);
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "d/", "d/b.txt"}));
    EXPECT_EQ(attrs, (std::vector<int>{arc::FA_ARCH, arc::FA_DIREC, arc::FA_ARCH}));
    // The archiver's own FindFirst returns 0 for success, unlike the manager's, which returns
    // true.
    EXPECT_EQ(mgr.GetArchiver(i)->FindFirst("d/b*", &info), 0);
    EXPECT_EQ(info.name, "d/b.txt");
    EXPECT_EQ(mgr.CloseArchive(i), 0);
    EXPECT_EQ(mgr.GetArchiver(i)->GetAttribute(), 0);
    EXPECT_TRUE(mgr.OpenArchive(W(zip.string()), i));  // open again once closed; the manager closes it
}

TEST_F(QzArcMgrFiles, ExtractWritesTheNamedEntryIntoTheFolder)
{
    qzArcMgr mgr;
    mgr.RegisterDefaults();
    mgr.SetQuiet(true);
    const fs::path zip = MakeZip("t.zip");
    fs::create_directories(dir() / "out");
    const int i = mgr.FindArchiver(W(zip.string()));
    ASSERT_TRUE(mgr.Extract(nullptr, Quoted(zip), i, u"\"d/b.txt\"", Quoted(dir() / "out")));
    // The entry's folder is dropped: "d/b.txt" lands as "out/b.txt", not "out/d/b.txt".
    EXPECT_EQ(twk_test::ReadFile(dir() / "out" / "b.txt"), "bravo");
    EXPECT_FALSE(fs::exists(dir() / "out" / "a.txt"));
}

TEST_F(QzArcMgrFiles, SelfExtractingProgramsGoThroughTheCheck)
{
    qzArcMgr mgr;
    mgr.RegisterDefaults();
    const fs::path zip = MakeZip("t.zip");
    // A stub in front of a zip, with the offsets adjusted as a self-extractor has them.
    const fs::path sfx = WriteFile("setup.exe", "MZ" + std::string(4000, '\x90') + twk_test::ReadFile(zip));
    ASSERT_EQ(twk_test::RunTool({"zip", "-A", sfx.string()}).exitCode, 0);
    // An ".exe" is judged by its content: this one holds a zip and gets the zip archiver, while
    // the next has only the "MZ" start and gets none.
    EXPECT_EQ(mgr.FindArchiver(W(sfx.string())), mgr.IndexOf(2));
    const fs::path plain = WriteFile("plain.EXE", "MZ" + std::string(5000, 'x'));
    EXPECT_EQ(mgr.FindArchiver(W(plain.string())), -1);
}
