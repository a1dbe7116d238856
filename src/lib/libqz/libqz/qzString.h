#pragma once
// Text helpers over wide (UTF-16) and narrow (UTF-8) strings. Every comparison here is by code unit
// and case-sensitive unless the name says otherwise.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace libqz {

// Quoting. A text longer than two units that already starts and ends with '"' is returned as it is;
// anything else is wrapped in quotes. Quotes inside the text are not escaped, so the result is for
// display and for texts we parse ourselves, never for building a command line.
std::string qzQuote(std::string_view text);
std::u16string qzQuoteW(std::u16string_view text);
// Drops the outer quotes of a text longer than two units that starts and ends with '"'.
std::u16string qzUnquoteW(std::u16string_view text);

// Removes leading and trailing U+0020 (no other white space) in place.
void qzTrim(std::u16string& text);

// Puts a backslash before every occurrence of ch (backslashes already there are not doubled).
std::u16string qzEscapeChar(std::u16string_view text, char16_t ch);

// Replaces every occurrence of pattern, left to right; inserted text is never scanned again.
// An empty text or pattern gives the text unchanged.
std::u16string qzReplaceAll(std::u16string_view text, std::u16string_view pattern, std::u16string_view replacement);
// The same, matching with ASCII letters folded; unmatched units are copied from text as they are.
std::u16string qzReplaceAllNoCase(std::u16string_view text, std::u16string_view pattern,
                                  std::u16string_view replacement);

// Lower-cases A-Z only; every other unit passes unchanged.
std::u16string qzToLower(std::u16string_view text);
std::u16string qzToLower(const char16_t* text, size_t length);

// Widens each byte to one unit of the same value (no decoding).
std::u16string qzAsciiToWide(std::string_view text);
std::u16string qzAsciiToWide(const char* text, size_t length);

// True when text begins (ends) with prefix (suffix); an empty prefix or suffix always matches.
bool qzStartsWith(std::u16string_view prefix, std::u16string_view text);
bool qzEndsWith(std::u16string_view suffix, std::u16string_view text);

// Appends "/" to a non-empty text that does not end with one (FTP and URL paths).
std::u16string qzAddTrailingSlash(std::u16string_view text);

// Puts "," between groups of three units counted from the end ("1234567" -> "1,234,567").
// Every unit counts, so callers pass digits only. Texts of up to two units come back unchanged.
std::u16string qzGroupDigits(std::u16string_view text);

// Splits text at an escapable separator. An escape unit not itself escaped is dropped and makes
// the next unit literal (escape + escape gives one escape, escape + separator the separator); an
// escape at the very end is dropped. Escape 0 means none.
class qzTokenizer {
public:
    qzTokenizer(std::u16string_view text, char16_t separator, char16_t escape = 0);

    // The next token; the position moves behind its separator, or to the end.
    std::u16string Next();
    // Moves behind the next unescaped separator (or to the end) without building the token.
    void Skip();
    bool AtEnd() const { return pos_ >= text_.size(); }
    size_t Position() const { return pos_; }

private:
    std::u16string text_;
    char16_t separator_;
    char16_t escape_;
    size_t pos_ = 0;
};

// Splits at separator with no escape: an empty text gives no element, a trailing separator adds no
// empty last element, two adjacent separators give an empty element between them.
std::vector<std::u16string> qzSplit(std::u16string_view text, char16_t separator);
// Splits at "\r\n"; a final "\r\n" adds no empty line.
std::vector<std::u16string> qzSplitLines(std::u16string_view text);
std::u16string qzJoin(const std::vector<std::u16string>& parts, char16_t separator);
std::u16string qzJoinBar(const std::vector<std::u16string>& parts);

// The system's message text for a Windows error number, ending in "\r\n" like the system's own
// texts (translated under the user's locale); empty when the number has no text.
std::u16string qzFormatSystemError(uint32_t code);
std::string qzFormatSystemErrorA(uint32_t code);

}  // namespace libqz
