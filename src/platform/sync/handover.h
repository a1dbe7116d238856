#pragma once
// Hand-overs between threads through a lock the thread checker cannot see (ThreadSanitizer builds):
// Qt is not instrumented, so an object posted to another thread's event queue reaches it with no
// visible ordering, and every field of it would be reported as raced. What a thread did before
// HandOver(p) is ordered before what another thread does after TakeOver(p) on the same p, as the
// queue's own lock orders them in fact. Empty in every other build.

#if defined(__SANITIZE_THREAD__)
#define PLATFORM_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PLATFORM_TSAN 1
#endif
#endif

#ifdef PLATFORM_TSAN
#include <sanitizer/tsan_interface.h>
#endif

namespace platform {

inline void HandOver([[maybe_unused]] const void* p)
{
#ifdef PLATFORM_TSAN
    __tsan_release(const_cast<void*>(p));
#endif
}

inline void TakeOver([[maybe_unused]] const void* p)
{
#ifdef PLATFORM_TSAN
    __tsan_acquire(const_cast<void*>(p));
#endif
}

}  // namespace platform
