/*
 * Converts text through the platform's UTF-8 and UTF-16 functions and hands the result out in a
 * shared, NUL-terminated buffer. The ANSI forms forward to the UTF-8 ones, the pointer forms turn
 * null into a null buffer, and non-null text goes through the view forms to ToBuffer.
 */
#include "libqz/qzConvert.h"

#include "platform/text/utf.h"

#include <algorithm>

namespace libqz {

namespace {

template <typename Char>
qzSharedArray<Char> ToBuffer(std::basic_string_view<Char> text)
{
    if (text.empty()) return {};
    // One unit more than the text, for the terminator: three char16_t units take (3 + 1) * 2 = 8
    // bytes.
    auto* units = static_cast<Char*>(qzAlloc((text.size() + 1) * sizeof(Char)));
    if (!units) return {};
    std::copy(text.begin(), text.end(), units);
    units[text.size()] = 0;
    qzSharedArray<Char> buffer(units);
    if (!buffer) qzFree(units);  // no count record: the buffer was not taken over
    return buffer;
}

}  // namespace

qzSharedArray<char16_t> qzUtf8ToWide(std::string_view text)
{
    const std::u16string wide = platform::Utf8ToUtf16(text);
    return ToBuffer<char16_t>(wide);
}

qzSharedArray<char> qzWideToUtf8(std::u16string_view text)
{
    const std::string narrow = platform::Utf16ToUtf8(text);
    return ToBuffer<char>(narrow);
}

qzSharedArray<char16_t> qzUtf8ToWide(const char* text)
{
    return text ? qzUtf8ToWide(std::string_view(text)) : qzSharedArray<char16_t>();
}

qzSharedArray<char> qzWideToUtf8(const char16_t* text)
{
    return text ? qzWideToUtf8(std::u16string_view(text)) : qzSharedArray<char>();
}

qzSharedArray<char16_t> qzAnsiToWide(const char* text) { return qzUtf8ToWide(text); }
qzSharedArray<char16_t> qzAnsiToWide(std::string_view text) { return qzUtf8ToWide(text); }
qzSharedArray<char> qzWideToAnsi(const char16_t* text) { return qzWideToUtf8(text); }
qzSharedArray<char> qzWideToAnsi(std::u16string_view text) { return qzWideToUtf8(text); }

// Reads up to the first NUL, so text converted from a view with a NUL inside comes back cut there.
std::string qzToStdString(const qzSharedArray<char>& buffer) { return buffer ? std::string(buffer.get()) : std::string(); }

std::u16string qzToStdWString(const qzSharedArray<char16_t>& buffer)
{
    return buffer ? std::u16string(buffer.get()) : std::u16string();
}

}  // namespace libqz
