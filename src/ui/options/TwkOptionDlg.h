#pragma once
// The options dialog: a tree of topics at the left and one option page at a time beside it.
//
// Every page exists from initialisation on, as a hidden child, and has read its keys then; the
// dialog places the page of the selected node into its page area (1199), collecting the page it
// leaves (32796) and telling the new one it shows (32795). A group node shows no page. OK collects
// the shown page, sends 32797 to every page in slot order (each writes its keys, so keys that were
// absent are written with their defaults), updates the core's cached switches and ends with IDOK;
// Cancel, Escape and the close box store nothing. The dialog saves no file: the store is written at
// shut-down.
//
// The caller announces TwkMsgUpdateOptions (32801) after OK, so panes and views read their keys
// again.

#include "ui/base/TwkAnchoredDialog.h"

#include <array>
#include <functional>
#include <memory>

class QTreeWidgetItem;

namespace twk {

class TwkOptionPage;

class TwkOptionDlg : public TwkAnchoredDialog {
public:
    static constexpr int kTemplateId = 548;
    static constexpr int kTreeId = 1198;
    static constexpr int kPageAreaId = 1199;
    static constexpr int kLineId = 1200;
    static constexpr int kSlotCount = 29;

    // One node of the tree: its text, the slot of its parent (-1: the root) and how its page is
    // made (none for a group node, and for pages this program does not have).
    struct Slot {
        const char16_t* text;
        int parent;
        std::function<TwkOptionPage*(QWidget* parent)> create;
    };
    static const std::array<Slot, kSlotCount>& Slots();

    explicit TwkOptionDlg(QWidget* parent = nullptr);
    ~TwkOptionDlg() override;

    bool OnInitDialog() override;
    void OnOK() override;
    void OnSize(int width, int height) override;

    // Shows the page (null: none), collecting and hiding the one shown before.
    void ShowPage(TwkOptionPage* page);
    // The tree's current node changed: the node's page is shown; a node that is not one of the
    // dialog's shows the General page.
    void OnTreeSelChanged(QTreeWidgetItem* item);

    TwkOptionPage* Page(int slot) const;
    TwkOptionPage* CurrentPage() const { return current_; }
    QTreeWidgetItem* Node(int slot) const;

private:
    std::array<std::unique_ptr<TwkOptionPage>, kSlotCount> pages_;
    std::array<QTreeWidgetItem*, kSlotCount> nodes_{};
    TwkOptionPage* current_ = nullptr;
};

// The options command: runs the dialog modally through the dialog seam. True when it ended with OK
// (the pages stored); the caller then broadcasts TwkMsgUpdateOptions.
bool RunOptionDialog(QWidget* parent);

}  // namespace twk
