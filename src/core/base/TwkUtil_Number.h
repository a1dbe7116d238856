#pragma once
// Decimal numbers as the settings files hold them, read the same under every locale.

#include <cstdint>
#include <string_view>

namespace twk::util {

// Leading blanks, an optional sign, then digits; reading stops at the first other character. A
// text with no digits gives 0; a number beyond the type's range gives its nearest limit.
int32_t ParseInt32(std::u16string_view text);
// As ParseInt32; a minus sign wraps the number around (as the C library's unsigned reading does),
// a number beyond 4294967295 gives 4294967295.
uint32_t ParseUInt32(std::u16string_view text);

}  // namespace twk::util
