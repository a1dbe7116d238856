// Values handed to the disposer are destroyed exactly once, on its thread and not on the caller's,
// and Drain returns only when everything handed over before it is gone.

#include "core/base/TwkDisposer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

using twk::TwkDisposer;

// Notes where and how often each tagged value was destroyed.
struct Ledger {
    std::mutex lock;
    std::map<int, int> destroyed;
    std::set<std::thread::id> threads;
};

struct Tracked {
    Tracked(Ledger* ledger, int tag) : ledger(ledger), tag(tag) {}
    Tracked(Tracked&& other) noexcept : ledger(other.ledger), tag(other.tag) { other.ledger = nullptr; }
    Tracked(const Tracked&) = delete;
    ~Tracked()
    {
        if (!ledger) return;
        std::lock_guard guard(ledger->lock);
        ++ledger->destroyed[tag];
        ledger->threads.insert(std::this_thread::get_id());
    }
    Ledger* ledger;
    int tag;
};

TEST(TwkDisposer, ValuesAreDestroyedOnceOnItsThreadAndDrainWaitsForThem)
{
    Ledger ledger;
    TwkDisposer disposer;
    std::vector<Tracked> many;
    for (int i = 0; i < 1000; ++i) many.emplace_back(&ledger, i);
    disposer.Dispose(std::move(many));
    disposer.Dispose(std::make_unique<Tracked>(&ledger, 1000));
    disposer.Dispose(Tracked(&ledger, 1001));
    disposer.Drain();
    ASSERT_EQ(ledger.destroyed.size(), 1002u);
    for (const auto& [tag, times] : ledger.destroyed) EXPECT_EQ(times, 1) << tag;
    EXPECT_EQ(ledger.threads.count(std::this_thread::get_id()), 0u);
    EXPECT_EQ(ledger.threads.size(), 1u);
    EXPECT_EQ(disposer.GetDisposedCount(), 3u);
}

TEST(TwkDisposer, EmptyLeavesTheContainerEmptyAndUsable)
{
    Ledger ledger;
    TwkDisposer disposer;
    std::vector<Tracked> list;
    for (int i = 0; i < 10; ++i) list.emplace_back(&ledger, i);
    disposer.Empty(list);
    EXPECT_TRUE(list.empty());
    list.emplace_back(&ledger, 10);
    std::unordered_set<uint32_t> ids{1, 2, 3};
    disposer.Empty(ids);
    EXPECT_TRUE(ids.empty());
    ids.insert(4);
    EXPECT_EQ(ids.count(4), 1u);
    std::vector<int> none;
    disposer.Empty(none);  // nothing to hand over
    disposer.Drain();
    EXPECT_EQ(disposer.GetDisposedCount(), 2u);
    EXPECT_EQ(ledger.destroyed.size(), 10u);
    EXPECT_EQ(ledger.destroyed.count(10), 0u);
}

TEST(TwkDisposer, HandOversFromManyThreadsAreAllDestroyedBeforeTheDisposerEnds)
{
    Ledger ledger;
    {
        TwkDisposer disposer;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < 500; ++i) disposer.Dispose(Tracked(&ledger, t * 1000 + i));
            });
        for (auto& thread : threads) thread.join();
        // No Drain: the disposer's end frees what is still queued.
    }
    EXPECT_EQ(ledger.destroyed.size(), 2000u);
    for (const auto& [tag, times] : ledger.destroyed) EXPECT_EQ(times, 1) << tag;
}

}  // namespace
