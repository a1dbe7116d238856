/*
 * Runs file operation jobs over small folder trees on disk and checks the walk itself: which hooks
 * it calls, in what order, and how the total, percent and failures come out. A recording subclass
 * turns each hook call into a string, "file:", "folder:" or "leave:" plus a relative path, and the
 * tests compare these strings after the run. A test builds its tree, makes the job, sets its
 * switches or callbacks, runs it, reads the results and only then releases it. Message boxes and
 * posted percents are collected by the shared fixture and pile up within a test.
 */
#include "ui/job/TwkFileOperationJob.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <functional>

#include "job_test_fixture.h"
#include "support/tool_util.h"
#include "core/base/TwkCodes.h"

namespace {

namespace fs = std::filesystem;
using twk_test::W;

// Records the hooks it is called with.
class RecordingJob : public libqz::qzObjectRoot<RecordingJob, twk::TwkFileOperationJob> {
public:
    static constexpr libqz::qzGuid kId{0x6A1F0C22, 0x0B6E, 0x4E9D, {0x8C, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}};
    std::u16string GetTitle() override { return u"記録"; }

    std::vector<std::u16string> calls;
    // The answer for every folder. With false the walk stays out: neither the children nor the
    // leave hook are called.
    bool descend = true;
    // Called after the entry is recorded, so an entry that cancels the job from here still shows
    // up in calls.
    std::function<void(RecordingJob&, const std::u16string&)> onFile;

protected:
    void OnProcessFileItem(const std::u16string& localName, const std::u16string& fileName,
                           const std::u16string& subPath) override
    {
        calls.push_back(u"file:" + subPath + fileName);
        if (onFile) onFile(*this, fileName);
        (void)localName;
    }
    bool OnProcessFolderItem(const std::u16string&, const std::u16string& fileName, std::u16string& subPath) override
    {
        calls.push_back(u"folder:" + subPath + fileName);
        return descend;
    }
    void OnLeaveFolderItem(const std::u16string&, const std::u16string& fileName, const std::u16string& subPath) override
    {
        // On leaving, the sub path already contains the folder's own name, so fileName is not
        // added: "leave:dir/" pairs with "folder:dir".
        calls.push_back(u"leave:" + subPath);
        (void)fileName;
    }
};

class FileOperationJobTest : public twk_test::FileJobTest {
protected:
    // The job comes back unstarted, so a test can still set descend, onFile or a listener. The
    // caller releases it once it has read the results.
    RecordingJob* Make(const std::vector<fs::path>& sources)
    {
        RecordingJob* job = QZ_NEW(RecordingJob);
        job->SetSourceAddresses(Addresses(sources));
        return job;
    }
};

TEST_F(FileOperationJobTest, SourcesAndSiblingsAreWalkedNewestFirstWithProgressAfterEachEntry)
{
    WriteFile("dir/a", "a");
    WriteFile("dir/b", "b");
    RecordingJob* job = Make({dir() / "dir"});
    std::vector<int32_t> events;
    job->Connect([&](uint32_t code, void* payload) {
        if (code == twk::cEventJobProgress) events.push_back(static_cast<twk::TwkJobProgressArgs*>(payload)->percent);
    });
    Run(job);
    EXPECT_EQ(job->GetTotal(), 3u);
    // Three entries count: dir, a and b. The first file makes two done, 2 * 100 / 3 = 66 with the
    // rest cut off, the second makes 100. No 33 is expected for entering the folder.
    EXPECT_EQ(events, (std::vector<int32_t>{66, 100}));
    // The dialog reads the percent when the message arrives: a later value may be there already.
    EXPECT_EQ(answers_.Percents().size(), 2u);
    EXPECT_EQ(answers_.Percents().back(), 100);
    ASSERT_EQ(job->calls.size(), 4u);
    // Only the two ends are compared; which of a and b comes first is left open.
    EXPECT_EQ(job->calls[0], u"folder:dir");
    EXPECT_EQ(job->calls[3], u"leave:dir/");
    EXPECT_EQ(job->GetProgress(), 100);
    job->Release();

    WriteFile("A", "1");
    WriteFile("B", "2");
    RecordingJob* two = Make({dir() / "A", dir() / "B"});
    Run(two);
    EXPECT_EQ(two->calls, (std::vector<std::u16string>{u"file:B", u"file:A"}));
    two->Release();

    const size_t posted = answers_.Percents().size();
    RecordingJob* none = Make({});
    Run(none);
    EXPECT_TRUE(none->calls.empty());
    EXPECT_EQ(answers_.Percents().size(), posted);  // nothing more posted
    none->Release();
}

TEST_F(FileOperationJobTest, AFolderNotEnteredCountsOnlyItsDirectChildren)
{
    WriteFile("top/sub/x", "x");
    WriteFile("top/sub/y", "y");
    WriteFile("top/f", "f");
    RecordingJob* job = Make({dir() / "top"});
    job->descend = false;
    Run(job);
    // The total takes in the whole tree, top, sub, f, x and y, although the walk never goes in.
    // Three of five are counted as done, so the job ends at 60 and not at 100.
    EXPECT_EQ(job->GetTotal(), 5u);
    EXPECT_EQ(job->calls, (std::vector<std::u16string>{u"folder:top"}));
    EXPECT_EQ(job->GetProgress(), 60);  // top and its two children of five
    job->Release();
}

TEST_F(FileOperationJobTest, ScanFailuresShowOneBoxAndProcessNothing)
{
    WriteFile("kept", "k");
    struct Case {
        std::u16string address;
        std::u16string text;
    };
    const std::vector<Case> cases = {
        {u"nope:x", u"[記録] 失敗。\n対応するファクトリが見つかりません。\naddress[nope:x]"},
        {twk_test::FsAddress(dir() / "missing"), u"[記録] 失敗。\nファクトリから生成に失敗。\naddress[" +
                                                     twk_test::FsAddress(dir() / "missing") + u"]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address.begin(), c.address.end()));
        const size_t before = answers_.Asked().size();
        RecordingJob* job = QZ_NEW(RecordingJob);
        // The good source goes along to show that one bad address stops the whole job: no hook is
        // called for "kept" either.
        job->SetSourceAddresses({twk_test::FsAddress(dir() / "kept"), c.address});
        Run(job);
        const auto asked = answers_.Asked();
        // The boxes of the earlier case are still in the list, so the count is compared with the
        // one taken before this run.
        ASSERT_EQ(asked.size(), before + 1);
        EXPECT_EQ(asked.back().caption, u"エラー");
        EXPECT_EQ(asked.back().text, c.text);
        EXPECT_TRUE(job->HasFailed());
        EXPECT_TRUE(job->IsCancelled());
        EXPECT_TRUE(job->calls.empty());
        ASSERT_FALSE(job->GetMessages().empty());
        EXPECT_EQ(job->GetMessages().back(), u"キャンセルされました。");
        job->Release();
    }
}

TEST_F(FileOperationJobTest, CancelEndsTheWalkAfterTheEntryUnderWayAndStillLeavesTheFolder)
{
    WriteFile("dir/a", "a");
    WriteFile("dir/b", "b");
    WriteFile("dir/c", "c");
    RecordingJob* job = Make({dir() / "dir"});
    job->onFile = [](RecordingJob& j, const std::u16string&) { j.Cancel(); };
    Run(job);
    ASSERT_EQ(job->calls.size(), 3u);
    EXPECT_EQ(job->calls[0], u"folder:dir");
    // rfind with position 0 tests for a prefix. Any of the three files may be the one that
    // cancels.
    EXPECT_EQ(job->calls[1].rfind(u"file:dir/", 0), 0u);
    EXPECT_EQ(job->calls[2], u"leave:dir/");
    job->Release();
}

TEST_F(FileOperationJobTest, LinksAreLeavesAndWhatCannotBeReadIsReportedNotSkipped)
{
    WriteFile("outside/secret", "s");
    WriteFile("dir/file", "f");
    fs::create_directory_symlink(dir() / "outside", dir() / "dir" / "link");
    RecordingJob* job = Make({dir() / "dir"});
    Run(job);
    std::vector<std::u16string> calls = job->calls;
    // Sorted because the order of the siblings is not the point here. The link to a folder must
    // appear as a file, and nothing from "outside" may appear.
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::u16string>{u"file:dir/file", u"file:dir/link", u"folder:dir", u"leave:dir/"}));
    EXPECT_EQ(ErrorBoxes(), 0u);
    job->Release();

