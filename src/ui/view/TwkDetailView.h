#pragma once
// The details view: the tab's shown items one per row, their information one per column.
//
// The list holds no items, only their number: the model's row count is the view's copy of the
// server's shown ids, and each cell asks the view (GetDispText, GetDispImage) when the list paints
// it. The view draws each row itself (TwkDetailRowPainter); Qt's own sorting, selection painting,
// auto-scroll and key handling are off.
//
// Columns come from a named column set chosen by the address scheme; only keys that some column
// provider shows get a column, so a column's key, width and sort key always belong together.
//
// Invariants: rowCount() == ItemIds().size(); the sort column is -1 or a column index; every view
// event is handled on the user-interface thread (events raised on other threads are ignored).

#include <QAbstractTableModel>
#include <QPointer>
#include <QTreeView>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "libqz/qzRefPtr.h"
#include "libqz/qzSignal.h"
#include "platform/base/win_types.h"
#include "platform/ui/view_window.h"
#include "ui/view/TwkDetailDraw.h"
#include "ui/view/TwkDocumentView.h"
#include "ui/view/TwkSearchState.h"
#include "ui/view/TwkViewHelper.h"

namespace twk {

class CTwkDoc;
class TwkDetailView;
class TwkViewServer;
class TwkXCmdBarHost;
class TwkXColumnProvider;
class TwkXFolder;
class TwkXItem;

// The owner-data model: rows are the view's ids, cells come from the view's display handler.
class TwkDetailListModel : public QAbstractTableModel {
public:
    explicit TwkDetailListModel(TwkDetailView& view) : view_(view) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The list's item count becomes count: rows are added or taken away at the end and the rest
    // repainted, so neither the scroll position nor the selection of the kept rows moves.
    void SetItemCount(int count);
    void ResetColumns();

private:
    TwkDetailView& view_;
    int rows_ = 0;
};

class TwkDetailView : public platform::ui::ScrollWndT<QTreeView>, public TwkDocumentView {
public:
    // Answered by a drag-scroll step that scrolled (DROPEFFECT_SCROLL).
    static constexpr DWORD kDropEffectScroll = 0x80000000;
    // The pending sign of a cell whose value is still being computed.
    static constexpr char16_t kPending = u'\u2026';
    static constexpr int kDefaultColumnWidth = 100;

    // One column of the list: the key it shows and its heading.
    struct Column {
        std::u16string key;
        std::u16string title;
        int32_t align = 0;  // 0 left, 1 right, 2 centre
        int32_t width = kDefaultColumnWidth;
        // No saved width: the column takes the width of what it shows once rows are there, and
        // grows with wider rows until the user sizes it.
        bool fitContent = false;
    };

    explicit TwkDetailView(QWidget* parent = nullptr);
    ~TwkDetailView() override;

    TwkViewServer* GetServer() const;
    void OnInitialUpdate() override;

    // ---- Columns and column sets.
    static std::u16string GetColulmnSetNameByAddress(const std::u16string& address);
    void LoadColumnSet(const std::u16string& name);
    void SaveColumnWidths();
    void RebuildColumns();
    // A click on a column heading: sorts by it, flipping the direction of the sort column.
    void OnColumnClick(int column);
    // The server's sort key and direction shown by the heading arrow.
    void OnSortChanged();
    // The header's menu of column sets at a screen point (through the menu seam).
    void ShowColumnSetMenu(const QPoint& screenPoint);
    // Runs the manage dialog of the column sets (modal); tests and the dialog layer set it.
    static void SetManageColumnSetsRunner(std::function<void(QWidget* owner)> runner);

    const std::u16string& ColumnSetName() const { return setName_; }
    const std::vector<Column>& Columns() const { return columns_; }
    int SortColumn() const { return sortColumn_; }
    bool SortAscending() const { return ascending_; }

