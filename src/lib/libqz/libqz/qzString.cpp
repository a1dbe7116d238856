/*
 * Builds quoted, trimmed, replaced, split, joined and case-folded strings, nearly all by walking
 * code units once and returning a new string. The quoting calls share one test for existing
 * quotes, and the replace and escape calls end in one scan, so a change there reaches all of them.
 * Splitting by a single unit goes through qzTokenizer, whose position moves forward only and whose
 * escape handling is kept the same in Next and Skip. The pointer-and-length overloads turn a null
 * pointer into an empty string before handing on to the view forms.
 */
#include "libqz/qzString.h"

#include "platform/base/win_error.h"
#include "platform/text/utf.h"

namespace libqz {

namespace {

// The limit of more than two units means a bare pair of quotes does not count as quoted: Quote
// wraps it into four quotes, and qzUnquoteW leaves it as it is.
template <typename Char>
bool IsQuoted(std::basic_string_view<Char> text)
{
    return text.size() > 2 && text.front() == Char('"') && text.back() == Char('"');
}

// A text with a quote at one end only is wrapped like any other, so "ab with just its opening
// quote comes out with two quotes in front and one behind.
template <typename Char>
std::basic_string<Char> Quote(std::basic_string_view<Char> text)
{
    if (IsQuoted(text)) return std::basic_string<Char>(text);
    std::basic_string<Char> out;
    out.reserve(text.size() + 2);
    out.push_back(Char('"'));
    out.append(text);
    out.push_back(Char('"'));
    return out;
}

// Maps one unit to one unit, so folding never changes a length; qzReplaceAllNoCase depends on
// that.
constexpr char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// The shared scan of both replace forms: hay is what is matched, text what unmatched units come from.
std::u16string Replace(std::u16string_view text, std::u16string_view hay, std::u16string_view pattern,
                       std::u16string_view replacement)
{
    // An empty pattern would match at every position and advance i by 0, so the loop would never
    // end.
    if (text.empty() || pattern.empty()) return std::u16string(text);
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        // compare cuts the range at the end of hay, so a pattern longer than the rest is unequal
        // and nothing is read past the end. hay must be as long as text, because i indexes both.
        if (hay.compare(i, pattern.size(), pattern) == 0) {
            out.append(replacement);
            i += pattern.size();
        } else {
            out.push_back(text[i]);
            ++i;
        }
    }
    return out;
}

}  // namespace

std::string qzQuote(std::string_view text) { return Quote(text); }
std::u16string qzQuoteW(std::u16string_view text) { return Quote(text); }

std::u16string qzUnquoteW(std::u16string_view text)
{
    if (IsQuoted(text)) text = text.substr(1, text.size() - 2);
    return std::u16string(text);
}

void qzTrim(std::u16string& text)
{
    const size_t first = text.find_first_not_of(u' ');
    // No unit other than a space was found, so the text is empty or all spaces.
    if (first == std::u16string::npos) {
        text.clear();
        return;
    }
    const size_t last = text.find_last_not_of(u' ');
    if (first == 0 && last + 1 == text.size()) return;
    // For two spaces, "ab" and one space, first is 2 and last is 3, which keeps 3 + 1 - 2 = 2
    // units.
    text = text.substr(first, last + 1 - first);
}

std::u16string qzEscapeChar(std::u16string_view text, char16_t ch)
{
    // These arrays have no terminator, so the views below must state their lengths. When ch is
    // itself a backslash, each one is doubled.
    const char16_t pattern[] = {ch};
    const char16_t replacement[] = {u'\\', ch};
    return qzReplaceAll(text, std::u16string_view(pattern, 1), std::u16string_view(replacement, 2));
}

std::u16string qzReplaceAll(std::u16string_view text, std::u16string_view pattern, std::u16string_view replacement)
{
    return Replace(text, text, pattern, replacement);
}

std::u16string qzReplaceAllNoCase(std::u16string_view text, std::u16string_view pattern,
                                  std::u16string_view replacement)
{
    // The folded copy serves for matching only. "FooBar" with pattern "BAR" and replacement "X"
    // matches at index 3 of "foobar" and gives "FooX", with the capital F taken from text.
    const std::u16string hay = qzToLower(text);
    const std::u16string lowPattern = qzToLower(pattern);
    return Replace(text, hay, lowPattern, replacement);
}

std::u16string qzToLower(std::u16string_view text)
{
    std::u16string out(text);
    for (auto& c : out) c = Lower(c);
    return out;
}

