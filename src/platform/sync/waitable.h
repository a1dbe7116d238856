#pragma once
// Waitable objects of our own: recursive mutexes, manual and auto-reset events and counting
// semaphores, with wait-for-one and wait-for-any.
//
// All object state lives under one process-wide wait mutex. A waiting thread registers its own
// condition variable on every object it waits for; a state change that can satisfy a wait wakes
// exactly the registered waiters. WaitAny checks the objects in index order and takes ownership of
// the first signalled one atomically (an auto-reset event is consumed, a semaphore decremented, a
// mutex owned), so when several are signalled the lowest index wins and only that one is consumed.
//
// Results follow the numbering of the program's design: WAIT_OBJECT_0 + index, WAIT_TIMEOUT,
// WAIT_FAILED. A mutex is never reported as abandoned: when its owner thread ends while holding it,
// the ownership is dropped (with a warning) and the next waiter takes it as an ordinary acquisition.
//
// Objects are shared through std::shared_ptr; a Waitable* handed to a wait must stay alive until the
// wait returns (the callers hold a reference for that long).

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/base/win_types.h"

namespace platform {

struct Waiter;

// Kernel-style thread id of the calling thread (gettid()), cached per thread.
uint32_t CurrentThreadId();

class Waitable {
public:
    Waitable(const Waitable&) = delete;
    Waitable& operator=(const Waitable&) = delete;
    virtual ~Waitable();

protected:
    Waitable() = default;

    // Both are called with the wait mutex held. IsSignaled says whether a wait by thread `tid`
    // would be satisfied now; Acquire performs the side effect of a satisfied wait.
    virtual bool IsSignaled(uint32_t tid) const = 0;
    virtual void Acquire(uint32_t tid) = 0;

    // Wakes every thread waiting on this object; call with the wait mutex held.
    void WakeWaiters();

private:
    friend struct WaitAccess;
    friend struct WaitRegistration;
    std::vector<Waiter*> waiters_;
};

// Recursive mutex with an owner thread id and a recursion count. Invariant: owner 0 <=> count 0.
// Unlock by a thread that does not own the mutex fails and changes nothing.
class Mutex final : public Waitable, public std::enable_shared_from_this<Mutex> {
public:
    static std::shared_ptr<Mutex> Make();
    bool Unlock();
    uint32_t Owner() const;
    uint32_t RecursionCount() const;

protected:
    bool IsSignaled(uint32_t tid) const override;
    void Acquire(uint32_t tid) override;

public:
    // Drops the ownership of every mutex the calling thread still holds; runs by itself when a
    // thread ends.
    static void ReleaseAbandoned();

private:
    Mutex() = default;
    uint32_t owner_ = 0;
    uint32_t count_ = 0;
};

// Event with a manual-reset or auto-reset mode. An auto-reset event is cleared by the one wait that
// it satisfies; a manual-reset event stays set until Reset.
class Event final : public Waitable {
public:
    static std::shared_ptr<Event> Make(bool manualReset, bool initialState);
    void Set();
    void Reset();
    bool IsSet() const;
    bool IsManualReset() const { return manual_; }

protected:
    bool IsSignaled(uint32_t tid) const override;
    void Acquire(uint32_t tid) override;

private:
    Event(bool manualReset, bool initialState) : manual_(manualReset), state_(initialState) {}
    const bool manual_;
    // Changed under the wait mutex; IsSet reads it without (a stop flag asked before every job).
    std::atomic<bool> state_;
};

// Counting semaphore. Invariant: 0 <= count <= maximum; Release that would exceed the maximum fails
// and changes nothing.
class Semaphore final : public Waitable {
public:
    static std::shared_ptr<Semaphore> Make(int32_t initial, int32_t maximum);
    // Adds n (> 0) to the count; stores the count before the release in *previous when given.
    bool Release(int32_t n = 1, int32_t* previous = nullptr);
    int32_t Count() const;

protected:
    bool IsSignaled(uint32_t tid) const override;
    void Acquire(uint32_t tid) override;

private:
    Semaphore(int32_t initial, int32_t maximum) : count_(initial), max_(maximum) {}
    int32_t count_;
    const int32_t max_;
};

// Waits for one object. WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED for a null object.
DWORD WaitOne(Waitable* object, DWORD milliseconds);

// Waits until any of the objects is signalled; the lowest signalled index wins and only that object
// is acquired. WAIT_OBJECT_0 + index, WAIT_TIMEOUT, or WAIT_FAILED when the list is empty, longer
// than 64 entries or holds a null object.
DWORD WaitAny(std::span<Waitable* const> objects, DWORD milliseconds);

// WaitAny for the UI thread: while waiting, Qt events of the calling thread are processed, so the
// window stays responsive. Outside a thread with a Qt event dispatcher it is a plain WaitAny.
DWORD WaitAnyPumpingEvents(std::span<Waitable* const> objects, DWORD milliseconds);

}  // namespace platform
