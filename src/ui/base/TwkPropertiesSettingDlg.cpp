/*
 * Edits a multi-line text and inserts keys from a menu built out of the property schema's tree.
 * Opening copies the text into the edit with plain line feeds, and OK copies the edit back with
 * "\r\n" line ends; no other path writes the field. The browse button builds the menu, runs it and
 * hands the chosen row number to OnKeyChosen, which looks up the key and inserts it.
 */
#include "ui/base/TwkPropertiesSettingDlg.h"

#include "core/base/TwkAppLink.h"
#include "core/base/TwkPropertySchema.h"
#include "core/sys/TwkSys.h"
#include "platform/text/qstring.h"
#include "platform/ui/dialog_controls.h"
#include "platform/ui/ui_seam.h"
#include "ui/base/TwkMenuBuilder.h"

#include <QCursor>
#include <QMenu>
#include <QPlainTextEdit>

namespace twk {

namespace {

using platform::ui::ControlKind;

platform::ui::DialogTemplate SettingTemplate()
{
    platform::ui::DialogTemplate t;
    t.id = TwkPropertiesSettingDlg::kTemplateId;
    t.caption = QStringLiteral("プロパティ設定");
    t.w = 220;
    t.h = 180;
    t.resizable = true;
    t.controls = {
        {TwkPropertiesSettingDlg::kBrowseId, ControlKind::Button, QStringLiteral("参照"), 7, 7, 50, 14, 0},
        {TwkPropertiesSettingDlg::kEditId, ControlKind::Edit, {}, 7, 25, 206, 130, platform::ui::kMultiLine | platform::ui::kWantReturn},
        {IDOK, ControlKind::DefButton, QStringLiteral("OK"), 109, 159, 50, 14, 0},
        {IDCANCEL, ControlKind::Button, QStringLiteral("キャンセル"), 163, 159, 50, 14, 0},
    };
    return t;
}

// The schema's key tree: the core's, or one of our own while no core is started.
const TwkPropertySchema& Schema()
{
    // A core whose tree is still empty does not count either, because its menu would hold no keys.
    if (CoreSys() && CoreSys()->propertySchema.GetRoot()->firstChild) return CoreSys()->propertySchema;
    // Both objects are static, so the tree is built once, on the first call that gets here, and
    // the returned reference stays valid.
    static TwkPropertySchema own;
    static const bool built = own.BuildTree();
    (void)built;
    return own;
}

// The search goes on behind the inserted text. Otherwise replacing "\n" by "\r\n" would find its
// own line feed again and never end. An empty search text must not be passed, since it matches at
// every position.
std::u16string Replaced(std::u16string text, std::u16string_view from, std::u16string_view to)
{
    for (size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

TwkPropertiesSettingDlg::TwkPropertiesSettingDlg(QWidget* parent) : TwkAnchoredDialog(SettingTemplate(), parent) {}

bool TwkPropertiesSettingDlg::OnInitDialog()
{
    AnchorControls({{kEditId, libqz::qzDialogAnchor::kStretchRight | libqz::qzDialogAnchor::kStretchBottom},
                    {IDOK, libqz::qzDialogAnchor::kMoveBottom},
                    {IDCANCEL, libqz::qzDialogAnchor::kMoveBottom}});
    // The edit shows line feeds; the field carries "\r\n" as the system's edit gives it.
    SetDlgItemText(kEditId, platform::ToQString(Replaced(text, u"\r\n", u"\n")));
    if (QWidget* edit = GetDlgItem(kEditId)) edit->setFocus();
    return false;
}

bool TwkPropertiesSettingDlg::OnCommand(int id)
{
    if (id != kBrowseId) return TwkAnchoredDialog::OnCommand(id);
    TwkMenuEntry root;
    TwkPropertySchema::BuildMenu(Schema().GetRoot(), root);
    QMenu menu(this);
    FillMenu(menu, root);
    // Without a chosen action the id is 0, which OnKeyChosen ignores.
    OnKeyChosen(MenuCommandId(platform::ui::RunMenu(menu, QCursor::pos())));
    return true;
}

void TwkPropertiesSettingDlg::OnKeyChosen(int rowId)
{
    if (rowId < 1 || rowId > 100) return;
    const TwkPropertyDefinition* row = TwkPropertySchema::GetAt(rowId);
    auto* edit = GetDlgItemAs<QPlainTextEdit>(kEditId);
    if (!row || !edit) return;
    edit->insertPlainText(platform::ToQString(row->key));
}

void TwkPropertiesSettingDlg::OnOK()
{
    text = Replaced(platform::FromQString(GetDlgItemText(kEditId)), u"\n", u"\r\n");
    TwkAnchoredDialog::OnOK();
}

}  // namespace twk
