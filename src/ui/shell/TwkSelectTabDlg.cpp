/*
 * Lets the user pick open tabs, and optionally a folder, and leaves the picks in results for the
 * caller. OnInitDialog turns each document into an Item that items_ owns, while the list row holds
 * only its raw pointer; RowItem turns that back, so an Item must live as long as its row. OnOK and
 * a double click both fill results. The options singleSelect, checkBoxes and browseRow are read
 * while the dialog initialises, so they have to be set before that.
 */
#include "ui/shell/TwkSelectTabDlg.h"

#include "core/base/TwkAppLink.h"
#include "core/items/TwkXFolder.h"
#include "core/sys/TwkSys.h"
#include "core/sys/TwkThemeServer.h"
#include "core/sys/TwkUtil_Address.h"
#include "core/sys/TwkUtil_Config.h"
#include "core/tab/CTwkDoc.h"
#include "platform/text/qstring.h"
#include "platform/text/utf.h"
#include "platform/ui/dialog_controls.h"
#include "platform/ui/ui_seam.h"
#include "ui/base/TwkUtil_Draw.h"
#include "ui/base/TwkUtil_FontUi.h"

#include <QDir>
#include <QHeaderView>

#include <algorithm>

namespace twk {

namespace {

using platform::ui::ControlKind;

platform::ui::DialogTemplate SelectTabTemplate()
{
    platform::ui::DialogTemplate t;
    t.id = TwkSelectTabDlg::kTemplateId;
    t.caption = QStringLiteral("タブ選択");
    t.w = 320;
    t.h = 180;
    t.resizable = true;
    t.controls = {
        {TwkSelectTabDlg::kListId, ControlKind::ReportList, {}, 7, 7, 306, 146, 0},
        {IDOK, ControlKind::DefButton, QStringLiteral("OK"), 209, 159, 50, 14, 0},
        {IDCANCEL, ControlKind::Button, QStringLiteral("キャンセル"), 263, 159, 50, 14, 0},
    };
    return t;
}

// Without a folder, on a failed query or with a value that is not a wide string the path is empty,
// and the row's second column stays blank.
std::u16string FolderPath(CTwkDoc* document)
{
    libqz::qzRefPtr<TwkXFolder> folder = document->GetFolder();
    libqz::qzValue value;
    if (folder && folder->GetInfo(u"NameForParse", value) && value.GetKind() == libqz::qzValue::kWideString)
        return value.GetWideString();
    return {};
}

// The theme colour of the name when the theme has an entry for it or one of its leading parts.
std::optional<QColor> ThemeBack(std::u16string_view name)
{
    const TwkThemeServer* themes = CoreSys() ? CoreSys()->themes.get() : nullptr;
    if (!themes) return std::nullopt;
    bool any = false;
    // Tries each leading part of the name, then the whole. For "window.dialog.select_tab.list" the
    // dots are at 6, 13 and 24, giving "window", "window.dialog" and "window.dialog.select_tab";
    // the next find returns npos, substr takes the full name, and the loop ends. Starting at dot +
    // 1 keeps the same dot from being found again.
    for (size_t dot = 0; dot != std::u16string_view::npos;) {
        dot = name.find(u'.', dot + 1);
        if (themes->Find(name.substr(0, dot))) any = true;
    }
    if (!any) return std::nullopt;
    TwkThemeColor color(themes);
    color.Resolve(name);
    return util::ToQColor(color.back);
}

}  // namespace

TwkSelectTabDlg::TwkSelectTabDlg(QWidget* parent) : TwkAnchoredDialog(SelectTabTemplate(), parent) {}

// Has to happen in this destructor: once it has ended, a virtual call no longer reaches this
// class's OnDestroy, which stores the window rectangle.
TwkSelectTabDlg::~TwkSelectTabDlg() { DestroyOnce(); }

platform::ui::ReportList* TwkSelectTabDlg::List() const { return GetDlgItemAs<platform::ui::ReportList>(kListId); }

const TwkSelectTabDlg::Item* TwkSelectTabDlg::RowItem(int row) const
{
    const platform::ui::ReportList* list = List();
    if (!list || row < 0 || row >= list->GetItemCount()) return nullptr;
    return reinterpret_cast<const Item*>(list->GetItemData(row));
}

bool TwkSelectTabDlg::OnInitDialog()
{
    constexpr uint32_t kCorner = libqz::qzDialogAnchor::kMoveRight | libqz::qzDialogAnchor::kMoveBottom;
    AnchorControls({{kListId, libqz::qzDialogAnchor::kStretchRight | libqz::qzDialogAnchor::kStretchBottom},
                    {IDOK, kCorner},
                    {IDCANCEL, kCorner}});
    platform::ui::ReportList* list = List();
    list->SetSingleSelect(singleSelect);
    list->SetCheckBoxes(checkBoxes);
    // The rows take the dialog's own font name; the header keeps the dialog font.
    if (const TwkFontItem* font = CoreSys() ? CoreSys()->fonts.GetFont(u"dialog.select_tab") : nullptr) {
        // Qt passes a widget's font on to its children, so the header's font is read before the
        // list's font changes and put back afterwards.
        const QFont headerFont = list->header()->font();
        list->setFont(util::FontItemToQFont(*font));
        list->header()->setFont(headerFont);
    }
    if (const std::optional<QColor> back = ThemeBack(u"window.dialog.select_tab.list")) {
        QPalette palette = list->palette();
        palette.setColor(QPalette::Base, *back);
        list->setPalette(palette);
    }
    list->InsertColumn(0, QStringLiteral("名前"), 200);
    list->InsertColumn(1, QStringLiteral("パス"), 200);
    list->onDoubleClick = [this](int row) { OnRowDoubleClick(row); };
    list->onHeaderClick = [this](int column) { OnHeaderClick(column); };
    list->setFocus();

    for (CTwkDoc* document : CTwkDoc::GetAllDocuments()) {
        auto item = std::make_shared<Item>();
        item->kind = kKindTab;
        item->title = document->GetTitle();
        item->document = document;
        item->path = FolderPath(document);
        AddRow(std::move(item));
    }
    if (browseRow) {
        auto item = std::make_shared<Item>();
        item->kind = kKindBrowse;
        item->title = u"参照...";
        item->path = u"フォルダを参照";
        AddRow(std::move(item));
    }
    // Runs after all rows are in, since the widths are measured from their texts.
    SizeColumns();
    util::LoadWindowRect(kRectKey, this);
    return false;
}

void TwkSelectTabDlg::AddRow(std::shared_ptr<Item> item)
{
    platform::ui::ReportList* list = List();
    const int row = list->InsertItem(list->GetItemCount(), platform::ToQString(item->title));
    list->SetItemText(row, 1, platform::ToQString(item->path));
    // The row keeps the Item's own address, not that of the shared pointer, so it stays valid when
    // items_ grows and moves its elements.
    list->SetItemData(row, reinterpret_cast<uintptr_t>(item.get()));
    items_.push_back(std::move(item));
}

void TwkSelectTabDlg::SizeColumns()
{
    platform::ui::ReportList* list = List();
    for (int column = 0; column < 2; ++column) {
        int widest = 0;
        for (int row = 0; row < list->GetItemCount(); ++row) {
            // A text 100 wide gives 160 in column 0 with check boxes (100 + 20 + 20, then 20 more
            // below) and 140 in column 1. Header texts are not measured, and a list without rows
            // gets columns of 20.
            int width = list->TextWidth(row, column);
            if (checkBoxes) width += 20;
            if (column == 0) width += 20;
            widest = std::max(widest, width);
        }
        list->setColumnWidth(column, widest + 20);
    }
}

void TwkSelectTabDlg::OnOK()
{
    platform::ui::ReportList* list = List();
    // Results already present come from a double click; reading the selection as well would add
    // the clicked row a second time.
    if (results.empty() && list) {
        const std::vector<int> rows = checkBoxes ? list->CheckedRows() : list->SelectedRows();
        for (int row : rows) {
            const Item* item = RowItem(row);
            if (!item) continue;
            if (item->kind == kKindBrowse) {
                // The browse row stands for a folder still to be chosen: without one the dialog
                // stays open rather than hand back a result that names nothing.
                if (!BrowseForFolder()) {
                    // Drops the tabs gathered earlier in this loop too. If they stayed, the next
                    // OK would find results filled and skip reading the rows.
                    results.clear();
                    return;
                }
                // BrowseForFolder has already added the folder's result.
                continue;
            }
            results.push_back({item->document, item->address});
        }
    }
    // Also reached when no row is chosen, so the caller must expect empty results.
    TwkAnchoredDialog::OnOK();
}

bool TwkSelectTabDlg::BrowseForFolder()
{
    const std::optional<std::string> path =
        platform::ui::PickFolder(this, QStringLiteral("フォルダを選択してください"), QDir::homePath());
    if (!path || path->empty()) return false;
    const std::u16string native = platform::Utf8ToUtf16(*path);
    const std::u16string list = util::PathToItemIdListString(native);
    if (list.empty()) return false;
    // A folder result has a null document and names its target through the address alone, which is
    // how it differs from a tab's result.
    results.push_back({nullptr, util::AppendAddressField(u"itemidlist", list)});
    return true;
}

void TwkSelectTabDlg::OnRowDoubleClick(int row)
{
    const Item* item = RowItem(row);
    if (!item) return;
    if (item->kind == kKindBrowse) {
        if (!BrowseForFolder()) return;
    } else {
        results.push_back({item->document, item->address});
    }
    OnOK();
}

void TwkSelectTabDlg::OnHeaderClick(int column)
{
    // Clicking columns 0, 0, 1, 0 sorts ascending, descending, ascending, ascending: only a repeat
    // on the same column flips the direction. The sorted_ flag keeps the very first click from
    // counting as a repeat.
    if (sorted_ && column == sortColumn_) {
        sortAscending_ = !sortAscending_;
    } else {
        sortColumn_ = column;
        sortAscending_ = true;
    }
    sorted_ = true;
    SortRows();
}

void TwkSelectTabDlg::SortRows()
{
    const int column = sortColumn_;
    const bool ascending = sortAscending_;
    // Only the list's rows are reordered; items_ keeps its order, so a row's Item has to be found
    // through RowItem and not by using the row as an index. The browse row is sorted among the
    // tabs like the others.
    List()->SortItems([column, ascending](uintptr_t a, uintptr_t b) {
        const auto* x = reinterpret_cast<const Item*>(a);
        const auto* y = reinterpret_cast<const Item*>(b);
        // Swapping the operands, rather than negating the result, keeps equal rows comparing false
        // both ways, as a strict ordering requires.
        if (!ascending) std::swap(x, y);
        if (column == 0) return x->title < y->title;
        if (column == 1) return x->path < y->path;
        return false;
    });
}

void TwkSelectTabDlg::OnDestroy() { util::SaveWindowRect(this, kRectKey); }

}  // namespace twk
