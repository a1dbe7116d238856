/*
 * Turns a language's regex patterns into matchers, cuts a line into named and plain tokens with
 * them, and chooses a colour name for each token. Token names point into the compiled patterns, so
 * these must outlive the tokens. Colouring carries its open blocks, comment and quote from token
 * to token, so tokens go through it in text order, with ColourName before AfterToken for each.
 */
#include "ui/viewer/TwkTextViewerGrammar.h"

#include "regex/Onig.h"

#include <algorithm>

namespace twk {

TwkTextViewerCompiledPattern::TwkTextViewerCompiledPattern() = default;
TwkTextViewerCompiledPattern::~TwkTextViewerCompiledPattern() = default;
TwkTextViewerCompiledPattern::TwkTextViewerCompiledPattern(TwkTextViewerCompiledPattern&&) noexcept = default;
TwkTextViewerCompiledPattern& TwkTextViewerCompiledPattern::operator=(TwkTextViewerCompiledPattern&&) noexcept = default;

TwkTextViewerPatterns CompilePatterns(const TwkTextViewerLang& lang)
{
    TwkTextViewerPatterns out;
    out.reserve(lang.patterns.size());
    for (const TwkTextViewerPattern& p : lang.patterns) {
        TwkTextViewerCompiledPattern c;
        c.name = p.name;
        c.match = p.match;
        c.pattern = std::make_shared<libtwk_onig::Pattern>(p.match);
        c.matcher = c.pattern->CreateMatcher();  // null when it did not compile
        out.push_back(std::move(c));
    }
    return out;
}

std::vector<TwkTextToken> Tokenise(TwkTextViewerPatterns& patterns, std::u16string_view line, size_t start, size_t stop)
{
    std::vector<TwkTextToken> tokens;
    const size_t end = line.size();
    // Testing stop >= end first keeps the subtraction from wrapping and lets npos mean the whole
    // line.
    const size_t searchEnd = stop >= end || end - stop <= kTokeniseLookAhead ? end : stop + kTokeniseLookAhead;
    size_t p = std::min(start, end);
    while (p < end && (stop == std::u16string_view::npos || p < stop)) {
        const TwkTextViewerCompiledPattern* best = nullptr;
        size_t bestStart = 0, bestEnd = 0;
        for (auto& c : patterns) {
            if (!c.matcher) continue;
            c.matcher->Reset(line.data() + p, line.data() + searchEnd);
            if (!c.matcher->Find()) continue;
            const auto s = static_cast<size_t>(c.matcher->GroupStart(0));
            // On equal starts the earlier pattern wins, so the order of the language's patterns is
            // their priority.
            if (best && s >= bestStart) continue;
            best = &c;
            bestStart = s;
            bestEnd = static_cast<size_t>(c.matcher->GroupEnd(0));
            if (s == 0) break;
        }
        // With no match, or an empty one that would never advance p, the rest of the line becomes
        // one plain token, even past stop.
        if (!best || bestEnd <= bestStart) {
            tokens.push_back({p, end - p, nullptr});
            return tokens;
        }
        // Match offsets count from p: with p = 10 and a match at 2 to 5, this adds plain {10, 2},
        // then named {12, 3}, and p becomes 15.
        if (bestStart > 0) tokens.push_back({p, bestStart, nullptr});
        tokens.push_back({p + bestStart, bestEnd - bestStart, &best->name});
        p += bestEnd;
    }
    return tokens;
}

namespace {

bool Begins(const std::u16string& text, std::u16string_view prefix) { return std::u16string_view(text).starts_with(prefix); }

}  // namespace

std::u16string_view TwkTextColouring::ColourName(const std::u16string* name)
{
    openedQuote_ = false;
    if (lineComment_ || comment_ || quote_ || !name) return Top();
    if (Begins(*name, u"line.comment")) {
        lineComment_ = true;
        return *name;
    }
    if (Begins(*name, u"begin.comment.block")) {
        comment_ = true;
        // Dropping "begin." leaves the same text as dropping "end." from the closing name, which
        // AfterToken compares.
        stack_.push_back(name->substr(6));
        return Top();
    }
    if (Begins(*name, u"begin.block")) {
        stack_.push_back(name->substr(6));
        return Top();
    }
    if (Begins(*name, u"quot.block")) {
        quote_ = true;
        openedQuote_ = true;
        stack_.push_back(name->substr(5));
        return Top();
    }
    return *name;
}

// Closing only after the token is coloured gives the end mark its block's colour.
void TwkTextColouring::AfterToken(const std::u16string* name)
{
    if (!name) return;
    if (Begins(*name, u"end.block")) {
        if (!stack_.empty() && std::u16string_view(*name).substr(4) == Top()) stack_.pop_back();
    } else if (Begins(*name, u"end.comment.block")) {
        comment_ = false;
        // openedQuote_ stops the opening quote token from closing its own quote.
        if (!stack_.empty() && std::u16string_view(*name).substr(4) == Top()) stack_.pop_back();
    } else if (quote_ && !openedQuote_ && Begins(*name, u"quot.block")) {
        quote_ = false;
        if (!stack_.empty()) stack_.pop_back();
    }
}

}  // namespace twk