    // ---- Items and display.
    void OnViewEvent(uint32_t code, void* data);
    // Reloads the id list and the item count, keeping the scroll position.
    void ReloadIds();
    // As ReloadIds, the selection following the items rather than the rows.
    void ReloadWithSelection();
    const std::vector<uint32_t>& ItemIds() const { return ids_; }
    // The cell text: the column's value formatted by its provider, the pending sign while the value
    // is computed, empty for a row or item that is gone. At most 511 characters.
    std::u16string GetDispText(int row, int column) const;
    // The system small icon index of the row's item.
    int32_t GetDispImage(int row) const;
    void RedrawItemId(uint32_t id);

    int RowHeight() const { return rowHeight_; }
    const QFont& RowFont() const { return rowFont_; }
    // The widest column fitted to its content.
    static constexpr int kMaxFitWidth = 400;
    int LineHeight() const { return lineHeight_; }
    void UpdateFont();
    void UpdateTheme();

    // ---- Selection.
    int32_t SelectionCount() const { return selectionCount_; }
    // Select-all and deselect-all with the counting suppressed; the count is set by them.
    void SelectAllRows();
    void DeselectAllRows();

    // ---- Selection flags, search and selection mask (TwkDetailView_Search.cpp).
    // The status text of a search that found nothing.
    static constexpr const char16_t* kSearchMissText = u"最後まで検索しましたが、見つかりませんでした";
    // "Private.Select" 1 on the items of the selected rows, or on the focused row's item when no
    // row is selected. Other items' flags stay: callers clear them first.
    void CopySelectionToItems();
    // The list's selection becomes the items' flags, which are set back to 0.
    void CopySelectionFromItems();
    // The next row whose text of the search target matches; a miss tells the search bar.
    void SearchNext();
    // Adds the rows whose name matches the input bar's wildcard mask to the selection.
    void SelectByMask();
    // An event of the command bar this view opened.
    void OnCmdBarEvent(uint32_t code);
    // The command bars this view opens (null: the main frame's).
    void SetCmdBarHost(TwkXCmdBarHost* host) { cmdBarHost_ = host; }
    TwkXCmdBarHost* CmdBars() const;
    const TwkSearchState& Search() const { return search_; }

    // ---- Commands (TwkDetailView_Commands.cpp): the names this view binds in its tab's command map.
    static const std::vector<std::u16string>& CommandNames();
    // Binds every name to this view (replacing an earlier binding); UnregisterCommands erases
    // exactly the names this view bound.
    void RegisterCommands();
    void UnregisterCommands();

    TwkViewHelper& Helper() { return helper_; }
    // The helper's events 901-906, answered by writing the helper's fields.
    void OnHelperEvent(uint32_t code, void* data);

    // ---- Dragging over the view.
    // One drag-scroll step for the pointer at pos (viewport coordinates) at millisecond tick now:
    // kDropEffectScroll when it scrolled a line, else 0.
    DWORD DragScrollStep(const QPoint& pos, uint32_t now);
    // The background while the folder itself is (or is not) the drop target; palette gives the
    // highlight a theme without drop entries falls back to.
    static COLORREF DropBackgroundColor(const TwkThemeServer* themes, bool dropOnFolder,
                                        const QPalette& palette = QPalette());
    void SetDropBackground(bool dropOnFolder);
    // The row drawn as drop-highlighted, -1 for none.
    void SetDropHighlightRow(int row);
    // Every key stroke goes to the helper's key handling first; what it consumes goes no further.
    bool PreTranslateKey(const platform::KeyMessage& key) override;
    // The focus report's timer (the helper's); other timers do nothing.
    void OnTimer(uintptr_t id) override;

