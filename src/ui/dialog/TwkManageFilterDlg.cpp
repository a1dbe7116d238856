/*
 * Loads the store's editable filters into the palette's item list, mirrors them as rows of a
 * report list, and writes them back as a whole on OK. Selecting a row copies its filter into the
 * edits. Delete and update then look up the name standing in the edits, not the selected row.
 * Every handler that adds or removes a filter changes item and row together, because one index
 * serves both.
 */
#include "ui/dialog/TwkManageFilterDlg.h"

#include "core/base/TwkAppLink.h"
#include "core/sys/TwkSys.h"
#include "core/sys/TwkUtil_Config.h"
#include "platform/text/qstring.h"
#include "platform/ui/dialog_controls.h"
#include "platform/ui/ui_seam.h"
#include "ui/filter/TwkSelectFilterWnd.h"

namespace twk {

namespace {

using platform::ui::ControlKind;
using Dlg = TwkManageFilterDlg;

// OnInitDialog anchors the labels and the line by these same bare numbers (1109 to 1112 and 1114),
// so an id changed here must be changed there as well.
platform::ui::DialogTemplate ManageFilterTemplate()
{
    platform::ui::DialogTemplate t;
    t.id = Dlg::kTemplateId;
    t.caption = QStringLiteral("フィルター管理");
    t.w = 339;
    t.h = 204;
    t.resizable = true;
    // clang-format off
    t.controls = {
        {Dlg::kListId, ControlKind::ReportList, {}, 8, 8, 324, 40, 0},
        {1109, ControlKind::Static, QStringLiteral("名前 :"), 4, 59, 36, 8, 0},
        {Dlg::kNameId, ControlKind::Edit, {}, 44, 57, 116, 12, 0},
        {Dlg::kNewId, ControlKind::Button, QStringLiteral("新規"), 164, 57, 50, 14, 0},
        {Dlg::kDeleteId, ControlKind::Button, QStringLiteral("削除"), 216, 57, 50, 14, 0},
        {Dlg::kUpdateId, ControlKind::Button, QStringLiteral("更新"), 268, 57, 50, 14, 0},
        {1110, ControlKind::Static, QStringLiteral("ｶﾃｺﾞﾘ :"), 12, 79, 28, 8, 0},
        {Dlg::kCategoryId, ControlKind::Edit, {}, 44, 78, 116, 12, 0},
        {Dlg::kCategoryMenuId, ControlKind::Button, QStringLiteral("参照..."), 164, 77, 50, 14, 0},
        {1111, ControlKind::Static, QStringLiteral("ｸｴﾘｰ :"), 12, 97, 28, 8, 0},
        {Dlg::kQueryId, ControlKind::Edit, {}, 44, 96, 220, 52, 0},
        {Dlg::kPaletteId, ControlKind::Button, QStringLiteral("参照..."), 268, 96, 50, 14, 0},
        {Dlg::kOperatorMenuId, ControlKind::Button, QStringLiteral("演算子..."), 268, 112, 50, 14, 0},
        {Dlg::kVariableMenuId, ControlKind::Button, QStringLiteral("変数..."), 268, 128, 50, 14, 0},
        {1112, ControlKind::Static, QStringLiteral("ﾃｰﾏ :"), 12, 159, 28, 8, 0},
        {Dlg::kThemeId, ControlKind::Edit, {}, 44, 158, 116, 12, 0},
        {1114, ControlKind::EtchedLine, {}, 4, 176, 332, 1, 0},
        {IDOK, ControlKind::DefButton, QStringLiteral("OK"), 212, 184, 50, 14, 0},
        {IDCANCEL, ControlKind::Button, QStringLiteral("キャンセル"), 266, 184, 50, 14, 0},
    };
    // clang-format on
    return t;
}

void Inform(QWidget* owner, const char16_t* text, const char16_t* caption)
{
    platform::ui::ShowMessageBox(owner, QString::fromUtf16(text), QString::fromUtf16(caption), MB_OK | MB_ICONINFORMATION);
}

// The position of the first item of exactly that name, or -1.
int FindByName(const TwkViewFilterItemList& list, const std::u16string& name)
{
    const auto& items = list.Items();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i]->name == name) return static_cast<int>(i);
    return -1;
}

}  // namespace

TwkManageFilterDlg::TwkManageFilterDlg(QWidget* parent) : TwkQueryDialog(ManageFilterTemplate(), kQueryId, parent)
{
    SetRefreshPaletteOnShow(true);
}

