/*
 * Shows one filter record in a form and writes the edited texts back to it on OK. The caller sets
 * the record and the store flag between construction and DoModal, because OnInitDialog reads both.
 * The store serves three purposes here: it fills the palette, supplies the names that OnOK checks
 * against, and optionally receives the result.
 */
#include "ui/dialog/TwkEditFilterDlg.h"

#include "core/base/TwkAppLink.h"
#include "core/sys/TwkSys.h"
#include "platform/ui/dialog_controls.h"
#include "platform/ui/ui_seam.h"
#include "ui/filter/TwkSelectFilterWnd.h"

namespace twk {

namespace {

using platform::ui::ControlKind;
using Dlg = TwkEditFilterDlg;

// After id, kind and caption, each row gives position and size. The query edit starts at 44 and is
// 220 wide, so it ends at 264, 4 short of the button column at 268. Ids must agree with the
// constants that OnInitDialog and OnCommand use.
platform::ui::DialogTemplate EditFilterTemplate()
{
    platform::ui::DialogTemplate t;
    t.id = Dlg::kTemplateId;
    t.caption = QStringLiteral("フィルター編集");
    t.w = 340;
    t.h = 155;
    t.resizable = true;
    // clang-format off
    t.controls = {
        {1109, ControlKind::Static, QStringLiteral("名前 :"), 4, 10, 36, 8, 0},
        {Dlg::kNameId, ControlKind::Edit, {}, 44, 8, 116, 12, 0},
        {1110, ControlKind::Static, QStringLiteral("ｶﾃｺﾞﾘ :"), 12, 30, 28, 8, 0},
        {Dlg::kCategoryId, ControlKind::Edit, {}, 44, 29, 116, 12, 0},
        {Dlg::kCategoryMenuId, ControlKind::Button, QStringLiteral("参照..."), 164, 28, 50, 14, 0},
        {1111, ControlKind::Static, QStringLiteral("ｸｴﾘｰ :"), 12, 48, 28, 8, 0},
        {Dlg::kQueryId, ControlKind::Edit, {}, 44, 47, 220, 52, 0},
        {Dlg::kPaletteId, ControlKind::Button, QStringLiteral("参照..."), 268, 47, 50, 14, 0},
        {Dlg::kOperatorMenuId, ControlKind::Button, QStringLiteral("演算子..."), 268, 63, 50, 14, 0},
        {Dlg::kVariableMenuId, ControlKind::Button, QStringLiteral("変数..."), 268, 79, 50, 14, 0},
        {1112, ControlKind::Static, QStringLiteral("ﾃｰﾏ :"), 12, 110, 28, 8, 0},
        {Dlg::kThemeId, ControlKind::Edit, {}, 44, 109, 116, 12, 0},
        {1114, ControlKind::EtchedLine, {}, 4, 127, 331, 1, 0},
        {IDOK, ControlKind::DefButton, QStringLiteral("OK"), 212, 135, 50, 14, 0},
        {IDCANCEL, ControlKind::Button, QStringLiteral("キャンセル"), 266, 135, 50, 14, 0},
    };
    // clang-format on
    return t;
}

}  // namespace

TwkEditFilterDlg::TwkEditFilterDlg(QWidget* parent) : TwkQueryDialog(EditFilterTemplate(), kQueryId, parent)
{
    SetRefreshPaletteOnShow(true);
    filter.kind = TwkFilterItem::kSaved;
}

bool TwkEditFilterDlg::OnInitDialog()
{
    TwkQueryDialog::OnInitDialog();
    TwkViewFilterItemList& list = Palette()->List();
    list.SetOwnNumbering(true);
    list.Clear();
    // Without a TwkSys the palette stays empty and the dialog still opens. The fixed entries are
    // left out of the palette, although OnOK does compare against their names.
    if (const TwkSys* sys = CoreSys())
        for (const TwkFilterItemServer::Item& item : sys->filters.Items())
            if (item->kind != TwkFilterItem::kFixed) list.AddItem(*item);
    // Comes after the loop so that the sections are built from the complete list.
    Palette()->BuildSections();
    // A filter that is not going into the store gets no category input. OnOK still reads the edit,
    // so a category preset by the caller is carried through.
    if (!addToStore) {
        for (int id : {kCategoryId, kCategoryMenuId})
            if (QWidget* control = GetDlgItem(id)) control->setEnabled(false);
    }
    SetEditText(kNameId, filter.name);
    SetEditText(kCategoryId, filter.category);
    SetEditText(kQueryId, filter.query);
    SetEditText(kThemeId, filter.theme);
    return true;
}

bool TwkEditFilterDlg::OnCommand(int id)
{
    switch (id) {
    case kCategoryMenuId: ShowCategoryMenu(kCategoryId); return true;
    case kPaletteId: ShowPalette(); return true;
    case kOperatorMenuId: ShowOperatorMenu(); return true;
    case kVariableMenuId: ShowVariableMenu(); return true;
    default: return TwkQueryDialog::OnCommand(id);
    }
}

void TwkEditFilterDlg::OnOK()
{
    const std::u16string name = EditText(kNameId);
    TwkSys* sys = CoreSys();
    // The check runs whether or not the filter will be stored. It compares exactly, so "abc" and
    // "ABC" count as different names.
    if (sys)
        for (const TwkFilterItemServer::Item& item : sys->filters.Items())
            if (item->name == name) {
                platform::ui::ShowMessageBox(this, QStringLiteral("既に同じ名前のフィルターが存在します。"),
                                             QStringLiteral("お知らせ"), MB_OK | MB_ICONINFORMATION);
                // Returns before the record is touched and before the base OnOK, so a refused name
                // leaves the caller's preset values in place.
                return;
            }
    filter.name = name;
    filter.category = EditText(kCategoryId);
    filter.query = EditText(kQueryId);
    filter.theme = EditText(kThemeId);
    filter.kind = TwkFilterItem::kSaved;
    if (addToStore && sys) {
        sys->filters.Add(filter);
        sys->filters.SetDirty();
    }
    TwkQueryDialog::OnOK();
}

std::optional<TwkFilterItem> RunEditFilterDlg(QWidget* owner, const std::u16string& query, bool addToStore)
{
    TwkEditFilterDlg dlg(owner);
    // An empty query keeps the value the record was constructed with.
    if (!query.empty()) dlg.filter.query = query;
    dlg.addToStore = addToStore;
    // Any result other than IDOK counts as cancelled.
    if (dlg.DoModal() != IDOK) return std::nullopt;
    return dlg.filter;
}

}  // namespace twk
