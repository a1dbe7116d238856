#pragma once
// Raw EXIF values as the EXIF reader stores them, for the EXIF value and column tests: rational
// blocks and byte blocks.

#include "libqz/qzExifReader.h"
#include "libqz/qzValue.h"

#include <cstdint>
#include <string_view>

namespace twk_test {

// A 12-byte rational block; the numbers are cut to their 32-bit patterns.
inline libqz::qzValue Rational(int64_t numerator, int64_t denominator, bool isSigned = false)
{
    libqz::qzExifRational r;
    r.isSigned = isSigned ? 1 : 0;
    r.numerator = static_cast<uint32_t>(numerator);
    r.denominator = static_cast<uint32_t>(denominator);
    libqz::qzValue v;
    v.SetBlob(&r, sizeof r);
    return v;
}

inline libqz::qzValue Block(std::string_view bytes)
{
    libqz::qzValue v;
    v.SetBlob(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return v;
}

}  // namespace twk_test
