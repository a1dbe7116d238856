#include "libqz/qzSignal.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace libqz {
namespace {

// Records which slots ran, in order.
struct Recorder {
    std::vector<std::string> calls;
    qzSignal::Slot Slot(std::string name)
    {
        return [this, name](uint32_t code, void*) { calls.push_back(name + ":" + std::to_string(code)); };
    }
};

TEST(SignalTest, SlotsRunInConnectionOrderWithCodeAndPayload)
{
    qzSignal signal;
    signal.Raise(1, nullptr);  // nothing connected: nothing happens
    Recorder r;
    void* seen = nullptr;
    int payload = 5;
    signal.Connect(r.Slot("a"));
    signal.Connect([&](uint32_t, void* p) { seen = p; });
    signal.Connect(r.Slot("b"));
    signal.Raise(300, &payload);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"a:300", "b:300"}));
    EXPECT_EQ(seen, &payload);
}

TEST(SignalTest, SameSlotTwiceRunsTwiceAndEachHandleRemovesOnlyItsConnection)
{
    qzSignal signal;
    Recorder r;
    const qzSignal::Slot slot = r.Slot("x");
    qzSignal::Handle h1 = signal.Connect(slot);
    qzSignal::Handle h2 = signal.Connect(slot);
    ASSERT_NE(h1, h2);
    signal.Raise(1, nullptr);
    EXPECT_EQ(r.calls.size(), 2u);
    signal.Disconnect(h1);
    signal.Disconnect(h1);  // twice: nothing more
    qzSignal other;
    other.Disconnect(h2);  // a handle of another signal: nothing
    signal.Disconnect(nullptr);
    EXPECT_EQ(signal.ConnectionCount(), 1u);
    signal.Raise(2, nullptr);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"x:1", "x:1", "x:2"}));
}

TEST(SignalTest, SlotDisconnectingItselfFinishesAndLaterSlotsStillRun)
{
    qzSignal signal;
    Recorder r;
    qzSignal::Handle self = nullptr;
    std::string stillValid;
    self = signal.Connect([&](uint32_t code, void*) {
        signal.Disconnect(self);
        stillValid = "ran " + std::to_string(code);  // the item lives until this Raise ends
    });
    signal.Connect(r.Slot("after"));
    signal.Raise(7, nullptr);
    EXPECT_EQ(stillValid, "ran 7");
    EXPECT_EQ(r.calls, (std::vector<std::string>{"after:7"}));
    stillValid.clear();
    signal.Raise(8, nullptr);
    EXPECT_TRUE(stillValid.empty());
    EXPECT_EQ(r.calls.back(), "after:8");
}

TEST(SignalTest, SlotDisconnectedDuringARaiseIsNotCalledByItAndTheRaiseGoesOn)
{
    qzSignal signal;
    Recorder r;
    qzSignal::Handle later = nullptr;
    signal.Connect([&](uint32_t, void*) { signal.Disconnect(later); });
    later = signal.Connect(r.Slot("later"));
    signal.Connect(r.Slot("last"));
    signal.Raise(1, nullptr);
    signal.Raise(2, nullptr);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"last:1", "last:2"}));
}

// What an owner relies on when it frees its slot's state right after disconnecting: the disconnection
// waits for a call running on another thread, and a Raise that copied the list before never calls
// the slot afterwards.
TEST(SignalTest, DisconnectWaitsForRunningCallsOnOtherThreadsAndNothingReachesTheSlotAfterIt)
{
    qzSignal signal;
    std::mutex m;
    std::condition_variable cv;
    bool inside = false, release = false, disconnected = false;
    std::atomic<int> calls{0};
    std::atomic<bool> finishedBeforeDisconnect{false};
    bool slotFinished = false;
    const qzSignal::Handle blocking = signal.Connect([&](uint32_t, void*) {
        std::unique_lock lk(m);
        inside = true;
        cv.notify_all();
        cv.wait(lk, [&] { return release; });
        slotFinished = true;
    });
    const qzSignal::Handle later = signal.Connect([&](uint32_t, void*) { ++calls; });
    std::thread raiser([&] { signal.Raise(1, nullptr); });
    {
        std::unique_lock lk(m);
        ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(30), [&] { return inside; }));
    }
    // The raise holds its copy of both slots; the second is disconnected before it is reached.
    signal.Disconnect(later);
    std::thread disconnecter([&] {
        signal.Disconnect(blocking);
        std::lock_guard lk(m);
        finishedBeforeDisconnect = slotFinished;
        disconnected = true;
        cv.notify_all();
    });
    {
        // Give a Disconnect that does not wait the chance to return while the slot still runs.
        std::unique_lock lk(m);
        EXPECT_FALSE(cv.wait_for(lk, std::chrono::milliseconds(200), [&] { return disconnected; }));
        release = true;
        cv.notify_all();
    }
    disconnecter.join();
    raiser.join();
    EXPECT_TRUE(finishedBeforeDisconnect.load());
    EXPECT_EQ(calls.load(), 0);
    EXPECT_EQ(signal.ConnectionCount(), 0u);
}

