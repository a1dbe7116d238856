#include "platform/sync/small_mutex.h"

#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/sync/waitable.h"

namespace platform {

namespace {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "the futex word must be a plain 32-bit word");

constexpr int kSpins = 100;

// The calling thread's id, kept in plain thread data (no guard on the way): locks are taken and
// left by the million.
thread_local uint32_t t_self = 0;
uint32_t Self()
{
    uint32_t self = t_self;
    if (self == 0) self = t_self = CurrentThreadId();
    return self;
}

void FutexWait(std::atomic<uint32_t>& word, uint32_t expected, std::chrono::nanoseconds timeout)
{
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(timeout.count() / 1000000000);
    ts.tv_nsec = static_cast<long>(timeout.count() % 1000000000);
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, &ts, nullptr, 0);
}

void FutexWakeOne(std::atomic<uint32_t>& word)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

}  // namespace

bool SmallMutex::try_lock_for(std::chrono::milliseconds timeout)
{
    const uint32_t self = Self();
    if (owner_.load(std::memory_order_relaxed) == self) {
        ++depth_;
        return true;
    }
    uint32_t seen = 0;
    if (!word_.compare_exchange_strong(seen, 1, std::memory_order_seq_cst)) {
        // Most holds last a few dozen instructions: a short spin takes the lock as it is let go,
        // without two system calls.
        for (int spin = 0; spin < kSpins && seen != 2; ++spin) {
            CpuPause();
            seen = word_.load(std::memory_order_relaxed);
            if (seen == 0) {
                if (word_.compare_exchange_strong(seen, 1, std::memory_order_seq_cst)) {
                    owner_.store(self, std::memory_order_relaxed);
                    depth_ = 1;
                    return true;
                }
            }
        }
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // From here on the word says "maybe waiters", so the holder's unlock wakes one.
        if (seen != 2) seen = word_.exchange(2, std::memory_order_seq_cst);
        while (seen != 0) {
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= std::chrono::nanoseconds::zero()) return false;
            FutexWait(word_, 2, std::chrono::duration_cast<std::chrono::nanoseconds>(left));
            seen = word_.exchange(2, std::memory_order_seq_cst);
        }
    }
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
    return true;
}

bool SmallMutex::try_lock()
{
    const uint32_t self = Self();
    if (owner_.load(std::memory_order_relaxed) == self) {
        ++depth_;
        return true;
    }
    uint32_t seen = 0;
    if (!word_.compare_exchange_strong(seen, 1, std::memory_order_seq_cst)) return false;
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
    return true;
}

void SmallMutex::unlock()
{
    if (owner_.load(std::memory_order_relaxed) != Self() || depth_ == 0) return;
    if (--depth_ != 0) return;
    owner_.store(0, std::memory_order_relaxed);
    if (word_.exchange(0, std::memory_order_release) == 2) FutexWakeOne(word_);
}

}  // namespace platform
