#pragma once
// The program's own shell verbs on items (what they do with items through the desktop session is
// in platform/ui/shell_items.h).

#include <optional>
#include <string>
#include <string_view>

namespace platform::shell {

// Verbs in menu order; a menu built from them gives verb i the command offset i.
// Trash moves items to the Trash; Delete is the design's shell delete, which also ends in the Trash
// unless the program handles it itself (its delete command asks and deletes for good).
enum class Verb { Open,
                  Cut,
                  Copy,
                  Trash,
                  Delete,
                  Rename,
                  Properties };
inline constexpr int kVerbCount = 7;
const char* VerbName(Verb verb);         // "open", "cut", ...
std::u16string VerbMenuText(Verb verb);  // the menu text
std::optional<Verb> VerbFromName(std::string_view name);

}  // namespace platform::shell
