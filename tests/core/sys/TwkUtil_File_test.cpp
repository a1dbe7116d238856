/*
 * Checks creating, resizing, copying and moving files and folders in a temporary folder, judging
 * by what is on disk afterwards as well as by the returned code. Failures must leave existing
 * content alone and add no stray files. Two side channels are watched as well: the log lines,
 * through a sink, and the change events, through a listener. Both are global and refer to local
 * variables of a test, so each is removed before that test's variables go away.
 */
#include "core/sys/TwkUtil_File.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <tuple>
#include <vector>

#include "platform/fs/change_notify.h"
#include "platform/text/utf.h"
#include "support/test_util.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"

namespace {

namespace fs = std::filesystem;
using namespace twk::file_util;

class TwkUtilFile : public twk_test::TempDirTest {
protected:
    std::u16string P(const std::string& name) const { return platform::Utf8ToUtf16((dir() / name).string()); }
    std::string Read(const std::string& name) const { return twk_test::ReadFile(dir() / name); }
    void Write(const std::string& name, const std::string& content) const
    {
        // The stream is a temporary that closes at the end of the statement, so the content is on
        // disk before the next call looks at the file. An existing file is replaced.
        std::ofstream(dir() / name, std::ios::binary) << content;
    }
};

// The rows run in order, and the first two share one file. Creation without allowExisting must
// leave all ten digits, and only then does the second row keep the file and cut it to four bytes,
// "0123".
TEST_F(TwkUtilFile, CreateItemTable)
{
    Write("existing", "0123456789");
    Write("template", "from template");
    struct Case {
        const char* what;
        std::string name;
        CreateOptions options;
        HRESULT result;
        std::string content;  // expected content of a file
    };
    // The options are built as copies of one another, so a later set inherits the earlier fields:
    // keep has the size 4 of sized, and filled has the 0xFF fill of filledEmpty.
    CreateOptions sized;
    sized.size = 4;
    CreateOptions keep = sized;
    keep.allowExisting = true;
    CreateOptions filledEmpty;
    filledEmpty.fill = true;
    filledEmpty.fillByte = 0xFF;
    CreateOptions filled = filledEmpty;
    filled.size = 10;
    CreateOptions tmpl;
    tmpl.fromTemplate = true;
    tmpl.templatePath = P("template");
    const Case cases[] = {
        {"existing without allow", "existing", sized, TWK_E_EXISTS, "0123456789"},
        {"existing kept up to the size", "existing", keep, S_OK, "0123"},
        {"size 0 with fill", "empty", filledEmpty, S_OK, ""},
        {"ten 0xFF", "ff", filled, S_OK, std::string(10, '\xFF')},
        {"sized zeros", "zeros", sized, S_OK, std::string(4, '\0')},
        {"template copy", "copy", tmpl, S_OK, "from template"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CreateItem(P(c.name), c.options), c.result);
        EXPECT_EQ(Read(c.name), c.content);
    }

    CreateOptions random;
    random.fill = random.randomFill = true;
    random.size = 100000;
    ASSERT_EQ(CreateItem(P("random"), random), S_OK);
    const std::string bytes = Read("random");
    EXPECT_EQ(bytes.size(), 100000u);
    // Random content cannot be compared with a fixed text. A single nonzero byte shows that the
    // file was filled and not just extended with zeros.
    EXPECT_NE(bytes.find_first_not_of('\0'), std::string::npos);

    CreateOptions folder;
    folder.folder = true;
    ASSERT_EQ(CreateItem(P("sub"), folder), S_OK);
    EXPECT_TRUE(IsExistingFolder(P("sub")));
    EXPECT_EQ(CreateItem(P("sub"), folder), TWK_E_EXISTS);
    // The same options object now permits the existing folder, which turns the TWK_E_EXISTS of the
    // previous call into S_OK.
    folder.allowExisting = true;
    EXPECT_EQ(CreateItem(P("sub"), folder), S_OK);
    EXPECT_FALSE(IsExistingFolder(P("existing")));
    EXPECT_FALSE(IsExistingFolder(P("missing")));

    // A folder is never resized as a file, even with allow-existing.
    EXPECT_EQ(CreateItem(P("sub"), keep), E_FAIL);
    EXPECT_TRUE(IsExistingFolder(P("sub")));
}

TEST_F(TwkUtilFile, ReadOnlyAttributeClearsWriteBits)
{
    CreateOptions ro;
    ro.setAttributes = true;
    ro.attributes = 0x1;
    ASSERT_EQ(CreateItem(P("ro"), ro), S_OK);
    struct stat st {};
    ASSERT_EQ(::stat((dir() / "ro").c_str(), &st), 0);
    // The mask covers the write bits of owner, group and others, and all of them must be gone. The
    // mode is read directly because a trial write by root would succeed whatever the bits say.
    EXPECT_EQ(st.st_mode & 0222, 0u);
}

// Cutting to 3 and then extending to 5 must give two zero bytes and not the old "de". A missing
// file is an error and is not created.
TEST_F(TwkUtilFile, SetFileLengthExtendsAndCuts)
{
    Write("f", "abcdef");
    EXPECT_EQ(SetFileLength(P("f"), 3), S_OK);
    EXPECT_EQ(Read("f"), "abc");
    EXPECT_EQ(SetFileLength(P("f"), 5), S_OK);
    // The length is given because a plain literal would end at the first zero byte.
    EXPECT_EQ(Read("f"), std::string("abc\0\0", 5));
    EXPECT_EQ(SetFileLength(P("missing"), 1), E_FAIL);
    EXPECT_FALSE(fs::exists(dir() / "missing"));
    // A link put in the file's place is not followed: the file it names keeps its content.
    Write("target", "keep");
    fs::create_symlink(dir() / "target", dir() / "link");
    EXPECT_EQ(SetFileLength(P("link"), 0), E_FAIL);
    EXPECT_EQ(Read("target"), "keep");
}

TEST_F(TwkUtilFile, TempItemsGetUniqueNames)
{
    twk_test::ScopedEnv env;
    // Sends the temporary items into the test's own folder, where they can be checked and counted.
    env.Set("TMPDIR", dir().string());
    CreateOptions sized;
    sized.size = 3;
    std::u16string a, b;
    ASSERT_EQ(CreateTempItem(sized, a), S_OK);
    ASSERT_EQ(CreateTempItem(sized, b), S_OK);
    EXPECT_NE(a, b);
    const fs::path pa = platform::Utf16ToUtf8(a);
    EXPECT_EQ(pa.parent_path(), dir());
    // Searching backwards from position 0 finds the text at the very start or not at all, so this
    // is a test for the prefix.
    EXPECT_EQ(pa.filename().string().rfind("Twk", 0), 0u);
    EXPECT_EQ(fs::file_size(pa), 3u);

    CreateOptions folder;
    folder.folder = true;
    std::u16string f;
    ASSERT_EQ(CreateTempItem(folder, f), S_OK);
    EXPECT_TRUE(IsExistingFolder(f));

    // A failing creation leaves no temporary file behind.
    CreateOptions bad;
    bad.fromTemplate = true;
    bad.templatePath = P("no-such-template");
    // Counting the entries before and after the failing call shows a leftover file even though its
    // name is unknown. The output name must also stay unchanged on failure.
    const auto before = std::distance(fs::directory_iterator(dir()), fs::directory_iterator());
    std::u16string none = u"unchanged";
    EXPECT_EQ(CreateTempItem(bad, none), E_FAIL);
    EXPECT_EQ(none, u"unchanged");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir()), fs::directory_iterator()), before);
}

