/*
 * Checks how a text search compiles its options and text, reports a match, and lets a menu change
 * its options. The table test prepares a fresh state for each row and then matches against it,
 * because Prepare builds what Match compares with. The next test carries one state through
 * failures, readings and resets, so its steps depend on their order. The menu test replaces the
 * real popup with a runner that records the entries and picks one by id.
 */
#include "ui/view/TwkSearchState.h"

#include "platform/ui/ui_seam.h"
#include "ui/base/TwkMenuBuilder.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using twk::TwkSearchBarValues;
using twk::TwkSearchMatch;
using twk::TwkSearchState;

// The returned match still points into subject's buffer, so its text may be read only while
// subject lives; found, position and matchLength are plain results and stay usable.
TwkSearchMatch MatchOf(const TwkSearchState& state, const std::u16string& subject, size_t start)
{
    TwkSearchMatch m;
    m.text = subject.c_str();
    m.length = subject.size();
    m.start = start;
    state.Match(m);
    return m;
}

TEST(TwkSearchState, MatchTable)
{
    struct Case {
        const char* what;
        bool ignoreCase, wholeWord, regex;
        std::u16string text, subject;
        size_t start;
        bool found;
        size_t position, length;
    };
    // Positions count from the beginning of the subject, not from start. In "foo bar foo" with
    // start 1, the first "foo" is passed over and the hit is at 8. In "foobar foo" the "foo" at 0
    // runs on into "bar", so the whole word is found at 7.
    const Case cases[] = {
        {"ignore case inside a longer name", true, false, false, u"ABC", u"xxabcyy", 0, true, 2, 3},
        {"case counts without the option", false, false, false, u"ABC", u"xxabcyy", 0, false, 0, 0},
        {"plain text after the offset", false, false, false, u"o", u"foo", 2, true, 2, 1},
        {"plain text before the offset is skipped", false, false, false, u"f", u"foo", 1, false, 0, 0},
        {"whole word skips the longer word", false, true, false, u"foo", u"foobar foo", 0, true, 7, 3},
        {"whole word with ignore case", true, true, false, u"FOO", u"a Foo b", 0, true, 2, 3},
        {"a one-letter whole word", false, true, false, u"a", u"bab a c", 0, true, 4, 1},
        {"whole word with an offset counts from the text's start", false, true, false, u"foo", u"foo bar foo", 1, true, 8, 3},
        {"whole word that is only part of every word", false, true, false, u"oo", u"foo boo", 0, false, 0, 0},
        {"regex whole word skips the longer word", false, true, true, u"foo", u"foobar foo", 0, true, 7, 3},
        {"regex whole word alternatives", false, true, true, u"x|bar", u"foobar bar", 0, true, 7, 3},
        {"regex ignoring case", true, false, true, u"A.C", u"xaBc", 0, true, 1, 3},
        {"regex with an offset", false, false, true, u"a", u"aba", 1, true, 2, 1},
        {"a start beyond the end", false, false, false, u"a", u"a", 2, false, 0, 0},
    };
    for (const Case& c : cases) {
        TwkSearchState state;
        state.ignoreCase = c.ignoreCase;
        state.wholeWord = c.wholeWord;
        state.regex = c.regex;
        state.text = c.text;
        ASSERT_TRUE(state.Prepare()) << c.what;
        const TwkSearchMatch m = MatchOf(state, c.subject, c.start);
        EXPECT_EQ(m.found, c.found) << c.what;
        // A miss promises no position or length; the zeros in those rows are fillers.
        if (!c.found) continue;
        EXPECT_EQ(m.position, c.position) << c.what;
        EXPECT_EQ(m.matchLength, c.length) << c.what;
    }
}

