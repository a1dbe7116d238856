/*
 * Formats byte counts in integer arithmetic alone, so neither floating-point rounding nor the
 * locale can alter the digits: one function truncates to a fitting unit, the other rounds up to
 * whole KB.
 */
#include "platform/text/size_text.h"

namespace platform {

namespace {

std::u16string Digits(uint64_t v)
{
    std::u16string s;
    do {
        s.insert(s.begin(), static_cast<char16_t>(u'0' + v % 10));
        v /= 10;
    } while (v != 0);
    return s;
}

std::u16string GroupedDigits(uint64_t v)
{
    std::u16string s = Digits(v);
    // Runs from the right, so an insertion never shifts a position still to come: "1234567"
    // becomes "1234,567", then "1,234,567".
    for (size_t i = s.size(); i > 3; i -= 3) s.insert(i - 3, 1, u',');
    return s;
}

}  // namespace

std::u16string StrFormatByteSize(uint64_t bytes)
{
    if (bytes < 1024) return Digits(bytes) + u" bytes";
    static constexpr const char16_t* kUnits[] = {u" KB", u" MB", u" GB", u" TB", u" PB", u" EB"};
    // The smallest unit in which the size stays below 1000 (EB holds every 64-bit count).
    int unit = 0;
    while (unit < 5 && bytes >= (uint64_t{1000} << (10 * (unit + 1)))) ++unit;
    const unsigned shift = 10 * (unit + 1);
    // 128 bits, because a count of some EB times 100 overflows 64.
    const auto wide = static_cast<unsigned __int128>(bytes);
    const uint64_t whole = bytes >> shift;
    std::u16string text;
    if (whole < 10) {
        const auto hundredths = static_cast<uint64_t>((wide * 100) >> shift);
        // 1075 bytes give 104 hundredths, so the fraction "4" needs a leading zero: "1.04 KB".
        const std::u16string frac = Digits(hundredths % 100);
        text = Digits(whole) + u"." + (frac.size() < 2 ? u"0" + frac : frac);
    } else if (whole < 100) {
        const auto tenths = static_cast<uint64_t>((wide * 10) >> shift);
        text = Digits(whole) + u"." + Digits(tenths % 10);
    } else {
        text = Digits(whole);
    }
    return text + kUnits[unit];
}

std::u16string StrFormatKBSize(uint64_t bytes)
{
    // Adding 1023 before the division would wrap near the 64-bit maximum.
    const uint64_t kb = bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0);
    return GroupedDigits(kb) + u" KB";
}

}  // namespace platform
