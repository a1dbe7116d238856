#pragma once
// The two small dialogs that ask for one value: a folder path with a browse button, and one line
// of text or one number. The caller sets the fields (the caption is the prompt), runs the dialog
// and reads the fields after IDOK; Cancel leaves them as they were.

#include "ui/base/TwkAnchoredDialog.h"

#include <cstdint>
#include <string>

namespace twk {

class TwkSimpleInputFolderDlg : public TwkAnchoredDialog {
public:
    static constexpr int kTemplateId = 427;
    static constexpr int kEditId = 1000;

    explicit TwkSimpleInputFolderDlg(QWidget* parent = nullptr);

    std::u16string caption;
    std::u16string folder;

    bool OnInitDialog() override;
    void OnOK() override;
};

class TwkSimpleInputTextDlg : public TwkAnchoredDialog {
public:
    static constexpr int kTemplateId = 426;
    static constexpr int kEditId = 1000;

    explicit TwkSimpleInputTextDlg(QWidget* parent = nullptr);

    std::u16string caption;
    std::u16string text;
    int32_t number = 0;
    bool numeric = false;  // true: the edit takes digits and edits `number`

    bool OnInitDialog() override;
    void OnOK() override;
};

}  // namespace twk
