#pragma once
// Base64 with the standard alphabet, "=" padding and no line breaks.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace libqz {

// Encodes count bytes into out (capacity units, cleared first; no terminator is added). Needs
// 4 * ceil(count / 3) units; returns the units written, or 0 when count is 0 or out is too small.
size_t qzBase64EncodeBuffer(size_t capacity, const uint8_t* bytes, size_t count, char16_t* out);
// The encoding as a string (empty for no bytes or a null source).
void qzBase64Encode(size_t count, std::u16string& out, const uint8_t* bytes);

// Decodes until the first unit outside the alphabet ("=", white space or anything else ends it);
// incomplete trailing bits are dropped. Clears out first. Returns the bytes stored, or 0 when an
// argument is null or 0, or when a further byte would not fit the capacity.
size_t qzBase64DecodeBuffer(size_t count, const char16_t* text, uint8_t* out, size_t capacity);
size_t qzBase64Decode(std::u16string_view text, size_t capacity, uint8_t* out);

}  // namespace libqz
