/*
 * These tests cover syntax colouring in its two stages. Patterns are compiled and split a line
 * into tokens, each with a pattern's name or none; a block state then turns token names into
 * colour names and remembers open blocks from line to line. The stages are tested apart, the
 * tokeniser with small hand-made patterns and the block state with plain lists of names. The test
 * of the shipped grammars then runs both on a line of C.
 */
#include "ui/viewer/TwkTextViewerGrammar.h"

#include "core/sys/TwkUtil_Item.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using twk::TwkTextColouring;
using twk::TwkTextViewerLang;

// Builds a language in memory, without a grammar file. The list order matters: it decides which
// pattern wins when two match at the same place.
twk::TwkTextViewerPatterns Compile(std::initializer_list<std::pair<const char16_t*, const char16_t*>> list)
{
    TwkTextViewerLang lang;
    for (const auto& [name, match] : list) lang.patterns.push_back({name, match});
    return twk::CompilePatterns(lang);
}

// Tokens as "text:name" (name empty for unnamed text).
std::vector<std::u16string> Show(twk::TwkTextViewerPatterns& patterns, std::u16string_view line, size_t start = 0,
                                 size_t stop = std::u16string_view::npos)
{
    std::vector<std::u16string> out;
    for (const auto& t : twk::Tokenise(patterns, line, start, stop))
        out.push_back(std::u16string(line.substr(t.start, t.length)) + u":" + (t.name ? *t.name : u""));
    return out;
}

using V = std::vector<std::u16string>;

// Each block states one rule of the tokeniser and uses its own patterns, so the rules cannot
// affect one another.
TEST(TwkTextViewerGrammarTest, Tokeniser)
{
    {
        // The earliest match wins even over an earlier pattern; text between matches has no name.
        auto p = Compile({{u"num", u"[0-9]+"}, {u"word", u"[a-z]+"}});
        // The number pattern comes first in the list, but its match starts at 3 and the word's at
        // 0, so the word is taken; the space in between becomes an unnamed token.
        EXPECT_EQ(Show(p, u"ab 12"), (V{u"ab:word", u" :", u"12:num"}));
    }
    {
        // On a tie the earlier pattern keeps the match.
        auto p = Compile({{u"first", u"ab"}, {u"second", u"abc"}});
        // Both match at 0 and the shorter one wins by its place in the list. The search goes on
        // from "c", where neither matches.
        EXPECT_EQ(Show(p, u"abc"), (V{u"ab:first", u"c:"}));
    }
    {
        // An empty match leaves the rest of the line without a name.
        auto p = Compile({{u"word", u"[a-z]+"}, {u"empty", u"x*"}});
        // At 0 the word pattern wins the tie. At 2 the empty match comes before the next word at 6
        // and ends the search, so "cd" is not named either.
        EXPECT_EQ(Show(p, u"ab 12 cd"), (V{u"ab:word", u" 12 cd:"}));
    }
    {
        // A pattern that does not compile never matches; the others still do.
        auto p = Compile({{u"bad", u"(unclosed"}, {u"word", u"[a-z]+"}});
        EXPECT_EQ(Show(p, u"1 ab"), (V{u"1 :", u"ab:word"}));
    }
    {
        // The search begins at the start position: "^" matches there.
        auto p = Compile({{u"head", u"^[a-z]"}});
        // Each search begins where the last token ended, so "^" matches again at "c". An empty
        // line gives no tokens.
        EXPECT_EQ(Show(p, u"abc", 1), (V{u"b:head", u"c:head"}));
        EXPECT_EQ(Show(p, u""), V{});
    }
    {
        // No tokens past the stop, and searches look only a little further.
        auto p = Compile({{u"x", u"x"}});
        std::u16string line(100000, u'a');
        line[50] = u'x';
        line.back() = u'x';
        // The first x lies at 50, before the stop at 60. The one at the far end of the 100000
        // characters must not be reached, or there would be a further token.
        EXPECT_EQ(twk::Tokenise(p, line, 0, 60).size(), 3u);  // before, x, the rest unnamed
    }
}

// Nested repeats over 40 letters with no "b" after them make a backtracking matcher try an
// exponential number of splits. The matcher has to give up on that pattern, and the other one must
// still find the "c". The 60 seconds are a generous ceiling, not an expected time.
TEST(TwkTextViewerGrammarTest, CatastrophicPatternEndsAsNoMatch)
{
    auto p = Compile({{u"bad", u"(a+)+b"}, {u"word", u"c"}});
    const std::u16string line = std::u16string(40, u'a') + u"c";
    const auto begin = std::chrono::steady_clock::now();
    const auto tokens = twk::Tokenise(p, line, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(60));
    ASSERT_FALSE(tokens.empty());
    EXPECT_EQ(*tokens.back().name, u"word");
}

