#pragma once
// Values made in one expression, for the places that build a value only to hand it on.

#include "libqz/qzValue.h"

#include <cstdint>
#include <string_view>

namespace libqz {

inline qzValue qzBoolValue(bool v)
{
    qzValue out;
    out.SetBool(v);
    return out;
}

inline qzValue qzInt32Value(int32_t v)
{
    qzValue out;
    out.SetInt32(v);
    return out;
}

inline qzValue qzUInt32Value(uint32_t v)
{
    qzValue out;
    out.SetUInt32(v);
    return out;
}

inline qzValue qzWideValue(std::u16string_view v)
{
    qzValue out;
    out.SetWideString(v);
    return out;
}

}  // namespace libqz