TEST(SignalTest, RaiseOutlivesASignalItsSlotDestroys)
{
    auto signal = std::make_unique<qzSignal>();
    Recorder r;
    signal->Connect([&](uint32_t, void*) { signal.reset(); });  // the owner ends with its last event
    signal->Connect(r.Slot("after"));
    qzSignal* raw = signal.get();
    raw->Raise(3, nullptr);
    EXPECT_EQ(signal, nullptr);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"after:3"}));
}

TEST(SignalTest, ConnectionMadeDuringARaiseRunsFromTheNextOne)
{
    qzSignal signal;
    Recorder r;
    bool connected = false;
    signal.Connect([&](uint32_t, void*) {
        if (!connected) {
            connected = true;
            signal.Connect(r.Slot("new"));
        }
    });
    signal.Raise(1, nullptr);
    EXPECT_TRUE(r.calls.empty());
    signal.Raise(2, nullptr);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"new:2"}));
}

TEST(SignalTest, ThrowingSlotStopsTheRaiseAndTheSignalStaysUsable)
{
    qzSignal signal;
    Recorder r;
    bool fail = true;
    signal.Connect(r.Slot("first"));
    signal.Connect([&](uint32_t, void*) {
        if (fail)
            throw std::runtime_error("slot failed");
    });
    signal.Connect(r.Slot("last"));
    EXPECT_THROW(signal.Raise(1, nullptr), std::runtime_error);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"first:1"}));
    fail = false;
    signal.Raise(2, nullptr);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"first:1", "first:2", "last:2"}));
}

TEST(SignalTest, EmptySlotIsRefusedAtConnect)
{
    qzSignal signal;
    EXPECT_EQ(signal.Connect(qzSignal::Slot()), nullptr);
    EXPECT_EQ(signal.ConnectionCount(), 0u);
    EXPECT_NO_THROW(signal.Raise(1, nullptr));
}

TEST(SignalTest, ConcurrentConnectDisconnectAndRaiseStayConsistent)
{
    qzSignal signal;
    std::atomic<int> calls{0};
    std::atomic<bool> stop{false};
    signal.Connect([&](uint32_t, void*) { ++calls; });
    std::thread raiser([&] {
        while (!stop)
            signal.Raise(1, nullptr);
    });
    std::vector<std::thread> changers;
    for (int t = 0; t < 3; ++t)
        changers.emplace_back([&] {
            for (int i = 0; i < 500; ++i)
                signal.Disconnect(signal.Connect([](uint32_t, void*) {}));
        });
    for (auto& t : changers)
        t.join();
    stop = true;
    raiser.join();
    EXPECT_EQ(signal.ConnectionCount(), 1u);
    const int before = calls;
    signal.Raise(1, nullptr);
    EXPECT_EQ(calls, before + 1);
}

