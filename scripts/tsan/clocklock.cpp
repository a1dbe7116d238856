// Linked into every program of the ThreadSanitizer tree (scripts/tsan.sh), never into the product.
//
// libstdc++ takes a timed mutex (std::timed_mutex, std::recursive_timed_mutex: try_lock_for on the
// steady clock) through pthread_mutex_clocklock, which this compiler's ThreadSanitizer does not
// intercept. Such an acquisition is invisible to it: the later unlock is reported as "unlock of an
// unlocked mutex", and everything the mutex guards as a data race. This wrapper tells it about the
// acquisition the way its own pthread_mutex_timedlock interceptor does, then calls the real function.
#include <dlfcn.h>
#include <pthread.h>
#include <sanitizer/tsan_interface.h>

#include <atomic>
#include <ctime>

extern "C" int pthread_mutex_clocklock(pthread_mutex_t* mutex, clockid_t clock, const struct timespec* abstime)
{
    using Fn = int (*)(pthread_mutex_t*, clockid_t, const struct timespec*);
    static std::atomic<Fn> real{nullptr};
    Fn fn = real.load(std::memory_order_acquire);
    if (!fn) {
        fn = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "pthread_mutex_clocklock"));
        real.store(fn, std::memory_order_release);
    }
    // Announced as a blocking lock, not a try lock: a wait of seconds is a wait, and the order in
    // which such locks are taken is what the lock-order check is there to see.
    __tsan_mutex_pre_lock(mutex, 0);
    const int result = fn(mutex, clock, abstime);
    __tsan_mutex_post_lock(mutex, result == 0 ? 0 : __tsan_mutex_try_lock_failed, 0);
    return result;
}
