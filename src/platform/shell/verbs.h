#pragma once
// The program's own shell verbs on items, and the clipboard forms of a set of items.
// Items are always opened through the desktop's URL handler with the path as one argument, never
// through a command line built from the name.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/item_id.h"

class QMimeData;

namespace platform::shell {

// Verbs in menu order; a menu built from them gives verb i the command offset i.
enum class Verb { Open, Cut, Copy, Delete, Rename, Properties };
inline constexpr int kVerbCount = 6;
const char* VerbName(Verb verb);                       // "open", "cut", ...
std::u16string VerbMenuText(Verb verb);                // the menu text
std::optional<Verb> VerbFromName(std::string_view name);

// The design's clipboard format of a set of item-id lists, as a MIME format.
inline constexpr char kShellIdListMime[] = "application/x-qt-windows-mime;value=\"Shell IDList Array\"";

// Its block: EncodeIdListArray (item_id.h).

// The clipboard data of items: text/uri-list, x-special/gnome-copied-files ("copy"/"cut") and the
// item-id list array. Items without a file-system path appear only in the array.
QMimeData* MakeItemsMimeData(std::string_view parent, const std::vector<std::string>& children, bool cut);
bool PutItemsOnClipboard(std::string_view parent, const std::vector<std::string>& children, bool cut);

// Opens an item with the desktop's default handler; false when no handler started.
bool OpenWithDefaultHandler(const std::string& path);

}  // namespace platform::shell
