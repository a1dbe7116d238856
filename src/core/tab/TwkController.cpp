/*
 * Moves one tab from folder to folder and keeps its history. Requests such as SetAddress, GoBack
 * and GoForward only store a pending address and post a message to a hidden window; OnSetAddress
 * does the switch when that message arrives. It makes the new folder first, then clears the old
 * one, sets the new one in the document and starts its enumeration, raising an event around each
 * change so that views can follow. Events of the folder itself are relayed to the controller's
 * listeners through a shared liveness record. CreateMsgWnd must come before the first request, or
 * the post has no window to go to.
 */
#include "core/tab/TwkController.h"

#include <algorithm>
#include <optional>

#include "libqz/qzProfiler.h"
#include "libqz/qzRefPtr.h"
#include "libqz/qzValue.h"
#include "core/tab/CTwkDoc.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/base/TwkEventLock.h"
#include "core/tasks/TwkMsgWnd.h"
#include "core/items/TwkQueryInfo.h"
#include "core/sys/TwkSys.h"
#include "core/items/TwkXFactory.h"
#include "core/items/TwkXFolder.h"
#include "core/items/TwkXItem.h"
#include "platform/fs/path_kind.h"
#include "platform/shell/namespace.h"
#include "platform/text/utf.h"
#include "core/sys/TwkUtil_Address.h"

namespace twk {

namespace {

// The controller's hidden window. cMsgSetAddress is handled before the window raises anything, so
// the switch runs outside the global event lock: closing the old folder waits for its enumerator,
// which may itself be waiting for that lock to raise an event.
class ControllerMsgWnd : public TwkMsgWnd {
public:
    explicit ControllerMsgWnd(TwkController& owner) : owner_(owner) {}

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == cMsgSetAddress) {
            libqz::qzProfileScope scope("TwkController::OnMsgEvent");
            owner_.OnSetAddress();
            return 0;
        }
        return TwkMsgWnd::WindowProc(msg, wParam, lParam);
    }

private:
    TwkController& owner_;
};

std::u16string FolderAddress(TwkXFolder* folder)
{
    // Yields an empty string for a null folder, a missing or non-text value and a null text, so
    // callers need only one test.
    libqz::qzValue value;
    if (folder && folder->GetInfo(u"Address", value) && value.GetKind() == libqz::qzValue::kWideString &&
        value.GetWideString())
        return value.GetWideString();
    return {};
}

}  // namespace

TwkController::TwkController() : alive_(std::make_shared<Liveness>())
{
    // Relays hold this record instead of the controller, since a folder can outlive the tab.
    alive_->controller = this;
}

TwkController::~TwkController()
{
    {
        // A folder relay that runs now finishes first; later ones find no controller.
        TwkEventLockGuard guard;
        alive_->controller = nullptr;
    }
    // The slot captures this, so it is disconnected before the window and the controller go.
    if (msgWnd_ && msgConnection_) msgWnd_->Disconnect(msgConnection_);
    msgWnd_.reset();
}

bool TwkController::CreateMsgWnd(platform::WindowHandle frame)
{
    // The first window stays: a later call with another frame changes nothing and still returns
    // true.
    if (msgWnd_) return true;
    msgWnd_ = std::make_unique<ControllerMsgWnd>(*this);
    msgWnd_->Create(frame, kMsgWndIdController);
    msgConnection_ = msgWnd_->Connect([this](uint32_t code, void* payload) { OnMsgEvent(code, payload); });
    return true;
}

platform::WindowHandle TwkController::GetMsgWndHandle() const { return msgWnd_ ? msgWnd_->GetHandle() : 0; }

libqz::qzSignal::Handle TwkController::ConnectMsgWnd(const libqz::qzSignal::Slot& slot)
{
    return msgWnd_ ? msgWnd_->Connect(slot) : nullptr;
}

void TwkController::DisconnectMsgWnd(libqz::qzSignal::Handle handle)
{
    if (msgWnd_ && handle) msgWnd_->Disconnect(handle);
}

// True means that the message was posted, not that the folder opened; a refusal shows up only
// later, in OnSetAddress.
bool TwkController::SetAddress(const std::u16string& address) { return Post(Pending{address, false}); }

