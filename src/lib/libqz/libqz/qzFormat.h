#pragma once
// The one printf-style formatter of the program, over char16_t formats.
//
// Arguments are captured by type (a variadic template, never C varargs), so a conversion that does
// not fit its argument prints a visible marker ("%!d(string)") instead of reading garbage.
// Supported: flags "-0+ #", width and precision (digits or '*'), length words (h, hh, l, ll, z, j, t,
// I64, L) which are accepted and ignored, and the conversions d i u x X o c s f F e E g G p %.
// "%s" takes any wide or narrow (UTF-8) string; "%c" a character or an integer code unit.
// Numbers are always written in the C locale.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace libqz {

namespace format_detail {

struct Arg {
    enum class Kind { Signed,
                      Unsigned,
                      Double,
                      Wide,
                      Narrow,
                      Char,
                      Pointer } kind;
    union {
        int64_t i;
        uint64_t u;
        double d;
        const void* p;
        char16_t c;
    };
    std::u16string_view wide;
    std::string_view narrow;

    Arg(const char16_t* s) : kind(Kind::Wide), p(nullptr), wide(s ? std::u16string_view(s) : std::u16string_view(u"(null)")) {}
    Arg(char16_t* s) : Arg(static_cast<const char16_t*>(s)) {}
    Arg(const std::u16string& s) : kind(Kind::Wide), p(nullptr), wide(s) {}
    Arg(std::u16string_view s) : kind(Kind::Wide), p(nullptr), wide(s) {}
    Arg(const char* s) : kind(Kind::Narrow), p(nullptr), narrow(s ? std::string_view(s) : std::string_view("(null)")) {}
    Arg(char* s) : Arg(static_cast<const char*>(s)) {}
    Arg(const std::string& s) : kind(Kind::Narrow), p(nullptr), narrow(s) {}
    Arg(std::string_view s) : kind(Kind::Narrow), p(nullptr), narrow(s) {}
    Arg(char16_t ch) : kind(Kind::Char), c(ch) {}
    Arg(char ch) : kind(Kind::Char), c(static_cast<unsigned char>(ch)) {}
    Arg(bool b) : kind(Kind::Signed), i(b ? 1 : 0) {}
    template <typename T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T>, int> = 0>
    Arg(T v) : kind(Kind::Signed), i(static_cast<int64_t>(v))
    {
    }
    template <typename T, std::enable_if_t<std::is_integral_v<T> && std::is_unsigned_v<T>, int> = 0>
    Arg(T v) : kind(Kind::Unsigned), u(static_cast<uint64_t>(v))
    {
    }
    template <typename T, std::enable_if_t<std::is_enum_v<T>, int> = 0>
    Arg(T v) : Arg(static_cast<std::underlying_type_t<T>>(v))
    {
    }
    Arg(double v) : kind(Kind::Double), d(v) {}
    Arg(float v) : kind(Kind::Double), d(v) {}
    Arg(long double v) : kind(Kind::Double), d(static_cast<double>(v)) {}
    Arg(const void* v) : kind(Kind::Pointer), p(v) {}
    Arg(std::nullptr_t) : kind(Kind::Pointer), p(nullptr) {}
};

// Appends the formatted text to out.
void FormatInto(std::u16string& out, std::u16string_view fmt, const Arg* args, size_t count);

}  // namespace format_detail

// Returns the formatted text.
template <typename... Args>
std::u16string qzFormat(std::u16string_view fmt, const Args&... args)
{
    std::u16string out;
    if constexpr (sizeof...(Args) == 0) {
        format_detail::FormatInto(out, fmt, nullptr, 0);
    } else {
        const format_detail::Arg list[] = {format_detail::Arg(args)...};
        format_detail::FormatInto(out, fmt, list, sizeof...(Args));
    }
    return out;
}

// Replaces out with the formatted text.
template <typename... Args>
void qzFormatTo(std::u16string& out, std::u16string_view fmt, const Args&... args)
{
    out = qzFormat(fmt, args...);
}

namespace format_detail {
// Copies text into buffer (size units, NUL included), cutting it so that no surrogate pair is split.
void CopyCut(char16_t* buffer, size_t size, std::u16string_view text);
// The calling thread's buffer for qzFormatStatic.
char16_t* StaticBuffer();
}  // namespace format_detail

// Formats into the caller's buffer of size units (NUL included; a longer text is cut) and returns
// the buffer. A null format or buffer leaves the buffer as it is.
template <typename... Args>
char16_t* qzFormatTo(char16_t* buffer, size_t size, const char16_t* fmt, const Args&... args)
{
    if (buffer && size > 0 && fmt) format_detail::CopyCut(buffer, size, qzFormat(fmt, args...));
    return buffer;
}

inline constexpr size_t kFormatStaticSize = 4096;

// Formats into a buffer of kFormatStaticSize units and returns it; the text stays valid until the
// next call on the same thread. Each thread has its own buffer, so callers on different threads
// never garble each other's text. A null format returns the buffer unchanged.
template <typename... Args>
const char16_t* qzFormatStatic(const char16_t* fmt, const Args&... args)
{
    return qzFormatTo(format_detail::StaticBuffer(), kFormatStaticSize, fmt, args...);
}

}  // namespace libqz
