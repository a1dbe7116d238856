#include "core/tasks/TwkTaskManager.h"

#include "platform/sync/waitable.h"
#include "support/test_util.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/tasks/job_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>

namespace {

using twk::TwkTaskManager;
using twk::TwkXJob;
using twk_test::FnJob;
using twk_test::Gate;

// Whether the thread with this kernel id still runs in this process. Only the manager's own threads
// are looked at: the process has others (Qt's, a sanitizer's) that come and go as they please.
bool ThreadAlive(uint32_t tid)
{
    return std::filesystem::exists("/proc/self/task/" + std::to_string(tid));
}

class TaskManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        twk::SetLogSink([this](const std::u16string& t) {
            std::lock_guard l(logLock_);
            log_.push_back(t);
        });
        manager_.Connect([this](uint32_t code, void*) { events_.Add(code); });
    }
    void TearDown() override
    {
        manager_.Term();
        twk::SetLogSink(nullptr);
        EXPECT_EQ(twk_test::g_liveJobs.load(), 0) << "a job reference was not given back";
    }
    std::vector<std::u16string> Log()
    {
        std::lock_guard l(logLock_);
        return log_;
    }
    // Pushes a pool job and drops the caller's reference, as every caller does.
    FnJob* Push(FnJob* job, uint32_t flags = 0)
    {
        manager_.PushJobToQueue(job, flags);
        job->Release();
        return job;
    }
    // Occupies `n` pool threads until the returned gate opens.
    void Block(int n, Gate& gate)
    {
        std::atomic<int> in{0};
        for (int i = 0; i < n; ++i)
            Push(FnJob::New([&in, &gate](FnJob&) {
                ++in;
                gate.Pass();
                return 0;
            },
                            1000));
        ASSERT_TRUE(twk_test::WaitFor([&] { return in.load() == n; }));
    }

    TwkTaskManager manager_;
    twk_test::CodeLog events_;
    std::mutex logLock_;
    std::vector<std::u16string> log_;
};

TEST_F(TaskManagerTest, QueueOrdersByPriorityThenPushOrder)
{
    manager_.Start(1);
    Gate gate;
    Block(1, gate);
    std::vector<int> ran;
    std::mutex ranLock;
    const int priorities[] = {100, 100, 150, 50, 100};
    std::vector<TwkXJob*> jobs;
    for (int i = 0; i < 5; ++i) {
        jobs.push_back(Push(FnJob::New([&, i](FnJob&) {
            std::lock_guard l(ranLock);
            ran.push_back(i);
            return 0;
        },
                                       priorities[i])));
    }
    EXPECT_EQ(manager_.GetQueuedJobs(), (std::vector<TwkXJob*>{jobs[2], jobs[0], jobs[1], jobs[4], jobs[3]}));
    EXPECT_EQ(manager_.GetPendingJobCount(), 6);
    EXPECT_EQ(events_.Count(twk::cEventTaskManagerPushJob), 6u);
    gate.Open();
    ASSERT_TRUE(twk_test::WaitFor([&] {
        std::lock_guard l(ranLock);
        return ran.size() == 5;
    }));
    EXPECT_EQ(ran, (std::vector<int>{2, 0, 1, 4, 3}));
}

