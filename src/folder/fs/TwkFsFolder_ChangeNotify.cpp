// The file-system folder's reactions to the changes of its directory.

#include <cerrno>
#include <utility>
#include <vector>

#include "folder/fs/TwkFsFolder.h"
#include "folder/fs/TwkFsFolderItem.h"
#include "libqz/qzRefPtr.h"
#include "core/tab/CTwkDoc.h"
#include "core/tab/TwkController.h"
#include "platform/fs/path_kind.h"
#include "platform/fs/path_parts.h"
#include "platform/text/utf.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/base/TwkEventLock.h"
#include "core/tasks/TwkMsgWnd.h"
#include "core/base/TwkSyncLock.h"

namespace twk {

namespace {

// Every event the folder follows: renames, creations and deletions of entries and folders, media
// and drives, directory and item updates.
constexpr uint32_t kChangeNotifyEvents = 0x231FF;
constexpr UINT kMessageCount = cMsgFolderChangeNotifyLast - cMsgFolderChangeNotifyFirst + 1;

// Holds the folder's lock for a whole handler. The global event lock comes first: the handler
// raises folder events while it holds the folder's lock, and receivers of events raised on other
// threads take the folder's lock inside the event lock.
class HandlerLock {
public:
    HandlerLock(const char16_t* name, std::recursive_timed_mutex& mutex) : lock_(name) { lock_.Lock(mutex, TwkSyncLock::kSlice); }
    bool IsHeld() const { return lock_.IsHeld(); }

private:
    TwkEventLockGuard events_;
    TwkSyncLock lock_;
};

}  // namespace

std::string TwkFsFolder::PathBytes() const { return platform::Utf16ToUtf8(path_); }

bool TwkFsFolder::NameInFolder(const std::string& path, std::u16string& name) const
{
    // Case matters: two directories whose names differ in case are two directories.
    if (platform::ParentFolder(path) != PathBytes()) return false;
    name = platform::Utf8ToUtf16(path.substr(path.rfind('/') + 1));
    return !name.empty();
}

bool TwkFsFolder::ShowsEntry(TwkXItem* item, const std::string& path)
{
    auto fresh = libqz::qzAdopt(TwkFsFolderItem::Make(platform::Utf8ToUtf16(path)));
    if (!fresh) return false;
    TwkFsFolderItem::ReadItem(nullptr, fresh.get(), TwkFsFolderItem::kGroupFindData);
    bool same = true;
    libqz::qzValue held, now;
    for (const char16_t* name : {u"File.Size", u"File.LastWriteTime", u"File.Attribute"}) {
        const bool a = item->GetInfo(name, held), b = fresh->GetInfo(name, now);
        same = same && a && b && libqz::qzValue::Compare(held, now) == 0;
    }
    return same;
}

libqz::qzRefPtr<TwkXItem> TwkFsFolder::HeldEntry(const std::string& path, std::u16string& name)
{
    return libqz::qzAdopt(NameInFolder(path, name) ? FindItemByKey(platform::Utf8ToUtf16(path)) : nullptr);
}

bool TwkFsFolder::AddsCreatedItems()
{
    libqz::qzValue value;
    return GetInfo(u"FullItemIdList", value);
}

void TwkFsFolder::SetWindow(CTwkDoc* document)
{
    TwkFolder::SetWindow(document);
    EnableChangeNotify(document != nullptr);
}

void TwkFsFolder::EnableChangeNotify(bool on)
{
    CTwkDoc* document = on ? GetWindow() : nullptr;
    TwkMsgWnd* window = document ? document->GetController().GetMsgWnd() : nullptr;
    if (!window) {
        DisableChangeNotify();
        return;
    }
    EnableChangeNotify(window, document->GetController().NextChangeNotifyMessage());
}

bool TwkFsFolder::EnableChangeNotify(TwkMsgWnd* window, UINT message)
{
    DisableChangeNotify();
    if (!window) return false;
    // Numbers past the accepted range wrap around: the registration, not the number, routes.
    if (message < cMsgFolderChangeNotifyFirst || message > cMsgFolderChangeNotifyLast)
        message = cMsgFolderChangeNotifyFirst + (message - cMsgFolderChangeNotifyFirst) % kMessageCount;
    const uint32_t flags = AddsCreatedItems() ? 0 : platform::kChangeNotifyCreatesAsUpdateDir;
    const uint32_t id = platform::ChangeNotifyRegister(window->GetHandle(), message, PathBytes(), kChangeNotifyEvents, flags);
    if (!id) {
        LogMsg(u"TwkFsFolder[%08X].EnableChangeNotify SHChangeNotifyRegister failed.",
               static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)));
        return false;
    }
    notifyId_ = id;
    notifyMessage_ = message;
    notifyWindow_ = window->GetHandle();
    notifySignal_ = window;
    notifyConnection_ = window->Connect([this](uint32_t code, void* payload) { OnChangeNotify(code, payload); });
    return true;
}

