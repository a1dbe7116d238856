#include "platform/text/utf.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    std::string bytes;
    std::u16string wide;
};

TEST(Utf, DecodesValidAndEscapesInvalidBytes)
{
    const Case cases[] = {
        {"ascii", "abc", u"abc"},
        {"japanese", "\xE6\x97\xA5\xE6\x9C\xAC", u"日本"},
        {"astral", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"lone continuation", "a\x80z", u"a\xDC80z"},
        {"cp932 bytes", "\x93\xFA\x96\x7B", u"\xDC93\xDCFA\xDC96\x7B"},
        {"overlong slash", "\xC0\xAF", u"\xDCC0\xDCAF"},
        {"encoded surrogate", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
        {"truncated", "\xE6\x97", u"\xDCE6\xDC97"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::Utf8ToUtf16(c.bytes), c.wide);
        // Every byte string comes back exactly.
        EXPECT_EQ(platform::Utf16ToUtf8(platform::Utf8ToUtf16(c.bytes)), c.bytes);
    }
}

TEST(Utf, EveryByteSequenceRoundTrips)
{
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    for (int b = 255; b >= 0; --b) all.push_back(static_cast<char>(b));
    EXPECT_EQ(platform::Utf16ToUtf8(platform::Utf8ToUtf16(all)), all);
}

TEST(Utf, LoneSurrogatesOutsideTheEscapeRangeBecomeReplacement)
{
    EXPECT_EQ(platform::Utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(platform::Utf16ToUtf8(u"\xDC10"), "\xEF\xBF\xBD");
}

}  // namespace
