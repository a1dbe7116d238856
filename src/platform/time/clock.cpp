/*
 * Returns the time from one static function that SetTimeSource replaces, or from the monotonic
 * clock while that function is empty.
 */
#include "platform/time/clock.h"

#include <chrono>

namespace platform {

namespace {
std::function<uint32_t()>& Source()
{
    static std::function<uint32_t()> source;
    return source;
}
}  // namespace

uint32_t timeGetTime()
{
    if (const auto& source = Source()) return source();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    // The narrowing keeps the low 32 bits, so 4294967296 ms reads as 0.
    return static_cast<uint32_t>(static_cast<uint64_t>(ms.count()));
}

void SetTimeSource(std::function<uint32_t()> source)
{
    Source() = std::move(source);
}

}  // namespace platform