// Called while the object is still of this class: a virtual call made from the base destructor
// would no longer reach this class's OnDestroy, which saves the window rectangle.
TwkManageFilterDlg::~TwkManageFilterDlg() { DestroyOnce(); }

platform::ui::ReportList* TwkManageFilterDlg::List() const { return GetDlgItemAs<platform::ui::ReportList>(kListId); }

// The working copy lives in the palette itself, so the palette offers the filters as edited here,
// not as stored.
TwkViewFilterItemList& TwkManageFilterDlg::Working() const { return Palette()->List(); }

bool TwkManageFilterDlg::OnInitDialog()
{
    TwkQueryDialog::OnInitDialog();
    using A = libqz::qzDialogAnchor;
    // The list takes up all extra height and the controls below it move down. If the dialog grows
    // by 50 across and 30 down, the list gains both, the query edit widens by 50 and moves down
    // 30, and the OK button moves by both.
    std::vector<std::pair<int, uint32_t>> anchors = {{kListId, A::kStretchRight | A::kStretchBottom}};
    for (int id : {1109, kNameId, kNewId, kDeleteId, kUpdateId, 1110, kCategoryId, kCategoryMenuId, 1111, 1112, kThemeId})
        anchors.push_back({id, A::kMoveBottom});
    for (int id : {kQueryId, 1114}) anchors.push_back({id, A::kMoveBottom | A::kStretchRight});
    for (int id : {kPaletteId, kOperatorMenuId, kVariableMenuId, IDOK, IDCANCEL})
        anchors.push_back({id, A::kMoveRight | A::kMoveBottom});
    AnchorControls(anchors);

    platform::ui::ReportList* list = List();
    // The category column takes 100 and the name column the rest: a 300-pixel list gives 200. The
    // lower bound keeps the width from going negative in a list narrower than 100.
    list->InsertColumn(0, QStringLiteral("名前"), std::max(0, list->contentsRect().width() - 100));
    list->InsertColumn(1, QStringLiteral("カテゴリ"), 100);
    QObject::connect(list, &QTreeWidget::currentItemChanged, this, [this, list](QTreeWidgetItem* current) {
        // The current item is null when no row is current, and the edits then keep their texts.
        if (current) OnItemChanged(list->indexOfTopLevelItem(current));
    });

    TwkViewFilterItemList& working = Working();
    working.SetOwnNumbering(true);
    working.Clear();
    if (const TwkSys* sys = CoreSys())
        for (const TwkFilterItemServer::Item& filter : sys->filters.Items()) {
            // OnOK puts the fixed entries back itself. Loaded here, they would be stored a second
            // time, as saved filters.
            if (filter->kind == TwkFilterItem::kFixed) continue;
            const TwkViewFilterItem& added = working.AddItem(*filter);
            const int row = list->InsertItem(list->GetItemCount(), platform::ToQString(added.name));
            list->SetItemText(row, 1, platform::ToQString(added.category));
            // The row carries the id given by the working list, which numbers its items itself,
            // and not the id in the store.
            list->SetItemData(row, static_cast<uintptr_t>(added.id));
        }
    Palette()->BuildSections();
    // Restores what OnDestroy saved under the same key, once the controls have their anchors.
    util::LoadWindowRect(kRectKey, this);
    return true;
}

bool TwkManageFilterDlg::OnCommand(int id)
{
    switch (id) {
    case kNewId: OnNew(); return true;
    case kDeleteId: OnDelete(); return true;
    case kUpdateId: OnUpdate(); return true;
    case kCategoryMenuId: ShowCategoryMenu(kCategoryId); return true;
    case kPaletteId: ShowPalette(); return true;
    case kOperatorMenuId: ShowOperatorMenu(); return true;
    case kVariableMenuId: ShowVariableMenu(); return true;
    default: return TwkQueryDialog::OnCommand(id);
    }
}

void TwkManageFilterDlg::OnItemChanged(int row)
{
    const auto& items = Working().Items();
    // OnDelete removes the item before its row, so for a moment there is one row more than items.
    // With three filters, removing one leaves items 0 and 1 while row 2 still exists; such a row
    // is ignored here.
    if (row < 0 || static_cast<size_t>(row) >= items.size()) return;
    const TwkViewFilterItem& filter = *items[static_cast<size_t>(row)];
    SetEditText(kNameId, filter.name);
    SetEditText(kCategoryId, filter.category);
    SetEditText(kQueryId, filter.query);
    // The theme is the row's too: "更新" stores all four texts, so a theme left from another row
    // would be written into this filter.
    SetEditText(kThemeId, filter.theme);
}

