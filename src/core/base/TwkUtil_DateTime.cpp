/*
 * Parses date texts of four shapes into UTC file times and formats file times or calendar fields
 * as text. The parsers collect fields in a SYSTEMTIME, then convert them as local time or, when
 * the text names a zone, subtract that zone's offset. A parser that fails leaves the result
 * untouched, which lets ParseDateTime try one after another. Formatting goes the other way, from
 * UTC to local fields and then through a style switch or a zero-padded pattern. The month names
 * serve both directions, so changing them changes what is accepted as well as what is written.
 */
#include "core/base/TwkUtil_DateTime.h"

#include <cstring>
#include <ctime>
#include <optional>

#include "libqz/qzFormat.h"
#include "libqz/qzValue.h"
#include "platform/time/filetime.h"

namespace twk::util {

namespace {

constexpr const char16_t* kWeekdays[] = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
constexpr const char16_t* kMonths[] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                       u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Reads count decimal digits at pos; false when any of them is not a digit or the text is short.
bool ReadNumber(std::u16string_view text, size_t pos, size_t count, uint16_t* value)
{
    // The value is stored only after all digits were read, so a failed attempt leaves the field as
    // it was and the caller can try another width at the same position. The callers ask for at
    // most four digits, which fit 16 bits.
    if (pos + count > text.size()) return false;
    unsigned v = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        if (!IsDigit(text[i])) return false;
        v = v * 10 + (text[i] - u'0');
    }
    *value = static_cast<uint16_t>(v);
    return true;
}

bool HasAt(std::u16string_view text, size_t pos, char16_t c) { return pos < text.size() && text[pos] == c; }

// Fields read from a text, in the zone given by its offset or, without one, local time.
bool FieldsToFileTime(const SYSTEMTIME& fields, std::optional<int32_t> offsetSeconds, FILETIME* out)
{
    if (!offsetSeconds) return LocalSystemTimeToFileTime(fields, out);
    FILETIME asUtc;
    if (!platform::SystemTimeToFileTime(fields, &asUtc)) return false;
    const uint64_t ticks = platform::FileTimeToTicks(asUtc);
    // Local time is UTC plus the offset, so the offset is taken away: 09:00 at +09:00 has a shift
    // of 32400 seconds and becomes 00:00 UTC.
    const int64_t shift = static_cast<int64_t>(*offsetSeconds) * static_cast<int64_t>(platform::kTicksPerSecond);
    // Only a zone east of UTC can push the time below tick 0. A negative shift wraps when cast to
    // unsigned, and subtracting it then adds its amount, so -05:00 moves the time five hours
    // later.
    if (shift > 0 && ticks < static_cast<uint64_t>(shift)) return false;
    *out = platform::TicksToFileTime(ticks - static_cast<uint64_t>(shift));
    return true;
}

// "hh", "hhmm" or "hh:mm" behind a sign at pos; the offset in seconds. Nothing may follow but a
// blank.
std::optional<int32_t> ReadNumericZone(std::u16string_view text, size_t pos, bool colonAllowed)
{
    // The caller has already found a sign at pos, so this index is within the text.
    const char16_t sign = text[pos];
    uint16_t hours = 0, minutes = 0;
    size_t p = pos + 1;
    if (!ReadNumber(text, p, 2, &hours)) return std::nullopt;
    p += 2;
    if (colonAllowed && HasAt(text, p, u':')) {
        if (!ReadNumber(text, p + 1, 2, &minutes)) return std::nullopt;
        // "+09:30" and "+0930" both give 9 * 3600 + 30 * 60 = 34200 seconds. With colons allowed,
        // "+09" passes with zero minutes, while "+093" stops at the "3" and is refused by the
        // check for a blank.
        p += 3;
    } else if (ReadNumber(text, p, 2, &minutes)) {
        p += 2;
    } else if (!colonAllowed) {
        return std::nullopt;  // RFC 822 offsets always have four digits
    }
    if (p < text.size() && text[p] != u' ') return std::nullopt;
    if (hours > 23 || minutes > 59) return std::nullopt;
    const int32_t seconds = hours * 3600 + minutes * 60;
    return sign == u'-' ? -seconds : seconds;
}

void SkipBlanks(std::u16string_view text, size_t* pos)
{
    while (*pos < text.size() && text[*pos] == u' ') ++*pos;
}

// The zone names of RFC 822 (military letters other than "Z" are too often wrong to be trusted).
std::optional<int32_t> NamedZone(std::u16string_view name)
{
    // clang-format off
    static constexpr struct {
        std::u16string_view name;
        int hours;
    } zones[] = {{u"UT", 0},   {u"UTC", 0}, {u"GMT", 0},  {u"Z", 0},    {u"EST", -5}, {u"EDT", -4}, {u"CST", -6},
                 {u"CDT", -5}, {u"MST", -7}, {u"MDT", -6}, {u"PST", -8}, {u"PDT", -7}};
    // clang-format on
    for (const auto& z : zones) {
        if (z.name == name) return z.hours * 3600;
    }
    return std::nullopt;
}

std::u16string OffsetText(int32_t seconds, bool withColon)
{
    // The sign is taken off first because division and remainder of a negative number would both
    // be negative: -12600 seconds are 210 minutes and give "-03:30" or "-0330".
    const char16_t sign = seconds < 0 ? u'-' : u'+';
    const int32_t minutes = (seconds < 0 ? -seconds : seconds) / 60;
    return libqz::qzFormat(withColon ? u"%c%02d:%02d" : u"%c%02d%02d", sign, minutes / 60, minutes % 60);
}

std::u16string FormatFields(const SYSTEMTIME& st, int style, int32_t offsetSeconds)
{
    // Styles 0 to 3 do not use the offset and write numbers without leading zeros, so five past
    // nine is "9:5". ParseSlashDate expects two-digit months and days and does not read such a
    // date back.
    switch (style) {
    case 0:
        return libqz::qzFormat(u"%d/%d/%d", st.wYear, st.wMonth, st.wDay);
    case 1:
        return libqz::qzFormat(u"%d/%d/%d %d:%d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute);
    case 2:
        return libqz::qzFormat(u"%d/%d/%d %d:%d:%d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
    case 3:
        return libqz::qzFormat(u"%d:%d:%d", st.wHour, st.wMinute, st.wSecond);
    case 4:
        return libqz::qzFormat(u"%04d-%02d-%02dT%02d:%02d:%02d%s", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                               st.wSecond, OffsetText(offsetSeconds, true));
    case 5: {
        // Names outside the tables are left empty rather than read from beyond them.
        const char16_t* weekday = st.wDayOfWeek < 7 ? kWeekdays[st.wDayOfWeek] : u"";
        const char16_t* month = st.wMonth >= 1 && st.wMonth <= 12 ? kMonths[st.wMonth - 1] : u"";
        return libqz::qzFormat(u"%s, %2d %s %04d %02d:%02d:%02d %s", weekday, st.wDay, month, st.wYear, st.wHour,
                               st.wMinute, st.wSecond, OffsetText(offsetSeconds, false));
    }
    default:
        return {};
    }
}

// The local zone's offset for local fields; for fields that name no moment, today's offset.
int32_t LocalOffsetOfFields(const SYSTEMTIME& local)
{
    FILETIME localTime, utc;
    if (platform::SystemTimeToFileTime(local, &localTime) && platform::LocalFileTimeToFileTime(localTime, &utc)) {
        // Both values are made signed before the subtraction, since west of UTC the local count is
        // the smaller one and the result must be negative.
        return static_cast<int32_t>((static_cast<int64_t>(platform::FileTimeToTicks(localTime)) -
                                     static_cast<int64_t>(platform::FileTimeToTicks(utc))) /
                                    static_cast<int64_t>(platform::kTicksPerSecond));
    }
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    return localtime_r(&now, &tm) ? static_cast<int32_t>(tm.tm_gmtoff) : 0;
}

}  // namespace

bool LocalSystemTimeToFileTime(const SYSTEMTIME& local, FILETIME* out)
{
    // The fields are first counted as if they were UTC, then that count is moved by the local
    // zone. The result is written only when both steps succeed.
    FILETIME asLocal, utc;
    if (!platform::SystemTimeToFileTime(local, &asLocal) || !platform::LocalFileTimeToFileTime(asLocal, &utc)) {
        return false;
    }
    *out = utc;
    return true;
}

bool ParseDateTime(std::u16string_view text, FILETIME* out)
{
    // The first parser that succeeds decides. The first three need different separators at
    // position 4, and the last wants a blank after a day of one or two digits, so a text starting
    // with a four-digit year cannot pass there.
    return ParseSlashDate(text, out) || ParseExifDateTime(text, out) || ParseIso8601DateTime(text, out) ||
           ParseRfc822DateTime(text, out);
}

bool ParseSlashDate(std::u16string_view text, FILETIME* out)
{
    if (text.size() < 10 || text[4] != u'/' || text[7] != u'/') return false;
    SYSTEMTIME st;
    if (!ReadNumber(text, 0, 4, &st.wYear) || !ReadNumber(text, 5, 2, &st.wMonth) ||
        !ReadNumber(text, 8, 2, &st.wDay)) {
        return false;
    }
    // Each part of the time is read only when the text is long enough to hold it. "2024/05/01
    // 09:30" has 16 characters, so hour and minute are read and the seconds are not; "2024/05/01
    // 9" has 12, and its time is ignored.
    if (text.size() > 10 && text[10] == u' ') {
        if (text.size() > 12 && !ReadNumber(text, 11, 2, &st.wHour)) return false;
        if (text.size() > 15 && !ReadNumber(text, 14, 2, &st.wMinute)) return false;
        if (text.size() > 18 && !ReadNumber(text, 17, 2, &st.wSecond)) return false;
    }
    return LocalSystemTimeToFileTime(st, out);
}

namespace {

// The shape shared by EXIF and ISO 8601: date separator at 4 and 7, the given character at 10,
// colons at 13 and 16, digits everywhere else up to position 18.
bool ReadFixedDateTime(std::u16string_view text, char16_t dateSep, char16_t middle, SYSTEMTIME* st)
{
    if (text.size() < 19 || text[4] != dateSep || text[7] != dateSep || text[10] != middle || text[13] != u':' ||
        text[16] != u':') {
        return false;
    }
    return ReadNumber(text, 0, 4, &st->wYear) && ReadNumber(text, 5, 2, &st->wMonth) &&
           ReadNumber(text, 8, 2, &st->wDay) && ReadNumber(text, 11, 2, &st->wHour) &&
           ReadNumber(text, 14, 2, &st->wMinute) && ReadNumber(text, 17, 2, &st->wSecond);
}

}  // namespace

bool ParseExifDateTime(std::u16string_view text, FILETIME* out)
{
    SYSTEMTIME st;
    // Text after position 18 is not looked at, and the time counts as local.
    return ReadFixedDateTime(text, u':', u' ', &st) && LocalSystemTimeToFileTime(st, out);
}

bool ParseIso8601DateTime(std::u16string_view text, FILETIME* out)
{
    SYSTEMTIME st;
    if (!ReadFixedDateTime(text, u'-', u'T', &st)) return false;
    size_t pos = 19;
    // A fraction of a second is stepped over to reach the zone but not kept: "12:00:00.75Z" gives
    // 12:00:00 UTC.
    if (HasAt(text, pos, u'.') || HasAt(text, pos, u',')) {
        ++pos;
        while (pos < text.size() && IsDigit(text[pos])) ++pos;
    }
    // Stays empty when no zone follows, which makes FieldsToFileTime take the fields as local
    // time.
    std::optional<int32_t> offset;
    if (HasAt(text, pos, u'Z')) {
        offset = 0;
    } else if (HasAt(text, pos, u'+') || HasAt(text, pos, u'-')) {
        offset = ReadNumericZone(text, pos, true);
        if (!offset) return false;  // a zone we cannot read must not silently become local time
    }
    return FieldsToFileTime(st, offset, out);
}

bool ParseRfc822DateTime(std::u16string_view text, FILETIME* out)
{
    size_t pos = 0;
    SkipBlanks(text, &pos);
    // An optional weekday name and its comma.
    size_t p = pos;
    while (p < text.size() && ((text[p] >= u'A' && text[p] <= u'Z') || (text[p] >= u'a' && text[p] <= u'z'))) ++p;
    // Letters count as a weekday only with a comma behind them; otherwise pos stays on the letter
    // and reading the day fails. The name itself is not compared with the date.
    if (p > pos && HasAt(text, p, u',')) {
        pos = p + 1;
        SkipBlanks(text, &pos);
    }

    // The month search below runs while wMonth is 0, and seconds may be absent, so both rely on
    // fields that start at zero.
    SYSTEMTIME st;
    if (pos + 1 < text.size() && IsDigit(text[pos]) && IsDigit(text[pos + 1])) {
        ReadNumber(text, pos, 2, &st.wDay);
        pos += 2;
    } else if (!ReadNumber(text, pos, 1, &st.wDay)) {
        return false;
    } else {
        pos += 1;
    }
    if (!HasAt(text, pos, u' ')) return false;
    SkipBlanks(text, &pos);

    if (pos + 3 > text.size()) return false;
    const std::u16string_view monthName = text.substr(pos, 3);
    for (int m = 0; m < 12 && st.wMonth == 0; ++m) {
        if (monthName == kMonths[m]) st.wMonth = static_cast<uint16_t>(m + 1);
    }
    // The blank behind the three letters is required, so "June" is refused although it begins with
    // "Jun".
    if (st.wMonth == 0 || !HasAt(text, pos + 3, u' ')) return false;
    pos += 3;
    SkipBlanks(text, &pos);

    // Four digits must be tried first: a two-digit read would also accept the "20" of "2024" and
    // then fail on the missing blank.
    if (ReadNumber(text, pos, 4, &st.wYear)) {
        pos += 4;
    } else if (ReadNumber(text, pos, 2, &st.wYear)) {
        // Two-digit years of the original RFC 822: 00-49 are 2000-2049, 50-99 1950-1999.
        st.wYear = static_cast<uint16_t>(st.wYear + (st.wYear < 50 ? 2000 : 1900));
        pos += 2;
    } else {
        return false;
    }
    if (!HasAt(text, pos, u' ')) return false;
    SkipBlanks(text, &pos);

    if (!ReadNumber(text, pos, 2, &st.wHour) || !HasAt(text, pos + 2, u':') ||
        !ReadNumber(text, pos + 3, 2, &st.wMinute)) {
        return false;
    }
    pos += 5;
    if (HasAt(text, pos, u':')) {
        if (!ReadNumber(text, pos + 1, 2, &st.wSecond)) return false;
        pos += 3;
    }
    if (pos < text.size() && text[pos] != u' ') return false;
    SkipBlanks(text, &pos);

    std::optional<int32_t> offset;
    // A numeric zone that cannot be read fails the whole text, unlike an unknown name. Text after
    // a blank is ignored, so "-0500 (EST)" gives -18000 seconds.
    if (HasAt(text, pos, u'+') || HasAt(text, pos, u'-')) {
        offset = ReadNumericZone(text, pos, false);
        if (!offset) return false;
    } else if (pos < text.size()) {
        size_t end = pos;
        while (end < text.size() && text[end] != u' ') ++end;
        offset = NamedZone(text.substr(pos, end - pos));  // an unknown name leaves local time
    }
    return FieldsToFileTime(st, offset, out);
}

std::u16string FormatSystemTime(const SYSTEMTIME& local, int style)
{
    if (style < 0 || style > 5) return {};
    // Only styles 4 and 5 print a zone, so the offset is worked out for them alone.
    return FormatFields(local, style, style >= 4 ? LocalOffsetOfFields(local) : 0);
}

std::u16string FormatFileTime(const FILETIME& utc, int style)
{
    FILETIME local;
    SYSTEMTIME st;
    int32_t offset = 0;
    // The offset is asked for the given moment, not for now, so that it belongs to the time
    // printed beside it.
    if (!platform::LocalUtcOffsetAt(utc, &offset) || !platform::FileTimeToLocalFileTime(utc, &local) ||
        !platform::FileTimeToSystemTime(local, &st)) {
        return {};
    }
    return FormatFields(st, style, offset);
}

std::u16string FormatFileTimeValue(uint64_t value) { return FormatFileTime(platform::TicksToFileTime(value), 2); }

std::u16string FormatLocalDateTimeText(const FILETIME& utc)
{
    FILETIME local;
    SYSTEMTIME st;
    if (!platform::FileTimeToLocalFileTime(utc, &local) || !platform::FileTimeToSystemTime(local, &st)) return {};
    // The zero padding gives the 19-character shape that ParseSlashDate reads back in full, down
    // to the seconds.
    return libqz::qzFormat(u"%04d/%02d/%02d %02d:%02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                           st.wSecond);
}

bool FileTimeOfBlob(const libqz::qzValue& value, FILETIME* out)
{
    uint64_t ticks = 0;
    if (value.GetKind() != libqz::qzValue::kBlob || value.GetSize() < sizeof(ticks)) return false;
    // Copied rather than read through a cast pointer, so the blob needs no particular alignment.
    // Bytes after the eighth are ignored.
    std::memcpy(&ticks, value.GetBlob(), sizeof(ticks));  // little-endian, low half first
    *out = platform::TicksToFileTime(ticks);
    return true;
}

bool StartOfLocalDay(SYSTEMTIME& utc)
{
    FILETIME utcTime, localTime, midnightUtc;
    SYSTEMTIME local, result;
    if (!platform::SystemTimeToFileTime(utc, &utcTime) || !platform::FileTimeToLocalFileTime(utcTime, &localTime) ||
        !platform::FileTimeToSystemTime(localTime, &local)) {
        return false;
    }
    // The day is cut in local time, because its start there is rarely the start of the UTC day. At
    // UTC+9, 20:00 UTC on 1 May is 05:00 on 2 May; clearing the time gives 00:00 on 2 May, which
    // is 15:00 UTC on 1 May.
    local.wHour = local.wMinute = local.wSecond = 0;
    if (!LocalSystemTimeToFileTime(local, &midnightUtc) || !platform::FileTimeToSystemTime(midnightUtc, &result)) {
        return false;
    }
    // The argument is replaced only here, so it keeps its old value when a conversion fails.
    utc = result;
    return true;
}

}  // namespace twk::util
