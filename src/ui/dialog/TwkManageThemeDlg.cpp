/*
 * Fills a dialog template with custom list and colour controls, then keeps a vector of entries and
 * a list model in step, row by row. Opening copies the theme store into both, and choosing a row
 * loads its entry into the controls. The new/update and delete buttons act on the entry whose name
 * is in the edit, not on the selected row. The model holds names and transparencies as text while
 * the colours are painted straight from the vector, so adding or removing must touch both. The
 * store itself is written only in OnOK.
 */
#include "ui/dialog/TwkManageThemeDlg.h"

#include "core/base/TwkAppLink.h"
#include "core/sys/TwkSys.h"
#include "core/sys/TwkUtil_Config.h"
#include "platform/text/qstring.h"
#include "platform/ui/dialog_controls.h"
#include "platform/ui/ui_seam.h"
#include "ui/controls/TwkColorButton.h"
#include "ui/dialog/TwkQueryDialog.h"
#include "ui/dialog/TwkThemeListCtrl.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QStandardItemModel>

#include <algorithm>

namespace twk {

namespace {

using platform::ui::ControlKind;
using Dlg = TwkManageThemeDlg;

// Indexed by an entry's mode, 0 to 3. The ids are not consecutive, so the table cannot be replaced
// by adding the mode to the first id: mode 3 gives 1095 here, while 1089 + 3 would be 1092, the
// transparency edit.
constexpr int kModeIds[] = {Dlg::kModeReplaceId, Dlg::kModeBlendId, Dlg::kModeAddId, Dlg::kModeSubtractId};
constexpr int kSwatchColumnWidth = 60;

platform::ui::DialogTemplate ManageThemeTemplate()
{
    platform::ui::DialogTemplate t;
    t.id = Dlg::kTemplateId;
    t.caption = QStringLiteral("テーマ管理");
    t.w = 316;
    t.h = 195;
    t.resizable = true;
    // clang-format off
    t.controls = {
        {Dlg::kListId, ControlKind::ReportList, {}, 4, 4, 308, 92, platform::ui::kSingleSelect},
        {1097, ControlKind::Static, QStringLiteral("名前:"), 4, 110, 32, 8, 0},
        {Dlg::kNameId, ControlKind::Edit, {}, 40, 108, 156, 12, 0},
        {Dlg::kNewOrUpdateId, ControlKind::Button, QStringLiteral("新規 / 更新"), 204, 107, 50, 14, 0},
        {Dlg::kDeleteId, ControlKind::Button, QStringLiteral("削除"), 260, 107, 50, 14, 0},
        {1099, ControlKind::Static, QStringLiteral("前景色:"), 4, 130, 32, 8, 0},
        {Dlg::kForeId, ControlKind::Button, {}, 40, 127, 52, 14, 0},
        {1101, ControlKind::Static, QStringLiteral("背景色:"), 96, 130, 32, 8, 0},
        {Dlg::kBackId, ControlKind::Button, {}, 132, 127, 52, 14, 0},
        {Dlg::kModeReplaceId, ControlKind::RadioButton, QStringLiteral("標準"), 40, 148, 32, 10, 0},
        {Dlg::kModeBlendId, ControlKind::RadioButton, QStringLiteral("半透明"), 76, 148, 40, 10, 0},
        {Dlg::kModeAddId, ControlKind::RadioButton, QStringLiteral("加算"), 120, 148, 32, 8, 0},
        {Dlg::kModeSubtractId, ControlKind::RadioButton, QStringLiteral("減算"), 156, 148, 32, 8, 0},
        {1094, ControlKind::Static, QStringLiteral("透明度:"), 192, 149, 32, 8, 0},
        {Dlg::kTransparencyId, ControlKind::Edit, {}, 226, 147, 24, 12, platform::ui::kDigitsOnly},
        {1171, ControlKind::EtchedLine, {}, 8, 164, 300, 1, 0},
        {IDOK, ControlKind::DefButton, QStringLiteral("OK"), 200, 172, 50, 14, 0},
        {IDCANCEL, ControlKind::Button, QStringLiteral("キャンセル"), 254, 172, 50, 14, 0},
    };
    // clang-format on
    return t;
}

}  // namespace

TwkManageThemeDlg::TwkManageThemeDlg(QWidget* parent) : TwkAnchoredDialog(ManageThemeTemplate(), parent)
{
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
}

// Called here because virtual calls still reach this class's overrides at this point; from a base
// class destructor they no longer would.
TwkManageThemeDlg::~TwkManageThemeDlg() { DestroyOnce(); }

TwkThemeListCtrl* TwkManageThemeDlg::List() const { return GetDlgItemAs<TwkThemeListCtrl>(kListId); }
TwkColorButton* TwkManageThemeDlg::ForeButton() const { return GetDlgItemAs<TwkColorButton>(kForeId); }
TwkColorButton* TwkManageThemeDlg::BackButton() const { return GetDlgItemAs<TwkColorButton>(kBackId); }

bool TwkManageThemeDlg::OnInitDialog()
{
    auto* list = new TwkThemeListCtrl;
    util::ReplaceDlgItem(*this, kListId, list);
    // The list keeps a pointer to the vector itself, not to its elements, so later push_back calls
    // may reallocate the storage without harming it.
    list->SetEntries(&working_);
    list->largeImage = false;
    list->imageColumn = false;
    list->itemImage = false;
    list->extraRowHeight = 4;
    // Qt makes a new selection model whenever a view gets another model, so this connection holds
    // only as long as the list keeps the model its constructor set.
    connect(list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { OnItemChanged(current.row()); });

    // Before a row is chosen the buttons offer black text on white.
    auto* fore = new TwkColorButton;
    fore->SetColor(util::MakeColor(0, 0, 0));
    auto* back = new TwkColorButton;
    back->SetColor(util::MakeColor(255, 255, 255));
    for (TwkColorButton* button : {fore, back}) {
        button->EnableOtherButton(QStringLiteral("Other"));
        button->SetColumns(10);
    }
    util::ReplaceDlgItem(*this, kForeId, fore);
    util::ReplaceDlgItem(*this, kBackId, back);

    for (int id : kModeIds)
        if (auto* radio = GetDlgItemAs<QAbstractButton>(id))
            connect(radio, &QAbstractButton::clicked, this, [this] { OnModeClicked(); });
    platform::ui::CheckRadioButton(this, kModeReplaceId, kModeSubtractId, kModeReplaceId);

    using A = libqz::qzDialogAnchor;
    std::vector<std::pair<int, uint32_t>> anchors = {{kListId, A::kStretchRight | A::kStretchBottom}};
    for (int id : {kForeId, 1099, kBackId, 1101, 1097, kNameId, kNewOrUpdateId, kDeleteId, 1094, kTransparencyId,
                   kModeReplaceId, kModeBlendId, kModeAddId, kModeSubtractId})
        anchors.push_back({id, A::kMoveBottom});
    anchors.push_back({1171, A::kMoveBottom | A::kStretchRight});
    for (int id : {IDOK, IDCANCEL}) anchors.push_back({id, A::kMoveRight | A::kMoveBottom});
    AnchorControls(anchors);

    QStandardItemModel* model = list->Model();
    model->setHorizontalHeaderLabels(
        {QStringLiteral("アイテム名"), QStringLiteral("前景"), QStringLiteral("背景"), QStringLiteral("透明度")});
    SizeColumns();

    list->setUpdatesEnabled(false);
    if (const TwkSys* sys = CoreSys(); sys && sys->themes) {
        std::vector<TwkThemeEntry> entries;
        sys->themes->CopyTo(entries);
        for (const TwkThemeEntry& entry : entries) {
            // Vector first, then row, in the same order: from here on a row number doubles as the
            // index into working_.
            working_.push_back(entry);
            AddRow(entry);
        }
    }
    list->setUpdatesEnabled(true);
    // The replace mode was checked above, so the transparency edit starts out disabled.
    EnableTransparency();
    util::LoadWindowRect(kRectKey, this);
    return true;
}

// Appends the list row for an entry that the caller has just put at the end of working_. The
// colours are not stored in the model; the list looks them up by row number when it paints.
void TwkManageThemeDlg::AddRow(const TwkThemeEntry& entry)
{
    QStandardItemModel* model = List()->Model();
    QList<QStandardItem*> cells;
    cells << new QStandardItem(platform::ToQString(entry.name)) << new QStandardItem(QStringLiteral("(dummy)"))
          << new QStandardItem(QStringLiteral("(dummy)")) << new QStandardItem(QString::number(entry.transparent));
    model->appendRow(cells);
}

// Gives columns 1 to 3 a fixed 60 pixels each, 180 together, and the name column what is left
// after 200, which keeps 20 pixels spare. A width of 500 gives the name 300; at 200 or less the
// name column keeps the width it had.
void TwkManageThemeDlg::SizeColumns()
{
    TwkThemeListCtrl* list = List();
    for (int column = 1; column <= 3; ++column) list->setColumnWidth(column, kSwatchColumnWidth);
    // The list's own client width, which its viewport takes only once it is laid out.
    const int first = list->maximumViewportSize().width() - 200;
    if (first > 0) list->setColumnWidth(0, first);
}

bool TwkManageThemeDlg::OnCommand(int id)
{
    switch (id) {
    case kNewOrUpdateId: OnNewOrUpdate(); return true;
    case kDeleteId: OnDelete(); return true;
    default: return TwkAnchoredDialog::OnCommand(id);
    }
}

// Row -1, which Qt reports when no row is current, and rows past the vector's end leave the
// controls as they are. A mode outside 0 to 3 leaves the checked button unchanged while the other
// fields still load.
void TwkManageThemeDlg::OnItemChanged(int row)
{
    if (row < 0 || static_cast<size_t>(row) >= working_.size()) return;
    const TwkThemeEntry& entry = working_[static_cast<size_t>(row)];
    SetDlgItemText(kNameId, platform::ToQString(entry.name));
    SetDlgItemInt(kTransparencyId, entry.transparent);
    ForeButton()->SetColor(entry.fore);
    BackButton()->SetColor(entry.back);
    if (entry.mode >= 0 && entry.mode <= 3) platform::ui::CheckRadioButton(this, kModeReplaceId, kModeSubtractId, kModeIds[entry.mode]);
    // Checking a button from code does not emit clicked, so OnModeClicked does not run and the
    // edit's state has to be brought up to date here.
    EnableTransparency();
}

void TwkManageThemeDlg::OnModeClicked() { EnableTransparency(); }

// Only blending uses the edit, so the other three modes disable it. Its number stays in place, and
// OnNewOrUpdate stores that number whatever the mode is.
void TwkManageThemeDlg::EnableTransparency()
{
    QWidget* edit = GetDlgItem(kTransparencyId);
    if (!edit) return;
    if (IsDlgButtonChecked(kModeReplaceId)) edit->setEnabled(false);
    else if (IsDlgButtonChecked(kModeBlendId)) edit->setEnabled(true);
    else if (IsDlgButtonChecked(kModeAddId) || IsDlgButtonChecked(kModeSubtractId)) edit->setEnabled(false);
}

// The name in the edit decides between changing and adding. The comparison is exact, so a name
// that differs only in case makes a second entry, and changing the name of a chosen row adds an
// entry instead of renaming the old one. An empty name does nothing.
void TwkManageThemeDlg::OnNewOrUpdate()
{
    const std::u16string name = platform::FromQString(GetDlgItemText(kNameId));
    if (name.empty()) return;
    const auto found = std::find_if(working_.begin(), working_.end(), [&](const TwkThemeEntry& e) { return e.name == name; });
    // Starting from a copy of the existing entry keeps any field that the lines below do not set.
    TwkThemeEntry entry = found != working_.end() ? *found : TwkThemeEntry{};
    entry.name = name;
    entry.fore = ForeButton()->GetColor();
    entry.back = BackButton()->GetColor();
    // Caps the number from above: 150 is stored as 100, while 40 stays 40.
    entry.transparent = std::min(GetDlgItemInt(kTransparencyId), kMaxTransparency);
    if (IsDlgButtonChecked(kModeReplaceId)) entry.mode = TwkThemeEntry::Replace;
    else if (IsDlgButtonChecked(kModeBlendId)) entry.mode = TwkThemeEntry::Blend;
    else if (IsDlgButtonChecked(kModeAddId)) entry.mode = TwkThemeEntry::Add;
    else entry.mode = TwkThemeEntry::Subtract;
    // This branch returns at once because push_back may invalidate the iterator found.
    if (found == working_.end()) {
        working_.push_back(entry);
        AddRow(entry);
        return;
    }
    *found = entry;
    const int row = static_cast<int>(found - working_.begin());
    List()->Model()->item(row, 3)->setText(QString::number(entry.transparent));
    // A changed colour alters nothing in the model, so the swatches would stay stale without this
    // repaint.
    List()->viewport()->update();
}

void TwkManageThemeDlg::OnDelete()
{
    const std::u16string name = platform::FromQString(GetDlgItemText(kNameId));
    if (name.empty()) return;
    const auto found = std::find_if(working_.begin(), working_.end(), [&](const TwkThemeEntry& e) { return e.name == name; });
    if (found == working_.end()) return;
    // Worked out before the erase, which invalidates the iterator.
    const int row = static_cast<int>(found - working_.begin());
    working_.erase(found);
    List()->Model()->removeRow(row);
}

// Clearing comes first because setting the remaining entries would not by itself remove the
// deleted ones. Without a core or a theme store the edits are dropped, but the base class still
// handles OK.
void TwkManageThemeDlg::OnOK()
{
    if (TwkSys* sys = CoreSys(); sys && sys->themes) {
        TwkThemeServer& themes = *sys->themes;
        themes.Clear();
        for (const TwkThemeEntry& entry : working_) themes.SetEntry(entry);
        themes.SetDirty();
    }
    TwkAnchoredDialog::OnOK();
}

void TwkManageThemeDlg::OnSize(int width, int height)
{
    // The base class goes first so that the columns are measured after it has handled the new
    // size. The check on the list covers sizes that arrive before OnInitDialog has put it in
    // place.
    TwkAnchoredDialog::OnSize(width, height);
    if (List()) SizeColumns();
}

void TwkManageThemeDlg::OnDestroy() { util::SaveWindowRect(this, kRectKey); }

// Any result other than IDOK is reported as IDCANCEL, so callers have just two values to handle.
int RunManageThemeDlg(QWidget* owner)
{
    TwkManageThemeDlg dlg(owner);
    return dlg.DoModal() == IDOK ? IDOK : IDCANCEL;
}

}  // namespace twk
