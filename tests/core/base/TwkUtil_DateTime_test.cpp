/*
 * Checks how date texts are read into UTC file times, how times are written in six numbered
 * styles, and how the start of a local day is found. Moments pass through Iso before they are
 * compared, so expected values are UTC texts that do not depend on the zone in force. The zone is
 * state shared by the calls under test: a ScopedTimeZone must exist before the first of them and
 * stay in scope until the last. Several tests also check that a refused input leaves the caller's
 * output as it was.
 */
#include "core/base/TwkUtil_DateTime.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/text/utf.h"
#include "platform/time/filetime.h"
#include "support/system_time.h"
#include "support/time_zone.h"

namespace {

using twk::util::FormatFileTime;
using twk::util::FormatSystemTime;
using twk::util::ParseDateTime;

using twk_test::Fields;

// Builds a file time from UTC fields, with no zone applied. The check is an EXPECT because the
// ASSERT macros cannot be used in a function that returns a value.
FILETIME Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    FILETIME ft;
    EXPECT_TRUE(platform::SystemTimeToFileTime(Fields(y, mo, d, h, mi, s, ms), &ft));
    return ft;
}

// Prints the fields as they are and appends Z without converting, so callers must pass UTC.
// Milliseconds are included, which makes a dropped or kept fraction visible in comparisons.
std::string Iso(const SYSTEMTIME& st)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", st.wYear, st.wMonth, st.wDay, st.wHour,
                  st.wMinute, st.wSecond, st.wMilliseconds);
    return buf;
}

// A file time that cannot be converted gives "invalid", which equals no expected text and so fails
// the comparison instead of printing unset fields.
std::string Iso(const FILETIME& ft)
{
    SYSTEMTIME st;
    return platform::FileTimeToSystemTime(ft, &st) ? Iso(st) : "invalid";
}

// Turns UTF-16 into UTF-8 so that failure messages show readable text.
std::string Narrow(std::u16string_view s) { return platform::Utf16ToUtf8(s); }

// Stands in the tables where a moment would be; Iso never yields this word, so a refusal cannot be
// mistaken for a result.
constexpr const char* kRefused = "refused";

struct ParseCase {
    std::u16string_view text;
    const char* utc;  // the moment read, or kRefused
};

// Reads every text under the zone and compares the UTC moment (or the refusal).
void ExpectParsed(const char* zone, std::initializer_list<ParseCase> cases)
{
    // Must come before the first parse, since texts without a written zone are read as local time.
    twk_test::ScopedTimeZone tz(zone);
    for (const auto& c : cases) {
        // A mark of 7 ticks, just after the start of 1601, which no accepted text in the tables
        // produces. If it is still there after a refusal, the output was not touched.
        FILETIME ft = platform::TicksToFileTime(7);
        const bool ok = ParseDateTime(c.text, &ft);
        // Both branches become a std::string, so the comparison with the C string goes by content
        // and not by address.
        EXPECT_EQ(ok ? Iso(ft) : kRefused, c.utc) << zone << ": " << Narrow(c.text);
        if (!ok) {
            EXPECT_EQ(platform::FileTimeToTicks(ft), 7u) << "output changed: " << Narrow(c.text);
        }
    }
}

