/*
 * Folds, compares and matches text one UTF-16 unit at a time. One Fold serves comparison, folded
 * texts and caseless patterns, so they agree on which letters are equal. PathMatchSpec splits a
 * list of patterns and passes them on to MatchWildcardPattern with case ignored.
 */
#include "platform/text/wildcard.h"

#include <QChar>

namespace platform {

namespace {

inline char16_t Fold(char16_t c)
{
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    return static_cast<char16_t>(QChar::toCaseFolded(static_cast<char32_t>(c)));
}

}  // namespace

int CompareTextNoCase(std::u16string_view a, std::u16string_view b)
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        if (a[i] == b[i]) continue;
        const char16_t fa = Fold(a[i]);
        const char16_t fb = Fold(b[i]);
        // Folding goes to lower case, so "_" (0x5F) sorts before "Z", which counts as 0x7A.
        if (fa != fb) return fa < fb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

char16_t FoldUnitNoCase(char16_t unit)
{
    return Fold(unit);
}

std::u16string FoldTextNoCase(std::u16string_view text)
{
    std::u16string folded(text.size(), u'\0');
    // Each unit folds to exactly one unit, so positions in the result equal those in text.
    for (size_t i = 0; i < text.size(); ++i) folded[i] = Fold(text[i]);
    return folded;
}

bool MatchWildcardPattern(std::u16string_view pattern, std::u16string_view name, bool caseless)
{
    auto same = [caseless](char16_t a, char16_t b) { return a == b || (caseless && Fold(a) == Fold(b)); };
    // Greedy match with one back-tracking point, the last '*' seen: linear for one star, at worst
    // quadratic, never exponential.
    size_t p = 0, n = 0, star = std::u16string_view::npos, resume = 0;
    while (n < name.size()) {
        // The star is kept out of the literal comparison; otherwise a '*' in the name would use it
        // up as an ordinary unit.
        if (p < pattern.size() && (pattern[p] == u'?' || (pattern[p] != u'*' && same(pattern[p], name[n])))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            resume = n;
        } else if (star != std::u16string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    // The name is used up here: leftover stars may stand for nothing, but anything else in the
    // pattern still needs a unit.
    return p == pattern.size();
}

bool PathMatchSpec(std::u16string_view name, std::u16string_view spec)
{
    size_t pos = 0;
    while (pos < spec.size()) {
        while (pos < spec.size() && spec[pos] == u' ') ++pos;
        size_t end = spec.find(u';', pos);
        if (end == std::u16string_view::npos) end = spec.size();
        const std::u16string_view pattern = spec.substr(pos, end - pos);
        // "*.*" is tested first, since the matcher would insist on a dot. Empty patterns, as in
        // "a;;b", are passed over and do not match even an empty name.
        if (pattern == u"*.*" || (!pattern.empty() && MatchWildcardPattern(pattern, name, true))) return true;
        pos = end + 1;
    }
    return false;
}

}  // namespace platform
