/*
 * Answers the bars' requests by forwarding them. Folder, address and view server are read from the
 * document, while navigation, address changes and events go to its controller. The remaining
 * requests call the functions the frame has set, at the time of the request, so the frame may set
 * or replace them after construction.
 */
#include "view/TwkDocBarHost.h"

#include "main/CTwkDoc.h"
#include "main/TwkController.h"

namespace twk {

TwkXFolder* TwkDocBarHost::GetFolder() { return document_.GetFolder(); }

std::u16string TwkDocBarHost::GetAddress() { return document_.GetAddress(); }

TwkViewServer* TwkDocBarHost::GetViewServer() { return document_.GetViewServer(); }

void TwkDocBarHost::SetAddress(const std::u16string& address) { document_.GetController().SetAddress(address); }

void TwkDocBarHost::GoBack() { document_.GetController().GoBack(); }

void TwkDocBarHost::GoForward() { document_.GetController().GoForward(); }

void TwkDocBarHost::BrowseParent() { document_.GetController().BrowseParent(); }

void TwkDocBarHost::OnEventReceive(uint32_t code, void* payload) { document_.GetController().SendEvent(code, payload); }

void TwkDocBarHost::UpdateView()
{
    // Tested first because calling an empty std::function throws std::bad_function_call; the other
    // frame functions are guarded likewise.
    if (updateView) updateView();
}

void TwkDocBarHost::Broadcast(UINT message)
{
    if (broadcast) broadcast(message);
}

void TwkDocBarHost::ShowFilterWindow()
{
    if (showFilterWindow) showFilterWindow();
}

void TwkDocBarHost::ErrMsg(const std::u16string& text)
{
    if (errMsg) errMsg(text);
}

std::optional<TwkFilterItem> TwkDocBarHost::EditFilter(QWidget* owner, const std::u16string& query, bool addToStore)
{
    return editFilter ? editFilter(owner, query, addToStore) : std::nullopt;
}

}  // namespace twk
