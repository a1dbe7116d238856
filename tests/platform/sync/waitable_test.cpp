/*
 * Checks waits on events, semaphores and mutexes that follow the Win32 result codes. A wait on a
 * list returns WAIT_OBJECT_0 plus the index of the object it took, and taking it changes that
 * object: an auto-reset event clears, a semaphore loses one count, a mutex gains an owner. The
 * tests start with single-threaded selection and bad arguments, go on to wake-ups from other
 * threads and the rules of each kind, and end with the wait that runs Qt events. Where threads are
 * involved, short sleeps only make blocking likely; the expected results hold for either order.
 */
#include "platform/sync/waitable.h"

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <QTimer>
#include <gtest/gtest.h>

#include "support/test_util.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using twk_test::OnOtherThread;

// One signalled object of each kind, with what "taken by this thread" and "untouched" look like.
struct Kind {
    const char* name;
    std::function<std::shared_ptr<Waitable>()> make;
    // For a mutex this compares the owner with the calling thread, so it must run on the thread
    // that did the wait.
    std::function<bool(Waitable*)> taken;
    std::function<bool(Waitable*)> untouched;
};

// Each object starts so that exactly one wait can take it: the semaphore has one count, and a
// mutex without an owner counts as signalled.
const Kind kKinds[] = {
    {"auto event", [] { return Event::Make(false, true); },
     [](Waitable* w) { return !static_cast<Event*>(w)->IsSet(); },
     [](Waitable* w) { return static_cast<Event*>(w)->IsSet(); }},
    {"semaphore", [] { return Semaphore::Make(1, 10); },
     [](Waitable* w) { return static_cast<Semaphore*>(w)->Count() == 0; },
     [](Waitable* w) { return static_cast<Semaphore*>(w)->Count() == 1; }},
    {"mutex", [] { return Mutex::Make(); },
     [](Waitable* w) { return static_cast<Mutex*>(w)->Owner() == CurrentThreadId(); },
     [](Waitable* w) { return static_cast<Mutex*>(w)->Owner() == 0; }},
};

TEST(WaitAnyTest, LowestSignalledIndexWinsAndOnlyItIsConsumed)
{
    // All nine ordered pairs are tried, so the lower index has to win whatever the kinds are,
    // including two of the same kind.
    for (const Kind& first : kKinds) {
        for (const Kind& second : kKinds) {
            SCOPED_TRACE(std::string(first.name) + " / " + second.name);
            auto a = first.make();
            auto b = second.make();
            std::array<Waitable*, 2> list{a.get(), b.get()};
            ASSERT_EQ(WaitAny(list, 0), WAIT_OBJECT_0);
            EXPECT_TRUE(first.taken(a.get()));
            EXPECT_TRUE(second.untouched(b.get()));
            // Only a mutex stays owned after the wait, so it is unlocked before the pair goes
            // away. The cast gives null for the other kinds.
            if (auto* m = dynamic_cast<Mutex*>(a.get())) {
                EXPECT_TRUE(m->Unlock());
            }
        }
    }
}

