/*
 * Converts between tick counts, calendar fields and local time by splitting a count into whole
 * seconds relative to 1970 and the ticks left over. Day and zone arithmetic works on the seconds
 * alone, and JoinTicks puts both parts together again and refuses results outside the file time
 * range. The local-time conversions carry the leftover ticks across unchanged, while calendar
 * fields keep only milliseconds. The public conversions write their output only after the last
 * check has passed.
 */
#include "platform/time/filetime.h"

#include <ctime>

namespace platform {

namespace {

constexpr int kMinYear = 1601;
constexpr int kMaxYear = 30828;
constexpr uint64_t kTicksPerMilli = 10'000;
constexpr int64_t kSecondsPerDay = 86'400;
// The largest file time (in September 30828); larger ones are refused.
constexpr uint64_t kMaxTicks = 0x7FFF'FFFF'FFFF'FFFFull;

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int64_t y, unsigned m)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back (the era-based method: 400-year
// cycles of 146097 days, years starting in March so the leap day comes last).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // January and February count as months 10 and 11 of the previous year. For 1970-01-01 y
    // becomes 1969, era 4 and yoe 369; doy is 306 and doe 135080, and 4 * 146097 + 135080 - 719468
    // gives day 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Leap days are taken out before dividing by 365, or the last day of a leap year would fall
    // into the next year: doe 1460 gives (1460 - 1) / 365 = 3, where a plain division gives 4.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Five months from March on span 153 days, which turns the day of the year into a month
    // without a table: doy 306 gives mp 10, which is January, and day 1.
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

// Whole seconds since 1970 of a file time (rounded down) and the ticks left over.
void SplitTicks(uint64_t ticks, int64_t* unixSeconds, uint64_t* rest)
{
    *unixSeconds = static_cast<int64_t>(ticks / kTicksPerSecond) - kFileTimeToUnixSeconds;
    *rest = ticks % kTicksPerSecond;
}

bool JoinTicks(int64_t unixSeconds, uint64_t rest, uint64_t* ticks)
{
    const int64_t s = unixSeconds + kFileTimeToUnixSeconds;
    // The limit is divided instead of the seconds multiplied, so the product below cannot
    // overflow; taking rest off first keeps the sum within kMaxTicks too. Negative s means a
    // moment before 1601.
    if (s < 0 || static_cast<uint64_t>(s) > (kMaxTicks - rest) / kTicksPerSecond) return false;
    *ticks = static_cast<uint64_t>(s) * kTicksPerSecond + rest;
    return true;
}

}  // namespace

bool IsValidSystemTime(const SYSTEMTIME& st)
{
    // The month is tested before DaysInMonth runs, because that function indexes its table with
    // month - 1.
    return st.wYear >= kMinYear && st.wYear <= kMaxYear && st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 &&
           st.wDay <= DaysInMonth(st.wYear, st.wMonth) && st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60 &&
           st.wMilliseconds < 1000;
}

bool SystemTimeToFileTime(const SYSTEMTIME& st, FILETIME* ft)
{
    if (!IsValidSystemTime(st)) return false;
    const int64_t days = DaysFromCivil(st.wYear, st.wMonth, st.wDay);
    const int64_t seconds = days * kSecondsPerDay + st.wHour * 3600 + st.wMinute * 60 + st.wSecond;
    uint64_t ticks = 0;
    // Valid fields can still fail here: the year limit admits the whole of 30828, but kMaxTicks
    // ends in September.
    if (!JoinTicks(seconds, st.wMilliseconds * kTicksPerMilli, &ticks)) return false;
    *ft = TicksToFileTime(ticks);
    return true;
}

bool FileTimeToSystemTime(const FILETIME& ft, SYSTEMTIME* st)
{
    const uint64_t ticks = FileTimeToTicks(ft);
    if (ticks > kMaxTicks) return false;
    int64_t seconds = 0;
    uint64_t rest = 0;
    SplitTicks(ticks, &seconds, &rest);
    // Floor division: times before 1970 have negative seconds.
    int64_t days = seconds / kSecondsPerDay;
    // C++ division rounds toward zero, so second -1 first gives day 0 and -1; the correction makes
    // it day -1 and 86399, which is 1969-12-31 23:59:59.
    int64_t secOfDay = seconds % kSecondsPerDay;
    if (secOfDay < 0) {
        secOfDay += kSecondsPerDay;
        --days;
    }
    int64_t y = 0;
    unsigned m = 0, d = 0;
    CivilFromDays(days, &y, &m, &d);
    SYSTEMTIME out;
    out.wYear = static_cast<uint16_t>(y);
    out.wMonth = static_cast<uint16_t>(m);
    out.wDay = static_cast<uint16_t>(d);
    // 1970-01-01 was a Thursday.
    out.wDayOfWeek = static_cast<uint16_t>(((days % 7) + 11) % 7);
    out.wHour = static_cast<uint16_t>(secOfDay / 3600);
    out.wMinute = static_cast<uint16_t>(secOfDay / 60 % 60);
    out.wSecond = static_cast<uint16_t>(secOfDay % 60);
    out.wMilliseconds = static_cast<uint16_t>(rest / kTicksPerMilli);
    *st = out;
    return true;
}

bool LocalFileTimeToFileTime(const FILETIME& local, FILETIME* utc)
{
    SYSTEMTIME st;
    if (!FileTimeToSystemTime(local, &st)) return false;
    std::tm tm{};
    tm.tm_year = st.wYear - 1900;
    tm.tm_mon = st.wMonth - 1;
    tm.tm_mday = st.wDay;
    tm.tm_hour = st.wHour;
    tm.tm_min = st.wMinute;
    tm.tm_sec = st.wSecond;
    tm.tm_isdst = -1;  // let the zone rules of that date decide
    tm.tm_wday = -1;   // mktime fills it in on success; -1 is also a valid time_t
    const std::time_t t = std::mktime(&tm);
    if (tm.tm_wday < 0) return false;
    uint64_t ticks = 0;
    // std::tm holds whole seconds only, so the fraction comes from the input again, down to single
    // ticks.
    if (!JoinTicks(static_cast<int64_t>(t), FileTimeToTicks(local) % kTicksPerSecond, &ticks)) return false;
    *utc = TicksToFileTime(ticks);
    return true;
}

bool LocalUtcOffsetAt(const FILETIME& utc, int32_t* seconds)
{
    const uint64_t ticks = FileTimeToTicks(utc);
    if (ticks > kMaxTicks) return false;
    int64_t unixSeconds = 0;
    uint64_t rest = 0;
    SplitTicks(ticks, &unixSeconds, &rest);
    const auto t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return false;
    *seconds = static_cast<int32_t>(tm.tm_gmtoff);
    return true;
}

bool FileTimeToLocalFileTime(const FILETIME& utc, FILETIME* local)
{
    int32_t offset = 0;
    if (!LocalUtcOffsetAt(utc, &offset)) return false;
    int64_t unixSeconds = 0;
    uint64_t rest = 0;
    SplitTicks(FileTimeToTicks(utc), &unixSeconds, &rest);
    uint64_t ticks = 0;
    // The result is a wall-clock reading in tick form, no longer a UTC moment: 12:00 with offset
    // 3600 becomes 13:00. A negative offset close to the start of 1601 makes the join fail.
    if (!JoinTicks(unixSeconds + offset, rest, &ticks)) return false;
    *local = TicksToFileTime(ticks);
    return true;
}

}  // namespace platform
