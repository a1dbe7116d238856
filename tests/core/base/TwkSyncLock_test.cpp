/*
 * Exercises a scoped lock that waits for a mutex in time slices, and a registry of the names of
 * held locks. Lock tries for one slice, calls OnTimeout when it expires and tries again until the
 * mutex is held or, when told to give up, returns without it; only a held lock is counted under
 * its name. Several tests let a second thread hold the mutex behind a gate, count the expired
 * slices and compare registry snapshots. The registry is a single shared instance, so the fixture
 * starts it with Init and clears it with Term around each test.
 */
#include "core/base/TwkSyncLock.h"

#include "core/base/TwkAppLink.h"
#include "core/tasks/job_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using twk::TwkSyncLock;
using twk::TwkSyncServer;
using Registry = std::vector<std::pair<std::u16string, int32_t>>;

// Counts expired slices and notes what the registry showed at each.
class CountingLock : public TwkSyncLock {
public:
    using TwkSyncLock::TwkSyncLock;
    int timeouts = 0;
    std::vector<Registry> seen;
    std::function<void(int)> onTimeout;

protected:
    void OnTimeout() override
    {
        ++timeouts;
        // The snapshot comes before the callback, which may let the holder go and so change what
        // is registered.
        seen.push_back(TwkSyncServer::Instance().Snapshot());
        if (onTimeout) onTimeout(timeouts);
        TwkSyncLock::OnTimeout();
    }
};

class SyncLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TwkSyncServer::Instance().Init();
        mutex_ = libqz::qzCreateMutex(__LINE__, __FILE__);
        mutex_->Create();
    }
    void TearDown() override
    {
        mutex_->Release();
        TwkSyncServer::Instance().Term();
        // The sink set in AHangLeavesItsCauseInTheLog refers to locals of that test's body, so it
        // is removed before another test can log through it.
        twk::SetLogSink(nullptr);
    }
    // Holds the mutex from another thread under the name "Holder" for `ms`, or until `release` opens.
    std::future<void> HoldFor(int ms, twk_test::Gate* release = nullptr)
    {
        std::promise<void> taken;
        auto f = taken.get_future();
        auto done = std::async(std::launch::async, [this, ms, release, p = std::move(taken)]() mutable {
            TwkSyncLock lock(u"Holder");
            lock.Lock(mutex_, TwkSyncLock::kSlice);
            p.set_value();
            if (release)
                release->Pass();
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        });
        // Returns only after the other thread has taken the mutex; otherwise the caller could get
        // it first and no slice would expire.
        f.wait();
        // A future from std::async blocks in its destructor until the task ends. With a gate, the
        // caller must open it before the future goes away, and the gate must outlive the task.
        return done;
    }

    libqz::qzMutex* mutex_ = nullptr;
};

TEST_F(SyncLockTest, WaitsSliceAfterSliceAndRegistersOnlyOnceHeld)
{
    twk_test::Gate release;
    auto holder = HoldFor(0, &release);
    CountingLock lock(u"Waiter");
    lock.onTimeout = [&](int n) {
        if (n == 2) release.Open();  // the holder lets go during the third slice
    };
    lock.Lock(mutex_, 30);
    ASSERT_TRUE(lock.IsHeld());
    // Not exactly 2: after the gate opens the holder still needs time to wake and unlock, and more
    // slices may expire.
    EXPECT_GE(lock.timeouts, 2);
    for (const auto& r : lock.seen) EXPECT_EQ(r, (Registry{{u"Holder", 1}}));
    holder.get();
    // After get() the holder's task is over and its lock destroyed, so only the waiter can be left
    // in the registry.
    EXPECT_EQ(TwkSyncServer::Instance().Snapshot(), (Registry{{u"Waiter", 1}}));
    lock.Unlock();
    EXPECT_TRUE(TwkSyncServer::Instance().Snapshot().empty());
    lock.Unlock();  // releasing a lock that holds nothing does nothing
}