TEST(WaitAnyTest, SecondObjectWinsWhenTheFirstIsNotSignalled)
{
    auto a = Event::Make(true, false);
    auto b = Semaphore::Make(2, 2);
    std::array<Waitable*, 2> list{a.get(), b.get()};
    // The unset event at index 0 is passed over, and the semaphore at index 1 goes from 2 to 1.
    EXPECT_EQ(WaitAny(list, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(b->Count(), 1);
}

TEST(WaitAnyTest, InvalidListsFail)
{
    auto e = Event::Make(true, true);
    std::array<Waitable*, 2> withNull{e.get(), nullptr};
    // 65 entries are one more than the 64 objects a Win32 wait accepts. The entries themselves are
    // valid and signalled, so only the length can make the wait fail.
    std::vector<Waitable*> tooMany(65, e.get());
    EXPECT_EQ(WaitAny({}, 0), WAIT_FAILED);
    // The first entry is signalled, yet the null after it must still fail the call: the list is
    // checked as a whole, not just up to the first match.
    EXPECT_EQ(WaitAny(withNull, 0), WAIT_FAILED);
    EXPECT_EQ(WaitAny(tooMany, 0), WAIT_FAILED);
    EXPECT_EQ(WaitOne(nullptr, 0), WAIT_FAILED);
    EXPECT_TRUE(e->IsSet());
}

TEST(WaitAnyTest, TimeOutReturns258AfterTheTime)
{
    auto e = Event::Make(true, false);
    const auto start = Clock::now();
    EXPECT_EQ(WaitOne(e.get(), 60), WAIT_TIMEOUT);
    const auto elapsed = Clock::now() - start;
    // The clock is read before and after the call, so the measured time cannot be shorter than the
    // wait. The upper bound is wide to allow for a busy machine.
    EXPECT_GE(elapsed, 60ms);
    EXPECT_LT(elapsed, 3s);
    EXPECT_EQ(WaitOne(e.get(), 0), WAIT_TIMEOUT);
}

TEST(WaitAnyTest, SignalFromAnotherThreadWakesAnEndlessWait)
{
    for (bool manual : {false, true}) {
        auto e = Event::Make(manual, false);
        auto s = Semaphore::Make(0, 5);
        std::array<Waitable*, 2> list{e.get(), s.get()};
        std::thread t([&] {
            std::this_thread::sleep_for(20ms);
            s->Release();
        });
        // The event is never set, so only the semaphore can end this wait. If Release happens to
        // run first, the count is kept and the wait takes it at once, with the same result.
        EXPECT_EQ(WaitAny(list, INFINITE), WAIT_OBJECT_0 + 1);
        t.join();
        EXPECT_EQ(s->Count(), 0);
    }
}

TEST(EventTest, AutoResetSatisfiesOneWaitManualResetEvery)
{
    auto autoEvent = Event::Make(false, true);
    EXPECT_EQ(WaitOne(autoEvent.get(), 0), WAIT_OBJECT_0);
    // The first wait cleared the event, so a second one finds nothing. The manual event below
    // stays set through both waits until Reset.
    EXPECT_EQ(WaitOne(autoEvent.get(), 0), WAIT_TIMEOUT);

    auto manualEvent = Event::Make(true, false);
    manualEvent->Set();
    EXPECT_EQ(WaitOne(manualEvent.get(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitOne(manualEvent.get(), 0), WAIT_OBJECT_0);
    manualEvent->Reset();
    EXPECT_EQ(WaitOne(manualEvent.get(), 0), WAIT_TIMEOUT);
}

// A timed wait looks at the object once more when its time runs out, so a lost wake-up would still
// end in WAIT_OBJECT_0, only late. Every waiter here must be woken by the signal itself: it has to
// return well before its time-out (which no loaded machine reaches for a wake-up).
TEST(WakeUpTest, EveryWaiterWakesBeforeItsTimeOut)
{
    // A waiter that is rescued only by its time-out returns after 60 s, beyond the 50 s limit, and
    // so is not counted as on time.
    constexpr DWORD kTimeOut = 60000;
    constexpr auto kLate = 50s;
    struct Case {
        const char* name;
        std::function<std::shared_ptr<Waitable>()> make;
        std::function<void(Waitable*)> signal;  // enough for every waiter
        // Passes the signal on where one signal satisfies a single waiter. With the auto event,
        // the main thread sets it once, the first waiter consumes that and sets it again, and so
        // on through all four.
        std::function<void(Waitable*)> afterWait;
    };
    const Case cases[] = {
        {"manual event", [] { return Event::Make(true, false); }, [](Waitable* w) { static_cast<Event*>(w)->Set(); },
         [](Waitable*) {}},
        {"auto event, set again by each waiter", [] { return Event::Make(false, false); },
         [](Waitable* w) { static_cast<Event*>(w)->Set(); }, [](Waitable* w) { static_cast<Event*>(w)->Set(); }},
        {"semaphore released once for all", [] { return Semaphore::Make(0, 10); },
         [](Waitable* w) { static_cast<Semaphore*>(w)->Release(4); }, [](Waitable*) {}},
        {"semaphore passed on by each waiter", [] { return Semaphore::Make(0, 10); },
         [](Waitable* w) { static_cast<Semaphore*>(w)->Release(1); }, [](Waitable* w) { static_cast<Semaphore*>(w)->Release(1); }},
        {"mutex passed on by each owner", [] { return Mutex::Make(); }, [](Waitable* w) { static_cast<Mutex*>(w)->Unlock(); },
         [](Waitable* w) { static_cast<Mutex*>(w)->Unlock(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto object = c.make();
        if (auto* m = dynamic_cast<Mutex*>(object.get())) {
            // The main thread must own the mutex for the waiters to block, and it must be the one
            // to take it because the signal's Unlock runs on this thread and succeeds only for the
            // owner.
            ASSERT_EQ(WaitOne(m, 0), WAIT_OBJECT_0);  // held until the signal
        }
        std::atomic<int> onTime{0};
        std::atomic<int> started{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([&] {
                // Counted before the wait begins, so reaching 4 means that the threads are
                // running, not that they are already blocked.
                ++started;
                const auto start = Clock::now();
                const DWORD r = WaitOne(object.get(), kTimeOut);
                if (r == WAIT_OBJECT_0 && Clock::now() - start < kLate)
                    ++onTime;
                // Runs for a late waiter too. Otherwise one slow wake-up would break the chain and
                // leave the remaining waiters to time out.
                if (r == WAIT_OBJECT_0)
                    c.afterWait(object.get());
            });
        while (started.load() < 4)
            std::this_thread::yield();
        std::this_thread::sleep_for(20ms);  // most waiters are asleep by now; a late one finds the signal
        c.signal(object.get());
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(onTime.load(), 4);
    }
}

TEST(SemaphoreTest, CountStaysWithinItsMaximum)
{
    auto s = Semaphore::Make(0, 3);
    int32_t previous = -1;
    EXPECT_TRUE(s->Release(2, &previous));
    EXPECT_EQ(previous, 0);
    // 2 + 2 would exceed 3, so nothing is added, not even the one that would fit. The out value is
    // left alone as well: it still holds 0 from the first call, not the current count of 2.
    EXPECT_FALSE(s->Release(2, &previous));  // would pass 3
    EXPECT_EQ(previous, 0);
    EXPECT_FALSE(s->Release(0));
    EXPECT_EQ(s->Count(), 2);
    EXPECT_TRUE(s->Release(1));
    EXPECT_EQ(s->Count(), 3);
    // The initial count must lie between 0 and the maximum; otherwise no object is made.
    EXPECT_EQ(Semaphore::Make(4, 3), nullptr);
    EXPECT_EQ(Semaphore::Make(-1, 3), nullptr);
}

TEST(MutexTest, RecursiveOwnerBlocksOthersUntilReleasedAsOftenAsTaken)
{
    auto m = Mutex::Make();
    ASSERT_EQ(WaitOne(m.get(), 0), WAIT_OBJECT_0);
    ASSERT_EQ(WaitOne(m.get(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(m->RecursionCount(), 2u);
    EXPECT_EQ(m->Owner(), CurrentThreadId());
    EXPECT_EQ(OnOtherThread([&] { return WaitOne(m.get(), 0); }), WAIT_TIMEOUT);
    EXPECT_TRUE(m->Unlock());
    // Two acquisitions need two unlocks. One level is still held here, so the other thread times
    // out even with a short wait.
    EXPECT_EQ(OnOtherThread([&] { return WaitOne(m.get(), 20); }), WAIT_TIMEOUT);

    // Starts as WAIT_FAILED so that a waiter that never stored its result cannot pass for a
    // success.
    std::atomic<DWORD> other{WAIT_FAILED};
    std::thread waiter([&] {
        other = WaitOne(m.get(), 5000);
        // The waiter gives the mutex back before it ends, so the last Unlock below fails because
        // nobody holds it, not because another thread does.
        if (other == WAIT_OBJECT_0)
            m->Unlock();
    });
    std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(m->Unlock());
    waiter.join();
    EXPECT_EQ(other.load(), WAIT_OBJECT_0);
    EXPECT_FALSE(m->Unlock());  // not held any more
}

TEST(MutexTest, UnlockByANonOwnerFailsAndChangesNothing)
{
    auto m = Mutex::Make();
    ASSERT_EQ(WaitOne(m.get(), 0), WAIT_OBJECT_0);
    EXPECT_FALSE(OnOtherThread([&] { return m->Unlock(); }));
    EXPECT_EQ(m->Owner(), CurrentThreadId());
    EXPECT_EQ(m->RecursionCount(), 1u);
    EXPECT_TRUE(m->Unlock());
}

TEST(MutexTest, OwnershipOfAnEndedThreadGoesToTheNextWaiterAsAnAcquisition)
{
    auto m = Mutex::Make();
    // The thread ends while it still owns the mutex.
    std::thread([&] { ASSERT_EQ(WaitOne(m.get(), 0), WAIT_OBJECT_0); }).join();
    // Win32 would report WAIT_ABANDONED here; this mutex reports a normal acquisition, so callers
    // get no hint that the previous owner never unlocked.
    EXPECT_EQ(WaitOne(m.get(), 1000), WAIT_OBJECT_0);
    EXPECT_EQ(m->Owner(), CurrentThreadId());
    EXPECT_TRUE(m->Unlock());
}

TEST(MutexTest, GuardsACounterAcrossThreads)
{
    auto m = Mutex::Make();
    // A plain int on purpose: only the mutex keeps the increments from being lost, and 4 threads
    // of 2000 rounds must give exactly 8000.
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                ASSERT_EQ(WaitOne(m.get(), INFINITE), WAIT_OBJECT_0);
                ++counter;
                m->Unlock();
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 8000);
}

TEST(PumpingWaitTest, ProcessesQtEventsWhileWaiting)
{
    // The event is set only by a timer of this thread, so the wait returns only if it pumps.
    auto e = Event::Make(false, false);
    QTimer::singleShot(10, [&] { e->Set(); });
    Waitable* list[] = {e.get()};
    // The limit turns a wait that does not pump into a WAIT_TIMEOUT failure instead of a hang.
    EXPECT_EQ(WaitAnyPumpingEvents(list, 5000), WAIT_OBJECT_0);
    EXPECT_FALSE(e->IsSet());
}

TEST(PumpingWaitTest, WakesForAnotherThreadAndTimesOut)
{
    auto a = Event::Make(true, false);
    auto s = Semaphore::Make(0, 1);
    Waitable* list[] = {a.get(), s.get()};
    std::thread t([&] {
        std::this_thread::sleep_for(20ms);
        s->Release();
    });
    EXPECT_EQ(WaitAnyPumpingEvents(list, 5000), WAIT_OBJECT_0 + 1);
    t.join();
    const auto start = Clock::now();
    // The first wait used up the semaphore's only count and the event was never set, so nothing is
    // left to end this one early.
    EXPECT_EQ(WaitAnyPumpingEvents(list, 30), WAIT_TIMEOUT);
    EXPECT_GE(Clock::now() - start, 30ms);
}

}  // namespace
}  // namespace platform
