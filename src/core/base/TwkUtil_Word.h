#pragma once
// Word lists: words separated by single blanks, as the tag words of the file-information server
// and the tag fields of the tag dialogs hold them.

#include <string>
#include <string_view>
#include <vector>

namespace twk::util {

// The list split at blanks. Two blanks in a row give an empty word between them; a trailing
// blank gives none.
std::vector<std::u16string> SplitWordList(std::u16string_view list);

// The list with the word appended when no word of it equals the word exactly, joined again with
// single blanks (so a word already present leaves the words as they were). An empty word is not
// appended: it would leave a trailing blank behind; the list only comes back re-joined.
std::u16string AddWordToList(std::u16string_view list, std::u16string_view word);

}  // namespace twk::util
