/*
 * Tests one text at a time against a search the user set up, either as plain text or as a regular
 * expression. ReadFromSearchBar copies the options and runs Prepare, which leaves a compiled
 * pattern or a ready text behind; the const match functions then just read that state. Changing
 * the text or an option by hand therefore needs another Prepare before the next match.
 */
#include "ui/view/TwkSearchState.h"

#include "libqz/qzString.h"
#include "platform/ui/ui_seam.h"
#include "regex/Onig.h"
#include "ui/base/TwkMenuBuilder.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

namespace twk {

TwkSearchState::TwkSearchState() = default;
TwkSearchState::~TwkSearchState() = default;

void TwkSearchState::Reset()
{
    ignoreCase = wholeWord = regex = false;
    text.clear();
    pattern.reset();
    index = 0;
    matchOffset = matchLength = 0;
    restart = found = false;
}

void TwkSearchState::ShowOptionMenu(TwkSearchBarValues& options, QWidget* owner)
{
    QMenu menu(owner);
    const std::pair<const char16_t*, bool*> entries[] = {
        {u"大文字と小文字を無視", &options.ignoreCase},
        {u"単語単位", &options.wholeWord},
        {u"正規表現", &options.regex},
    };
    for (int id = 1; const auto& [label, flag] : entries) {
        QAction* action = menu.addAction(QString::fromStdU16String(label));
        action->setCheckable(true);
        action->setChecked(*flag);
        action->setData(id++);
    }
    const int32_t chosen = MenuCommandId(platform::ui::RunMenu(menu, QCursor::pos()));
    // An id outside 1 to 3 changes nothing. Id 2 flips entries[1], the whole-word flag in the
    // caller's struct.
    if (chosen >= 1 && chosen <= 3) *entries[chosen - 1].second = !*entries[chosen - 1].second;
}

void TwkSearchState::ReadFromSearchBar(const TwkSearchBarValues& bar)
{
    if (bar.kind != TwkSearchBarValues::kQuick && bar.kind != TwkSearchBarValues::kIncremental) return;
    ignoreCase = bar.ignoreCase;
    wholeWord = bar.wholeWord;
    regex = bar.regex;
    text = bar.text;
    // Prepare builds a pattern for regular expressions alone, so a plain search would otherwise
    // keep the previous one.
    pattern.reset();
    mode = bar.kind == TwkSearchBarValues::kQuick ? 0 : 1;
    // A failed compile is not reported here; pattern stays null and MatchRegex then finds nothing.
    Prepare();
}

bool TwkSearchState::Prepare()
{
    if (regex) return BuildPattern();
    // Lowered once, in place; MatchText lowers each candidate to suit.
    if (ignoreCase) text = libqz::qzToLower(text);
    return true;
}

bool TwkSearchState::BuildPattern()
{
    // The group keeps an alternation whole: "a|b" becomes \b(?:a|b)\b, while without it each
    // boundary would bind to one branch.
    const std::u16string expression = wholeWord ? u"\\b(?:" + text + u")\\b" : text;
    auto compiled = std::make_shared<libtwk_onig::Pattern>(expression, ignoreCase ? libtwk_onig::kOptionIgnoreCase
                                                                                  : libtwk_onig::kOptionNone);
    pattern = compiled->IsCompiled() ? compiled : nullptr;
    return pattern != nullptr;
}

bool TwkSearchState::MatchRegex(TwkSearchMatch& m) const
{
    if (!pattern || !m.text || m.start > m.length) return false;
    auto matcher = pattern->CreateMatcher(m.text + m.start, m.text + m.length);
    if (!matcher || !matcher->Find()) return false;
    m.found = true;
    // The matcher was given the text from start on, so start is added back: a group at 2 with
    // start 5 is position 7.
    m.position = m.start + static_cast<size_t>(matcher->GroupStart(0));
    m.matchLength = static_cast<size_t>(matcher->GroupEnd(0) - matcher->GroupStart(0));
    return true;
}

bool TwkSearchState::MatchText(TwkSearchMatch& m) const
{
    // An empty search text would be found at every start, so it is refused.
    if (!m.text || m.start > m.length || text.empty()) return false;
    std::u16string candidate(m.text + m.start, m.length - m.start);
    if (ignoreCase) candidate = libqz::qzToLower(candidate);
    if (wholeWord) {
        // Words of any length; positions count from the text's beginning, so a walk that starts
        // after a match moves on.
        static const libtwk_onig::Pattern words(u"\\b\\w+\\b");
        auto matcher = words.CreateMatcher(candidate);
        while (matcher && matcher->Find()) {
            const int s = matcher->GroupStart(0), e = matcher->GroupEnd(0);
            // The word must equal the text from end to end: "cat" is passed over in "catalog".
            if (candidate.compare(s, e - s, text) == 0) {
                m.found = true;
                m.position = m.start + static_cast<size_t>(s);
                m.matchLength = text.size();
                return true;
            }
        }
        return false;
    }
    const size_t at = candidate.find(text);
    if (at == std::u16string::npos) return false;
    m.found = true;
    m.position = m.start + at;
    m.matchLength = text.size();
    return true;
}

}  // namespace twk
