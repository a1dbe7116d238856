// Queued posts to a message window: every message arrives once, in each poster's order, on the
// window's thread under the global event lock, however the wake-ups fall; nothing arrives once the
// window is gone.

#include "core/tasks/TwkMsgQueue.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "support/test_util.h"
#include "core/base/TwkCodes.h"
#include "core/base/TwkEventLock.h"
#include "core/tasks/TwkMsgWnd.h"

namespace {

using namespace std::chrono_literals;
using twk::TwkMsgQueue;
using twk::TwkMsgRecord;
using twk::TwkMsgWnd;

struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool ok;  // on the window's thread, under the global event lock
};

class MsgQueueTest : public ::testing::Test {
protected:
    void SetUp() override { Open(); }
    void Open()
    {
        wnd_ = std::make_unique<TwkMsgWnd>();
        wnd_->Create(0, twk::kMsgWndIdViewServer);
        wnd_->Connect([this](uint32_t code, void* payload) {
            auto* r = static_cast<TwkMsgRecord*>(payload);
            seen_.push_back({r->message, r->wParam, r->lParam,
                             std::this_thread::get_id() == ui_ && twk::g_csEvent.IsHeldByCurrentThread()});
            if (onMessage_) onMessage_(*r);
        });
        wnd_->AttachQueue(&queue_);
    }
    // Whether seen_ holds exactly poster t's 0..count-1 in order for every poster (wParam = t).
    ::testing::AssertionResult EachInOrder(size_t posters, LPARAM count)
    {
        std::vector<LPARAM> next(posters, 0);
        for (size_t i = 0; i < seen_.size(); ++i) {
            const Seen& s = seen_[i];
            if (!s.ok) return ::testing::AssertionFailure() << "message " << i << " off the window's thread or lock";
            if (s.wParam >= posters || s.lParam != next[s.wParam])
                return ::testing::AssertionFailure() << "message " << i << " from " << s.wParam << " is " << s.lParam;
            ++next[s.wParam];
        }
        for (size_t t = 0; t < posters; ++t)
            if (next[t] != count) return ::testing::AssertionFailure() << "poster " << t << " got " << next[t];
        return ::testing::AssertionSuccess();
    }

    TwkMsgQueue queue_;  // outlives the window
    std::unique_ptr<TwkMsgWnd> wnd_;
    std::vector<Seen> seen_;
    std::function<void(TwkMsgRecord&)> onMessage_;
    std::thread::id ui_ = std::this_thread::get_id();
};

// Posters at random paces, some posts urgent, while the window's thread pumps: nothing lost, nothing
// doubled, each poster's order kept; direct posts to the window still arrive beside the queue.
TEST_F(MsgQueueTest, ManyPostersAtRandomPacesArriveCompleteAndInOrder)
{
    constexpr size_t kPosters = 6;
    constexpr LPARAM kEach = 5000;
    std::atomic<int> running{kPosters};
    std::vector<std::thread> posters;
    for (size_t t = 0; t < kPosters; ++t)
        posters.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(t) * 7919u + 1u);
            for (LPARAM i = 0; i < kEach; ++i) {
                const unsigned roll = random() % 1000;
                ASSERT_TRUE(queue_.Post(twk::cMsgDocCreateItem, t, i, roll < 5));
                if (roll < 20) std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
                else if (roll < 200) std::this_thread::yield();
            }
            --running;
        });
    int direct = 0;
    while (running > 0) {
        if (platform::PostMessage(wnd_->GetHandle(), twk::cMsgDocUpdateItem, kPosters, direct)) ++direct;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    for (auto& p : posters) p.join();
    const size_t total = kPosters * kEach + direct;
    ASSERT_TRUE(twk_test::PumpUntil([&] { return seen_.size() >= total; }, 60s));
    twk_test::PumpUntil([] { return false; }, 50ms);
    ASSERT_EQ(seen_.size(), total);
    // The direct posts go their own way: check them apart, in their own order.
    std::vector<Seen> queued, directSeen;
    for (const Seen& s : seen_) (s.message == twk::cMsgDocUpdateItem ? directSeen : queued).push_back(s);
    for (size_t i = 0; i < directSeen.size(); ++i) ASSERT_EQ(directSeen[i].lParam, static_cast<LPARAM>(i));
    seen_ = queued;
    EXPECT_TRUE(EachInOrder(kPosters, kEach));
    EXPECT_LE(queue_.WakeCount(), static_cast<uint64_t>(kPosters * kEach));
}

