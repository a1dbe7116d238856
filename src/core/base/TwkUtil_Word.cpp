#include "core/base/TwkUtil_Word.h"

#include "libqz/qzString.h"

#include <algorithm>

namespace twk::util {

std::vector<std::u16string> SplitWordList(std::u16string_view list) { return libqz::qzSplit(list, u' '); }

std::u16string AddWordToList(std::u16string_view list, std::u16string_view word)
{
    std::vector<std::u16string> words = SplitWordList(list);
    // An empty word appended would only leave a trailing blank behind.
    if (!word.empty() && std::find(words.begin(), words.end(), word) == words.end()) words.emplace_back(word);
    return libqz::qzJoin(words, u' ');
}

}  // namespace twk::util
