#pragma once
// Small conversions many parts share: encoding names and numbers, text in a named encoding, narrow
// text for the archiver layer, byte sizes in the display styles, random names, numbers and
// booleans as text, a byte-pattern search and the viewer-switch commands. All number texts are
// locale-independent.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/win_types.h"

namespace twk::util {

// Encoding numbers shared with the character-set detection and conversion:
// 0 "auto", 1 "jis", 2 "sjis", 3 "ujis", 4 "utf-16", 5 "utf-16be", 6 "utf-8", 7 "utf-7".
// Names compare exactly (case-sensitive); an unknown name gives 0 and an unknown number "auto".
int32_t EncodingCodeFromName(std::u16string_view name);
std::u16string EncodingNameFromCode(int32_t code);

// Bytes in the named encoding as wide text. "utf-16" takes the bytes as little-endian code units (an
// odd last byte is dropped); every other name goes through the character-set converter with its
// number ("auto" and unknown names read UTF-8).
std::u16string DecodeTextByEncodingName(std::u16string_view name, std::string_view bytes);

// Narrow text for the archiver layer and back. The ANSI form is the program's narrow code page,
// which is UTF-8 with undecodable bytes kept (file names are bytes), so names round-trip either way.
std::string ToNarrowForArchiver(std::u16string_view text, bool ansi);
std::u16string FromNarrowForArchiver(std::string_view text, bool ansi);

std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);

// Byte counts as text. Styles: 0 the count; 1 the count with "," groups; 2 below 1024 the bare
// count, else the byte-size text ("1.50 KB", three significant digits, truncated); 3, 4, 5 tenths
// of 1000, 10^6, 10^9 bytes ("1.5 K", "1.0 M", "0.0 G"); 6 the kilobyte text (whole KB rounded up,
// "1,235 KB"); 7, 8 tenths of 2^20 and 2^30 bytes ("1.0 MB", "0.0 GB"). Other styles give "".
std::u16string FormatSize(uint64_t bytes, int32_t style);

// Random texts from digits, lower-case and upper-case letters (the C library's generator: for names,
// never for anything secret). Empty for no chosen set or a length of 0 or less.
std::u16string RandomText(int32_t length, bool digits, bool lower, bool upper);
std::u16string RandomAlnumText(int32_t length);

std::u16string IntToText(int32_t value);
std::u16string UIntToText(uint32_t value);
std::u16string BoolToText(bool value);
// True only for "true", "t" and "yes" (exact).
bool TextToBool(std::u16string_view text);

// The first occurrence of the pattern in the buffer, or null (also for empty or null arguments and a
// pattern longer than the buffer).
const uint8_t* FindBytes(const void* pattern, size_t patternLength, const void* buffer, size_t bufferLength);

// The main frame's viewer command for one of a viewer's switch commands (33149-33154), or 0.
UINT ViewerSwitchTarget(UINT command);
// Posts the matching main-frame command (WM_COMMAND) to the main frame's window; other commands do
// nothing. Returns whether a command was posted.
bool SwitchViewer(UINT command);

}  // namespace twk::util
