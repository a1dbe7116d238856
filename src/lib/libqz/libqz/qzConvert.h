#pragma once
// Conversions between wide text (UTF-16) and narrow text into shared, NUL-terminated buffers.
//
// The "ANSI code page" is UTF-8 here, so the ANSI and UTF-8 forms are the same conversion. Bytes
// that are not valid UTF-8 (file names are bytes) become lone surrogates U+DC80..U+DCFF and turn
// back into the same bytes, so one bad byte never blanks a whole name. An empty result holds a
// null buffer.

#include <string>
#include <string_view>

#include "libqz/qzSharedPtr.h"

namespace libqz {

qzSharedArray<char16_t> qzAnsiToWide(const char* text);
qzSharedArray<char16_t> qzAnsiToWide(std::string_view text);
qzSharedArray<char> qzWideToAnsi(const char16_t* text);
qzSharedArray<char> qzWideToAnsi(std::u16string_view text);
qzSharedArray<char> qzWideToUtf8(const char16_t* text);
qzSharedArray<char> qzWideToUtf8(std::u16string_view text);
qzSharedArray<char16_t> qzUtf8ToWide(const char* text);
qzSharedArray<char16_t> qzUtf8ToWide(std::string_view text);

// A conversion result as a standard string; a null buffer gives an empty string.
std::string qzToStdString(const qzSharedArray<char>& buffer);
std::u16string qzToStdWString(const qzSharedArray<char16_t>& buffer);

}  // namespace libqz
