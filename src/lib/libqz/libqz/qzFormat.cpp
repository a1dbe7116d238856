/*
 * Formats printf-style text from arguments that carry their own type. FormatInto walks the format,
 * parses each conversion into a Spec, takes arguments in order and passes numbers to FormatInteger
 * or FormatFloat, while it builds text, characters and pointers itself; padding is done by Emit.
 * The argument's kind is checked before its value is used, so a wrong or absent argument prints a
 * visible marker through Mismatch. Output is appended to the caller's string, which is not cleared
 * first. CopyCut and StaticBuffer serve callers that need a fixed-size, terminated buffer.
 */
#include "libqz/qzFormat.h"

#include "platform/text/utf.h"

#include <charconv>
#include <algorithm>
#include <cctype>
#include <cmath>

namespace libqz::format_detail {

namespace {

// One parsed conversion. A precision of -1 means none was given, which differs from 0: "%.0d"
// prints nothing for the value 0, while "%d" prints "0". A width of 0 means no padding.
struct Spec {
    bool left = false, zero = false, plus = false, space = false, alt = false;
    int width = 0;
    int precision = -1;
    char16_t conv = 0;
};

void AppendAscii(std::u16string& out, std::string_view s)
{
    // Going through unsigned char keeps a byte above 0x7F from being sign-extended into a unit
    // such as 0xFFE9.
    for (char ch : s) out.push_back(static_cast<unsigned char>(ch));
}

// Pads body (already holding sign/prefix in the first prefixLen units) to the width.
void Emit(std::u16string& out, const Spec& s, std::u16string body, size_t prefixLen, bool numeric)
{
    const size_t width = s.width > 0 ? static_cast<size_t>(s.width) : 0;
    if (body.size() >= width) {
        // The width is a minimum, so a longer body is never cut.
        out += body;
    } else if (s.left) {
        // Tested before the zero flag, so "-" wins when both are given.
        out += body;
        out.append(width - body.size(), u' ');
    } else if (s.zero && numeric) {
        // Zeros go between the sign or prefix and the digits: "-42" with width 6 and prefixLen 1
        // becomes "-00042".
        out.append(body, 0, prefixLen);
        out.append(width - body.size(), u'0');
        out.append(body, prefixLen, std::u16string::npos);
    } else {
        out.append(width - body.size(), u' ');
        out += body;
    }
}

// Writes a marker in place of the value: "%d" given a string prints "%!d(string)", and with no
// argument left it prints "%!d(missing)".
void Mismatch(std::u16string& out, char16_t conv, const Arg* a)
{
    out += u"%!";
    out.push_back(conv);
    out += u"(";
    if (!a) {
        out += u"missing";
    } else {
        switch (a->kind) {
        case Arg::Kind::Signed: out += u"int"; break;
        case Arg::Kind::Unsigned: out += u"uint"; break;
        case Arg::Kind::Double: out += u"double"; break;
        case Arg::Kind::Wide:
        case Arg::Kind::Narrow: out += u"string"; break;
        case Arg::Kind::Char: out += u"char"; break;
        case Arg::Kind::Pointer: out += u"pointer"; break;
        }
    }
    out += u")";
}

void FormatInteger(std::u16string& out, const Spec& s, const Arg& a)
{
    bool negative = false;
    uint64_t magnitude = 0;
    const bool isSignedConv = s.conv == u'd' || s.conv == u'i';
    if (a.kind == Arg::Kind::Signed) {
        if (isSignedConv) {
            negative = a.i < 0;
            // Negating in unsigned arithmetic also works for the smallest 64-bit value, whose
            // magnitude of 2^63 does not fit a signed integer.
            magnitude = negative ? (~static_cast<uint64_t>(a.i) + 1) : static_cast<uint64_t>(a.i);
        } else {
            // An unsigned conversion of a negative value shows its two's-complement bits at 32 bits
            // when the value fits an int, like printf with an int argument.
            magnitude = (a.i >= INT32_MIN && a.i <= INT32_MAX) ? static_cast<uint32_t>(a.i) : static_cast<uint64_t>(a.i);
        }
    } else if (a.kind == Arg::Kind::Unsigned) {
        // An unsigned argument is never shown as negative, not even by "%d": 4294967295 prints as
        // 4294967295, not -1.
        magnitude = a.u;
    } else if (a.kind == Arg::Kind::Char) {
        magnitude = a.c;
    }
    int base = 10;
    if (s.conv == u'x' || s.conv == u'X') base = 16;
    else if (s.conv == u'o') base = 8;
    // A 64-bit value needs at most 22 digits, in octal, so the conversion cannot run out of room
    // and its error code is not tested.
    char buf[72];
    auto res = std::to_chars(buf, buf + sizeof buf, magnitude, base);
    std::string digits(buf, res.ptr);
    if (s.conv == u'X')
        for (auto& ch : digits) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // For integers the precision is the least number of digits: "%.5d" prints 42 as "00042".
    if (s.precision >= 0) {
        if (s.precision == 0 && magnitude == 0) digits.clear();
        if (digits.size() < static_cast<size_t>(s.precision)) digits.insert(0, s.precision - digits.size(), '0');
    }
    std::string prefix;
    if (isSignedConv) {
        if (negative) prefix = "-";
        else if (s.plus) prefix = "+";
        else if (s.space) prefix = " ";
    }
    // This comes after the precision step, so octal gets its leading 0 only when no zero is there
    // yet: "%#.4o" prints 8 as "0010". Zero gets no prefix. The "0x" goes into the prefix so that
    // zero padding lands behind it: "%#08x" prints 255 as "0x0000ff".
    if (s.alt && magnitude != 0) {
        if (s.conv == u'x') prefix += "0x";
        else if (s.conv == u'X') prefix += "0X";
        else if (s.conv == u'o' && (digits.empty() || digits[0] != '0')) digits.insert(0, "0");
    }
    if (s.width <= 0) {
        // No padding: written in place.
        AppendAscii(out, prefix);
        AppendAscii(out, digits);
        return;
    }
    std::u16string body;
    AppendAscii(body, prefix);
    AppendAscii(body, digits);
    Spec t = s;
    // A precision switches zero padding off, so "%08.3d" prints 5 as five spaces and "005".
    if (s.precision >= 0) t.zero = false;
    Emit(out, t, std::move(body), prefix.size(), true);
}

void FormatFloat(std::u16string& out, const Spec& s, double v)
{
    std::string prefix;
    // signbit also catches negative zero, which prints as "-0.000000". The value is then made
    // positive so that to_chars does not write a second sign; the sign of a NaN is dropped.
    if (std::signbit(v) && !std::isnan(v)) {
        prefix = "-";
        v = -v;
    } else if (s.plus) {
        prefix = "+";
    } else if (s.space) {
        prefix = " ";
    }
    std::string digits;
    const bool upper = s.conv == u'F' || s.conv == u'E' || s.conv == u'G';
    if (std::isnan(v) || std::isinf(v)) {
        digits = std::isnan(v) ? "nan" : "inf";
    } else {
        const int precision = s.precision < 0 ? 6 : s.precision;
        std::chars_format fmt = std::chars_format::fixed;
        if (s.conv == u'e' || s.conv == u'E') fmt = std::chars_format::scientific;
        else if (s.conv == u'g' || s.conv == u'G') fmt = std::chars_format::general;
        // Large enough for the biggest double in fixed form at the default precision, about 316
        // characters. A result that does not fit, such as "%.600f", prints "?" instead of a cut
        // number.
        char buf[512];
        // The general form needs at least one significant digit, so a precision of 0 counts as 1.
        auto res = std::to_chars(buf, buf + sizeof buf, v, fmt, (fmt == std::chars_format::general && precision == 0) ? 1 : precision);
        if (res.ec != std::errc()) {
            digits = "?";
        } else {
            digits.assign(buf, res.ptr);
            // With "#", the point stays even though no decimals follow: "%#.0f" prints 3 as "3.".
            if (s.alt && precision == 0 && fmt == std::chars_format::fixed) digits += ".";
        }
    }
    // Covers the exponent letter as well as "INF" and "NAN".
    if (upper)
        for (auto& ch : digits) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    std::u16string body;
    AppendAscii(body, prefix);
    AppendAscii(body, digits);
    // Infinity and NaN are not padded with zeros: "%08f" prints infinity as five spaces and "inf".
    Emit(out, s, std::move(body), prefix.size(), std::isfinite(v));
}

}  // namespace

void FormatInto(std::u16string& out, std::u16string_view fmt, const Arg* args, size_t count)
{
    size_t next = 0;
    // Width, precision and value draw from the same sequence, so "%*.*f" uses three arguments in
    // that order. Once they run out it returns null and stays there.
    auto take = [&]() -> const Arg* { return next < count ? &args[next++] : nullptr; };
    for (size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != u'%') {
            // The text up to the next conversion, in one piece.
            const size_t end = std::min(fmt.find(u'%', i), fmt.size());
            out.append(fmt.substr(i, end - i));
            // Stops one short because the loop's own increment then lands on the percent sign.
            i = end - 1;
            continue;
        }
        if (i + 1 >= fmt.size()) {
            out.push_back(u'%');
            break;
        }
        Spec s;
        size_t j = i + 1;
        // Flags may come in any order and repeat. A 0 met here is the flag, not part of the width:
        // "%08d" gives zero padding and width 8.
        for (; j < fmt.size(); ++j) {
            const char16_t f = fmt[j];
            if (f == u'-') s.left = true;
            else if (f == u'0') s.zero = true;
            else if (f == u'+') s.plus = true;
            else if (f == u' ') s.space = true;
            else if (f == u'#') s.alt = true;
            else break;
        }
        if (j < fmt.size() && fmt[j] == u'*') {
            const Arg* w = take();
            // An argument of another kind is still used up, and the width stays 0.
            if (w && (w->kind == Arg::Kind::Signed || w->kind == Arg::Kind::Unsigned)) {
                int64_t wv = w->kind == Arg::Kind::Signed ? w->i : static_cast<int64_t>(w->u);
                // A negative width means left alignment: -10 acts like "%-10d".
                if (wv < 0) {
                    s.left = true;
                    wv = -wv;
                }
                s.width = static_cast<int>(std::min<int64_t>(wv, 4096));
            }
            ++j;
        } else {
            while (j < fmt.size() && fmt[j] >= u'0' && fmt[j] <= u'9') {
                // Capping at each digit keeps the multiplication far from overflow however many
                // digits follow, and limits the padding one conversion can ask for.
                s.width = std::min(s.width * 10 + (fmt[j] - u'0'), 4096);
                ++j;
            }
        }
        if (j < fmt.size() && fmt[j] == u'.') {
            ++j;
            // A point with no digits behind it means precision 0.
            s.precision = 0;
            if (j < fmt.size() && fmt[j] == u'*') {
                const Arg* p = take();
                // A negative precision counts as not given, so a float falls back to 6 decimals
                // and a text is not cut.
                if (p && p->kind == Arg::Kind::Signed) s.precision = p->i < 0 ? -1 : static_cast<int>(std::min<int64_t>(p->i, 4096));
                else if (p && p->kind == Arg::Kind::Unsigned) s.precision = static_cast<int>(std::min<uint64_t>(p->u, 4096));
                ++j;
            } else {
                while (j < fmt.size() && fmt[j] >= u'0' && fmt[j] <= u'9') {
                    s.precision = std::min(s.precision * 10 + (fmt[j] - u'0'), 4096);
                    ++j;
                }
            }
        }
        // Length words change nothing: the argument's own type decides.
        for (;;) {
            if (j < fmt.size() && (fmt[j] == u'h' || fmt[j] == u'l' || fmt[j] == u'z' || fmt[j] == u'j' ||
                                   fmt[j] == u't' || fmt[j] == u'L' || fmt[j] == u'q')) {
                ++j;
            } else if (j + 2 < fmt.size() && fmt[j] == u'I' && fmt[j + 1] == u'6' && fmt[j + 2] == u'4') {
                // An "I" is a length word only with 64 or 32 behind it; otherwise it is taken as
                // the conversion letter and reaches the default case.
                j += 3;
            } else if (j + 2 < fmt.size() && fmt[j] == u'I' && fmt[j + 1] == u'3' && fmt[j + 2] == u'2') {
                j += 3;
            } else {
                break;
            }
        }
        // The format ended inside a conversion, so its text is written out unchanged from the
        // percent sign on.
        if (j >= fmt.size()) {
            out.append(fmt.substr(i));
            break;
        }
        s.conv = fmt[j];
        i = j;
        switch (s.conv) {
        case u'%':
            // Takes no value argument and ignores flags and width.
            out.push_back(u'%');
            break;
        case u'd':
        case u'i':
        case u'u':
        case u'x':
        case u'X':
        case u'o': {
            const Arg* a = take();
            // A character is accepted as a number and prints its code, so "%d" gives 65 for 'A'.
            if (a && (a->kind == Arg::Kind::Signed || a->kind == Arg::Kind::Unsigned || a->kind == Arg::Kind::Char))
                FormatInteger(out, s, *a);
            else
                Mismatch(out, s.conv, a);
            break;
        }
        case u'c': {
            const Arg* a = take();
            std::u16string body;
            // An integer is cut to its low 16 bits and written as one UTF-16 unit, so 65 prints
            // "A".
            if (a && a->kind == Arg::Kind::Char) body.push_back(a->c);
            else if (a && a->kind == Arg::Kind::Signed) body.push_back(static_cast<char16_t>(a->i));
            else if (a && a->kind == Arg::Kind::Unsigned) body.push_back(static_cast<char16_t>(a->u));
            else {
                Mismatch(out, s.conv, a);
                break;
            }
            Emit(out, s, std::move(body), 0, false);
            break;
        }
        case u's':
        case u'S': {
            const Arg* a = take();
            if (a && a->kind == Arg::Kind::Wide && s.width <= 0 && s.precision < 0) {
                // Neither padded nor cut: written in place.
                out.append(a->wide);
                break;
            }
            std::u16string body;
            // The argument's kind decides, not the case of the letter: "%s" and "%S" both take
            // wide text as it is and convert narrow text from UTF-8.
            if (a && a->kind == Arg::Kind::Wide) body.assign(a->wide);
            else if (a && a->kind == Arg::Kind::Narrow) body = platform::Utf8ToUtf16(a->narrow);
            else {
                Mismatch(out, s.conv, a);
                break;
            }
            // The limit counts UTF-16 units after conversion, not bytes of the narrow text.
            if (s.precision >= 0 && body.size() > static_cast<size_t>(s.precision)) body.resize(s.precision);
            Emit(out, s, std::move(body), 0, false);
            break;
        }
        case u'f':
        case u'F':
        case u'e':
        case u'E':
        case u'g':
        case u'G': {
            const Arg* a = take();
            if (a && a->kind == Arg::Kind::Double) FormatFloat(out, s, a->d);
            else if (a && a->kind == Arg::Kind::Signed) FormatFloat(out, s, static_cast<double>(a->i));
            else if (a && a->kind == Arg::Kind::Unsigned) FormatFloat(out, s, static_cast<double>(a->u));
            else Mismatch(out, s.conv, a);
            break;
        }
        case u'p': {
            const Arg* a = take();
            if (a && a->kind == Arg::Kind::Pointer) {
                char buf[32];
                // Pointers have a fixed length of two digits per byte, in upper case without "0x":
                // with 8-byte pointers 0x1A2B prints as "0000000000001A2B".
                auto res = std::to_chars(buf, buf + sizeof buf, reinterpret_cast<uintptr_t>(a->p), 16);
                std::string digits(buf, res.ptr);
                for (auto& c : digits) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                if (digits.size() < sizeof(void*) * 2) digits.insert(0, sizeof(void*) * 2 - digits.size(), '0');
                std::u16string body;
                AppendAscii(body, digits);
                Emit(out, s, std::move(body), 0, false);
            } else {
                Mismatch(out, s.conv, a);
            }
            break;
        }
        default:
            // Unknown conversion: keep the text as written so the fault is visible.
            out.push_back(u'%');
            // No argument is taken, so the next conversion gets the one that was due.
            out.push_back(s.conv);
            break;
        }
    }
}

void CopyCut(char16_t* buffer, size_t size, std::u16string_view text)
{
    // size counts units including the terminator and must be at least 1, since size - 1 would wrap
    // around for 0.
    size_t n = std::min(text.size(), size - 1);
    // When the cut falls inside a surrogate pair, its first half is dropped too: two letters and a
    // pair in a buffer of 4 give n = 3, then 2.
    if (n < text.size() && n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
    std::copy_n(text.data(), n, buffer);
    buffer[n] = 0;
}

char16_t* StaticBuffer()
{
    // Each thread has one buffer, so a returned pointer holds its text only until the same thread
    // writes here again, and it must not outlive the thread.
    thread_local char16_t buffer[kFormatStaticSize] = {};
    return buffer;
}

}  // namespace libqz::format_detail
