/*
 * Takes a qzMfcThread subclass through starting, suspending, resuming and ending. The Worker sets
 * roundDone after each round, and the test waits for that event before it looks at the round
 * count. Waits that are expected to time out show that a suspended thread has not ended.
 */
#include "thread/qzMfcThread.h"

#include <atomic>

#include <gtest/gtest.h>

#include "platform/sync/waitable.h"

namespace libqz {
namespace {

// Runs `rounds` rounds, suspending itself after each one but the last.
class Worker : public qzMfcThread {
public:
    explicit Worker(int rounds) : rounds_(rounds) {}
    uint32_t Run() override
    {
        for (int i = 1; i <= rounds_; ++i) {
            done = i;
            roundDone->Set();
            if (i < rounds_)
                SuspendThread();
        }
        return 40 + rounds_;
    }
    std::atomic<int> done{0};
    std::shared_ptr<platform::Event> roundDone = platform::Event::Make(false, false);

private:
    int rounds_;
};

TEST(MfcThreadTest, StartsSuspendedAndRunsOneRoundPerResume)
{
    Worker w(2);
    EXPECT_EQ(w.WaitForEnd(0), WAIT_FAILED);  // not started
    ASSERT_TRUE(w.BeginThread());
    EXPECT_FALSE(w.BeginThread());
    EXPECT_NE(w.GetThreadId(), 0u);
    EXPECT_EQ(w.WaitForEnd(30), WAIT_TIMEOUT);
    EXPECT_EQ(w.done.load(), 0);

    w.ResumeThread();
    ASSERT_EQ(platform::WaitOne(w.roundDone.get(), 5000), WAIT_OBJECT_0);
    EXPECT_EQ(w.WaitForEnd(20), WAIT_TIMEOUT);
    EXPECT_EQ(w.done.load(), 1);

    w.ResumeThread();
    // The thread handle is signalled when the thread ends. Its exit code is what Run returned: 40
    // + 2 rounds = 42.
    ASSERT_EQ(platform::WaitOne(w.GetThreadHandle(), 5000), WAIT_OBJECT_0);
    EXPECT_EQ(w.done.load(), 2);
    EXPECT_EQ(w.GetExitCode(), 42u);
}

TEST(MfcThreadTest, ObjectDestroyedBeforeResumeNeverRuns)
{
    auto* w = new Worker(1);
    ASSERT_TRUE(w->BeginThread());
    // This second owner keeps the event alive after the worker is deleted, so it can still be
    // waited on.
    auto roundDone = w->roundDone;
    delete w;
    EXPECT_EQ(platform::WaitOne(roundDone.get(), 20), WAIT_TIMEOUT);
}

}  // namespace
}  // namespace libqz
