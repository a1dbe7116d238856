// The view helper's clipboard: copy and cut of the selection, the paste reader, the drop reader and
// the transfer blocks both build on.
//
// The blocks keep their designed byte layouts (platform/clipboard/transfer.h); on the clipboard and
// in drags they travel as MIME types (platform/clipboard/mime_data.h). Drop items leave the process
// without FTP passwords; the full addresses of the last block this process put out are kept here,
// so a paste or drop back into the program still logs in without asking.

#include "ui/view/TwkViewHelper.h"

#include <QMimeData>
#include <QWidget>

#include <memory>
#include <mutex>

#include "ui/job/TwkFileOperationLaunch.h"
#include "libqz/qzRefPtr.h"
#include "core/tab/CTwkDoc.h"
#include "platform/clipboard/mime_data.h"
#include "platform/clipboard/transfer.h"
#include "platform/shell/item_id.h"
#include "platform/text/utf.h"
#include "platform/window/wnd.h"
#include "core/base/TwkAppLink.h"
#include "core/items/TwkXFolder.h"
#include "core/items/TwkXItem.h"
#include "core/sys/TwkUtil_Address.h"
#include "core/sys/TwkUtil_Item.h"

namespace twk {

namespace clip = platform::clipboard;
namespace sh = platform::shell;

namespace {

// The drop-items block this process last put out and the addresses it stood for.
struct OwnDropItems {
    // Guards both fields below. They are replaced together and compared together under this lock,
    // so a block is never paired with the addresses of another one.
    std::mutex lock;
    std::string block;
    std::vector<std::u16string> addresses;
};

OwnDropItems& Own()
{
    static OwnDropItems own;
    return own;
}

// An item's text information without starting a job.
bool PeekText(TwkXFolder* folder, uint32_t id, const std::u16string& name, std::u16string& text)
{
    // Reads only what the item can answer at once. A missing item, a missing value and an empty
    // value all give false and leave the text as it was, so callers can treat true as "there is
    // text to use".
    auto item = libqz::qzAdopt(folder->GetItemById(id));
    if (!item) return false;
    std::optional<std::u16string> value = util::QueryInfoText(item.get(), name);
    if (!value || value->empty()) return false;
    text = std::move(*value);
    return true;
}

// The addresses of an item-id list array: each child joined to the parent.
bool AddressesOfIdListArray(std::string_view block, std::vector<std::u16string>& addresses)
{
    std::string parent;
    std::vector<std::string> children;
    if (!sh::DecodeIdListArray(block, parent, children)) return false;
    for (const std::string& child : children) {
        // The parent's and the child's bytes are simply put one after the other, parent first,
        // which turns the child's relative ids into one full list. The list allocated here belongs
        // to this loop and is freed once its text form is made.
        sh::PIDL joined = sh::AllocList(parent + child);
        if (!joined) return false;
        addresses.push_back(util::AppendAddressField(u"itemidlist", util::ItemIdListToString(joined)));
        sh::FreeList(joined);
    }
    return true;
}

bool AddressesOfHDrop(std::string_view block, std::vector<std::u16string>& addresses)
{
    std::vector<std::u16string> paths;
    if (!clip::ReadHDropBlock(block, paths)) return false;
    for (const std::u16string& path : paths) addresses.push_back(util::MakeAddress(u"fs", path));
    return true;
}

// Turns a drop-items block into addresses. A block equal to the one remembered by MakeDropItems
// yields the full addresses kept there, and any other block yields the entries as they were
// written. The paste reader asks for a log line per address, the drop reader does not.
bool AddressesOfDropItems(std::string_view block, std::vector<std::u16string>& addresses, bool log)
{
    std::vector<std::u16string> entries;
    if (!clip::ReadDropItemsBlock(block, entries)) return false;
    {
        OwnDropItems& own = Own();
        std::lock_guard guard(own.lock);
        // The whole block has to match byte for byte. One from another process, or one since
        // replaced by a newer call of MakeDropItems, keeps its own entries. The empty check covers
        // the time before the first block was made.
        if (!own.block.empty() && own.block == block) entries = own.addresses;
    }
    for (const std::u16string& entry : entries) {
        if (log) LogMsg(u"debug:Address:%s", entry);
        addresses.push_back(entry);
    }
    return true;
}

}  // namespace

// All or nothing: the loop stops at the first item without a parse name, and the count check then
// refuses the block. With three ids and the second one lacking a name, one path is collected, 1
// differs from 3, and the caller gets no block instead of a part of the selection.
std::optional<std::string> TwkViewHelper::MakeHDrop(const std::vector<uint32_t>& ids)
{
    if (ids.empty()) return std::nullopt;
    libqz::qzRefPtr<TwkXFolder> folder = CurrentFolder();
    if (!folder) return std::nullopt;
    std::vector<std::u16string> paths;
    for (uint32_t id : ids) {
        std::u16string path;
        if (!PeekText(folder.get(), id, u"File.ParseName", path)) break;
        paths.push_back(std::move(path));
    }
    folder.Reset();
    if (paths.size() != ids.size()) return std::nullopt;
    return clip::MakeHDropBlock(paths);
}

std::optional<std::string> TwkViewHelper::MakeShellIdListArray(const std::vector<uint32_t>& ids)
{
    // The parent is the folder all items lie in, taken from their full lists; items of several
    // folders (searches, virtual folders) have no common parent and give no block.
    if (ids.empty()) return std::nullopt;
    libqz::qzRefPtr<TwkXFolder> folder = CurrentFolder();
    if (!folder) return std::nullopt;
    std::optional<std::string> parent;
    std::vector<std::string> children;
    bool ok = true;
    for (uint32_t id : ids) {
        std::u16string fullText;
        if (!PeekText(folder.get(), id, u"File.FullItemIdList", fullText)) {
            ok = false;
            break;
        }
        sh::PIDL full = util::StringToItemIdList(fullText);
        // Cuts the full list into its single ids. The last id is the child and all bytes before it
        // are the parent: ids of 20, 30 and 14 bytes give a parent of 50 bytes and a child of 14.
        const auto split = full ? sh::SplitIds(sh::ListBytes(full)) : std::nullopt;
        if (!split || split->empty()) {
            sh::FreeList(full);
            ok = false;
            break;
        }
        const std::string_view bytes = sh::ListBytes(full);
        const std::string_view last = split->back().bytes;
        // The parent and the child are copied into strings here because both views point into the
        // list, which is freed just below.
        const std::string itemParent(bytes.substr(0, bytes.size() - last.size()));
        children.emplace_back(last);
        sh::FreeList(full);
        // The first item sets the parent, and each later one must have exactly the same bytes. One
        // that differs ends the loop and no block is made.
        if (parent && *parent != itemParent) {
            ok = false;
            break;
        }
        parent = itemParent;
    }
    folder.Reset();
    if (!ok || !parent) return std::nullopt;
    return sh::EncodeIdListArray(*parent, children);
}

// Makes the block for other programs and, as a side effect, remembers it with the full addresses
// for AddressesOfDropItems. Clipboard and drags share this one memory, and each successful call
// replaces it. Failing calls return before that point and leave the earlier pair in place.
std::optional<std::string> TwkViewHelper::MakeDropItems(const std::vector<uint32_t>& ids)
{
    if (ids.empty()) return std::nullopt;
    libqz::qzRefPtr<TwkXFolder> folder = CurrentFolder();
    if (!folder) return std::nullopt;
    std::vector<std::u16string> full;
    for (uint32_t id : ids) {
        std::u16string address;
        if (!PeekText(folder.get(), id, u"Private.Address", address)) break;
        full.push_back(std::move(address));
    }
    folder.Reset();
    if (full.size() != ids.size()) return std::nullopt;
    // Other programs read the clipboard and the drags: a stored FTP password stays here.
    std::vector<std::u16string> outside;
    for (const std::u16string& address : full) outside.push_back(clip::AddressForTransfer(address));
    std::string block = clip::MakeDropItemsBlock(outside);
    if (block.empty()) return std::nullopt;
    OwnDropItems& own = Own();
    std::lock_guard guard(own.lock);
    // The block is copied because it is also returned. The full addresses can be moved, since the
    // shortened ones were already built from them.
    own.block = block;
    own.addresses = std::move(full);
    return block;
}

void TwkViewHelper::CopyToClipboard() { PutOnClipboard(false); }

void TwkViewHelper::CutToClipboard() { PutOnClipboard(true); }

// Collects the ids that may be cut or copied, then takes one of two ways: the shell's verb for
// shell namespace folders, or a transfer object of this program. Without an address, without
// suitable ids or without a block it returns and leaves the clipboard as it is.
void TwkViewHelper::PutOnClipboard(bool cut)
{
    const std::u16string address = document ? document->GetAddress() : std::u16string();
    if (address.empty()) return;
    std::vector<uint32_t> ids;
    if (cut)
        GetSelectedMovableIds(ids);
    else
        GetSelectedCopyableIds(ids);
    if (ids.empty()) return;
    QWidget* owner = dynamic_cast<QWidget*>(view);

    // Folders of the shell namespace go through the shell's own verb.
    if (util::IsShellNamespaceAddress(address)) {
        // When the items have no common parent there is no array, and control falls through to the
        // transfer blocks below.
        if (const auto array = MakeShellIdListArray(ids)) {
            std::string parent;
            std::vector<std::string> children;
            if (sh::DecodeIdListArray(*array, parent, children)) {
                std::vector<sh::PIDL> lists;
                // The children stay relative here, because the verb is given the parent folder
                // separately. The lists are owned by this block and must live until InvokeVerb has
                // returned.
                for (const std::string& child : children) lists.push_back(sh::AllocList(child));
                std::vector<sh::PCIDL> items(lists.begin(), lists.end());
                contextMenu.InvokeVerb(cut ? "cut" : "copy", std::make_shared<const sh::Folder>(parent), owner, items.data(),
                                       static_cast<uint32_t>(items.size()));
                for (sh::PIDL list : lists) sh::FreeList(list);
                return;
            }
        }
    }

    clip::TransferData transfer;
    transfer.dropEffect = cut ? clip::kDropEffectMove : clip::kDropEffectCopy;
    // Exactly one block is offered. Plain paths are preferred, and drop items are made only when
    // at least one item has no parse name, as MakeHDrop then refuses the whole selection.
    if (auto hdrop = MakeHDrop(ids))
        transfer.hdrop = std::move(hdrop);
    else if (auto items = MakeDropItems(ids))
        transfer.dropItems = std::move(items);
    else
        return;
    auto data = std::make_unique<QMimeData>();
    clip::WriteTransferData(transfer, *data);
    if (!clip::SetClipboardData(data.release()))
        LogMsg(u"error:TwkViewHelper.PutOnClipboard: the clipboard cannot be opened.");
}

// Tries the formats in a fixed order, and the first one that is present and readable ends the
// search: id list array, file list, drop items. The caller sees an empty clipboard or an unknown
// format only by the vector staying empty.
void TwkViewHelper::GetClipboardAddresses(std::vector<std::u16string>& addresses)
{
    const QMimeData* data = clip::ClipboardData();
    if (!data) return;
    const clip::TransferData transfer = clip::ReadTransferData(*data);
    if (transfer.idListArray && AddressesOfIdListArray(*transfer.idListArray, addresses)) return;
    if (transfer.hdrop && AddressesOfHDrop(*transfer.hdrop, addresses)) return;
    if (transfer.dropItems) AddressesOfDropItems(*transfer.dropItems, addresses, true);
}

uint32_t TwkViewHelper::GetPreferredDropEffect()
{
    const QMimeData* data = clip::ClipboardData();
    if (!data) return 0;
    // Data that states no effect counts as 0, for which PasteFromClipboard starts nothing.
    return clip::ReadTransferData(*data).dropEffect.value_or(0);
}

// The order differs from the paste reader: drop items come first. A drag started by this process
// can carry all three blocks, and this way its remembered full addresses win over what the other
// blocks can express. The result is gathered in a local vector, so the caller's vector is
// untouched on failure.
bool TwkViewHelper::GetDataObjectAddresses(const QMimeData* data, std::vector<std::u16string>& addresses)
{
    if (data) {
        const clip::TransferData transfer = clip::ReadTransferData(*data);
        std::vector<std::u16string> read;
        if ((transfer.dropItems && AddressesOfDropItems(*transfer.dropItems, read, false)) ||
            (transfer.idListArray && AddressesOfIdListArray(*transfer.idListArray, read)) ||
            (transfer.hdrop && AddressesOfHDrop(*transfer.hdrop, read))) {
            addresses.insert(addresses.end(), read.begin(), read.end());
            return true;
        }
    }
    LogMsg(u"error:file[%s] line[%d]", std::u16string(u"TwkViewHelper_Clipboard.cpp"), __LINE__);
    return false;
}

bool TwkViewHelper::PasteFromClipboard()
{
    std::vector<std::u16string> addresses;
    GetClipboardAddresses(addresses);
    if (addresses.empty()) return false;
    const uint32_t effect = GetPreferredDropEffect();
    // Copy is tested first, so data that names both effects is copied and its sources stay where
    // they are.
    if (effect & clip::kDropEffectCopy) return CopyItemsTo(nullptr, addresses);
    if (effect & clip::kDropEffectMove) return MoveItemsTo(nullptr, addresses);
    return false;
}

bool TwkViewHelper::LaunchRequest(const TwkFileOperationRequest& request)
{
    const TwkFileOperationContext context = FileOperationContext();
    // A launch function in the context takes the place of the normal start. DropOnItem tests the
    // same field to decide whether a request can be launched.
    if (context.launch) return context.launch(request);
    return LaunchFileOperation(request, context.view);
}

}  // namespace twk
