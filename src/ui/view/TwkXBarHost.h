#pragma once
// What the three bars above a tab's item view (address, filter and control bar) use of their tab:
// the tab's document (current folder and address), its controller's navigation, its view server,
// the tab's frame and the main frame, and the dialogs they open. The tab's frame answers it; tests
// answer it with a recorder. UI thread only.
//
// The view server must outlive the bars: they disconnect from its signal (and the filter bar stops
// being its filter-text source) when they are destroyed, so the frame destroys the bars first.

#include "libqz/qzRefPtr.h"
#include "platform/base/win_types.h"
#include "core/settings/TwkFilterItemServer.h"

#include <cstdint>
#include <optional>
#include <string>

class QWidget;

namespace twk {

class TwkViewServer;
class TwkXFolder;

class TwkXBarHost {
public:
    virtual ~TwkXBarHost() = default;

    // The document: the current folder (null for none), its address.
    virtual libqz::qzRefPtr<TwkXFolder> GetFolder() = 0;
    virtual std::u16string GetAddress() = 0;
    // The tab's view server (null before the frame made it).
    virtual TwkViewServer* GetViewServer() = 0;

    // The controller: store the address as pending and post the address message to its window.
    virtual void SetAddress(const std::u16string& address) = 0;
    virtual void GoBack() = 0;
    virtual void GoForward() = 0;
    virtual void BrowseParent() = 0;
    // The controller's event receiver (the filter bar hands it 615).
    virtual void OnEventReceive(uint32_t code, void* payload) = 0;

    // The tab's frame switches to the view its view server names.
    virtual void UpdateView() = 0;
    // The main frame: send the message to every pane and view; show the select-filter window.
    virtual void Broadcast(UINT message) = 0;
    virtual void ShowFilterWindow() = 0;
    // The application's error box (the text is logged too).
    virtual void ErrMsg(const std::u16string& text) = 0;
    // The filter editor, modal: its query preset when not empty; with addToStore OK also saves a
    // copy in the filter store. The filter it made (kind 1), nothing when cancelled.
    virtual std::optional<TwkFilterItem> EditFilter(QWidget* owner, const std::u16string& query, bool addToStore) = 0;
};

}  // namespace twk
