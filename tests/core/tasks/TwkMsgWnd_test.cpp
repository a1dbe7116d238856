/*
 * Checks how a TwkMsgWnd turns window messages into receiver calls, both sent and posted. The
 * fixture's receiver copies each record into seen_ and then lets the test's reply_ change the live
 * one, so a test can compare what was delivered with what the sender got back. Sent messages are
 * checked right after the call, posted ones only after pumping on the test's thread.
 */
#include "core/tasks/TwkMsgWnd.h"

#include "support/test_util.h"
#include "core/base/TwkCodes.h"
#include "core/base/TwkEventLock.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using twk::TwkMsgRecord;
using twk::TwkMsgWnd;

struct Seen {
    uint32_t code;
    TwkMsgRecord record;
    bool underEventLock;
    bool onUiThread;
};

class MsgWndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wnd_.Create(0, twk::kMsgWndIdTaskManager);
        wnd_.Connect([this](uint32_t code, void* payload) {
            auto* r = static_cast<TwkMsgRecord*>(payload);
            seen_.push_back({code, *r, twk::g_csEvent.IsHeldByCurrentThread(), std::this_thread::get_id() == ui_});
            // Gets the live record by reference, so the result and handled flag set here decide
            // what SendMessage returns; the copy in seen_ keeps the old values.
            if (reply_) reply_(*r);
        });
    }
    TwkMsgWnd wnd_;
    std::vector<Seen> seen_;
    std::function<void(TwkMsgRecord&)> reply_;
    std::thread::id ui_ = std::this_thread::get_id();
};

TEST_F(MsgWndTest, RaisesTheProgramBlockOnly)
{
    EXPECT_EQ(wnd_.GetControlId(), 422u);
    reply_ = [](TwkMsgRecord& r) { r.result = 77; };
    struct Case {
        UINT msg;
        bool raised;
        LRESULT result;
    };
    // Both edges of the raised range, 32768 and 32845, with the nearest number outside each.
    const Case cases[] = {{32767, false, 0}, {32768, true, 77}, {32808, true, 77}, {32845, true, 77}, {32846, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.msg);
        seen_.clear();
        EXPECT_EQ(platform::SendMessage(wnd_.GetHandle(), c.msg, 5, -6), c.result);
        ASSERT_EQ(seen_.size(), c.raised ? 1u : 0u);
        if (!c.raised) continue;
        EXPECT_EQ(seen_[0].code, c.msg);
        EXPECT_EQ(seen_[0].record.message, c.msg);
        EXPECT_EQ(seen_[0].record.wParam, 5u);
        EXPECT_EQ(seen_[0].record.lParam, -6);
        EXPECT_EQ(seen_[0].record.result, 0);  // as built, before the receiver answered
        EXPECT_TRUE(seen_[0].record.handled);
        EXPECT_TRUE(seen_[0].underEventLock);
    }
    EXPECT_FALSE(twk::g_csEvent.IsHeldByCurrentThread());
}

TEST_F(MsgWndTest, ClearedHandledFlagGivesDefaultProcessing)
{
    reply_ = [](TwkMsgRecord& r) {
        r.result = 5;
        r.handled = false;
    };
    // The receiver's 5 is discarded with the flag cleared, so the sender gets 0.
    EXPECT_EQ(platform::SendMessage(wnd_.GetHandle(), twk::cMsgNotify, 0, 0), 0);
    EXPECT_EQ(seen_.size(), 1u);

    TwkMsgWnd lonely;  // no receiver at all
    EXPECT_EQ(platform::SendMessage(lonely.GetHandle(), twk::cMsgNotify, 0, 0), 0);
}

TEST_F(MsgWndTest, PostsFromWorkersArriveInOrderOnTheUiThread)
{
    constexpr int kThreads = 8;
    constexpr int kEach = 1000;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) platform::PostMessage(wnd_.GetHandle(), twk::cMsgNotify, t, i);
        });
    for (auto& p : posters) p.join();
    // seen_ has no lock: it is filled on this thread while pumping, up to 8 * 1000 = 8000 records.
    ASSERT_TRUE(twk_test::PumpUntil([&] { return seen_.size() == kThreads * kEach; }));
    std::vector<LPARAM> next(kThreads, 0);
    for (const auto& s : seen_) {
        ASSERT_TRUE(s.onUiThread && s.underEventLock);
        // wParam names the poster and lParam its counter, so each poster must count 0, 1, 2 and so
        // on, while different posters may interleave freely.
        ASSERT_EQ(s.record.lParam, next[s.record.wParam]++);
    }
}

}  // namespace
