#pragma once
// Date texts: the four shapes in which dates reach the program (slash dates, EXIF, ISO 8601 and
// RFC 822), local calendar times to file times, the start of a local day, and six display styles.
//
// File times are UTC. A text that carries a zone (ISO 8601 "Z" or "+09:00", RFC 822 "GMT" or
// "+0900") is read in that zone; a text without one is local time. Fields that name no real moment
// (month 13, day 32, hour 24, year before 1601) make a reader return false.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/win_types.h"

namespace libqz {
class qzValue;
}

namespace twk::util {

// Local calendar fields to a UTC file time, by the zone rules in force on that date.
bool LocalSystemTimeToFileTime(const SYSTEMTIME& local, FILETIME* out);

// Tries ParseSlashDate, ParseExifDateTime, ParseIso8601DateTime and ParseRfc822DateTime in that order.
// Every reader leaves *out alone when it returns false.
bool ParseDateTime(std::u16string_view text, FILETIME* out);

// "YYYY/MM/DD", optionally followed by " hh", ":mm" and ":ss" at fixed places; local time.
bool ParseSlashDate(std::u16string_view text, FILETIME* out);
// "YYYY:MM:DD hh:mm:ss"; local time. Text after the seconds is ignored.
bool ParseExifDateTime(std::u16string_view text, FILETIME* out);
// "YYYY-MM-DDThh:mm:ss", then optionally a fraction and a zone ("Z", "+hh:mm", "+hhmm", "+hh").
bool ParseIso8601DateTime(std::u16string_view text, FILETIME* out);
// "[Www,] D[D] Mon YYYY hh:mm[:ss] [zone]" with a numeric zone or one of the RFC 822 zone names;
// the weekday is not checked, an unknown or missing zone means local time.
bool ParseRfc822DateTime(std::u16string_view text, FILETIME* out);

// Calendar fields as text:
//   0 "2008/1/2"   1 "2008/1/2 3:4"   2 "2008/1/2 3:4:5"   3 "3:4:5"
//   4 "2008-01-02T03:04:05+09:00"   5 "Wed,  2 Jan 2008 03:04:05 +0900"
// The fields are written as they are and taken to be local time: styles 4 and 5 end with the local
// zone's offset on that date. Any other style gives "".
std::u16string FormatSystemTime(const SYSTEMTIME& local, int style);

// A UTC file time shown in local time, in the styles of FormatSystemTime; "" when it has no fields.
std::u16string FormatFileTime(const FILETIME& utc, int style);

// A 64-bit file time value (low half first) in style 2.
std::u16string FormatFileTimeValue(uint64_t value);

// A UTC file time in local time with fixed widths, "2009/03/05 17:30:00" (item date texts, time
// columns); "" when it has no fields.
std::u16string FormatLocalDateTimeText(const FILETIME& utc);

// The file time held in the first 8 bytes of a blob value; false, leaving *out alone, for any other
// kind and for a blob shorter than 8 bytes.
bool FileTimeOfBlob(const libqz::qzValue& value, FILETIME* out);

// Moves a UTC calendar time to the start (00:00:00 local) of its local day, keeping the
// milliseconds. Returns false, leaving the fields alone, when they are not a valid time.
bool StartOfLocalDay(SYSTEMTIME& utc);

}  // namespace twk::util