TEST_F(TaskManagerTest, AThousandJobsOnFourThreadsFollowPriorityOrder)
{
    constexpr int kJobs = 1000;
    constexpr int kThreads = 4;
    manager_.Start(kThreads);
    EXPECT_EQ(manager_.GetWorkerTaskCount(), size_t(kThreads));
    Gate gate;
    Block(kThreads, gate);
    std::mutex ranLock;
    std::map<std::thread::id, std::vector<int>> ranBy;  // job indexes in the order each thread ran them
    std::atomic<int> done{0};
    std::vector<int> priority(kJobs);
    std::vector<TwkXJob*> pushed;
    for (int i = 0; i < kJobs; ++i) {
        priority[i] = 50 * ((i * 7) % 5);  // 0, 50, ... 200, mixed
        pushed.push_back(Push(FnJob::New([&, i](FnJob&) {
            {
                std::lock_guard l(ranLock);
                ranBy[std::this_thread::get_id()].push_back(i);
            }
            ++done;
            return 0;
        },
                                         priority[i])));
    }
    // The queue holds exactly this order: priority descending, push order among equals.
    std::vector<int> order(kJobs);
    for (int i = 0; i < kJobs; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return priority[a] > priority[b]; });
    std::vector<TwkXJob*> want;
    for (int i : order) want.push_back(pushed[i]);
    EXPECT_EQ(manager_.GetQueuedJobs(), want);

    gate.Open();
    ASSERT_TRUE(twk_test::WaitFor([&] { return done.load() == kJobs && manager_.GetRunningJobCount() == 0; }));
    // Each thread takes its jobs from the head of the queue, so the jobs one thread ran follow the
    // queue order; together the threads ran every job exactly once.
    std::vector<int> rankOf(kJobs);
    for (int rank = 0; rank < kJobs; ++rank) rankOf[order[rank]] = rank;
    std::vector<int> runs(kJobs, 0);
    EXPECT_LE(ranBy.size(), size_t(kThreads));
    for (const auto& [thread, jobs] : ranBy) {
        for (size_t k = 0; k < jobs.size(); ++k) {
            ++runs[jobs[k]];
            if (k > 0) ASSERT_LT(rankOf[jobs[k - 1]], rankOf[jobs[k]]) << "job " << jobs[k];
        }
    }
    EXPECT_EQ(std::count(runs.begin(), runs.end(), 1), kJobs);
    EXPECT_EQ(manager_.GetPendingJobCount(), kJobs + kThreads);  // removal lowers it, running does not
}

TEST_F(TaskManagerTest, RandomPushesPopsAndRemovalsKeepTheQueueOrder)
{
    // The queue against a plain reference: a multimap keeps equal keys in insertion order.
    manager_.Start(0);  // no pool: this test is the only one taking jobs
    libqz::qzEvent* stop = libqz::qzCreateEvent(__LINE__, __FILE__);
    stop->Create(true, false);
    std::multimap<int32_t, TwkXJob*, std::greater<>> model;
    std::mt19937 rng(19);
    for (int step = 0; step < 6000; ++step) {
        const int op = static_cast<int>(rng() % 10);
        if (op < 6) {
            // Mostly a few common priorities, sometimes one of many.
            const int32_t priority = rng() % 4 ? static_cast<int32_t>(rng() % 3) * 50 : static_cast<int32_t>(rng() % 1000) - 500;
            FnJob* job = Push(FnJob::New(nullptr, priority));
            model.emplace(priority, job);
        } else if (op < 9) {
            if (model.empty()) continue;
            TwkXJob* job = nullptr;
            ASSERT_TRUE(manager_.PopJob(&job, stop));
            ASSERT_EQ(job, model.begin()->second);
            model.erase(model.begin());
            job->Release();
        } else {
            const uintptr_t mask = rng() % 7 + 2;
            manager_.RemoveJob([&](TwkXJob* job) { return reinterpret_cast<uintptr_t>(job) / 16 % mask == 0; });
            std::erase_if(model, [&](const auto& e) { return reinterpret_cast<uintptr_t>(e.second) / 16 % mask == 0; });
        }
        if (step % 20 == 0 || model.size() < 3) {
            std::vector<TwkXJob*> want;
            for (const auto& e : model) want.push_back(e.second);
            ASSERT_EQ(manager_.GetQueuedJobs(), want) << "step " << step;
        }
    }
    stop->Set();
    TwkXJob* none = nullptr;
    EXPECT_FALSE(manager_.PopJob(&none, stop));  // the stop event wins over queued jobs
    stop->Release();
}

