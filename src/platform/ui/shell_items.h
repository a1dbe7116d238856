#pragma once
// What the shell does with items through the desktop session: their clipboard forms and opening
// them with the desktop's handler. Both need the GUI application (clipboard, desktop services), so
// they live here, above the display-free layer.
// Items are always opened through the desktop's URL handler with the path as one argument, never
// through a command line built from the name.

#include <string>
#include <string_view>
#include <vector>

#include "platform/clipboard/formats.h"

class QMimeData;

namespace platform::shell {

// The design's clipboard format of a set of item-id lists, as a MIME format (one type for the
// shell verbs and the program's own transfers).
inline constexpr const char* kShellIdListMime = clipboard::kIdListArrayMimeType;

// Its block: EncodeIdListArray (item_id.h).

// The clipboard data of items: text/uri-list, x-special/gnome-copied-files ("copy"/"cut"), the
// desktop's cut marker, the preferred drop effect and the item-id list array
// (platform/clipboard/mime_data.h). Items without a file-system path appear only in the array.
QMimeData* MakeItemsMimeData(std::string_view parent, const std::vector<std::string>& children, bool cut);
bool PutItemsOnClipboard(std::string_view parent, const std::vector<std::string>& children, bool cut);

// Opens an item with the desktop's default handler; false when no handler started.
bool OpenWithDefaultHandler(const std::string& path);

}  // namespace platform::shell
