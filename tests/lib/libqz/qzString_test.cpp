/*
 * Checks the string helpers of libqz against tables of input and expected output. In the table
 * tests for trimming, quoting, case, replacing and digit grouping, the helpers have already run by
 * the time the loop starts, so the loop only compares two finished strings. The tokenizer and the
 * split functions are tested mainly on where empty tokens appear and how escapes are read. The
 * last test looks up system error texts by code.
 */
#include "libqz/qzString.h"

#include "platform/base/win_error.h"

#include <gtest/gtest.h>

#include <vector>

using namespace libqz;
using Parts = std::vector<std::u16string>;

TEST(QzString, QuotingTrimmingAndCase)
{
    struct Case {
        std::u16string got, want;
    };
    // qzTrim works in place, so these need to be variables, trimmed before the table copies them.
    // Only spaces are stripped: the tabs around the second text stay.
    std::u16string spaced = u"  a b  ", tabbed = u"\ta\t", blank = u"   ";
    qzTrim(spaced);
    qzTrim(tabbed);
    qzTrim(blank);
    // Text already in quotes is not quoted again, but a bare pair of quotes counts as content and
    // becomes four, and unquoting leaves that pair alone. Lowering touches A to Z only, so the
    // neighbours [ and @ and the non-ASCII letter keep their values.
    const Case cases[] = {
        {qzQuoteW(u"a"), u"\"a\""},
        {qzQuoteW(u"\"ab\""), u"\"ab\""},
        {qzQuoteW(u"\"\""), u"\"\"\"\""},
        {qzQuoteW(u""), u"\"\""},
        {qzQuoteW(u"\"a"), u"\"\"a\""},
        {qzUnquoteW(u"\"\""), u"\"\""},
        {qzUnquoteW(u"\"x\""), u"x"},
        {qzUnquoteW(u"x\""), u"x\""},
        {spaced, u"a b"},
        {tabbed, u"\ta\t"},
        {blank, u""},
        {qzEscapeChar(u"a:b\\:c", u':'), u"a\\:b\\\\:c"},
        {qzToLower(u"AbZ\u00C4[@"), u"abz\u00C4[@"},
        {qzToLower(u"QZ!", 2), u"qz"},
        {qzAsciiToWide(std::string("a\xFF", 2)), u"a\u00FF"},
        {qzAddTrailingSlash(u"/pub"), u"/pub/"},
        {qzAddTrailingSlash(u"/pub/"), u"/pub/"},
        {qzAddTrailingSlash(u""), u""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
    EXPECT_EQ(qzQuote("x y"), "\"x y\"");
}

TEST(QzString, ReplaceAndGroupDigits)
{
    struct Case {
        std::u16string got, want;
    };
    // Scanning goes left to right and resumes after each match: in "aaa" the first two letters
    // become "b" and the single "a" left over cannot match, giving "ba". An empty pattern changes
    // nothing.
    const Case cases[] = {
        {qzReplaceAll(u"aaa", u"aa", u"b"), u"ba"},
        {qzReplaceAll(u"abab", u"b", u"bb"), u"abbabb"},  // inserted text is not scanned again
        {qzReplaceAll(u"abc", u"", u"x"), u"abc"},
        {qzReplaceAll(u"", u"a", u"x"), u""},
        {qzReplaceAll(u"xab", u"abc", u"!"), u"xab"},  // a pattern running past the end does not match
        {qzReplaceAllNoCase(u"Foo.JPG and foo.jpg", u"FOO.jpg", u"x"), u"x and x"},
        {qzReplaceAllNoCase(u"ABcd", u"bc", u"-"), u"A-d"},
        {qzGroupDigits(u"12"), u"12"},
        {qzGroupDigits(u"123"), u"123"},
        {qzGroupDigits(u"1234"), u"1,234"},
        {qzGroupDigits(u"123456"), u"123,456"},
        {qzGroupDigits(u"1234567"), u"1,234,567"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(QzString, PrefixAndSuffix)
{
    struct Case {
        std::u16string_view affix, text;
        bool starts, ends;
    };
    // The affix is the first argument and the text the second. An empty affix matches at both
    // ends, and case counts.
    const Case cases[] = {
        {u"", u"abc", true, true},
        {u"ab", u"abc", true, false},
        {u"bc", u"abc", false, true},
        {u"abcd", u"abc", false, false},
        {u"AB", u"abc", false, false},
        {u"abc", u"abc", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qzStartsWith(c.affix, c.text), c.starts) << std::string(c.affix.begin(), c.affix.end());
        EXPECT_EQ(qzEndsWith(c.affix, c.text), c.ends) << std::string(c.affix.begin(), c.affix.end());
    }
}

TEST(QzString, TokenizerWithEscape)
{
    struct Case {
        std::u16string text;
        Parts tokens;
    };
    const Case cases[] = {
        {u"a\\:b:c", {u"a:b", u"c"}},
        {u"a\\\\:b", {u"a\\", u"b"}},  // escaped escape, then a real separator
        {u"a::b", {u"a", u"", u"b"}},
        {u"a:", {u"a"}},  // trailing separator: no empty last token
        {u":a", {u"", u"a"}},
        {u"ab\\", {u"ab"}},  // escape at the very end is dropped
        {u"\\x\\y", {u"xy"}},
        {u"", {}},
    };
    for (const auto& c : cases) {
        // AtEnd has to be asked before each Next. After "a:" the separator is consumed with its
        // token, so the loop stops there, while "a::b" still yields the empty token in the middle.
        qzTokenizer t(c.text, u':', u'\\');
        Parts got;
        while (!t.AtEnd()) got.push_back(t.Next());
        EXPECT_EQ(got, c.tokens);
    }

    qzTokenizer t(u"skip\\:me:keep:last", u':', u'\\');
    // Skip honours the escape as Next does, so "skip\:me" is passed over as one token.
    t.Skip();
    EXPECT_EQ(t.Next(), u"keep");
    t.Skip();
    EXPECT_TRUE(t.AtEnd());
}

TEST(QzString, SplitJoinAndLines)
{
    EXPECT_EQ(qzSplit(u"a,,b,", u','), (Parts{u"a", u"", u"b"}));
    EXPECT_EQ(qzSplit(u"", u','), Parts{});
    EXPECT_EQ(qzSplit(u"a\\,b", u','), (Parts{u"a\\", u"b"}));  // no escape in a plain split
    EXPECT_EQ(qzSplitLines(u"one\r\ntwo\r\n"), (Parts{u"one", u"two"}));
    // Only the pair CR LF ends a line; a lone LF stays inside the text.
    EXPECT_EQ(qzSplitLines(u"one\r\n\r\nthree\nstill"), (Parts{u"one", u"", u"three\nstill"}));
    EXPECT_EQ(qzSplitLines(u""), Parts{});
    EXPECT_EQ(qzJoin({u"a", u"", u"b"}, u','), u"a,,b");
    EXPECT_EQ(qzJoinBar({u"x"}), u"x");
    EXPECT_EQ(qzJoinBar({u"x", u"y"}), u"x|y");
    EXPECT_EQ(qzJoinBar({}), u"");
}

TEST(QzString, SystemErrorTexts)
{
    const std::u16string notFound = qzFormatSystemError(ERROR_FILE_NOT_FOUND);
    // The system text ends in CR LF, so more than two characters means there is a message before
    // it.
    ASSERT_GT(notFound.size(), 2u);
    EXPECT_TRUE(notFound.ends_with(u"\r\n"));
    EXPECT_FALSE(qzFormatSystemErrorA(ERROR_ACCESS_DENIED).empty());
    // A code without a system text gives an empty string in both widths.
    EXPECT_EQ(qzFormatSystemError(0xDEADu), u"");
    EXPECT_EQ(qzFormatSystemErrorA(0xDEADu), "");
}
