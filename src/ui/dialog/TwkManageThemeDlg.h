#pragma once
// The theme manager: edits the entries of the theme store (a dotted name, foreground and
// background colours, a blend mode and a transparency) on a working copy, row i of the list showing
// entry i. "新規 / 更新" changes the entry of the name in the name edit in place, or appends a new
// one; the transparency is limited to 100. OK empties the store and sets every entry of the
// working copy into it, so the store holds exactly the dialog's entries, sorted by name; Cancel
// leaves the store as it was.

#include "core/sys/TwkThemeServer.h"
#include "ui/base/TwkAnchoredDialog.h"

#include <vector>

namespace twk {

class TwkColorButton;
class TwkThemeListCtrl;

class TwkManageThemeDlg : public TwkAnchoredDialog {
public:
    static constexpr int kTemplateId = 470;
    static constexpr int kListId = 1093;
    static constexpr int kNameId = 1096;
    static constexpr int kNewOrUpdateId = 1098;
    static constexpr int kDeleteId = 1100;
    static constexpr int kForeId = 1087;
    static constexpr int kBackId = 1088;
    static constexpr int kModeReplaceId = 1089;   // "標準"
    static constexpr int kModeBlendId = 1090;     // "半透明"
    static constexpr int kModeAddId = 1091;       // "加算"
    static constexpr int kModeSubtractId = 1095;  // "減算"
    static constexpr int kTransparencyId = 1092;
    static constexpr int kMaxTransparency = 100;
    static constexpr const char16_t* kRectKey = u"theme.manage.dialog.rect";

    explicit TwkManageThemeDlg(QWidget* parent = nullptr);
    ~TwkManageThemeDlg() override;

    bool OnInitDialog() override;
    void OnOK() override;
    bool OnCommand(int id) override;
    void OnSize(int width, int height) override;
    void OnDestroy() override;

    // The row became the current one: the edits, buttons and mode show its entry.
    void OnItemChanged(int row);
    // A click on one of the four mode buttons.
    void OnModeClicked();
    void OnNewOrUpdate();
    void OnDelete();

    TwkThemeListCtrl* List() const;
    TwkColorButton* ForeButton() const;
    TwkColorButton* BackButton() const;
    const std::vector<TwkThemeEntry>& Working() const { return working_; }

private:
    void AddRow(const TwkThemeEntry& entry);
    void EnableTransparency();
    void SizeColumns();

    std::vector<TwkThemeEntry> working_;
};

// Runs the theme manager modally over the owner: IDOK when the user confirmed (the theme store holds
// the new entries and is marked changed), else IDCANCEL.
int RunManageThemeDlg(QWidget* owner);

}  // namespace twk