TEST_F(TaskManagerTest, ConcurrentPushesTakesAndRemovalsLoseNothingAndKeepTheOrder)
{
    // Pushers, a taker and a remover at once, against what one queue allows: every job leaves the
    // queue exactly once, and of two jobs from one pusher, the earlier one of equal or higher
    // priority is taken first; every snapshot is in queue order.
    constexpr int kPushers = 3;
    constexpr int kPerPusher = 1500;
    struct Info {
        int pusher;
        int seq;
        int32_t priority;
    };
    manager_.Start(0);  // no pool: the taker below is the only one taking jobs
    libqz::qzEvent* stop = libqz::qzCreateEvent(__LINE__, __FILE__);
    stop->Create(true, false);
    std::vector<std::vector<Info>> infos(kPushers, std::vector<Info>(kPerPusher));
    std::vector<std::vector<FnJob*>> jobs(kPushers);
    for (int p = 0; p < kPushers; ++p) {
        std::mt19937 rng(100 + p);
        for (int k = 0; k < kPerPusher; ++k) {
            const int32_t priority = rng() % 8 ? static_cast<int32_t>(rng() % 4) * 50 : static_cast<int32_t>(rng() % 400);
            infos[p][k] = {p, k, priority};
            FnJob* job = FnJob::New(nullptr, priority);
            job->SetTag(&infos[p][k]);
            jobs[p].push_back(job);  // the creator's reference kept to the end: no address is used twice
        }
    }
    const auto info = [](TwkXJob* job) { return *static_cast<const Info*>(job->GetTag()); };
    std::atomic<int> left{kPushers * kPerPusher};
    std::vector<TwkXJob*> taken;
    std::thread taker([&] {
        TwkXJob* job = nullptr;
        while (manager_.PopJob(&job, stop)) {
            taken.push_back(job);
            --left;
            job->Release();
        }
    });
    std::vector<std::thread> pushers;
    for (int p = 0; p < kPushers; ++p)
        pushers.emplace_back([&, p] {
            for (FnJob* job : jobs[p]) manager_.PushJobToQueue(job, 0);
        });
    std::set<TwkXJob*> removed;
    std::mt19937 rng(7);
    int snapshots = 0;
    int unordered = -1;  // the first snapshot out of queue order
    while (left.load() > 0) {
        if (rng() % 3 == 0) {
            const int mask = static_cast<int>(rng() % 13) + 5;
            manager_.RemoveJob([&](TwkXJob* job) {
                if (info(job).seq % mask != 0) return false;
                EXPECT_TRUE(removed.insert(job).second) << "removed twice";
                --left;
                return true;
            });
        } else {
            const std::vector<TwkXJob*> now = manager_.GetQueuedJobs();
            ++snapshots;
            for (size_t i = 1; i < now.size() && unordered < 0; ++i) {
                const Info a = info(now[i - 1]), b = info(now[i]);
                if (a.priority < b.priority || (a.priority == b.priority && a.pusher == b.pusher && a.seq > b.seq))
                    unordered = snapshots;
            }
        }
        std::this_thread::yield();
    }
    for (auto& t : pushers) t.join();
    stop->Set();
    manager_.WakePool();
    taker.join();
    stop->Release();

    // What left the queue, by pusher and place; the jobs are given back before anything is checked.
    std::vector<Info> takenInfo;
    for (TwkXJob* job : taken) takenInfo.push_back(info(job));
    std::set<std::pair<int, int>> seen;
    size_t twice = 0;
    for (TwkXJob* job : removed) twice += !seen.insert({info(job).pusher, info(job).seq}).second;
    for (const Info& i : takenInfo) twice += !seen.insert({i.pusher, i.seq}).second;
    for (auto& list : jobs)
        for (FnJob* job : list) job->Release();

    EXPECT_EQ(unordered, -1) << "a snapshot out of queue order";
    EXPECT_EQ(twice, 0u) << "taken twice, or taken and removed";
    EXPECT_EQ(seen.size(), size_t(kPushers * kPerPusher));
    std::vector<std::vector<Info>> takenBy(kPushers);  // per pusher, in taking order
    for (const Info& i : takenInfo) {
        // A job of the same pusher pushed later but taken earlier was queued beside this one, so
        // it must have had a higher priority.
        for (const Info& earlier : takenBy[i.pusher])
            if (earlier.seq > i.seq) ASSERT_GT(earlier.priority, i.priority) << "pusher " << i.pusher << " job " << i.seq;
        takenBy[i.pusher].push_back(i);
    }
}

// A job with the file-operation jobs' face, which the manager counts while it runs.
class OperationJob : public FnJob {
public:
    using FnJob::FnJob;
    HRESULT QueryInterface(const libqz::qzGuid& id, void** out) override
    {
        if (out && id == TwkTaskManager::kOperationJobId) {
            *out = static_cast<TwkXJob*>(this);
            AddRef();
            return S_OK;
        }
        return twk::TwkJobBase::QueryInterface(id, out);
    }
};

