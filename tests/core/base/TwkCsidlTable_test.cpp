#include "core/base/TwkCsidlTable.h"

#include <gtest/gtest.h>

#include "platform/shell/namespace.h"
#include "platform/shell/shell_env.h"

namespace {

using namespace platform::shell;

class TwkCsidlTableTest : public twk_test::ShellEnvTest {};

TEST_F(TwkCsidlTableTest, ElevenFoldersReadOnce)
{
    std::filesystem::create_directories(home() / "Pictures");
    twk::TwkCsidlTable table;
    ASSERT_TRUE(table.Build());

    ASSERT_NE(table.Get(39), nullptr);
    EXPECT_EQ(FileSystemPath(*table.Get(39)), (home() / "Pictures").string());
    ASSERT_NE(table.Get(0), nullptr);
    EXPECT_TRUE(table.Get(0)->empty());  // the desktop is the empty list
    ASSERT_NE(table.Get(17), nullptr);
    EXPECT_EQ(*table.Get(17), RootList(VirtualRoot::Computer));
    ASSERT_NE(table.Get(10), nullptr);
    EXPECT_EQ(*table.Get(10), RootList(VirtualRoot::Trash));

    // Numbers outside the eleven, and folders with no counterpart, are null.
    for (int csidl : {1, 2, 6, 9, 16, 40, -1}) EXPECT_EQ(table.Get(csidl), nullptr) << csidl;
    EXPECT_EQ(table.Get(5), nullptr);  // no documents folder in the test's home

    // Read once: a folder made later is not seen until the next Build.
    std::filesystem::create_directories(home() / "Music");
    EXPECT_EQ(table.Get(13), nullptr);
    table.Build();
    EXPECT_NE(table.Get(13), nullptr);

    table.Release();
    EXPECT_EQ(table.Get(0), nullptr);
}

}  // namespace
