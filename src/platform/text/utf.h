#pragma once
// Conversions between UTF-8 (narrow text, file names) and UTF-16 (wide text).
//
// File names are bytes on Linux. Valid UTF-8 decodes normally; each byte of an invalid sequence
// becomes a lone surrogate U+DC80..U+DCFF, and encoding turns such a surrogate back into its byte,
// so every name round-trips byte-exactly. Other lone surrogates encode as U+FFFD.

#include <string>
#include <string_view>

namespace platform {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// True for the code units that stand for one undecodable byte of a name.
constexpr bool IsEscapedByte(char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

}  // namespace platform
