#pragma once
// Percent-encoding of file paths, as "file:" URLs and the Trash's info files carry them.

#include <string>
#include <string_view>

namespace platform {

// The path with every byte outside the unreserved set (ASCII letters and digits, '-', '.', '_',
// '~') and '/' written as '%' and two capital hexadecimal digits, so any name travels byte-exactly.
std::string PercentEncodePath(std::string_view path);

// The value of a hexadecimal digit of either case; -1 for any other character.
int HexDigitValue(char c);

}  // namespace platform
