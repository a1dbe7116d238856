#pragma once
// The search record that the quick and incremental searches of the views and the find of the text
// viewer share: the text, three options, and the compiled expression, prepared once per change and
// then used to test one text at a time. The walk over entries (items, lines) belongs to the view.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class QWidget;

namespace libtwk_onig {
class Pattern;
}

namespace twk {

// What a search command bar holds; kind 0 when no search bar is shown.
struct TwkSearchBarValues {
    enum Kind : int32_t { kNone = 0,
                          kQuick = 1,
                          kIncremental = 2 };
    int32_t kind = kNone;
    bool ignoreCase = false;
    bool wholeWord = false;
    bool regex = false;
    std::u16string text;
};

// One test: the text, its length and where to start; the answers are counted from the text's
// beginning.
struct TwkSearchMatch {
    const char16_t* text = nullptr;
    size_t length = 0;
    size_t start = 0;
    bool found = false;
    size_t position = 0;
    size_t matchLength = 0;
};

class TwkSearchState {
public:
    TwkSearchState();
    ~TwkSearchState();

    // Clears the options, the text, the pattern and the walk state; target and mode stay.
    void Reset();
    // The search bars' settings menu at the cursor: 1 ignore case, 2 whole word, 3 regular
    // expression, each ticked when set; the chosen entry toggles its option.
    static void ShowOptionMenu(TwkSearchBarValues& options, QWidget* owner);
    // From a shown quick (mode 0) or incremental (mode 1) search bar; nothing for any other.
    void ReadFromSearchBar(const TwkSearchBarValues& bar);
    // Compiles the expression, or lower-cases the text when ignoring case; false when the
    // expression does not compile.
    bool Prepare();
    bool BuildPattern();
    bool MatchRegex(TwkSearchMatch& m) const;
    bool MatchText(TwkSearchMatch& m) const;
    // MatchRegex or MatchText by the option.
    bool Match(TwkSearchMatch& m) const { return regex ? MatchRegex(m) : MatchText(m); }

    bool ignoreCase = false;
    bool wholeWord = false;
    bool regex = false;
    std::u16string text;
    std::u16string target = u"File.DisplayName";
    bool restart = false;
    bool found = false;
    int32_t mode = 0;
    uint64_t index = 0;
    size_t matchOffset = 0;
    size_t matchLength = 0;
    std::shared_ptr<libtwk_onig::Pattern> pattern;
};

}  // namespace twk
