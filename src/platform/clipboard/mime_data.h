#pragma once
// The program's transfer formats on QMimeData and the system clipboard.
//
// The file-drop list travels as text/uri-list (what every Linux program reads), and with a drop
// effect also as x-special/gnome-copied-files and application/x-kde-cutselection, so that the
// desktop's file managers paste a cut as a move. The item-id list array, the drop items and the
// drop effect travel under the program's private types in their own byte layouts.
//
// Reading takes what another program wrote as well: file URLs become a file-drop list, and the
// drop effect comes from the private type, else the desktop's cut markers, else copy when file
// URLs came without any marker (a plain uri-list is a copy for every file manager).

#include <cstdint>
#include <optional>
#include <string>

class QMimeData;

namespace platform::clipboard {

struct TransferData {
    std::optional<std::string> hdrop;        // file-drop list block (transfer.h)
    std::optional<std::string> idListArray;  // item-id list array block (platform/shell/item_id.h)
    std::optional<std::string> dropItems;    // drop-items block (transfer.h)
    std::optional<uint32_t> dropEffect;
};

// Sets the formats of the blocks that are present; a file-drop list that does not read is left out.
void WriteTransferData(const TransferData& transfer, QMimeData& data);
// The blocks the data carries (raw for the private types: the readers check them).
TransferData ReadTransferData(const QMimeData& data);

// The clipboard seam. Without a GUI application there is no clipboard: writing fails and deletes
// the data, reading gives null.
bool SetClipboardData(QMimeData* data);
const QMimeData* ClipboardData();

}  // namespace platform::clipboard
