/*
 * Runs small bodies on Thread objects and checks when they start, pause and end. A thread is
 * created parked; Resume lets it go, and Wait tells an end from a timeout. The bodies report
 * through atomics and events captured by reference.
 */
#include "platform/thread/thread.h"

#include <atomic>
#include <stdexcept>

#include <sys/resource.h>

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(ThreadTest, BodyRunsOnlyAfterResume)
{
    std::atomic<bool> ran{false};
    std::atomic<uint32_t> seenId{0};
    auto t = Thread::CreateSuspended([&]() -> uint32_t {
        ran = true;
        seenId = CurrentThreadId();
        return 7;
    });
    ASSERT_NE(t, nullptr);
    EXPECT_NE(t->Id(), 0u);
    // The timeout proves the thread is still parked; the flag alone could be false because the
    // body had not been scheduled yet.
    EXPECT_EQ(t->Wait(50), WAIT_TIMEOUT);
    EXPECT_FALSE(ran.load());
    t->Resume();
    ASSERT_EQ(t->Wait(5000), WAIT_OBJECT_0);
    EXPECT_TRUE(ran.load());
    EXPECT_TRUE(t->IsFinished());
    EXPECT_EQ(t->ExitCode(), 7u);
    EXPECT_EQ(seenId.load(), t->Id());
}

TEST(ThreadTest, ThreadDestroyedBeforeResumeNeverRuns)
{
    // Declared outside the inner scope, so it outlives the Thread and can be read after its
    // destruction.
    std::atomic<bool> ran{false};
    {
        auto t = Thread::CreateSuspended([&]() -> uint32_t {
            ran = true;
            return 0;
        });
        ASSERT_NE(t, nullptr);
    }
    EXPECT_FALSE(ran.load());
}

TEST(ThreadTest, ResumeBeforeSelfSuspensionIsKept)
{
    auto started = Event::Make(true, false);
    auto gate = Event::Make(true, false);
    std::unique_ptr<Thread> t;
    t = Thread::CreateSuspended([&]() -> uint32_t {
        started->Set();
        WaitOne(gate.get(), 5000);
        Thread::SuspendCurrent();  // the permit given while it waited at the gate lets it through
        return 1;
    });
    ASSERT_NE(t, nullptr);
    t->Resume();
    ASSERT_EQ(WaitOne(started.get(), 5000), WAIT_OBJECT_0);
    // This Resume must come before the gate opens, so that it surely precedes the body's own
    // suspension.
    t->Resume();
    gate->Set();
    EXPECT_EQ(t->Wait(5000), WAIT_OBJECT_0);
}

TEST(ThreadTest, SuspendedThreadContinuesAtTheNextResume)
{
    std::atomic<int> step{0};
    auto paused = Event::Make(false, false);
    std::unique_ptr<Thread> t = Thread::CreateSuspended([&]() -> uint32_t {
        step = 1;
        paused->Set();
        Thread::SuspendCurrent();
        step = 2;
        return 0;
    });
    t->Resume();
    ASSERT_EQ(WaitOne(paused.get(), 5000), WAIT_OBJECT_0);
    // The body has signalled but has not ended, so it is held in SuspendCurrent with step still 1.
    EXPECT_EQ(t->Wait(30), WAIT_TIMEOUT);
    EXPECT_EQ(step.load(), 1);
    t->Resume();
    ASSERT_EQ(t->Wait(5000), WAIT_OBJECT_0);
    EXPECT_EQ(step.load(), 2);
    EXPECT_FALSE(Thread::SuspendCurrent());  // not one of ours
}

TEST(ThreadTest, RunsAtLowerPriority)
{
    const int processNice = getpriority(PRIO_PROCESS, 0);
    // -100 lies outside the nice range, so a body that never ran cannot pass.
    std::atomic<int> nice{-100};
    auto t = Thread::CreateSuspended([&]() -> uint32_t {
        nice = getpriority(PRIO_PROCESS, CurrentThreadId());
        return 0;
    });
    t->Resume();
    ASSERT_EQ(t->Wait(5000), WAIT_OBJECT_0);
    // Nice values stop at 19: a process at 0 gives 10, one at 12 gives 19 and not 22.
    EXPECT_EQ(nice.load(), std::min(19, processNice + 10));
}

TEST(ThreadTest, ExceptionFromTheBodyEndsOnlyTheThread)
{
    auto t = Thread::CreateSuspended([]() -> uint32_t { throw std::runtime_error("boom"); });
    t->Resume();
    ASSERT_EQ(t->Wait(5000), WAIT_OBJECT_0);
    // An escaped exception is turned into this exit code, and Wait still reports a normal end.
    EXPECT_EQ(t->ExitCode(), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace platform
