/*
 * Works from one stored value, the Base64 text of the folder's item-id list, and decodes it again
 * for each question that needs the list. Setting the address stores that text and passes the
 * list's parsing name to the base as the path; whether the path begins with "/" then decides what
 * is left to the file-system kind. Items carry an absolute list of their own, from which deleting
 * and restoring tell an entry of the Trash from other items. For such an entry the disk is changed
 * first, then the item leaves the folder, and the change is announced last.
 */
#include "folder/fs/TwkItemIdListFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "folder/fs/TwkFsFolderItem.h"
#include "folder/fs/TwkItemIdListFactories.h"
#include "folder/fs/TwkItemIdListFolderItemEnumerator.h"
#include "libqz/qzRefPtr.h"
#include "libqz/qzValueOf.h"
#include "platform/base/win_error.h"
#include "platform/fs/change_notify.h"
#include "platform/shell/item_id.h"
#include "platform/shell/namespace.h"
#include "platform/shell/trash.h"
#include "platform/text/utf.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/sys/TwkUtil_Address.h"

namespace twk {

namespace {

namespace sh = platform::shell;

// The absolute list an item holds, when it is one valid place.
std::optional<sh::Location> ItemLocation(TwkXItem* item)
{
    // A missing item, a property that is absent or of another kind, and a text that does not
    // decode all end as nothing, so callers have one failure to test.
    libqz::qzValue value;
    if (!item || !item->GetInfo(u"File.FullItemIdList", value) || value.GetKind() != libqz::qzValue::kWideString)
        return std::nullopt;
    const auto bytes = ItemIdListFromText(value.WideStringView());
    if (!bytes) return std::nullopt;
    return sh::Locate(*bytes);
}

}  // namespace

// The smart pointer owns the new folder until Detach, so a refused address releases it and the
// caller gets null.
TwkItemIdListFolder* TwkItemIdListFolder::Make(const std::u16string& address)
{
    auto folder = libqz::qzAdopt(QZ_NEW(TwkItemIdListFolder));
    if (folder && FAILED(folder->SetAddress(address))) return nullptr;
    return folder.Detach();  // the creator's reference
}

// The text must be stored before GetItemIdList is called, because that decodes listText_ and not
// the address.
HRESULT TwkItemIdListFolder::OnSetAddress()
{
    std::u16string scheme, field1, field2;
    util::SplitAddress3(GetAddress(), scheme, field1, field2);
    if (scheme != u"itemidlist") return E_FAIL;
    listText_ = std::move(field1);
    const auto bytes = GetItemIdList();
    if (!bytes) return E_FAIL;
    const auto parseName = sh::DisplayNameOf(*bytes, sh::SHGDN_FORPARSING);
    if (!parseName) return E_FAIL;
    SetPath(*parseName);
    return S_OK;
}

std::optional<std::string> TwkItemIdListFolder::GetItemIdList() const { return ItemIdListFromText(listText_); }

// Whole lists are compared byte for byte, so a place below the Trash does not count as the Trash.
bool TwkItemIdListFolder::IsTrash() const
{
    const auto bytes = GetItemIdList();
    return bytes && *bytes == sh::RootList(sh::VirtualRoot::Trash);
}

TwkXJob* TwkItemIdListFolder::CreateItemEnumerator() { return TwkItemIdListFolderItemEnumerator::Make(this); }

// Names answered from the text alone come first, then those that need the decoded list, then those
// that turn on the path. A name that matches none of them goes to the base.
bool TwkItemIdListFolder::GetInfo(const std::u16string& name, libqz::qzValue& value)
{
    if (name == u"FullItemIdList") {
        value = libqz::qzWideValue(listText_);
        return true;
    }
    // A temporary item is given the folder's own list and read for a single group of properties.
    // If the reading leaves no name, the answer is an empty text and still true.
    if (name == u"NameInFolder" || name == u"NameForParseInFolder") {
        const bool display = name == u"NameInFolder";
        auto item = libqz::qzAdopt(TwkFsFolderItem::Make());
        if (!item) return false;
        item->SetInfo(u"File.FullItemIdList", libqz::qzWideValue(listText_));
        TwkFsFolderItem::ReadItemFromIdList(item.get(), display ? TwkFsFolderItem::kGroupDisplayName : TwkFsFolderItem::kGroupName);
        if (!item->GetInfo(display ? u"File.DisplayName" : u"File.Name", value)) value = libqz::qzWideValue(u"");
        return true;
    }
    const auto bytes = GetItemIdList();
    if (name == u"NameForAddress") {
        const auto text = bytes ? sh::DisplayNameOf(*bytes, sh::SHGDN_FORADDRESSBAR) : std::nullopt;
        if (!text) return false;
        value = libqz::qzWideValue(*text);
        return true;
    }
    if (name == u"ParentAddress") {
        if (!bytes) {
            LogMsg(u"TwkItemIDListFolderItemEnumerator: Bad alloc.");
            return false;
        }
        const auto ids = sh::SplitIds(*bytes);
        if (!ids || ids->empty()) return false;  // the desktop has no parent
        // The parent's list is this one without its last id: ids of 20, 25 and 30 bytes make 75,
        // and the first 45 are the parent. A list of one id leaves no bytes, which is the desktop.
        value = libqz::qzWideValue(ItemIdListAddress(std::string_view(*bytes).substr(0, bytes->size() - ids->back().bytes.size())));
        return true;
    }
    const std::u16string& path = GetPath();
    const bool hasPath = !path.empty() && path[0] == u'/';
    if (name == u"NameForParse") {
        if (!hasPath) return false;
        value = libqz::qzWideValue(path);
        return true;
    }
    // The Trash has no path but may delete, since DeleteItem handles its entries itself; the other
    // places without a path answer false.
    if (name == u"CanDeleteItem") {
        value = libqz::qzBoolValue(hasPath || IsTrash());
        return true;
    }
    if (name == u"CanCopyTo" || name == u"CanMoveTo" || name == u"CanCreateItem" || name == u"CanRenameItem") {
        value = libqz::qzBoolValue(hasPath);
        return true;
    }
    return TwkFsFolder::GetInfo(name, value);
}

// A list that cannot be decoded or split adds no parts, yet the answer is still true.
bool TwkItemIdListFolder::GetAddressParts(TwkAddressParts& parts)
{
    const auto bytes = GetItemIdList();
    if (!bytes) return true;
    const auto ids = sh::SplitIds(*bytes);
    if (!ids) return true;
    // The folder first, then each shorter list down to the desktop; handed out desktop first.
    TwkAddressParts upwards;
    size_t size = bytes->size();
    // Two ids of 20 and 30 bytes give prefixes of 50, 20 and 0 bytes, so there is one part more
    // than there are ids. The test for 0 stands after the part is added: the desktop is included,
    // and the unsigned n is never counted below 0.
    for (size_t n = ids->size();; --n) {
        const std::string_view prefix = std::string_view(*bytes).substr(0, size);
        upwards.emplace_back(sh::DisplayNameOf(prefix, sh::SHGDN_NORMAL).value_or(u""), ItemIdListAddress(prefix));
        if (n == 0) break;
        size -= (*ids)[n - 1].bytes.size();
    }
    parts.insert(parts.end(), upwards.rbegin(), upwards.rend());
    return true;
}

void TwkItemIdListFolder::SetWindow(CTwkDoc* document)
{
    const std::u16string& path = GetPath();
    // A virtual place has no directory to follow.
    if (!path.empty() && path[0] == u'/') TwkFsFolder::SetWindow(document);
    else TwkFolder::SetWindow(document);
}

void TwkItemIdListFolder::ReloadItem(TwkXItem* item, const std::u16string& newName)
{
    const auto bytes = GetItemIdList();
    if (!item || !bytes) return;
    // Clearing comes before parsing, so a name that does not parse leaves the item as cleared and
    // raises no rename event.
    ClearItemForReload(item);
    std::string child;
    const HRESULT hr = sh::Folder(*bytes).ParseDisplayName(newName, child);
    if (FAILED(hr)) {
        LogMsg(u"error:TwkItemIdListFolder.ReloadItem: name[%s] hr[%08X]", newName, static_cast<uint32_t>(hr));
        return;
    }
    item->SetInfo(u"File.ItemIdList", libqz::qzWideValue(ItemIdListText(child)));
    // The child's ids are relative to the folder; the folder's bytes hold no terminator, so
    // putting them in front gives the absolute list. Both properties must be set before the item
    // is read from them.
    item->SetInfo(u"File.FullItemIdList", libqz::qzWideValue(ItemIdListText(*bytes + child)));
    void* face = nullptr;
    if (item->QueryInterface(TwkXFsFolderItem::kId, &face) == S_OK && face) {
        const libqz::qzRefPtr<TwkXItem> faceRef(item);  // the reference the face came with
        TwkFsFolderItem::ReadItemFromIdList(item, TwkFsFolderItem::kStandardGroups);
    }
    RaiseFolderEvent(cEventFolderRenameItem, item->GetItemId());
}

std::optional<std::string> TwkItemIdListFolder::TrashedName(TwkXItem* item) const
{
    const auto loc = ItemLocation(item);
    // Exactly one name below the Trash is an entry of it. Something inside a trashed folder has
    // two or more, so DeleteItem leaves it to the file-system kind and RestoreItem refuses it.
    if (!loc || loc->root != sh::VirtualRoot::Trash || loc->names.size() != 1) return std::nullopt;
    return loc->names.front();
}

HRESULT TwkItemIdListFolder::DeleteItem(HRESULT& result, uint32_t itemId, uint32_t deleteFlags)
{
    auto item = libqz::qzAdopt(GetItemById(itemId));
    if (!item) return result = E_FAIL;
    // A drive and the places of the desktop are no entries one could delete.
    if (const auto loc = ItemLocation(item.get()); loc && loc->names.empty()) return result = E_FAIL;
    const auto trashed = TrashedName(item.get());
    if (!trashed) {
        item.Reset();
        return TwkFsFolder::DeleteItem(result, itemId, deleteFlags);
    }
    // In the Trash an item goes for good (erased first when asked), and its information with it.
    libqz::qzValue parseName;
    // The path is copied while the item is still held, because the erasing, the log and the
    // announcement use it after the release.
    if (!item->GetInfo(u"File.ParseName", parseName)) return result = E_FAIL;
    const std::u16string path(parseName.WideStringView());
    item.Reset();
    // Erasing works on the path and must come before the entry is taken out of the Trash. If it
    // fails, the method ends here with the result DeleteTree set, and RemoveItem is not reached.
    if ((deleteFlags & TWK_DELETE_ERASE_MASK) && FAILED(DeleteTree(result, path, deleteFlags))) return result;
    if (!sh::DeleteFromTrash(sh::HomeTrashDir(), *trashed)) {
        LogMsg(u"error:TwkItemIdListFolder.DeleteItem: path[%s] %s", path, platform::Utf8ToUtf16(std::strerror(errno)));
        return result = E_FAIL;
    }
    RemoveItem(itemId);
    platform::AnnounceChange(platform::SHCNE_DELETE, platform::Utf16ToUtf8(path));
    return result = S_OK;
}

HRESULT TwkItemIdListFolder::RestoreItem(HRESULT& result, uint32_t itemId)
{
    auto item = libqz::qzAdopt(GetItemById(itemId));
    // An unknown id and an item that is not directly in the Trash both give no name, and so
    // E_FAIL.
    const auto trashed = item ? TrashedName(item.get()) : std::nullopt;
    item.Reset();
    if (!trashed) return result = E_FAIL;
    std::string restored;
    if (!sh::RestoreFromTrash(sh::HomeTrashDir(), *trashed, &restored)) {
        // errno is kept at once, because the conversions and the logging could change it before it
        // is compared with EEXIST.
        const int err = errno;
        LogMsg(u"error:TwkItemIdListFolder.RestoreItem: name[%s] %s", platform::Utf8ToUtf16(*trashed),
               platform::Utf8ToUtf16(std::strerror(err)));
        return result = err == EEXIST ? TWK_E_EXISTS : E_FAIL;
    }
    RemoveItem(itemId);
    // The announcement names the path the entry came back to, as filled in by RestoreFromTrash.
    platform::AnnounceChange(platform::SHCNE_CREATE, restored);
    return result = S_OK;
}

}  // namespace twk
