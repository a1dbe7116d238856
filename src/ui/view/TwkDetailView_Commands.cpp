// The details view's named commands: bound in the tab's command map while the view lives, run by
// the key maps, the command bar and the menus. Most prepare the selection and hand over to a view
// helper operation; the movement and selection commands work on the list itself.

#include "ui/view/TwkDetailView.h"

#include <QScrollBar>

#include <algorithm>

#include "libqz/qzRefPtr.h"
#include "core/tab/CTwkDoc.h"
#include "platform/ui/ui_seam.h"
#include "core/items/TwkQueryInfo.h"
#include "core/items/TwkXItem.h"
#include "core/sys/TwkUtil_Item.h"
#include "ui/view/TwkViewServer.h"

namespace twk {

// Built once, on the first call, and shared by all views. The lambdas capture nothing, so each
// converts to the plain function pointer in CommandEntry; the view to work on comes in as the
// argument. Being written inside a member function, they may use the view's private helpers.
const std::vector<TwkDetailView::CommandEntry>& TwkDetailView::CommandTable()
{
    using V = TwkDetailView;
    static const std::vector<CommandEntry> table = {
        {u"cut",
         [](V& v) {
             v.PrepareSelection();
             v.helper_.CutToClipboard();
         }},
        {u"copy",
         [](V& v) {
             v.PrepareSelection();
             v.helper_.CopyToClipboard();
         }},
        // Copy wins when the clipboard offers both.
        {u"paste", [](V& v) { v.helper_.PasteFromClipboard(); }},
        {u"refresh",
         [](V& v) {
             // The view may have no document, in which case there is nothing to refresh.
             if (v.document_) v.document_->GetController().RefreshFolder();
         }},
        {u"create-item", [](V& v) { v.helper_.CreateFileItem(nullptr); }},
        {u"create-items", [](V& v) { v.helper_.CreateItems(nullptr, false); }},
        {u"create-directory", [](V& v) { v.helper_.CreateFolderItem(nullptr); }},
        {u"create-directories", [](V& v) { v.helper_.CreateItems(nullptr, true); }},
        {u"delete-item", [](V& v) { v.DeleteSelection(false, false); }},
        {u"recycle-item", [](V& v) { v.DeleteSelection(true, false); }},
        // Erasing: the mode (overwrite passes) is asked.
        {u"shred-item", [](V& v) { v.DeleteSelection(false, true); }},
        {u"rename-item",
         [](V& v) {
             // Two or more rows go to the batch rename.
             if (v.selectionModel()->selectedRows().size() >= 2) return v.RenameSelection(true);
             // With no row selected this still works: the focused row's item is flagged instead,
             // so its id is the one renamed.
             v.RenameSelection(false);
         }},
        {u"rename-items", [](V& v) { v.RenameSelection(true); }},
        {u"duplicate-item",
         [](V& v) {
             v.PrepareSelection();
             v.helper_.OnDuplicateItem();
         }},
        {u"modify-item-attribute",
         [](V& v) {
             v.PrepareSelection();
             v.helper_.OnModifyItemAttribute();
         }},
        {u"modify-permission",
         [](V& v) {
             v.PrepareSelection();
             v.helper_.ModifyPermission();
         }},
        {u"touch",
         [](V& v) {
             v.PrepareSelection();
             v.helper_.OnTouch();
         }},
        {u"pack",
         [](V& v) {
             v.PrepareSelection();
             v.helper_.OnPack();
         }},
        {u"unpack",
         [](V& v) {
             v.PrepareSelection();
             v.helper_.OnUnpack();
         }},
        // The target is asked for before the selection is read.
        {u"copy-to",
         [](V& v) {
             v.PrepareSelection();
             v.helper_.OnCopyTo();
         }},
        {u"move-to",
         [](V& v) {
             v.PrepareSelection();
             v.helper_.OnMoveTo();
         }},
        {u"unpack-to",
         [](V& v) {
             v.PrepareSelection();
             v.helper_.OnUnpackTo();
         }},
        {u"execute-item",
         [](V& v) {
             // The list is empty when no row is selected and none has the focus; the helper is
             // then not called.
             if (const auto ids = v.SelectedItemIds(); !ids.empty()) v.helper_.ExecuteItems(ids);
         }},
        {u"tag",
         [](V& v) {
             if (const auto ids = v.SelectedItemIds(); !ids.empty()) v.helper_.EditTags(ids);
         }},
        {u"isearch", [](V& v) { v.OpenCmdBar(CmdBar::kIncremental); }},
        {u"qsearch", [](V& v) { v.OpenCmdBar(CmdBar::kQuick); }},
        {u"search-next", [](V& v) { v.SearchNext(); }},
        {u"select-item", [](V& v) { v.SelectFocusedRow(QItemSelectionModel::Select); }},
        {u"unselect-item", [](V& v) { v.SelectFocusedRow(QItemSelectionModel::Deselect); }},
        {u"select-all-items", [](V& v) { v.SelectAllRows(); }},
        {u"unselect-all-items", [](V& v) { v.DeselectAllRows(); }},
        {u"toggle-item-selection", [](V& v) { v.SelectFocusedRow(QItemSelectionModel::Toggle); }},
        {u"selection-mask", [](V& v) { v.OpenCmdBar(CmdBar::kInput); }},
        {u"up", [](V& v) { v.MoveFocusBy(-1); }},
        {u"down", [](V& v) { v.MoveFocusBy(1); }},
        {u"next-page", [](V& v) { v.MoveFocusByPage(1); }},
        {u"prev-page", [](V& v) { v.MoveFocusByPage(-1); }},
        {u"goto-first",
         [](V& v) {
             if (v.model_.rowCount() > 0) v.FocusRow(0);
         }},
        {u"goto-last",
         [](V& v) {
             if (v.model_.rowCount() > 0) v.FocusRow(v.model_.rowCount() - 1);
         }},
        {u"selection-up",
         [](V& v) {
             // Both the row left and the row reached are selected, so repeated steps leave no gap:
             // from row 5 rows 5 and 4 end up selected, with the focus on 4. Stepping back the
             // other way takes nothing out of the selection. With no focus yet, this first call
             // does nothing and the move puts the focus on row 0.
             v.SelectFocusedRow(QItemSelectionModel::Select);
             v.MoveFocusBy(-1);
             v.SelectFocusedRow(QItemSelectionModel::Select);
         }},
        {u"selection-down",
         [](V& v) {
             v.SelectFocusedRow(QItemSelectionModel::Select);
             v.MoveFocusBy(1);
             v.SelectFocusedRow(QItemSelectionModel::Select);
         }},
        {u"queryinfo",
         [](V& v) {
             // The counted reference keeps the item alive while the dialog is open, even if the
             // list reloads meanwhile.
             libqz::qzRefPtr<TwkXItem> item = v.FocusedItem();
             if (!item) return;
             const auto name = platform::ui::AskText(&v, QStringLiteral("queryinfo"), QStringLiteral("queryinfo"));
             if (name && !name->isEmpty()) {
                 TwkQueryInfo query(TwkQueryInfo::ConstructAndQuery, item.get(), name->toStdU16String());
                 query.OutputLog();
             }
         }},
        {u"dump-info",
         [](V& v) {
             if (libqz::qzRefPtr<TwkXItem> item = v.FocusedItem()) util::DumpInfo(item.get());
         }},
        {u"dump-prop",
         [](V& v) {
             if (libqz::qzRefPtr<TwkXItem> item = v.FocusedItem()) util::DumpProperty(item.get());
         }},
    };
    return table;
}

const std::vector<std::u16string>& TwkDetailView::CommandNames()
{
    // The table never changes, so one copy of the names, in table order, serves every call.
    static const std::vector<std::u16string> names = [] {
        std::vector<std::u16string> out;
        for (const CommandEntry& entry : CommandTable()) out.emplace_back(entry.name);
        return out;
    }();
    return names;
}

void TwkDetailView::RegisterCommands()
{
    TwkViewServer* server = GetServer();
    if (!server) return;
    // The old server's bindings must go before registered_ is cleared below, as that list is the
    // only record of which names to take back.
    if (commandServer_ && commandServer_ != server) UnregisterCommands();
    commandServer_ = server;
    registered_.clear();
    for (const CommandEntry& entry : CommandTable()) {
        // The bound closure holds a bare pointer to this view, so UnregisterCommands has to run
        // before the view is gone. Passing this as the last argument marks the binding's owner,
        // and only names the map accepted are remembered.
        const auto run = entry.run;
        if (server->commandMap.Register(
                entry.name, [this, run] { run(*this); }, this)) registered_.emplace_back(entry.name);
    }
}

void TwkDetailView::UnregisterCommands()
{
    // The server is used through a plain pointer, so it must still exist here. A second call finds
    // null and does nothing.
    if (commandServer_)
        for (const std::u16string& name : registered_) commandServer_->commandMap.Unregister(name, this);
    registered_.clear();
    commandServer_ = nullptr;
}

// ---- Command helpers.

void TwkDetailView::PrepareSelection()
{
    // CopySelectionToItems only sets flags. Without clearing first, an item flagged by an earlier
    // command would be acted on together with the present selection.
    helper_.ClearSelection();
    CopySelectionToItems();
}

// The focus is independent of the selection, so this may be an item whose row is not selected.
// Null when no row has the focus or its item is gone.
libqz::qzRefPtr<TwkXItem> TwkDetailView::FocusedItem() const
{
    const QModelIndex focus = currentIndex();
    return focus.isValid() ? ItemAtRow(focus.row()) : nullptr;
}

void TwkDetailView::DeleteSelection(bool recycle, bool erase)
{
    PrepareSelection();
    // If no deletion started, flags and selected rows stay as they are.
    if (!helper_.DeleteItems(recycle, erase)) return;
    // The flags sit on the items and the selection in the list; clearing one does not clear the
    // other, so both are done.
    helper_.ClearSelection();
    DeselectAllRows();
}

// The ids are read back from the items' flags, which remain set afterwards.
std::vector<uint32_t> TwkDetailView::SelectedItemIds()
{
    PrepareSelection();
    std::vector<uint32_t> ids;
    helper_.GetSelectedIds(ids);
    return ids;
}

void TwkDetailView::RenameSelection(bool several)
{
    const std::vector<uint32_t> ids = SelectedItemIds();
    if (ids.empty()) return;
    // The caller's choice decides, not the number of ids: "rename-items" uses the batch rename
    // even for a single item.
    if (several)
        helper_.RenameItems(ids, nullptr);
    else
        helper_.RenameItem(ids, nullptr);
}

void TwkDetailView::FocusRow(int row)
{
    // A row outside the model gives an invalid index, and the focus then stays where it was.
    const QModelIndex index = model_.index(row, 0);
    if (!index.isValid()) return;
    // The focus moves alone: the selection stays as it is.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    // The list's automatic scrolling is off, so the row has to be brought into view here.
    scrollTo(index);
    viewport()->update();
    helper_.ScheduleFocusReport();
}

void TwkDetailView::MoveFocusBy(int delta)
{
    const int rows = model_.rowCount();
    if (rows == 0) return;
    const QModelIndex focus = currentIndex();
    // The target is held within the list: with 10 rows, focus 8 and delta 5 give 9. Without a
    // focus, either direction starts at row 0.
    FocusRow(focus.isValid() ? std::clamp(focus.row() + delta, 0, rows - 1) : 0);
}

void TwkDetailView::MoveFocusByPage(int direction)
{
    const int rows = model_.rowCount();
    // Also keeps the clamp below valid, whose upper bound would be -1 for an empty list.
    if (rows == 0) return;
    // This puts the focus on row 0, and the page step below then starts from there.
    if (!currentIndex().isValid()) MoveFocusBy(direction);
    // Row 0 stands for all rows; if it has no height, rowHeight_ is used, at least 1 so that the
    // division cannot be by zero.
    const int firstHeight = visualRect(model_.index(0, 0)).height();
    // A window lower than one row still pages by one.
    const int page = std::max(1, viewport()->height() / (firstHeight > 0 ? firstHeight : std::max(1, rowHeight_)));
    // A viewport of 250 with rows of 24 makes a page of 10, so focus 5 moves to 15, or to 11 in a
    // list of 12 rows.
    FocusRow(std::clamp(currentIndex().row() + direction * page, 0, rows - 1));
}

void TwkDetailView::SelectFocusedRow(QItemSelectionModel::SelectionFlag how)
{
    const QModelIndex focus = currentIndex();
    if (!focus.isValid()) return;
    // Rows widens the change to the whole row, which selectedRows() needs to count it; the focus
    // does not move.
    selectionModel()->select(focus, how | QItemSelectionModel::Rows);
    viewport()->update();
}

}  // namespace twk
