// The job pane as a real widget under the offscreen platform: rows that follow the task manager's
// and the jobs' events (raised by the test on the manager's signal, from several threads, and by a
// real task manager running real jobs), the cells of operation and plain jobs, a real copy job
// shown with its percent and cancelled from the pane, and the close that lets every job go.

#include "ui/pane/TwkJobPane.h"

#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/sys/TwkSys.h"
#include "core/sys/TwkThemeServer.h"
#include "core/tasks/TwkTask.h"
#include "core/tasks/TwkTaskManager.h"
#include "platform/fs/copy_move.h"
#include "platform/ui/ui_seam.h"
#include "support/test_util.h"
#include "ui/job/TwkCopyFilesJob.h"
#include "ui/job/job_test_fixture.h"
#include "ui/pane/TwkJobFeed.h"

#include <QMenu>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using twk::TwkJobPane;
using twk_test::PumpUntil;

namespace {

// A job that does nothing; counts its live objects so a test can see that no reference is left.
std::atomic<int> g_liveJobs{0};

class PlainJob : public libqz::qzObjectRootHelper<twk::TwkJobBase> {
public:
    static libqz::qzRefPtr<twk::TwkXJob> Make() { return libqz::qzRefPtr<twk::TwkXJob>(QZ_NEW(PlainJob)); }
    PlainJob() { ++g_liveJobs; }
    ~PlainJob() override { --g_liveJobs; }
    // The job's own progress event, as a file operation raises it.
    void Progress() { RaiseEvent(twk::cEventJobProgress, nullptr); }
};

class OperationJob : public libqz::qzObjectRootHelper<twk::TwkXOperationJob> {
public:
    static libqz::qzRefPtr<OperationJob> Make() { return libqz::qzRefPtr<OperationJob>(QZ_NEW(OperationJob)); }
    OperationJob() { ++g_liveJobs; }
    ~OperationJob() override { --g_liveJobs; }
    std::u16string GetTitle() override { return u"コピー"; }
    std::u16string GetStatusText() override { return u"a.txt"; }
    int32_t GetProgress() override { return progress.load(); }
    void Execute() override {}
    void Progress(int32_t percent)
    {
        progress = percent;
        twk::TwkJobProgressArgs args{this, percent};
        RaiseEvent(twk::cEventJobProgress, &args);
    }
    void Finish() { RaiseEvent(twk::cEventJobFinish, static_cast<twk::TwkXJob*>(this)); }
    std::atomic<int32_t> progress{0};
};

class JobPaneTest : public ::testing::Test {
protected:
    // Raises an event of the task manager as it does: with the job, or a task record for 403/404.
    void Raise(uint32_t code, twk::TwkXJob* job)
    {
        if (code == twk::cEventTaskStartJob || code == twk::cEventTaskFinishJob) {
            twk::TwkTaskEventArgs args{nullptr, nullptr, job};
            manager_.GetSignal().Raise(code, &args);
        } else {
            manager_.GetSignal().Raise(code, job);
        }
    }
    // Handles what the pane was posted (and what it posted itself for the rest of a batch).
    static void Settle()
    {
        PumpUntil([] { return false; }, std::chrono::milliseconds(20));
    }
    static QString Cell(const TwkJobPane& pane, int row, int column)
    {
        return pane.Model()->index(row, column).data().toString();
    }
    static size_t Connections(twk::TwkXJob* job) { return job->GetJobBase()->GetSignal().ConnectionCount(); }

    void SetUp() override { twk::AttachTaskManager(&manager_); }
    void TearDown() override { twk::AttachTaskManager(nullptr); }

