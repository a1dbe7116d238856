#pragma once
// The smart-tag manager: edits the smart tags of the smart-tag store on a working copy (row i of
// the list shows entry i). A tag's query must parse: "新規" and "更新" refuse one that does not,
// with the parser's verdict, and leave the working copy as it was. OK compiles every entry and
// publishes the whole new list at once (readers on worker threads see the old list or the new
// one, never a half-filled one) and marks the store changed; Cancel leaves the store untouched.
// The palette keeps the filter store's ids, so dropped filters are looked up in the store.

#include "ui/dialog/TwkQueryDialog.h"

#include <string>
#include <vector>

namespace platform::ui {
class ReportList;
}

namespace twk {

class TwkManageSmartTagDlg : public TwkQueryDialog {
public:
    static constexpr int kTemplateId = 472;
    static constexpr int kListId = 1131;
    static constexpr int kNameId = 1127;
    static constexpr int kNewId = 1122;
    static constexpr int kDeleteId = 1123;
    static constexpr int kUpdateId = 1124;
    static constexpr int kQueryId = 1118;
    static constexpr int kPaletteId = 1119;
    static constexpr int kOperatorMenuId = 1120;
    static constexpr int kVariableMenuId = 1121;
    static constexpr int kThemeId = 1125;
    static constexpr const char16_t* kRectKey = u"smarttag.manage.dialog.rect";

    struct Entry {
        std::u16string name;
        std::u16string query;
        std::u16string theme;
    };

    explicit TwkManageSmartTagDlg(QWidget* parent = nullptr);
    ~TwkManageSmartTagDlg() override;

    bool OnInitDialog() override;
    void OnOK() override;
    bool OnCommand(int id) override;
    void OnDestroy() override;

    void OnItemChanged(int row);
    void OnNew();
    void OnDelete();
    void OnUpdate();

    platform::ui::ReportList* List() const;
    const std::vector<Entry>& Working() const { return working_; }

private:
    // False (after saying so) when the query edit's text does not parse.
    bool CheckQuery();
    int Find(const std::u16string& name) const;

    std::vector<Entry> working_;
};

// Runs the smart-tag manager modally over the owner: IDOK when the user confirmed (the store holds
// the new list and is marked changed), else IDCANCEL.
int RunManageSmartTagDlg(QWidget* owner);

}  // namespace twk
