#pragma once
// A recursive mutex of 12 bytes with timed waits, for objects that exist by the hundred thousand
// (folder items): a std::recursive_timed_mutex takes 40 bytes, a kernel-style Mutex far more.
//
// The lock word is 0 (free), 1 (held) or 2 (held, maybe with waiters); waiters sleep on it with
// futex(2), so an uncontended lock and unlock are one atomic operation each. Only the owner thread
// changes the depth; the owner id tells a recursive entry from a contended one.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace platform {

// One step of a busy wait: tells the processor that the thread spins.
inline void CpuPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
}

class SmallMutex {
public:
    SmallMutex() = default;
    SmallMutex(const SmallMutex&) = delete;
    SmallMutex& operator=(const SmallMutex&) = delete;

    // True once held (again, when the calling thread holds it already); false after the time-out.
    bool try_lock_for(std::chrono::milliseconds timeout);
    // True once held (again), false at once when another thread holds it; reads no clock.
    bool try_lock();
    void lock()
    {
        while (!try_lock_for(std::chrono::hours(24))) {}
    }
    // Gives back one level; a thread that does not hold it changes nothing.
    void unlock();
    // Whether some thread holds it now. Ordered with the taking of the lock (both sequentially
    // consistent): a thread that changed an atomic and then sees the lock free knows that whoever
    // takes it next sees that change.
    bool IsLocked() const { return word_.load(std::memory_order_seq_cst) != 0; }

private:
    std::atomic<uint32_t> word_{0};
    std::atomic<uint32_t> owner_{0};
    uint32_t depth_ = 0;
};

}  // namespace platform