TEST_F(TaskManagerTest, RunningOperationJobsAreCountedUntilTheyEnd)
{
    manager_.Start(3);
    Gate gate;
    std::atomic<int> in{0};
    const auto wait = [&](FnJob&) {
        ++in;
        gate.Pass();
        return 0;
    };
    for (int i = 0; i < 3; ++i) {
        FnJob* job = i == 1 ? FnJob::New(wait) : QZ_NEW(OperationJob, wait);
        Push(job);
    }
    ASSERT_TRUE(twk_test::WaitFor([&] { return in.load() == 3; }));
    EXPECT_EQ(manager_.GetOperationJobCount(), 2);
    EXPECT_EQ(manager_.GetRunningJobCount(), 3);
    gate.Open();
    ASSERT_TRUE(twk_test::WaitFor([&] { return manager_.GetRunningJobCount() == 0; }));
    EXPECT_EQ(manager_.GetOperationJobCount(), 0);
    // Once more on the same threads: what a thread noted for its last job does not carry over.
    in = 0;
    Gate again;
    for (int i = 0; i < 3; ++i)
        Push(FnJob::New([&](FnJob&) {
            ++in;
            again.Pass();
            return 0;
        }));
    ASSERT_TRUE(twk_test::WaitFor([&] { return in.load() == 3; }));
    EXPECT_EQ(manager_.GetOperationJobCount(), 0);
    again.Open();
    ASSERT_TRUE(twk_test::WaitFor([&] { return manager_.GetRunningJobCount() == 0; }));
    EXPECT_EQ(manager_.GetOperationJobCount(), 0);
}

TEST_F(TaskManagerTest, RemoveJobTakesOutAcceptedQueuedJobs)
{
    manager_.Start(1);
    Gate gate;
    Block(1, gate);
    int folderA = 0, folderB = 0;
    std::vector<TwkXJob*> jobs;
    for (int i = 0; i < 6; ++i) {
        FnJob* job = FnJob::New();
        job->SetTag(i % 2 ? &folderB : &folderA);
        jobs.push_back(Push(job));
    }
    const int before = manager_.GetPendingJobCount();
    manager_.RemoveJob([&](TwkXJob* job) { return job->GetTag() == &folderB; });
    EXPECT_EQ(manager_.GetQueuedJobs(), (std::vector<TwkXJob*>{jobs[0], jobs[2], jobs[4]}));
    EXPECT_EQ(manager_.GetPendingJobCount(), before - 3);
    EXPECT_EQ(events_.Count(twk::cEventTaskManagerRemoveJob), 3u);
    EXPECT_EQ(twk_test::g_liveJobs.load(), 4);  // the blocker and the three kept; removed ones are freed
    gate.Open();
    ASSERT_TRUE(twk_test::WaitFor([&] { return twk_test::g_liveJobs.load() == 0; }));
}

TEST_F(TaskManagerTest, RemoveJobAlsoDropsAcceptedParkedJobs)
{
    manager_.Start(1);
    int folderA = 0, folderB = 0;
    std::vector<FnJob*> parked;
    for (int i = 0; i < 2; ++i) {
        FnJob* job = FnJob::New([](FnJob& j) {
            j.SetResult(TWK_E_JOB_DEPENDS);
            return -1;
        });
        job->canResume = [] { return false; };
        job->SetTag(i ? &folderB : &folderA);
        parked.push_back(Push(job));
    }
    ASSERT_TRUE(twk_test::WaitFor([&] { return events_.Count(twk::cEventTaskManagerSuspendJob) == 2; }));
    manager_.RemoveJob([&](TwkXJob* job) { return job->GetTag() == &folderB; });
    EXPECT_EQ(events_.Count(twk::cEventTaskManagerRemoveJob), 1u);
    EXPECT_EQ(twk_test::g_liveJobs.load(), 1);  // folder B's parked job was let go; folder A's stays
    manager_.RemoveJob([&](TwkXJob* job) { return job->GetTag() == &folderA; });
    EXPECT_EQ(twk_test::g_liveJobs.load(), 0);
}

