#pragma once
// Colouring of the text viewer by a language's grammar: the compiled patterns, the splitting of a
// line into tokens, and the block rules by which token names open and close blocks and choose the
// theme entry a token is drawn in.
//
// Token names may begin with a block rule:
//   "line.comment..."         the rest of the line opens no block;
//   "begin.comment.block..."  opens a comment block, named without "begin.";
//   "begin.block..."          opens a block, named without "begin.";
//   "end.block..."            closes the block on top when its name without "end." is that block;
//   "end.comment.block..."    closes the comment block (and pops it when it is on top);
//   "quot.block..."           opens a quote named without "quot."; the next such token closes it.
// While a line comment, a comment block or a quote is open, tokens take the colour of the block on
// top. The state lives for one paint: a block opened above the first visible row does not reach it.

#include "core/settings/TwkTextViewerLang.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace libtwk_onig {
class Matcher;
class Pattern;
}  // namespace libtwk_onig

namespace twk {

struct TwkTextViewerCompiledPattern {
    TwkTextViewerCompiledPattern();
    ~TwkTextViewerCompiledPattern();
    TwkTextViewerCompiledPattern(TwkTextViewerCompiledPattern&&) noexcept;
    TwkTextViewerCompiledPattern& operator=(TwkTextViewerCompiledPattern&&) noexcept;

    std::u16string name;
    std::u16string match;
    std::shared_ptr<libtwk_onig::Pattern> pattern;  // case-sensitive; never matches when it did not compile
    std::shared_ptr<libtwk_onig::Matcher> matcher;  // reused for every search of this pattern
};

using TwkTextViewerPatterns = std::vector<TwkTextViewerCompiledPattern>;

// Every pattern of the language, compiled, in the grammar's order.
TwkTextViewerPatterns CompilePatterns(const TwkTextViewerLang& lang);

struct TwkTextToken {
    size_t start = 0;
    size_t length = 0;
    const std::u16string* name = nullptr;  // the pattern's name; null for text no pattern matched
};

// Splits line[start, end of line) into tokens: at each position the earliest match of any pattern
// wins, the earlier pattern on a tie; text before it is a token without a name; an empty match (or
// none) makes the rest of the line one token without a name. Each search sees the line from the
// position on ("^" matches there). Tokens are made only up to stop (at least one past it may
// reach further), and searches look at most kLookAhead characters past stop, so a long line costs
// only what is shown of it.
std::vector<TwkTextToken> Tokenise(TwkTextViewerPatterns& patterns, std::u16string_view line, size_t start,
                                   size_t stop = std::u16string_view::npos);
inline constexpr size_t kTokeniseLookAhead = 1024;

// The block state of one paint.
class TwkTextColouring {
public:
    // A new line: the line comment ends.
    void StartLine() { lineComment_ = false; }
    // The colour name of a token (empty: the base colours); may open a block. The view stays valid
    // until the next call.
    std::u16string_view ColourName(const std::u16string* tokenName);
    // After the token was drawn: may close a block.
    void AfterToken(const std::u16string* tokenName);
    const std::vector<std::u16string>& Stack() const { return stack_; }

private:
    std::u16string_view Top() const { return stack_.empty() ? std::u16string_view() : std::u16string_view(stack_.back()); }

    std::vector<std::u16string> stack_;
    bool comment_ = false;
    bool quote_ = false;
    bool lineComment_ = false;
    bool openedQuote_ = false;  // the current token opened the quote
};

}  // namespace twk
