#pragma once
// Percent-encoding of file paths, as "file:" URLs and the Trash's info files carry them.

#include "platform/text/hex_digit.h"

#include <string>
#include <string_view>

namespace platform {

// The path with every byte outside the unreserved set (ASCII letters and digits, '-', '.', '_',
// '~') and '/' written as '%' and two capital hexadecimal digits, so any name travels byte-exactly.
std::string PercentEncodePath(std::string_view path);

}  // namespace platform
