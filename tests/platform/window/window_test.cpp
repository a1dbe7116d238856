#include "platform/window/window.h"

#include "support/test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

namespace {

// Records what reaches its procedure; answers msg + wParam so results can be checked.
class RecordingWindow : public platform::Window {
public:
    struct Msg {
        UINT msg;
        WPARAM w;
        LPARAM l;
        bool onOwnThread;
    };
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        got.push_back({msg, w, l, std::this_thread::get_id() == owner});
        return static_cast<LRESULT>(msg + w);
    }
    std::vector<Msg> got;
    std::thread::id owner = std::this_thread::get_id();
};

TEST(Window, PostAndSendReachTheProcedureOnItsThread)
{
    RecordingWindow w;
    w.SetControlId(422);
    EXPECT_EQ(w.GetControlId(), 422u);
    ASSERT_NE(w.GetHandle(), 0u);
    EXPECT_TRUE(platform::IsWindow(w.GetHandle()));

    // A pointer-sized parameter travels unchanged.
    const auto big = static_cast<WPARAM>(0xF00D00000000BEEFull);
    EXPECT_TRUE(platform::PostMessage(w.GetHandle(), WM_APP + 1, big, -7));
    EXPECT_TRUE(w.got.empty());  // a post never runs before the loop does
    ASSERT_TRUE(twk_test::PumpUntil([&] { return w.got.size() == 1; }));
    EXPECT_EQ(w.got[0].msg, WM_APP + 1);
    EXPECT_EQ(w.got[0].w, big);
    EXPECT_EQ(w.got[0].l, -7);

    // Sending on the window's thread is a direct, synchronous call.
    EXPECT_EQ(platform::SendMessage(w.GetHandle(), 5, 6, 0), 11);
    ASSERT_EQ(w.got.size(), 2u);

    // From another thread the sender waits until the window's thread has run the procedure.
    auto sent = std::async(std::launch::async, [&] { return platform::SendMessage(w.GetHandle(), 100, 1, 0); });
    ASSERT_TRUE(twk_test::PumpUntil([&] { return w.got.size() == 3; }));
    EXPECT_EQ(sent.get(), 101);
    EXPECT_TRUE(w.got[2].onOwnThread);

    EXPECT_EQ(platform::SendMessage(0, 1, 2, 3), 0);
    EXPECT_FALSE(platform::PostMessage(0, 1, 2, 3));
}

TEST(Window, HandlesAreNeverReusedAndDeadHandlesDropMessages)
{
    platform::WindowHandle old;
    {
        RecordingWindow w;
        old = w.GetHandle();
        EXPECT_TRUE(platform::PostMessage(old, WM_APP, 0, 0));  // queued, then discarded with the window
    }
    EXPECT_FALSE(platform::IsWindow(old));
    EXPECT_FALSE(platform::PostMessage(old, WM_APP, 0, 0));
    EXPECT_EQ(platform::SendMessage(old, WM_APP, 1, 0), 0);
    RecordingWindow next;
    EXPECT_GT(next.GetHandle(), old);
    twk_test::PumpUntil([] { return false; }, std::chrono::milliseconds(20));  // the discarded post goes nowhere
    EXPECT_TRUE(next.got.empty());
}

TEST(Window, PostsFromSeveralThreadsKeepPerThreadOrder)
{
    constexpr int kThreads = 4;
    constexpr int kEach = 2500;
    RecordingWindow w;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) EXPECT_TRUE(platform::PostMessage(w.GetHandle(), WM_APP, t, i));
        });
    ASSERT_TRUE(twk_test::PumpUntil([&] { return w.got.size() == kThreads * kEach; }));
    for (auto& p : posters) p.join();
    std::vector<LPARAM> next(kThreads, 0);
    for (const auto& m : w.got) {
        ASSERT_TRUE(m.onOwnThread);
        ASSERT_EQ(m.l, next[m.w]) << "thread " << m.w;
        ++next[m.w];
    }
}

