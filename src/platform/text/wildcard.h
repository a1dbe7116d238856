#pragma once
// Shell file-name patterns, as users type them in filters and search queries.

#include <string>
#include <string_view>

namespace platform {

// True when name matches spec: '*' stands for any run of units (also none), '?' for one unit, and
// letters match regardless of case. spec may hold several patterns separated by ';' (blanks before
// each pattern are skipped); the name matches when any of them does. "*.*" matches every name, also
// one without a dot. An empty spec matches nothing.
bool PathMatchSpec(std::u16string_view name, std::u16string_view spec);

// Three-way order of two texts with letters folded regardless of case (then by folded code unit,
// a shorter text before its extensions): -1, 0 or 1. A strict weak order, fit for sorting.
int CompareTextNoCase(std::u16string_view a, std::u16string_view b);
// The text with every unit folded as CompareTextNoCase folds it: two folded texts in plain code-unit
// order are in CompareTextNoCase's order (a sort can fold each text once, not at every comparison).
std::u16string FoldTextNoCase(std::u16string_view text);
// One unit folded as FoldTextNoCase folds it.
char16_t FoldUnitNoCase(char16_t unit);

// One pattern, no ';' lists and no "*.*" rule; caseless folds letters regardless of case.
bool MatchWildcardPattern(std::u16string_view pattern, std::u16string_view name, bool caseless);

}  // namespace platform
