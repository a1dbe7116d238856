#include "platform/shell/trash.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/shell/namespace.h"
#include "platform/text/utf.h"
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

TEST_F(Trash, AnOrphanInFilesIsKeptAndAFailedMoveLeavesNoInfoFile)
{
    // Something already lies in files/ under the item's name, with no info file (left by a crash or
    // another program): the item takes the next name and the orphan stays as it was, file or folder.
    const fs::path trash = home() / ".local" / "share" / "Trash";
    fs::create_directories(trash / "files" / "dir");
    fs::create_directories(trash / "info");
    std::ofstream(trash / "files" / "note.txt") << "orphan";
    fs::create_directories(root() / "work" / "dir" / "inner");
    std::ofstream(root() / "work" / "note.txt") << "mine";
    std::string name;
    ASSERT_TRUE(MoveToTrash((root() / "work" / "note.txt").string(), &name));
    EXPECT_EQ(name, "note.txt.2");
    EXPECT_EQ(twk_test::ReadFile(trash / "files" / "note.txt"), "orphan");
    EXPECT_EQ(twk_test::ReadFile(trash / "files" / "note.txt.2"), "mine");
    ASSERT_TRUE(MoveToTrash((root() / "work" / "dir").string(), &name));
    EXPECT_EQ(name, "dir.2");
    EXPECT_TRUE(fs::is_empty(trash / "files" / "dir"));
    EXPECT_TRUE(fs::is_directory(trash / "files" / "dir.2" / "inner"));
    EXPECT_FALSE(fs::exists(trash / "info" / "note.txt.trashinfo"));
    EXPECT_FALSE(fs::exists(trash / "info" / "dir.trashinfo"));

    // A folder that holds the trash cannot move into it: the rename fails after the info file was
    // written, and that info file goes again (it would list an item that is not there).
    const auto infos = [&] { return std::distance(fs::directory_iterator(trash / "info"), {}); };
    const auto before = infos();
    EXPECT_FALSE(MoveToTrash(home().string()));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(infos(), before);
    EXPECT_FALSE(fs::exists(trash / "info" / (home().filename().string() + ".trashinfo")));
    EXPECT_TRUE(fs::is_directory(trash / "files"));
}

