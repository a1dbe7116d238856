/*
 * Edits the smart tags as plain entries of name, query and theme, with one row of the report list
 * per entry, and builds a new set of tags for the store on OK. OnInitDialog fills entries and rows
 * in the same order, so a row number is also an index into the entries. New and update first try
 * the query on a throwaway tag. The store is not written before OnOK.
 */
#include "ui/dialog/TwkManageSmartTagDlg.h"

#include "core/base/TwkAppLink.h"
#include "core/settings/TwkSmartTagServer.h"
#include "core/sys/TwkSys.h"
#include "core/sys/TwkUtil_Config.h"
#include "platform/text/qstring.h"
#include "platform/ui/dialog_controls.h"
#include "platform/ui/ui_seam.h"

#include <memory>

namespace twk {

namespace {

using platform::ui::ControlKind;
using Dlg = TwkManageSmartTagDlg;

// The labels and the line (1126, 1128, 1129, 1130) are anchored by number in OnInitDialog, so
// their ids must stay the same in both places.
platform::ui::DialogTemplate ManageSmartTagTemplate()
{
    platform::ui::DialogTemplate t;
    t.id = Dlg::kTemplateId;
    t.caption = QStringLiteral("スマートタグ管理");
    t.w = 316;
    t.h = 193;
    t.resizable = true;
    // clang-format off
    t.controls = {
        {Dlg::kListId, ControlKind::ReportList, {}, 8, 8, 300, 48, 0},
        {1126, ControlKind::Static, QStringLiteral("名前 :"), 8, 65, 28, 8, 0},
        {Dlg::kNameId, ControlKind::Edit, {}, 40, 64, 100, 12, 0},
        {Dlg::kNewId, ControlKind::Button, QStringLiteral("新規"), 144, 63, 50, 14, 0},
        {Dlg::kDeleteId, ControlKind::Button, QStringLiteral("削除"), 196, 63, 50, 14, 0},
        {Dlg::kUpdateId, ControlKind::Button, QStringLiteral("更新"), 248, 63, 50, 14, 0},
        {1128, ControlKind::Static, QStringLiteral("ｸｴﾘｰ :"), 8, 84, 28, 8, 0},
        {Dlg::kQueryId, ControlKind::Edit, {}, 40, 81, 216, 64, 0},
        {Dlg::kPaletteId, ControlKind::Button, QStringLiteral("参照..."), 260, 81, 50, 14, 0},
        {Dlg::kOperatorMenuId, ControlKind::Button, QStringLiteral("演算子..."), 260, 100, 50, 14, 0},
        {Dlg::kVariableMenuId, ControlKind::Button, QStringLiteral("変数..."), 260, 121, 50, 14, 0},
        {1129, ControlKind::Static, QStringLiteral("テーマ :"), 8, 149, 28, 8, 0},
        {Dlg::kThemeId, ControlKind::Edit, {}, 40, 148, 100, 12, 0},
        {1130, ControlKind::EtchedLine, {}, 12, 164, 299, 1, 0},
        {IDOK, ControlKind::DefButton, QStringLiteral("OK"), 204, 172, 50, 14, 0},
        {IDCANCEL, ControlKind::Button, QStringLiteral("キャンセル"), 258, 172, 50, 14, 0},
    };
    // clang-format on
    return t;
}

// The caller picks the icon: an error for refused input, information for a name that was not
// found.
void Say(QWidget* owner, const char16_t* text, const char16_t* caption, UINT icon)
{
    platform::ui::ShowMessageBox(owner, QString::fromUtf16(text), QString::fromUtf16(caption), MB_OK | icon);
}

}  // namespace

TwkManageSmartTagDlg::TwkManageSmartTagDlg(QWidget* parent) : TwkQueryDialog(ManageSmartTagTemplate(), kQueryId, parent) {}

// Must run in this destructor, since by the time the base destructor runs the OnDestroy override
// can no longer be reached.
TwkManageSmartTagDlg::~TwkManageSmartTagDlg() { DestroyOnce(); }

platform::ui::ReportList* TwkManageSmartTagDlg::List() const { return GetDlgItemAs<platform::ui::ReportList>(kListId); }

bool TwkManageSmartTagDlg::OnInitDialog()
{
    TwkQueryDialog::OnInitDialog();
    using A = libqz::qzDialogAnchor;
    // Extra height goes to the list alone; extra width goes to the list, the query edit and the
    // line. The buttons on the right keep their size and move.
    std::vector<std::pair<int, uint32_t>> anchors = {{kListId, A::kStretchRight | A::kStretchBottom}};
    for (int id : {1126, kNameId, kNewId, kDeleteId, kUpdateId, 1128, 1129, kThemeId}) anchors.push_back({id, A::kMoveBottom});
    for (int id : {kQueryId, 1130}) anchors.push_back({id, A::kMoveBottom | A::kStretchRight});
    for (int id : {kPaletteId, kOperatorMenuId, kVariableMenuId, IDOK, IDCANCEL})
        anchors.push_back({id, A::kMoveRight | A::kMoveBottom});
    AnchorControls(anchors);

    platform::ui::ReportList* list = List();
    list->InsertColumn(0, QStringLiteral("名前"), 200);
    QObject::connect(list, &QTreeWidget::currentItemChanged, this, [this, list](QTreeWidgetItem* current) {
        // Null means that no row is current, so there is nothing to show.
        if (current) OnItemChanged(list->indexOfTopLevelItem(current));
    });
    list->DeleteAllItems();
    if (const TwkSys* sys = CoreSys())
        for (const TwkSmartTagServer::Tag& tag : *sys->smartTags.Tags()) {
            // Entry and row are added in the same pass, which makes entry i and row i the same tag
            // from the start.
            working_.push_back({tag->GetName(), tag->GetQuery(), tag->GetTheme()});
            list->InsertItem(list->GetItemCount(), platform::ToQString(tag->GetName()));
        }
    util::LoadWindowRect(kRectKey, this);
    return true;
}

bool TwkManageSmartTagDlg::OnCommand(int id)
{
    switch (id) {
    case kNewId: OnNew(); return true;
    case kDeleteId: OnDelete(); return true;
    case kUpdateId: OnUpdate(); return true;
    case kPaletteId: ShowPalette(); return true;
    case kOperatorMenuId: ShowOperatorMenu(); return true;
    case kVariableMenuId: ShowVariableMenu(); return true;
    default: return TwkQueryDialog::OnCommand(id);
    }
}

void TwkManageSmartTagDlg::OnItemChanged(int row)
{
    // Guards the moments when rows and entries differ in number: OnNew adds the row before the
    // entry, and OnDelete erases the entry before the row.
    if (row < 0 || static_cast<size_t>(row) >= working_.size()) return;
    const Entry& entry = working_[static_cast<size_t>(row)];
    SetEditText(kNameId, entry.name);
    SetEditText(kQueryId, entry.query);
    SetEditText(kThemeId, entry.theme);
}

// Compares exactly and returns the index of the first match, or -1. OnNew refuses a name found
// here; OnDelete and OnUpdate need one.
int TwkManageSmartTagDlg::Find(const std::u16string& name) const
{
    for (size_t i = 0; i < working_.size(); ++i)
        if (working_[i].name == name) return static_cast<int>(i);
    return -1;
}

// Lets TwkSmartTag itself judge the query, so the dialog accepts what OnOK will later be able to
// set. The scratch tag is discarded, and a failure is reported here, so callers simply return.
bool TwkManageSmartTagDlg::CheckQuery()
{
    TwkSmartTag scratch;
    if (scratch.Set(EditText(kNameId), EditText(kQueryId))) return true;
    Say(this, u"検索クエリーが不正です", u"エラー", MB_ICONERROR);
    return false;
}

void TwkManageSmartTagDlg::OnNew()
{
    // The query is checked before the name, so when both are wrong the user hears about the query
    // first.
    if (!CheckQuery()) return;
    Entry entry{EditText(kNameId), EditText(kQueryId), EditText(kThemeId)};
    if (Find(entry.name) >= 0) {
        Say(this, u"既にその名前は使われています", u"エラー", MB_ICONERROR);
        return;
    }
    // The row is made first because the move below takes the name out of the entry.
    List()->InsertItem(List()->GetItemCount(), platform::ToQString(entry.name));
    working_.push_back(std::move(entry));
}

void TwkManageSmartTagDlg::OnDelete()
{
    const int at = Find(EditText(kNameId));
    if (at < 0) {
        Say(this, u"指定のタグが見つかりませんでした。", u"報告", MB_ICONINFORMATION);
        return;
    }
    working_.erase(working_.begin() + at);
    // The edits keep their texts, whichever row becomes current.
    const std::u16string name = EditText(kNameId), query = EditText(kQueryId), theme = EditText(kThemeId);
    // Deleting the current row can make another one current, and OnItemChanged would then
    // overwrite the edits. That is why the texts are read before this call and written back after
    // it.
    List()->DeleteItem(at);
    SetEditText(kNameId, name);
    SetEditText(kQueryId, query);
    SetEditText(kThemeId, theme);
}

void TwkManageSmartTagDlg::OnUpdate()
{
    // Checked before the lookup, so an entry is not overwritten with a query that does not parse.
    if (!CheckQuery()) return;
    const int at = Find(EditText(kNameId));
    if (at < 0) {
        Say(this, u"指定のタグが見つかりませんでした。", u"報告", MB_ICONINFORMATION);
        return;
    }
    Entry& entry = working_[static_cast<size_t>(at)];
    // The entry was found by its name, so the name and the row's text already match and need no
    // change.
    entry.query = EditText(kQueryId);
    entry.theme = EditText(kThemeId);
}

void TwkManageSmartTagDlg::OnOK()
{
    if (TwkSys* sys = CoreSys()) {
        // The new tags are gathered in a separate list and handed over in one Replace, so the
        // store does not pass through a half-filled state.
        TwkSmartTagServer::List tags;
        for (const Entry& entry : working_) {
            auto tag = std::make_shared<TwkSmartTag>();
            // Every entry's query parsed when it came in; one that no longer does stays out of the
            // store rather than enter it without a compiled query.
            if (!tag->Set(entry.name, entry.query)) {
                LogMsg(u"error:log:TwkManageSmartTagDlg.OnOK: query does not parse, left out. name[%s] query[%s]",
                       entry.name, entry.query);
                // Leaves out just this entry: if one of three fails, the other two are still
                // stored in their order.
                continue;
            }
            // Set takes the name and the query, so the theme has to be added separately.
            tag->SetTheme(entry.theme);
            tags.push_back(std::move(tag));
        }
        sys->smartTags.Replace(std::move(tags));
        sys->smartTags.SetDirty();
    }
    TwkQueryDialog::OnOK();
}

void TwkManageSmartTagDlg::OnDestroy()
{
    // The rectangle has to be read before the base class takes the window down; OnInitDialog loads
    // it under the same key.
    util::SaveWindowRect(this, kRectKey);
    TwkQueryDialog::OnDestroy();
}

int RunManageSmartTagDlg(QWidget* owner)
{
    TwkManageSmartTagDlg dlg(owner);
    // Anything but a confirmed dialog is reported as IDCANCEL.
    return dlg.DoModal() == IDOK ? IDOK : IDCANCEL;
}

}  // namespace twk
