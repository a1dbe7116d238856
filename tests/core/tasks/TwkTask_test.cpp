#include "core/tasks/TwkTask.h"

#include "core/base/TwkCodes.h"
#include "core/tasks/TwkTaskManager.h"
#include "core/tasks/job_test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>

namespace {

using twk::TwkOndemandTask;
using twk::TwkSysTask;
using twk::TwkTask;
using twk::TwkTaskEventArgs;
using twk_test::FnJob;
using twk_test::Gate;

// Connects a recorder of the task's events that also checks their payload.
void Record(TwkTask* task, twk_test::CodeLog& log)
{
    task->Connect([&log, task](uint32_t code, void* payload) {
        auto* args = static_cast<TwkTaskEventArgs*>(payload);
        EXPECT_EQ(args->task, static_cast<twk::TwkXTask*>(task));
        EXPECT_EQ(args->thread, task->GetThread());
        log.Add(code);
    });
}

TEST(TwkTask, IdentifiersAndInterfaceOrder)
{
    struct Case {
        TwkTask* task;
        const char* text;
        libqz::qzGuid kind;
    };
    twk::TwkTaskManager manager;  // never started: its queue is there for the pool thread
    const Case cases[] = {
        {TwkTask::New(__FILE__, __LINE__), "0xf0cb65ee-0xbe46-0x425b-0x970xd9-0xe10x970xde0xdd0x30x98", TwkTask::kId},
        {TwkSysTask::New(__FILE__, __LINE__, &manager), "0xb44e00aa-0xd988-0x4d31-0xa10xa4-0x390xe40xc00x290xe80x6d",
         TwkSysTask::kId},
        {TwkOndemandTask::New(__FILE__, __LINE__), "0xaf6638dd-0xe5e-0x4ee4-0xb80xbc-0xa0xaa0x8d0xad0xaa0x3c",
         TwkOndemandTask::kId},
    };
    EXPECT_STREQ(libqz::qzGuidText<twk::TwkXTaskBase::kId>(), "0x588282e6-0x3ea5-0x41aa-0x990x7d-0xe0xb90x70xb20x430xce");
    for (const auto& c : cases) {
        ASSERT_NE(c.task, nullptr);
        twk::TwkXTaskBase* face = c.task;
        EXPECT_STREQ(face->GetInterfaceId(), c.text);
        for (const auto& id : {c.kind, TwkTask::kId, twk::TwkXTaskBase::kId, twk::TwkXTask::kId, twk::TwkXUnknown::kId,
                               libqz::qzObject::kId}) {
            void* out = nullptr;
            ASSERT_EQ(face->QueryInterface(id, &out), S_OK);
            static_cast<libqz::qzXUnknown*>(out)->Release();
        }
        void* out = nullptr;
        const auto other = c.kind == TwkSysTask::kId ? TwkOndemandTask::kId : TwkSysTask::kId;
        EXPECT_EQ(face->QueryInterface(other, &out), E_NOINTERFACE);
        EXPECT_EQ(face->Release(), 0);
    }
}

TEST(TwkTask, PlainTaskRunsEachJobItIsResumedFor)
{
    TwkTask* task = TwkTask::New(__FILE__, __LINE__);
    FnJob* first = FnJob::New();
    FnJob* second = FnJob::New();
    FnJob* third = FnJob::New();
    // After the second job, the third is handed over and resumed exactly between "ready" and
    // "suspend": the early Resume is kept, so the thread runs it instead of sleeping.
    std::atomic<int> suspends{0};
    task->GetThread()->SetBeforeSuspendHook([&] {
        if (++suspends != 2) return;
        task->SetJob(third);
        task->Resume();
    });
    task->SetJob(first);
    task->Resume();
    EXPECT_EQ(task->Wait(1, 10000), S_OK);  // idle again only once the job ran
    EXPECT_EQ(first->runs.load(), 1);
    EXPECT_EQ(first->GetState(), twk::kJobStateDone);
    EXPECT_EQ(task->GetJob(), nullptr);  // given back after the run

    task->SetJob(second);
    task->Resume();
    ASSERT_TRUE(twk_test::WaitFor([&] { return third->runs.load() == 1; }));
    EXPECT_EQ(task->Wait(1, 10000), S_OK);
    EXPECT_EQ(task->Release(), 0);
    EXPECT_EQ(first->runs.load() + second->runs.load(), 2);
    for (FnJob* j : {first, second, third}) j->Release();
    EXPECT_EQ(twk_test::g_liveJobs.load(), 0);
}

TEST(TwkTask, OndemandThreadRaisesItsEventsInOrderAndEnds)
{
    TwkOndemandTask* task = TwkOndemandTask::New(__FILE__, __LINE__);
    twk_test::CodeLog log;
    Record(task, log);
    FnJob* job = FnJob::New();
    task->SetJob(job);
    task->Resume();
    EXPECT_EQ(task->GetThread()->Ready(1, 5000), S_OK);
    EXPECT_EQ(log.Codes(), (std::vector<uint32_t>{400, 403, 404, 401}));
    EXPECT_EQ(task->GetRunState(), 0);
    EXPECT_EQ(job->runs.load(), 1);
    task->Release();
    job->Release();
}

TEST(TwkTask, WaitForARunningTask)
{
    // Wait(0, INFINITE) waits slice after slice until the thread ends.
    TwkOndemandTask* task = TwkOndemandTask::New(__FILE__, __LINE__);
    task->SetWaitSlice(20);
    // The thread lingers three slices between its 404 and its end: the wait still lasts until the end.
    task->Connect([](uint32_t code, void*) {
        if (code == twk::cEventTaskFinishJob) std::this_thread::sleep_for(std::chrono::milliseconds(60));
    });
    Gate started, go;
    FnJob* job = FnJob::New([&](FnJob&) {
        started.Open();
        go.Pass();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // 2.5 slices
        return 0;
    });
    task->SetJob(job);
    EXPECT_EQ(task->Wait(0, INFINITE), S_OK);  // nothing running yet: at once
    task->Resume();
    ASSERT_TRUE(started.Pass());
    ASSERT_TRUE(twk_test::WaitFor([&] { return task->GetRunState() == 1; }));
    EXPECT_EQ(task->Wait(0, 10), TWK_E_TASK_TIMEOUT);
    go.Open();
    EXPECT_EQ(task->Wait(0, INFINITE), S_OK);
    EXPECT_TRUE(task->HasThreadEnded());
    task->Release();
    job->Release();

    // A cancelled task answers "cancelled" even when its thread ended in time.
    TwkOndemandTask* cancelled = TwkOndemandTask::New(__FILE__, __LINE__);
    Gate running;
    FnJob* coop = FnJob::New([&](FnJob& j) {
        running.Open();
        j.WaitForCancel(5000);
        return 0;
    });
    cancelled->SetJob(coop);
    cancelled->Resume();
    ASSERT_TRUE(running.Pass());
    ASSERT_TRUE(twk_test::WaitFor([&] { return cancelled->GetRunState() == 1; }));
    cancelled->Cancel();
    EXPECT_TRUE(coop->cancelled.load());
    EXPECT_EQ(cancelled->Wait(0, 5000), TWK_E_TASK_CANCELLED);
    EXPECT_TRUE(cancelled->HasThreadEnded());
    cancelled->Release();
    coop->Release();
}

TEST(TwkTask, PoolThreadStoppedOnAnEmptyQueueEndsWithoutAJob)
{
    twk::TwkTaskManager manager;
    TwkSysTask* task = TwkSysTask::New(__FILE__, __LINE__, &manager);
    twk_test::CodeLog log;
    Record(task, log);
    task->Resume();
    ASSERT_TRUE(twk_test::WaitFor([&] { return log.Count(400) == 1; }));
    task->GetThread()->Stop();
    EXPECT_EQ(task->GetThread()->Ready(1, 5000), S_OK);
    EXPECT_EQ(log.Codes(), (std::vector<uint32_t>{400, 401}));
    task->Release();
}

TEST(TwkTask, ReleasingATaskStopsItsThread)
{
    // Never resumed, suspended after a job, or running a cooperative job: the last Release ends the
    // thread in every case.
    TwkTask* idle = TwkTask::New(__FILE__, __LINE__);
    EXPECT_EQ(idle->Release(), 0);

    TwkTask* running = TwkTask::New(__FILE__, __LINE__);
    Gate started;
    FnJob* job = FnJob::New([&](FnJob& j) {
        started.Open();
        return j.WaitForCancel(5000) ? 1 : 0;
    });
    running->SetJob(job);
    running->Resume();
    ASSERT_TRUE(started.Pass());
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(running->Release(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(4));
    EXPECT_TRUE(job->cancelled.load());
    EXPECT_EQ(job->runs.load(), 1);
    job->Release();
}

TEST(TwkTask, ACancelDuringTheHandOverOfANewJobIsKept)
{
    // Handing over a job gives the previous one back; that last release runs outside code, here a
    // cancel. It reaches the new job, so the task must report itself cancelled afterwards too.
    struct ReleaseHookJob : FnJob {
        using FnJob::FnJob;
        int32_t Release() override
        {
            if (auto hook = std::exchange(onRelease, nullptr)) hook();
            return FnJob::Release();
        }
        std::function<void()> onRelease;
    };
    TwkTask* task = TwkTask::New(__FILE__, __LINE__);
    auto* previous = QZ_NEW(ReleaseHookJob, FnJob::Work());
    task->SetJob(previous);
    FnJob* next = FnJob::New();
    previous->onRelease = [&] { task->Cancel(); };
    task->SetJob(next);
    EXPECT_TRUE(next->cancelled.load());
    EXPECT_TRUE(task->GetThread()->IsCancelled());
    // A later hand-over starts clean again.
    FnJob* last = FnJob::New();
    task->SetJob(last);
    EXPECT_FALSE(task->GetThread()->IsCancelled());
    task->SetJob(nullptr);
    EXPECT_EQ(task->Release(), 0);
    for (FnJob* j : {static_cast<FnJob*>(previous), next, last}) j->Release();
    EXPECT_EQ(twk_test::g_liveJobs.load(), 0);
}

TEST(TwkTask, APoolJobHandedOverWhileItRunsLivesUntilItsRunEnds)
{
    // The running pool job is the thread's current job. Replacing the current job meanwhile must not
    // free it under the run, and afterwards every reference is given back exactly once: the running
    // job when its run ends, the new one when it is replaced in turn.
    twk::TwkTaskManager manager;
    manager.Start(0);
    TwkSysTask* task = TwkSysTask::New(__FILE__, __LINE__, &manager);
    Gate started, finish;
    FnJob* running = FnJob::New([&](FnJob& self) {
        started.Open();
        EXPECT_TRUE(finish.Pass());
        EXPECT_EQ(self.GetState(), twk::kJobStateRunning);
        return 0;
    });
    manager.PushJobToQueue(running, 0);
    EXPECT_EQ(running->Release(), 1);  // the queue's reference keeps it
    task->Resume();
    ASSERT_TRUE(started.Pass());
    twk::TwkXJob* seen = task->GetJob();
    EXPECT_EQ(seen, static_cast<twk::TwkXJob*>(running));
    if (seen) seen->Release();
    FnJob* next = FnJob::New();
    task->SetJob(next);
    EXPECT_EQ(twk_test::g_liveJobs.load(), 2) << "the running job was freed under its run";
    twk::TwkXJob* now = task->GetJob();
    EXPECT_EQ(now, static_cast<twk::TwkXJob*>(next));
    if (now) now->Release();
    finish.Open();
    ASSERT_TRUE(twk_test::WaitFor([&] { return twk_test::g_liveJobs.load() == 1; }));
    EXPECT_EQ(next->Release(), 1);  // the thread's current job still holds it
    task->SetJob(nullptr);
    EXPECT_EQ(twk_test::g_liveJobs.load(), 0);
    task->GetThread()->Stop();
    EXPECT_EQ(task->Release(), 0);
    manager.Term();
}

TEST(TwkTask, APoolJobLeavesTheThreadOnceItsRunEnds)
{
    // Without a hand-over the run gives back the queue's reference and the thread keeps none.
    twk::TwkTaskManager manager;
    manager.Start(0);
    TwkSysTask* task = TwkSysTask::New(__FILE__, __LINE__, &manager);
    task->Resume();
    for (int i = 0; i < 50; ++i) {
        FnJob* job = FnJob::New();
        job->AddRef();
        manager.PushJobToQueue(job, 0);
        job->Release();
        ASSERT_TRUE(twk_test::WaitFor([&] { return job->RefCount() == 1 && job->runs.load() == 1; }));
        EXPECT_EQ(job->Release(), 0);
    }
    twk::TwkXJob* none = task->GetJob();
    EXPECT_EQ(none, nullptr);
    if (none) none->Release();
    EXPECT_EQ(twk_test::g_liveJobs.load(), 0);
    task->GetThread()->Stop();
    EXPECT_EQ(task->Release(), 0);
    manager.Term();
}

TEST(TwkTask, APoolThreadsCurrentJobAskedForWhileJobsComeAndGoIsALiveJobOrNone)
{
    // A pool thread makes each job it takes its current job and takes it back at the run's end
    // without the job lock. A thread asking for the current job all the while gets a job that lives
    // until it lets it go, or none; in the end every reference has come back.
    twk::TwkTaskManager manager;
    manager.Start(0);
    TwkSysTask* task = TwkSysTask::New(__FILE__, __LINE__, &manager);
    task->Resume();
    constexpr int kJobs = 10000;
    std::atomic<int> ran{0}, seen{0};
    std::atomic<bool> stop{false};
    std::thread asker([&] {
        while (!stop.load()) {
            if (twk::TwkXJob* job = task->GetJob()) {
                ++seen;
                EXPECT_GE(job->GetPriority(), 0);  // reads the job while it is held
                job->Release();
            }
        }
    });
    for (int i = 0; i < kJobs; ++i) {
        FnJob* job = FnJob::New([&](FnJob&) {
            ++ran;
            return 0;
        });
        manager.PushJobToQueue(job, 0);
        job->Release();
    }
    EXPECT_TRUE(twk_test::WaitFor([&] { return ran.load() == kJobs; }, std::chrono::seconds(120)));
    stop = true;
    asker.join();
    EXPECT_GT(seen.load(), 0);
    EXPECT_TRUE(twk_test::WaitFor([] { return twk_test::g_liveJobs.load() == 0; }));
    twk::TwkXJob* none = task->GetJob();
    EXPECT_EQ(none, nullptr);
    if (none) none->Release();
    task->GetThread()->Stop();
    EXPECT_EQ(task->Release(), 0);
    manager.Term();
}

}  // namespace
