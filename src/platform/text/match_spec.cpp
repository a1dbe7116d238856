/*
 * Tests a name against a list of wildcard patterns: PathMatchSpec cuts the list at each ";" and
 * hands one pattern at a time to MatchOne, until one matches or none is left.
 */
#include "platform/text/match_spec.h"

#include <QChar>

namespace platform {

namespace {

char16_t Fold(char16_t c)
{
    return c < 0x80 ? static_cast<char16_t>(c >= u'A' && c <= u'Z' ? c + 32 : c) : QChar::toCaseFolded(c);
}

// Greedy match with one back-tracking point, the last "*" seen: linear for the patterns in use and
// never exponential.
bool MatchOne(std::u16string_view pattern, std::u16string_view name)
{
    size_t p = 0, n = 0, star = std::u16string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || Fold(pattern[p]) == Fold(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            resume = n;
        } else if (star != std::u16string_view::npos) {
            // A mismatch lets the last star take one more unit and retries the pattern after it:
            // "*ab" on "aab" fails at the second "a", resumes at n = 1 and then matches.
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}

}  // namespace

bool PathMatchSpec(std::u16string_view name, std::u16string_view spec)
{
    for (;;) {
        const size_t end = spec.find(u';');
        std::u16string_view pattern = spec.substr(0, end);
        while (!pattern.empty() && pattern.front() == u' ') pattern.remove_prefix(1);
        // An empty pattern, from an empty spec or a trailing ";", matches only an empty name.
        if (MatchOne(pattern, name)) return true;
        if (end == std::u16string_view::npos) return false;
        spec.remove_prefix(end + 1);
    }
}

}  // namespace platform
