#pragma once
// The millisecond clock of the window code: milliseconds of the monotonic clock as a 32-bit count
// that wraps after about 49.7 days, so intervals are taken as unsigned differences (now - then).
// Tests put a clock of their own in its place.

#include <cstdint>
#include <functional>

namespace platform {

uint32_t timeGetTime();

// Replaces the clock (empty: the monotonic clock again). For tests; not thread-safe against
// readers running at the same time.
void SetTimeSource(std::function<uint32_t()> source);

}  // namespace platform