TEST(DateTimeParse, EveryShapeUnderTokyo)
{
    // Tokyo is nine hours ahead, so 03:04:05 on 2 January is 18:04:05 UTC the day before; with
    // +0530 written, the same clock time is 21:34:05. Fractions of a second are dropped. After a
    // slash date, a T ends the reading and leaves midnight, while a blank must be followed by
    // valid digits. The weekday is not checked against the date: 2 January 2008 was a Wednesday,
    // yet "Mon" is accepted. JST gives the same moment here whether it is taken as +9 or as local
    // time.
    ExpectParsed("Asia/Tokyo", {
                                   // slash dates: local time, fields at fixed places
                                   {u"2008/01/02", "2008-01-01T15:00:00.000Z"},
                                   {u"2008/01/02 03", "2008-01-01T18:00:00.000Z"},
                                   {u"2008/01/02 03:04", "2008-01-01T18:04:00.000Z"},
                                   {u"2008/01/02 03:04:05", "2008-01-01T18:04:05.000Z"},
                                   {u"2008/01/02 03:04:05.678", "2008-01-01T18:04:05.000Z"},
                                   {u"2008/01/02T03:04:05", "2008-01-01T15:00:00.000Z"},
                                   // EXIF: local time
                                   {u"2008:01:02 03:04:05", "2008-01-01T18:04:05.000Z"},
                                   {u"2008:01:02 03:04:05 extra", "2008-01-01T18:04:05.000Z"},
                                   // ISO 8601: a written zone is used, none means local time
                                   {u"2008-01-02T03:04:05", "2008-01-01T18:04:05.000Z"},
                                   {u"2008-01-02T03:04:05+09:00", "2008-01-01T18:04:05.000Z"},
                                   {u"2008-01-02T03:04:05Z", "2008-01-02T03:04:05.000Z"},
                                   {u"2008-01-02T03:04:05.123-05:00", "2008-01-02T08:04:05.000Z"},
                                   {u"2008-01-02T03:04:05+0530", "2008-01-01T21:34:05.000Z"},
                                   {u"2008-01-02T03:04:05-03", "2008-01-02T06:04:05.000Z"},
                                   // RFC 822 as feeds write it: names of zones, numeric offsets, one-digit days, no seconds
                                   {u"Wed, 02 Jan 2008 03:04:05 +0900", "2008-01-01T18:04:05.000Z"},
                                   {u"Wed, 02 Jan 2008 03:04:05 +0000", "2008-01-02T03:04:05.000Z"},
                                   {u"Wed, 02 Jan 2008 03:04:05 GMT", "2008-01-02T03:04:05.000Z"},
                                   {u"Tue, 1 Jan 2008 23:04:05 EST", "2008-01-02T04:04:05.000Z"},
                                   {u"Sat, 07 Jun 2008 10:00:00 PDT", "2008-06-07T17:00:00.000Z"},
                                   {u"Thu, 31 Jul 2008 17:00:00 -0700", "2008-08-01T00:00:00.000Z"},
                                   {u"Mon, 02 Jan 2008 03:04:05 UT", "2008-01-02T03:04:05.000Z"},
                                   {u"02 Jan 2008 03:04 Z", "2008-01-02T03:04:00.000Z"},
                                   {u"Sun, 19 May 02 15:21:36 GMT", "2002-05-19T15:21:36.000Z"},
                                   // two-digit years: 00-49 are this century, 50-99 the last
                                   {u"Sat, 01 Jan 00 00:00:00 GMT", "2000-01-01T00:00:00.000Z"},
                                   {u"Sat, 02 Jan 49 03:04:05 GMT", "2049-01-02T03:04:05.000Z"},
                                   {u"Mon, 02 Jan 50 03:04:05 GMT", "1950-01-02T03:04:05.000Z"},
                                   {u"Fri, 31 Dec 99 23:59:59 GMT", "1999-12-31T23:59:59.000Z"},
                                   {u"Wed, 02 Jan 2008 03:04:05", "2008-01-01T18:04:05.000Z"},
                                   {u"Wed, 02 Jan 2008 03:04:05 JST", "2008-01-01T18:04:05.000Z"},
                                   {u"Wed, 02 Jan 2008 03:04:05 +0000 (UTC)", "2008-01-02T03:04:05.000Z"},
                                   // refused: wrong shapes, non-digits, impossible fields, zones that cannot be read
                                   {u"", kRefused},
                                   {u"2008/1/2", kRefused},
                                   {u"abcd/ef/gh", kRefused},
                                   {u"2008/0a/02", kRefused},
                                   {u"2008/01/02 0x", kRefused},
                                   {u"2008/13/02", kRefused},
                                   {u"2008/00/02", kRefused},
                                   {u"2008/02/30", kRefused},
                                   {u"2008/01/32", kRefused},
                                   {u"2008/01/02 24", kRefused},
                                   {u"2008/01/02 23:60", kRefused},
                                   {u"1600/12/31", kRefused},
                                   {u"1601/01/01", kRefused},  // 1600 in UTC
                                   {u"2008:01:02 03:04:5x", kRefused},
                                   {u"2008-01-02 03:04:05", kRefused},
                                   {u"2008-01-02T03:04:05+9", kRefused},
                                   {u"2008-01-02T03:04:05+24:00", kRefused},
                                   {u"Wed, 02 jan 2008 03:04:05 +0900", kRefused},
                                   {u"Wed, 02 Foo 2008 03:04:05 +0900", kRefused},
                                   {u"Wed, 32 Jan 2008 03:04:05 +0900", kRefused},
                                   {u"Wed, 02 Jan 2008 03:04:05 +09", kRefused},
                                   {u"Wed, 02 Jan 2008 3:04:05 +0900", kRefused},
                                   {u"Wed, 02 Jan 2008", kRefused},
                                   {u"jan", kRefused},
                               });
}

