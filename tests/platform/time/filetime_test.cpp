/*
 * Checks the conversions between calendar fields, tick counts from the start of 1601, and local
 * time. Most tests turn fields into a plain 64-bit count through Ticks and compare that, then
 * convert back and expect the same count. The local-time tests set a zone for their scope and look
 * at offsets on both sides of a clock change.
 */
#include "platform/time/filetime.h"

#include <gtest/gtest.h>

#include <random>

#include "support/system_time.h"
#include "support/time_zone.h"

namespace {

using twk_test::Fields;

// A refused conversion marks the calling test as failed but does not stop it.
uint64_t Ticks(const SYSTEMTIME& st)
{
    FILETIME ft;
    EXPECT_TRUE(platform::SystemTimeToFileTime(st, &ft));
    return platform::FileTimeToTicks(ft);
}

constexpr uint64_t kHour = 3600 * platform::kTicksPerSecond;

TEST(FileTime, KnownInstantsAndWeekdays)
{
    // Weekdays count from Sunday as 0, so Monday 1601-01-01 is 1 and Thursday 1970-01-01 is 4.
    // They are checked only on the way back from ticks.
    struct Case {
        SYSTEMTIME st;
        uint64_t ticks;
        int weekday;
    } cases[] = {
        {Fields(1601, 1, 1), 0, 1},
        {Fields(1970, 1, 1), 116444736000000000ull, 4},
        {Fields(2000, 2, 29, 23, 59, 59, 999), 125963423999990000ull, 2},
        {Fields(2008, 1, 2, 3, 4, 5, 678), 128437166456780000ull, 3},
        {Fields(1969, 12, 31, 23, 59, 59), 116444735990000000ull, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ticks);
        EXPECT_EQ(Ticks(c.st), c.ticks);
        SYSTEMTIME back;
        ASSERT_TRUE(platform::FileTimeToSystemTime(platform::TicksToFileTime(c.ticks), &back));
        EXPECT_EQ(back.wDayOfWeek, c.weekday);
        EXPECT_EQ(Ticks(back), c.ticks);
    }
}

TEST(FileTime, ImpossibleFieldsAreRefusedAndLeaveTheOutputAlone)
{
    // Each entry breaks one limit. 1900 has no 29 February because a century year is a leap year
    // only when 400 divides it; 1600 lies before tick 0.
    const SYSTEMTIME bad[] = {
        Fields(2008, 0, 1),
        Fields(2008, 13, 1),
        Fields(2008, 1, 0),
        Fields(2008, 1, 32),
        Fields(2007, 2, 29),
        Fields(1900, 2, 29),
        Fields(2008, 4, 31),
        Fields(2008, 1, 1, 24),
        Fields(2008, 1, 1, 0, 60),
        Fields(2008, 1, 1, 0, 0, 60),
        Fields(2008, 1, 1, 0, 0, 0, 1000),
        Fields(1600, 12, 31),
        Fields(30829, 1, 1),
    };
    for (const auto& st : bad) {
        SCOPED_TRACE(testing::Message() << st.wYear << "-" << st.wMonth << "-" << st.wDay << " " << st.wHour << ":"
                                        << st.wMinute << ":" << st.wSecond << "." << st.wMilliseconds);
        // The 42 is a marker: finding it again after the refusal shows that nothing was written.
        FILETIME ft = platform::TicksToFileTime(42);
        EXPECT_FALSE(platform::SystemTimeToFileTime(st, &ft));
        EXPECT_EQ(platform::FileTimeToTicks(ft), 42u);
    }
    EXPECT_TRUE(platform::IsValidSystemTime(Fields(2000, 2, 29)));
    EXPECT_TRUE(platform::IsValidSystemTime(Fields(2008, 2, 29)));
}

TEST(FileTime, LargestTimeConvertsAndLargerIsRefused)
{
    SYSTEMTIME st;
    ASSERT_TRUE(platform::FileTimeToSystemTime(platform::TicksToFileTime(0x7FFFFFFFFFFFFFFFull), &st));
    EXPECT_EQ(st.wYear, 30828);
    // The fields hold whole milliseconds of 10000 ticks, so ...775807 comes back as ...770000.
    EXPECT_EQ(Ticks(st), 0x7FFFFFFFFFFFFFFFull / 10000 * 10000);
    EXPECT_FALSE(platform::FileTimeToSystemTime(platform::TicksToFileTime(0x8000000000000000ull), &st));
    // The year 30828 is in range, but its last day lies past the largest time.
    EXPECT_FALSE(platform::SystemTimeToFileTime(Fields(30828, 12, 31), nullptr));
}

TEST(FileTime, RandomInstantsRoundTripThroughTheFields)
{
    // The fixed seed gives the same instants on every run, so a failure can be repeated.
    std::mt19937_64 rng(1601);
    const uint64_t last = Ticks(Fields(9999, 12, 31, 23, 59, 59, 999));
    std::uniform_int_distribution<uint64_t> pick(0, last / 10000);
    for (int i = 0; i < 20000; ++i) {
        const uint64_t ticks = pick(rng) * 10000;  // the fields hold milliseconds
        SYSTEMTIME st;
        ASSERT_TRUE(platform::FileTimeToSystemTime(platform::TicksToFileTime(ticks), &st));
        ASSERT_TRUE(platform::IsValidSystemTime(st));
        ASSERT_EQ(Ticks(st), ticks);
    }
}

TEST(FileTime, LocalConversionsFollowTheRulesOfTheDate)
{
    struct Case {
        const char* zone;
        SYSTEMTIME local;
        int64_t offsetHours;
    } cases[] = {
        {"Asia/Tokyo", Fields(2008, 1, 2, 9), 9},
        {"Asia/Tokyo", Fields(2008, 7, 2, 9), 9},
        {"Europe/Berlin", Fields(2008, 1, 15, 12), 1},
        {"Europe/Berlin", Fields(2008, 7, 15, 12, 30, 15, 250), 2},
        {"America/New_York", Fields(2008, 12, 31, 23, 59, 59), -5},
        {"America/New_York", Fields(1700, 6, 1), -5},  // before standard time: local mean time
        {"UTC", Fields(1601, 1, 1), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        twk_test::ScopedTimeZone tz(c.zone);
        const uint64_t local = Ticks(c.local);
        FILETIME utc;
        ASSERT_TRUE(platform::LocalFileTimeToFileTime(platform::TicksToFileTime(local), &utc));
        // Local mean time is not a whole number of hours from UTC, so for the old dates only the
        // round trip is checked.
        if (c.local.wYear > 1800) {
            // West of Greenwich local is smaller than UTC; the unsigned difference wraps and the
            // cast turns it into a negative offset.
            EXPECT_EQ(static_cast<int64_t>(local - platform::FileTimeToTicks(utc)),
                      c.offsetHours * static_cast<int64_t>(kHour));
        }
        FILETIME again;
        ASSERT_TRUE(platform::FileTimeToLocalFileTime(utc, &again));
        EXPECT_EQ(platform::FileTimeToTicks(again), local);
    }
}

TEST(FileTime, OffsetChangesAcrossSummerTime)
{
    twk_test::ScopedTimeZone tz("Europe/Berlin");
    // 2008-03-30 01:00 UTC the clocks went from 02:00 to 03:00.
    const uint64_t change = Ticks(Fields(2008, 3, 30, 1));
    int32_t before = 0, after = 0;
    // One tick before the change the winter offset still holds; the change itself already has the
    // summer one.
    ASSERT_TRUE(platform::LocalUtcOffsetAt(platform::TicksToFileTime(change - 1), &before));
    ASSERT_TRUE(platform::LocalUtcOffsetAt(platform::TicksToFileTime(change), &after));
    EXPECT_EQ(before, 3600);
    EXPECT_EQ(after, 7200);

    // Every hour of that day converts to local and back.
    for (uint64_t t = change - 12 * kHour; t < change + 12 * kHour; t += kHour / 4) {
        FILETIME local, utc;
        ASSERT_TRUE(platform::FileTimeToLocalFileTime(platform::TicksToFileTime(t), &local));
        ASSERT_TRUE(platform::LocalFileTimeToFileTime(local, &utc));
        // The spring change skips local times and repeats none, so each local time leads back to a
        // single UTC moment.
        EXPECT_EQ(platform::FileTimeToTicks(utc), t);
    }

    // 02:30 local does not exist that day; it still gives a moment inside the change hour's span.
    FILETIME utc;
    ASSERT_TRUE(platform::LocalFileTimeToFileTime(platform::TicksToFileTime(Ticks(Fields(2008, 3, 30, 2, 30))), &utc));
    const uint64_t t = platform::FileTimeToTicks(utc);
    // Read with the winter offset, 02:30 is 01:30 UTC, half an hour after the change; with the
    // summer offset it is 00:30 UTC, half an hour before. Either is accepted.
    EXPECT_TRUE(t == change - kHour / 2 || t == change + kHour / 2) << t;
}

}  // namespace