// A burst posted before the window's thread looks is one wake-up; while the burst goes on the
// window's thread looks again by itself, and an urgent post wakes it at once. The pause is long
// here so that a slow machine cannot end the lingering between two steps of the check.
TEST_F(MsgQueueTest, ABurstIsOneWakeUpAndAnUrgentPostCutsThePauseShort)
{
    constexpr auto kPause = 500ms;
    TwkMsgQueue slow(kPause);
    wnd_->AttachQueue(&slow);
    for (LPARAM i = 0; i < 1000; ++i) slow.Post(twk::cMsgDocCreateItem, 0, i);
    EXPECT_EQ(slow.WakeCount(), 1u);
    ASSERT_TRUE(twk_test::PumpUntil([&] { return seen_.size() == 1000; }));
    // Right after a delivery the queue lingers: more posts need no wake-up of their own.
    for (LPARAM i = 1000; i < 1500; ++i) slow.Post(twk::cMsgDocCreateItem, 0, i);
    EXPECT_EQ(slow.WakeCount(), 1u);
    slow.Post(twk::cMsgDocCreateItem, 0, 1500, true);
    EXPECT_EQ(slow.WakeCount(), 2u);
    ASSERT_TRUE(twk_test::PumpUntil([&] { return seen_.size() == 1501; }));
    EXPECT_TRUE(EachInOrder(1, 1501));
    // Once quiet (a pause with nothing new), the next post wakes the window again.
    twk_test::PumpUntil([] { return false; }, 3 * kPause);
    slow.Post(twk::cMsgDocCreateItem, 0, 1501);
    EXPECT_EQ(slow.WakeCount(), 3u);
    ASSERT_TRUE(twk_test::PumpUntil([&] { return seen_.size() == 1502; }));
    wnd_.reset();
}

// A receiver that runs the event loop inside a delivery (a dialog, say) while more is posted: the
// nested deliveries go on from where the outer one stood, so the order holds across both.
TEST_F(MsgQueueTest, ANestedEventLoopInAReceiverKeepsTheOrder)
{
    constexpr LPARAM kFirst = 300, kMore = 200;
    bool nested = false;
    onMessage_ = [&](TwkMsgRecord& r) {
        if (r.lParam != 10 || nested) return;
        nested = true;
        for (LPARAM i = kFirst; i < kFirst + kMore; ++i) queue_.Post(twk::cMsgDocCreateItem, 0, i, i % 50 == 0);
        twk_test::PumpUntil([&] { return seen_.size() >= static_cast<size_t>(kFirst + kMore); }, 20s);
    };
    for (LPARAM i = 0; i < kFirst; ++i) queue_.Post(twk::cMsgDocCreateItem, 0, i);
    ASSERT_TRUE(twk_test::PumpUntil([&] { return seen_.size() == static_cast<size_t>(kFirst + kMore); }, 20s));
    EXPECT_TRUE(nested);
    EXPECT_TRUE(EachInOrder(1, kFirst + kMore));
}

// The window goes while messages wait and a worker still posts: nothing is delivered after, posts
// are refused, and a new window bound to the queue gets only what is posted from then on.
TEST_F(MsgQueueTest, NothingArrivesOnceTheWindowIsGone)
{
    std::atomic<bool> stop{false};
    std::atomic<LPARAM> posted{0};
    std::thread worker([&] {
        for (LPARAM i = 0; !stop; ++i)
            if (queue_.Post(twk::cMsgDocCreateItem, 0, i)) posted = i + 1;
    });
    ASSERT_TRUE(twk_test::PumpUntil([&] { return posted > 2000 && !seen_.empty(); }, 20s));
    wnd_.reset();
    const size_t before = seen_.size();
    twk_test::PumpUntil([] { return false; }, 100ms);
    stop = true;
    worker.join();
    EXPECT_EQ(seen_.size(), before);
    EXPECT_FALSE(queue_.Post(twk::cMsgDocCreateItem, 0, 0));

    seen_.clear();
    Open();
    for (LPARAM i = 0; i < 10; ++i) queue_.Post(twk::cMsgDocCreateItem, 0, i);
    ASSERT_TRUE(twk_test::PumpUntil([&] { return seen_.size() == 10; }));
    twk_test::PumpUntil([] { return false; }, 50ms);
    EXPECT_TRUE(EachInOrder(1, 10));
}

}  // namespace