// The rows depend on their order: the first one makes into/a.txt, which the last one moves away. A
// destination of "" means the test folder itself, so the source collides with its own name. With
// flag 0x8 a copy then gets a new name, while a move onto itself still fails.
TEST_F(TwkUtilFile, CopyAndMoveReplaceWithoutAskingAndLogFailures)
{
    Write("a.txt", "new");
    fs::create_directories(dir() / "into");
    fs::create_directories(dir() / "tree/x");
    Write("onto.txt", "old");
    std::vector<std::u16string> lines;
    twk::SetLogSink([&](const std::u16string& t) { lines.push_back(t); });
    struct Case {
        const char* what;
        bool move;
        std::string source, destination;
        uint32_t flags;
        HRESULT result;
        std::string made;  // a file expected afterwards with the content "new"
    };
    const Case cases[] = {
        {"into an existing folder", false, "a.txt", "into", 0, S_OK, "into/a.txt"},
        {"onto an existing file", false, "a.txt", "onto.txt", 0, S_OK, "onto.txt"},
        {"rename on collision", false, "a.txt", "", 0x8, S_OK, "a - コピー.txt"},
        {"into itself", false, "tree", "tree/x", 0, E_FAIL, ""},
        {"move onto itself", true, "a.txt", "", 0x8, E_FAIL, ""},
        {"move", true, "into/a.txt", "moved.txt", 0, S_OK, "moved.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string to = platform::Utf8ToUtf16((dir() / c.destination).string());
        EXPECT_EQ(c.move ? Move(P(c.source), to, c.flags) : Copy(P(c.source), to, c.flags), c.result);
        if (!c.made.empty()) {
            EXPECT_EQ(Read(c.made), "new");
        }
    }
    // The sink holds a reference to the local lines, so it is removed before the ASSERT below can
    // leave the test.
    twk::SetLogSink(nullptr);
    EXPECT_FALSE(fs::exists(dir() / "into/a.txt"));
    EXPECT_FALSE(fs::exists(dir() / "tree/x/tree"));
    // The first failed copy logs three lines: the call, the result text and one that names the
    // path. The failed move starts at index 3. The size is asserted first because the lines below
    // index into the vector.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], u"twk.file_util.Copy failed.");
    EXPECT_EQ(lines[1], u"SHFileOperation result[DE_DESTSUBTREE] The destination is a subtree of the source.");
    EXPECT_NE(lines[2].find(u"tree"), std::u16string::npos);
    EXPECT_EQ(lines[3], u"twk.file_util.Move failed.");
}

// Creation announces an item when notifyShell is set, so f/quiet must not appear. Copy and Move
// announce without being asked. Moving a folder with content gives a single rename event with the
// old and the new path, and none for the files inside.
TEST_F(TwkUtilFile, NewAndCopiedItemsAreAnnounced)
{
    std::vector<std::tuple<uint32_t, std::string, std::string>> events;
    const int id = platform::AddChangeListener(
        [&](uint32_t e, const std::string& a, const std::string& b) { events.emplace_back(e, a, b); });
    CreateOptions folder;
    folder.folder = folder.notifyShell = true;
    CreateOptions file;
    file.notifyShell = true;
    CreateOptions quiet;
    ASSERT_EQ(CreateItem(P("f"), folder), S_OK);
    ASSERT_EQ(CreateItem(P("f/new"), file), S_OK);
    ASSERT_EQ(CreateItem(P("f/quiet"), quiet), S_OK);
    ASSERT_EQ(Copy(P("f/new"), P("copy")), S_OK);
    ASSERT_EQ(Move(P("f"), P("g")), S_OK);
    // Comes before the comparison, since the listener writes into the local vector.
    platform::RemoveChangeListener(id);
    const std::string d = dir().string();
    const decltype(events) expected = {
        {platform::SHCNE_MKDIR, d + "/f", ""},
        {platform::SHCNE_CREATE, d + "/f/new", ""},
        {platform::SHCNE_CREATE, d + "/copy", ""},
        {platform::SHCNE_RENAMEITEM, d + "/f", d + "/g"},
    };
    // Compares the whole list, so an extra event, a missing one or another order fails.
    EXPECT_EQ(events, expected);
}

TEST(TwkUtilFileResult, TextsAndDestinationBit)
{
    std::vector<std::u16string> lines;
    twk::SetLogSink([&](const std::u16string& t) { lines.push_back(t); });
    LogShFileOperationResult(118);
    // The table is searched with the whole code, destination bit included. 121 has a text of its
    // own, but with the bit set it matches nothing, so just the destination line is logged.
    LogShFileOperationResult(0x10000 | 121);
    // This is 0x10000 plus 116, and the combined value is itself in the table, so it logs two
    // lines: the destination line first, then its text.
    LogShFileOperationResult(65652);
    LogShFileOperationResult(119);
    twk::SetLogSink(nullptr);
    // The destination bit adds its line; a code outside the table adds nothing more.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], u"SHFileOperation result[DE_DESTSUBTREE] The destination is a subtree of the source.");
    EXPECT_EQ(lines[1], u"SHFileOperation result[ERRORONDEST]");
    EXPECT_EQ(lines[2], u"SHFileOperation result[ERRORONDEST]");
    EXPECT_EQ(lines[3], u"SHFileOperation result[DE_ROOTDIR|ERRORONDEST] Destination is a root directory and cannot be renamed.");
    // The first 38 characters end at the closing bracket, so the name is checked and the
    // description after it is not.
    EXPECT_EQ(ShFileOperationResultText(121).substr(0, 38), u"SHFileOperation result[DE_PATHROODEEP]");
}

}  // namespace
