#pragma once
// Conversions between UTF-8 (narrow text, file names) and UTF-16 (wide text).
//
// File names are bytes on Linux. Valid UTF-8 decodes normally; each byte of an invalid sequence
// becomes a lone surrogate U+DC80..U+DCFF, and encoding turns such a surrogate back into its byte,
// so every name round-trips byte-exactly. Other lone surrogates encode as U+FFFD.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// True for the code units that stand for one undecodable byte of a name.
constexpr bool IsEscapedByte(char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

// Wide text as UTF-16LE bytes (the log file, the stored-password cipher, the hand-over socket):
// each code unit as two bytes, low byte first, appended to any byte container (into an empty one
// with one allocation, so a secret leaves no freed copies behind).
template <class Bytes>
void AppendUtf16Le(Bytes& out, std::u16string_view text)
{
    using Byte = typename Bytes::value_type;
    const size_t need = static_cast<size_t>(out.size()) + text.size() * 2;
    if (static_cast<size_t>(out.capacity()) < need) out.reserve(std::max(need, static_cast<size_t>(out.capacity()) * 2));
    for (const char16_t c : text) {
        out.push_back(static_cast<Byte>(c & 0xFF));
        out.push_back(static_cast<Byte>(c >> 8));
    }
}

// The text of UTF-16LE bytes; a trailing odd byte is no code unit and is left out.
std::u16string Utf16LeToText(const void* bytes, size_t size);

}  // namespace platform
