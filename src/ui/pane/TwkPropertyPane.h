#pragma once
// The property pane: the values of the item that has the focus in a view, one row per configured
// key, grouped under configured headings, in a two-column grid without a header.
//
// The items text (twk.pane.property.items) lists the groups and keys, lines separated by line
// feeds: leading blanks and asterisks are skipped, and a line that had an asterisk among them
// starts a group named by the rest of it; any other line names a key of the open group. Blanks
// are trimmed from both ends, empty lines and keys before the first group are ignored.
//
// Values come from the query road; a value that needs background work shows "調査中" until a
// refresh finds it. The item's query-finish events (201, on worker threads) post cMsgNotify with
// wParam 1 to the pane's window, which starts timer 2 (1000 ms) unless it runs; a tick refreshes
// once. So results that keep arriving refresh the grid at most once a second. While a refresh
// leaves a value pending the timer is kept running, so a value whose query ends without an event
// (taken out of the queue, cancelled) is asked again rather than shown as pending for good.
//
// The slot holds the pane's window handle and a shared flag, never the pane: a worker that raises
// after the pane let go of the item posts to a window that is gone, which drops the post.
//
// Messages (each answers 0): 32789 a new focused item (lParam points to a variable holding it, or
// null); 32769 wParam 0 refresh now, 1 start the timer; 32799 the items text is stored; 32780
// colours; 32802 font; 32801 nothing. Commands of the tool bar: 154 expand every group, 151
// grouped or alphabetical order, 32998 the setting dialog for the items text.

#include "libqz/qzRefPtr.h"
#include "libqz/qzSignal.h"
#include "platform/window/wnd.h"

#include <QColor>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace twk {

class TwkXItem;

struct TwkPropertyGroup {
    std::u16string name;
    std::vector<std::u16string> keys;
    bool operator==(const TwkPropertyGroup&) const = default;
};

// The groups and keys of an items text.
std::vector<TwkPropertyGroup> ParsePropertyItems(std::u16string_view text);

class TwkPropertyPane : public QWidget, public platform::Wnd {
    Q_OBJECT

public:
    static constexpr const char16_t* kItemsKey = u"twk.pane.property.items";
    static constexpr const char16_t* kPendingText = u"調査中";
    static constexpr UINT kCmdExpandAll = 154;
    static constexpr UINT kCmdAlphabetic = 151;
    static constexpr UINT kCmdEditItems = 32998;
    static constexpr uintptr_t kRefreshTimer = 2;
    static constexpr unsigned kRefreshMs = 1000;

    // One group "標準" with seven file keys.
    static std::u16string DefaultItemsText();

    // The grid's colours: background and text, group background and text, description
    // background and text, line.
    struct GridColors {
        QColor back, text, groupBack, groupText, descriptionBack, descriptionText, line;
        bool operator==(const GridColors&) const = default;
    };

    // What a query answered means for a row: pending ("調査中"), a formatted text, keep what the row
    // shows (a value no column provider formats), or empty.
    struct Shown {
        enum Kind { kPending,
                    kText,
                    kKeep,
                    kEmpty } kind = kEmpty;
        std::u16string text;
    };
    // Asks the item for the key (a background job may be queued for it).
    static Shown ValueOf(TwkXItem* item, const std::u16string& key);

    explicit TwkPropertyPane(QWidget* parent = nullptr);
    ~TwkPropertyPane() override;

    // ---- Handlers
    void OnFocusItemChanged(TwkXItem* item);
    void OnCommand(UINT id);
    void RefreshValues();
    // Builds the grid from the items text; every value empty until the next refresh.
    void BuildGrid();
    void UpdateColors();
    void UpdateFont();
    void OnTimer(uintptr_t id) override;

    // ---- State
    const std::u16string& ItemsText() const { return itemsText_; }
    void SetItemsText(std::u16string text) { itemsText_ = std::move(text); }
    TwkXItem* HeldItem() const { return item_.get(); }
    bool IsPending() const { return pending_->load(); }
    bool IsAlphabetic() const { return alphabetic_; }
    // Refreshes run so far.
    uint64_t RefreshCount() const { return refreshes_; }
    QTreeWidget* Grid() const { return grid_; }
    QToolBar* ToolBar() const { return toolBar_; }
    // The grid's captions and values, in the order shown (group headings with an empty value).
    std::vector<std::pair<QString, QString>> ShownRows() const;
    GridColors Colors() const { return colors_; }
    GridColors DefaultColors() const { return defaults_; }

protected:
    bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    struct Property {
        std::u16string key;
        QString caption;
        QString value;
        QTreeWidgetItem* cell = nullptr;
    };
    struct Group {
        QString name;
        std::vector<Property> properties;
        QTreeWidgetItem* cell = nullptr;
    };
    // Puts the rows into the grid in the current order.
    void ShowRows();
    void SetValue(Property& property, const QString& value);
    void ReleaseItem();
    void EditItemsText();
    void StartTimer();

    QToolBar* toolBar_ = nullptr;
    QAction* alphabeticAction_ = nullptr;
    QTreeWidget* grid_ = nullptr;
    std::u16string itemsText_;
    std::vector<Group> groups_;
    bool alphabetic_ = false;
    libqz::qzRefPtr<TwkXItem> item_;
    libqz::qzSignal::Handle connection_ = nullptr;
    bool timerRunning_ = false;
    // Read by the item's slot on worker threads.
    std::shared_ptr<std::atomic<bool>> pending_ = std::make_shared<std::atomic<bool>>(false);
    // A wParam-1 post on its way: the slot posts no second one meanwhile.
    std::shared_ptr<std::atomic<bool>> posted_ = std::make_shared<std::atomic<bool>>(false);
    uint64_t refreshes_ = 0;
    GridColors defaults_;
    GridColors colors_;
};

}  // namespace twk
