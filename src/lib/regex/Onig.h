#pragma once
// Regular expressions over UTF-16 text, on Oniguruma (Ruby syntax, UTF-16LE).
//
// Every call that compiles, frees, searches or touches match registers runs under one process-wide
// lock. Each search is bounded by a retry limit, so a pattern with catastrophic backtracking cannot
// hold that lock (and every other regex user) for ever; such a search ends as a failure that the
// caller can tell from "no match" (Matcher::Failed), never as a silent "no match".

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Oniguruma's header clashes with the C library's <regex.h>, so it stays out of this one.

namespace libtwk_onig {

// Pattern option bits; the values are Oniguruma's own.
enum : uint32_t {
    kOptionNone = 0,
    kOptionIgnoreCase = 1,
    kOptionExtend = 2,
    kOptionMultiLine = 4,  // the dot also matches a line break
    kOptionSingleLine = 8,
    kOptionDontCaptureGroup = 128,
    kOptionCaptureGroup = 256,
};

// Backtracking steps one match attempt, and one whole search, may take before giving up.
inline constexpr unsigned long kRetryLimitInMatch = 1000000;
inline constexpr unsigned long kRetryLimitInSearch = 4000000;

// Readies the library; true when it can be used (also when it was ready before).
bool Load();
// Releases the library at exit, after every pattern and matcher is gone.
void Unload();

class Matcher;

// A compiled expression. Compile failure leaves the pattern empty; CreateMatcher then gives null.
class Pattern {
public:
    Pattern() = default;
    // Compiles text with the Ruby syntax, UTF-16LE and the given option bits.
    explicit Pattern(std::u16string_view text, uint32_t options = kOptionNone);
    ~Pattern();
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    // Frees a compiled expression first; true when [begin, end) compiled.
    bool Compile(const char16_t* begin, const char16_t* end, uint32_t options = kOptionNone);
    void Free();
    bool IsCompiled() const { return regex_ != nullptr; }
    // The text of the compiled expression; empty when not compiled.
    const std::u16string& Text() const { return text_; }

    // A matcher over an empty subject, over text, or over [begin, end). The subject is not copied and
    // must outlive the matcher, as must this pattern. Null when not compiled.
    std::unique_ptr<Matcher> CreateMatcher() const;
    std::unique_ptr<Matcher> CreateMatcher(std::u16string_view text) const;
    std::unique_ptr<Matcher> CreateMatcher(const char16_t* begin, const char16_t* end) const;

private:
    void* regex_ = nullptr;  // the Oniguruma regex
    std::u16string text_;
};

// Walks the matches of a pattern over one subject. Positions are in UTF-16 units from the subject's
// start. Belongs to one thread at a time.
class Matcher {
public:
    ~Matcher();
    Matcher(const Matcher&) = delete;
    Matcher& operator=(const Matcher&) = delete;

    // Starts over on a new subject.
    void Reset(const char16_t* begin, const char16_t* end);
    // The next match. An empty match advances the next search by one character; no search starts at
    // the end of a non-empty subject. An empty subject is searched once, like any other, so "^$"
    // matches it. False when the matches are over or the search failed (see Failed).
    bool Find();
    // The last Find ended in an error instead of "no match": the search ran out of its retry limit
    // (catastrophic backtracking) or of memory. Its answer is unknown, not "no match".
    bool Failed() const { return error_ != 0; }
    // The Oniguruma error code of that failure, 0 when the last Find did not fail.
    int Error() const { return error_; }
    // A short English description of that failure; empty when the last Find did not fail.
    std::string ErrorText() const;

    // Group i of the last match (0 is the whole match); empty for a group that did not take part.
    std::u16string Group(int i) const;
    bool IsGroupMatched(int i) const;
    // -1 for an index out of range or a group that did not take part.
    int GroupStart(int i) const;
    int GroupEnd(int i) const;

    // The subject with every match (or the first) replaced by the template, expanded as by Expand
    // when flags is not 0. When a search failed (Failed), the text past it is copied unchanged.
    std::u16string ReplaceAll(std::u16string_view templ, uint32_t flags);
    std::u16string ReplaceFirst(std::u16string_view templ, uint32_t flags);
    // The replacement text for the current match (flag bits 0x1-0x8 of Replace).
    std::u16string Expand(std::u16string_view templ, uint32_t flags) const;

private:
    friend class Pattern;
    Matcher(void* regex, const char16_t* begin, const char16_t* end);
    std::u16string Replace(std::u16string_view templ, uint32_t flags, bool all);
    void ClearRegion();

    void* regex_;  // borrowed from the Pattern
    const char16_t* begin_;
    const char16_t* end_;
    const char16_t* search_start_;
    const char16_t* next_;
    void* region_;  // the Oniguruma match registers
    bool matched_ = false;
    bool searched_ = false;  // a search ran since the subject was set (an empty subject is searched once)
    int error_ = 0;
};

// Replacement flags.
enum : uint32_t {
    kReplaceBackslashRefs = 0x1,   // \1
    kReplaceDollarRefs = 0x2,      // $1 (ignored with 0x1)
    kReplaceConditionals = 0x4,    // (?N:then:else)
    kReplaceCaseConversion = 0x8,  // \l \u \L \U \E
    kReplaceAll = 0x10,            // every match, else the first only
    kReplaceIgnoreCase = 0x20,
    kReplaceDontCapture = 0x40,
    kReplaceCapture = 0x80,
    kReplaceSingleLine = 0x100,
    kReplaceMultiLine = 0x200,  // the dot also matches a line break
    kReplaceExtended = 0x400,
};

// Replaces the matches of pattern in text by replacement. False, with text unchanged, when the
// pattern does not compile or a search failed (see Matcher::Failed).
bool Replace(std::u16string_view pattern, std::u16string& text, uint32_t flags, std::u16string_view replacement);

}  // namespace libtwk_onig
