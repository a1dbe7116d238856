// The delete job on real files: each mode removes the tree it was given and nothing else, the
// Trash is a real freedesktop Trash under a private XDG_DATA_HOME (a folder goes there whole), a
// failure stops the walk and leaves the item as it was, and links are removed as themselves.

#include "ui/job/TwkDeleteFileJob.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

#include "job_test_fixture.h"
#include "libqz/qzWipe.h"
#include "platform/shell/trash.h"
#include "core/items/TwkXFolder.h"

namespace {

namespace fs = std::filesystem;
using twk_test::ReadFile;

class DeleteFileJobTest : public twk_test::FileJobTest {
protected:
    void SetUp() override
    {
        FileJobTest::SetUp();
        // The Trash on the test folder's own file system, so trashing is a rename into it.
        env_.Set("XDG_DATA_HOME", (dir() / "data").string());
    }
    void TearDown() override
    {
        libqz::qzSetWipeBeforeDeleteHook({});
        FileJobTest::TearDown();
    }
    twk::TwkDeleteFileJob* Make(uint32_t mode, const std::vector<fs::path>& sources)
    {
        twk::TwkDeleteFileJob* job = twk::TwkDeleteFileJob::Create(mode);
        job->SetSourceAddresses(Addresses(sources));
        return job;
    }
    // A tree "victim/{a, sub/b}" and a link "victim/link" to a file outside it.
    fs::path MakeTree()
    {
        WriteFile("victim/a", "alpha");
        WriteFile("victim/sub/b", std::string(10000, 'b'));
        WriteFile("outside", "keep me");
        fs::create_symlink(dir() / "outside", dir() / "victim" / "link");
        fs::create_directory_symlink(dir(), dir() / "victim" / "sub" / "up");
        return dir() / "victim";
    }
    fs::path Trash() const { return dir() / "data" / "Trash"; }

