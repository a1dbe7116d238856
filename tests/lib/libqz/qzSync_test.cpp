/*
 * Tests the mutex, event, semaphore and critical section wrappers and the lock object qzSyncLock2
 * built over them. For the mutex, event and semaphore, a factory makes the counted object through
 * an allocation hook and a separate Create call makes the system object behind it; used before
 * Create, they report failure. The Made helpers do both steps and return a holder that releases
 * the object. Ownership is checked from a second thread, and reference counts show that waits and
 * locks keep nothing once they are done.
 */
#include "libqz/qzSync.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "counting_hook.h"
#include "support/test_util.h"

namespace libqz {
namespace {

using namespace std::chrono_literals;

using twk_test::OnOtherThread;

// A made mutex/event/semaphore, released at the end of the test.
template <class T>
struct Ref {
    T* p;
    explicit Ref(T* obj) : p(obj) {}
    // Empties the source, so the object is released once, by the new holder. The Made functions
    // rely on this to return a Ref by value.
    Ref(Ref&& o) noexcept : p(o.p) { o.p = nullptr; }
    Ref(const Ref&) = delete;
    ~Ref() { qzSafeRelease(p); }
    T* operator->() const { return p; }
    T* get() const { return p; }
};

Ref<qzMutex> MadeMutex()
{
    Ref<qzMutex> m(qzCreateMutex(__LINE__, __FILE__));
    m->Create();
    return m;
}

// The first flag selects manual reset, the second the starting state. A manual-reset event stays
// set after a wait, an automatic one is cleared by it.
Ref<qzEvent> MadeEvent(bool manual, bool initial)
{
    Ref<qzEvent> e(qzCreateEvent(__LINE__, __FILE__));
    e->Create(manual, initial);
    return e;
}

// The count starts at zero, so a test must call ReleaseSemaphore before anything can be taken.
Ref<qzSemaphore> MadeSemaphore()
{
    Ref<qzSemaphore> s(qzCreateSemaphore(__LINE__, __FILE__));
    s->Create();
    return s;
}

using SyncObjectsTest = test::HookedTest;

TEST_F(SyncObjectsTest, CreationGoesThroughTheHookAndMakesTheSystemObjectOnce)
{
    // The literal file and line are there to be found again in the hook, which shows that the
    // caller's position reaches the allocator.
    qzMutex* m = qzCreateMutex(42, "here.cpp");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(hook->lastFile, "here.cpp");
    EXPECT_EQ(hook->lastLine, 42);
    EXPECT_EQ(m->GetHandle(), nullptr);
    EXPECT_EQ(m->GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_TRUE(m->Create());
    HANDLE first = m->GetHandle();
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(m->GetLastError(), ERROR_SUCCESS);
    // A second Create fails and keeps the first handle.
    EXPECT_FALSE(m->Create());
    EXPECT_EQ(m->GetHandle(), first);
    qzSafeRelease(m);
    EXPECT_EQ(hook->Outstanding(), 0);

    hook->failAllocations = true;
    // When the hook refuses memory the factories return null, so callers have to check the
    // pointer.
    EXPECT_EQ(qzCreateEvent(__LINE__, __FILE__), nullptr);
    EXPECT_EQ(qzCreateSemaphore(__LINE__, __FILE__), nullptr);
    EXPECT_EQ(qzCreateCriticalSection(__LINE__, __FILE__), nullptr);
}

TEST_F(SyncObjectsTest, UnmadeObjectsFailInsteadOfReportingSuccess)
{
    Ref<qzMutex> m(qzCreateMutex(__LINE__, __FILE__));
    Ref<qzEvent> e(qzCreateEvent(__LINE__, __FILE__));
    Ref<qzSemaphore> s(qzCreateSemaphore(__LINE__, __FILE__));
    EXPECT_FALSE(m->Lock());
    EXPECT_FALSE(m->Unlock());
    EXPECT_FALSE(e->Set());
    EXPECT_FALSE(s->Unlock());
    EXPECT_EQ(m->Wait(0), WAIT_FAILED);
    EXPECT_EQ(qzKernelObject::WaitEither(m.get(), e.get(), 0), WAIT_FAILED);
    EXPECT_EQ(qzKernelObject::WaitEither(nullptr, nullptr, 0), WAIT_FAILED);

    qzSyncLock2 lock;
    // A failed wait must end the lock loop. If it were treated like a timeout, this call would
    // poll forever.
    lock.Lock(m.get(), 0);
    EXPECT_FALSE(lock.IsHeld());
    EXPECT_EQ(lock.LastWaitResult(), WAIT_FAILED);
}

TEST_F(SyncObjectsTest, WaitEitherKeepsIndexPositions)
{
    // Manual reset keeps this event set through every row, so one event can serve the whole table.
    auto set = MadeEvent(true, true);
    auto unset = MadeEvent(true, false);
    Ref<qzEvent> unmade(qzCreateEvent(__LINE__, __FILE__));
    // The result names the argument's position, not its place among the usable handles: with a
    // null or unmade first object and a set second one it is still WAIT_OBJECT_0 + 1. If both are
    // set, the first wins.
    struct Case {
        qzXWaitableObject* first;
        qzXWaitableObject* second;
        DWORD expected;
    } cases[] = {
        {set.get(), set.get(), WAIT_OBJECT_0},
        {unset.get(), set.get(), WAIT_OBJECT_0 + 1},
        {unmade.get(), set.get(), WAIT_OBJECT_0 + 1},
        {set.get(), nullptr, WAIT_OBJECT_0},
        {set.get(), unmade.get(), WAIT_OBJECT_0},
        {unset.get(), nullptr, WAIT_TIMEOUT},
        {nullptr, set.get(), WAIT_OBJECT_0 + 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qzKernelObject::WaitEither(c.first, c.second, 0), c.expected);
    EXPECT_EQ(set->RefCount(), 1);
}

TEST_F(SyncObjectsTest, WaitEitherAbortWinsAndConsumesOnlyItself)
{
    auto abort = MadeEvent(false, true);
    auto sem = MadeSemaphore();
    sem->ReleaseSemaphore(2);
    // Both objects are ready, and only the first is consumed: the automatic event is cleared while
    // the semaphore stays at 2. The second call finds the event unset and takes one from the
    // semaphore, leaving 1.
    EXPECT_EQ(qzKernelObject::WaitEither(abort.get(), sem.get(), 0), WAIT_OBJECT_0);
    EXPECT_FALSE(abort->IsSet());
    EXPECT_EQ(sem->Count(), 2);
    EXPECT_EQ(qzKernelObject::WaitEither(abort.get(), sem.get(), 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(sem->Count(), 1);
}

TEST_F(SyncObjectsTest, QueryInterfaceAnswersEveryPartOfAMutex)
{
    auto m = MadeMutex();
    qzMutex* obj = m.get();
    // Each base of the mutex may sit at its own address, so a query has to return the pointer
    // already adjusted to the requested type; the caller gets only a void pointer and cannot
    // correct it. The static casts work out that address for comparison.
    struct Case {
        qzGuid id;
        void* expected;
    } cases[] = {
        {qzMutex::kId, static_cast<qzObject*>(obj)},
        {qzXSyncObject::kId, static_cast<qzXSyncObject*>(obj)},
        {qzKernelObject::kId, static_cast<qzKernelObject*>(obj)},
        {qzXWaitableObject::kId, static_cast<qzXWaitableObject*>(obj)},
        {qzXUnknown::kId, static_cast<qzXUnknown*>(static_cast<qzXWaitableObject*>(obj))},
        {qzObject::kId, static_cast<qzObject*>(obj)},
    };
    for (const Case& c : cases) {
        void* out = nullptr;
        EXPECT_EQ(static_cast<qzXSyncObject*>(obj)->QueryInterface(c.id, &out), S_OK);
        EXPECT_EQ(out, c.expected);
        // A successful query adds a reference, taking the count from 1 to 2, and the Release below
        // drops it before the next round.
        EXPECT_EQ(obj->RefCount(), 2);
        obj->Release();
    }
    // Any recognisable address would do here: a refused id must leave the output pointer as it
    // was.
    void* untouched = &cases;
    EXPECT_EQ(obj->QueryInterface(qzEvent::kId, &untouched), E_NOINTERFACE);
    EXPECT_EQ(untouched, &cases);
    EXPECT_EQ(obj->RefCount(), 1);
    EXPECT_STREQ(static_cast<qzXWaitableObject*>(obj)->GetInterfaceId(), "0xd38c1d1a-0x3be0-0x402c-0x890xf-0x1c0xf40x270xa80x530xc5");
}

TEST_F(SyncObjectsTest, MutexIsRecursiveAndRefusesANonOwner)
{
    auto m = MadeMutex();
    ASSERT_TRUE(m->Lock());
    ASSERT_TRUE(m->Lock());
    EXPECT_FALSE(OnOtherThread([&] { return m->Unlock(); }));
    EXPECT_EQ(OnOtherThread([&] { return m->Wait(0); }), WAIT_TIMEOUT);
    EXPECT_TRUE(m->Unlock());
    // Two locks need two unlocks, so after the first one other threads are still kept out.
    EXPECT_EQ(OnOtherThread([&] { return m->Wait(0); }), WAIT_TIMEOUT);
    EXPECT_TRUE(m->Unlock());
    // The wait and the unlock share one lambda because only the thread that took the mutex can
    // give it back.
    EXPECT_TRUE(OnOtherThread([&] { return m->Wait(0) == WAIT_OBJECT_0 && m->Unlock(); }));
}

TEST_F(SyncObjectsTest, CriticalSectionIsRecursiveAndRefusesANonOwner)
{
    Ref<qzCriticalSection> cs(qzCreateCriticalSection(__LINE__, __FILE__));
    ASSERT_TRUE(cs->Lock());
    ASSERT_TRUE(cs->Lock());
    EXPECT_FALSE(OnOtherThread([&] { return cs->Unlock(); }));
    EXPECT_FALSE(OnOtherThread([&] { return cs->TryLock(); }));
    EXPECT_TRUE(cs->Unlock());
    EXPECT_TRUE(cs->Unlock());
    // One unlock more than there were locks is refused.
    EXPECT_FALSE(cs->Unlock());
    EXPECT_TRUE(OnOtherThread([&] { return cs->TryLock() && cs->Unlock(); }));
}

// Counts the hooks the lock loop calls.
class CountingLock : public qzSyncLock2 {
public:
    using qzSyncLock2::qzSyncLock2;
    int acquired = 0;
    int timeouts = 0;
    // Called on the waiting thread from inside the lock loop, so a test can react to a poll that
    // found the object taken.
    std::function<void()> onTimeout;

protected:
    void OnAcquired() override
    {
        ++acquired;
        // Passes the call on so the base class still does its own work for an acquired lock.
        qzSyncLock2::OnAcquired();
    }
    void OnTimeout() override
    {
        ++timeouts;
        if (onTimeout) onTimeout();
    }
};

TEST_F(SyncObjectsTest, LockLoopWithZeroTimeOutPollsUntilReleased)
{
    auto m = MadeMutex();
    auto taken = MadeEvent(true, false);
    auto release = MadeEvent(true, false);
    // The holder lets go only once the waiter's first poll found the mutex taken, however slowly
    // either thread is scheduled.
    std::thread holder([&] {
        m->Lock();
        taken->Set();
        // The limit keeps the holder from waiting forever if the signal never comes.
        release->Wait(5000);
        m->Unlock();
    });
    // Without this wait the main thread could reach the free mutex first and the loop would see no
    // timeout.
    ASSERT_EQ(taken->Wait(5000), WAIT_OBJECT_0);
    {
        CountingLock lock;
        // The first timeout lets the holder go, and a later poll then gets the mutex.
        lock.onTimeout = [&] { release->Set(); };
        lock.Lock(m.get(), 0);
        EXPECT_TRUE(lock.IsHeld());
        EXPECT_EQ(lock.LastWaitResult(), WAIT_OBJECT_0);
        EXPECT_EQ(lock.acquired, 1);
        EXPECT_GT(lock.timeouts, 0);
        // The lock keeps a reference of its own beside the one in m, and gives it back when it is
        // destroyed.
        EXPECT_EQ(m->RefCount(), 2);
    }
    EXPECT_EQ(m->RefCount(), 1);
    holder.join();
    EXPECT_EQ(OnOtherThread([&] { return m->Wait(0); }), WAIT_OBJECT_0);  // unlocked on release
}

TEST_F(SyncObjectsTest, LockOrAbortHoldsNothingWhenTheAbortEndsTheWait)
{
    auto m = MadeMutex();
    auto abort = MadeEvent(true, true);
    // With the mutex held here, the other thread can leave its wait only through the abort event.
    m->Lock();
    std::thread other([&] {
        CountingLock lock;
        lock.LockOrAbort(m.get(), abort.get(), 10);
        EXPECT_FALSE(lock.IsHeld());
        // LockOrAbort puts the object first and the abort second, so an abort reads as index 1.
        EXPECT_EQ(lock.LastWaitResult(), WAIT_OBJECT_0 + 1);
        EXPECT_EQ(lock.acquired, 0);
        lock.Unlock();
    });
    other.join();
    EXPECT_TRUE(m->Unlock());  // still ours: the aborted lock did not release it

    CountingLock lock;
    lock.LockOrAbort(m.get(), nullptr, 10);  // no abort object: the mutex alone
    EXPECT_TRUE(lock.IsHeld());
    EXPECT_EQ(lock.LastWaitResult(), WAIT_OBJECT_0);
}

TEST_F(SyncObjectsTest, ReleaseWithoutUnlockKeepsTheObjectLocked)
{
    auto m = MadeMutex();
    auto sem = MadeSemaphore();
    sem->ReleaseSemaphore(1);
    {
        // Passing false makes the destructor leave the object locked. The mutex then still belongs
        // to this thread, which is why the plain Unlock below succeeds.
        qzSyncLock2 lock(false);
        lock.Lock(m.get(), 100);
        ASSERT_TRUE(lock.IsHeld());
    }
    EXPECT_EQ(OnOtherThread([&] { return m->Wait(0); }), WAIT_TIMEOUT);
    EXPECT_TRUE(m->Unlock());
    {
        qzSyncLock2 lock;
        lock.Lock(sem.get(), 100);
        ASSERT_TRUE(lock.IsHeld());
        EXPECT_EQ(sem->Count(), 0);
    }
    EXPECT_EQ(sem->Count(), 1);  // a semaphore held by a lock is given back
    auto e = MadeEvent(true, true);
    {
        qzSyncLock2 lock;
        lock.Lock(e.get(), 100);  // an event counts as taken when set and cannot be unlocked
        EXPECT_TRUE(lock.IsHeld());
    }
    // Letting go of the event neither clears it nor leaves a reference behind.
    EXPECT_TRUE(e->IsSet());
    EXPECT_EQ(e->RefCount(), 1);
}

}  // namespace
}  // namespace libqz