    twk::TwkTaskManager manager_;
};

TEST_F(JobPaneTest, AJobKeepsOneRowAndOneConnectionUntilItLeaves)
{
    for (const uint32_t leave : {twk::cEventJobFinish, twk::cEventTaskFinishJob, twk::cEventTaskManagerRemoveJob}) {
        TwkJobPane pane(&manager_, nullptr);
        auto job = OperationJob::Make();
        Raise(twk::cEventTaskManagerPushJob, job.get());
        Raise(twk::cEventTaskStartJob, job.get());
        Settle();
        ASSERT_EQ(pane.Model()->rowCount(), 1) << leave;
        EXPECT_EQ(Connections(job.get()), 1u);
        EXPECT_EQ(pane.Feed()->FollowedCount(), 1u);

        if (leave == twk::cEventJobFinish) job->Finish();
        else Raise(leave, job.get());
        Settle();
        EXPECT_EQ(pane.Model()->rowCount(), 0) << leave;
        EXPECT_EQ(Connections(job.get()), 0u) << leave;
        EXPECT_EQ(pane.Feed()->FollowedCount(), 0u);
    }
    EXPECT_EQ(g_liveJobs.load(), 0);
}

TEST_F(JobPaneTest, EventsOfJobsNotFollowedLeaveNoRow)
{
    TwkJobPane pane(&manager_, nullptr);
    auto job = PlainJob::Make();
    // 404 and 451 of a job the pane never saw, and a job unknown to the manager's other codes.
    Raise(twk::cEventTaskFinishJob, job.get());
    Raise(twk::cEventTaskManagerRemoveJob, job.get());
    Raise(twk::cEventTaskNewJob, job.get());
    Settle();
    EXPECT_EQ(pane.Model()->rowCount(), 0);
    EXPECT_EQ(Connections(job.get()), 0u);
    EXPECT_EQ(pane.Feed()->PostCount(), 0u);

    // Pushed from one thread, run to its end by another before the push is announced.
    Raise(twk::cEventTaskStartJob, job.get());
    job->Run();
    Raise(twk::cEventTaskFinishJob, job.get());
    Raise(twk::cEventTaskManagerPushJob, job.get());
    Settle();
    EXPECT_EQ(pane.Model()->rowCount(), 0);
    EXPECT_EQ(Connections(job.get()), 0u);
    EXPECT_EQ(pane.Feed()->FollowedCount(), 0u);
}

TEST_F(JobPaneTest, CellsOfAnOperationJobAndOfAPlainJob)
{
    TwkJobPane pane(&manager_, nullptr);
    auto operation = OperationJob::Make();
    auto plain = PlainJob::Make();
    Raise(twk::cEventTaskManagerPushJob, operation.get());
    Raise(twk::cEventTaskManagerPushJob, plain.get());
    Settle();
    ASSERT_EQ(pane.Model()->rowCount(), 2);
    EXPECT_EQ(Cell(pane, 0, 0), QStringLiteral("wait"));
    EXPECT_EQ(Cell(pane, 0, 1), QStringLiteral("0"));
    EXPECT_EQ(Cell(pane, 0, 2), QStringLiteral("コピー"));
    EXPECT_EQ(Cell(pane, 0, 3), QStringLiteral("a.txt"));
    EXPECT_EQ(Cell(pane, 0, 4), QStringLiteral("00000001"));
    EXPECT_EQ(Cell(pane, 0, 5), QString::fromLatin1(static_cast<twk::TwkXJob*>(operation.get())->GetInterfaceId()));
    EXPECT_EQ(Cell(pane, 1, 4), QStringLiteral("00000002"));
    for (int column = 1; column <= 3; ++column) EXPECT_TRUE(Cell(pane, 1, column).isEmpty()) << column;
    EXPECT_EQ(Cell(pane, 1, 5), QString::fromLatin1(plain->GetInterfaceId()));

    // Progress updates the operation's percent; the states follow the jobs.
    operation->SetState(twk::kJobStateRunning);
    operation->Progress(42);
    plain->SetState(twk::kJobStateSuspended);
    Raise(twk::cEventTaskManagerSuspendJob, plain.get());
    Settle();
    EXPECT_EQ(Cell(pane, 0, 0), QStringLiteral("running"));
    EXPECT_EQ(Cell(pane, 0, 1), QStringLiteral("42"));
    EXPECT_EQ(Cell(pane, 1, 0), QStringLiteral("suspend"));  // text: no picture of its own
    EXPECT_EQ(TwkJobPane::StateWord(twk::kJobStateDone), QStringLiteral("finish"));

    // A later job at a freed job's address is a new row with a new number.
    Raise(twk::cEventTaskManagerRemoveJob, plain.get());
    Settle();
    Raise(twk::cEventTaskManagerPushJob, plain.get());
    Settle();
    ASSERT_EQ(pane.Model()->rowCount(), 2);
    EXPECT_EQ(Cell(pane, 1, 4), QStringLiteral("00000003"));
}

TEST_F(JobPaneTest, AfterTheCloseNoJobHoldsAConnectionToThePane)
{
    TwkJobPane pane(&manager_, nullptr);
    std::vector<libqz::qzRefPtr<twk::TwkXJob>> jobs;
    for (int i = 0; i < 5; ++i) {
        jobs.push_back(PlainJob::Make());
        Raise(twk::cEventTaskManagerPushJob, jobs.back().get());
    }
    Settle();
    EXPECT_EQ(manager_.GetSignal().ConnectionCount(), 1u);
    pane.Send(twk::TwkMsgClose, 0, 0);
    EXPECT_EQ(manager_.GetSignal().ConnectionCount(), 0u);
    for (const auto& job : jobs) EXPECT_EQ(Connections(job.get()), 0u);
    EXPECT_EQ(pane.Model()->rowCount(), 5);  // shown rows stay
    EXPECT_EQ(pane.Feed()->FollowedCount(), 0u);
    jobs.clear();
    EXPECT_EQ(g_liveJobs.load(), 0);
}

TEST_F(JobPaneTest, EightThreadsOfPushedStartedAndFinishedJobsEndWithAnEmptyList)
{
    TwkJobPane pane(&manager_, nullptr);
    constexpr int kThreads = 8, kJobs = 1000;
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this] {
            for (int i = 0; i < kJobs; ++i) {
                auto job = PlainJob::Make();
                Raise(twk::cEventTaskManagerPushJob, job.get());
                Raise(twk::cEventTaskStartJob, job.get());
                static_cast<PlainJob*>(job.get())->Progress();
                job->Run();  // raises 101 on the job's signal
                Raise(twk::cEventTaskFinishJob, job.get());
            }
        });
    }
    std::thread joiner([&] {
        for (std::thread& t : threads) t.join();
        done = true;
    });
    // The window keeps handling batches while the threads run.
    ASSERT_TRUE(PumpUntil([&] { return done.load() && pane.Feed()->FollowedCount() == 0; }, std::chrono::seconds(60)));
    joiner.join();
    Settle();
    EXPECT_EQ(pane.Model()->rowCount(), 0);
    EXPECT_EQ(g_liveJobs.load(), 0);
    // Batches, not one message per event.
    EXPECT_LT(pane.Feed()->PostCount(), static_cast<uint64_t>(kThreads * kJobs));
}

