/*
 * Converts bytes to base64 in UTF-16 units and back. The string encoder sizes its result exactly
 * and lets the buffer encoder fill it, while the view decoder only forwards to the buffer decoder.
 * Nothing is kept between calls, and a return of 0 stands for both empty input and refusal.
 */
#include "libqz/qzBase64.h"

#include <algorithm>

namespace libqz {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives the 6-bit value 0 to 63, or -1 for other units; "=" gives -1 too, which is how padding
// ends a decode.
int Value(char16_t c)
{
    if (c >= u'A' && c <= u'Z') return c - u'A';
    if (c >= u'a' && c <= u'z') return c - u'a' + 26;
    if (c >= u'0' && c <= u'9') return c - u'0' + 52;
    if (c == u'+') return 62;
    if (c == u'/') return 63;
    return -1;
}

}  // namespace

size_t qzBase64EncodeBuffer(size_t capacity, const uint8_t* bytes, size_t count, char16_t* out)
{
    if (!bytes || !out || count == 0) return 0;
    // Rounds up to whole groups of three: 4 bytes give (4 + 2) / 3 * 4 = 8 units.
    const size_t needed = (count + 2) / 3 * 4;
    if (capacity < needed) return 0;
    std::fill_n(out, capacity, u'\0');
    size_t w = 0;
    for (size_t i = 0; i < count; i += 3) {
        const size_t left = std::min<size_t>(3, count - i);
        // Missing bytes stay zero bits. "Man" is 0x4D616E, split into 19, 22, 5, 46, so "TWFu";
        // "M" alone gives 19, 16 and two pads, "TQ==".
        uint32_t group = uint32_t(bytes[i]) << 16;
        if (left > 1) group |= uint32_t(bytes[i + 1]) << 8;
        if (left > 2) group |= bytes[i + 2];
        out[w++] = kAlphabet[(group >> 18) & 63];
        out[w++] = kAlphabet[(group >> 12) & 63];
        out[w++] = left > 1 ? kAlphabet[(group >> 6) & 63] : u'=';
        out[w++] = left > 2 ? kAlphabet[group & 63] : u'=';
    }
    return w;
}

void qzBase64Encode(size_t count, std::u16string& out, const uint8_t* bytes)
{
    out.clear();
    if (!bytes || count == 0) return;
    out.resize((count + 2) / 3 * 4);
    out.resize(qzBase64EncodeBuffer(out.size(), bytes, count, out.data()));
}

size_t qzBase64DecodeBuffer(size_t count, const char16_t* text, uint8_t* out, size_t capacity)
{
    if (!text || !out || count == 0 || capacity == 0) return 0;
    std::fill_n(out, capacity, uint8_t(0));
    size_t stored = 0;
    uint32_t bits = 0;
    int held = 0;
    for (size_t i = 0; i < count; ++i) {
        const int v = Value(text[i]);
        if (v < 0) break;
        bits = (bits << 6) | static_cast<uint32_t>(v);
        held += 6;
        // At most 12 bits are held here, so one byte at a time comes out. After "TQ" the byte 0x4D
        // is stored and the 4 bits left over go unused.
        if (held >= 8) {
            held -= 8;
            if (stored >= capacity) return 0;
            out[stored++] = static_cast<uint8_t>(bits >> held);
            bits &= (1u << held) - 1;
        }
    }
    return stored;
}

size_t qzBase64Decode(std::u16string_view text, size_t capacity, uint8_t* out)
{
    return qzBase64DecodeBuffer(text.size(), text.data(), out, capacity);
}

}  // namespace libqz