TEST_F(TaskManagerTest, ParkedJobIsQueuedAgainOnceItCanResume)
{
    manager_.Start(1);
    std::atomic<bool> ready{false};
    FnJob* parked = FnJob::New([](FnJob& j) {
        j.SetResult(j.runs.load() == 1 ? TWK_E_JOB_DEPENDS : S_OK);
        return 0;
    });
    parked->canResume = [&] { return ready.load(); };
    parked->AddRef();  // the test watches it after the manager is done with it
    Push(parked);
    ASSERT_TRUE(twk_test::WaitFor([&] { return events_.Count(twk::cEventTaskManagerSuspendJob) == 1; }));
    EXPECT_EQ(parked->GetState(), twk::kJobStateSuspended);
    EXPECT_EQ(parked->Wait(0, 0), TWK_JOB_WAIT_TIMEOUT);  // parked is not done

    // An unrelated pool job ends while it still cannot resume: it stays parked.
    // The test's own reference is taken before the push: the job may run and be freed before Push returns.
    FnJob* other = FnJob::New();
    other->AddRef();
    Push(other);
    ASSERT_EQ(other->Wait(0, 5000), S_OK);
    ASSERT_TRUE(twk_test::WaitFor([&] { return manager_.GetRunningJobCount() == 0; }));
    EXPECT_EQ(parked->runs.load(), 1);
    other->Release();

    ready = true;
    const size_t pushes = events_.Count(twk::cEventTaskManagerPushJob);
    Push(FnJob::New());
    ASSERT_TRUE(twk_test::WaitFor([&] { return parked->runs.load() == 2 && parked->GetState() == twk::kJobStateDone; }));
    EXPECT_EQ(events_.Count(twk::cEventTaskManagerSuspendJob), 1u);  // parked exactly once
    EXPECT_EQ(events_.Count(twk::cEventTaskManagerResumeJob), 1u);
    const auto codes = events_.Codes();
    auto resumed = std::find(codes.begin(), codes.end(), twk::cEventTaskManagerResumeJob);
    ASSERT_NE(resumed, codes.end());
    EXPECT_NE(std::find(resumed, codes.end(), twk::cEventTaskManagerPushJob), codes.end());  // 453, then 450
    EXPECT_EQ(events_.Count(twk::cEventTaskManagerPushJob), pushes + 2);
    parked->Release();
}

TEST_F(TaskManagerTest, JobWaitingForAFailedDependencyIsNotParkedForEver)
{
    manager_.Start(1);
    Gate dependencyMayEnd;
    FnJob* dependency = FnJob::New([&](FnJob& j) {
        dependencyMayEnd.Pass();
        j.SetResult(E_FAIL);  // the value it should produce never comes
        return -1;
    });
    dependency->AddRef();
    // The dependent job can go on once its dependency ended, whatever the outcome.
    FnJob* dependent = FnJob::New([&](FnJob& j) {
        j.SetResult(dependency->GetState() == twk::kJobStateDone ? S_OK : TWK_E_JOB_DEPENDS);
        return 0;
    });
    dependent->canResume = [&] { return dependency->GetState() == twk::kJobStateDone; };
    dependent->AddRef();
    Push(dependency, TwkTaskManager::kPushOndemand);  // computed on a thread of its own
    Push(dependent);
    ASSERT_TRUE(twk_test::WaitFor([&] { return events_.Count(twk::cEventTaskManagerSuspendJob) == 1; }));
    dependencyMayEnd.Open();
    // No other pool job runs: only the end of the on-demand dependency can wake it.
    ASSERT_TRUE(twk_test::WaitFor([&] { return dependent->runs.load() == 2; }));
    EXPECT_EQ(dependent->Wait(0, 5000), S_OK);
    EXPECT_EQ(dependent->GetResult(), S_OK);
    dependent->Release();
    dependency->Release();
}