    // A folder too deep to be named in one path is not cut short silently: its listing fails and
    // the job says so at the end.
    const int root = ::open(dir().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(root, 0);
    // A duplicate, because the loop closes fd at each level while root is closed separately at the
    // end.
    int fd = ::dup(root);
    const std::string step(200, 'd');
    size_t length = dir().string().size();
    ASSERT_EQ(::mkdirat(fd, "deep", 0755), 0);
    int next = ::openat(fd, "deep", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
    // Each level is made relative to its parent's descriptor, as a whole path of this length would
    // be refused by the system. A level adds 201 characters, 200 and a slash: starting from 40,
    // with a PATH_MAX of 4096, 22 levels give 4462 and pass the limit of 4396.
    while (length < PATH_MAX + 300) {
        ASSERT_EQ(::mkdirat(fd, step.c_str(), 0755), 0);
        next = ::openat(fd, step.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        length += step.size() + 1;
    }
    ::close(fd);
    ::close(root);
    RecordingJob* deep = Make({dir() / "deep"});
    Run(deep);
    EXPECT_FALSE(deep->GetFailures().empty());
    ASSERT_EQ(ErrorBoxes(), 1u);
    // Only the fixed part of the sentence is looked for, so the number in front of it stays open.
    EXPECT_NE(answers_.Asked().back().text.find(u"件の項目を処理できませんでした"), std::u16string::npos);
    deep->Release();
    // Remove it the way it was made: the fixture's recursive removal takes whole paths.
    EXPECT_EQ(twk_test::RunTool({"rm", "-rf", (dir() / "deep").string()}).exitCode, 0);
}

}  // namespace
