/*
 * Checks conversion between UTF-8 and UTF-16 that loses no bytes. Valid sequences decode normally,
 * while each byte that is not part of one becomes a lone low surrogate, which the way back turns
 * into the same byte. Little-endian UTF-16 byte strings are covered as well.
 */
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
    // An invalid byte b becomes 0xDC00 + b, so 0x80 gives DC80. Bytes below 0x80 are never
    // escaped: the 0x7B among the cp932 bytes stays as it is.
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
        // Each length at its boundaries.
        {"U+007F", "\x7F", u"\x7F"},
        {"U+0080", "\xC2\x80", u"\x80"},
        {"U+07FF", "\xDF\xBF", u"\x7FF"},
        {"U+0800", "\xE0\xA0\x80", u"\x800"},
        {"U+FFFF", "\xEF\xBF\xBF", u"\xFFFF"},
        {"U+10000", "\xF0\x90\x80\x80", u"\U00010000"},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        // The same values in longer forms are no UTF-8: each byte stays a byte.
        {"U+0000 in two bytes", std::string("\xC0\x80", 2), u"\xDCC0\xDC80"},
        {"U+007F in two bytes", "\xC1\xBF", u"\xDCC1\xDCBF"},
        {"U+0080 in three bytes", "\xE0\x82\x80", u"\xDCE0\xDC82\xDC80"},
        {"U+07FF in three bytes", "\xE0\x9F\xBF", u"\xDCE0\xDC9F\xDCBF"},
        {"U+0800 in four bytes", "\xF0\x80\xA0\x80", u"\xDCF0\xDC80\xDCA0\xDC80"},
        {"U+FFFF in four bytes", "\xF0\x8F\xBF\xBF", u"\xDCF0\xDC8F\xDCBF\xDCBF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::Utf8ToUtf16(c.bytes), c.wide);
        // Every byte string comes back exactly.
        EXPECT_EQ(platform::Utf16ToUtf8(platform::Utf8ToUtf16(c.bytes)), c.bytes);
    }
}

TEST(Utf, Utf16LittleEndianBytes)
{
    // The leading x shows that the function appends. U+1F600 is the pair D83D DE00, stored low
    // byte first as 3D D8 00 DE.
    std::string bytes = "x";
    platform::AppendUtf16Le(bytes, u"A\x3042\U0001F600");
    EXPECT_EQ(bytes, std::string("xA\0\x42\x30\x3D\xD8\x00\xDE", 9));
    EXPECT_EQ(platform::Utf16LeToText(bytes.data() + 1, bytes.size() - 1), u"A\x3042\U0001F600");
    EXPECT_EQ(platform::Utf16LeToText(bytes.data() + 1, 3), u"A");  // an odd last byte is no unit
    EXPECT_EQ(platform::Utf16LeToText(nullptr, 0), u"");
}

TEST(Utf, EveryByteSequenceRoundTrips)
{
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    // Rising order never puts a continuation byte after a lead byte, and falling order does so
    // only at C0 BF, an overlong form. So all bytes from 0x80 up take the escape route.
    for (int b = 255; b >= 0; --b) all.push_back(static_cast<char>(b));
    EXPECT_EQ(platform::Utf16ToUtf8(platform::Utf8ToUtf16(all)), all);
}

// Escapes span DC80 to DCFF only. DC10 would stand for byte 0x10, which is ASCII and never
// escaped, so it becomes U+FFFD (EF BF BD), as does the high surrogate D800.
TEST(Utf, LoneSurrogatesOutsideTheEscapeRangeBecomeReplacement)
{
    EXPECT_EQ(platform::Utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(platform::Utf16ToUtf8(u"\xDC10"), "\xEF\xBF\xBD");
}

}  // namespace