TEST_F(TaskManagerTest, ParkedJobResumedWhileAnotherThreadFinishesAJob)
{
    // The pool thread asks the parked job whether it can resume while the dependency's thread is
    // inside its 404 (global event lock held) on its way to asking the parked jobs too. Neither may
    // wait for the other: the resumed job must run again.
    manager_.Start(1);
    std::atomic<twk::TwkTask*> dependencyTask{nullptr};
    Gate dependencyStarted, dependencyMayEnd;
    FnJob* dependency = FnJob::New([&](FnJob&) {
        dependencyStarted.Open();
        dependencyMayEnd.Pass();
        return 0;
    });
    dependency->AddRef();
    manager_.Connect([&](uint32_t code, void* payload) {
        auto* args = static_cast<twk::TwkTaskEventArgs*>(payload);
        if (code == twk::cEventTaskStartJob && args->job == dependency)
            dependencyTask = static_cast<twk::TwkTask*>(static_cast<twk::TwkXTaskBase*>(args->task));
    });
    Push(dependency, TwkTaskManager::kPushOndemand);
    ASSERT_TRUE(dependencyStarted.Pass());
    ASSERT_NE(dependencyTask.load(), nullptr);

    std::atomic<int> asked{0};
    FnJob* dependent = FnJob::New([&](FnJob& j) {
        j.SetResult(dependency->GetState() == twk::kJobStateDone ? S_OK : TWK_E_JOB_DEPENDS);
        return 0;
    });
    dependent->canResume = [&] {
        if (asked++ == 0) {
            // Asked right after parking: let the dependency end and hold on until its thread
            // raises 404 (its task's run state drops to 0 under the global event lock).
            dependencyMayEnd.Open();
            twk_test::WaitFor([&] { return dependencyTask.load()->GetRunState() == 0; });
        }
        return dependency->GetState() == twk::kJobStateDone;
    };
    dependent->AddRef();
    Push(dependent);
    ASSERT_TRUE(twk_test::WaitFor([&] { return dependent->runs.load() == 2; }));
    EXPECT_EQ(dependent->Wait(0, 5000), S_OK);
    EXPECT_EQ(dependent->GetResult(), S_OK);
    EXPECT_EQ(events_.Count(twk::cEventTaskManagerResumeJob), 1u);
    dependent->Release();
    dependency->Release();
}

TEST_F(TaskManagerTest, RemoveJobWhileAReceiverPushesAJob)
{
    // A receiver of a job event (global event lock held) pushes a follow-up job while RemoveJob is
    // taking jobs out: the removal announcement must not wait for that receiver, nor it for the queue.
    manager_.Start(0);  // queued jobs stay queued
    FnJob* queued = Push(FnJob::New());
    std::atomic<bool> pushing{false};
    FnJob* followUp = FnJob::New();
    FnJob* first = FnJob::New();
    first->Connect([&](uint32_t code, void*) {
        if (code != twk::cEventJobFinish) return;
        pushing = true;
        manager_.PushJobToQueue(followUp, 0);
    });
    first->AddRef();
    Push(first, TwkTaskManager::kPushOndemand);
    manager_.RemoveJob([&](TwkXJob* job) {
        // Under the queue mutex: wait until the receiver is on its way to the queue.
        return job == queued && twk_test::WaitFor([&] { return pushing.load(); });
    });
    EXPECT_EQ(first->Wait(0, 5000), S_OK);
    ASSERT_TRUE(twk_test::WaitFor([&] { return manager_.GetQueuedJobs().size() == 1; }));
    EXPECT_EQ(manager_.GetQueuedJobs(), (std::vector<TwkXJob*>{followUp}));
    EXPECT_EQ(events_.Count(twk::cEventTaskManagerRemoveJob), 1u);
    followUp->Release();
    first->Release();
}

TEST_F(TaskManagerTest, OndemandTaskIsRemovedOnTheUiThreadAfterItsEnd)
{
    manager_.Start(0);  // no pool: pooled jobs stay queued, on-demand jobs still run
    ASSERT_TRUE(manager_.CreateMsgWnd(0));
    EXPECT_EQ(manager_.GetMsgWnd()->GetControlId(), 422u);
    std::vector<WPARAM> finished;
    manager_.GetMsgWnd()->Connect([&](uint32_t code, void* payload) {
        if (code == twk::cMsgTaskFinish) finished.push_back(static_cast<twk::TwkMsgRecord*>(payload)->wParam);
    });
    FnJob* pooled = Push(FnJob::New());
    FnJob* job = FnJob::New();
    job->AddRef();
    Push(job, TwkTaskManager::kPushOndemand);
    ASSERT_EQ(job->Wait(0, 5000), S_OK);
    EXPECT_NE(job->runThread, std::this_thread::get_id());
    ASSERT_TRUE(twk_test::WaitFor([&] { return events_.Count(twk::cEventTaskFinish) == 1; }));
    EXPECT_EQ(manager_.GetOndemandTaskCount(), 1u);  // only the user-interface thread removes it
    ASSERT_TRUE(twk_test::PumpUntil([&] { return manager_.GetOndemandTaskCount() == 0; }));
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_NE(finished[0], 0u);
    EXPECT_EQ(pooled->runs.load(), 0);
    EXPECT_EQ(manager_.GetQueuedJobs(), (std::vector<TwkXJob*>{pooled}));
    EXPECT_EQ(events_.Codes().front(), twk::cEventTaskManagerPushJob);
    job->Release();
}