bool TwkController::Post(Pending request)
{
    // There is one slot and the latest request wins. With A and then B set before the first
    // message is handled, that message opens B, and the second finds an empty address and does
    // nothing.
    pending_ = std::move(request);
    // Without the window the post is lost, as a post to a window not yet created is.
    return platform::PostMessage(GetMsgWndHandle(), cMsgSetAddress, 0, 0);
}

void TwkController::OnMsgEvent(uint32_t code, void* payload)
{
    libqz::qzProfileScope scope("TwkController::OnMsgEvent");
    if (code == cMsgSetAddress) {
        OnSetAddress();  // reached only when sent past the window's own handling
        return;
    }
    RaiseEvent(code, payload);
}

void TwkController::OnEvent(uint32_t code, void* payload)
{
    // Of the events handed in here only the filter update is passed on to the controller's own
    // listeners.
    if (code == cEventViewUpdateFilter) RaiseEvent(code, payload);
}

libqz::qzRefPtr<TwkXFolderFactory> TwkController::FindFactory(const std::u16string& address) const
{
    // An installed lookup replaces the global one entirely; its null is final and the folder
    // factories of TwkSys are not asked.
    if (findFactory_) return libqz::qzAdopt(findFactory_(address));
    TwkSys* sys = CoreSys();
    return libqz::qzAdopt(sys ? sys->folderFactories.FindFactory(address) : nullptr);
}

void TwkController::Raise(uint32_t code) { RaiseEvent(code, nullptr); }

void TwkController::ConnectRelay(TwkXFolder* folder)
{
    trait::TwkConnectable* source = folder->GetConnectable();
    if (!source) return;
    // The connection lives as long as the folder; the liveness record keeps a late event from
    // reaching a controller that is gone.
    std::shared_ptr<Liveness> alive = alive_;
    source->Connect([alive](uint32_t code, void* payload) {
        // Relays only the folder event range, so other codes from the folder never reach the
        // controller's listeners.
        if (code < cEventFolderBeginEnum || code > cEventFolderE) return;
        // The destructor clears the pointer under this same lock, so the controller found here
        // cannot be destroyed by another thread before RaiseEvent returns.
        TwkEventLockGuard guard;
        if (TwkController* controller = alive->controller) controller->RaiseEvent(code, payload);
    });
}

void TwkController::Activate()
{
    if (!activate_) return;
    activate_();
    LogMsg(u"debug:SetFocus");
}

UINT TwkController::NextChangeNotifyMessage()
{
    // Numbers start at cMsgFolderChangeNotifyFirst and rise by one per call. Clearing a folder
    // sets the counter back to 0, so the next folder gets the same numbers again.
    return static_cast<UINT>(cMsgFolderChangeNotifyFirst + changeNotifyCounter_++);
}