// A worker hands its result over by pointer in a message, as the jobs do: what it wrote before the
// post is what the window's thread reads and frees (under ThreadSanitizer: with no report).
TEST(Window, WhatAPosterWroteBeforeItsPostIsWhatTheWindowReads)
{
    struct Result {
        std::vector<int> values;
    };
    class ReadingWindow : public platform::Window {
    public:
        LRESULT WindowProc(UINT, WPARAM w, LPARAM) override
        {
            std::unique_ptr<Result> r(reinterpret_cast<Result*>(w));
            sums.push_back(std::accumulate(r->values.begin(), r->values.end(), 0));
            return 0;
        }
        std::vector<int> sums;
    } w;
    constexpr int kPosts = 50;
    std::thread worker([&] {
        for (int i = 1; i <= kPosts; ++i) {
            auto r = std::make_unique<Result>();
            r->values.assign(i, i);
            if (platform::PostMessage(w.GetHandle(), WM_APP, reinterpret_cast<WPARAM>(r.get()), 0)) r.release();
        }
    });
    ASSERT_TRUE(twk_test::PumpUntil([&] { return w.sums.size() == kPosts; }));
    worker.join();
    for (int i = 1; i <= kPosts; ++i) EXPECT_EQ(w.sums[i - 1], i * i);
}

TEST(Window, WorkerPostingWhileTheWindowIsDestroyedIsDroppedSafely)
{
    auto w = std::make_unique<RecordingWindow>();
    const auto handle = w->GetHandle();
    std::atomic<int> accepted{0};
    std::atomic<bool> refused{false};
    std::thread worker([&] {
        while (platform::PostMessage(handle, WM_APP, 0, 0)) ++accepted;
        refused = true;
        // Every later post is refused as well.
        for (int i = 0; i < 100; ++i) EXPECT_FALSE(platform::PostMessage(handle, WM_APP, 0, 0));
    });
    ASSERT_TRUE(twk_test::PumpUntil([&] { return w->got.size() > 100; }));
    w.reset();  // messages still queued for it are discarded, never delivered
    worker.join();
    EXPECT_TRUE(refused);
    EXPECT_GT(accepted.load(), 100);
    twk_test::PumpUntil([] { return false; }, std::chrono::milliseconds(20));
}

TEST(Window, SenderIsReleasedWhenTheWindowGoesAwayFirst)
{
    auto w = std::make_unique<RecordingWindow>();
    const auto handle = w->GetHandle();
    std::promise<void> started;
    auto sent = std::async(std::launch::async, [&] {
        started.set_value();
        return platform::SendMessage(handle, 9, 9, 0);
    });
    started.get_future().wait();
    // Give the sender time to queue its message, without running the loop.
    for (int i = 0; i < 50 && sent.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready; ++i) {
    }
    w.reset();
    EXPECT_EQ(sent.get(), 0);
}

}  // namespace

namespace {

TEST(Window, CrossThreadSendsAreRefusedInsideANoSendScopeOnly)
{
    RecordingWindow w;
    const uint64_t refusedBefore = platform::RefusedCrossThreadSends();
    auto refused = std::async(std::launch::async, [&] {
        platform::EnterNoCrossThreadSend();
        platform::EnterNoCrossThreadSend();  // nested
        platform::LeaveNoCrossThreadSend();
        const LRESULT r = platform::SendMessage(w.GetHandle(), 100, 1, 0);  // must not wait
        platform::LeaveNoCrossThreadSend();
        return r;
    });
    ASSERT_EQ(refused.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(refused.get(), 0);
    EXPECT_EQ(platform::RefusedCrossThreadSends(), refusedBefore + 1);
    EXPECT_TRUE(w.got.empty());

    // On the window's own thread the scope changes nothing; after Leave a worker's send waits again.
    platform::EnterNoCrossThreadSend();
    EXPECT_EQ(platform::SendMessage(w.GetHandle(), 5, 6, 0), 11);
    platform::LeaveNoCrossThreadSend();
    auto sent = std::async(std::launch::async, [&] { return platform::SendMessage(w.GetHandle(), 100, 1, 0); });
    ASSERT_TRUE(twk_test::PumpUntil([&] { return w.got.size() == 2; }));
    EXPECT_EQ(sent.get(), 101);
}

}  // namespace
