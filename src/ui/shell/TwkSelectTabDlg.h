#pragma once
// The tab chooser: lists the open tabs (title and folder path), optionally with a last row that
// browses for any folder, and returns the chosen tabs or the chosen folder's address. The go-to-tab
// command switches to the first result; the views take it as the destination of copy, move and
// unpack.
//
// Choosing the browse row always goes through the folder picker (a double-click or OK on it): a
// result for the browse row without a chosen folder would carry neither a tab nor an address.

#include "ui/base/TwkAnchoredDialog.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {
class ReportList;
}

namespace twk {

class CTwkDoc;

class TwkSelectTabDlg : public TwkAnchoredDialog {
public:
    static constexpr int kTemplateId = 467;
    static constexpr int kListId = 1074;
    static constexpr int kKindTab = 0;
    static constexpr int kKindBrowse = 3;
    static constexpr const char16_t* kRectKey = u"twk.dialog.select.tab.rect";

    struct Item {
        int32_t kind = kKindTab;
        std::u16string title;         // column "名前"
        std::u16string path;          // column "パス"
        CTwkDoc* document = nullptr;  // not referenced; none for the browse row
        std::u16string address;       // empty in the dialog's own rows
    };
    struct Result {
        CTwkDoc* document = nullptr;  // the chosen tab's document, or none
        std::u16string address;       // empty for a tab; the chosen folder's address for the browse row
    };

    explicit TwkSelectTabDlg(QWidget* parent = nullptr);
    ~TwkSelectTabDlg() override;

    bool checkBoxes = false;
    bool singleSelect = false;
    bool browseRow = false;
    std::vector<Result> results;

    bool OnInitDialog() override;
    void OnOK() override;
    void OnDestroy() override;
    // A double-click on the row (its index in display order).
    void OnRowDoubleClick(int row);
    // A click on the column heading.
    void OnHeaderClick(int column);

    platform::ui::ReportList* List() const;
    // The row's record, or null.
    const Item* RowItem(int row) const;
    int SortColumn() const { return sortColumn_; }
    bool SortAscending() const { return sortAscending_; }

private:
    void AddRow(std::shared_ptr<Item> item);
    void SizeColumns();
    void SortRows();
    // The folder picker for the browse row: true when a folder was chosen and its result appended.
    bool BrowseForFolder();

    std::vector<std::shared_ptr<Item>> items_;
    int32_t sortColumn_ = 0;
    bool sortAscending_ = true;
    bool sorted_ = false;  // no heading clicked yet: the first click sorts ascending
};

}  // namespace twk
