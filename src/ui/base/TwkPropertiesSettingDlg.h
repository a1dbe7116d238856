#pragma once
// The property-pane setting dialog: the list of property keys the property pane shows, one key per
// line, with a menu of every key of the property schema. The caller sets `text` (lines separated by
// "\r\n"), runs the dialog and reads `text` after IDOK; Cancel leaves it as it was.

#include "ui/base/TwkAnchoredDialog.h"

#include <string>

namespace twk {

class TwkPropertiesSettingDlg : public TwkAnchoredDialog {
public:
    static constexpr int kTemplateId = 486;
    static constexpr int kBrowseId = 1182;
    static constexpr int kEditId = 1183;

    explicit TwkPropertiesSettingDlg(QWidget* parent = nullptr);

    std::u16string text;

    bool OnInitDialog() override;
    void OnOK() override;
    bool OnCommand(int id) override;
    // A schema row chosen from the menu of "参照": rows 1 to 100 put their key in place of the
    // edit's selection, at the caret; other ids change nothing.
    void OnKeyChosen(int rowId);
};

}  // namespace twk
