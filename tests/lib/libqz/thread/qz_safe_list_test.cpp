/*
 * Checks the order, count and wait results of qz_safe_list. Elements leave oldest first, and Count
 * has to match the elements held after each kind of removal. Pop waits for an element or an
 * optional abort event, and LastWaitResult tells which of them, or the timeout, ended the wait.
 * The fixture's hook counts allocations and can make them fail, which shows how nodes are reused.
 */
#include "thread/qz_safe_list.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../counting_hook.h"

namespace libqz {
namespace {

using SafeListTest = test::HookedTest;

// A made event, released at the end of the test.
struct Abort {
    qzEvent* e = qzCreateEvent(__LINE__, __FILE__);
    Abort() { e->Create(true, false); }
    ~Abort() { qzSafeRelease(e); }
};

TEST_F(SafeListTest, PopTakesElementsInOrderAndTimesOutWhenEmpty)
{
    qz_safe_list<std::u16string> list;
    EXPECT_TRUE(list.Push(u"a"));
    EXPECT_TRUE(list.Push(u"b"));
    std::u16string v;
    EXPECT_TRUE(list.Pop(v, 0));
    EXPECT_EQ(v, u"a");
    EXPECT_TRUE(list.TryPop(v));
    EXPECT_EQ(v, u"b");
    EXPECT_FALSE(list.Pop(v, 0));
    EXPECT_EQ(list.LastWaitResult(), WAIT_TIMEOUT);
    EXPECT_FALSE(list.TryPop(v));
    EXPECT_FALSE(list.Pop(v, 20));
    EXPECT_EQ(list.LastWaitResult(), WAIT_TIMEOUT);
}

TEST_F(SafeListTest, SignalledAbortWinsAndTheElementsStay)
{
    qz_safe_list<int> list;
    Abort abort;
    for (int i = 1; i <= 3; ++i)
        list.Push(i);
    abort.e->Set();
    int v = 0;
    EXPECT_FALSE(list.Pop(v, 100, abort.e));
    // The result carries the index of what ended the wait: 0 for the abort event, 1 for an
    // element. With both ready, the lower index wins.
    EXPECT_EQ(list.LastWaitResult(), WAIT_OBJECT_0);
    EXPECT_EQ(list.Count(), 3u);
    abort.e->Reset();
    EXPECT_TRUE(list.Pop(v, 100, abort.e));
    EXPECT_EQ(list.LastWaitResult(), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(v, 1);
}

TEST_F(SafeListTest, AbortEndsAWaitOnAnEmptyList)
{
    qz_safe_list<int> list;
    Abort abort;
    // The event may be set before or during the wait; both orders must give the same result, so no
    // timing is needed.
    std::thread setter([&] { abort.e->Set(); });
    int v = 0;
    EXPECT_FALSE(list.Pop(v, 5000, abort.e));
    EXPECT_EQ(list.LastWaitResult(), WAIT_OBJECT_0);
    setter.join();
}

TEST_F(SafeListTest, RemoveTakesTheOldestEqualElementAndKeepsTheCount)
{
    qz_safe_list<int> list;
    EXPECT_FALSE(list.Remove(1));  // empty: false without waiting
    for (int v : {1, 2, 1, 3})
        list.Push(v);
    EXPECT_FALSE(list.Remove(9));
    EXPECT_TRUE(list.Remove(1));
    std::vector<int> rest;
    int v = 0;
    // Draining shows that Remove also lowered the count: a leftover count would let one more Pop
    // through with no element behind it.
    while (list.Pop(v, 0))
        rest.push_back(v);
    EXPECT_EQ(rest, (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(list.LastWaitResult(), WAIT_TIMEOUT);
}

TEST_F(SafeListTest, ClearKeepsTheCountEqualToTheElements)
{
    qz_safe_list<int> list;
    list.Push(1);
    list.Push(2);
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
    int v = 0;
    EXPECT_FALSE(list.Pop(v, 0));
    EXPECT_EQ(list.LastWaitResult(), WAIT_TIMEOUT);  // no stale count was left behind
    list.Push(3);
    EXPECT_TRUE(list.Pop(v, 0));
    EXPECT_EQ(v, 3);
    EXPECT_FALSE(list.Pop(v, 0));
    EXPECT_EQ(list.LastWaitResult(), WAIT_TIMEOUT);
}

TEST_F(SafeListTest, NodesAreReusedAndAllReturnedAtTheEnd)
{
    {
        // The inner scope destroys the list before the outstanding allocations are counted.
        qz_safe_list<int> list;
        int v = 0;
        for (int i = 0; i < 50; ++i)
            list.Push(i);
        while (list.Pop(v, 0)) {
        }
        // Filling and draining 50 elements has made all the nodes needed. The 20 rounds of 50
        // pushes below must not allocate again.
        const long warm = hook->allocs;
        for (int round = 0; round < 20; ++round) {
            for (int i = 0; i < 50; ++i)
                ASSERT_TRUE(list.Push(i));
            for (int i = 0; i < 50; ++i)
                ASSERT_TRUE(list.Pop(v, 0));
        }
        EXPECT_EQ(hook->allocs, warm);
        hook->failAllocations = true;
        for (int i = 0; i < 50; ++i)
            ASSERT_TRUE(list.Push(i));  // the freed nodes are still there
        EXPECT_FALSE(list.Push(50));    // a new one cannot be made: nothing changes
        EXPECT_EQ(list.Count(), 50u);
        hook->failAllocations = false;
    }
    EXPECT_EQ(hook->Outstanding(), 0);
}

TEST_F(SafeListTest, FourProducersFourConsumersDeliverEachElementOnce)
{
    constexpr int kProducers = 4, kConsumers = 4, kTotal = 100000;
    qz_safe_list<int> list;
    std::vector<std::atomic<int>> seen(kTotal);
    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p)
        threads.emplace_back([&, p] {
            // Producer p pushes p, p + 4, p + 8 and so on, so each number below kTotal is pushed
            // exactly once.
            for (int i = p; i < kTotal; i += kProducers)
                list.Push(i);
        });
    std::atomic<int> stray{0};
    for (int c = 0; c < kConsumers; ++c)
        threads.emplace_back([&] {
            int v = 0;
            for (;;) {
                // The long timeout turns a lost element into a failed count at the end instead of
                // a test that hangs.
                if (!list.Pop(v, 10000))
                    return;
                if (v < 0)
                    return;  // end marker
                if (v >= kTotal)
                    ++stray;
                else
                    seen[v].fetch_add(1);
            }
        });
    // Producers come first in the vector and must finish before the markers are pushed. The
    // markers then stand behind all the data, and since a consumer stops at its first marker, one
    // is needed for each.
    for (int p = 0; p < kProducers; ++p)
        threads[p].join();
    for (int c = 0; c < kConsumers; ++c)
        list.Push(-1);
    for (int c = 0; c < kConsumers; ++c)
        threads[kProducers + c].join();
    int wrong = 0;
    // Counts numbers that were lost as well as those delivered more than once.
    for (auto& s : seen)
        wrong += s.load() != 1;
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(stray.load(), 0);
    EXPECT_EQ(list.Count(), 0u);
}

}  // namespace
}  // namespace libqz
