/*
 * Looks for a path's extension among the entries of a separated list, folding only the ASCII
 * letters, so other letters must match exactly.
 */
#include "util/TwkUtil_Item.h"

#include "util/TwkUtil_Path.h"

namespace twk::util {

namespace {

char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

}  // namespace

bool MatchExt(std::u16string_view list, std::u16string_view path, char16_t separator, bool withoutDot)
{
    std::u16string_view ext = FindExtension(path);
    if (ext.empty()) return false;
    if (withoutDot) ext.remove_prefix(1);
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(separator, start);
        if (end == std::u16string_view::npos) end = list.size();
        // Entries are compared untrimmed, so a blank after a separator belongs to the entry. For
        // "mp3;ogg" the entries start at 0 and 4; the next start, 8, passes the size 7 and ends
        // the loop.
        if (EqualsIgnoringAsciiCase(list.substr(start, end - start), ext)) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace twk::util
