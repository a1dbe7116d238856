#pragma once
// The filter manager: edits the user's filters of the filter store on a working copy, the palette's
// own item list (row i of the list shows item i, numbered by the list itself so that filters made
// here can be dropped onto the query before they are stored). OK empties the store, puts back the
// four fixed entries (ids 1-4) and then the working copy in list order (ids 5 onward): every
// holder of a filter id learns of the new numbering through the filters broadcast that follows.
// Cancel leaves the store as it was. Names are compared exactly; only the working copy is checked,
// so a filter may take the name of a fixed entry here.

#include "ui/dialog/TwkQueryDialog.h"

namespace platform::ui {
class ReportList;
}

namespace twk {

class TwkViewFilterItemList;

class TwkManageFilterDlg : public TwkQueryDialog {
public:
    static constexpr int kTemplateId = 471;
    static constexpr int kListId = 1113;
    static constexpr int kNameId = 1108;
    static constexpr int kNewId = 1103;
    static constexpr int kDeleteId = 1104;
    static constexpr int kUpdateId = 1117;
    static constexpr int kCategoryId = 1101;
    static constexpr int kCategoryMenuId = 1102;
    static constexpr int kQueryId = 1105;
    static constexpr int kPaletteId = 1116;
    static constexpr int kOperatorMenuId = 1115;
    static constexpr int kVariableMenuId = 1106;
    static constexpr int kThemeId = 1107;
    static constexpr const char16_t* kRectKey = u"filter.manage.dialog.rect";

    explicit TwkManageFilterDlg(QWidget* parent = nullptr);
    ~TwkManageFilterDlg() override;

    bool OnInitDialog() override;
    void OnOK() override;
    bool OnCommand(int id) override;
    void OnDestroy() override;

    // The row became the current one: the edits show its filter.
    void OnItemChanged(int row);
    void OnNew();
    void OnDelete();
    void OnUpdate();

    platform::ui::ReportList* List() const;
    // The working copy.
    TwkViewFilterItemList& Working() const;

private:
    void RefreshPalette();
};

// Runs the filter manager modally over the owner: IDOK when the user confirmed (the filter store
// holds the new list and is marked changed), else IDCANCEL.
int RunManageFilterDlg(QWidget* owner);

}  // namespace twk