TEST(DateTimeParse, LocalTimesFollowSummerTimeOfTheirDate)
{
    // The offset must be the one in force on the written date: noon in Berlin is 11:00 UTC in
    // January but 10:00 in July. Using the offset of the day the test runs would break one half of
    // the table. The row with Z is not shifted at all.
    ExpectParsed("Europe/Berlin", {
                                      {u"2008/01/15 12", "2008-01-15T11:00:00.000Z"},
                                      {u"2008/07/15 12", "2008-07-15T10:00:00.000Z"},
                                      {u"2008:07:15 12:00:00", "2008-07-15T10:00:00.000Z"},
                                      {u"2008-07-15T12:00:00", "2008-07-15T10:00:00.000Z"},
                                      {u"2008-07-15T12:00:00Z", "2008-07-15T12:00:00.000Z"},
                                      {u"Tue, 15 Jul 2008 12:00:00", "2008-07-15T10:00:00.000Z"},
                                  });
}

TEST(DateTimeFormat, StylesOfOneCalendarTime)
{
    twk_test::ScopedTimeZone tz("Asia/Tokyo");
    SYSTEMTIME st = Fields(2008, 1, 2, 3, 4, 5);
    // Style 5 takes the weekday name from this field and does not work it out from the date; 3 is
    // Wednesday, counted from Sunday as 0.
    st.wDayOfWeek = 3;
    // The index is the style number. Styles 0 to 3 write numbers without leading zeros, style 4
    // pads with zeros, and style 5 pads the day with a blank, hence the two blanks before the 2.
    // The offset in the last two comes from the zone set above.
    const std::u16string expected[] = {
        u"2008/1/2",
        u"2008/1/2 3:4",
        u"2008/1/2 3:4:5",
        u"3:4:5",
        u"2008-01-02T03:04:05+09:00",
        u"Wed,  2 Jan 2008 03:04:05 +0900",
    };
    for (int style = 0; style < 6; ++style) EXPECT_EQ(FormatSystemTime(st, style), expected[style]) << style;
    EXPECT_EQ(FormatSystemTime(st, 6), u"");
    EXPECT_EQ(FormatSystemTime(st, -1), u"");

    // Names outside the tables are never read from beyond them.
    st.wDayOfWeek = 9;
    // Together with weekday 9 this leaves both names empty, so what remains is the comma, the
    // padded day and the blanks around the absent month.
    st.wMonth = 13;
    // Only the first eight characters are compared, up to the "20" of the year; the rest of the
    // text is not pinned for an impossible month.
    EXPECT_EQ(FormatSystemTime(st, 5).substr(0, 8), u",  2  20");
}

TEST(DateTimeFormat, FileTimesAreShownInLocalTimeWithTheirRealOffset)
{
    const FILETIME winter = Utc(2008, 1, 2, 3, 4, 5);
    const FILETIME summer = Utc(2008, 7, 2, 3, 4, 5);
    struct Case {
        const char* zone;
        // Refers to winter or summer above, which outlive the table.
        const FILETIME& ft;
        std::u16string style4, style5;
    } cases[] = {
        {"UTC", winter, u"2008-01-02T03:04:05+00:00", u"Wed,  2 Jan 2008 03:04:05 +0000"},
        {"Asia/Tokyo", winter, u"2008-01-02T12:04:05+09:00", u"Wed,  2 Jan 2008 12:04:05 +0900"},
        {"Europe/Berlin", winter, u"2008-01-02T04:04:05+01:00", u"Wed,  2 Jan 2008 04:04:05 +0100"},
        {"Europe/Berlin", summer, u"2008-07-02T05:04:05+02:00", u"Wed,  2 Jul 2008 05:04:05 +0200"},
        {"America/New_York", winter, u"2008-01-01T22:04:05-05:00", u"Tue,  1 Jan 2008 22:04:05 -0500"},
        {"Asia/Kolkata", summer, u"2008-07-02T08:34:05+05:30", u"Wed,  2 Jul 2008 08:34:05 +0530"},
    };
    // The date and weekday have to move with the hour: 03:04:05 UTC on Wednesday is 22:04:05 on
    // Tuesday in New York. The two Berlin rows differ in offset because each uses that of its own
    // date, and Kolkata covers an offset that is not a whole hour.
    for (const auto& c : cases) {
        twk_test::ScopedTimeZone tz(c.zone);
        EXPECT_EQ(Narrow(FormatFileTime(c.ft, 4)), Narrow(c.style4)) << c.zone;
        EXPECT_EQ(Narrow(FormatFileTime(c.ft, 5)), Narrow(c.style5)) << c.zone;
        // What is written reads back as the same moment, whatever zone the reader is in.
        twk_test::ScopedTimeZone elsewhere("Pacific/Auckland");
        // Both styles carry their offset, so reading them under a distant zone must not shift the
        // moment. A reader that ignored the offset would fail here, though it might pass in the
        // zone that wrote the text.
        for (const auto& text : {c.style4, c.style5}) {
            FILETIME back;
            ASSERT_TRUE(ParseDateTime(text, &back)) << Narrow(text);
            // Exact equality is possible because both source times have zero milliseconds; the
            // texts carry no fraction.
            EXPECT_EQ(Iso(back), Iso(c.ft)) << Narrow(text);
        }
    }
    twk_test::ScopedTimeZone tz("Asia/Tokyo");
    // Takes the plain tick count and gives the same form as style 2, in local time: 03:04:05 UTC
    // is 12:4:5 in Tokyo.
    EXPECT_EQ(twk::util::FormatFileTimeValue(platform::FileTimeToTicks(winter)), u"2008/1/2 12:4:5");
    // A tick count with the top bit set has no calendar time, and the result is an empty text.
    EXPECT_EQ(FormatFileTime(platform::TicksToFileTime(0x8000000000000000ull), 2), u"");
}

