/*
 * Checks the millisecond clock against a real sleep, then with a replaced time source across the
 * 32-bit wrap.
 */
#include "platform/time/clock.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(Clock, MillisecondsAdvanceAndWrapAsUnsignedDifferences)
{
    const uint32_t a = platform::timeGetTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const uint32_t elapsed = platform::timeGetTime() - a;
    EXPECT_GE(elapsed, 19u);
    EXPECT_LT(elapsed, 60'000u);

    // Across the wrap an interval still reads right.
    uint32_t now = 0xFFFFFFF0u;
    platform::SetTimeSource([&] { return now; });
    const uint32_t before = platform::timeGetTime();
    // 0xFFFFFFF0 + 100 becomes 84, and 84 - 0xFFFFFFF0 is 100 again.
    now += 100;  // wraps
    EXPECT_EQ(platform::timeGetTime() - before, 100u);
    // The source refers to the local now, so it must go before the test returns.
    platform::SetTimeSource({});
}

}  // namespace