void TwkController::OnSetAddress()
{
    // The slot is emptied before any event is raised: a listener that calls SetAddress during the
    // switch fills it anew, and that request survives for its own message.
    Pending request = std::move(pending_);
    pending_ = Pending{};
    if (request.address.empty()) return;
    const std::u16string& address = request.address;

    // The new folder is made first: an address that no folder kind opens leaves the tab, its view
    // and its history as they were, and the user is told instead of shown an empty list.
    libqz::qzRefPtr<TwkXFolder> folder;
    if (libqz::qzRefPtr<TwkXFolderFactory> factory = FindFactory(address)) folder.Reset(factory->Create(address));
    if (!folder) {
        LogMsg(u"error:log:TwkController.OnSetAddress: no folder opens the address. addr[%s]", address);
        if (refuse_) refuse_(RefusalText(address));
        return;
    }

    LogMsg(u"debug:TwkController.OnSetAddress: event [cEventControllerPreClearFolder]");
    // At this event the document still holds the old folder, so listeners can let go of it in good
    // order; at cEventControllerClearFolder the document holds none.
    Raise(cEventControllerPreClearFolder);
    LogMsg(u"debug:TwkController.OnSetAddress: ClearFolder");
    if (document_) document_->SetFolder(nullptr);
    changeNotifyCounter_ = 0;
    LogMsg(u"debug:TwkController.OnSetAddress: event [cEventControllerClearFolder]");
    Raise(cEventControllerClearFolder);

    // Connected before BeginEnumerate so that the folder's first events are not missed, and once
    // per folder object, since ResetFolder reuses the connection.
    ConnectRelay(folder.get());
    LogMsg(u"debug:TwkController.OnSetAddress: event [cEventControllerPreSetFolder]");
    Raise(cEventControllerPreSetFolder);
    LogMsg(u"debug:TwkController.OnSetAddress: SetFolder");
    if (document_) document_->SetFolder(folder.get());
    LogMsg(u"debug:TwkController.OnSetAddress: event [cEventControllerSetFolder]");
    Raise(cEventControllerSetFolder);
    // Starts after cEventControllerSetFolder, when listeners have already been told of the folder
    // whose items are about to arrive.
    folder->BeginEnumerate();
    // The history keeps the folder's own address, the one the steps later compare with.
    std::u16string historyAddress = FolderAddress(folder.get());
    if (historyAddress.empty()) historyAddress = address;
    folder.Reset();

    // A back or forward step leaves the list as it is. Going back from C to B in [C, B, A] keeps C
    // in front, so GoForward can still find it; an ordinary visit to B would make the list [B, C,
    // A].
    if (request.historyStep) {
        lastHistoryAddress_ = address;
    } else {
        AddHistory(historyAddress);
        lastHistoryAddress_ = historyAddress;
    }
    Activate();
}

std::u16string TwkController::RefusalText(const std::u16string& address)
{
    // A file system path is recovered only from an "fs" address that begins with a slash or from
    // an item-id list; other addresses are shown to the user as they are.
    std::u16string scheme, field, rest;
    util::SplitAddress3(address, scheme, field, rest);
    std::optional<std::string> path;
    if (scheme == u"fs" && !field.empty() && field[0] == u'/') {
        path = platform::Utf16ToUtf8(field);
    } else if (scheme == u"itemidlist") {
        if (platform::shell::PIDL list = util::StringToItemIdList(field)) {
            path = platform::shell::FileSystemPath(platform::shell::ListBytes(list));
            platform::shell::FreeList(list);
        }
    }
    // Two messages: the folder was not found when the path no longer exists, and the folder could
    // not be opened when it does exist or no path is known.
    if (path && !platform::EntryExists(*path))
        return libqz::qzFormat(u"フォルダが見つかりません。\n%s", platform::Utf8ToUtf16(*path));
    return libqz::qzFormat(u"フォルダを開けませんでした。\n%s", path ? platform::Utf8ToUtf16(*path) : address);
}

void TwkController::ResetFolder()
{
    // This reference keeps the folder alive while the document lets go of it below; the same
    // object is then set again.
    libqz::qzRefPtr<TwkXFolder> folder = document_ ? document_->GetFolder() : nullptr;
    if (!folder) return;
    LogMsg(u"debug:TwkController.ResetFolder: event [cEventControllerPreClearFolder]");
    Raise(cEventControllerPreClearFolder);
    LogMsg(u"debug:TwkController.ResetFolder: ClearFolder");
    // The clear and set events repeat the sequence of OnSetAddress, so listeners rebuild as for a
    // new folder, but the history stays untouched.
    document_->SetFolder(nullptr);
    changeNotifyCounter_ = 0;
    LogMsg(u"debug:TwkController.ResetFolder: event [cEventControllerClearFolder]");
    Raise(cEventControllerClearFolder);
    LogMsg(u"debug:TwkController.ResetFolder: event [cEventControllerPreSetFolder]");
    Raise(cEventControllerPreSetFolder);
    LogMsg(u"debug:TwkController.ResetFolder: SetFolder");
    document_->SetFolder(folder.get());
    LogMsg(u"debug:TwkController.ResetFolder: event [cEventControllerSetFolder]");
    Raise(cEventControllerSetFolder);
    LogMsg(u"debug:TwkController.ResetFolder: folder.Refresh");
    folder->BeginEnumerate();
}