    TwkDetailListModel& ListModel() { return model_; }
    // The drive figures the capacity bars show (default: the program's cache).
    void SetDriveSpaceLookup(TwkDriveSpaceLookup lookup) { rowPainter_.driveSpace = std::move(lookup); }

protected:
    // The program's messages this view answers; false for others.
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A double click on a row executes its item (execute-item of that item alone); off the rows
    // the tab goes to the parent folder.
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // The menu key with a selection shows the helper's context menu (a right click on a row shows
    // it on release, see mouseReleaseEvent).
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Taking the focus gives no row the focus: only the user's input and the commands do.
    void focusInEvent(QFocusEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    // Drags of the selection (left or right button) and drops on the view, through the helper.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class TwkDetailListModel;
    void ReleaseProviders();
    libqz::qzRefPtr<TwkXItem> ItemAtRow(int row) const;  // null for none
    void OnSectionClicked(int section);
    void ShowSortArrow();
    void ApplyReload();
    // Columns still fitting their content take the width of the rows on the screen (the first
    // fit sets it, later ones only widen); the header's heading counts as well.
    void FitColumnsToContent();
    void CountSelection(int delta);
    void DisconnectServer();
    // The selected rows' items get "Private.Select" 1.
    // Flags the selected rows' items; answers their ids.
    std::vector<uint32_t> FlagSelectedRows(TwkXFolder* folder);
    // Shows a bar (quick, incremental or input) and connects this view to its events.
    enum class CmdBar { kQuick,
                        kIncremental,
                        kInput };
    void OpenCmdBar(CmdBar bar);
    void DisconnectCmdBar();
    // Command helpers: all flags cleared, then the selection copied onto the items.
    void PrepareSelection();
    // PrepareSelection, then the ids the items' flags give.
    std::vector<uint32_t> SelectedItemIds();
    // Deletes the selection; once the deletion started, no row and no item stays selected.
    void DeleteSelection(bool recycle, bool erase);
    // One item through the name dialog, or several through the batch rename.
    void RenameSelection(bool several);
    void MoveFocusBy(int delta);
    void MoveFocusByPage(int direction);
    void FocusRow(int row);
    // Select, deselect or flip the focused row.
    void SelectFocusedRow(QItemSelectionModel::SelectionFlag how);
    libqz::qzRefPtr<TwkXItem> FocusedItem() const;  // null for none
    struct CommandEntry {
        const char16_t* name;
        void (*run)(TwkDetailView& view);
    };
    static const std::vector<CommandEntry>& CommandTable();
    int FirstVisibleRow() const;
    int LastVisibleRow() const;

    TwkViewHelper helper_;
    TwkDetailListModel model_;
    libqz::qzSignal::Handle helperConnection_ = nullptr;
    libqz::qzSignal::Handle serverConnection_ = nullptr;
    TwkViewServer* connectedServer_ = nullptr;

    QFont rowFont_;
    int lineHeight_ = 0;
    int rowHeight_ = 24;
    std::vector<uint32_t> ids_;
    int32_t selectionCount_ = 0;
    bool suppressCount_ = false;

    std::u16string setName_;
    std::u16string setKeys_;
    std::vector<Column> columns_;
    std::vector<libqz::qzRefPtr<TwkXColumnProvider>> providers_;  // one per column
    int sortColumn_ = 0;
    bool ascending_ = true;
    bool arrowShown_ = false;      // the heading shows the sort arrow
    bool settingArrow_ = false;    // the view itself moves the arrow
    bool fittingColumns_ = false;  // the view itself sizes the columns
    std::vector<bool> fitted_;     // per column: fitted to content once

    bool reloadQueued_ = false;           // a reload waits for the next turn of the event loop
    bool selectionReloadQueued_ = false;  // likewise, carrying the selection over
    int dropHighlightRow_ = -1;
    std::optional<QPoint> rightPress_;  // where a right-button press began, until it moves or ends
    TwkDetailRowPainter rowPainter_;

    TwkSearchState search_;
    TwkXCmdBarHost* cmdBarHost_ = nullptr;
    TwkXCmdBarHost* cmdBarConnected_ = nullptr;  // the bars this view's receiver is connected to
    TwkViewServer* commandServer_ = nullptr;     // the server whose map holds this view's commands
    std::vector<std::u16string> registered_;
};

}  // namespace twk