TEST(TwkSearchState, PrepareAndRead)
{
    TwkSearchState state;
    state.regex = true;
    state.text = u"(unclosed";
    EXPECT_FALSE(state.Prepare()) << "an expression that does not compile";
    EXPECT_FALSE(state.pattern);
    // The subject equals the text letter for letter, so this also shows that a failed expression
    // does not fall back to a plain search.
    EXPECT_FALSE(MatchOf(state, u"(unclosed", 0).found);

    state.Reset();
    state.ignoreCase = true;
    state.text = u"ABC";
    EXPECT_TRUE(state.Prepare());
    EXPECT_EQ(state.text, u"abc") << "the text stays lower-cased";

    // Only the search bars are read: quick mode 0, incremental mode 1.
    state.Reset();
    // No Prepare call is needed here: reading a bar also compiles the expression.
    state.ReadFromSearchBar({TwkSearchBarValues::kIncremental, false, false, true, u"a+"});
    EXPECT_EQ(state.mode, 1);
    EXPECT_TRUE(state.pattern);
    state.ReadFromSearchBar({TwkSearchBarValues::kQuick, true, false, false, u"X"});
    EXPECT_EQ(state.mode, 0);
    EXPECT_FALSE(state.pattern) << "the pattern of the earlier reading is dropped";
    EXPECT_EQ(state.text, u"x");
    state.ReadFromSearchBar({TwkSearchBarValues::kNone, false, false, false, u"other"});
    EXPECT_EQ(state.text, u"x") << "no search bar changes nothing";

    // Dirties the fields first, so that Reset has something to clear.
    state.index = 4;
    state.restart = state.found = true;
    state.Reset();
    EXPECT_TRUE(state.text.empty());
    EXPECT_EQ(state.index, 0u);
    EXPECT_FALSE(state.restart || state.found || state.ignoreCase);
    EXPECT_EQ(state.target, u"File.DisplayName");
    EXPECT_EQ(state.mode, 0);
}

class TwkSearchStateMenu : public ::testing::Test {
protected:
    // The runner is global and holds the fixture's pointer, so it must not outlive the test.
    void TearDown() override { platform::ui::SetMenuRunner({}); }
    // Each run of the menu records its entries and ticks and chooses the entry with the id.
    void Choose(int id)
    {
        platform::ui::SetMenuRunner([this, id](QMenu& menu, const QPoint&) -> QAction* {
            shown.clear();
            QAction* chosen = nullptr;
            for (QAction* a : menu.actions()) {
                // A ticked entry is recorded with a trailing "*".
                shown.push_back(a->text().toStdU16String() + (a->isChecked() ? u"*" : u""));
                // An id that no entry carries leaves chosen null, which is how Choose(0) plays a
                // dismissed menu.
                if (twk::MenuCommandId(a) == id) chosen = a;
            }
            return chosen;
        });
    }
    std::vector<std::u16string> shown;
};

TEST_F(TwkSearchStateMenu, EntriesToggleTheirOption)
{
    TwkSearchBarValues options;
    options.wholeWord = true;
    Choose(3);
    TwkSearchState::ShowOptionMenu(options, nullptr);
    // Ticks are recorded before the choice takes effect, so the entry just chosen still appears
    // without its mark; the next run shows it.
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"大文字と小文字を無視", u"単語単位*", u"正規表現"}));
    EXPECT_TRUE(options.regex);
    TwkSearchState::ShowOptionMenu(options, nullptr);
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"大文字と小文字を無視", u"単語単位*", u"正規表現*"}));
    EXPECT_FALSE(options.regex) << "toggled twice, as it was";
    EXPECT_TRUE(options.wholeWord);
    EXPECT_FALSE(options.ignoreCase);

    Choose(1);
    TwkSearchState::ShowOptionMenu(options, nullptr);
    EXPECT_TRUE(options.ignoreCase);
    Choose(0);  // dismissed
    TwkSearchState::ShowOptionMenu(options, nullptr);
    EXPECT_TRUE(options.ignoreCase && options.wholeWord && !options.regex);
}

}  // namespace
