#pragma once
// The global event lock: every raise of an event on a program signal happens while it is held, so
// event delivery of the whole process is serialised. Recursive: a receiver may raise again.
//
// A receiver runs with the lock held, so it must not wait for a thread that itself waits for the
// lock. IsHeldByCurrentThread lets the thread-end waits check that rule in debug builds, and while
// the lock is held a send to another thread's window is refused instead of waiting (receivers on
// worker threads post).

#include <chrono>
#include <cstdint>
#include <mutex>

#include "libqz/qzSignal.h"
#include "platform/sync/small_mutex.h"

namespace twk {

class TwkGlobalEventLock {
public:
    void Lock();
    void Unlock();
    // Takes the lock unless the time passes first; for threads that must be able to give up a raise
    // (a job that a waiting user-interface thread asks to stand by).
    bool TryLockFor(std::chrono::milliseconds timeout);
    bool IsHeldByCurrentThread() const;

private:
    // Recursive and timed; small and cheap to take and leave, as the pool threads take it around
    // every job.
    platform::SmallMutex m_;
};

extern TwkGlobalEventLock g_csEvent;

class TwkEventLockGuard {
public:
    TwkEventLockGuard() { g_csEvent.Lock(); }
    ~TwkEventLockGuard() { g_csEvent.Unlock(); }
    TwkEventLockGuard(const TwkEventLockGuard&) = delete;
    TwkEventLockGuard& operator=(const TwkEventLockGuard&) = delete;
};

// Enter the global event lock, raise, leave (also when a receiver throws).
void RaiseLocked(libqz::qzSignal& signal, uint32_t code, void* payload);

}  // namespace twk
