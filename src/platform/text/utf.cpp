/*
 * Converts between UTF-8 and UTF-16 without rejecting any input. Utf8ToUtf16 checks one sequence
 * at a time and falls back to AppendEscaped for a byte it cannot decode; Utf16ToUtf8 joins
 * surrogate pairs, restores escaped bytes and leaves the rest to AppendUtf8. Both directions must
 * use the same 0xDC00 offset, or names with undecodable bytes would change on the way back.
 */
#include "platform/text/utf.h"

#include <cstdint>

namespace platform {

namespace {

// Called only with bytes from 0x80 up, so the result stays within U+DC80..U+DCFF: 0xE2 becomes
// U+DCE2.
void AppendEscaped(std::u16string& out, unsigned char byte) { out.push_back(static_cast<char16_t>(0xDC00 + byte)); }

// Picks the shortest form: U+20AC takes three bytes, 0xE2 0x82 0xAC. A surrogate must not be
// passed, as it would come out as invalid UTF-8.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view in)
{
    std::u16string out;
    out.reserve(in.size());
    size_t i = 0;
    const size_t n = in.size();
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(in[i]);
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        size_t len = 0;
        char32_t cp = 0;
        char32_t min = 0;
        // 0xC0 and 0xC1 could only start overlong forms, so len stays 0 for them, as for a stray
        // continuation byte.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            len = 2;
            cp = b0 & 0x1F;
            min = 0x80;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            len = 3;
            cp = b0 & 0x0F;
            min = 0x800;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            len = 4;
            cp = b0 & 0x07;
            min = 0x10000;
        }
        // The length test comes first, so the loop never reads past the end of a sequence that is
        // cut off.
        bool ok = len != 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) {
            const auto b = static_cast<unsigned char>(in[i + k]);
            if ((b & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (b & 0x3F);
        }
        // Overlong forms, encoded surrogates and values past U+10FFFF are not valid UTF-8.
        if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok) {
            // Only the first byte is escaped and the next one is examined afresh: 0xE2 0x82 0x41
            // gives U+DCE2, U+DC82 and "A".
            AppendEscaped(out, b0);
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper ten bits 0x3D and lower ten 0x200 give U+D83D
            // U+DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view in)
{
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        const char16_t c = in[i];
        // Pairs are tested before escaped bytes, because the low half of a pair may itself lie in
        // U+DC80..U+DCFF, as in U+10080.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(in[i + 1]) - 0xDC00));
            ++i;
        } else if (IsEscapedByte(c)) {
            out.push_back(static_cast<char>(c - 0xDC00));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

std::u16string Utf16LeToText(const void* bytes, size_t size)
{
    const auto* p = static_cast<const unsigned char*>(bytes);
    std::u16string text;
    text.reserve(size / 2);
    // Built from single bytes, so neither the alignment of the buffer nor the byte order of the
    // machine matters.
    for (size_t i = 0; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(p[i] | (p[i + 1] << 8)));
    return text;
}

}  // namespace platform
