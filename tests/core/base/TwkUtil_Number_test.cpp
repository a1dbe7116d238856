/*
 * Reads decimal texts as signed and as unsigned 32-bit numbers and compares both with one table of
 * edge cases.
 */
#include "core/base/TwkUtil_Number.h"

#include <gtest/gtest.h>

namespace {

TEST(TwkUtilNumber, DecimalReadingTable)
{
    struct Case {
        const char16_t* text;
        int32_t asInt;
        uint32_t asUInt;
    };
    // Signed reading stops at its limits. Unsigned reading caps large values at 4294967295 but
    // wraps negative ones: -7 becomes 4294967296 - 7 = 4294967289. Leading blanks and trailing
    // letters are skipped; no digits gives 0.
    const Case cases[] = {
        {u"0", 0, 0u},
        {u"42", 42, 42u},
        {u"-7", -7, 4294967289u},
        {u"+5", 5, 5u},
        {u"  12abc", 12, 12u},
        {u"abc", 0, 0u},
        {u"", 0, 0u},
        {u"-", 0, 0u},
        {u"2147483647", 2147483647, 2147483647u},
        {u"2147483648", 2147483647, 2147483648u},
        {u"-2147483648", -2147483647 - 1, 2147483648u},
        {u"-2147483649", -2147483647 - 1, 2147483647u},
        {u"4294967295", 2147483647, 4294967295u},
        {u"4294967296", 2147483647, 4294967295u},
        {u"99999999999999999999999", 2147483647, 4294967295u},
        {u"１２", 0, 0u},  // full-width digits are no decimal digits here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::u16string(c.text).size());
        EXPECT_EQ(twk::util::ParseInt32(c.text), c.asInt);
        EXPECT_EQ(twk::util::ParseUInt32(c.text), c.asUInt);
    }
}

}  // namespace
