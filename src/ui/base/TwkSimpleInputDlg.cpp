/*
 * Two one-value dialogs share a template, an anchor table and a selection helper; they differ in
 * the kind of edit and in the fields they fill. Opening copies the caller's fields into the title
 * and the edit and selects the content, so that typing replaces it. OK reads the edit back first
 * and then calls the base class.
 */
#include "ui/base/TwkSimpleInputDlg.h"

#include "platform/text/qstring.h"
#include "platform/ui/dialog_controls.h"

#include <QLineEdit>

namespace twk {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

// Right and bottom together keep the buttons at a fixed distance from the lower right corner,
// while the edit only grows wider.
constexpr uint32_t kFollowCorner = libqz::qzDialogAnchor::kMoveRight | libqz::qzDialogAnchor::kMoveBottom;

// Both templates carry no caption: the caller's prompt becomes the title.
DialogTemplate InputTemplate(int id, ControlKind editKind)
{
    DialogTemplate t;
    t.id = id;
    t.w = 240;
    t.h = 46;
    t.resizable = true;
    // The edit's id 1000 has to agree with kEditId of both classes and with the anchor table
    // below.
    t.controls = {
        {1000, editKind, {}, 7, 7, 226, 14, 0},
        {IDOK, ControlKind::DefButton, QStringLiteral("OK"), 129, 26, 50, 14, 0},
        {IDCANCEL, ControlKind::Button, QStringLiteral("キャンセル"), 183, 26, 50, 14, 0},
    };
    return t;
}

void SelectAllAndFocus(QWidget* control)
{
    // The cast gives null for a null control as well, so callers may pass a failed lookup.
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->selectAll();
        edit->setFocus();
    }
}

const std::vector<std::pair<int, uint32_t>> kAnchors = {
    {1000, libqz::qzDialogAnchor::kStretchRight},
    {IDOK, kFollowCorner},
    {IDCANCEL, kFollowCorner},
};

}  // namespace

TwkSimpleInputFolderDlg::TwkSimpleInputFolderDlg(QWidget* parent)
    : TwkAnchoredDialog(InputTemplate(kTemplateId, ControlKind::BrowseEdit), parent)
{
}

bool TwkSimpleInputFolderDlg::OnInitDialog()
{
    AnchorControls(kAnchors);
    auto* edit = GetDlgItemAs<platform::ui::BrowseEdit>(kEditId);
    if (edit) {
        edit->setText(platform::ToQString(folder));
        edit->SetBrowseTitle(QStringLiteral("フォルダを選択してください"));
    }
    setWindowTitle(platform::ToQString(caption));
    SelectAllAndFocus(edit);
    return false;
}

void TwkSimpleInputFolderDlg::OnOK()
{
    folder = platform::FromQString(GetDlgItemText(kEditId));
    TwkAnchoredDialog::OnOK();
}

TwkSimpleInputTextDlg::TwkSimpleInputTextDlg(QWidget* parent)
    : TwkAnchoredDialog(InputTemplate(kTemplateId, ControlKind::Edit), parent)
{
}

bool TwkSimpleInputTextDlg::OnInitDialog()
{
    AnchorControls(kAnchors);
    setWindowTitle(platform::ToQString(caption));
    auto* edit = GetDlgItemAs<QLineEdit>(kEditId);
    if (edit && numeric) {
        // Typing takes digits only; the number itself is shown with its sign.
        platform::ui::SetDigitsOnly(edit);
        SetDlgItemInt(kEditId, number);
    } else if (edit) {
        edit->setText(platform::ToQString(text));
    }
    SelectAllAndFocus(edit);
    return false;
}

void TwkSimpleInputTextDlg::OnOK()
{
    // Only the field that was shown is written; the other keeps the caller's value.
    if (numeric) number = GetDlgItemInt(kEditId);
    else text = platform::FromQString(GetDlgItemText(kEditId));
    TwkAnchoredDialog::OnOK();
}

}  // namespace twk