TEST_F(Trash, PathsThatLeaveTheirTrashsTopDirectoryAreNotListed)
{
    // A trash on a removable drive is written by whoever made the drive: an item is listed (and so
    // can be put back) only where it stays below the drive's top directory, with no NUL in its path.
    const fs::path top = root() / "drive";
    const fs::path trash = top / ".Trash-1";
    struct Case {
        std::string path;      // as written after "Path="
        std::string listedAs;  // empty: not listed
    };
    const std::string t = top.string();
    const Case cases[] = {
        {"dir/x", t + "/dir/x"},
        {"a%20b/..c/x..", t + "/a b/..c/x.."},
        {t + "/abs/x", t + "/abs/x"},
        {"../x", ""},
        {"dir/../../x", ""},
        {"dir/..", ""},
        {"%2E%2E/x", ""},
        {"dir%2F..%2F..%2Fx", ""},
        {"a%00b", ""},
        {"/etc/x", ""},
        {t + "/../x", ""},
        {t + "x/y", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        fs::remove_all(trash);
        fs::create_directories(trash / "files" / "x");
        fs::create_directories(trash / "info");
        std::ofstream(trash / "info" / "x.trashinfo") << "[Trash Info]\nPath=" << c.path << "\nDeletionDate=2024-01-02T03:04:05\n";
        const auto listed = ListTrashDir(trash.string(), t);
        if (c.listedAs.empty()) {
            EXPECT_TRUE(listed.empty());
        } else {
            ASSERT_EQ(listed.size(), 1u);
            EXPECT_EQ(listed[0].originalPath, c.listedAs);
        }
    }
    // The home trash holds absolute paths; ".." and NUL are refused there too.
    const fs::path homeTrash = root() / "hometrash";
    for (const Case& c : {Case{"/a/b", "/a/b"}, Case{"/a/../b", ""}, Case{"/a/b%00", ""}}) {
        SCOPED_TRACE(c.path);
        fs::remove_all(homeTrash);
        fs::create_directories(homeTrash / "files" / "b");
        fs::create_directories(homeTrash / "info");
        std::ofstream(homeTrash / "info" / "b.trashinfo") << "[Trash Info]\nPath=" << c.path << "\n";
        const auto listed = ListTrashDir(homeTrash.string(), "/");
        EXPECT_EQ(listed.size(), c.listedAs.empty() ? 0u : 1u);
        if (!listed.empty()) {
            EXPECT_EQ(listed[0].originalPath, c.listedAs);
        }
    }
}

TEST_F(Trash, FolderNamesWithATrailingSlashAndLongNames)
{
    fs::create_directories(root() / "work" / "dir" / "inner");
    std::string name, trashDir;
    ASSERT_TRUE(MoveToTrash((root() / "work" / "dir").string() + "//", &name, &trashDir));
    EXPECT_EQ(name, "dir");
    EXPECT_TRUE(fs::is_directory(fs::path(trashDir) / "files" / "dir" / "inner"));
    const std::string info = twk_test::ReadFile(fs::path(trashDir) / "info" / "dir.trashinfo");
    EXPECT_NE(info.find("Path=" + (root() / "work" / "dir").string() + "\n"), std::string::npos);

    // A name too long for the trash is cut before a character, and keeps its extension.
    std::string stem;
    for (int i = 0; i < 80; ++i) stem += "\xE3\x81\x82";  // "あ": 240 bytes
    std::ofstream(root() / "work" / (stem + ".txt")) << "long";
    ASSERT_TRUE(MoveToTrash((root() / "work" / (stem + ".txt")).string(), &name));
    EXPECT_LE(name.size(), kMaxTrashedName);
    EXPECT_EQ(name, stem.substr(0, 65 * 3) + ".txt");
    EXPECT_EQ(twk_test::ReadFile(fs::path(trashDir) / "files" / name), "long");

    struct Case {
        std::string name;
        size_t limit;
        std::string expected;
    };
    const Case cases[] = {
        {"short.txt", 20, "short.txt"},
        {"abcdefghijklmnopqrstuvwxyz.txt", 20, "abcdefghijklmnop.txt"},
        {"abcdefghijklmnop", 10, "abcdefghij"},
        {"\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82", 7, "\xE3\x81\x82\xE3\x81\x82"},
        {"abcdefghij.averylongextension", 12, "abcdefghij.a"},  // an extension that would take it all is cut
        {"\x80\x80\x80\x80\x80\x80", 4, "\x80"},                // bytes that are no text still fit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShortenName(c.name, c.limit), c.expected);
    }
}

TEST_F(Trash, ThroughALinkToAnotherFileSystemTheItemsOwnTrashIsUsed)
{
    // /dev/shm is a tmpfs on most systems; without a second file system there is nothing to test.
    struct stat here {
    }, shm{};
    if (::stat("/dev/shm", &shm) != 0 || ::access("/dev/shm", W_OK) != 0 || ::stat(root().c_str(), &here) != 0 ||
        here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no writable second file system at /dev/shm";
    std::string other = "/dev/shm/twk-trash-XXXXXX";
    ASSERT_NE(::mkdtemp(other.data()), nullptr);
    fs::create_directory_symlink(other, root() / "elsewhere");
    std::ofstream(fs::path(other) / "far.txt") << "far";
    const std::string uid = std::to_string(::getuid());
    const std::string rootTrash = "/.Trash-" + uid;
    const std::string shmTrash = "/dev/shm/.Trash-" + uid;
    const bool hadRootTrash = fs::exists(fs::symlink_status(rootTrash));
    const bool hadShmTrash = fs::exists(fs::symlink_status(shmTrash));

    std::string name, trashDir;
    const bool moved = MoveToTrash((root() / "elsewhere" / "far.txt").string(), &name, &trashDir);
    const int err = errno;
    EXPECT_TRUE(moved) << std::strerror(err);
    EXPECT_FALSE(fs::exists(fs::path(other) / "far.txt"));
    EXPECT_EQ(trashDir, shmTrash);
    if (moved) {
        EXPECT_EQ(twk_test::ReadFile(fs::path(trashDir) / "files" / name), "far");
        // Listed where it really was, relative to its own top directory.
        const std::string info = twk_test::ReadFile(fs::path(trashDir) / "info" / (name + ".trashinfo"));
        EXPECT_NE(info.find("Path=" + other.substr(std::string("/dev/shm/").size()) + "/far.txt\n"), std::string::npos);
        fs::remove(fs::path(trashDir) / "files" / name);
        fs::remove(fs::path(trashDir) / "info" / (name + ".trashinfo"));
    }
    // No trash was made where nothing went.
    EXPECT_EQ(fs::exists(fs::symlink_status(rootTrash)), hadRootTrash);
    if (!hadRootTrash) fs::remove_all(rootTrash);
    if (!hadShmTrash) {
        std::error_code ec;  // only when empty: another run may be using it
        for (const char* sub : {"/files", "/info", ""}) fs::remove(shmTrash + sub, ec);
    }
    fs::remove_all(other);
}

TEST_F(Trash, DeletingForGoodAndRestoringTakeTheEntryWholeAndNeverReplace)
{
    fs::create_directories(root() / "w" / "folder" / "inner");
    std::ofstream(root() / "w" / "folder" / "inner" / "f") << "f";
    std::ofstream(root() / "w" / "a.txt") << "a";
    std::string folder, file;
    ASSERT_TRUE(MoveToTrash((root() / "w" / "folder").string(), &folder));
    ASSERT_TRUE(MoveToTrash((root() / "w" / "a.txt").string(), &file));
    const std::string trash = HomeTrashDir();
    const auto entry = ReadTrashEntry(trash, file);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->originalPath, (root() / "w" / "a.txt").string());

    // Refused: names that are no entry of the trash, and a place that is taken or gone.
    struct Refusal {
        const char* what;
        std::string name;
        int err;
    };
    std::ofstream(root() / "w" / "a.txt") << "new";
    const Refusal refusals[] = {
        {"taken", file, EEXIST},
        {"no such entry", "missing", ENOENT},
        {"a path, not a name", "../info", ENOENT},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        errno = 0;
        EXPECT_FALSE(RestoreFromTrash(trash, r.name));
        EXPECT_EQ(errno, r.err);
    }
    EXPECT_EQ(twk_test::ReadFile(root() / "w" / "a.txt"), "new");
    EXPECT_TRUE(fs::exists(fs::path(trash) / "files" / file));
    fs::remove_all(root() / "w");
    errno = 0;
    EXPECT_FALSE(RestoreFromTrash(trash, folder));
    EXPECT_EQ(errno, ENOENT);  // the folder it came from is gone
    EXPECT_FALSE(DeleteFromTrash(trash, "../info"));

    // Deleting takes a folder whole with its information; restoring puts a file back.
    ASSERT_TRUE(DeleteFromTrash(trash, folder));
    EXPECT_FALSE(fs::exists(fs::path(trash) / "files" / folder));
    EXPECT_FALSE(fs::exists(fs::path(trash) / "info" / (folder + ".trashinfo")));
    fs::create_directories(root() / "w");
    std::string restored;
    ASSERT_TRUE(RestoreFromTrash(trash, file, &restored));
    EXPECT_EQ(restored, (root() / "w" / "a.txt").string());
    EXPECT_EQ(twk_test::ReadFile(root() / "w" / "a.txt"), "a");
    EXPECT_FALSE(fs::exists(fs::path(trash) / "info" / (file + ".trashinfo")));
    EXPECT_TRUE(ListTrashDir(trash, "/").empty());
}

}  // namespace