void TwkController::RefreshFolder()
{
    libqz::qzRefPtr<TwkXFolder> folder = document_ ? document_->GetFolder() : nullptr;
    if (!folder) return;
    Raise(cEventControllerPreRefreshFolder);
    // The document keeps its folder here, so no clear or set events are raised, only the refresh
    // pair around the restart of the enumeration.
    folder->BeginEnumerate();
    Raise(cEventControllerRefreshFolder);
}

bool TwkController::BrowseItem(uint32_t itemId)
{
    libqz::qzRefPtr<TwkXFolder> folder = document_ ? document_->GetFolder() : nullptr;
    if (!folder) return false;
    // True means that the folder took the step within itself: the object stays, is shown afresh,
    // and no address is posted or history entry added.
    if (folder->BrowseInto(itemId)) {
        folder.Reset();
        ResetFolder();
        return true;
    }
    auto item = libqz::qzAdopt(folder->GetItemById(itemId));
    folder.Reset();
    if (!item) return false;

    bool navigated = false;
    TwkQueryInfo browsable;
    // Three separate conditions: the query ran, it gave a boolean, and that boolean is true.
    if (browsable.QueryInfoImmediate(u"Private.Browsable", item.get()) && browsable.GetBoolResult() && browsable.boolResult) {
        TwkQueryInfo addressQuery;
        if (addressQuery.QueryInfoImmediate(u"Private.Address", item.get()) && addressQuery.GetStringResult()) {
            const std::u16string address = addressQuery.stringResult;
            // Looked up before posting, so an item whose address no folder kind opens gives false
            // to the caller instead of a refusal message later.
            if (FindFactory(address)) {
                SetAddress(address);
                navigated = true;
            }
        }
    }
    return navigated;
}

void TwkController::BrowseParent()
{
    libqz::qzRefPtr<TwkXFolder> folder = document_ ? document_->GetFolder() : nullptr;
    if (!folder) return;
    // As in BrowseItem, the folder may move up by itself; only when it declines is its parent
    // address opened as an ordinary, recorded navigation.
    if (folder->BrowseParent()) {
        folder.Reset();
        ResetFolder();
        return;
    }
    libqz::qzValue parent;
    std::u16string parentAddress;
    if (folder->GetInfo(u"ParentAddress", parent) && parent.GetKind() == libqz::qzValue::kWideString &&
        parent.GetWideString())
        parentAddress = parent.GetWideString();
    folder.Reset();
    // Without a parent address, as at a topmost folder, the tab stays where it is.
    if (!parentAddress.empty()) SetAddress(parentAddress);
}

void TwkController::AddHistory(const std::u16string& address)
{
    // The newest address is in front and none appears twice: visiting A in [C, B, A] gives [A, C,
    // B]. The oldest entry is dropped only when a new address meets a full list, so the size never
    // passes kHistorySize.
    auto it = std::find(history_.begin(), history_.end(), address);
    if (it != history_.end()) history_.erase(it);
    else if (history_.size() >= kHistorySize) history_.pop_back();
    history_.insert(history_.begin(), address);
}

std::vector<std::u16string> TwkController::GetHistory() const { return history_; }

std::u16string TwkController::GetCurrentHistoryAddress() const
{
    const std::u16string shown = document_ ? document_->GetAddress() : std::u16string();
    // Falls back to the last recorded address when no folder is shown or the folder reports none,
    // so back and forward still have a starting point.
    return shown.empty() ? lastHistoryAddress_ : shown;
}

void TwkController::GoBack()
{
    const std::u16string current = GetCurrentHistoryAddress();
    auto it = std::find(history_.begin(), history_.end(), current);
    // Back means towards the end of the list, where the older entries are: from B in [C, B, A] it
    // posts A. At the last entry, or with an address not in the list, nothing happens.
    if (it == history_.end() || it + 1 == history_.end()) return;
    Post(Pending{*(it + 1), true});
}

void TwkController::GoForward()
{
    const std::u16string current = GetCurrentHistoryAddress();
    auto it = std::find(history_.begin(), history_.end(), current);
    // Forward is the mirror image: from B in [C, B, A] it posts C, and at the front there is
    // nowhere to go. The flag marks the request as a step, so the order survives.
    if (it == history_.end() || it == history_.begin()) return;
    Post(Pending{*(it - 1), true});
}

}  // namespace twk
