/*
 * Translates between the program's transfer blocks and the typed byte arrays of a QMimeData, and
 * passes such objects to and from the desktop clipboard. Writing spreads one file-drop list over
 * up to three public types; reading folds these back into one list and one effect, and takes the
 * private types as they come. The clipboard functions convert nothing, so WriteTransferData has to
 * fill an object before SetClipboardData gets it.
 */
#include "platform/clipboard/mime_data.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <vector>

#include "platform/clipboard/formats.h"
#include "platform/clipboard/transfer.h"
#include "platform/text/utf.h"

namespace platform::clipboard {

namespace {

QByteArray Bytes(const std::string& block) { return QByteArray(block.data(), static_cast<qsizetype>(block.size())); }

std::string Block(const QMimeData& data, const char* type) { return data.data(type).toStdString(); }

// The system clipboard; none without a GUI application.
QClipboard* Clipboard()
{
    // The cast gives null both for no application object and for a plain QCoreApplication.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

}  // namespace

void WriteTransferData(const TransferData& transfer, QMimeData& data)
{
    if (transfer.hdrop) {
        std::vector<std::u16string> wide;
        // A block that does not parse, or holds no path, sets none of the public types; the
        // private ones below still go out.
        if (ReadHDropBlock(*transfer.hdrop, wide) && !wide.empty()) {
            std::vector<std::string> paths;
            for (const std::u16string& path : wide) paths.push_back(Utf16ToUtf8(path));
            data.setData(kUriListMimeType, Bytes(MakeUriList(paths)));
            if (transfer.dropEffect) {
                // A cut needs the move bit without the copy bit: 2 is a cut, while 1 and 3 (both
                // allowed) count as a copy.
                const bool cut = (*transfer.dropEffect & kDropEffectMove) != 0 && (*transfer.dropEffect & kDropEffectCopy) == 0;
                data.setData(kGnomeCopiedFilesMimeType, Bytes(MakeGnomeCopiedFiles(paths, cut)));
                data.setData(kKdeCutSelectionMimeType, cut ? "1" : "0");
            }
        }
    }
    if (transfer.idListArray) data.setData(kIdListArrayMimeType, Bytes(*transfer.idListArray));
    if (transfer.dropItems) data.setData(kDropItemsMimeType, Bytes(*transfer.dropItems));
    if (transfer.dropEffect) data.setData(kPreferredDropEffectMimeType, Bytes(MakeDropEffectBlock(*transfer.dropEffect)));
}

TransferData ReadTransferData(const QMimeData& data)
{
    TransferData transfer;
    std::vector<std::string> paths;
    if (data.hasFormat(kUriListMimeType)) paths = ParseUriList(Block(data, kUriListMimeType));
    uint32_t gnomeEffect = kDropEffectNone;
    std::vector<std::string> gnomePaths;
    const bool gnome = data.hasFormat(kGnomeCopiedFilesMimeType) &&
                       ParseGnomeCopiedFiles(Block(data, kGnomeCopiedFilesMimeType), gnomeEffect, gnomePaths);
    // The uri-list wins; these paths serve only when it gave no local path. The effect read with
    // them is used below in either case.
    if (paths.empty() && gnome) paths = std::move(gnomePaths);
    if (!paths.empty()) {
        std::vector<std::u16string> wide;
        for (const std::string& path : paths) wide.push_back(Utf8ToUtf16(path));
        transfer.hdrop = MakeHDropBlock(wide);
    }
    if (data.hasFormat(kIdListArrayMimeType)) transfer.idListArray = Block(data, kIdListArrayMimeType);
    if (data.hasFormat(kDropItemsMimeType)) transfer.dropItems = Block(data, kDropItemsMimeType);

    uint32_t effect = kDropEffectNone;
    // A private block of the wrong length falls through to the next source. The KDE marker and the
    // copy default name no files themselves, so they count only when a file list was found.
    if (data.hasFormat(kPreferredDropEffectMimeType) && ReadDropEffectBlock(Block(data, kPreferredDropEffectMimeType), effect))
        transfer.dropEffect = effect;
    else if (gnome)
        transfer.dropEffect = gnomeEffect;
    else if (transfer.hdrop && data.hasFormat(kKdeCutSelectionMimeType))
        transfer.dropEffect = data.data(kKdeCutSelectionMimeType).startsWith('1') ? kDropEffectMove : kDropEffectCopy;
    else if (transfer.hdrop)
        transfer.dropEffect = kDropEffectCopy;
    return transfer;
}

bool SetClipboardData(QMimeData* data)
{
    QClipboard* clipboard = Clipboard();
    if (!clipboard) {
        delete data;
        return false;
    }
    // The clipboard takes ownership, so the caller must not touch data after this call, whichever
    // way it ends.
    clipboard->setMimeData(data);
    return true;
}

const QMimeData* ClipboardData()
{
    QClipboard* clipboard = Clipboard();
    // The object stays the clipboard's own; callers must not delete it or keep it past a clipboard
    // change.
    return clipboard ? clipboard->mimeData() : nullptr;
}

}  // namespace platform::clipboard