TEST(JobPaneLook, RowColoursComeFromTheThemeEntriesOfThePane)
{
    twk::TwkSys sys;
    sys.themes = std::make_unique<twk::TwkThemeServer>(sys.Folders());
    const auto entry = [&sys](const char16_t* name, COLORREF fore, COLORREF back) {
        twk::TwkThemeEntry e;
        e.name = name;
        e.fore = fore;
        e.back = back;
        sys.themes->SetEntry(e);
    };
    entry(u"window.pane.job", 0, twk::util::MakeColor(1, 2, 3));
    entry(u"item.pane.job", twk::util::MakeColor(10, 10, 10), twk::util::MakeColor(200, 200, 200));
    entry(u"item2.pane.job", twk::util::MakeColor(20, 20, 20), twk::util::MakeColor(220, 220, 220));
    entry(u"select.item", twk::util::MakeColor(255, 255, 255), twk::util::MakeColor(0, 0, 128));  // the nearest
    twk::AttachCore(&sys, nullptr);
    {
        TwkJobPane pane(nullptr, nullptr);
        pane.Send(twk::TwkMsgUpdateTheme, 0, 0);
        twk::TwkJobListCtrl* list = pane.List();
        EXPECT_EQ(list->palette().color(QPalette::Base), QColor(1, 2, 3));
        EXPECT_EQ(list->oddText, QColor(10, 10, 10));
        EXPECT_EQ(list->oddBack, QColor(200, 200, 200));
        EXPECT_EQ(list->evenText, QColor(20, 20, 20));
        EXPECT_EQ(list->evenBack, QColor(220, 220, 220));
        EXPECT_EQ(list->selectedText, QColor(255, 255, 255));
        EXPECT_EQ(list->selectedBack, QColor(0, 0, 128));
        EXPECT_EQ(list->focusFrame, QColor(10, 10, 10));  // no focus entry: the row's text colour
    }
    twk::AttachCore(nullptr, nullptr);
}