void TwkFsFolder::DisableChangeNotify()
{
    if (!notifyId_) return;
    platform::ChangeNotifyDeregister(notifyId_);
    notifyId_ = 0;
    // A window that is gone took its signal and our connection with it.
    if (notifySignal_ && platform::IsWindow(notifyWindow_)) notifySignal_->Disconnect(notifyConnection_);
    notifySignal_ = nullptr;
    notifyConnection_ = nullptr;
    notifyWindow_ = 0;
}

void TwkFsFolder::OnChangeNotify(uint32_t code, void* payload)
{
    if (code < cMsgFolderChangeNotifyFirst || code > cMsgFolderChangeNotifyLast || !payload) return;
    const auto* record = static_cast<const TwkMsgRecord*>(payload);
    if (!notifyId_ || record->message != notifyMessage_) return;
    platform::ChangeNotification notification;
    // Another folder's registration may share the number: its tickets are not ours to take.
    if (!platform::ChangeNotifyTake(notifyId_, record->wParam, notification)) return;
    DispatchChangeNotify(notification);
}

void TwkFsFolder::DispatchChangeNotify(const platform::ChangeNotification& n)
{
    // The program's own operations arrive twice, announced and from the kernel: a repeat of the
    // last notification is dropped. Updates never are: the service merged their repeats already,
    // and the one that comes is the latest state.
    const bool repeat = lastNotify_ && lastNotify_->event == n.event && lastNotify_->path == n.path &&
                        lastNotify_->newPath == n.newPath;
    lastNotify_ = n;
    if (repeat && n.event != platform::SHCNE_UPDATEITEM && n.event != platform::SHCNE_UPDATEDIR) return;
    switch (n.event) {
    case platform::SHCNE_RENAMEITEM:
    case platform::SHCNE_RENAMEFOLDER:
        OnChangeNotify_Rename(n.path, n.newPath);
        break;
    case platform::SHCNE_CREATE:
    case platform::SHCNE_MKDIR:
        OnChangeNotify_Create(n.path);
        break;
    case platform::SHCNE_DELETE:
    case platform::SHCNE_RMDIR:
        OnChangeNotify_Delete(n.path);
        break;
    case platform::SHCNE_MEDIAINSERTED:
    case platform::SHCNE_MEDIAREMOVED:
    case platform::SHCNE_UPDATEITEM:
        OnChangeNotify_Update(n.path);
        break;
    case platform::SHCNE_UPDATEDIR:
        dropVanished_ = dropVanished_ || n.eventsLost;
        OnChangeNotify_UpdateDir();
        break;
    default:
        // Drive arrivals and removals concern the computer folder only.
        break;
    }
}

void TwkFsFolder::OnChangeNotify_Create(const std::string& path)
{
    if (!AddsCreatedItems()) {
        // A plain folder shows new entries by reading its directory again, once per burst.
        if (notifyId_) platform::ChangeNotifyRequestUpdateDir(notifyId_);
        return;
    }
    std::u16string name;
    if (!NameInFolder(path, name) || !platform::EntryExists(path)) return;
    const std::u16string parseName = platform::Utf8ToUtf16(path);
    // The first enumeration takes every item: an entry it listed already must not come twice.
    if (libqz::qzAdopt(FindItemByKey(parseName))) return;
    auto item = libqz::qzAdopt(TwkFsFolderItem::Make(parseName));
    if (!item) return;
    TwkFsFolderItem::ReadItem(nullptr, item.get(), TwkFsFolderItem::kStandardGroups);
    AddItem(item.get());
}

