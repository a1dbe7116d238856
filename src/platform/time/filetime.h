#pragma once
// File times (100-nanosecond ticks since 1601-01-01 UTC) and calendar fields, with the conversions
// between them and between UTC and local time.
//
// Calendar arithmetic is our own (proleptic Gregorian, years 1601-30828). Local time follows the
// process's time zone (TZ) through mktime/localtime_r, so each date is converted by the rules in
// force on that date (summer time included), not by today's offset.

#include <cstdint>

#include "platform/base/win_types.h"

namespace platform {

inline constexpr uint64_t kTicksPerSecond = 10'000'000;
// Seconds from 1601-01-01 to 1970-01-01.
inline constexpr int64_t kFileTimeToUnixSeconds = 11'644'473'600;

constexpr uint64_t FileTimeToTicks(const FILETIME& ft)
{
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

constexpr FILETIME TicksToFileTime(uint64_t ticks)
{
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return ft;
}

// True when the fields name a real moment: year 1601-30828, month 1-12, a day that exists in that
// month, hour below 24, minute and second below 60, milliseconds below 1000. The day of week is not
// looked at.
bool IsValidSystemTime(const SYSTEMTIME& st);

// The fields taken as they are (no zone) to a file time; false, leaving *ft alone, when the fields
// are not valid.
bool SystemTimeToFileTime(const SYSTEMTIME& st, FILETIME* ft);

// The fields of a file time (day of week filled in); false past the last representable time (in year 30828).
bool FileTimeToSystemTime(const FILETIME& ft, SYSTEMTIME* st);

// A file time read as local wall-clock time to UTC, by the zone rules of that date. Where the clock
// was set back the earlier of the two moments may be chosen; a time inside a gap moves forward.
bool LocalFileTimeToFileTime(const FILETIME& local, FILETIME* utc);

// UTC to local wall-clock time.
bool FileTimeToLocalFileTime(const FILETIME& utc, FILETIME* local);

// The offset of local time from UTC at the given moment, in seconds east of Greenwich.
bool LocalUtcOffsetAt(const FILETIME& utc, int32_t* seconds);

}  // namespace platform
