// Expansion of replacement templates: conditional parts, then group references with case conversion.

#include <climits>
#include <string>
#include <vector>

#include <QChar>

#include "regex/Onig.h"

namespace libtwk_onig {

namespace {

// Chosen texts are scanned again for conditional parts; deeper than this they stay as written.
constexpr int kMaxConditionalDepth = 16;

// The group number of a conditional part: leading blanks, an optional sign, then decimal digits;
// anything else reads as 0.
int ParseGroupNumber(std::u16string_view s)
{
    size_t i = 0;
    while (i < s.size() && (s[i] == u' ' || (s[i] >= u'\t' && s[i] <= u'\r'))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
    long long n = 0;
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
        n = n * 10 + (s[i] - u'0');
        if (n > INT_MAX) n = INT_MAX;
    }
    return static_cast<int>(negative ? -n : n);
}

// One left-to-right pass resolving (?N:then:else). A buffer that holds only a backslash or only "("
// waits for the next character before it is judged.
std::u16string ResolveConditionals(const Matcher& m, std::u16string_view t, int depth)
{
    if (depth > kMaxConditionalDepth) return std::u16string(t);
    std::u16string out;
    std::u16string buf;
    size_t i = 0;
    auto waits = [&buf] { return buf == u"\\" || buf == u"("; };
    while (i < t.size()) {
        buf += t[i++];
        if (waits()) continue;
        if (buf != u"(?") {
            out += buf == u"\\(" ? std::u16string(u"(") : buf;
            buf.clear();
            continue;
        }
        buf.clear();
        // The body: up to three pieces (group number, then-text, else-text) ended by ":" and ")".
        std::u16string pieces[3];
        int piece = 0;
        bool closed = false;
        while (i < t.size() && !closed) {
            buf += t[i++];
            if (waits()) continue;
            if (buf == u":") {
                if (piece == 2) closed = true;
                else ++piece;
            } else if (buf == u")") {
                closed = true;
            } else if (buf == u"\\(" || buf == u"\\:" || buf == u"\\)") {
                pieces[piece] += buf[1];
            } else {
                pieces[piece] += buf;
            }
            buf.clear();
        }
        // A body the template ends inside is replaced by nothing.
        if (!closed) {
            buf.clear();
            break;
        }
        // A body with no ":" at all has no texts to choose from.
        const int group = ParseGroupNumber(pieces[0]);
        const std::u16string& chosen = m.IsGroupMatched(group) ? pieces[1] : pieces[2];
        out += ResolveConditionals(m, chosen, depth + 1);
    }
    return out + buf;
}

// Group references written with escape, and \l \u \L \U \E when converting case.
class ReferenceExpander {
public:
    ReferenceExpander(const Matcher& m, char16_t escape, bool convert) : m_(m), escape_(escape), convert_(convert) {}

    std::u16string Run(std::u16string_view t)
    {
        size_t i = 0;
        while (i < t.size()) {
            const char16_t c = t[i++];
            const bool has_next = i < t.size();
            const char16_t next = has_next ? t[i] : 0;
            if (c == escape_ && has_next && QChar::isDigit(next)) {
                ++i;
                Reference(next);
            } else if (c == u'$' && escape_ == u'$') {  // not followed by a digit: dropped
                continue;
            } else if (c == u'\\') {
                if (!has_next) {
                    Emit(c);
                    break;
                }
                ++i;
                Sequence(next);
            } else {
                Emit(c);
            }
        }
        return std::move(out_);
    }

private:
    void Reference(char16_t digit)
    {
        const int group = digit - u'0';
        if (digit <= u'9' && m_.IsGroupMatched(group)) {
            // The group text is taken literally but still passes through the case conversion.
            for (char16_t g : m_.Group(group)) Emit(g);
        } else {
            PopOneCharModes();
        }
    }

    // A backslash followed by next.
    void Sequence(char16_t next)
    {
        if (next == u'\\' || (next == u'$' && escape_ == u'$')) {
            out_ += next;  // bypasses the case conversion
            return;
        }
        if (convert_) {
            switch (next) {
            case u'l': modes_.push_back(1); return;
            case u'u': modes_.push_back(2); return;
            case u'L': modes_.push_back(3); return;
            case u'U': modes_.push_back(4); return;
            case u'E':
                PopOneCharModes();
                if (modes_.size() > 1) modes_.pop_back();
                return;
            default: break;
            }
        }
        Emit(u'\\');
        Emit(next);
    }

    void Emit(char16_t c)
    {
        if (convert_) {
            const int mode = modes_.back();
            if ((mode == 2 || mode == 4) && c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
            else if ((mode == 1 || mode == 3) && c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
            PopOneCharModes();
        }
        out_ += c;
    }

    void PopOneCharModes()
    {
        while (modes_.size() > 1 && (modes_.back() == 1 || modes_.back() == 2)) modes_.pop_back();
    }

    const Matcher& m_;
    const char16_t escape_;
    const bool convert_;
    std::vector<int> modes_{0};
    std::u16string out_;
};

}  // namespace

std::u16string ExpandTemplate(const Matcher& m, std::u16string_view templ, uint32_t flags)
{
    std::u16string text = (flags & kReplaceConditionals) ? ResolveConditionals(m, templ, 0) : std::u16string(templ);
    char16_t escape = 0;
    if (flags & kReplaceBackslashRefs) escape = u'\\';
    else if (flags & kReplaceDollarRefs) escape = u'$';
    else return text;
    return ReferenceExpander(m, escape, (flags & kReplaceCaseConversion) != 0).Run(text);
}

}  // namespace libtwk_onig