// The text needs no terminator, as length alone bounds it; with a null pointer length is ignored.
std::u16string qzToLower(const char16_t* text, size_t length)
{
    return text ? qzToLower(std::u16string_view(text, length)) : std::u16string();
}

std::u16string qzAsciiToWide(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    // Without the unsigned step, a platform with signed char would sign-extend byte 0xE9 to 0xFFE9
    // instead of 0x00E9.
    for (char c : text) out.push_back(static_cast<unsigned char>(c));
    return out;
}

std::u16string qzAsciiToWide(const char* text, size_t length)
{
    return text ? qzAsciiToWide(std::string_view(text, length)) : std::u16string();
}

bool qzStartsWith(std::u16string_view prefix, std::u16string_view text) { return text.starts_with(prefix); }
bool qzEndsWith(std::u16string_view suffix, std::u16string_view text) { return text.ends_with(suffix); }

std::u16string qzAddTrailingSlash(std::u16string_view text)
{
    std::u16string out(text);
    if (!out.empty() && out.back() != u'/') out.push_back(u'/');
    return out;
}

std::u16string qzGroupDigits(std::u16string_view text)
{
    if (text.size() <= 2) return std::u16string(text);
    std::u16string out;
    out.reserve(text.size() + text.size() / 3);
    for (size_t i = 0; i < text.size(); ++i) {
        // A comma goes in wherever the units still to come are a multiple of three: with seven
        // digits, before i = 1 (six left) and i = 4 (three left). The test i > 0 keeps "123456"
        // from starting with a comma.
        if (i > 0 && (text.size() - i) % 3 == 0) out.push_back(u',');
        out.push_back(text[i]);
    }
    return out;
}

qzTokenizer::qzTokenizer(std::u16string_view text, char16_t separator, char16_t escape)
    : text_(text), separator_(separator), escape_(escape)
{
}

// With separator ',' and a backslash as escape, a\,b,c first gives "a,b" and leaves the position
// at 5, on the c. An empty token can mean two adjacent separators, so callers must use AtEnd to
// detect the end.
std::u16string qzTokenizer::Next()
{
    std::u16string token;
    while (pos_ < text_.size()) {
        const char16_t c = text_[pos_++];
        if (escape_ != 0 && c == escape_) {
            // An escape at the very end has nothing to make literal and is dropped.
            if (pos_ < text_.size()) token.push_back(text_[pos_++]);
        } else if (c == separator_) {
            return token;
        } else {
            token.push_back(c);
        }
    }
    return token;
}

// Must consume units exactly as Next does, or mixing the two calls would land on different token
// borders.
void qzTokenizer::Skip()
{
    while (pos_ < text_.size()) {
        const char16_t c = text_[pos_++];
        if (escape_ != 0 && c == escape_) {
            if (pos_ < text_.size()) ++pos_;
        } else if (c == separator_) {
            return;
        }
    }
}

std::vector<std::u16string> qzSplit(std::u16string_view text, char16_t separator)
{
    std::vector<std::u16string> parts;
    qzTokenizer tokens(text, separator);
    while (!tokens.AtEnd()) parts.push_back(tokens.Next());
    return parts;
}

// A lone "\r" or "\n" stays inside its line. "a\r\n\r\nb" gives "a", an empty line and "b", as pos
// goes from 0 to 3 to 5.
std::vector<std::u16string> qzSplitLines(std::u16string_view text)
{
    std::vector<std::u16string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find(u"\r\n", pos);
        if (end == std::u16string_view::npos) {
            lines.emplace_back(text.substr(pos));
            break;
        }
        lines.emplace_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

// Separators inside a part are not escaped, and an empty last part is lost on the way back: "a"
// and "" join to "a|", which qzSplit turns into "a" alone.
std::u16string qzJoin(const std::vector<std::u16string>& parts, char16_t separator)
{
    std::u16string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out.push_back(separator);
        out += parts[i];
    }
    return out;
}

std::u16string qzJoinBar(const std::vector<std::u16string>& parts) { return qzJoin(parts, u'|'); }

std::string qzFormatSystemErrorA(uint32_t code)
{
    std::string text = platform::Win32ErrorText(code);
    // The line end is added only to a real text, so an unknown code still gives an empty string
    // that callers can test for.
    if (!text.empty()) text += "\r\n";
    return text;
}

std::u16string qzFormatSystemError(uint32_t code) { return platform::Utf8ToUtf16(qzFormatSystemErrorA(code)); }

}  // namespace libqz