// The signal against a plain list of connections over thousands of steps: connections, removals
// (stale, foreign and null handles included) and raises whose slots connect and disconnect while
// they run. The reference: a raise calls, in order, the connections it found at its start that are
// still connected when their turn comes; connections made meanwhile wait for the next raise.
TEST(SignalTest, RandomChangesAndRaisesMatchAPlainList)
{
    qzSignal signal;
    qzSignal foreign;
    std::mt19937 rng(1913);
    struct Live {
        qzSignal::Handle handle;
        int id;
    };
    std::vector<Live> live;   // what is connected, in connection order
    std::vector<int> action;  // per id, what its slot does on raise 2: 0 nothing, 1 disconnect one, 2 connect one
    std::vector<int> called;
    std::vector<qzSignal::Handle> retired;
    // The one rule both the slots and the reference follow for the victim of action 1.
    const auto victim = [](int id, size_t size) { return static_cast<size_t>(id) * 7 % size; };
    std::function<void(int)> connect = [&](int id) {
        const qzSignal::Handle h = signal.Connect([&, id](uint32_t code, void*) {
            called.push_back(id);
            if (code != 2) return;
            if (action[id] == 1 && !live.empty()) {
                const size_t k = victim(id, live.size());
                const qzSignal::Handle gone = live[k].handle;
                live.erase(live.begin() + static_cast<std::ptrdiff_t>(k));
                retired.push_back(gone);
                signal.Disconnect(gone);
            } else if (action[id] == 2) {
                const int fresh = static_cast<int>(action.size());
                action.push_back(0);
                connect(fresh);
            }
        });
        ASSERT_NE(h, nullptr);
        live.push_back({h, id});
    };
    for (int step = 0; step < 6000; ++step) {
        int op = static_cast<int>(rng() % 10);
        if (op < 4 && live.size() > 40) op = 4;  // a list of a few dozen at most
        if (op < 4) {
            const int id = static_cast<int>(action.size());
            action.push_back(rng() % 6 == 0 ? static_cast<int>(1 + rng() % 2) : 0);
            connect(id);
        } else if (op < 6) {
            if (live.empty()) continue;
            const size_t k = rng() % live.size();
            signal.Disconnect(live[k].handle);
            retired.push_back(live[k].handle);
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(k));
        } else if (op == 6) {
            // A freed connection's address may serve a later one: only handles no live one shares.
            const qzSignal::Handle stale = retired.empty() ? nullptr : retired[rng() % retired.size()];
            if (std::none_of(live.begin(), live.end(), [&](const Live& l) { return l.handle == stale; })) signal.Disconnect(stale);
            signal.Disconnect(nullptr);
            if (!live.empty()) foreign.Disconnect(live[rng() % live.size()].handle);
        } else {
            const uint32_t code = op == 9 ? 2 : 1;
            // The reference walk over plain ids.
            std::vector<int> ids;
            for (const Live& l : live) ids.push_back(l.id);
            const std::vector<int> start = ids;
            std::vector<int> expected;
            int fresh = static_cast<int>(action.size());
            for (int id : start) {
                if (std::find(ids.begin(), ids.end(), id) == ids.end()) continue;
                expected.push_back(id);
                if (code != 2) continue;
                if (action[id] == 1 && !ids.empty()) ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(victim(id, ids.size())));
                else if (action[id] == 2) ids.push_back(fresh++);
            }
            called.clear();
            signal.Raise(code, nullptr);
            ASSERT_EQ(called, expected) << "step " << step;
            std::vector<int> after;
            for (const Live& l : live) after.push_back(l.id);
            ASSERT_EQ(after, ids) << "step " << step;
        }
        ASSERT_EQ(signal.ConnectionCount(), live.size()) << "step " << step;
    }
}

// Several threads raise while others change the connections and free each slot's state right
// after its Disconnect: no Raise may call a slot after its Disconnect returned, nor read a list of
// connections after it was freed (the sanitizer tree sees the latter). The reference: the one
// lasting connection is called by every raise, and the signal ends up with it alone.
TEST(SignalTest, ListsReplacedWhileOtherThreadsRaiseAreNeverUsedAfterTheirEnd)
{
    struct Probe {
        std::atomic<uint32_t> magic{0x5EED};
    };
    qzSignal signal;
    std::atomic<long> lasting{0};
    std::atomic<int> faults{0};
    std::atomic<bool> stop{false};
    signal.Connect([&](uint32_t, void*) { ++lasting; });
    std::atomic<long> raises{0};
    std::vector<std::thread> raisers;
    for (int t = 0; t < 3; ++t)
        raisers.emplace_back([&] {
            while (!stop) {
                signal.Raise(1, nullptr);
                ++raises;
            }
        });
    std::vector<std::thread> changers;
    for (int t = 0; t < 2; ++t)
        changers.emplace_back([&] {
            for (int i = 0; i < 400; ++i) {
                auto* probe = new Probe;
                const qzSignal::Handle h = signal.Connect([probe, &faults](uint32_t, void*) {
                    if (probe->magic.load() != 0x5EED)
                        ++faults;
                });
                std::this_thread::yield();
                signal.Disconnect(h);
                probe->magic = 0;
                delete probe;
            }
        });
    for (auto& t : changers)
        t.join();
    stop = true;
    for (auto& t : raisers)
        t.join();
    EXPECT_EQ(faults.load(), 0);
    EXPECT_EQ(lasting.load(), raises.load());
    EXPECT_EQ(signal.ConnectionCount(), 1u);
}

// A Raise on one thread outlives the signal that another thread destroys meanwhile: the slots it
// already took run to their end and nothing of the signal is touched once it is gone.
TEST(SignalTest, RaiseOnAnotherThreadOutlivesTheSignalsEnd)
{
    auto signal = std::make_unique<qzSignal>();
    std::mutex m;
    std::condition_variable cv;
    bool inside = false, ended = false;
    std::vector<int> order;
    signal->Connect([&](uint32_t, void*) {
        std::unique_lock lk(m);
        inside = true;
        cv.notify_all();
        cv.wait(lk, [&] { return ended; });
        order.push_back(1);
    });
    signal->Connect([&](uint32_t, void*) {
        std::lock_guard lk(m);
        order.push_back(2);
    });
    qzSignal* raw = signal.get();
    std::thread raiser([raw] { raw->Raise(1, nullptr); });
    {
        std::unique_lock lk(m);
        ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(30), [&] { return inside; }));
    }
    signal.reset();
    {
        std::lock_guard lk(m);
        ended = true;
        cv.notify_all();
    }
    raiser.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace libqz
