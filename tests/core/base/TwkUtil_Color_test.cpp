#include "core/base/TwkUtil_Color.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using twk::util::ColorFromText;
using twk::util::ColorToText;
using twk::util::MakeColor;

TEST(TwkUtilColor, ReadingTable)
{
    struct Case {
        const char16_t* text;
        COLORREF color;
    };
    const Case cases[] = {
        {u"#ff0000", 0x000000FFu},  // pure red: red in the low byte
        {u"#00ff00", 0x0000FF00u},
        {u"#0000ff", 0x00FF0000u},
        {u"#123456", MakeColor(0x12, 0x34, 0x56)},
        {u"#ABCDEF", MakeColor(0xAB, 0xCD, 0xEF)},  // upper case reads as well
        {u"#12345", MakeColor(0x01, 0x23, 0x45)},   // five digits: one number 0x12345
        {u"#ff00007", 0x000000FFu},                 // characters after the seventh are ignored
        {u"#ff0000zz", 0x000000FFu},
        {u"#12g456", MakeColor(0x00, 0x00, 0x12)},  // reading stops at the first non-digit
        {u"#gggggg", 0u},                           // no digit at all
        {u"ff0000", 0u},                            // no number sign
        {u"xff0000", 0u},
        {u"#fff", 0u},  // too short
        {u"#ffff", 0u},
        {u"", 0u},
        {u"# 12345", 0u},  // no blanks, signs or "0x" before the digits
        {u"#-12345", 0u},
        {u"#0x1234", 0u},
        {u"#ｆｆ００００", 0u},  // full-width letters are no digits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        EXPECT_EQ(ColorFromText(c.text), c.color);
    }
}

TEST(TwkUtilColor, WritingIsLowerCaseRedFirstAndRoundTrips)
{
    EXPECT_EQ(ColorToText(0x00FF0000u), u"#0000ff");  // pure blue
    EXPECT_EQ(ColorToText(0x000000FFu), u"#ff0000");
    EXPECT_EQ(ColorToText(MakeColor(0xAB, 0x0C, 0xD1)), u"#ab0cd1");
    EXPECT_EQ(ColorToText(0xFF123456u), u"#563412");  // the unused high byte is not written

    std::mt19937 random(106);
    for (int i = 0; i < 2000; ++i) {
        const COLORREF color = random() & 0x00FFFFFFu;
        const std::u16string text = ColorToText(color);
        ASSERT_EQ(text.size(), 7u);
        ASSERT_EQ(ColorFromText(text), color) << i;
    }
}

}  // namespace
