#pragma once
// Helpers over item values that need no item kind.

#include <string_view>

namespace twk::util {

// True when the path's extension equals, ignoring ASCII case, one entry of the list split at the
// separator. With withoutDot the entries are written without the leading point ("mp3;ogg"). A
// path without extension matches nothing, even an empty entry.
bool MatchExt(std::u16string_view list, std::u16string_view path, char16_t separator, bool withoutDot);

}  // namespace twk::util