    twk_test::ScopedEnv env_;
};

TEST_F(DeleteFileJobTest, EveryModeRemovesTheTreeAndNeverWhatALinkPointsAt)
{
    for (uint32_t mode : {0u, twk::TWK_DELETE_ERASE_ZERO, twk::TWK_DELETE_ERASE_RANDOM, twk::TWK_DELETE_ERASE_3PASS,
                          twk::TWK_DELETE_ERASE_7PASS, twk::TWK_DELETE_RECYCLE}) {
        SCOPED_TRACE(mode);
        const fs::path victim = MakeTree();
        auto* job = Make(mode, {victim});
        Run(job);
        EXPECT_FALSE(fs::exists(fs::symlink_status(victim)));
        EXPECT_EQ(ErrorBoxes(), 0u);
        EXPECT_TRUE(job->GetFailures().empty());
        // The link went, what it pointed at stayed, byte for byte; the link to the parent folder
        // (which holds "outside") was never entered.
        EXPECT_EQ(ReadFile(dir() / "outside"), "keep me");
        job->Release();
        fs::remove(dir() / "outside");
    }
}

// Every entry below a folder: its kind, mode, modification time, and content or link target.
std::vector<std::string> Snapshot(const fs::path& root)
{
    std::vector<std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        struct stat st {};
        EXPECT_EQ(::lstat(it->path().c_str(), &st), 0);
        std::string line = fs::relative(it->path(), root).string() + " " + std::to_string(st.st_mode) + " " +
                           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
        if (S_ISLNK(st.st_mode)) line += " -> " + fs::read_symlink(it->path()).string();
        else if (S_ISREG(st.st_mode)) line += " " + ReadFile(it->path());
        out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(DeleteFileJobTest, AFolderGoesToTheTrashWholeAndComesBackWhole)
{
    WriteFile("box/one.txt", "1");
    WriteFile("box/inner/two.txt", "22");
    fs::create_directories(dir() / "box" / "empty" / "deeper");
    fs::create_symlink("one.txt", dir() / "box" / "link");
    ::chmod((dir() / "box" / "one.txt").c_str(), 0640);
    ::chmod((dir() / "box" / "empty").c_str(), 0751);
    ::chmod((dir() / "box" / "inner").c_str(), 0700);
    WriteFile("single.txt", "333");
    const auto before = Snapshot(dir() / "box");
    struct stat boxBefore {};
    ASSERT_EQ(::lstat((dir() / "box").c_str(), &boxBefore), 0);

    auto* job = Make(twk::TWK_DELETE_RECYCLE, {dir() / "box", dir() / "single.txt"});
    Run(job);
    EXPECT_EQ(ErrorBoxes(), 0u);
    EXPECT_TRUE(job->GetFailures().empty());
    EXPECT_FALSE(fs::exists(dir() / "box"));
    EXPECT_FALSE(fs::exists(dir() / "single.txt"));
    // The folder's content was neither listed nor counted: the progress runs over the two items.
    EXPECT_EQ(job->GetTotal(), 2u);
    job->Release();

    // One entry (and one info file) per item given, the folder with all it held.
    EXPECT_EQ(Tree(Trash() / "info"), (std::vector<std::string>{"box.trashinfo", "single.txt.trashinfo"}));
    const auto entries = platform::shell::ListTrashDir(Trash().string(), "/");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "box");
    EXPECT_EQ(entries[0].originalPath, (dir() / "box").string());
    EXPECT_EQ(entries[1].originalPath, (dir() / "single.txt").string());

    // Put back as a restorer does (a rename to the recorded path): everything is as it was.
    for (const auto& e : entries) ASSERT_EQ(::rename((Trash() / "files" / e.name).c_str(), e.originalPath.c_str()), 0);
    EXPECT_EQ(Snapshot(dir() / "box"), before);
    struct stat boxAfter {};
    ASSERT_EQ(::lstat((dir() / "box").c_str(), &boxAfter), 0);
    EXPECT_EQ(boxAfter.st_mode, boxBefore.st_mode);
    EXPECT_EQ(ReadFile(dir() / "single.txt"), "333");
}

TEST_F(DeleteFileJobTest, ATrashThatCannotBeMadeDeletesNothing)
{
    // The Trash's place is taken by a plain file: trashing fails and nothing is unlinked instead.
    WriteFile("data/Trash", "not a folder");
    WriteFile("box/one.txt", "1");
    auto* job = Make(twk::TWK_DELETE_RECYCLE, {dir() / "box"});
    Run(job);
    EXPECT_EQ(ReadFile(dir() / "box" / "one.txt"), "1");
    EXPECT_EQ(ErrorBoxes(), 1u);
    // The folder goes whole or not at all: one failure, the folder's.
    const auto failures = job->GetFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].localName, twk_test::W(dir() / "box"));
    const auto messages = job->GetMessages();
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        u"ファイルの削除に失敗しました。file[" + twk_test::W(dir() / "box") + u"]"),
              messages.end());
    job->Release();
}

TEST_F(DeleteFileJobTest, AFailedEraseStopsTheWalkAndKeepsTheFile)
{
    // A read-only file cannot be opened for overwriting: the job stops there, the file is intact,
    // and the files after it in the walk are not touched.
    WriteFile("ro/z.txt", "read only");
    ::chmod((dir() / "ro" / "z.txt").c_str(), 0444);
    WriteFile("later.txt", "later");
    // Sources are processed newest first: the folder, then later.txt.
    auto* job = Make(twk::TWK_DELETE_ERASE_ZERO, {dir() / "later.txt", dir() / "ro"});
    Run(job);
    EXPECT_EQ(ReadFile(dir() / "ro" / "z.txt"), "read only");
    EXPECT_EQ(ReadFile(dir() / "later.txt"), "later");
    EXPECT_EQ(ErrorBoxes(), 1u);
    const auto messages = job->GetMessages();
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        u"ファイルを削除することが出来ませんでした。\nfilename[" + twk_test::W(dir() / "ro" / "z.txt") + u"]"),
              messages.end());
    EXPECT_NE(std::find(messages.begin(), messages.end(), u"フォルダの削除に失敗しました。\nname[" + twk_test::W(dir() / "ro") + u"]"),
              messages.end());
    ::chmod((dir() / "ro" / "z.txt").c_str(), 0644);
    job->Release();
}