TEST_F(SyncLockTest, OneNameHeldTwiceCountsTwo)
{
    libqz::qzMutex* other = libqz::qzCreateMutex(__LINE__, __FILE__);
    other->Create();
    {
        TwkSyncLock a(u"TwkFolder.AddItem");
        a.Lock(mutex_, TwkSyncLock::kSlice);
        auto b = std::async(std::launch::async, [&] {
            TwkSyncLock l(u"TwkFolder.AddItem");
            l.Lock(other, TwkSyncLock::kSlice);
            // The result is built before l is destroyed, so it shows both holds: one name, two
            // mutexes, count 2.
            return TwkSyncServer::Instance().Snapshot();
        });
        EXPECT_EQ(b.get(), (Registry{{u"TwkFolder.AddItem", 2}}));
        {
            // Nested acquisition of the same recursive mutex on one thread.
            TwkSyncLock nested(u"TwkFolder.AddItem");
            // The other thread has already let go, so the count goes from 1 to 2 here and back to
            // 1 at the end of the scope.
            nested.Lock(mutex_, TwkSyncLock::kSlice);
            ASSERT_TRUE(nested.IsHeld());
            EXPECT_EQ(TwkSyncServer::Instance().Snapshot(), (Registry{{u"TwkFolder.AddItem", 2}}));
        }
        EXPECT_EQ(TwkSyncServer::Instance().Snapshot(), (Registry{{u"TwkFolder.AddItem", 1}}));
    }
    EXPECT_TRUE(TwkSyncServer::Instance().Snapshot().empty());
    // The mutex really was released by every scope: another thread takes it at once.
    auto again = std::async(std::launch::async, [&] {
        // This has to run on another thread because a recursive mutex would let its owner in again
        // even if a hold were left.
        TwkSyncLock l(u"Again");
        l.Lock(mutex_, 0);
        return l.IsHeld();
    });
    EXPECT_TRUE(again.get());
    other->Release();
}

TEST_F(SyncLockTest, GiveUpEndsAfterOneSliceWithoutTheLock)
{
    twk_test::Gate release;
    auto holder = HoldFor(0, &release);
    CountingLock lock(u"Impatient", true, true);
    lock.Lock(mutex_, 20);
    // Lock returns normally whether or not it got the mutex, so a caller that allows giving up has
    // to ask IsHeld before touching what the mutex guards.
    EXPECT_FALSE(lock.IsHeld());
    EXPECT_EQ(lock.timeouts, 1);
    EXPECT_EQ(TwkSyncServer::Instance().Snapshot(), (Registry{{u"Holder", 1}}));
    release.Open();
    holder.get();
}

TEST_F(SyncLockTest, ZeroSlicePollsUntilFree)
{
    twk_test::Gate release;
    auto holder = HoldFor(0, &release);
    CountingLock lock(u"TwkViewServer.OnFilterEventCallback.SortSync");
    lock.onTimeout = [&](int n) {
        // Slice 0 does not wait, yet each failed try still counts as an expired slice, and the
        // fifth one lets the holder go.
        if (n == 5) release.Open();
    };
    lock.Lock(mutex_, 0);
    EXPECT_TRUE(lock.IsHeld());
    EXPECT_GT(lock.timeouts, 1);
    holder.get();
}

TEST_F(SyncLockTest, AHangLeavesItsCauseInTheLog)
{
    std::vector<std::u16string> lines;
    std::mutex linesLock;
    twk::SetLogSink([&](const std::u16string& t) {
        std::lock_guard l(linesLock);
        lines.push_back(t);
    });
    twk_test::Gate release;
    auto holder = HoldFor(0, &release);
    CountingLock lock(u"Waiter");
    const auto start = std::chrono::steady_clock::now();
    lock.onTimeout = [&](int) {
        // At 20 ms a slice, 650 ms is about 32 expired slices; with 500 ms between reports that
        // leaves room for one or two lines.
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(650)) release.Open();
    };
    lock.Lock(mutex_, 20);  // about 30 expired slices, reported at most every 500 ms
    holder.get();
    std::lock_guard l(linesLock);
    ASSERT_GE(lines.size(), 1u);
    EXPECT_LE(lines.size(), 2u);  // not one line per 20 ms slice
    EXPECT_NE(lines[0].find(u"waiting[Waiter]"), std::u16string::npos);
    EXPECT_NE(lines[0].find(u"[Holder]x1"), std::u16string::npos);
    EXPECT_EQ(lines[0].rfind(u"error:", 0), 0u);
}

TEST_F(SyncLockTest, PlainTimedMutexWaitsInSlicesRegistersAndGivesUp)
{
    std::recursive_timed_mutex timed;
    twk_test::Gate release;
    std::promise<void> taken;
    // HoldFor is tied to mutex_, so the holder is written out here. It is declared after the
    // mutex, gate and promise it refers to, since its destructor waits for the task and must run
    // before theirs.
    auto holder = std::async(std::launch::async, [&] {
        TwkSyncLock lock(u"Holder");
        lock.Lock(timed, TwkSyncLock::kSlice);
        taken.set_value();
        release.Pass();
    });
    taken.get_future().wait();

    CountingLock impatient(u"Impatient", true, true);
    impatient.Lock(timed, 20);
    EXPECT_FALSE(impatient.IsHeld());
    EXPECT_EQ(impatient.timeouts, 1);

    CountingLock waiter(u"Waiter");
    waiter.onTimeout = [&](int n) {
        if (n == 2) release.Open();
    };
    waiter.Lock(timed, 30);
    ASSERT_TRUE(waiter.IsHeld());
    EXPECT_GE(waiter.timeouts, 2);
    for (const auto& r : waiter.seen) EXPECT_EQ(r, (Registry{{u"Holder", 1}}));
    holder.get();
    {
        TwkSyncLock nested(u"Waiter");  // the same thread takes it again
        nested.Lock(timed, 0);
        EXPECT_TRUE(nested.IsHeld());
        EXPECT_EQ(TwkSyncServer::Instance().Snapshot(), (Registry{{u"Waiter", 2}}));
    }
    waiter.Unlock();
    EXPECT_FALSE(waiter.IsHeld());
    EXPECT_TRUE(TwkSyncServer::Instance().Snapshot().empty());
    auto again = std::async(std::launch::async, [&] {
        TwkSyncLock l(u"Again");
        l.Lock(timed, 0);
        return l.IsHeld();
    });
    EXPECT_TRUE(again.get());  // really released
}

