#include "libqz/qzConvert.h"

#include "platform/text/utf.h"

#include <algorithm>

namespace libqz {

namespace {

template <typename Char>
qzTextBuffer<Char> ToBuffer(std::basic_string_view<Char> text)
{
    if (text.empty()) return {};
    qzTextBuffer<Char> buffer(new Char[text.size() + 1]);
    std::copy(text.begin(), text.end(), buffer.get());
    buffer[text.size()] = 0;
    return buffer;
}

}  // namespace

qzTextBuffer<char16_t> qzUtf8ToWide(std::string_view text)
{
    const std::u16string wide = platform::Utf8ToUtf16(text);
    return ToBuffer<char16_t>(wide);
}

qzTextBuffer<char> qzWideToUtf8(std::u16string_view text)
{
    const std::string narrow = platform::Utf16ToUtf8(text);
    return ToBuffer<char>(narrow);
}

qzTextBuffer<char16_t> qzUtf8ToWide(const char* text) { return text ? qzUtf8ToWide(std::string_view(text)) : nullptr; }
qzTextBuffer<char> qzWideToUtf8(const char16_t* text) { return text ? qzWideToUtf8(std::u16string_view(text)) : nullptr; }

qzTextBuffer<char16_t> qzAnsiToWide(const char* text) { return qzUtf8ToWide(text); }
qzTextBuffer<char16_t> qzAnsiToWide(std::string_view text) { return qzUtf8ToWide(text); }
qzTextBuffer<char> qzWideToAnsi(const char16_t* text) { return qzWideToUtf8(text); }
qzTextBuffer<char> qzWideToAnsi(std::u16string_view text) { return qzWideToUtf8(text); }

std::string qzToStdString(const qzTextBuffer<char>& buffer) { return buffer ? std::string(buffer.get()) : std::string(); }

std::u16string qzToStdWString(const qzTextBuffer<char16_t>& buffer)
{
    return buffer ? std::u16string(buffer.get()) : std::u16string();
}

}  // namespace libqz
