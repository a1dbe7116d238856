#pragma once
// The tab's answers to its bars over the tab's document (CTwkDoc): the current folder and address,
// the view server and the controller's navigation come from the document; what belongs to the
// tab's frame and the main frame (switching the view, broadcasts, the filter window, the error box
// and the filter editor) is handed in by the frame as functions. One per tab, living as long as the
// bars. UI thread only.

#include "view/TwkXBarHost.h"

#include <functional>

namespace twk {

class CTwkDoc;

class TwkDocBarHost : public TwkXBarHost {
public:
    using EditFilterFn = std::function<std::optional<TwkFilterItem>(QWidget* owner, const std::u16string& query, bool addToStore)>;

    explicit TwkDocBarHost(CTwkDoc& document) : document_(document) {}

    // The frame's parts; an unset one does nothing (the editor answers "cancelled").
    std::function<void()> updateView;
    std::function<void(UINT message)> broadcast;
    std::function<void()> showFilterWindow;
    std::function<void(const std::u16string& text)> errMsg;
    EditFilterFn editFilter;

    TwkXFolder* GetFolder() override;
    std::u16string GetAddress() override;
    TwkViewServer* GetViewServer() override;
    void SetAddress(const std::u16string& address) override;
    void GoBack() override;
    void GoForward() override;
    void BrowseParent() override;
    void OnEventReceive(uint32_t code, void* payload) override;
    void UpdateView() override;
    void Broadcast(UINT message) override;
    void ShowFilterWindow() override;
    void ErrMsg(const std::u16string& text) override;
    std::optional<TwkFilterItem> EditFilter(QWidget* owner, const std::u16string& query, bool addToStore) override;

private:
    CTwkDoc& document_;
};

}  // namespace twk