// A real copy job pushed on demand to a real task manager, held in the middle of its file.
class JobPaneCopyTest : public twk_test::FileJobTest {
protected:
    void SetUp() override
    {
        FileJobTest::SetUp();
        manager_.Start(1);
        twk::AttachTaskManager(&manager_);
        platform::CopyMoveHooks hooks;
        hooks.block = [this](const std::string&) {
            std::unique_lock lock(gateLock_);
            ++blocks_;
            gateCv_.notify_all();
            gateCv_.wait(lock, [this] { return open_; });
        };
        platform::SetCopyMoveHooks(std::move(hooks));
    }
    void TearDown() override
    {
        Open();
        manager_.Term();
        twk::AttachTaskManager(nullptr);
        FileJobTest::TearDown();
    }
    void Open()
    {
        std::lock_guard lock(gateLock_);
        open_ = true;
        gateCv_.notify_all();
    }
    bool Held()
    {
        std::lock_guard lock(gateLock_);
        return blocks_ > 0;
    }
    twk::TwkCopyFilesJob* StartCopy()
    {
        WriteFile("src/big", std::string(4 * 1024 * 1024, 'x'));
        twk::TwkCopyFilesJob* job = twk::TwkCopyFilesJob::Create();
        job->SetSourceAddresses(Addresses({dir() / "src" / "big"}));
        job->SetTargetFolder(Folder(dir() / "dst"));
        job->SetDialogChannel(answers_.Channel());
        jobs_.emplace_back(job);
        manager_.PushJobToQueue(job, twk::TwkTaskManager::kPushOndemand);
        return job;
    }
    static QString Cell(const TwkJobPane& pane, int row, int column) { return pane.Model()->index(row, column).data().toString(); }

    twk::TwkTaskManager manager_;
    std::mutex gateLock_;
    std::condition_variable gateCv_;
    bool open_ = false;
    int blocks_ = 0;
    std::vector<libqz::qzRefPtr<twk::TwkXJob>> jobs_;
};

TEST_F(JobPaneCopyTest, ARunningCopyShowsItsPercentAndLeavesWhenItEnds)
{
    TwkJobPane pane;
    twk::TwkCopyFilesJob* job = StartCopy();
    // Held in the middle of its file: running, with the percent it reached.
    ASSERT_TRUE(PumpUntil([&] {
        return Held() && pane.Model()->rowCount() == 1 && Cell(pane, 0, 0) == QStringLiteral("running") &&
               Cell(pane, 0, 1) == QString::number(job->GetProgress());
    }));
    EXPECT_EQ(Cell(pane, 0, 2), QString::fromStdU16String(job->GetTitle()));
    EXPECT_FALSE(Cell(pane, 0, 2).isEmpty());
    Open();
    ASSERT_TRUE(PumpUntil([&] { return job->GetState() == twk::kJobStateDone && pane.Model()->rowCount() == 0; },
                          std::chrono::seconds(30)));
    EXPECT_EQ(twk_test::ReadFile(dir() / "dst" / "big").size(), 4u * 1024 * 1024);
}

TEST_F(JobPaneCopyTest, ACancelFromThePaneCancelsTheJob)
{
    TwkJobPane pane;
    twk::TwkCopyFilesJob* job = StartCopy();
    ASSERT_TRUE(PumpUntil([&] { return Held() && pane.Model()->rowCount() == 1; }));
    pane.List()->selectionModel()->select(pane.Model()->index(0, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    platform::ui::SetMenuRunner([](QMenu& menu, const QPoint&) -> QAction* {
        for (QAction* action : menu.actions())
            if (action->text() == QStringLiteral("キャンセル")) return action;
        return nullptr;
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), pane.mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(&pane, &event);
    platform::ui::SetMenuRunner({});
    EXPECT_TRUE(job->IsCancelled());
    Open();
    ASSERT_TRUE(PumpUntil([&] { return job->GetState() == twk::kJobStateDone && pane.Model()->rowCount() == 0; },
                          std::chrono::seconds(30)));
}

}  // namespace
