#pragma once
// The tag dialog: the manual tags of the selected items as one blank-separated text, with a menu of
// every tag word already in use. The caller sets `tags`, runs the dialog and reads `tags` after
// IDOK; Cancel leaves it as it was. Line breaks in the text are "\r\n".

#include "ui/base/TwkAnchoredDialog.h"

#include <string>
#include <string_view>
#include <vector>

namespace twk {

class TwkTagDlg : public TwkAnchoredDialog {
public:
    static constexpr int kTemplateId = 482;
    static constexpr int kEditId = 1176;
    static constexpr int kBrowseId = 1174;
    static constexpr int kClearId = 1175;

    explicit TwkTagDlg(QWidget* parent = nullptr);

    std::u16string tags;
    // The tag words in use, filled at start from the file-information store.
    std::vector<std::u16string> tagWords;

    // The text with the word added: unchanged when a blank-separated token of it is the word (line
    // breaks do not separate); otherwise white space is trimmed from both ends and a blank and the
    // word are appended, so an empty text becomes a blank followed by the word.
    static std::u16string AddWord(std::u16string_view text, std::u16string_view word);

    bool OnInitDialog() override;
    void OnOK() override;
    bool OnCommand(int id) override;
    // A word chosen from the menu of "参照".
    void OnWordChosen(const std::u16string& word);

private:
    std::u16string EditText() const;
    void SetEditText(const std::u16string& text);
};

}  // namespace twk
