/*
 * Checks a printf-like formatter for UTF-16 text: its conversions, its answers to wrong or missing
 * arguments, and its variants that write to a caller's buffer or to a per-thread static one. Fixed
 * tables pin down known results, and a randomized test compares the appending core with the C
 * library's snprintf one piece at a time. Type restrictions on arguments are checked at compile
 * time. The static buffer is reused by later calls on the same thread, so its text has to be
 * copied or compared before the next call.
 */
#include "libqz/qzFormat.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <atomic>
#include <limits>
#include <thread>
#include <type_traits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

using libqz::qzFormat;

TEST(QzFormat, ConversionsTable)
{
    struct Case {
        std::u16string got;
        std::u16string want;
    };
    const std::u16string wide = u"日本語";
    // Some rows are less obvious. -1 under %u reads as 32 bits, giving 4294967295. In %05d the
    // sign counts towards the width, so -42 gets two zeros. 2.675 has no exact double and is
    // stored slightly lower, hence 2.67. Narrow text is decoded as UTF-8: the bytes E6 97 A5
    // become one character. A star takes its width from the argument before the value.
    const Case cases[] = {
        {qzFormat(u"%d|%i", -42, 7), u"-42|7"},
        {qzFormat(u"%u", 4294967295u), u"4294967295"},
        {qzFormat(u"%u", -1), u"4294967295"},
        {qzFormat(u"%08X", 0xBEEFu), u"0000BEEF"},
        {qzFormat(u"%x", 255), u"ff"},
        {qzFormat(u"%02d:%02d", 3, 7), u"03:07"},
        {qzFormat(u"%5d|%-5d|", 42, 42), u"   42|42   |"},
        {qzFormat(u"%05d", -42), u"-0042"},
        {qzFormat(u"%I64d", std::numeric_limits<int64_t>::min()), u"-9223372036854775808"},
        {qzFormat(u"%I64u", std::numeric_limits<uint64_t>::max()), u"18446744073709551615"},
        {qzFormat(u"%s and %s", wide, u"x"), u"日本語 and x"},
        {qzFormat(u"%s", "narrow \xE6\x97\xA5"), u"narrow 日"},
        {qzFormat(u"%c%c", u'A', 0x3042), u"Aあ"},
        {qzFormat(u"%f", 1.5), u"1.500000"},
        {qzFormat(u"%lf", 0.25), u"0.250000"},
        {qzFormat(u"%.2f", 2.675), u"2.67"},
        {qzFormat(u"%e", 12345.678), u"1.234568e+04"},
        {qzFormat(u"%g", 0.0001), u"0.0001"},
        {qzFormat(u"100%%"), u"100%"},
        {qzFormat(u"[%*d]", 4, 1), u"[   1]"},
        {qzFormat(u"%.3s", u"abcdef"), u"abc"},
        {qzFormat(u"%S|%hs|%ls", "narrow", "hs", u"wide"), u"narrow|hs|wide"},
        {qzFormat(u"%I32d|%I64d", -5, int64_t{1} << 40), u"-5|1099511627776"},
        {qzFormat(u"[%-*d]", 3, 7), u"[7  ]"},
        {qzFormat(u"error:file[%s] line[%d]", u"a.cpp", 12), u"error:file[a.cpp] line[12]"},
        {qzFormat(u""), u""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(QzFormat, MismatchIsVisibleNotUndefined)
{
    // A mismatch is written into the result as the conversion letter with the type actually given,
    // or "missing" when the arguments run out. The text around it is still formatted.
    EXPECT_EQ(qzFormat(u"%d", u"text"), u"%!d(string)");
    EXPECT_EQ(qzFormat(u"%s", 5), u"%!s(int)");
    EXPECT_EQ(qzFormat(u"%s %s", u"one"), u"one %!s(missing)");
    // The cast gives the null a string pointer type, so this tests a null string rather than a
    // bare nullptr argument.
    EXPECT_EQ(qzFormat(u"%s", static_cast<const char16_t*>(nullptr)), u"(null)");
}

TEST(QzFormat, NumbersIgnoreTheProcessLocale)
{
    const char* old = std::setlocale(LC_ALL, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string that the query
    // returned.
    std::string saved = old ? old : "C";
    // German writes a decimal comma, which would turn 3.5 into "3,5" if the formatter followed the
    // locale. Where that locale is not installed, setlocale returns null and C.UTF-8 is set
    // instead.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) std::setlocale(LC_ALL, "C.UTF-8");
    EXPECT_EQ(qzFormat(u"%.1f", 3.5), u"3.5");
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_ALL, saved.c_str());
}

namespace {
struct NotFormattable {};
}  // namespace

TEST(QzFormat, UnsupportedArgumentTypesDoNotCompile)
{
    // These are settled by the compiler, so a newly accepted type breaks the build rather than a
    // test run.
    static_assert(!std::is_constructible_v<libqz::format_detail::Arg, NotFormattable>);
    static_assert(!std::is_constructible_v<libqz::format_detail::Arg, std::u32string>);
}

TEST(QzFormat, BufferFormsCutAndTerminate)
{
    char16_t buf[6];
    // Filled with a visible character so that no unit is zero beforehand; the terminator found
    // below must come from the formatter.
    std::fill(std::begin(buf), std::end(buf), u'#');
    EXPECT_EQ(libqz::qzFormatTo(buf, 6, u"%d-%d", 123, 456), buf);
    // Six units hold five characters and the terminator, so "123-456" is cut after "123-4".
    EXPECT_EQ(std::u16string(buf), u"123-4");
    // A pair that does not fit whole is left out rather than split.
    libqz::qzFormatTo(buf, 6, u"abcd%s", u"\U0001F600");
    // After "abcd" one unit is free beside the terminator, while the emoji needs two.
    EXPECT_EQ(std::u16string(buf), u"abcd");
    // A null format leaves the buffer untouched, so the earlier text is still there.
    libqz::qzFormatTo(buf, 6, static_cast<const char16_t*>(nullptr), 1);
    EXPECT_EQ(std::u16string(buf), u"abcd");

    const char16_t* s = libqz::qzFormatStatic(u"%05d", 42);
    EXPECT_EQ(std::u16string(s), u"00042");
    // With a null format the same buffer comes back and keeps its last text.
    EXPECT_EQ(libqz::qzFormatStatic(static_cast<const char16_t*>(nullptr)), s);
    EXPECT_EQ(std::u16string(s), u"00042");
    const std::u16string longText(5000, u'x');
    // Overlong text is cut to one unit less than the buffer, which leaves room for the terminator.
    EXPECT_EQ(std::u16string(libqz::qzFormatStatic(u"%s", longText)).size(), libqz::kFormatStaticSize - 1);
}

TEST(QzFormat, StaticBufferIsPerThread)
{
    // Atomic because four threads may add to it. It is captured by reference, so the threads are
    // joined before it is read and goes out of scope.
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &bad] {
            for (int i = 0; i < 2000; ++i) {
                // The expected text owns its memory. If the threads shared one static buffer,
                // another thread could overwrite it between formatting and comparing, and the
                // texts would differ.
                const std::u16string want = qzFormat(u"thread %d item %d", t, i);
                if (want != libqz::qzFormatStatic(u"thread %d item %d", t, i)) ++bad;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(bad.load(), 0);
}

// Random formats of literal text (ASCII and not, '%%' and a trailing '%') and conversions with and
// without width, flags and precision, against the C library's printf formatting each piece alone.
TEST(QzFormat, RandomFormatsMatchPrintfPieceByPiece)
{
    // A fixed seed gives the same sequence on each run, so the round number in a failure message
    // is enough to reproduce it.
    std::mt19937 rng(2611);
    // Gives an index from 0 to n - 1, so n must not be zero.
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    const std::u16string literals[] = {u"", u"a", u"TwkItemBase.QueryInfo: [Good]", u"日本語", u" ", u"x]y[",
                                       u"itemId[", u"\U0001F600"};
    // Plain ASCII, so bytes and UTF-16 units correspond one to one. This lets snprintf's
    // byte-counted width and precision serve as the expected result for wide text too.
    const char* const words[] = {"", "x", "Name", "Private.IsFolder", "a longer word than seven"};
    for (int round = 0; round < 3000; ++round) {
        std::u16string format, want;
        std::vector<libqz::format_detail::Arg> args;
        std::deque<std::u16string> wideWords;  // the wide arguments' texts, which do not move
        const size_t pieces = pick(7);
        for (size_t p = 0; p < pieces; ++p) {
            char spec[32];
            char out[256];
            // Of six outcomes, two give literal text, one an escaped percent sign, one an integer
            // conversion, and the remaining two fall to default as strings.
            switch (pick(6)) {
            case 0:
            case 1: {
                const std::u16string& text = literals[pick(std::size(literals))];
                format += text;
                want += text;
                break;
            }
            case 2:
                format += u"%%";
                want += u"%";
                break;
            case 3: {
                const char* flags[] = {"", "-", "0", "+", " ", "#"};
                const char convs[] = {'d', 'u', 'x', 'X', 'o'};
                // A width of 0 is written as nothing. For precision, -1 means absent, because an
                // explicit ".0" is a different case that has to be tested too.
                const int width = pick(3) == 0 ? static_cast<int>(pick(12)) : 0;
                const int precision = pick(4) == 0 ? static_cast<int>(pick(6)) : -1;
                const char conv = convs[pick(std::size(convs))];
                // Builds the conversion itself: the doubled percent sign yields one, and the parts
                // follow in printf's order. Flag "-", width 8, precision 3 and 'd' give "%-8.3d".
                std::snprintf(spec, sizeof spec, "%%%s%s%s%s%c", flags[pick(std::size(flags))],
                              width ? std::to_string(width).c_str() : "", precision >= 0 ? "." : "",
                              precision >= 0 ? std::to_string(precision).c_str() : "", conv);
                // The generator yields 32-bit unsigned values. Working in 64 bits keeps the
                // subtraction from wrapping before the value is narrowed to int or unsigned.
                const int64_t value = static_cast<int64_t>(rng()) - (pick(2) ? 0 : 0x7fffffff);
                // printf needs an int for 'd' and an unsigned for the other conversions, so the
                // value is cast to the matching type for both formatters.
                if (conv == 'd') {
                    std::snprintf(out, sizeof out, spec, static_cast<int>(value));
                    args.emplace_back(static_cast<int>(value));
                } else {
                    std::snprintf(out, sizeof out, spec, static_cast<unsigned>(value));
                    args.emplace_back(static_cast<unsigned>(value));
                }
                for (const char* c = spec; *c; ++c) format.push_back(static_cast<char16_t>(*c));
                for (const char* c = out; *c; ++c) want.push_back(static_cast<char16_t>(*c));
                break;
            }
            default: {
                const int width = pick(3) == 0 ? static_cast<int>(pick(30)) : 0;
                const int precision = pick(4) == 0 ? static_cast<int>(pick(10)) : -1;
                // "-" is the one flag used here, since C leaves '0' and '#' undefined for strings.
                std::snprintf(spec, sizeof spec, "%%%s%s%s%ss", pick(2) ? "-" : "", width ? std::to_string(width).c_str() : "",
                              precision >= 0 ? "." : "", precision >= 0 ? std::to_string(precision).c_str() : "");
                const char* word = words[pick(std::size(words))];
                std::snprintf(out, sizeof out, spec, word);
                args.emplace_back(std::string_view(word));
                if (pick(2)) {
                    // The same text given wide.
                    wideWords.emplace_back(word, word + std::strlen(word));
                    // Replaces the narrow argument instead of adding one, so the arguments still
                    // match the conversions in number and order.
                    args.back() = libqz::format_detail::Arg(wideWords.back());
                }
                for (const char* c = spec; *c; ++c) format.push_back(static_cast<char16_t>(*c));
                for (const char* c = out; *c; ++c) want.push_back(static_cast<char16_t>(*c));
                break;
            }
            }
        }
        // Added after the last piece, because followed by more text the sign would begin a
        // conversion.
        if (pick(8) == 0) {
            format += u"%";  // a lone '%' at the end stays as it is
            want += u"%";
        }
        // Existing text must survive, since FormatInto appends to its target rather than replacing
        // it.
        std::u16string got = u"kept:";
        libqz::format_detail::FormatInto(got, format, args.data(), args.size());
        ASSERT_EQ(got, u"kept:" + want) << "round " << round;
    }
}