TEST_F(DeleteFileJobTest, TheFirstEraseBitDecidesWhatIsWritten)
{
    // Seen just before the final delete, under the temporary name.
    std::vector<std::string> seen;
    libqz::qzSetWipeBeforeDeleteHook([&](const std::string& temp) {
        seen.push_back(ReadFile(temp));
        EXPECT_EQ(fs::path(temp).filename().string().rfind("___", 0), 0u) << temp;
    });
    struct Case {
        uint32_t mode;
        char fill;
    };
    for (const Case& c : {Case{twk::TWK_DELETE_ERASE_ZERO | twk::TWK_DELETE_ERASE_FF, '\0'},
                          Case{twk::TWK_DELETE_ERASE_FF | twk::TWK_DELETE_RECYCLE, '\xFF'}}) {
        SCOPED_TRACE(c.mode);
        seen.clear();
        WriteFile("f.bin", std::string(5000, 'x'));
        WriteFile("empty.bin", "");
        auto* job = Make(c.mode, {dir() / "f.bin", dir() / "empty.bin"});
        Run(job);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0], "");  // empty.bin (newest first): nothing written, still removed
        EXPECT_EQ(seen[1], std::string(5000, c.fill));
        EXPECT_FALSE(fs::exists(dir() / "f.bin"));
        EXPECT_FALSE(fs::exists(dir() / "empty.bin"));
        EXPECT_FALSE(fs::exists(Trash() / "files" / "f.bin"));
        job->Release();
    }
}

TEST_F(DeleteFileJobTest, AnEraseThatIsRefusedSaysWhy)
{
    // A file with a second name would have that name's content overwritten too; a read-only file
    // is refused even where the system would let the process write (as root).
    WriteFile("linked", "data");
    ASSERT_EQ(::link((dir() / "linked").c_str(), (dir() / "second name").c_str()), 0);
    WriteFile("readonly", "data");
    ::chmod((dir() / "readonly").c_str(), 0444);
    struct Case {
        const char* name;
        std::u16string reason;
    };
    for (const Case& c : {Case{"linked", u"ほかの名前 (ハードリンク) を持つファイルは消去できません"},
                          Case{"readonly", platform::Utf8ToUtf16(std::strerror(EACCES))}}) {
        SCOPED_TRACE(c.name);
        auto* job = Make(twk::TWK_DELETE_ERASE_ZERO, {dir() / c.name});
        Run(job);
        const auto failures = job->GetFailures();
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].reason, c.reason);
        EXPECT_EQ(ReadFile(dir() / c.name), "data");
        job->Release();
    }
    EXPECT_EQ(ReadFile(dir() / "second name"), "data");
    ::chmod((dir() / "readonly").c_str(), 0644);
}

TEST_F(DeleteFileJobTest, ACancelStopsAnEraseWithinTheFile)
{
    // Cancelled as soon as the first pass has reached the file's first block: the job stops within
    // the file, which stays under its name (partly overwritten) and is named as not done, and the
    // source after it is not touched.
    WriteFile("big.bin", std::string(32u << 20, '\x5A'));
    WriteFile("after.txt", "after");
    auto* job = Make(twk::TWK_DELETE_ERASE_7PASS, {dir() / "after.txt", dir() / "big.bin"});
    std::atomic<bool> stop{false};
    std::thread watcher([&] {
        const int fd = ::open((dir() / "big.bin").c_str(), O_RDONLY | O_CLOEXEC);
        char first = '\x5A';
        while (!stop && fd >= 0 && ::pread(fd, &first, 1, 0) == 1 && first == '\x5A') std::this_thread::yield();
        job->Cancel();
        if (fd >= 0) ::close(fd);
    });
    Run(job);
    stop = true;
    watcher.join();
    EXPECT_EQ(fs::file_size(dir() / "big.bin"), 32u << 20);
    EXPECT_EQ(ReadFile(dir() / "after.txt"), "after");
    const auto failures = job->GetFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].localName, twk_test::W(dir() / "big.bin"));
    EXPECT_EQ(failures[0].reason, u"キャンセルされました。");
    job->Release();
}

}  // namespace