TEST(DateTimeDay, StartOfLocalDayAcrossSummerTime)
{
    // Input and result are both UTC, although the day is the local one. Hours, minutes and seconds
    // are cleared but milliseconds stay, as 250 does in the first row. The offset must be that of
    // local midnight, not of the given moment: 21:59 UTC on 30 March is 23:59 summer time in
    // Berlin, but that day began in winter time, at 23:00 UTC on the 29th.
    struct Case {
        const char* zone;
        SYSTEMTIME utc;
        const char* expected;
    } cases[] = {
        // Already the next day in Tokyo.
        {"Asia/Tokyo", Fields(2008, 1, 1, 16, 30, 0, 250), "2008-01-01T15:00:00.250Z"},
        {"Asia/Tokyo", Fields(2008, 1, 1, 14, 59, 59, 999), "2007-12-31T15:00:00.999Z"},
        // Berlin's day of the spring change starts in winter time; the next day in summer time.
        {"Europe/Berlin", Fields(2008, 3, 29, 23, 30, 0, 5), "2008-03-29T23:00:00.005Z"},
        {"Europe/Berlin", Fields(2008, 3, 30, 21, 59), "2008-03-29T23:00:00.000Z"},
        {"Europe/Berlin", Fields(2008, 3, 30, 22, 30), "2008-03-30T22:00:00.000Z"},
        {"Europe/Berlin", Fields(2008, 10, 26, 12), "2008-10-25T22:00:00.000Z"},
        {"America/New_York", Fields(2008, 1, 2, 3), "2008-01-01T05:00:00.000Z"},
    };
    for (const auto& c : cases) {
        twk_test::ScopedTimeZone tz(c.zone);
        // A copy, because the call overwrites its argument and the message below still needs the
        // original time.
        SYSTEMTIME st = c.utc;
        ASSERT_TRUE(twk::util::StartOfLocalDay(st)) << c.zone;
        EXPECT_EQ(Iso(st), c.expected) << c.zone << " " << Iso(c.utc);
    }
    SYSTEMTIME bad = Fields(2008, 2, 30);
    EXPECT_FALSE(twk::util::StartOfLocalDay(bad));
    // 30 February is refused, and the fields stay as they were.
    EXPECT_EQ(bad.wDay, 30);
}

TEST(DateTimeDay, LocalCalendarTimeToFileTime)
{
    twk_test::ScopedTimeZone tz("Europe/Berlin");
    FILETIME ft = platform::TicksToFileTime(7);
    // The time is taken as Berlin summer time, two hours ahead of UTC. Milliseconds are kept here,
    // unlike in ParseDateTime, which drops the fraction.
    ASSERT_TRUE(twk::util::LocalSystemTimeToFileTime(Fields(2008, 7, 15, 12, 0, 0, 500), &ft));
    EXPECT_EQ(Iso(ft), "2008-07-15T10:00:00.500Z");
    EXPECT_FALSE(twk::util::LocalSystemTimeToFileTime(Fields(2008, 7, 15, 25), &ft));
    // Hour 25 is refused, so ft still holds the moment from the successful call before it.
    EXPECT_EQ(Iso(ft), "2008-07-15T10:00:00.500Z");
}

}  // namespace
