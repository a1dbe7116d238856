// The view helper's report of the focused item and its tab chooser.

#include "ui/view/TwkViewHelper.h"

#include <QDir>
#include <QWidget>

#include "libqz/qzRefPtr.h"
#include "core/tab/CTwkDoc.h"
#include "platform/text/utf.h"
#include "platform/ui/ui_seam.h"
#include "platform/window/wnd.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/items/TwkModuleServer.h"
#include "core/sys/TwkSys.h"
#include "core/items/TwkXFolder.h"
#include "core/items/TwkXItem.h"
#include "core/sys/TwkUtil_Address.h"
#include "ui/view/TwkViewServer.h"

namespace twk {

namespace {

// A static inside the function is built on the first call, so the slot is ready even for a setter
// that runs during the static initialization of another source file.
TwkViewHelper::PaneBroadcaster& Panes()
{
    static TwkViewHelper::PaneBroadcaster panes;
    return panes;
}

TwkViewHelper::TabChooser& Chooser()
{
    static TwkViewHelper::TabChooser chooser;
    return chooser;
}

// Without the tab chooser only its browse row is left: a folder of the file system.
std::optional<TwkTabChoice> BrowseOnly(QWidget* owner)
{
    const std::optional<std::string> path =
        platform::ui::PickFolder(owner, QString::fromStdU16String(TwkViewHelper::kBrowseTitle), QDir::homePath());
    // A cancelled picker and an empty path both count as no choice, so an address made here has a
    // path behind its scheme.
    if (!path || path->empty()) return std::nullopt;
    TwkTabChoice choice;
    choice.address = util::MakeAddress(u"fs", platform::Utf8ToUtf16(*path));
    return choice;
}

}  // namespace

void TwkViewHelper::SetPaneBroadcaster(PaneBroadcaster broadcaster) { Panes() = std::move(broadcaster); }

void TwkViewHelper::SetTabChooser(TabChooser chooser) { Chooser() = std::move(chooser); }

// Each call restarts the delay, so a burst of focus changes ends in one report,
// kFocusReportDelayMs after the last of them.
void TwkViewHelper::ScheduleFocusReport()
{
    if (!view) return;
    if (focusTimer) view->KillTimer(focusTimer);
    focusTimer = view->SetTimer(kFocusTimerId, kFocusReportDelayMs);
}

// Returns false for a timer that is not the focus timer, so the caller can tell that it was not
// handled.
bool TwkViewHelper::OnTimer(uintptr_t timerId)
{
    if (focusTimer == 0 || timerId != focusTimer) return false;
    if (view) view->KillTimer(focusTimer);
    // Cleared before the report: a receiver that schedules another one stores a new timer id,
    // which clearing afterwards would lose.
    focusTimer = 0;
    NotifyFocusChanged();
    return true;
}

TwkXItem* TwkViewHelper::GetFocusItem()
{
    // Raised before the focus fields are read, so what a handler sets in them counts for this very
    // call.
    Raise(cEventViewHelperQueryFocus);
    if (!hasFocusItem) return nullptr;
    libqz::qzRefPtr<TwkXFolder> folder = CurrentFolder();
    // The pointer carries a reference that the caller must adopt or release; it is null when
    // nothing has the focus.
    return folder ? folder->GetItemById(focusItemId) : nullptr;
}

// A lost focus is reported too: receivers get the address of a pointer, and that pointer may be
// null.
void TwkViewHelper::NotifyFocusChanged()
{
    auto focus = libqz::qzAdopt(GetFocusItem());
    TwkXItem* item = focus.get();
    // Receivers use the item during the send; one that keeps it takes its own reference.
    const auto lParam = reinterpret_cast<LPARAM>(&item);
    if (Panes()) Panes()(TwkMsgFocusItemChanged, lParam);
    platform::WindowHandle frame = frameWindow;
    if (!frame && viewServer && viewServer->GetMessageWindow())
        frame = viewServer->GetMessageWindow()->GetParentHandle();
    // lParam points to a local variable, so the message has to be sent and not posted: a posted
    // one would be read after this function has returned.
    if (frame) platform::SendMessage(frame, TwkMsgFocusItemChanged, 0, lParam);
}

// Returns null when the user cancels or no folder can be made for the address; otherwise the
// caller owns one reference.
TwkXFolder* TwkViewHelper::ChooseTargetFolder()
{
    QWidget* owner = dynamic_cast<QWidget*>(view);
    const std::optional<TwkTabChoice> choice = Chooser() ? Chooser()(owner) : BrowseOnly(owner);
    if (!choice) return nullptr;
    // An open tab gives its own folder object, shared.
    // The caller's reference is handed on.
    if (choice->document) return choice->document->GetFolder().Detach();
    if (choice->address.empty()) return nullptr;
    return CreateFolderForAddress(choice->address).Detach();
}

libqz::qzRefPtr<TwkXFolder> TwkViewHelper::CreateFolderForAddress(const std::u16string& address)
{
    // The helper's own factories come first and the system-wide ones stand in for them. With
    // neither, or with no factory for the address, the result is null.
    TwkFolderFactoryServer* factories = folderFactories;
    if (!factories && CoreSys()) factories = &CoreSys()->folderFactories;
    if (!factories) return nullptr;
    auto factory = libqz::qzAdopt(factories->FindFactory(address));
    return libqz::qzAdopt(factory ? factory->Create(address) : nullptr);
}

}  // namespace twk