void TwkFsFolder::OnChangeNotify_Delete(const std::string& path)
{
    HandlerLock lock(u"TwkFsFolder.OnChangeNotify_Delete", FolderMutex());
    if (!lock.IsHeld()) return;
    std::u16string name;
    libqz::qzRefPtr<TwkXItem> item = HeldEntry(path, name);
    if (!item) return;
    const uint32_t id = item->GetItemId();
    item.Reset();
    RemoveItem(id);
}

void TwkFsFolder::OnChangeNotify_Rename(const std::string& from, const std::string& to)
{
    const std::string self = PathBytes();
    const std::string fromParent = platform::ParentFolder(from), toParent = platform::ParentFolder(to);
    if (fromParent != toParent) {
        if (fromParent != self) {
            if (toParent == self) OnChangeNotify_Create(to);  // moved in
        } else {
            OnChangeNotify_Delete(from);  // moved out
        }
        return;
    }
    HandlerLock lock(u"TwkFsFolder.OnChangeNotify_Rename", FolderMutex());
    if (!lock.IsHeld()) return;
    std::u16string newName;
    if (fromParent != self || !NameInFolder(to, newName)) return;
    const std::u16string newKey = platform::Utf8ToUtf16(to);
    auto item = libqz::qzAdopt(FindItemByKey(platform::Utf8ToUtf16(from)));
    auto replaced = libqz::qzAdopt(FindItemByKey(newKey));
    bool current = false;
    if (!item) {
        // Not held under the old name: this folder renamed the item and read it again itself (its
        // announcement is what arrives here), or a temporary file was saved over the entry. Either
        // way the item under the new name is the renamed one. One never held under either name is
        // new here.
        if (!replaced) {
            OnChangeNotify_Create(to);
            return;
        }
        item.Swap(replaced);
        current = ShowsEntry(item.get(), to);
    }
    if (replaced && replaced != item) RemoveItem(replaced->GetItemId());  // renamed over it
    replaced.Reset();
    if (!current) {
        ReloadItem(item.get(), newName);
        UpdateItemKey(item.get());
    }
    RaiseFolderEvent(cEventFolderRenameItem, item->GetItemId());
}

void TwkFsFolder::OnChangeNotify_Update(const std::string& path)
{
    HandlerLock lock(u"TwkFsFolder.OnChangeNotify_Update", FolderMutex());
    if (!lock.IsHeld()) return;
    std::u16string name;
    libqz::qzRefPtr<TwkXItem> item = HeldEntry(path, name);
    if (!item) return;
    ReloadItem(item.get(), name);
    RaiseUpdateItem(item->GetItemId());
}

void TwkFsFolder::OnChangeNotify_UpdateDir()
{
    // Restarting a running enumeration would wait, inside the event lock, for a thread that needs
    // that lock for its next event: the update is asked for again once the listing has ended.
    if (IsEnumerating()) {
        if (notifyId_) platform::ChangeNotifyRequestUpdateDir(notifyId_);
        return;
    }
    // A listing only adds: entries removed while the kernel's queue overflowed are dropped here.
    if (std::exchange(dropVanished_, false)) DropVanishedItems();
    BeginEnumerate();
}

void TwkFsFolder::DropVanishedItems()
{
    std::vector<uint32_t> gone;
    {
        HandlerLock lock(u"TwkFsFolder.DropVanishedItems", FolderMutex());
        if (!lock.IsHeld()) return;
        libqz::qzValue value;
        for (uint32_t i = 0, count = GetItemCount(); i < count; ++i) {
            auto item = libqz::qzAdopt(GetItemByIndex(i));
            if (!item) break;
            if (item->GetInfo(u"File.ParseName", value) && value.GetKind() == libqz::qzValue::kWideString &&
                !platform::EntryExists(platform::Utf16ToUtf8(value.WideStringView())) && errno == ENOENT)
                gone.push_back(item->GetItemId());
        }
    }
    for (uint32_t id : gone) RemoveItem(id);
}

}  // namespace twk
