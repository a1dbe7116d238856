/*
 * Checks percent-encoding of paths byte by byte and the reading of single hex digits, for narrow
 * and for wide characters.
 */
#include "platform/text/percent.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

TEST(PercentEncodePath, KeepsTheUnreservedBytesAndSlashesAndEscapesEveryOther)
{
    // Strings with their own length, because one case contains a NUL byte that a C string would
    // end at.
    struct Case {
        std::string path, encoded;
    };
    // Encoding works on bytes, not characters: 写 is E5 86 99 in UTF-8 and becomes %E5%86%99.
    const Case cases[] = {
        {"", ""},
        {"/home/user/Az09-._~", "/home/user/Az09-._~"},
        {"/a b/100%", "/a%20b/100%25"},
        {"/x?y#z&=+;:@", "/x%3Fy%23z%26%3D%2B%3B%3A%40"},
        {"/写真", "/%E5%86%99%E7%9C%9F"},
        {std::string("/\x01\x7F\x80\xFF", 5), "/%01%7F%80%FF"},  // bytes that are no UTF-8 too
        {std::string("/nul\0", 5), "/nul%00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(platform::PercentEncodePath(c.path), c.encoded);
    }
}

TEST(HexDigitValue, EitherCaseAndNothingElse)
{
    const std::string digits = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(platform::HexDigitValue(digits[i]), i);
        EXPECT_EQ(platform::HexDigitValue(static_cast<char>(std::toupper(digits[i]))), i);
    }
    // Most of these are direct neighbours of the digit ranges, such as '/' and ':' around 0 to 9,
    // to catch bounds that are off by one.
    for (const char c : {'g', 'G', '/', ':', '@', '`', ' ', '\0', '\xFF'}) EXPECT_EQ(platform::HexDigitValue(c), -1) << int(c);
    // Wide text: only the ASCII digits count, not their full-width forms nor units whose low byte is one.
    for (const char16_t c : {u'０', u'Ａ', char16_t(0x0130), char16_t(0x0161), char16_t(0xFF10)})
        EXPECT_EQ(platform::HexDigitValue(c), -1) << int(c);
}
