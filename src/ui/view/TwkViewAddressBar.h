#pragma once
// The address bar, top of the three bars above a tab's item view: the tab's current address as a
// row of part buttons (outermost part first, a small separator button between two parts, the
// current folder's part flagged) and six tool buttons (back, forward, up at the left; open address,
// add to favorites and action at the right). A click on a part opens that part's address in the
// same tab; every navigation is handed to the tab's controller.
//
// After a part click the next folder change keeps the row and only moves the current look, as long
// as the new folder's parts are the row's parts up to the clicked one; any other folder (also after
// a navigation that failed) rebuilds the row, so the bar never shows a stale address. UI thread.

#include "libqz/qzSignal.h"
#include "core/items/TwkXFolder.h"
#include "ui/view/TwkViewBar.h"

#include <QFont>

#include <string>
#include <vector>

namespace twk {

class TwkAddressPartButton;
class TwkFavoriteServer;
class TwkIconButton;
class TwkViewServer;
class TwkXBarHost;

class TwkViewAddressBar : public TwkViewBar {
    Q_OBJECT

public:
    static constexpr int kCmdBack = 415;
    static constexpr int kCmdForward = 416;
    static constexpr int kCmdUp = 417;
    static constexpr int kCmdAction = 418;
    static constexpr int kCmdOpenAddress = 487;
    static constexpr int kCmdAddFavorite = 488;
    static constexpr int kCmdFirstPart = 310;
    static constexpr int kCmdLastPart = 410;
    static constexpr int kCmdCopyAddress = 32775;
    static constexpr int kCmdFirstOpen = 33548;
    static constexpr int kCmdLastOpen = 33565;
    static constexpr int kSeparatorId = 1;
    static constexpr int kSeparatorImage = 100;
    static constexpr int kDefaultPartWidthMax = 120;

    explicit TwkViewAddressBar(QWidget* parent = nullptr);
    ~TwkViewAddressBar() override;

    void SetHost(TwkXBarHost* host) { host_ = host; }
    // Where favorites go; default: the core's store.
    void SetFavoriteStore(TwkFavoriteServer* store) { favorites_ = store; }

    // Font, tool buttons, the parts of the current folder; connects to the view server for 702.
    void OnInitialUpdate() override;
    void OnViewEvent(uint32_t code, void* payload);

    void RebuildParts();
    void LayoutButtons();
    void AddFavorite();
    void CopyAddress();

    // Part buttons and separators interleaved: the button of part i is element 2i.
    const std::vector<TwkAddressPartButton*>& PartButtons() const { return partButtons_; }
    const TwkAddressParts& Parts() const { return parts_; }
    TwkIconButton* ToolButton(int command) const;
    int PartsStart() const { return partsStart_; }
    int PendingIndex() const { return pendingIndex_; }
    const QFont& BarFont() const { return font_; }

protected:
    // The tool buttons keep their places at the ends (LayoutButtons).
    void OnSize(UINT type, int cx, int cy) override;
    // The bar font again, then the parts.
    void OnTwkMsgUpdateFonts() override;
    // The buttons' and menus' commands: parts 310-410, tools 415-418, 487, 488, 32775, 33548-33565.
    bool OnCommand(int command) override;

private:
    void OnPartClicked(size_t part);
    void ShowActionMenu();
    void ShowOpenAddressMenu();
    void CreateFont();
    void DestroyParts();
    bool KeepRowFor(const TwkAddressParts& newParts) const;

    TwkXBarHost* host_ = nullptr;
    TwkViewServer* server_ = nullptr;
    libqz::qzSignal::Handle connection_ = nullptr;
    TwkFavoriteServer* favorites_ = nullptr;
    QFont font_;

    std::vector<TwkIconButton*> toolButtons_;
    TwkAddressParts parts_;
    std::vector<TwkAddressPartButton*> partButtons_;
    int partsStart_ = 0;
    int pendingIndex_ = -1;
    // The row as it was when the part was clicked.
    TwkAddressParts pendingParts_;
};

}  // namespace twk