// Runs lines of token names through one paint's block state; the colour name of each token.
std::vector<std::u16string> Colour(const std::vector<std::vector<const char16_t*>>& lines, TwkTextColouring& c)
{
    std::vector<std::u16string> out;
    for (const auto& line : lines) {
        // Ends what holds for one line alone, such as a line comment, while open blocks carry
        // over.
        c.StartLine();
        for (const char16_t* n : line) {
            std::u16string name = n ? n : u"";
            const std::u16string* p = n ? &name : nullptr;
            // The colour is asked for before AfterToken(), which opens or closes blocks for the
            // tokens that follow. Unnamed tokens are passed as null, not as an empty name.
            out.emplace_back(c.ColourName(p));
            c.AfterToken(p);
        }
    }
    return out;
}

// Expected colours are listed token by token across all lines, and the stack is what stays open
// after the last one. Inside a comment or string block a named token takes the block's colour, but
// inside the plain block.x "word" keeps its own. An end token that belongs to a different block
// keeps its own name as colour and closes nothing, so the unnamed text after end.block.y is still
// block.x.
TEST(TwkTextViewerGrammarTest, BlockRules)
{
    struct Case {
        const char* what;
        std::vector<std::vector<const char16_t*>> lines;
        V colours;
        V stack;
    } cases[] = {
        {"comment block over lines",
         {{u"begin.comment.block.c", nullptr, u"keyword"}, {u"keyword", u"end.comment.block.c", u"keyword"}},
         {u"comment.block.c", u"comment.block.c", u"comment.block.c", u"comment.block.c", u"comment.block.c", u"keyword"},
         {}},
        {"a quote opens and closes",
         {{u"quot.block.string", u"keyword", u"quot.block.string", u"keyword"}},
         {u"block.string", u"block.string", u"block.string", u"keyword"},
         {}},
        {"a line comment stops opening blocks for its line only",
         {{u"line.comment.c", u"begin.block.x", nullptr}, {u"begin.block.x"}},
         {u"line.comment.c", u"", u"", u"block.x"},
         {u"block.x"}},
        {"end.block.y does not close block.x",
         {{u"begin.block.x", u"end.block.y", nullptr, u"end.block.x", nullptr}},
         {u"block.x", u"end.block.y", u"block.x", u"end.block.x", u""},
         {}},
        {"begin.block inside a comment opens nothing",
         {{u"begin.comment.block.c", u"begin.block.x", u"end.comment.block.c", nullptr}},
         {u"comment.block.c", u"comment.block.c", u"comment.block.c", u""},
         {}},
        {"unnamed text takes the open block's colour",
         {{u"begin.block.x", nullptr, u"word"}},
         {u"block.x", u"block.x", u"word"},
         {u"block.x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TwkTextColouring state;
        EXPECT_EQ(Colour(c.lines, state), c.colours);
        EXPECT_EQ(state.Stack(), c.stack);
    }
}

// The list is matched against the whole extension after the dot: "jsonx" does not count as "json",
// and a file named just "json" has no extension.
TEST(TwkTextViewerGrammarTest, LanguageByExtensionIgnoresCase)
{
    EXPECT_TRUE(twk::util::MatchExt(u"js,json", u"/tmp/a.JSON", u',', true));
    EXPECT_TRUE(twk::util::MatchExt(u"js,json", u"a.js", u',', true));
    EXPECT_FALSE(twk::util::MatchExt(u"js,json", u"a.jsonx", u',', true));
    EXPECT_FALSE(twk::util::MatchExt(u"js,json", u"json", u',', true));
}

}  // namespace

#include "platform/fs/app_folders.h"
#include "regex/Onig.h"

namespace {

// Loads the grammars that lie beside the test program, so it needs the syntaxes folder there. Each
// pattern is compiled separately because a broken one raises no error in use: it merely never
// matches.
TEST(TwkTextViewerGrammarTest, ShippedGrammarsReadAndCompile)
{
    twk::TwkTextViewerLangList list;
    list.LoadSyntaxes(platform::JoinPath(platform::ProgramFolder(), u"syntaxes"));
    ASSERT_GE(list.Languages().size(), 2u);
    for (const auto& lang : list.Languages()) {
        SCOPED_TRACE(std::string(lang->name.begin(), lang->name.end()));
        ASSERT_TRUE(lang->LoadGrammar());
        EXPECT_FALSE(lang->patterns.empty());
        for (const auto& p : lang->patterns) EXPECT_TRUE(libtwk_onig::Pattern(p.match).IsCompiled()) << std::string(p.match.begin(), p.match.end());
    }
    // A C line: the keyword, the string with its escape, and the comment that follows.
    auto patterns = twk::CompilePatterns(*list.Find(u"C/C++"));
    const std::u16string line = u"return \"a\\\"b\"; // done";
    twk::TwkTextColouring colouring;
    std::vector<std::u16string> colours;
    for (const auto& t : twk::Tokenise(patterns, line, 0)) {
        colours.emplace_back(colouring.ColourName(t.name));
        colouring.AfterToken(t.name);
    }
    // Nine tokens: the keyword, a space, five in the string (opening quote, a, the escaped quote,
    // b, closing quote), "; " and the comment. The escaped quote must be a token of its own; taken
    // as a plain quote it would close the string early.
    EXPECT_EQ(colours, (std::vector<std::u16string>{u"keyword.c", u"", u"block.string.c", u"block.string.c", u"block.string.c",
                                                    u"block.string.c", u"block.string.c", u"", u"line.comment.c"}));
}

}  // namespace