TEST_F(TaskManagerTest, TermOfANeverStartedManagerLogsNothing)
{
    EXPECT_TRUE(manager_.Term());
    EXPECT_TRUE(Log().empty());
    FnJob* job = FnJob::New();
    manager_.PushJobToQueue(job, 0);                              // no queue yet: dropped, its reference given back
    manager_.PushJobToQueue(job, TwkTaskManager::kPushOndemand);  // no task is made
    EXPECT_EQ(job->runs.load(), 0);
    EXPECT_EQ(job->Release(), 0);
    // Neither drop is announced as a push, and each one is said in the log.
    EXPECT_EQ(events_.Count(twk::cEventTaskManagerPushJob), 0u);
    const auto log = Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].find(u"the job is not run"), std::u16string::npos);
    EXPECT_NE(log[1].find(u"the on-demand job is not run"), std::u16string::npos);
}

TEST_F(TaskManagerTest, ShutDownEndsInOrderWithNoThreadLeft)
{
    manager_.Start(2);
    ASSERT_TRUE(manager_.CreateMsgWnd(0));
    std::atomic<int> cancelled{0};
    std::mutex tidsLock;
    std::set<uint32_t> tids;  // the threads of both pool tasks and both on-demand tasks
    auto cooperative = [&](FnJob& j) {
        {
            std::lock_guard l(tidsLock);
            tids.insert(platform::CurrentThreadId());
        }
        if (j.WaitForCancel(10000)) ++cancelled;
        return 0;
    };
    for (int i = 0; i < 2; ++i) Push(FnJob::New(cooperative), TwkTaskManager::kPushOndemand);
    for (int i = 0; i < 2; ++i) Push(FnJob::New(cooperative));
    std::atomic<int> queuedRan{0};
    for (int i = 0; i < 50; ++i) Push(FnJob::New([&](FnJob&) {
        ++queuedRan;
        return 0;
    }));
    // A job counts as running before its body has noted its thread: wait for both.
    std::set<uint32_t> running;
    ASSERT_TRUE(twk_test::WaitFor([&] {
        std::lock_guard l(tidsLock);
        running = tids;
        return manager_.GetRunningJobCount() == 4 && running.size() == 4u;
    }));
    for (uint32_t tid : running) EXPECT_TRUE(ThreadAlive(tid)) << tid;

    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(manager_.Term());
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));
    EXPECT_EQ(cancelled.load(), 4);
    EXPECT_EQ(Log(), (std::vector<std::u16string>{
                         u"error:log:TwkTaskManager.Term: CancelOndemandTask...",
                         u"error:log:TwkTaskManager.Term: WaitOndemandTask...",
                         u"error:log:TwkTaskManager.Term: CancelWorkerTask...",
                         u"error:log:TwkTaskManager.Term: TermTaskPool...",
                         u"error:log:TwkTaskManager.Term: complete.",
                     }));
    EXPECT_FALSE(manager_.IsStarted());
    EXPECT_EQ(manager_.GetMsgWnd(), nullptr);
    EXPECT_EQ(manager_.GetOndemandTaskCount(), 0u);
    EXPECT_EQ(manager_.GetWorkerTaskCount(), 0u);
    EXPECT_TRUE(twk_test::WaitFor([&] {
        return std::none_of(running.begin(), running.end(), ThreadAlive);
    },
                                  std::chrono::seconds(30)));
    EXPECT_EQ(queuedRan.load(), 0);                                            // no queued job starts once the exit began
    twk_test::PumpUntil([] { return false; }, std::chrono::milliseconds(20));  // late 32808s go nowhere
}

