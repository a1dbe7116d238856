// The delete job on real files: each mode removes the tree it was given and nothing else, the
// Trash is a real freedesktop Trash under a private XDG_DATA_HOME, a failure stops the walk and
// leaves the item as it was, and links are removed as themselves.

#include "job/TwkDeleteFileJob.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "job_test_fixture.h"
#include "libqz/qzWipe.h"
#include "tool/TwkXFolder.h"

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

TEST_F(DeleteFileJobTest, TrashedFilesLandInTheFreedesktopTrashAndEmptiedFoldersGo)
{
    WriteFile("box/one.txt", "1");
    WriteFile("box/inner/two.txt", "22");
    WriteFile("single.txt", "333");
    auto* job = Make(twk::TWK_DELETE_RECYCLE, {dir() / "box", dir() / "single.txt"});
    Run(job);
    EXPECT_EQ(ErrorBoxes(), 0u);
    EXPECT_FALSE(fs::exists(dir() / "box"));
    EXPECT_FALSE(fs::exists(dir() / "single.txt"));
    EXPECT_EQ(ReadFile(Trash() / "files" / "one.txt"), "1");
    EXPECT_EQ(ReadFile(Trash() / "files" / "two.txt"), "22");
    EXPECT_EQ(ReadFile(Trash() / "files" / "single.txt"), "333");
    const std::string info = ReadFile(Trash() / "info" / "two.txt.trashinfo");
    EXPECT_NE(info.find("[Trash Info]\nPath=" + (dir() / "box" / "inner" / "two.txt").string() + "\n"), std::string::npos)
        << info;
    EXPECT_NE(info.find("DeletionDate="), std::string::npos);
    job->Release();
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
    // The file's failure, then the folder that still holds it.
    const auto failures = job->GetFailures();
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].localName, twk_test::W(dir() / "box" / "one.txt"));
    EXPECT_EQ(failures[1].localName, twk_test::W(dir() / "box"));
    const auto messages = job->GetMessages();
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        u"ファイルの削除に失敗しました。file[" + twk_test::W(dir() / "box" / "one.txt") + u"]"),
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

}  // namespace
