// Copy, move and create below a folder through a relative path of plain names ("sub/file"), as the
// file-operation jobs give them: only through real folders that exist, never out of the folder.

#include <filesystem>
#include <string>

#include "folder/fs/TwkFsFolder.h"
#include "platform/text/utf.h"
#include "support/test_util.h"
#include "core/base/TwkCodes.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

std::u16string W(const std::string& bytes) { return platform::Utf8ToUtf16(bytes); }

class FsFolderSubPathTest : public twk_test::TempDirTest {};

TEST_F(FsFolderSubPathTest, ItemsGoBelowThroughExistingRealFoldersOnly)
{
    fs::create_directories(dir() / "target" / "sub" / "deeper");
    fs::create_directories(dir() / "elsewhere");
    fs::create_directory_symlink(dir() / "elsewhere", dir() / "target" / "linked");
    const std::string source = WriteFile("source", "data").string();
    twk::TwkFsFolder* folder = twk::TwkFsFolder::Make(u"fs:" + W((dir() / "target").string()));
    ASSERT_NE(folder, nullptr);
    HRESULT result = 1;
    EXPECT_EQ(folder->CopyTo(result, W(source), u"sub/deeper/copy", 0), S_OK);
    EXPECT_EQ(twk_test::ReadFile(dir() / "target" / "sub" / "deeper" / "copy"), "data");
    EXPECT_EQ(folder->CopyTo(result, W(source), u"sub/deeper/copy", 0), TWK_E_EXISTS);
    twk::TwkCreateItemArgs args;
    args.flags = twk::TwkCreateItemArgs::kDirectory;
    EXPECT_EQ(folder->CreateItem(result, u"sub/made", args), S_OK);
    EXPECT_TRUE(fs::is_directory(dir() / "target" / "sub" / "made"));
    EXPECT_EQ(folder->MoveTo(result, W(source), u"sub/made/moved", 0), S_OK);
    EXPECT_FALSE(fs::exists(source));
    // Missing folders, links on the way, empty and dot steps: refused, nothing written.
    const std::string again = WriteFile("again", "x").string();
    for (const std::u16string bad : {u"missing/x", u"linked/x", u"sub//x", u"sub/./x", u"sub/../x", u"/x", u"sub/"})
        EXPECT_EQ(folder->CopyTo(result, W(again), bad, 0), E_FAIL) << std::string(bad.begin(), bad.end());
    EXPECT_TRUE(fs::is_empty(dir() / "elsewhere"));
    EXPECT_FALSE(fs::exists(dir() / "x"));
    folder->Release();
}

}  // namespace