void TwkManageFilterDlg::OnNew()
{
    TwkFilterItem filter;
    filter.name = EditText(kNameId);
    filter.category = EditText(kCategoryId);
    filter.query = EditText(kQueryId);
    filter.theme = EditText(kThemeId);
    filter.kind = TwkFilterItem::kSaved;
    // Refused before anything is added, so the edits keep their texts and the user can choose
    // another name.
    if (FindByName(Working(), filter.name) >= 0) {
        Inform(this, u"既に同じ名前のフィルターが存在します。", u"お知らせ");
        return;
    }
    const TwkViewFilterItem& added = Working().AddItem(filter);
    platform::ui::ReportList* list = List();
    // The row goes at the end, as the new item does, which keeps the two indexes equal: a fourth
    // filter is item 3 and row 3.
    const int row = list->InsertItem(list->GetItemCount(), platform::ToQString(added.name));
    list->SetItemText(row, 1, platform::ToQString(added.category));
    list->SetItemData(row, static_cast<uintptr_t>(added.id));
    RefreshPalette();
}

void TwkManageFilterDlg::OnDelete()
{
    TwkViewFilterItemList& working = Working();
    const int at = FindByName(working, EditText(kNameId));
    if (at < 0) {
        Inform(this, u"フィルターが見つかりませんでした。", u"報告");
        return;
    }
    // RemoveItem takes an id, so the position is translated first. The position itself stays valid
    // for the row, which is deleted below.
    working.RemoveItem(working.Items()[static_cast<size_t>(at)]->id);
    RefreshPalette();
    List()->DeleteItem(at);
    // Cleared last, because deleting the current row can make another one current, and
    // OnItemChanged would then fill the edits again.
    for (int id : {kNameId, kCategoryId, kQueryId, kThemeId}) SetEditText(id, {});
}

void TwkManageFilterDlg::OnUpdate()
{
    TwkViewFilterItemList& working = Working();
    // The name is the key, so this changes the category, query and theme of the filter that has
    // the typed name. A name not in the list is reported, not taken as a rename.
    const int at = FindByName(working, EditText(kNameId));
    if (at < 0) {
        Inform(this, u"フィルターが見つかりませんでした", u"報告");
        return;
    }
    TwkViewFilterItem& filter = *working.Items()[static_cast<size_t>(at)];
    filter.name = EditText(kNameId);
    filter.category = EditText(kCategoryId);
    filter.query = EditText(kQueryId);
    filter.theme = EditText(kThemeId);
    filter.kind = TwkFilterItem::kSaved;
    // The category was written straight into the item without going through the list, so the
    // list's categories must be rebuilt before the palette is refreshed.
    working.RebuildCategories();
    List()->SetItemText(at, 0, platform::ToQString(filter.name));
    List()->SetItemText(at, 1, platform::ToQString(filter.category));
    RefreshPalette();
}

void TwkManageFilterDlg::RefreshPalette() { Palette()->Refresh(); }

void TwkManageFilterDlg::OnOK()
{
    if (TwkSys* sys = CoreSys()) {
        TwkFilterItemServer& store = sys->filters;
        // The whole store is replaced, so additions, updates and deletions made in the dialog need
        // no tracking of their own.
        store.Clear();
        store.AddFixedItems();
        for (const TwkViewFilterItemList::Item& item : Working().Items()) {
            // Copies just the TwkFilterItem part of the view item, so the working list stays
            // unchanged.
            TwkFilterItem filter = *item;
            filter.kind = TwkFilterItem::kSaved;
            store.Add(filter);
        }
        store.SetDirty();
    }
    TwkQueryDialog::OnOK();
}

void TwkManageFilterDlg::OnDestroy()
{
    // Saved before the base teardown, while the window still has its rectangle.
    util::SaveWindowRect(this, kRectKey);
    TwkQueryDialog::OnDestroy();
}

int RunManageFilterDlg(QWidget* owner)
{
    TwkManageFilterDlg dlg(owner);
    // Reduces every result other than IDOK to IDCANCEL, so callers have two cases to handle.
    return dlg.DoModal() == IDOK ? IDOK : IDCANCEL;
}

}  // namespace twk
