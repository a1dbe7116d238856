/*
 * Checks that a Wnd routes sent messages, posted messages and timer ticks to its virtual handlers,
 * and that nothing arrives once the window is gone. A recording subclass writes each delivery into
 * a log owned by the test, and the tests compare that log with what was sent. Posts and ticks need
 * the event loop, so the tests pump it; a direct send answers at once.
 */
#include "platform/window/wnd.h"

#include "support/test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using platform::Wnd;

// Messages and timer ticks share one record so that a single log keeps their relative order.
struct Delivery {
    UINT msg;  // 0: a timer tick, with the timer's id in w
    WPARAM w;
    LPARAM l;
    bool onUiThread;
};

// Records into a log the test owns, so deliveries after the window is gone would still be seen.
class RecordingWnd : public Wnd {
public:
    // Only a reference is kept, so the log has to be declared before the window and outlive it.
    explicit RecordingWnd(std::vector<Delivery>& log) : log_(log) {}
    UINT handledUpTo = WM_APP + 100;  // messages above are left to the default

protected:
    // Logs before the limit is checked, so a message left to the default is recorded too. A
    // handled one answers twice its w, for example 21 gives 42.
    bool OnMessage(UINT msg, WPARAM w, LPARAM l, LRESULT& result) override
    {
        log_.push_back({msg, w, l, platform::IsUiThread()});
        if (msg > handledUpTo) return false;
        result = static_cast<LRESULT>(w) * 2;
        return true;
    }
    // A handled message answers an even number, so -1 can only have come from here.
    LRESULT DefWindowProc(UINT, WPARAM, LPARAM) override { return -1; }
    void OnTimer(uintptr_t id) override { log_.push_back({0, id, 0, platform::IsUiThread()}); }

private:
    std::vector<Delivery>& log_;
};

TEST(Wnd, SendRunsTheMessageMapNowAndUnhandledMessagesTakeTheDefault)
{
    std::vector<Delivery> log;
    RecordingWnd w(log);
    EXPECT_EQ(w.Send(WM_APP + 1, 21, 0), 42);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(w.Send(WM_APP + 101, 5, 0), -1);
    // Through the handle the same map answers.
    EXPECT_EQ(platform::SendMessage(w.GetSafeHwnd(), WM_APP + 2, 3, 0), 6);
    // The unhandled message counts as well: two handled and one passed to the default.
    EXPECT_EQ(log.size(), 3u);
}

TEST(Wnd, WorkerPostsArriveOnTheUiThreadInOrderAndStopWithTheWindow)
{
    std::vector<Delivery> log;
    auto w = std::make_unique<RecordingWnd>(log);
    const platform::WindowHandle token = w->GetSafeHwnd();
    std::atomic<int> accepted{0};
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        // A worker keeps the token, never the pointer.
        for (LPARAM i = 0; !stop; ++i) {
            // The first refusal ends the loop, so the numbers in l run from 0 without a gap.
            if (!platform::PostMessage(token, WM_APP + 1, 7, i)) break;
            ++accepted;
        }
        for (int i = 0; i < 50; ++i) EXPECT_FALSE(platform::PostMessage(token, WM_APP + 1, 7, -1));
    });
    ASSERT_TRUE(twk_test::PumpUntil([&] { return log.size() >= 50; }));
    w.reset();  // posts still queued are dropped with the window
    // Deliveries run on this thread, so the log can't grow between the reset and this line.
    const size_t delivered = log.size();
    worker.join();
    // The condition never holds, so this runs the loop for the whole 50 ms and gives any stray
    // post time to show up.
    twk_test::PumpUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(log.size(), delivered);
    // Posts dropped with the window were accepted but not delivered, so accepted may be larger. It
    // is read after the join, when the worker no longer counts.
    EXPECT_GE(accepted.load(), static_cast<int>(delivered));
    for (size_t i = 0; i < log.size(); ++i) {
        ASSERT_TRUE(log[i].onUiThread);
        ASSERT_EQ(log[i].l, static_cast<LPARAM>(i));
    }
    EXPECT_FALSE(platform::IsWindow(token));
}

// A queued post and a running 1 ms timer are both pending when the window is destroyed, and
// neither may arrive. The C++ object lives on, and its Post and SetTimer then report failure.
TEST(Wnd, DestroyWindowEndsPostsBeforeTheObjectGoes)
{
    std::vector<Delivery> log;
    RecordingWnd w(log);
    ASSERT_TRUE(w.Post(WM_APP + 2, 1, 0));
    w.SetTimer(1, 1);
    w.DestroyWindow();
    EXPECT_EQ(w.GetSafeHwnd(), 0u);
    EXPECT_FALSE(w.Post(WM_APP + 2, 1, 0));
    EXPECT_EQ(w.SetTimer(1, 10), 0u);
    twk_test::PumpUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_TRUE(log.empty());
}

TEST(Wnd, TimersArriveUnderTheCallersIds)
{
    std::vector<Delivery> log;
    RecordingWnd w(log);
    EXPECT_EQ(w.SetTimer(1, 500), 1u);
    EXPECT_EQ(w.TimerInterval(1), 500);
    EXPECT_EQ(w.SetTimer(1, 5), 1u);  // restarting replaces the schedule
    EXPECT_EQ(w.TimerInterval(1), 5);
    EXPECT_EQ(w.SetTimer(0x2A, 5), 0x2Au);
    // Id 0 is refused, as 0 is also the failure result.
    EXPECT_EQ(w.SetTimer(0, 5), 0u);
    auto seen = [&](WPARAM id) {
        for (const Delivery& d : log)
            if (d.msg == 0 && d.w == id) return true;
        return false;
    };
    ASSERT_TRUE(twk_test::PumpUntil([&] { return seen(1) && seen(0x2A); }));
    for (const Delivery& d : log) {
        EXPECT_EQ(d.msg, 0u);  // ticks, never messages
        EXPECT_TRUE(d.w == 1 || d.w == 0x2A) << d.w;
    }
    EXPECT_TRUE(w.KillTimer(1));
    EXPECT_FALSE(w.KillTimer(1));
    EXPECT_EQ(w.TimerInterval(1), -1);
    EXPECT_TRUE(w.KillTimer(0x2A));
    // Clears the earlier ticks; 50 ms is ten periods of the 5 ms timers, enough for one that was
    // still running to be noticed.
    log.clear();
    twk_test::PumpUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_TRUE(log.empty());
}

}  // namespace
