/*
 * Converts between encoding names and numbers and between wide and narrow text, writes byte
 * counts, integers and flags as text, and adds a byte search and a viewer command lookup. The
 * encoding functions share one name table, whose index is the number handed to the character-set
 * converter. Size texts come from the platform's formatters or from a helper that cuts to tenths.
 * Random texts draw on the C library's generator, and the viewer switch posts a message to the
 * main frame.
 */
#include "core/base/TwkUtil_Convert.h"

#include <array>
#include <cstdlib>

#include "charset/Charset.h"

#include "libqz/qzConvert.h"
#include "libqz/qzFormat.h"
#include "libqz/qzString.h"
#include "platform/text/size_text.h"
#include "platform/text/utf.h"
#include "platform/window/window.h"
#include "core/base/TwkAppLink.h"

namespace twk::util {

namespace {

// The position in this table is the encoding number, so reordering the names would change what
// every number means to the converter.
constexpr std::array<std::u16string_view, 8> kEncodingNames = {
    u"auto",
    u"jis",
    u"sjis",
    u"ujis",
    u"utf-16",
    u"utf-16be",
    u"utf-8",
    u"utf-7",
};

// Tenths of a unit: "w.d" and the unit, where the unit is 10^n bytes or 2^n bytes.
std::u16string FormatTenths(uint64_t bytes, unsigned __int128 unit, std::u16string_view suffix)
{
    // In 128 bits: ten times the largest count does not fit 64.
    const auto tenths = static_cast<uint64_t>(static_cast<unsigned __int128>(bytes) * 10 / unit);
    // The division has already cut off the rest, so nothing rounds up: 1999 bytes in units of 1000
    // are 19 tenths, "1.9 K".
    return libqz::qzFormat(u"%I64u.%I64u %s", tenths / 10, tenths % 10, suffix);
}

}  // namespace

int32_t EncodingCodeFromName(std::u16string_view name)
{
    for (size_t i = 0; i < kEncodingNames.size(); ++i) {
        if (kEncodingNames[i] == name) return static_cast<int32_t>(i);
    }
    return 0;
}

std::u16string EncodingNameFromCode(int32_t code)
{
    return std::u16string(code >= 1 && code < static_cast<int32_t>(kEncodingNames.size()) ? kEncodingNames[code]
                                                                                          : kEncodingNames[0]);
}

std::u16string DecodeTextByEncodingName(std::u16string_view name, std::string_view bytes)
{
    if (name == u"utf-16") {
        std::u16string text(bytes.size() / 2, u'\0');
        // Built from single bytes, low byte first, so neither the host's byte order nor the
        // input's alignment matters: 0x42 0x30 becomes U+3042. A byte order mark is kept as the
        // first unit.
        for (size_t i = 0; i < text.size(); ++i) {
            text[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                            (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
        }
        return text;
    }
    return libtwk_iconv::ToWide(bytes, EncodingCodeFromName(name));  // 0 (auto) reads UTF-8
}

std::string ToNarrowForArchiver(std::u16string_view text, bool ansi)
{
    return ansi ? libqz::qzToStdString(libqz::qzWideToAnsi(text)) : ToUtf8(text);
}

std::u16string FromNarrowForArchiver(std::string_view text, bool ansi)
{
    return ansi ? libqz::qzToStdWString(libqz::qzAnsiToWide(text)) : FromUtf8(text);
}

std::string ToUtf8(std::u16string_view text) { return platform::Utf16ToUtf8(text); }

std::u16string FromUtf8(std::string_view text) { return platform::Utf8ToUtf16(text); }

std::u16string FormatSize(uint64_t bytes, int32_t style)
{
    switch (style) {
    case 0:
        return libqz::qzFormat(u"%I64u", bytes);
    case 1:
        return libqz::qzGroupDigits(libqz::qzFormat(u"%I64u", bytes));
    case 2:
        return bytes < 1024 ? libqz::qzFormat(u"%I64u", bytes) : platform::StrFormatByteSize(bytes);
    case 3:
        return FormatTenths(bytes, 1000, u"K");
    case 4:
        return FormatTenths(bytes, 1000000, u"M");
    case 5:
        return FormatTenths(bytes, 1000000000, u"G");
    case 6:
        return platform::StrFormatKBSize(bytes);
    case 7:
        return FormatTenths(bytes, 1u << 20, u"MB");
    case 8:
        return FormatTenths(bytes, 1u << 30, u"GB");
    default:
        return {};
    }
}

std::u16string RandomText(int32_t length, bool digits, bool lower, bool upper)
{
    // The chosen sets form one row: digits, lower case, upper case. An index into it is lowered by
    // each chosen set it passes, so with digits and upper case (size 36) index 12 becomes 2 and
    // gives "C".
    const int size = (digits ? 10 : 0) + (lower ? 26 : 0) + (upper ? 26 : 0);
    std::u16string text;
    if (size == 0 || length <= 0) return text;
    text.reserve(static_cast<size_t>(length));
    for (int32_t n = 0; n < length; ++n) {
        int i = std::rand() % size;
        if (digits) {
            if (i < 10) {
                text.push_back(static_cast<char16_t>(u'0' + i));
                continue;
            }
            i -= 10;
        }
        if (lower) {
            if (i < 26) {
                text.push_back(static_cast<char16_t>(u'a' + i));
                continue;
            }
            i -= 26;
        }
        text.push_back(static_cast<char16_t>(u'A' + i));
    }
    return text;
}

std::u16string RandomAlnumText(int32_t length) { return RandomText(length, true, true, true); }

std::u16string IntToText(int32_t value) { return libqz::qzFormat(u"%d", value); }

std::u16string UIntToText(uint32_t value) { return libqz::qzFormat(u"%u", value); }

std::u16string BoolToText(bool value) { return value ? u"true" : u"false"; }

bool TextToBool(std::u16string_view text) { return text == u"true" || text == u"t" || text == u"yes"; }

const uint8_t* FindBytes(const void* pattern, size_t patternLength, const void* buffer, size_t bufferLength)
{
    if (!pattern || !buffer || patternLength == 0 || bufferLength == 0 || patternLength > bufferLength) {
        return nullptr;
    }
    const auto* p = static_cast<const uint8_t*>(pattern);
    const auto* b = static_cast<const uint8_t*>(buffer);
    const size_t last = patternLength - 1;
    // Bad-character rule: how far the pattern's end lies behind the last occurrence of each byte.
    std::array<size_t, 256> skip;
    skip.fill(patternLength);
    // The pattern's last byte is left out, so a byte found only there keeps the full pattern
    // length as its distance.
    for (size_t k = 0; k < last; ++k) skip[p[k]] = last - k;

    for (size_t end = last; end < bufferLength;) {
        size_t k = last;
        size_t i = end;
        while (p[k] == b[i]) {
            if (k == 0) return b + i;
            --k;
            --i;
        }
        const size_t matched = last - k;
        // The distance counts from the pattern's end, but the mismatch lies `matched` bytes before
        // it, hence the subtraction. For "abcd" in "xxbdabcd", "d" matches, then "b" meets "c": 2
        // - 1 moves the end from 3 to 4. There "a" moves it by 3 to 7, and the match at 4 is
        // found. When the byte's last occurrence lies behind the mismatch, the difference would
        // not be positive, so the step is 1.
        end += skip[b[i]] > matched ? skip[b[i]] - matched : 1;
    }
    return nullptr;
}

UINT ViewerSwitchTarget(UINT command)
{
    static constexpr struct {
        UINT viewer, mainFrame;
    } kMap[] = {
        {33149, 33005},  // テキスト
        {33150, 33006},  // バイナリ
        {33151, 33007},  // Web
        {33152, 33009},  // PDF
        {33153, 33013},  // 画像
        {33154, 33008},  // Windows Media Player
    };
    // The two number ranges do not run in parallel (33152 goes to 33009, 33154 to 33008), so a
    // fixed offset cannot replace the table.
    for (const auto& m : kMap) {
        if (m.viewer == command) return m.mainFrame;
    }
    return 0;
}

bool SwitchViewer(UINT command)
{
    const UINT target = ViewerSwitchTarget(command);
    return target != 0 && platform::PostMessage(twk::MainFrameWindow(), WM_COMMAND, target, 0);
}

}  // namespace twk::util