TEST_F(TaskManagerTest, AThreadThatIgnoresCancelDoesNotHangTheExit)
{
    manager_.Start(0);
    manager_.SetThreadEndLimit(50);
    Gate release, started;
    FnJob* stubborn = FnJob::New([&](FnJob&) {
        started.Open();
        release.Pass();  // ignores its cancel
        return 0;
    });
    stubborn->AddRef();
    Push(stubborn, TwkTaskManager::kPushOndemand);
    ASSERT_TRUE(started.Pass());
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(manager_.Term());
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    const auto log = Log();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::u16string& l) {
        return l.find(u"did not end") != std::u16string::npos;
    }));
    release.Open();
    EXPECT_EQ(stubborn->Wait(0, 5000), S_OK);  // it finishes later without touching the manager
    stubborn->Release();
    // The left-behind thread gives its job back when the job finally returns.
    EXPECT_TRUE(twk_test::WaitFor([] { return twk_test::g_liveJobs.load() == 0; }));
}

TEST_F(TaskManagerTest, AThreadLeftAtTheExitReachesTheManagerNoMore)
{
    // The thread that ignored its cancel ends after the manager was started anew: its job's end
    // belongs to the ended run, not to the new one.
    manager_.Start(0);
    manager_.SetThreadEndLimit(50);
    Gate release, started;
    FnJob* stubborn = FnJob::New([&](FnJob&) {
        started.Open();
        release.Pass();
        return 0;
    });
    stubborn->AddRef();
    Push(stubborn, TwkTaskManager::kPushOndemand);
    ASSERT_TRUE(started.Pass());
    EXPECT_TRUE(manager_.Term());
    manager_.Start(0);
    const size_t finishedBefore = events_.Count(twk::cEventTaskFinishJob);
    const int32_t runningBefore = manager_.GetRunningJobCount();
    release.Open();
    EXPECT_EQ(stubborn->Wait(0, 5000), S_OK);
    stubborn->Release();
    EXPECT_TRUE(twk_test::WaitFor([] { return twk_test::g_liveJobs.load() == 0; }));  // its thread is done with it
    EXPECT_EQ(events_.Count(twk::cEventTaskFinishJob), finishedBefore);
    EXPECT_EQ(manager_.GetRunningJobCount(), runningBefore);
}

TEST_F(TaskManagerTest, TheExitWaitsForAThreadItLeavesWhileTheThreadIsInsideTheManager)
{
    // A finishing on-demand job asks the parked job whether it can resume, and the question hangs.
    // The exit gives up on that thread, but lets go of the manager only once the question returned:
    // until then the thread runs the manager's code.
    manager_.Start(0);
    manager_.SetThreadEndLimit(50);
    std::atomic<int> questions{0};
    std::atomic<bool> answered{false};
    Gate asked, answer;
    FnJob* parked = FnJob::New([](FnJob& j) {
        j.SetResult(TWK_E_JOB_DEPENDS);
        return 0;
    });
    parked->canResume = [&] {
        if (++questions == 1) return false;  // right after parking
        asked.Open();
        answer.Pass(20000);
        answered = true;
        return false;
    };
    Push(parked, TwkTaskManager::kPushOndemand);
    ASSERT_TRUE(twk_test::WaitFor([&] { return questions.load() == 1; }));
    Push(FnJob::New(), TwkTaskManager::kPushOndemand);
    ASSERT_TRUE(asked.Pass());
    std::thread opener([&] {
        twk_test::WaitFor([&] {
            const auto log = Log();
            return std::find(log.begin(), log.end(), u"error:log:TwkTaskManager.Term: WaitOndemandTask...") != log.end();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // far beyond the thread-end limit
        answer.Open();
    });
    EXPECT_TRUE(manager_.Term());
    EXPECT_TRUE(answered.load());
    opener.join();
    EXPECT_TRUE(twk_test::WaitFor([] { return twk_test::g_liveJobs.load() == 0; }));
}

TEST_F(TaskManagerTest, PoolSizeIsBounded)
{
    manager_.Start(100000);
    EXPECT_EQ(manager_.GetWorkerTaskCount(), size_t(TwkTaskManager::kMaxWorkerTaskCount));
}

}  // namespace
