#pragma once
// The shell's two size texts, made here the same way on every system and in every locale:
//
// StrFormatByteSize: below 1024 "N bytes"; from there on the size in KB, MB, GB, TB, PB or EB
// (units of 1024) with three significant digits, truncated, "." as the decimal point: "1.50 KB",
// "97.6 KB", "976 KB", and from 1000 units on the next unit ("0.97 MB").
// StrFormatKBSize: the size in whole KB rounded up, digits grouped by "," and " KB": "1,235 KB".

#include <cstdint>
#include <string>

namespace platform {

std::u16string StrFormatByteSize(uint64_t bytes);
std::u16string StrFormatKBSize(uint64_t bytes);

}  // namespace platform
