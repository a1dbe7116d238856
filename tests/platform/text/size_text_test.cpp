/*
 * Checks two size formats: one scales the unit and cuts to three digits, the other stays in KB and
 * rounds up.
 */
#include "platform/text/size_text.h"

#include <gtest/gtest.h>

namespace {

TEST(SizeText, ByteSizeKeepsThreeTruncatedDigitsAndMovesUnitAtOneThousand)
{
    // Digits are cut, not rounded: 1535 / 1024 is 1.499 and gives 1.49. The unit changes at 1000,
    // not 1024, so 1000 KB becomes 1000 / 1024 = 0.976, shown as 0.97 MB.
    const struct {
        uint64_t bytes;
        std::u16string text;
    } cases[] = {
        {0, u"0 bytes"},
        {1023, u"1023 bytes"},
        {1024, u"1.00 KB"},
        {1535, u"1.49 KB"},
        {10 * 1024 - 1, u"9.99 KB"},
        {10 * 1024, u"10.0 KB"},
        {100 * 1024 - 1, u"99.9 KB"},
        {100 * 1024, u"100 KB"},
        {1000 * 1024 - 1, u"999 KB"},
        {1000 * 1024, u"0.97 MB"},
        {1024 * 1024 - 1, u"0.99 MB"},
        {1ull << 30, u"1.00 GB"},
        {1ull << 40, u"1.00 TB"},
        {1ull << 50, u"1.00 PB"},
        {1ull << 60, u"1.00 EB"},
        {~0ull, u"15.9 EB"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::StrFormatByteSize(c.bytes), c.text) << c.bytes;
}

TEST(SizeText, KBSizeRoundsUpAndGroups)
{
    EXPECT_EQ(platform::StrFormatKBSize(0), u"0 KB");
    EXPECT_EQ(platform::StrFormatKBSize(1), u"1 KB");
    EXPECT_EQ(platform::StrFormatKBSize(1024), u"1 KB");
    EXPECT_EQ(platform::StrFormatKBSize(1025), u"2 KB");
    EXPECT_EQ(platform::StrFormatKBSize(1024 * 999), u"999 KB");
    EXPECT_EQ(platform::StrFormatKBSize(1024 * 1000), u"1,000 KB");
    // Rounds up to 2^54 KB. Adding 1023 before dividing would overflow 64 bits here and give 0.
    EXPECT_EQ(platform::StrFormatKBSize(~0ull), u"18,014,398,509,481,984 KB");
}

}  // namespace
