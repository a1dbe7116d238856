#include "ui/job/TwkCopyFilesJob.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include <QPointer>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "ui/job/TwkSimpleProgressJobDlg.h"
#include "job_test_fixture.h"
#include "platform/fs/copy_move.h"
#include "core/base/TwkCodes.h"

namespace {

namespace fs = std::filesystem;
using twk::kBoxChecked;
using twk_test::ReadFile;

class CopyFilesJobTest : public twk_test::FileJobTest {
protected:
    template <class Job>
    Job* Make(const std::vector<fs::path>& sources, const fs::path& target)
    {
        Job* job = Job::Create();
        job->SetSourceAddresses(Addresses(sources));
        job->SetTargetFolder(Folder(target));
        return job;
    }
    bool HasMessage(twk::TwkFileOperationJob* job, const std::u16string& text)
    {
        const auto messages = job->GetMessages();
        return std::find(messages.begin(), messages.end(), text) != messages.end();
    }
    // A fresh folder on another file system than dir() (a tmpfs at /dev/shm), removed with the
    // fixture; empty when there is none.
    fs::path OtherFileSystem()
    {
        char pattern[] = "/dev/shm/twk-move-XXXXXX";
        if (!fs::is_directory("/dev/shm") || !::mkdtemp(pattern)) return {};
        const fs::path other(pattern);
        struct stat a {
        }, b{};
        ::stat(other.c_str(), &a);
        ::stat(dir().c_str(), &b);
        if (a.st_dev == b.st_dev) {
            fs::remove_all(other);
            return {};
        }
        others_.push_back(other);
        return other;
    }
    void TearDown() override
    {
        for (const fs::path& other : others_) fs::remove_all(other);
        twk_test::FileJobTest::TearDown();
    }
    std::vector<fs::path> others_;
};

TEST_F(CopyFilesJobTest, AFolderIsCopiedWithProgressAndItsOwnModeAfterItsContent)
{
    WriteFile("src/dir/a", "alpha");
    WriteFile("src/dir/b", std::string(100000, 'b'));
    ::chmod((dir() / "src" / "dir").c_str(), 0555);  // read-only: set on the copy only after its content
    auto* job = Make<twk::TwkCopyFilesJob>({dir() / "src" / "dir"}, dir() / "dst");
    std::vector<int32_t> percents;
    job->Connect([&](uint32_t code, void* payload) {
        if (code == twk::cEventJobProgress) percents.push_back(static_cast<twk::TwkJobProgressArgs*>(payload)->percent);
    });
    Run(job);
    // By bytes (the files' order in the folder decides the steps), each step posted to the dialog.
    ASSERT_FALSE(percents.empty());
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.back(), 100);
    EXPECT_EQ(answers_.Percents(), percents);
    EXPECT_EQ(ReadFile(dir() / "dst" / "dir" / "a"), "alpha");
    EXPECT_EQ(ReadFile(dir() / "dst" / "dir" / "b"), std::string(100000, 'b'));
    struct stat st {};
    ASSERT_EQ(::stat((dir() / "dst" / "dir").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0555u);
    EXPECT_TRUE(HasMessage(job, u"[" + twk_test::W(dir() / "src" / "dir" / "a") + u"] copied."));
    EXPECT_EQ(ErrorBoxes(), 0u);
    EXPECT_EQ(ReadFile(dir() / "src" / "dir" / "a"), "alpha");
    ::chmod((dir() / "src" / "dir").c_str(), 0755);
    ::chmod((dir() / "dst" / "dir").c_str(), 0755);
    job->Release();
}

// Two conflicting files x and y (x asked first); the answer to x, with or without the check box.
TEST_F(CopyFilesJobTest, FileConflictAnswersAndTheCheckBox)
{
    struct Case {
        const char* name;
        int answer;
        bool dialog;
        std::string x, y;  // the targets' contents afterwards
        size_t questions;  // y is answered "上書きしない" when asked
        size_t renamed;    // "- コピー" files made
        size_t failures;
    };
    const std::vector<Case> cases = {
        {"overwrite", twk::kBoxOverwrite, true, "new", "old", 2, 0, 0},
        {"overwrite for the rest", twk::kBoxOverwrite | kBoxChecked, true, "new", "new", 1, 0, 0},
        {"skip", twk::kBoxSkip, true, "old", "old", 2, 0, 0},
        {"skip for the rest", twk::kBoxSkip | kBoxChecked, true, "old", "old", 1, 0, 0},
        {"rename", twk::kBoxRename, true, "old", "old", 2, 1, 0},
        {"rename for the rest", twk::kBoxRename | kBoxChecked, true, "old", "old", 1, 2, 0},
        {"cancel", twk::kBoxCancel, true, "old", "old", 1, 0, 0},
        {"cancel, check box ignored", twk::kBoxCancel | kBoxChecked, true, "old", "old", 1, 0, 0},
        {"no dialog", 0, false, "old", "old", 0, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir() / "src");
        fs::remove_all(dir() / "dst");
        WriteFile("src/x", "new");
        WriteFile("src/y", "new");
        WriteFile("dst/x", "old");
        WriteFile("dst/y", "old");
        twk_test::AnswerTarget target;
        target.QueueAnswers({c.answer});
        target.SetFallback(twk::kBoxSkip);
        auto* job = Make<twk::TwkCopyFilesJob>({dir() / "src" / "y", dir() / "src" / "x"}, dir() / "dst");
        if (c.dialog) job->SetDialogChannel(target.Channel());
        Run(job, false);
        size_t questions = 0;
        for (const auto& box : target.Asked()) questions += box.caption == u"確認";
        EXPECT_EQ(questions, c.questions);
        EXPECT_EQ(ReadFile(dir() / "dst" / "x"), c.x);
        EXPECT_EQ(ReadFile(dir() / "dst" / "y"), c.y);
        size_t renamed = 0;
        for (const auto& e : fs::directory_iterator(dir() / "dst"))
            renamed += e.path().filename().string().find(" - コピー") != std::string::npos;
        EXPECT_EQ(renamed, c.renamed);
        EXPECT_EQ(job->GetFailures().size(), c.failures);
        // The sources are never touched by a copy.
        EXPECT_EQ(ReadFile(dir() / "src" / "x"), "new");
        if ((c.answer & 0xFF) == twk::kBoxSkip) {
            EXPECT_TRUE(HasMessage(job, u"[" + twk_test::W(dir() / "src" / "x") + u"] skipped."));
        }
        job->Release();
    }
}

TEST_F(CopyFilesJobTest, OverwriteForTheRestMergesFoldersSkipForTheRestSkipsThemWhole)
{
    for (const bool overwrite : {true, false}) {
        SCOPED_TRACE(overwrite ? "overwrite" : "skip");
        fs::remove_all(dir() / "src");
        fs::remove_all(dir() / "dst");
        WriteFile("src/d/a", "new");
        WriteFile("src/d/sub/b", "new");
        WriteFile("src/d/sub/c", "new");
        WriteFile("src/e/f", "new");
        WriteFile("dst/d/a", "old");
        WriteFile("dst/d/sub/b", "old");
        WriteFile("dst/e/f", "old");
        twk_test::AnswerTarget target;
        target.QueueAnswers({(overwrite ? twk::kBoxOverwrite : twk::kBoxSkip) | kBoxChecked});
        auto* job = Make<twk::TwkCopyFilesJob>({dir() / "src" / "e", dir() / "src" / "d"}, dir() / "dst");
        job->SetDialogChannel(target.Channel());
        Run(job, false);
        EXPECT_EQ(target.Asked().size(), 1u);  // only the first folder asks
        const std::string expected = overwrite ? "new" : "old";
        EXPECT_EQ(ReadFile(dir() / "dst" / "d" / "a"), expected);
        EXPECT_EQ(ReadFile(dir() / "dst" / "d" / "sub" / "b"), expected);
        EXPECT_EQ(fs::exists(dir() / "dst" / "d" / "sub" / "c"), overwrite);
        EXPECT_EQ(ReadFile(dir() / "dst" / "e" / "f"), expected);
        // Skipped folders count only their direct children.
        if (overwrite) {
            EXPECT_EQ(job->GetProgress(), 100);
        } else {
            EXPECT_LT(job->GetProgress(), 100);
        }
        job->Release();
    }
}

TEST_F(CopyFilesJobTest, RenamingAFolderAsksForANameUntilItIsFree)
{
    WriteFile("src/d/a", "new");
    WriteFile("dst/d/a", "old");
    WriteFile("dst/taken/a", "old");
    answers_.QueueAnswers({twk::kBoxRename, twk::kBoxRename});
    answers_.QueueNames({u"taken", u"../escape", u"fresh"});
    auto* job = Make<twk::TwkCopyFilesJob>({dir() / "src" / "d"}, dir() / "dst");
    Run(job);
    EXPECT_EQ(ReadFile(dir() / "dst" / "fresh" / "a"), "new");
    EXPECT_EQ(ReadFile(dir() / "dst" / "taken" / "a"), "old");
    EXPECT_FALSE(fs::exists(dir() / "escape"));
    EXPECT_EQ(ReadFile(dir() / "dst" / "d" / "a"), "old");
    job->Release();
}

TEST_F(CopyFilesJobTest, CopiesOntoOrIntoThemselvesChangeNoByte)
{
    WriteFile("src/x", "precious");
    WriteFile("src/d/inner", "inner");
    const auto before = Tree(dir() / "src");
    // A file pasted into its own folder and overwritten.
    answers_.QueueAnswers({twk::kBoxOverwrite});
    auto* self = Make<twk::TwkCopyFilesJob>({dir() / "src" / "x"}, dir() / "src");
    Run(self);
    EXPECT_EQ(ReadFile(dir() / "src" / "x"), "precious");
    ASSERT_EQ(self->GetFailures().size(), 1u);
    EXPECT_EQ(self->GetFailures()[0].reason, u"コピー元とコピー先が同じです");
    self->Release();
    // A folder into itself and below itself.
    for (const fs::path& into : {dir() / "src" / "d", dir() / "src" / "d" / "deeper"}) {
        fs::create_directories(into);
        auto* job = Make<twk::TwkCopyFilesJob>({dir() / "src" / "d"}, into);
        Run(job);
        ASSERT_EQ(job->GetFailures().size(), 1u);
        EXPECT_EQ(job->GetFailures()[0].reason, u"コピー先がコピー元のフォルダの中にあります");
        job->Release();
        if (into.filename() == "deeper") fs::remove(into);
    }
    EXPECT_EQ(Tree(dir() / "src"), before);
    // A file never replaces a folder of its name (it would land inside it), answered or for the rest.
    WriteFile("other/d", "a file named d");
    answers_.SetFallback(twk::kBoxOverwrite);
    for (const int answer : {twk::kBoxOverwrite, twk::kBoxOverwrite | kBoxChecked}) {
        answers_.QueueAnswers({answer});
        auto* onto = Make<twk::TwkCopyFilesJob>({dir() / "other" / "d", dir() / "other" / "d"}, dir() / "src");
        Run(onto);
        EXPECT_EQ(onto->GetFailures().size(), 2u);
        onto->Release();
    }
    answers_.SetFallback(twk::kBoxCancel);
    EXPECT_EQ(Tree(dir() / "src"), before);
    // Moving onto itself asks nothing and moves nothing.
    const size_t asked = answers_.Asked().size();
    auto* move = Make<twk::TwkMoveFilesJob>({dir() / "src" / "x", dir() / "src" / "d"}, dir() / "src");
    Run(move);
    EXPECT_EQ(move->GetFailures().size(), 2u);
    EXPECT_EQ(answers_.Asked().size(), asked + 1);  // the closing error box only
    EXPECT_EQ(Tree(dir() / "src"), before);
    EXPECT_EQ(ReadFile(dir() / "src" / "x"), "precious");
    move->Release();
}

TEST_F(CopyFilesJobTest, FailedWritesLeaveTheSourceAndNoPartialFileAndAreReported)
{
    for (const int err : {ENOSPC, EACCES}) {
        SCOPED_TRACE(err);
        fs::remove_all(dir() / "dst");
        WriteFile("src/ok", "fine");
        WriteFile("src/big", std::string(3 << 20, 'z'));
        const std::string failing = (dir() / "src" / "big").string();
        platform::SetCopyMoveHooks({.copyData = [failing, err](const std::string& source) {
            return source == failing ? err : 0;
        }});
        const size_t boxes = ErrorBoxes();
        auto* job = Make<twk::TwkCopyFilesJob>({dir() / "src" / "ok", dir() / "src" / "big"}, dir() / "dst");
        Run(job);
        platform::SetCopyMoveHooks({});
        EXPECT_EQ(Tree(dir() / "dst"), (std::vector<std::string>{"ok"}));  // no partial or temporary file
        EXPECT_EQ(ReadFile(dir() / "src" / "big"), std::string(3 << 20, 'z'));
        ASSERT_EQ(job->GetFailures().size(), 1u);
        EXPECT_EQ(ErrorBoxes(), boxes + 1);
        EXPECT_NE(answers_.Asked().back().text.find(twk_test::W(dir() / "src" / "big")), std::u16string::npos);
        EXPECT_TRUE(HasMessage(job, u"[" + twk_test::W(dir() / "src" / "big") + u"] copy failed."));
        job->Release();
    }
}

TEST_F(CopyFilesJobTest, LinksToFoldersAreCopiedAsLinks)
{
    WriteFile("outside/secret", "s");
    WriteFile("src/d/f", "f");
    fs::create_directory_symlink(dir() / "outside", dir() / "src" / "d" / "link");
    auto* job = Make<twk::TwkCopyFilesJob>({dir() / "src" / "d"}, dir() / "dst");
    Run(job);
    EXPECT_TRUE(fs::is_symlink(dir() / "dst" / "d" / "link"));
    EXPECT_EQ(fs::read_symlink(dir() / "dst" / "d" / "link"), dir() / "outside");
    EXPECT_EQ(ErrorBoxes(), 0u);
    job->Release();
}

TEST_F(CopyFilesJobTest, DuplicateCopiesUnderTheTypedPlainName)
{
    WriteFile("here/a.txt", "data");
    auto* job = twk::TwkDuplicateFileJob::Create(twk_test::FsAddress(dir() / "here" / "a.txt"), u"b.txt");
    job->SetTargetFolder(Folder(dir() / "here"));
    Run(job);
    EXPECT_EQ(ReadFile(dir() / "here" / "b.txt"), "data");
    EXPECT_EQ(ReadFile(dir() / "here" / "a.txt"), "data");
    job->Release();

    for (const std::u16string bad : {u"../out.txt", u"sub/x", u"..", u""}) {
        auto* refused = twk::TwkDuplicateFileJob::Create(twk_test::FsAddress(dir() / "here" / "a.txt"), bad);
        refused->SetTargetFolder(Folder(dir() / "here"));
        Run(refused);
        EXPECT_EQ(refused->GetFailures().size(), 1u);
        refused->Release();
    }
    EXPECT_EQ(Tree(dir() / "here"), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_FALSE(fs::exists(dir() / "out.txt"));

    // A new name that exists asks the question.
    answers_.QueueAnswers({twk::kBoxSkip});
    const size_t questions = Questions();
    auto* again = twk::TwkDuplicateFileJob::Create(twk_test::FsAddress(dir() / "here" / "a.txt"), u"b.txt");
    again->SetTargetFolder(Folder(dir() / "here"));
    Run(again);
    EXPECT_EQ(Questions(), questions + 1);
    again->Release();
}

TEST_F(CopyFilesJobTest, AMoveRemovesOnlyTheFoldersItEmptied)
{
    WriteFile("src/d/a", "a");
    WriteFile("src/d/b", "b");
    WriteFile("src/e/c", "c");
    WriteFile("dst/d/b", "old");
    answers_.QueueAnswers({twk::kBoxOverwrite});  // the folder d: merge
    answers_.SetFallback(twk::kBoxSkip);          // the file b: stays
    auto* job = Make<twk::TwkMoveFilesJob>({dir() / "src" / "e", dir() / "src" / "d"}, dir() / "dst");
    Run(job);
    EXPECT_EQ(ReadFile(dir() / "dst" / "d" / "a"), "a");
    EXPECT_EQ(ReadFile(dir() / "dst" / "e" / "c"), "c");
    EXPECT_FALSE(fs::exists(dir() / "src" / "e"));
    EXPECT_EQ(Tree(dir() / "src"), (std::vector<std::string>{"d", "d/b"}));
    EXPECT_EQ(ReadFile(dir() / "dst" / "d" / "b"), "old");
    EXPECT_TRUE(HasMessage(job, u"[" + twk_test::W(dir() / "src" / "d" / "b") + u"] skipped."));
    job->Release();
}

// Across file systems (a tmpfs and the disk) a move copies everything before a source goes.
TEST_F(CopyFilesJobTest, AMoveAcrossFileSystemsKeepsEverySourceWhenAnythingFails)
{
    const fs::path shm = OtherFileSystem();
    if (shm.empty()) GTEST_SKIP() << "no tmpfs at /dev/shm on another device";
    for (const bool fail : {true, false}) {
        SCOPED_TRACE(fail ? "failing" : "whole");
        fs::remove_all(dir() / "src");
        fs::remove_all(shm / "dst");
        for (int i = 0; i < 20; ++i) WriteFile("src/d/f" + std::to_string(i), std::string(1000 + i, 'm'));
        WriteFile("src/d/sub/g", "g");
        const auto before = Tree(dir() / "src");
        const std::string failing = (dir() / "src" / "d" / "f7").string();
        if (fail)
            platform::SetCopyMoveHooks({.copyData = [failing](const std::string& source) { return source == failing ? EIO : 0; }});
        auto* job = Make<twk::TwkMoveFilesJob>({dir() / "src" / "d"}, shm / "dst");
        Run(job);
        platform::SetCopyMoveHooks({});
        if (fail) {
            EXPECT_EQ(Tree(dir() / "src"), before);
            for (int i = 0; i < 20; ++i)
                EXPECT_EQ(ReadFile(dir() / "src" / "d" / ("f" + std::to_string(i))), std::string(1000 + i, 'm'));
            EXPECT_GE(job->GetFailures().size(), 2u);  // the file and the kept sources
            EXPECT_FALSE(fs::exists(shm / "dst" / "d" / "f7"));
        } else {
            EXPECT_TRUE(job->GetFailures().empty());
            EXPECT_FALSE(fs::exists(dir() / "src" / "d"));
            EXPECT_EQ(ReadFile(shm / "dst" / "d" / "f19"), std::string(1019, 'm'));
            EXPECT_EQ(ReadFile(shm / "dst" / "d" / "sub" / "g"), "g");
        }
        job->Release();
    }
}

// A source changed after its copy (rewritten with the same size, or replaced by another file) is
// kept by a move across file systems, renamed-on-clash items as well, and the job names it.
TEST_F(CopyFilesJobTest, AMoveAcrossFileSystemsKeepsASourceChangedAfterItsCopy)
{
    const fs::path shm = OtherFileSystem();
    if (shm.empty()) GTEST_SKIP() << "no tmpfs at /dev/shm on another device";
    struct Case {
        const char* name;
        bool clash;    // dst/a exists and the answer is "リネーム"
        bool replace;  // a is replaced by another file of the same size, not rewritten
    };
    const std::vector<Case> cases = {
        {"rewritten, same size", false, false},
        {"replaced by another file", false, true},
        {"renamed on a clash, then rewritten", true, false},
        {"renamed on a clash, then replaced", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir() / "src");
        fs::remove_all(shm / "dst");
        const fs::path a = WriteFile("src/a", "original");
        const fs::path b = WriteFile("src/b", "bee");
        const timespec old[2] = {{1000000000, 5}, {1000000000, 5}};
        ASSERT_EQ(::utimensat(AT_FDCWD, a.c_str(), old, 0), 0);
        if (c.clash) {
            fs::create_directories(shm / "dst");
            std::ofstream(shm / "dst" / "a") << "in the way";
        }
        // a goes first (sources are walked newest first); when b's data is copied, a changes.
        platform::SetCopyMoveHooks({.copyData = [&](const std::string& source) {
            if (source != b.string()) return 0;
            if (c.replace) {
                std::ofstream(dir() / "src" / "a.new") << "REWRITE!";
                fs::rename(dir() / "src" / "a.new", a);
                ::utimensat(AT_FDCWD, a.c_str(), old, 0);  // even the time agrees
            } else {
                std::ofstream(a, std::ios::in | std::ios::out) << "REWRITE!";
            }
            return 0;
        }});
        twk_test::AnswerTarget target;
        target.QueueAnswers({twk::kBoxRename});
        auto* job = Make<twk::TwkMoveFilesJob>({b, a}, shm / "dst");
        job->SetDialogChannel(target.Channel());
        Run(job, false);
        platform::SetCopyMoveHooks({});
        EXPECT_EQ(ReadFile(a), "REWRITE!");
        EXPECT_FALSE(fs::exists(b));
        EXPECT_EQ(ReadFile(shm / "dst" / "b"), "bee");
        EXPECT_EQ(ReadFile(shm / "dst" / (c.clash ? "a - コピー" : "a")), "original");
        ASSERT_EQ(job->GetFailures().size(), 1u);
        EXPECT_EQ(job->GetFailures()[0].localName, twk_test::W(a));
        // The closing box lists it.
        ASSERT_FALSE(target.Asked().empty());
        EXPECT_EQ(target.Asked().back().caption, u"エラー");
        EXPECT_NE(target.Asked().back().text.find(twk_test::W(a)), std::u16string::npos);
        job->Release();
    }
}

}  // namespace

namespace {

// Cancel from a real progress dialog while a copy runs: the dialog goes at once, the file under way
// is finished (or not placed at all), no further entry is processed and no partial file is left.
TEST_F(CopyFilesJobTest, CancelFromTheDialogStopsAfterTheFileUnderWay)
{
    for (int i = 0; i < 40; ++i) WriteFile("src/d/f" + std::to_string(i), std::string(256 * 1024, static_cast<char>('a' + i % 26)));
    twk::TwkProgressDialogList list;
    auto* job = Make<twk::TwkCopyFilesJob>({dir() / "src" / "d"}, dir() / "dst");
    std::atomic<int> copiedFiles{0};
    // Slow each file down a little so that the cancel meets a running copy.
    platform::SetCopyMoveHooks({.copyData = [&](const std::string&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ++copiedFiles;
        return 0;
    }});
    QPointer<twk::TwkSimpleProgressJobDlg> dialog = new twk::TwkSimpleProgressJobDlg(nullptr, list.Handle());
    job->AddRef();
    dialog->SetJob(job);
    dialog->Create();
    list.Add(dialog);
    std::thread thread([job] { job->Run(); });
    ASSERT_TRUE(twk_test::PumpUntil([&] { return copiedFiles.load() >= 3; }, std::chrono::seconds(60)));
    dialog->OnCancel();
    EXPECT_TRUE(twk_test::PumpUntil([&] { return dialog.isNull(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(twk_test::PumpUntil([job] { return job->GetState() == twk::kJobStateDone; }, std::chrono::seconds(60)));
    thread.join();
    platform::SetCopyMoveHooks({});
    const auto copied = Tree(dir() / "dst" / "d");
    EXPECT_LT(copied.size(), 40u);
    // Every file there is whole, under its own name.
    for (const std::string& name : copied)
        EXPECT_EQ(ReadFile(dir() / "dst" / "d" / name).size(), 256u * 1024) << name;
    EXPECT_LE(copiedFiles.load(), static_cast<int>(copied.size()) + 1);
    EXPECT_EQ(job->RefCount(), 1);
    job->Release();
}

}  // namespace

namespace {

// A conflicting folder d (holding a conflicting file a and a new file n), then a new file z.
TEST_F(CopyFilesJobTest, FolderConflictAnswers)
{
    struct Case {
        const char* name;
        int answer;
        bool dialog;
        bool merged;    // n arrived in dst/d
        std::string a;  // dst/d/a afterwards (the file question is answered "上書きする")
        bool zCopied;   // the walk went on after d
        size_t failures;
    };
    const std::vector<Case> cases = {
        {"merge", twk::kBoxOverwrite, true, true, "new", true, 0},
        {"merge for the rest", twk::kBoxOverwrite | kBoxChecked, true, true, "new", true, 0},
        {"skip", twk::kBoxSkip, true, false, "old", true, 0},
        {"cancel", twk::kBoxCancel, true, false, "old", false, 0},
        {"no dialog", 0, false, false, "old", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir() / "src");
        fs::remove_all(dir() / "dst");
        WriteFile("src/d/a", "new");
        WriteFile("src/d/n", "new");
        WriteFile("src/z", "z");
        WriteFile("dst/d/a", "old");
        twk_test::AnswerTarget target;
        target.QueueAnswers({c.answer});
        target.SetFallback(twk::kBoxOverwrite);
        auto* job = Make<twk::TwkCopyFilesJob>({dir() / "src" / "z", dir() / "src" / "d"}, dir() / "dst");
        if (c.dialog) job->SetDialogChannel(target.Channel());
        Run(job, false);
        EXPECT_EQ(fs::exists(dir() / "dst" / "d" / "n"), c.merged);
        EXPECT_EQ(ReadFile(dir() / "dst" / "d" / "a"), c.a);
        EXPECT_EQ(fs::exists(dir() / "dst" / "z"), c.zCopied);
        EXPECT_EQ(job->GetFailures().size(), c.failures);
        EXPECT_EQ(job->IsCancelled(), (c.answer & 0xFF) == twk::kBoxCancel);
        job->Release();
    }
}

}  // namespace

namespace {

// What the job did, in order: "ask " + path when a file's data was asked for ahead, "copy " + path
// when its data began to be copied.
std::mutex g_logLock;
std::vector<std::string> g_log;

void LogLine(const std::string& line)
{
    std::lock_guard lock(g_logLock);
    g_log.push_back(line);
}

void RecordReadAhead(const std::string& path) { LogLine("ask " + path); }

std::vector<std::string> TakeLog()
{
    std::lock_guard lock(g_logLock);
    return std::exchange(g_log, {});
}

// The data of the files ahead is asked for before their turn, each file once, only regular files
// (never a link, a FIFO or a folder), never past a big file before that file's turn, and a move
// that renames reads nothing.
TEST_F(CopyFilesJobTest, DataIsAskedForAheadOnlyOfTheRegularFilesToCopyInTheWalksOrder)
{
    const size_t perFolder = twk::TwkTransferFilesJob::kReadAheadFiles + 30;
    for (const char* folder : {"src/d/p", "src/d/q", "src/d/r"})
        for (size_t i = 0; i < perFolder; ++i) WriteFile(std::string(folder) + "/f" + std::to_string(i), "x");
    const fs::path big = dir() / "src" / "d" / "p" / "big";
    WriteFile("src/d/p/big", std::string(twk::TwkTransferFilesJob::kReadAheadSpan + 1, 'b'));
    fs::create_symlink(dir() / "src" / "d" / "p" / "f0", dir() / "src" / "d" / "q" / "link");
    ASSERT_EQ(::mkfifo((dir() / "src" / "d" / "r" / "fifo").c_str(), 0600), 0);
    WriteFile("dst/d/q/f1", "old");
    answers_.QueueAnswers({twk::kBoxOverwrite, twk::kBoxSkip});  // d merged, q skipped whole
    TakeLog();
    twk::TwkTransferFilesJob::SetReadAheadHook(&RecordReadAhead);
    platform::SetCopyMoveHooks({.copyData = [](const std::string& source) {
        LogLine("copy " + source);
        return 0;
    }});
    auto* job = Make<twk::TwkCopyFilesJob>({dir() / "src" / "d"}, dir() / "dst");
    Run(job);
    twk::TwkTransferFilesJob::SetReadAheadHook(nullptr);
    platform::SetCopyMoveHooks({});
    const std::vector<std::string> log = TakeLog();
    std::map<std::string, size_t> asked, copied;
    std::vector<std::string> order;  // the files copied, in the walk's order
    for (size_t i = 0; i < log.size(); ++i) {
        const std::string path = log[i].substr(log[i].find(' ') + 1);
        if (log[i].rfind("ask ", 0) == 0) {
            EXPECT_TRUE(asked.emplace(path, i).second) << path << " asked twice";
            struct stat st {};
            ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
            EXPECT_TRUE(S_ISREG(st.st_mode)) << path;
            EXPECT_EQ(path.find(dir().string() + "/src/"), 0u) << path;
        } else {
            copied.emplace(path, i);
            order.push_back(path);
        }
    }
    ASSERT_EQ(order.size(), 2 * perFolder + 1);  // p with the big file and r; the FIFO refused, q skipped
    const size_t bigTurn = copied.at(big.string());
    bool pastBig = false;
    for (size_t n = 0; n < order.size(); ++n) {
        const std::string& path = order[n];
        // The first file is simply copied, and so is the one after the big file (a turn that far
        // ahead is not asked for).
        if (n == 0 || order[n - 1] == big.string()) {
            if (n > 0) pastBig = true;
            continue;
        }
        ASSERT_TRUE(asked.count(path)) << path << " never asked for ahead";
        EXPECT_LT(asked[path], copied[path]) << path;
        if (pastBig) EXPECT_GT(asked[path], bigTurn) << path << " asked for past the big file";
        if (path == big.string()) pastBig = true;
    }
    job->Release();

    // A move on one file system renames: nothing is read.
    twk::TwkTransferFilesJob::SetReadAheadHook(&RecordReadAhead);
    auto* move = Make<twk::TwkMoveFilesJob>({dir() / "src" / "d" / "p"}, dir() / "moved");
    Run(move);
    twk::TwkTransferFilesJob::SetReadAheadHook(nullptr);
    EXPECT_TRUE(fs::exists(dir() / "moved" / "p" / "f0"));
    EXPECT_TRUE(TakeLog().empty());
    move->Release();
}

}  // namespace

namespace {

// Cancel reaches into the file under way: a big copy stops within its data, and neither the file
// nor its temporary is left, whether the data went to an unnamed or a named temporary.
TEST_F(CopyFilesJobTest, CancelStopsWithinTheFileUnderWayAndLeavesNothingOfIt)
{
    WriteFile("src/big", std::string(8u << 20, 'q'));
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary" : "unnamed temporary");
        fs::remove_all(dir() / "dst");
        fs::create_directories(dir() / "dst");
        platform::SetCopyMoveHooks({.namedTemporaries = named});
        auto* job = Make<twk::TwkCopyFilesJob>({dir() / "src" / "big"}, dir() / "dst");
        std::vector<int32_t> percents;
        job->Connect([&](uint32_t code, void* payload) {
            if (code != twk::cEventJobProgress) return;
            const int32_t percent = static_cast<twk::TwkJobProgressArgs*>(payload)->percent;
            percents.push_back(percent);
            if (percent > 0 && percent < 100) job->Cancel();  // the user's Cancel, mid-file
        });
        Run(job);
        platform::SetCopyMoveHooks({});
        ASSERT_FALSE(percents.empty());
        EXPECT_LT(percents.back(), 100);
        EXPECT_TRUE(Tree(dir() / "dst").empty());
        EXPECT_TRUE(job->GetFailures().empty());  // a cancel is no failure
        EXPECT_EQ(ReadFile(dir() / "src" / "big").size(), 8u << 20);
        job->Release();
    }
}

// The percentage follows the bytes within a file, and the dialog's lines name the file and the
// bytes; a real progress dialog shows them while the file is under way.
TEST_F(CopyFilesJobTest, ProgressFollowsTheBytesAndTheDialogNamesTheFile)
{
    const size_t size = 12u << 20;
    WriteFile("src/movie.bin", std::string(size, 'm'));
    WriteFile("src/empty", "");
    auto* job = Make<twk::TwkCopyFilesJob>({dir() / "src" / "empty", dir() / "src" / "movie.bin"}, dir() / "dst");
    std::vector<int32_t> percents;
    std::vector<std::u16string> names;
    job->Connect([&](uint32_t code, void* payload) {
        if (code != twk::cEventJobProgress) return;
        percents.push_back(static_cast<twk::TwkJobProgressArgs*>(payload)->percent);
        names.push_back(answers_.Channel()->GetSecondLine());
    });
    Run(job);
    ASSERT_GE(percents.size(), 10u);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(std::set<int32_t>(percents.begin(), percents.end()).size(), percents.size());
    EXPECT_EQ(percents.back(), 100);
    EXPECT_EQ(names.front(), u"movie.bin");
    EXPECT_NE(answers_.Channel()->GetFirstLine().find(u"ファイルのコピー"), std::u16string::npos);
    EXPECT_EQ(ReadFile(dir() / "dst" / "movie.bin").size(), size);
    job->Release();

    // A real dialog, the copy held at the start of its data until the dialog shows the file.
    fs::remove_all(dir() / "dst");
    twk::TwkProgressDialogList list;
    QPointer<twk::TwkSimpleProgressJobDlg> dialog = new twk::TwkSimpleProgressJobDlg(nullptr, list.Handle());
    auto* shown = Make<twk::TwkCopyFilesJob>({dir() / "src" / "movie.bin"}, dir() / "dst");
    std::atomic<bool> seen{false};
    platform::SetCopyMoveHooks({.copyData = [&](const std::string&) {
        for (int i = 0; i < 6000 && !seen.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return 0;
    }});
    shown->AddRef();
    dialog->SetJob(shown);
    dialog->Create();
    list.Add(dialog);
    std::thread thread([shown] { shown->Run(); });
    const bool named = twk_test::PumpUntil([&] {
        return dialog && dialog->ControlText(twk::TwkSimpleProgressJobDlg::kIdSecondLine) == u"movie.bin" &&
               dialog->ControlText(twk::TwkSimpleProgressJobDlg::kIdFirstLine).find(u" / ") != std::u16string::npos;
    },
                                           std::chrono::seconds(60));
    seen = true;
    EXPECT_TRUE(named);
    EXPECT_TRUE(twk_test::PumpUntil([shown] { return shown->GetState() == twk::kJobStateDone; }, std::chrono::seconds(60)));
    thread.join();
    platform::SetCopyMoveHooks({});
    EXPECT_EQ(ReadFile(dir() / "dst" / "movie.bin").size(), size);
    shown->Release();
}

// On one file system a folder moves whole when its name is free (the same folder: its inode, times
// and attributes), and moved into a folder of its name, that folder takes its times.
TEST_F(CopyFilesJobTest, AMoveOnOneFileSystemRenamesFoldersWholeAndKeepsTheirTimes)
{
    const timespec old[2] = {{1100000000, 123456789}, {1200000000, 987654321}};
    const auto make = [&](const std::string& folder) {
        WriteFile(folder + "/f", "f");
        WriteFile(folder + "/sub/g", "g");
        for (const std::string& rel : {folder + "/sub", folder})
            ::utimensat(AT_FDCWD, (dir() / rel).c_str(), old, 0);
    };
    const auto mtimeOf = [](const fs::path& p) {
        struct stat st {};
        ::stat(p.c_str(), &st);
        return std::pair<int64_t, long>(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    };
    const auto inodeOf = [](const fs::path& p) {
        struct stat st {};
        ::stat(p.c_str(), &st);
        return st.st_ino;
    };
    const std::pair<int64_t, long> oldTime{1200000000, 987654321};
    // The name is free.
    make("src/d");
    const bool xattrs = ::setxattr((dir() / "src" / "d").c_str(), "user.twk", "v", 1, 0) == 0;
    const ino_t folder = inodeOf(dir() / "src" / "d");
    auto* job = Make<twk::TwkMoveFilesJob>({dir() / "src" / "d"}, dir() / "dst");
    Run(job);
    EXPECT_FALSE(fs::exists(dir() / "src" / "d"));
    EXPECT_EQ(inodeOf(dir() / "dst" / "d"), folder);
    EXPECT_EQ(mtimeOf(dir() / "dst" / "d"), oldTime);
    EXPECT_EQ(mtimeOf(dir() / "dst" / "d" / "sub"), oldTime);
    if (xattrs) {
        char value[4] = {};
        EXPECT_EQ(::getxattr((dir() / "dst" / "d").c_str(), "user.twk", value, sizeof value), 1);
    }
    EXPECT_EQ(job->GetProgress(), 100);
    EXPECT_TRUE(job->GetFailures().empty());
    job->Release();

    // The name is taken: merged, the inner folder (free) moves whole, the outer takes the times.
    fs::remove_all(dir() / "src");
    fs::remove_all(dir() / "dst");
    make("src/d");
    WriteFile("dst/d/other", "o");
    const ino_t sub = inodeOf(dir() / "src" / "d" / "sub");
    answers_.QueueAnswers({twk::kBoxOverwrite});
    auto* merge = Make<twk::TwkMoveFilesJob>({dir() / "src" / "d"}, dir() / "dst");
    Run(merge);
    EXPECT_FALSE(fs::exists(dir() / "src" / "d"));
    EXPECT_EQ(ReadFile(dir() / "dst" / "d" / "f"), "f");
    EXPECT_EQ(ReadFile(dir() / "dst" / "d" / "other"), "o");
    EXPECT_EQ(inodeOf(dir() / "dst" / "d" / "sub"), sub);
    EXPECT_EQ(mtimeOf(dir() / "dst" / "d" / "sub"), oldTime);
    EXPECT_EQ(mtimeOf(dir() / "dst" / "d"), oldTime);
    EXPECT_TRUE(merge->GetFailures().empty());
    merge->Release();
}

// Names of one file within the copied set stay names of one file (a copy, and a move across file
// systems), and the owner and group stay as they were (the test runs as root to see them).
TEST_F(CopyFilesJobTest, CopiesKeepHardLinksWithinTheSetAndTheOwner)
{
    const fs::path shm = OtherFileSystem();
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        bool move;
    };
    for (const Case c : {Case{"copy", false}, Case{"move across file systems", true}}) {
        SCOPED_TRACE(c.name);
        if (c.move && shm.empty()) continue;
        const fs::path to = c.move ? shm / "dst" : dir() / "dst";
        fs::remove_all(dir() / "src");
        fs::remove_all(to);
        WriteFile("src/d/a", "shared");
        fs::create_directories(dir() / "src" / "d" / "sub");
        fs::create_hard_link(dir() / "src" / "d" / "a", dir() / "src" / "d" / "sub" / "a2");
        WriteFile("src/d/b", "b");
        fs::create_hard_link(dir() / "src" / "d" / "b", dir() / "src" / "outside-b");  // not copied
        if (root) {
            ASSERT_EQ(::chown((dir() / "src" / "d" / "a").c_str(), 12345, 12346), 0);
            ASSERT_EQ(::chown((dir() / "src" / "d" / "sub").c_str(), 12347, 12348), 0);
        }
        auto* job = c.move ? static_cast<twk::TwkTransferFilesJob*>(Make<twk::TwkMoveFilesJob>({dir() / "src" / "d"}, to))
                           : Make<twk::TwkCopyFilesJob>({dir() / "src" / "d"}, to);
        Run(job);
        EXPECT_TRUE(job->GetFailures().empty());
        struct stat a {
        }, a2{}, b{}, sub{};
        ASSERT_EQ(::stat((to / "d" / "a").c_str(), &a), 0);
        ASSERT_EQ(::stat((to / "d" / "sub" / "a2").c_str(), &a2), 0);
        ASSERT_EQ(::stat((to / "d" / "b").c_str(), &b), 0);
        ASSERT_EQ(::stat((to / "d" / "sub").c_str(), &sub), 0);
        EXPECT_EQ(a.st_ino, a2.st_ino);
        EXPECT_EQ(a.st_nlink, 2u);
        EXPECT_EQ(b.st_nlink, 1u);
        EXPECT_EQ(ReadFile(to / "d" / "sub" / "a2"), "shared");
        if (root) {
            EXPECT_EQ(a.st_uid, 12345u);
            EXPECT_EQ(a.st_gid, 12346u);
            EXPECT_EQ(sub.st_uid, 12347u);
            EXPECT_EQ(sub.st_gid, 12348u);
        }
        EXPECT_EQ(fs::exists(dir() / "src" / "d"), !c.move);
        job->Release();
    }
}

}  // namespace