namespace {

// The home trash and two drives' top-directory trashes (the administrator's sticky .Trash/$uid and
// the user's own .Trash-$uid) are emptied; a link put where a trash would be, and what it points
// to, are left alone, and so are links inside a trash: removed, never followed.
TEST_F(Trash, EmptyingRemovesEveryTrashsContentsAndFollowsNoLink)
{
    const std::string uid = std::to_string(::getuid());
    const fs::path driveA = root() / "driveA", driveB = root() / "driveB", driveC = root() / "driveC";
    const fs::path outside = root() / "outside";
    fs::create_directories(outside / "kept");
    std::ofstream(outside / "kept" / "data") << "keep me";
    fs::create_directories(outside / "files");
    std::ofstream(outside / "files" / "precious") << "keep me too";
    fs::create_directories(driveA / ".Trash");
    ::chmod((driveA / ".Trash").c_str(), 01777);
    fs::create_directories(driveB);
    fs::create_directories(driveC);
    fs::create_directory_symlink(outside, driveC / (".Trash-" + uid));  // not a trash of ours
    SetTrashTopDirs(std::vector<std::string>{driveA.string(), driveB.string(), driveC.string()});

    std::ofstream(root() / "one.txt") << "1";
    fs::create_directories(root() / "tree" / "locked" / "deep");
    std::ofstream(root() / "tree" / "locked" / "deep" / "f") << "f";
    fs::create_directory_symlink(outside / "kept", root() / "tree" / "to-outside");
    ::chmod((root() / "tree" / "locked").c_str(), 0500);  // no write right: its contents need one
    ASSERT_TRUE(MoveToTrash((root() / "one.txt").string()));
    ASSERT_TRUE(MoveToTrash((root() / "tree").string()));
    const fs::path homeTrash = home() / ".local/share/Trash";
    std::ofstream(homeTrash / "directorysizes") << "1 2 tree\n";
    for (const fs::path& trash : {driveA / ".Trash" / uid, driveB / (".Trash-" + uid)}) {
        fs::create_directories(trash / "files");
        fs::create_directories(trash / "info");
        std::ofstream(trash / "files" / "x") << "x";
        std::ofstream(trash / "info" / "x.trashinfo") << "[Trash Info]\nPath=" << trash.parent_path().string() << "/x\n";
    }

    const std::vector<std::string> dirs = TrashDirs();
    EXPECT_EQ(dirs, (std::vector<std::string>{homeTrash.string(), (driveA / ".Trash" / uid).string(), (driveB / (".Trash-" + uid)).string()}));
    EXPECT_TRUE(EmptyTrash(dirs));
    // Named explicitly, the link is still no trash.
    EXPECT_TRUE(EmptyTrash({(driveC / (".Trash-" + uid)).string()}));
    for (const fs::path& trash : {homeTrash, driveA / ".Trash" / uid, driveB / (".Trash-" + uid)}) {
        EXPECT_TRUE(fs::is_empty(trash / "files")) << trash;
        EXPECT_TRUE(fs::is_empty(trash / "info")) << trash;
    }
    EXPECT_FALSE(fs::exists(homeTrash / "directorysizes"));
    EXPECT_TRUE(ListTrash().empty());
    EXPECT_EQ(twk_test::ReadFile(outside / "kept" / "data"), "keep me");
    EXPECT_EQ(twk_test::ReadFile(outside / "files" / "precious"), "keep me too");
    SetTrashTopDirs(std::nullopt);
}

// Something that cannot be removed is a failure; everything else still goes.
TEST_F(Trash, EmptyingReportsWhatStays)
{
    SetTrashTopDirs(std::vector<std::string>{});
    std::ofstream(root() / "a") << "a";
    std::ofstream(root() / "b") << "b";
    ASSERT_TRUE(MoveToTrash((root() / "a").string()));
    ASSERT_TRUE(MoveToTrash((root() / "b").string()));
    const fs::path trash = home() / ".local/share/Trash";
    // A "files" that is no folder cannot be emptied.
    fs::rename(trash / "files", trash / "files.moved");
    std::ofstream(trash / "files") << "not a folder";
    EXPECT_FALSE(EmptyTrash(TrashDirs()));
    EXPECT_TRUE(fs::is_empty(trash / "info"));
    EXPECT_TRUE(fs::exists(trash / "files"));
    SetTrashTopDirs(std::nullopt);
}

}  // namespace
