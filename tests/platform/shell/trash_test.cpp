#include "platform/shell/trash.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/shell/namespace.h"
#include "shell_env.h"

namespace {

using namespace platform::shell;
namespace fs = std::filesystem;

class Trash : public twk_test::ShellEnvTest {};

TEST_F(Trash, MovesFilesAndFoldersAndListsThem)
{
    fs::create_directories(root() / "work" / "folder" / "inner");
    std::ofstream(root() / "work" / "a b%.txt") << "one";
    std::string name, trashDir;
    ASSERT_TRUE(MoveToTrash((root() / "work" / "a b%.txt").string(), &name, &trashDir));
    EXPECT_EQ(name, "a b%.txt");
    EXPECT_EQ(trashDir, (home() / ".local" / "share" / "Trash").string());
    EXPECT_FALSE(fs::exists(root() / "work" / "a b%.txt"));
    EXPECT_EQ(twk_test::ReadFile(fs::path(trashDir) / "files" / name), "one");
    const std::string info = twk_test::ReadFile(fs::path(trashDir) / "info" / (name + ".trashinfo"));
    EXPECT_NE(info.find("[Trash Info]\nPath=" + (root() / "work").string() + "/a%20b%25.txt\nDeletionDate="), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat((trashDir + "/files").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A second item of the same name gets another name; folders move whole.
    std::ofstream(root() / "work" / "a b%.txt") << "two";
    ASSERT_TRUE(MoveToTrash((root() / "work" / "a b%.txt").string(), &name));
    EXPECT_EQ(name, "a b%.txt.2");
    ASSERT_TRUE(MoveToTrash((root() / "work" / "folder").string(), &name));
    EXPECT_TRUE(fs::is_directory(fs::path(trashDir) / "files" / "folder" / "inner"));

    std::vector<std::pair<std::string, std::string>> listed;
    for (const auto& e : ListTrash())
        if (e.trashDir == trashDir) listed.emplace_back(e.name, e.originalPath);
    const std::string work = (root() / "work").string();
    EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::string>>{
                          {"a b%.txt", work + "/a b%.txt"}, {"a b%.txt.2", work + "/a b%.txt"}, {"folder", work + "/folder"}}));

    // The namespace's Trash root lists the same files.
    std::shared_ptr<const Folder> folder;
    ASSERT_EQ(Folder::Desktop()->BindToObject(RootList(VirtualRoot::Trash), folder), S_OK);
    std::vector<std::string> children;
    ASSERT_EQ(folder->EnumObjects(children), S_OK);
    EXPECT_EQ(children.size(), 3u);
}

TEST_F(Trash, FailuresLeaveTheFileAlone)
{
    EXPECT_FALSE(MoveToTrash((root() / "missing").string()));
    EXPECT_FALSE(MoveToTrash("relative.txt"));
    std::ofstream(root() / "keep.txt") << "k";
    std::string name, trashDir;
    ASSERT_TRUE(MoveToTrash((root() / "keep.txt").string(), &name, &trashDir));
    // What is already in the trash is not trashed again.
    EXPECT_FALSE(MoveToTrash(trashDir + "/files/" + name));
    EXPECT_TRUE(fs::exists(trashDir + "/files/" + name));
    // An info file without its item is not listed.
    std::ofstream(fs::path(trashDir) / "info" / "ghost.trashinfo") << "[Trash Info]\nPath=/x/ghost\n";
    for (const auto& e : ListTrashDir(trashDir, "/")) EXPECT_NE(e.name, "ghost");
    // Items in top-directory trashes are listed relative to their top directory.
    fs::create_directories(root() / "top" / ".Trash-1" / "files" / "x");
    fs::create_directories(root() / "top" / ".Trash-1" / "info");
    std::ofstream(root() / "top" / ".Trash-1" / "info" / "x.trashinfo") << "[Trash Info]\nPath=dir/x\nDeletionDate=2024-01-02T03:04:05\n";
    const auto top = ListTrashDir((root() / "top" / ".Trash-1").string(), (root() / "top").string());
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].originalPath, (root() / "top" / "dir" / "x").string());
    EXPECT_EQ(top[0].deletionDate, "2024-01-02T03:04:05");
}

}  // namespace
