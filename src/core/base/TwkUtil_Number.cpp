/*
 * Reads the sign and magnitude of a decimal prefix in 64 bits, then narrows them to the type asked
 * for, so both readers share one set of rules for blanks, signs and stopping.
 */
#include "core/base/TwkUtil_Number.h"

#include <limits>

namespace twk::util {

namespace {

struct Decimal {
    bool negative = false;
    uint64_t magnitude = 0;  // saturates above 2^32, which is beyond both result types
};

Decimal ReadDecimal(std::u16string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\r' || text[i] == u'\n')) ++i;
    Decimal d;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) d.negative = text[i++] == u'-';
    // Ten times the cap plus 9 still fits in 64 bits, so no run of digits can overflow, and a
    // capped value still lies beyond both types' limits when it is narrowed.
    constexpr uint64_t kCap = uint64_t{1} << 33;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        d.magnitude = d.magnitude * 10 + static_cast<uint64_t>(text[i] - u'0');
        if (d.magnitude > kCap) d.magnitude = kCap;
    }
    return d;
}

}  // namespace

int32_t ParseInt32(std::u16string_view text)
{
    const Decimal d = ReadDecimal(text);
    const int64_t value = d.negative ? -static_cast<int64_t>(d.magnitude) : static_cast<int64_t>(d.magnitude);
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

uint32_t ParseUInt32(std::u16string_view text)
{
    const Decimal d = ReadDecimal(text);
    // Tested before the sign is applied: "-1" wraps to 4294967295, and "-4294967296" gives that
    // limit too, not 0.
    if (d.magnitude > std::numeric_limits<uint32_t>::max()) return std::numeric_limits<uint32_t>::max();
    const auto value = static_cast<uint32_t>(d.magnitude);
    return d.negative ? static_cast<uint32_t>(0u - value) : value;
}

}  // namespace twk::util
