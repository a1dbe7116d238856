/*
 * Checks shortcuts, the block that packs a parent list with its children, verb names and MIME
 * lookups. CreateShortcut and ResolveShortcut are tested as a pair, as are EncodeIdListArray and
 * DecodeIdListArray, and the decoder must refuse damaged blocks.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/shell/mime.h"
#include "platform/shell/namespace.h"
#include "platform/shell/shortcut.h"
#include "platform/shell/verbs.h"
#include "support/test_util.h"

namespace {

using namespace platform::shell;
namespace fs = std::filesystem;

class ShellFiles : public twk_test::TempDirTest {};

TEST_F(ShellFiles, ShortcutsKeepTheirStoredTarget)
{
    const auto target = WriteFile("target.txt", "t").string();
    const std::string link = (dir() / "target.txt へのショートカット.lnk").string();
    ASSERT_TRUE(CreateShortcut(target, link));
    EXPECT_FALSE(CreateShortcut(target, link));  // never replaces
    fs::remove(target);
    // The target is already gone: resolving reads the stored path and does not ask whether it
    // exists.
    EXPECT_EQ(ResolveShortcut(link), target);
    EXPECT_FALSE(CreateShortcut("", link + "2"));
    EXPECT_FALSE(ResolveShortcut((dir() / "none").string()));
    EXPECT_FALSE(ResolveShortcut(WriteFile("plain.txt", "x").string()));

    const auto desktop = WriteFile("site.desktop", "[Desktop Entry]\nType=Link\nURL=file:///tmp/a%20b\n");
    EXPECT_EQ(ResolveShortcut(desktop.string()), "/tmp/a b");
    const auto app = WriteFile("app.desktop", "[Desktop Entry]\nType=Application\nExec=rm -rf /\n");
    // Only a Type=Link entry has a target; an application's Exec line is not taken for one.
    EXPECT_FALSE(ResolveShortcut(app.string()));
}

TEST_F(ShellFiles, IdListArrayRoundTripsAndRejectsDamage)
{
    WriteFile("a.txt", "a");
    WriteFile("b c.txt", "b");
    const std::string parent = *ListFromPath(dir().string());
    const std::vector<std::string> children = {MakeId(IdKind::File, "a.txt"), MakeId(IdKind::File, "b c.txt")};
    const std::string block = EncodeIdListArray(parent, children);
    std::string p;
    std::vector<std::string> c;
    ASSERT_TRUE(DecodeIdListArray(block, p, c));
    EXPECT_EQ(p, parent);
    EXPECT_EQ(c, children);
    // For a block of 10 bytes n runs from 0 to 8, so the prefix lacking just the last byte is not
    // tried.
    for (size_t n = 0; n + 1 < block.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(DecodeIdListArray(block.substr(0, n), p, c));
    }
    std::string hugeCount = block;
    // Byte 3 is the high byte of the little-endian count in front: 2 becomes 0x7F000002.
    hugeCount[3] = '\x7F';
    EXPECT_FALSE(DecodeIdListArray(hugeCount, p, c));
    std::string badOffset = block;
    badOffset[4] = '\xFF';
    EXPECT_FALSE(DecodeIdListArray(badOffset, p, c));
}

TEST_F(ShellFiles, VerbsAndTypeNames)
{
    // The casts need the verbs to be numbered from 0 without gaps.
    for (int i = 0; i < kVerbCount; ++i) EXPECT_EQ(VerbFromName(VerbName(static_cast<Verb>(i))), static_cast<Verb>(i));
    EXPECT_FALSE(VerbFromName("runas"));
    EXPECT_EQ(MimeInfoForName("notes.txt").name, u"text/plain");
    EXPECT_EQ(MimeInfoForFile(dir().string()).name, u"inode/directory");
    EXPECT_FALSE(MimeInfoForName("photo.png").iconName.empty());
    EXPECT_FALSE(MimeInfoForName("photo.png").comment.empty());
}

}  // namespace
