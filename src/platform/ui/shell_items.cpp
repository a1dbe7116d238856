/*
 * Packs shell items into clipboard data and hands single paths to the desktop's URL handler.
 */
#include "platform/ui/shell_items.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include "platform/clipboard/mime_data.h"
#include "platform/clipboard/transfer.h"
#include "platform/shell/item_id.h"
#include "platform/shell/namespace.h"
#include "platform/text/utf.h"

namespace platform::shell {

QMimeData* MakeItemsMimeData(std::string_view parent, const std::vector<std::string>& children, bool cut)
{
    auto* data = new QMimeData;
    std::vector<std::u16string> paths;
    // A child is an id appended to the parent's bytes without a separator. With no file-system
    // path among them, hdrop keeps its initial state.
    for (const std::string& child : children)
        if (const auto path = FileSystemPath(std::string(parent) + child)) paths.push_back(Utf8ToUtf16(*path));
    clipboard::TransferData transfer;
    if (!paths.empty()) transfer.hdrop = clipboard::MakeHDropBlock(paths);
    transfer.idListArray = EncodeIdListArray(parent, children);
    transfer.dropEffect = cut ? clipboard::kDropEffectMove : clipboard::kDropEffectCopy;
    clipboard::WriteTransferData(transfer, *data);
    return data;
}

bool PutItemsOnClipboard(std::string_view parent, const std::vector<std::string>& children, bool cut)
{
    // Checked before the clipboard is asked for, which needs a GUI application; an empty list
    // leaves the clipboard's present content alone.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || children.empty()) return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    // The clipboard takes ownership of the new object.
    clipboard->setMimeData(MakeItemsMimeData(parent, children, cut));
    return true;
}

bool OpenWithDefaultHandler(const std::string& path)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    // Building the URL from a local file keeps characters such as '#' or '?' as part of the name.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path))));
}

}  // namespace platform::shell