TEST_F(SyncLockTest, NothingIsCountedWhileTheServerIsInactive)
{
    TwkSyncServer::Instance().Term();
    TwkSyncLock lock(u"Early");
    lock.Lock(mutex_, TwkSyncLock::kSlice);
    EXPECT_TRUE(lock.IsHeld());  // the lock itself works normally
    EXPECT_TRUE(TwkSyncServer::Instance().Snapshot().empty());
    // Unlocked before Init, so neither the count nor its removal reaches an active registry.
    lock.Unlock();
    TwkSyncServer::Instance().Init();
}

// The registry against the plain list it replaces (a vector of names with counts, searched by
// text, a name appended when first counted and dropped at 0) over thousands of random counts and
// releases, names of one text at two addresses, releases of names not held, ends and new starts.
TEST_F(SyncLockTest, RegistryMatchesAPlainListOfNamesAndCounts)
{
    static const char16_t a1[] = u"Rand.A", a2[] = u"Rand.A", b1[] = u"Rand.B", b2[] = u"Rand.B", c1[] = u"Rand.C",
                          d1[] = u"Rand.D", e1[] = u"Rand.E", e2[] = u"Rand.E";
    const char16_t* const names[] = {a1, a2, b1, b2, c1, d1, e1, e2};
    TwkSyncServer& server = TwkSyncServer::Instance();
    Registry model;
    bool active = true;
    std::mt19937 rng(1917);
    for (int step = 0; step < 20000; ++step) {
        const char16_t* name = names[rng() % std::size(names)];
        const auto it = std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.first == name; });
        // Of the 100 values, 0 to 51 add, 52 to 97 remove, 98 ends and 99 starts the registry.
        // Adds slightly outnumber removes, so counts above 1 can build up between ends.
        const int op = static_cast<int>(rng() % 100);
        if (op < 52) {
            server.AddLockName(name);
            if (!active) continue;
            if (it != model.end()) ++it->second;
            else model.emplace_back(name, 1);
        } else if (op < 98) {
            server.RemoveLockName(name);
            // The decrement runs only for an active registry and a known name; a count going from
            // 1 to 0 drops the entry.
            if (active && it != model.end() && --it->second <= 0) model.erase(it);
        } else if (op == 98) {
            server.Term();
            model.clear();
            active = false;
        } else {
            // Init on an active registry must keep its counts, so the model is not cleared here.
            server.Init();
            active = true;
        }
        // The order is compared too: a name that dropped out and comes back must stand at the end.
        ASSERT_EQ(server.Snapshot(), model) << "step " << step;
    }
    server.Init();
}

TEST_F(SyncLockTest, RegistryCountsFromManyThreadsAtOnceAddUp)
{
    // Every thread takes and releases its names in pairs; at the end nothing is held, and while the
    // threads run no count is ever seen below 0 or above what is held.
    static const char16_t shared[] = u"Many.Shared";
    static const char16_t own[4][8] = {u"Many.0", u"Many.1", u"Many.2", u"Many.3"};
    TwkSyncServer& server = TwkSyncServer::Instance();
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20000; ++i) {
                server.AddLockName(shared);
                server.AddLockName(own[t]);
                server.RemoveLockName(shared);
                server.RemoveLockName(own[t]);
            }
        });
    std::thread reader([&] {
        while (!stop)
            for (const auto& [name, count] : server.Snapshot()) {
                EXPECT_GT(count, 0);
                // Each of the four threads holds the shared name at most once at a time, giving up
                // to 4; an own name belongs to one thread, giving up to 1.
                EXPECT_LE(count, name == shared ? 4 : 1);
            }
    });
    for (auto& t : threads) t.join();
    stop = true;
    reader.join();
    EXPECT_TRUE(server.Snapshot().empty());
}

}  // namespace
