/*
 * Shows a folder's items in a QTreeView whose model knows only a number of rows: ids_ maps a row
 * to an item id, and texts and icons are asked from the item whenever they are needed. Server
 * events reach OnViewEvent, which reloads ids_, changes columns or repaints; drags, drops, menus
 * and execution go through helper_, which puts its questions to the view through OnHelperEvent.
 * OnInitialUpdate needs document_ to be set, as it connects both and loads the column set.
 * columns_, providers_ and fitted_ are parallel by column, and ids_ must change together with the
 * model's row count.
 */
#include "ui/view/TwkDetailView.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "libqz/qzProfiler.h"
#include "libqz/qzRefPtr.h"
#include "core/tab/CTwkDoc.h"
#include "platform/ui/ui_seam.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/items/TwkColumnProviderServer.h"
#include "core/settings/TwkColumnSetServer.h"
#include "core/base/TwkEventLock.h"
#include "core/settings/TwkFontServer.h"
#include "core/tasks/TwkJobBase.h"
#include "core/items/TwkQueryInfo.h"
#include "core/sys/TwkSys.h"
#include "core/tasks/TwkTaskManager.h"
#include "core/items/TwkXFolder.h"
#include "core/items/TwkXItem.h"
#include "core/sys/TwkUtil_Address.h"
#include "core/sys/TwkUtil_Config.h"
#include "core/base/TwkUtil_Number.h"
#include "core/base/TwkUtil_Path.h"
#include "ui/base/TwkUtil_Draw.h"
#include "ui/base/TwkUtil_FontUi.h"
#include "ui/view/TwkDriveSpaceCache.h"
#include "ui/view/TwkViewServer.h"

namespace twk {

namespace {

constexpr size_t kCellTextMax = 511;  // the display buffer of 512 characters less its end
constexpr int kDragScrollMargin = 32;
constexpr uint32_t kDragScrollPeriodMs = 100;
constexpr uint32_t kGhostedAttribute = 0x8000;  // bit 15 of "File.Attribute2"

// One runner shared by all views, made at the first call; it stays empty until
// SetManageColumnSetsRunner installs one.
std::function<void(QWidget*)>& ManageColumnSetsRunner()
{
    static std::function<void(QWidget*)> runner;
    return runner;
}

// Also false when there is no application object.
bool OnUiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Keeps empty parts, because RebuildColumns takes the widths by position: "80,,120" gives three
// parts, the middle one empty. An empty text gives one empty part.
std::vector<std::u16string> SplitText(const std::u16string& text, char16_t separator)
{
    std::vector<std::u16string> parts;
    size_t at = 0;
    while (at <= text.size()) {
        const size_t end = std::min(text.find(separator, at), text.size());
        parts.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

// Null when there is no core system object; RebuildColumns then ends up without columns.
TwkColumnProviderServer* Providers() { return CoreSys() ? &CoreSys()->columnProviders : nullptr; }

// A peek at a numeric value of the item (never starts a job).
bool PeekUInt(TwkXItem* item, const std::u16string& name, uint32_t& value)
{
    TwkQueryInfo query;
    return query.QueryInfoWithFlags(name, 0, item) && query.GetUInt(value);
}

// Every row the same height: the view's row height.
class RowHeightDelegate : public QStyledItemDelegate {
public:
    explicit RowHeightDelegate(TwkDetailView& view) : QStyledItemDelegate(&view), view_(view) {}
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // Read from the view at each call, so a new font's row height takes effect with the next
        // layout.
        return QSize(TwkDetailView::kDefaultColumnWidth, view_.RowHeight());
    }

private:
    TwkDetailView& view_;
};

}  // namespace

// ---- Model.

int TwkDetailListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

Qt::ItemFlags TwkDetailListModel::flags(const QModelIndex& index) const
{
    // Rows may be dragged: the view starts the drag through its helper.
    return QAbstractTableModel::flags(index) | (index.isValid() ? Qt::ItemIsDragEnabled : Qt::NoItemFlags);
}

int TwkDetailListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(view_.columns_.size());
}

QVariant TwkDetailListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return {};
    // Nothing is cached in the model: each request looks the item up again by its row.
    if (role == Qt::DisplayRole) return QString::fromStdU16String(view_.GetDispText(index.row(), index.column()));
    // This is the index into the system image list, not a picture; the row painter turns it into
    // one.
    if (role == Qt::DecorationRole && index.column() == 0) return view_.GetDispImage(index.row());
    return {};
}

QVariant TwkDetailListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(view_.columns_.size())) return {};
    const TwkDetailView::Column& column = view_.columns_[section];
    if (role == Qt::DisplayRole) return QString::fromStdU16String(column.title);
    if (role == Qt::TextAlignmentRole) {
        const Qt::Alignment h = column.align == 1 ? Qt::AlignRight : (column.align == 2 ? Qt::AlignHCenter : Qt::AlignLeft);
        return QVariant::fromValue(h | Qt::AlignVCenter);
    }
    return {};
}

// Rows are added or removed at the end only: going from 10 to 7 removes rows 7 to 9, whichever
// items are gone. Qt's selection therefore stays with row numbers, not with items, and
// ReloadWithSelection has to carry it over by id.
void TwkDetailListModel::SetItemCount(int count)
{
    count = std::max(0, count);
    if (count > rows_) {
        beginInsertRows({}, rows_, count - 1);
        rows_ = count;
        endInsertRows();
    } else if (count < rows_) {
        beginRemoveRows({}, count, rows_ - 1);
        rows_ = count;
        endRemoveRows();
    }
    // The ids under the kept rows may have changed: repaint what is shown.
    if (rows_ > 0 && columnCount() > 0) Q_EMIT dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1));
}

// Makes the view and its header read columns_ anew. RebuildColumns sets the widths after this
// call, when the sections exist.
void TwkDetailListModel::ResetColumns()
{
    beginResetModel();
    endResetModel();
}

// ---- View.

TwkDetailView::TwkDetailView(QWidget* parent) : ScrollWndT<QTreeView>(parent), model_(*this)
{
    setModel(&model_);
    setItemDelegate(new RowHeightDelegate(*this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // Lets QTreeView measure one row for the whole list instead of each; it holds because
    // RowHeightDelegate gives the same height for all of them.
    setUniformRowHeights(true);
    // Sorting is the server's work; the view passes on the clicked column's key and shows the
    // result.
    setSortingEnabled(false);
    // Qt's own scrolling during a drag would compete with DragScrollStep, which has its own margin
    // and pace.
    setAutoScroll(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setFrameShape(QFrame::Box);  // a plain border, no client edge
    // Every drag and drop decision is the helper's; Qt's own drop indicator stays off.
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);

    QHeaderView* head = header();
    head->setStretchLastSection(false);
    head->setMinimumSectionSize(0);  // saved widths as narrow as the user made them
    head->setSectionsMovable(false);
    head->setSectionsClickable(true);
    head->setSortIndicatorShown(true);
    // Section -1 shows no arrow until a sort state is known.
    head->setSortIndicator(-1, Qt::AscendingOrder);
    head->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(head, &QHeaderView::customContextMenuRequested, this,
            [this](const QPoint& point) { ShowColumnSetMenu(header()->viewport()->mapToGlobal(point)); });
    connect(head, &QHeaderView::sectionClicked, this, [this](int section) { OnSectionClicked(section); });
    // A column the user sizes keeps that width.
    connect(head, &QHeaderView::sectionResized, this, [this](int section, int, int) {
        if (!fittingColumns_ && section >= 0 && section < static_cast<int>(columns_.size()))
            columns_[section].fitContent = false;
    });
    // The header flips its arrow by itself on a click; the arrow shows the view's sort state only.
    connect(head, &QHeaderView::sortIndicatorChanged, this, [this](int, Qt::SortOrder) {
        if (!settingArrow_) ShowSortArrow();
    });

    // While the figures are pending this returns false, so the cell shows the plain size text
    // until a later paint finds them known. The timer is bound to the view and lapses when the
    // view is destroyed.
    rowPainter_.driveSpace = [this](const std::u16string& path, uint64_t& total, uint64_t& free) {
        const auto state = TwkDriveSpaceCache::Instance().Lookup(path, total, free);
        // Paint again once the figures may have come.
        if (state == TwkDriveSpaceCache::State::Pending)
            QTimer::singleShot(250, this, [this] { viewport()->update(); });
        return state == TwkDriveSpaceCache::State::Known;
    };
    UpdateTheme();
    UpdateFont();
}

TwkDetailView::~TwkDetailView()
{
    // A bar still shown and the tab's command map must not reach this view any more.
    DisconnectCmdBar();
    UnregisterCommands();
    DestroyWindow();
    DisconnectServer();
    if (helperConnection_) {
        // The helper's callback captures this view too, so it is taken off under the same event
        // lock as the server's.
        TwkEventLockGuard lock;
        helper_.signal.Disconnect(helperConnection_);
    }
    ReleaseProviders();
}

// Null while the view has no document; callers have to test for it.
TwkViewServer* TwkDetailView::GetServer() const { return document_ ? document_->GetViewServer() : nullptr; }

void TwkDetailView::DisconnectServer()
{
    // Uses the server that was actually connected to, not GetServer(), whose answer depends on the
    // present document. A second call does nothing.
    if (!connectedServer_ || !serverConnection_) return;
    // Under the event lock: no raise is in flight once it is held, also from the server's threads.
    TwkEventLockGuard lock;
    connectedServer_->Disconnect(serverConnection_);
    serverConnection_ = nullptr;
    connectedServer_ = nullptr;
}

void TwkDetailView::OnInitialUpdate()
{
    TwkViewServer* server = GetServer();
    // The helper gets its document, view and server before any event can make it use them.
    helper_.document = document_;
    helper_.view = this;
    helper_.viewServer = server;
    if (!helperConnection_)
        helperConnection_ = helper_.signal.Connect([this](uint32_t code, void* data) { OnHelperEvent(code, data); });
    // The connection is made once and before the first reload, so a creation event that arrives
    // after it queues a further reload. Calling OnInitialUpdate again does not connect twice.
    if (server && !serverConnection_) {
        serverConnection_ = server->Connect([this](uint32_t code, void* data) { OnViewEvent(code, data); });
        connectedServer_ = server;
    }
    // The columns come before the ids: the reload measures texts to fit the columns, and the
    // selection after it needs rows to stand on.
    if (document_) LoadColumnSet(GetColulmnSetNameByAddress(document_->GetAddress()));
    doItemsLayout();
    ReloadIds();
    // The selection the tab's previous view left on the items.
    CopySelectionFromItems();
    RegisterCommands();
}

void TwkDetailView::OnTimer(uintptr_t id)
{
    helper_.OnTimer(id);
}

// The return value says whether the message was handled here; the answer itself goes into result,
// which is 0 unless a case sets it.
bool TwkDetailView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    result = 0;
    switch (message) {
    case TwkMsgNotifyFocus:
        helper_.NotifyFocusChanged();
        return true;
    case TwkMsgGetFocusItem:
        // The caller passes the address of a pointer to be filled; a null address is tolerated.
        if (auto** out = reinterpret_cast<TwkXItem**>(lParam)) *out = helper_.GetFocusItem();
        return true;
    case TwkMsgCloseView:
        // The header still has the user's widths at this point, so they are stored before the view
        // goes away.
        SaveColumnWidths();
        // The selection stays with the items for the view that comes next.
        helper_.ClearSelection();
        // The flags were cleared just before, so that only the rows selected now are marked and no
        // older mark survives.
        if (TwkViewServer* server = GetServer(); server && selectionModel()->hasSelection())
            if (libqz::qzRefPtr<TwkXFolder> folder = server->GetFolder()) FlagSelectedRows(folder.get());
        LogMsg(u"error:log:OnTwkMsgCloseView");
        return true;
    case TwkMsgUpdateOptions:
        return true;
    case TwkMsgUpdateFonts:
        UpdateFont();
        return true;
    case TwkMsgUpdateTheme:
        UpdateTheme();
        return true;
    case TwkMsgExecExternalProgram: {
        // lParam names the program by its record's identity; 0 answers "not one of ours".
        const int position = TwkViewHelper::FindExternalProgram(static_cast<uintptr_t>(lParam));
        // The message is still reported as handled; the 0 in result is what tells the sender that
        // the program was not found.
        if (position < 0) return true;
        PrepareSelection();
        std::vector<uint32_t> ids;
        helper_.GetSelectedIds(ids);
        helper_.RunExternalProgram(ids, static_cast<size_t>(position));
        result = 1;
        return true;
    }
    default:
        return false;
    }
}

// ---- Columns and column sets.

std::u16string TwkDetailView::GetColulmnSetNameByAddress(const std::u16string& address)
{
    std::u16string scheme, field1, field2;
    util::SplitAddress3(address, scheme, field1, field2);
    const int32_t count = util::GetConfigInt(u"twk.detail.view.columnset.map.count", 0);
    for (int32_t i = 0; i < count; ++i) {
        const std::u16string entry = u"twk.detail.view.columnset.map." + libqz::qzFormat(u"%d", i);
        if (util::GetConfigString(entry + u".scheme", u"") == scheme)
            return util::GetConfigString(entry + u".columnset", u"");
    }
    return {};
}

// An unknown name is logged and leaves the present columns as they are. Loading the set that is
// already shown does nothing, so changing folders within one scheme keeps the columns and their
// widths.
void TwkDetailView::LoadColumnSet(const std::u16string& name)
{
    const TwkColumnSet* set = CoreSys() ? CoreSys()->columnSets.Find(name) : nullptr;
    if (!set) {
        LogMsg(u"error:log:TwkDetailView.LoadColumnSet: [%s] column set is not exists.", name);
        return;
    }
    if (set->name == setName_) return;
    // Must run before setName_ changes: the widths on the header belong to the old set and are
    // stored under setName_.
    SaveColumnWidths();
    setName_ = set->name;
    setKeys_ = set->columns;
    RebuildColumns();
}

// Writes the widths in column order as a list such as "120,80,200", which RebuildColumns reads
// back by position. Nothing is stored when the option is off or the set no longer exists.
void TwkDetailView::SaveColumnWidths()
{
    if (util::GetConfigInt(u"twk.detail.view.save_column_width", 1) != 1) return;
    if (!CoreSys() || !CoreSys()->columnSets.Find(setName_)) return;
    std::u16string text;
    for (int c = 0; c < static_cast<int>(columns_.size()); ++c) {
        if (c) text += u",";
        text += libqz::qzFormat(u"%d", header()->sectionSize(c));
    }
    util::SetConfigString(u"twk.detail.view.columnset.width." + setName_, text);
}

void TwkDetailView::ReleaseProviders() { providers_.clear(); }

void TwkDetailView::RebuildColumns()
{
    // Providers and columns are cleared and refilled together, since GetDispText takes
    // providers_[column] for columns_[column].
    ReleaseProviders();
    columns_.clear();
    const std::vector<std::u16string> widths =
        SplitText(util::GetConfigString(u"twk.detail.view.columnset.width." + setName_, u""), u',');
    TwkColumnProviderServer* server = Providers();
    // Only keys that a provider shows get a column; widths are saved and read by column, so each
    // column keeps its own key and width even when a key of the set has no provider.
    std::vector<std::u16string> keys;
    util::SplitByBlanks(setKeys_, keys);
    for (const std::u16string& key : keys) {
        if (!server) break;
        // Adopting takes over the reference that comes with the provider, so it is released when
        // the provider is skipped or providers_ is cleared.
        auto provider = libqz::qzAdopt(server->GetSupportProvider(key));
        if (!provider) continue;
        TwkColumnInfo info;
        if (!provider->GetColumn(provider->FindColumn(key), &info)) continue;
        Column column;
        column.key = key;
        column.title = info.title ? info.title : u"";
        column.align = info.align;
        column.width = info.width < 0 ? kDefaultColumnWidth : info.width;
        // The position counts the columns made so far, not the keys. If the second of three keys
        // has no provider, the third key becomes column 1 and takes the second saved width.
        const size_t at = columns_.size();
        // A missing, zero or negative saved width counts as none: the column keeps its provider's
        // width for now and is fitted to its content.
        if (at < widths.size() && util::ParseInt32(widths[at]) > 0)
            column.width = util::ParseInt32(widths[at]);
        else
            column.fitContent = true;
        columns_.push_back(column);
        providers_.push_back(std::move(provider));
    }
    // The flag must cover both the reset and the resizing, whose signals would otherwise be taken
    // for the user's own sizing.
    fittingColumns_ = true;
    model_.ResetColumns();
    for (int c = 0; c < static_cast<int>(columns_.size()); ++c) header()->resizeSection(c, columns_[c].width);
    fittingColumns_ = false;
    // Makes the next fit the first one for each column, which may narrow it as well as widen it.
    fitted_.assign(columns_.size(), false);
    FitColumnsToContent();
    // New headings carry no arrow; the sort column follows the server's key in the new columns.
    if (GetServer())
        OnSortChanged();
    else
        ShowSortArrow();
}

// The one place that sets the header's arrow. It shows no arrow when the sort column is unknown or
// lies outside the present columns.
void TwkDetailView::ShowSortArrow()
{
    settingArrow_ = true;
    if (arrowShown_ && sortColumn_ >= 0 && sortColumn_ < static_cast<int>(columns_.size()))
        header()->setSortIndicator(sortColumn_, ascending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
    else
        header()->setSortIndicator(-1, Qt::AscendingOrder);
    settingArrow_ = false;
}

void TwkDetailView::OnSectionClicked(int section) { OnColumnClick(section); }

void TwkDetailView::OnColumnClick(int column)
{
    if (column < 0 || column >= static_cast<int>(columns_.size())) return;
    // The same column again flips the direction; another one starts ascending.
    if (column == sortColumn_)
        ascending_ = !ascending_;
    else {
        sortColumn_ = column;
        ascending_ = true;
    }
    arrowShown_ = true;
    ShowSortArrow();
    viewport()->update();
    // The arrow already shows the new state here. Rows and ids stay as they are until the server's
    // events report the result.
    if (TwkViewServer* server = GetServer()) server->SortItems(columns_[column].key, ascending_);
}

void TwkDetailView::OnSortChanged()
{
    TwkViewServer* server = GetServer();
    if (!server) return;
    const std::u16string key = server->GetSortKey();
    // Stays -1 when the sort key has no column in this set: the items remain sorted but no arrow
    // is shown, and a click on any column then starts ascending.
    sortColumn_ = -1;
    for (int c = 0; c < static_cast<int>(columns_.size()); ++c) {
        if (columns_[c].key == key) {
            sortColumn_ = c;
            break;
        }
    }
    ascending_ = server->IsAscending();
    arrowShown_ = sortColumn_ >= 0;
    ShowSortArrow();
    viewport()->update();
}

void TwkDetailView::SetManageColumnSetsRunner(std::function<void(QWidget*)> runner)
{
    ManageColumnSetsRunner() = std::move(runner);
}

void TwkDetailView::ShowColumnSetMenu(const QPoint& screenPoint)
{
    if (!CoreSys()) return;
    QMenu menu(this);
    std::vector<std::u16string> names;
    for (const auto& set : CoreSys()->columnSets.Records()) {
        if (!set) continue;
        QAction* action = menu.addAction(QString::fromStdU16String(set->name));
        // Item numbers start at 2, because 1 is the edit entry and 0 means that nothing was
        // chosen. The third set has number 4 and is found at names[2]; counting names, not
        // records, keeps this right when a null record is skipped.
        action->setData(static_cast<int>(names.size()) + 2);
        names.push_back(set->name);
    }
    menu.addSeparator();
    menu.addAction(QStringLiteral("編集..."))->setData(1);
    QAction* chosen = platform::ui::RunMenu(menu, screenPoint);
    const int id = chosen ? chosen->data().toInt() : 0;
    if (id == 1) {
        // The columns are not reloaded after the dialog.
        if (ManageColumnSetsRunner()) ManageColumnSetsRunner()(this);
    } else if (id >= 2 && id - 2 < static_cast<int>(names.size())) {
        LoadColumnSet(names[id - 2]);
        viewport()->update();
    }
}

// ---- Items and display.

void TwkDetailView::OnViewEvent(uint32_t code, void* data)
{
    // Server events 503-505 come on the server's threads; this view handles none of them.
    if (!OnUiThread()) return;
    libqz::qzProfileScope probe("TwkDetailView.OnViewEventCallback");
    // The item events carry an id in the pointer itself; it is a number and must not be
    // dereferenced.
    const auto id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data));
    switch (code) {
    case cEventViewCreateItem:
        // One reload per turn of the event loop however many items arrive: reloading the whole id
        // list for every created item would copy it N times during an enumeration.
        if (!reloadQueued_) {
            reloadQueued_ = true;
            // The flag is tested again when the timer fires: a reload or a clearing in between has
            // reset it, and the queued one is then not needed.
            QTimer::singleShot(0, this, [this] {
                if (reloadQueued_) ReloadIds();
            });
        }
        break;
    case cEventViewDeleteItem:
        // Each of these reloads walks every item: a burst of deletions reloads once per turn.
        if (!selectionReloadQueued_) {
            selectionReloadQueued_ = true;
            // For 200 deletions in one turn the first queues this call and the others find the
            // flag set. An earlier ReloadWithSelection resets the flag and makes this call do
            // nothing.
            QTimer::singleShot(0, this, [this] {
                if (selectionReloadQueued_) ReloadWithSelection();
            });
        }
        break;
    case cEventViewUpdateFolder:
        // Runs at once and also settles what was queued, since it resets both flags on its way.
        ReloadWithSelection();
        break;
    case cEventViewRenameItem:
    case cEventViewUpdateItem:
    case cMsgDocQueryInfo:
        // The item keeps its id and its row, so painting that row again is enough; the new text is
        // fetched during the paint.
        RedrawItemId(id);
        break;
    case cEventViewUpdateItems:
        viewport()->update();
        break;
    case cEventViewClearItems: {
        // Values still being computed for items that are about to go are no longer wanted.
        if (TwkTaskManager* tasks = CoreTaskManager()) {
            // The jobs this view asked for, then those of its helper.
            for (const void* tag : {static_cast<const void*>(this), static_cast<const void*>(&helper_)})
                tasks->RemoveJob([tag](TwkXJob* job) { return job && job->GetTag() == tag; });
        }
        // Resetting the flags turns reloads already queued into no-ops, so they cannot fill the
        // list again on their own.
        reloadQueued_ = false;
        selectionReloadQueued_ = false;
        ids_.clear();
        model_.SetItemCount(0);
        viewport()->update();
        break;
    }
    case cEventViewSortChanged:
        OnSortChanged();
        break;
    case cEventControllerSetFolder:
        // The new address may have another scheme and so another column set; with the same set
        // LoadColumnSet returns early.
        if (document_) LoadColumnSet(GetColulmnSetNameByAddress(document_->GetAddress()));
        break;
    default:
        break;
    }
}

// ids_ is filled before the model is told the new count, because the model's signals can make the
// view ask for rows at once. Without a server the list becomes empty.
void TwkDetailView::ReloadIds()
{
    reloadQueued_ = false;
    TwkViewServer* server = GetServer();
    if (server)
        server->GetItemIds(ids_);
    else
        ids_.clear();
    model_.SetItemCount(static_cast<int>(ids_.size()));
    FitColumnsToContent();
}

void TwkDetailView::FitColumnsToContent()
{
    const int columnCount = static_cast<int>(columns_.size());
    const int rows = std::min(model_.rowCount(), static_cast<int>(ids_.size()));
    // With no rows there is nothing to measure, and columns with a saved or user-made width are
    // left alone.
    if (rows == 0 || std::none_of(columns_.begin(), columns_.end(), [](const Column& c) { return c.fitContent; })) return;
    // The rows on the screen (a bounded number while the view has no size yet).
    const int first = std::min(FirstVisibleRow(), rows - 1);
    // At most 101 rows are measured. The limit matters when no row lies at the lower edge, as
    // LastVisibleRow then names the last row of the whole list.
    const int last = std::min({LastVisibleRow(), rows - 1, first + 100});
    const QFontMetrics metrics(rowFont_);
    fittingColumns_ = true;
    for (int c = 0; c < columnCount; ++c) {
        if (!columns_[c].fitContent) continue;
        // As the row painter lays a cell out: text inset 4 pixels each side, after the icon in
        // the name column.
        const bool name = columns_[c].key == u"File.DisplayName" || columns_[c].key == u"File.Name";
        // The heading's own width is the least a fitted column gets, apart from the upper limit
        // below.
        int width = header()->sectionSizeHint(c);
        for (int row = first; row <= last; ++row) {
            const std::u16string text = GetDispText(row, c);
            // The pending sign says nothing about the width of the value to come.
            if (text.empty() || text == std::u16string(1, kPending)) continue;
            // A text of 100 pixels needs 100 + 8 + 2 = 110, and in a name column 22 more for the
            // icon and its gaps, thus 132.
            width = std::max(width, metrics.horizontalAdvance(QString::fromStdU16String(text)) + 8 + (name ? 22 : 0) + 2);
        }
        width = std::min(width, kMaxFitWidth);
        // The first fit may set any width; later ones only widen, so columns do not shrink and
        // jump as other rows are measured.
        if (!fitted_[c] || width > header()->sectionSize(c)) header()->resizeSection(c, width);
        fitted_[c] = true;
    }
    fittingColumns_ = false;
}

// Carries the selection and the current row over a reload, in which row numbers may shift but ids
// stay. The selected rows' items are flagged, the ids are loaded anew, and the rows whose items
// still have the flag are selected again.
void TwkDetailView::ReloadWithSelection()
{
    selectionReloadQueued_ = false;
    // Every flag is cleared and then only the selected rows' items are flagged, so those are the
    // items whose rows the reload selects (and unflags): looked up by id, not by a walk that asks
    // every shown item for its flag.
    std::vector<uint32_t> flagged;
    {
        helper_.ClearSelection();
        TwkViewServer* server = GetServer();
        if (libqz::qzRefPtr<TwkXFolder> folder = server ? server->GetFolder() : nullptr)
            flagged = FlagSelectedRows(folder.get());
    }
    // Read before the reload, while ids_ still belongs to the old rows.
    const bool hasCurrent = currentIndex().isValid() && currentIndex().row() < static_cast<int>(ids_.size());
    const uint32_t current = hasCurrent ? ids_[currentIndex().row()] : 0;
    ReloadIds();
    TwkViewServer* server = GetServer();
    libqz::qzRefPtr<TwkXFolder> folder = server ? server->GetFolder() : nullptr;
    QItemSelection selection;
    int currentRow = -1;
    const int last = static_cast<int>(columns_.size()) - 1;
    if (folder && last >= 0 && hasCurrent) {
        const auto at = std::find(ids_.begin(), ids_.end(), current);
        if (at != ids_.end()) currentRow = static_cast<int>(at - ids_.begin());
    }
    if (folder && last >= 0 && !flagged.empty()) {
        // Sorted and without duplicates for the binary search, which runs once for each row.
        std::sort(flagged.begin(), flagged.end());
        flagged.erase(std::unique(flagged.begin(), flagged.end()), flagged.end());
        int runStart = -1;
        // Neighbouring rows are joined into one range. The loop goes one step past the last row so
        // that a run reaching the end is closed too: rows 2, 3 and 5 of six give the ranges 2-3
        // and 5-5, the latter at step 6.
        for (int row = 0; row <= static_cast<int>(ids_.size()); ++row) {
            bool selected = false;
            if (row < static_cast<int>(ids_.size()) && std::binary_search(flagged.begin(), flagged.end(), ids_[row])) {
                if (auto item = libqz::qzAdopt(folder->GetItemById(ids_[row]))) {
                    int32_t flag = 0;
                    selected = item->GetProperty(u"Private.Select", flag) && flag == 1;
                    // The flag has done its work; left in place it would still mark the item once
                    // the user has selected something else.
                    if (selected) item->SetProperty(u"Private.Select", 0);
                }
            }
            if (selected && runStart < 0) runStart = row;
            if (!selected && runStart >= 0) {
                selection.select(model_.index(runStart, 0), model_.index(row - 1, last));
                runStart = -1;
            }
        }
    }
    // NoUpdate moves the current row without touching the selection, which the next line replaces
    // as a whole; an empty one clears it.
    if (currentRow >= 0) selectionModel()->setCurrentIndex(model_.index(currentRow, 0), QItemSelectionModel::NoUpdate);
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    viewport()->update();
}

// Null for a row outside ids_, without a server or folder, or when the folder has no item of that
// id; callers test for it. The reference from GetItemById is adopted, so the item is held as long
// as the result.
libqz::qzRefPtr<TwkXItem> TwkDetailView::ItemAtRow(int row) const
{
    if (row < 0 || row >= static_cast<int>(ids_.size())) return nullptr;
    TwkViewServer* server = GetServer();
    libqz::qzRefPtr<TwkXFolder> folder = server ? server->GetFolder() : nullptr;
    return libqz::qzAdopt(folder ? folder->GetItemById(ids_[row]) : nullptr);
}

// Gives the provider's text for a value that is there, the pending sign for one still being
// computed, and an empty text otherwise. Both painting and column fitting come through here.
std::u16string TwkDetailView::GetDispText(int row, int column) const
{
    libqz::qzProfileScope probe("TwkDetailView.OnLvnGetdispinfo");
    if (column < 0 || column >= static_cast<int>(columns_.size())) return {};
    libqz::qzRefPtr<TwkXItem> item = ItemAtRow(row);
    if (!item) return {};
    std::u16string text;
    TwkQueryInfo query;
    // Names this view as the asker. The cast is needed because painting is const while the owner
    // field is not.
    query.owner = const_cast<TwkDetailView*>(this);
    if (query.QueryInfo(columns_[column].key, item.get()) && !query.value.IsEmpty()) {
        if (const libqz::qzRefPtr<TwkXColumnProvider>& provider = providers_[column])
            provider->GetText(text, columns_[column].key, query.value, item.get());
        if (text.size() > kCellTextMax) text.resize(kCellTextMax);
    } else if (query.IsPending()) {
        text = std::u16string(1, kPending);
    }
    return text;
}

int32_t TwkDetailView::GetDispImage(int row) const
{
    libqz::qzRefPtr<TwkXItem> item = ItemAtRow(row);
    if (!item) return -1;
    int32_t index = -1;
    TwkQueryInfo query;
    query.owner = const_cast<TwkDetailView*>(this);
    // Without an icon of the item's own, the general folder or file icon is used; whether it is a
    // folder is asked with flags 0, as in PeekUInt.
    if (!query.QueryInfo(u"File.SysSmallIconIndex", item.get()) || !query.GetInt(index)) {
        TwkQueryInfo folder;
        bool isFolder = false;
        if (folder.QueryInfoWithFlags(u"Private.IsFolder", 0, item.get()) && folder.GetBoolResult())
            isFolder = folder.boolResult;
        TwkSys* sys = CoreSys();
        index = sys ? (isFolder ? sys->smallFolderIconIndex : sys->smallFileIconIndex) : -1;
    }
    return index;
}

int TwkDetailView::FirstVisibleRow() const
{
    const QModelIndex top = indexAt(QPoint(0, 0));
    // Also 0 for an empty list, so callers have to check the row count themselves.
    return top.isValid() ? top.row() : 0;
}

int TwkDetailView::LastVisibleRow() const
{
    const QModelIndex bottom = indexAt(QPoint(0, viewport()->height() - 1));
    // When the rows end above the lower edge, the last one counts; for an empty list that is -1.
    return bottom.isValid() ? bottom.row() : model_.rowCount() - 1;
}

// A row off the screen needs nothing: its text is asked for when it is scrolled in and painted.
// The update covers the full width of the viewport, since any cell of the row may have changed.
void TwkDetailView::RedrawItemId(uint32_t id)
{
    // Only a row on the screen needs paint, so only those rows are searched.
    const int last = std::min(LastVisibleRow(), static_cast<int>(ids_.size()) - 1);
    for (int row = FirstVisibleRow(); row <= last; ++row) {
        if (ids_[row] == id) {
            viewport()->update(QRect(0, visualRect(model_.index(row, 0)).y(), viewport()->width(), rowHeight_));
            return;
        }
    }
}

void TwkDetailView::UpdateFont()
{
    TwkSys* sys = CoreSys();
    const TwkFontItem item = sys ? *sys->fonts.GetFont(u"item.view.detail") : TwkFontItem{};
    rowFont_ = sys ? util::FontItemToQFont(item) : font();
    lineHeight_ = util::GetFontLineHeight(rowFont_);
    // 24 is the least height: a line of 18 gives 24, one of 26 gives 30.
    rowHeight_ = lineHeight_ >= 20 ? lineHeight_ + 4 : 24;
    rowPainter_.font = rowFont_;
    // The delegate now reports another height, which the view takes in only with a new layout.
    doItemsLayout();
}

void TwkDetailView::UpdateTheme()
{
    TwkThemeColor colors;
    colors.Resolve(u"window.view.detail");
    // The painter borrows this pointer from the core system object, so it is fetched again at each
    // theme update.
    rowPainter_.themes = CoreSys() ? CoreSys()->themes.get() : nullptr;
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Base, util::ToQColor(colors.back));
    viewport()->setPalette(palette);
    setPalette(palette);
    // Keeps the palette without a drop tint; SetDropBackground changes the viewport's palette only
    // and computes its tint from this one.
    rowPainter_.palette = palette;
    viewport()->update();
}

// ---- Selection.

void TwkDetailView::CountSelection(int delta)
{
    selectionCount_ += delta;
    // The helper's count is unsigned, so a sum below zero is passed on as 0.
    helper_.selectedCount = static_cast<uint32_t>(std::max(0, selectionCount_));
    helper_.RefreshView();
}

// Keeps the count by differences instead of counting the whole selection each time. Rows are
// selected as a whole, so a range's height is its number of rows: choosing row 5 in place of 2 to
// 4 gives 1 - 3 = -2.
void TwkDetailView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QTreeView::selectionChanged(selected, deselected);
    // SelectAllRows and DeselectAllRows set the count themselves afterwards; counting here too
    // would add the change twice.
    if (suppressCount_) return;
    int delta = 0;
    bool rowSelected = false;
    for (const QItemSelectionRange& range : selected) {
        delta += range.height();
        rowSelected = rowSelected || range.height() == 1;
    }
    for (const QItemSelectionRange& range : deselected) delta -= range.height();
    if (delta != 0) CountSelection(delta);
    // A row that became selected on its own (not a range) reports the focus once things settle.
    if (rowSelected) helper_.ScheduleFocusReport();
}

void TwkDetailView::SelectAllRows()
{
    suppressCount_ = true;
    selectAll();
    suppressCount_ = false;
    // Starting from 0, the total is given as one difference and the helper is refreshed once.
    selectionCount_ = 0;
    CountSelection(model_.rowCount());
}

void TwkDetailView::DeselectAllRows()
{
    suppressCount_ = true;
    clearSelection();
    suppressCount_ = false;
    selectionCount_ = 0;
    // The difference of 0 still passes the new count to the helper and refreshes it.
    CountSelection(0);
}

// ---- Mouse, dragging, drawing.

void TwkDetailView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QTreeView::mouseDoubleClickEvent(event);
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) {
        // A double-click below the rows goes to the parent folder.
        if (document_) document_->GetController().BrowseParent();
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
    // Qt's handler has run in between, so the row is checked against ids_ before its id is used.
    if (index.row() < static_cast<int>(ids_.size())) helper_.ExecuteItems({ids_[static_cast<size_t>(index.row())]});
}

void TwkDetailView::contextMenuEvent(QContextMenuEvent* event)
{
    // The mouse's menu comes with the right button's release (mouseReleaseEvent), so that a press
    // can still become a right-button drag; here only the menu key, which needs a selection.
    event->accept();
    if (event->reason() == QContextMenuEvent::Mouse || !selectionModel()->hasSelection()) return;
    PrepareSelection();
    helper_.ShowContextMenu();
}

void TwkDetailView::focusInEvent(QFocusEvent* event)
{
    // Calls past QAbstractItemView's handler, which would make an item current when there is none
    // yet.
    QAbstractScrollArea::focusInEvent(event);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // Selected rows and the focus frame look different while the program has the focus, so all
    // rows are painted anew.
    viewport()->update();
}

// Moves the list by one scroll step while a drag stays near the upper or lower edge, and returns
// kDropEffectScroll only when it did. Called for each drag move, it needs the pacing below to stay
// independent of how often those come.
DWORD TwkDetailView::DragScrollStep(const QPoint& pos, uint32_t now)
{
    if (model_.rowCount() == 0) return 0;
    const int first = FirstVisibleRow();
    const bool nearTop = pos.y() < header()->height() + kDragScrollMargin && first > 0;
    const bool nearBottom = pos.y() > viewport()->height() - kDragScrollMargin && LastVisibleRow() < model_.rowCount() - 1 &&
                            verticalScrollBar()->value() < verticalScrollBar()->maximum();
    if (!nearTop && !nearBottom) return 0;
    // The pacing lives in the helper, which the drag code shares.
    if (helper_.lastScrollTime == 0) {
        helper_.lastScrollTime = now;
        return 0;
    }
    if (now - helper_.lastScrollTime <= kDragScrollPeriodMs) return 0;
    helper_.lastScrollTime = now;
    verticalScrollBar()->setValue(verticalScrollBar()->value() + (nearTop ? -1 : 1));
    return kDropEffectScroll;
}

// Finds a base colour first, from the "window" entry or else the "base" entry, and then lets the
// entry for the view modify it. With the folder as the target the ".drop" names are asked instead.
COLORREF TwkDetailView::DropBackgroundColor(const TwkThemeServer* themes, bool dropOnFolder, const QPalette& palette)
{
    if (!themes) return 0;
    // The second names are spelt as the theme files have them.
    const TwkThemeEntry* base = themes->Find(dropOnFolder ? u"window.drop" : u"window");
    if (!base) base = themes->Find(dropOnFolder ? u"base.drop" : u"base");
    COLORREF color = 0;
    if (base) {
        color = base->back;
    } else {
        // A theme without these entries keeps the list's own background, tinted while the folder
        // is the target, rather than a black one.
        TwkThemeColor window(themes);
        window.Resolve(u"window.view.detail");
        color = dropOnFolder ? DropTargetTint(window.back, palette) : window.back;
    }
    const TwkThemeEntry* view = themes->Find(dropOnFolder ? u"detail.view.widow.drop" : u"detail.view.widow");
    if (!view) view = themes->Find(dropOnFolder ? u"view.window.drop" : u"view.window");
    if (view) color = view->Step(view->back, color);
    return color;
}

void TwkDetailView::SetDropBackground(bool dropOnFolder)
{
    // Only the viewport's background is changed here. The cells have backgrounds of their own,
    // which drawRow takes from the same dropOnFolder state.
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Base, util::ToQColor(DropBackgroundColor(CoreSys() ? CoreSys()->themes.get() : nullptr,
                                                                        dropOnFolder, rowPainter_.palette)));
    viewport()->setPalette(palette);
    viewport()->update();
}

bool TwkDetailView::PreTranslateKey(const platform::KeyMessage& key)
{
    // A message of 0 is no key message and is not offered to the helper; true means that the key
    // is used up.
    return key.message != 0 && helper_.HandleKeyboardMsg(key.message, key.vk, key.modifiers);
}

// The helper asks by raising an event with the question in its own fields, and the cases here
// write the answer back into those fields. ids_ limits the rows, so an index the view does not
// have gets no id.
void TwkDetailView::OnHelperEvent(uint32_t code, void* data)
{
    if (!OnUiThread()) return;
    const int rows = static_cast<int>(ids_.size());
    switch (code) {
    case cEventViewHelperDropRedraw:
        SetDropBackground(helper_.dropOnFolder != 0);
        break;
    case cEventViewHelperDropItemRedraw: {
        const auto row = static_cast<int>(reinterpret_cast<intptr_t>(data));
        // The rectangle is that of the first column's cell; it is widened far to both sides to
        // take in the whole row.
        if (row >= 0 && row < rows) viewport()->update(visualRect(model_.index(row, 0)).adjusted(-10000, 0, 10000, 0));
        break;
    }
    case cEventViewHelperHitTest: {
        const QModelIndex hit = indexAt(QPoint(helper_.hitX, helper_.hitY));
        // -1 says that the point lies on no row.
        helper_.hitIndex = hit.isValid() && hit.row() >= 0 ? hit.row() : -1;
        break;
    }
    case cEventViewHelperDropHighlight:
        if (helper_.dropIndex >= 0 && helper_.dropIndex < rows) helper_.dropItemId = ids_[helper_.dropIndex];
        break;
    case cEventViewHelperQuerySelected:
        helper_.queryIndexSelected =
            helper_.queryIndex >= 0 && helper_.queryIndex < rows && selectionModel()->isRowSelected(helper_.queryIndex, {});
        break;
    case cEventViewHelperQueryFocus: {
        // Cleared first, so that each way out without a focused item leaves "none" and not the
        // previous answer.
        helper_.focusItemId = 0;
        helper_.hasFocusItem = 0;
        TwkViewServer* server = GetServer();
        const QModelIndex focus = currentIndex();
        if (server && focus.isValid()) {
            try {
                // The server throws when it has no item for that row, which can happen while its
                // list is already shorter than the rows shown. hasFocusItem is set after the call
                // and so stays 0 in that case.
                helper_.focusItemId = server->GetItemId(static_cast<uint32_t>(focus.row()));
                helper_.hasFocusItem = 1;
            } catch (const std::runtime_error&) {
                helper_.focusItemId = 0;
            }
        }
        break;
    }
    default:
        break;
    }
}

namespace {

uint32_t KeyState(Qt::KeyboardModifiers held)
{
    return ((held & Qt::ShiftModifier) ? TwkViewHelper::kKeyShift : 0) | ((held & Qt::ControlModifier) ? TwkViewHelper::kKeyCtrl : 0) |
           ((held & Qt::AltModifier) ? TwkViewHelper::kKeyAlt : 0);
}

// A millisecond tick that is never 0 (0 means "no scroll time recorded").
uint32_t TickNow()
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    // Setting the lowest bit costs at most one millisecond: 1000 becomes 1001, and 1001 stays.
    return static_cast<uint32_t>(ms.count()) | 1u;
}

}  // namespace

void TwkDetailView::mousePressEvent(QMouseEvent* event)
{
    // A press of any other button forgets the right one, so neither its drag nor its menu can
    // follow.
    rightPress_ = event->button() == Qt::RightButton ? std::optional<QPoint>(event->position().toPoint()) : std::nullopt;
    QTreeView::mousePressEvent(event);
}

void TwkDetailView::mouseMoveEvent(QMouseEvent* event)
{
    // Qt starts drags with the left button only; a right-button drag is the view's own, and its
    // drop asks what to do.
    if (rightPress_ && (event->buttons() & Qt::RightButton) &&
        (event->position().toPoint() - *rightPress_).manhattanLength() >= QApplication::startDragDistance()) {
        const QModelIndex pressed = indexAt(*rightPress_);
        // Forgotten before the drag starts, so that the release after it does not open the context
        // menu as well.
        rightPress_.reset();
        if (pressed.isValid()) {
            // Dragging a row that is not selected selects it alone; a selected one takes the whole
            // selection along.
            if (!selectionModel()->isRowSelected(pressed.row(), {}))
                selectionModel()->select(pressed, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            // Set just around the call, which tells the helper that this drag is the right
            // button's.
            helper_.rightDrag = 1;
            startDrag(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
            helper_.rightDrag = 0;
        }
        return;
    }
    QTreeView::mouseMoveEvent(event);
}

void TwkDetailView::mouseReleaseEvent(QMouseEvent* event)
{
    // A right click that did not become a drag shows the context menu, on a row only.
    const bool rightClick = event->button() == Qt::RightButton && rightPress_.has_value();
    // Cleared after rightClick has been worked out from it and before the menu opens, so that a
    // press counts once.
    rightPress_.reset();
    QTreeView::mouseReleaseEvent(event);
    if (!rightClick || !indexAt(event->position().toPoint()).isValid()) return;
    PrepareSelection();
    helper_.ShowContextMenu();
}

// Reached from Qt for the left button and from mouseMoveEvent for the right one. The actions
// passed in are not used: the helper decides from the selected items what the drag allows.
void TwkDetailView::startDrag(Qt::DropActions)
{
    PrepareSelection();
    std::vector<uint32_t> ids;
    helper_.GetSelectedIds(ids);
    if (ids.empty()) return;
    const uint32_t allowed = helper_.GetAllowedEffects(ids);
    // Marks the drag as this view's own for as long as StartDrag runs.
    helper_.ownDrag = 1;
    helper_.StartDrag(ids, allowed);
    helper_.ownDrag = 0;
    helper_.ClearSelection();
}

void TwkDetailView::dragEnterEvent(QDragEnterEvent* event)
{
    helper_.OnDragEnter(event->mimeData());
    // Accepted so that the moves come; each move decides the effect.
    event->accept();
}

void TwkDetailView::dragMoveEvent(QDragMoveEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // Scrolls first, so that the helper's hit test below finds the rows where they now are.
    DragScrollStep(pos, TickNow());
    // Only an effect the source allows can be shown.
    const uint32_t effect = helper_.OnDragOver(event->mimeData(), KeyState(event->modifiers()), pos) &
                            static_cast<uint32_t>(event->possibleActions());
    // The mask works on Qt's action bits: if the helper answers move (2) and the source allows
    // only copy (1), 2 & 1 is 0 and the place is refused.
    if (effect == 0) {
        event->ignore();
        return;
    }
    event->setDropAction(static_cast<Qt::DropAction>(effect));
    event->accept();
}

void TwkDetailView::dragLeaveEvent(QDragLeaveEvent* event)
{
    // The drag may go on elsewhere, so no row or folder may stay marked as its target.
    helper_.ResetDropTarget();
    QTreeView::dragLeaveEvent(event);
}

void TwkDetailView::dropEvent(QDropEvent* event)
{
    // This is the action that the last accepted move had set; it is reported back so that the
    // source learns what was done.
    const auto effect = static_cast<uint32_t>(event->dropAction());
    helper_.OnDrop(event->mimeData(), effect, event->position().toPoint(), KeyState(event->modifiers()));
    event->setDropAction(static_cast<Qt::DropAction>(effect));
    event->accept();
}

void TwkDetailView::SetDropHighlightRow(int row)
{
    // A number that belongs to no row takes the highlight away.
    dropHighlightRow_ = row;
    viewport()->update();
}

// Replaces Qt's row drawing completely: it gathers the row's state and values and leaves the
// painting to rowPainter_.
void TwkDetailView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int row = index.row();
    TwkViewServer* server = GetServer();
    // After a deletion the server can have fewer items than the rows shown until the queued reload
    // runs; such a row is left unpainted.
    if (row < 0 || row >= static_cast<int>(ids_.size()) || (server && static_cast<uint32_t>(row) >= server->GetItemCount()))
        return;
    // Holds the item for the whole drawing, since the raw pointer below is used up to the last
    // query.
    const libqz::qzRefPtr<TwkXItem> held = ItemAtRow(row);
    TwkXItem* item = held.get();
    if (!item) return;

    TwkDetailRowState state;
    state.row = row;
    state.selected = selectionModel()->isRowSelected(row, {});
    state.focused = currentIndex().isValid() && currentIndex().row() == row;
    state.dropHighlighted = row == dropHighlightRow_;
    // Null when no window of the program has the keyboard focus; the painter then does not show
    // the selection.
    state.appHasFocus = QApplication::focusWidget() != nullptr;
    state.dropOnFolder = helper_.dropOnFolder != 0;
    state.isDropIndex = helper_.dropIndex == row;

    TwkDetailRowItem values;
    std::vector<TwkDetailDrawColumn> columns;
    bool hasSize = false;
    const QHeaderView* head = header();
    // Goes through the columns in the order they are shown. columns and values.texts get one entry
    // each per turn, because the painter matches them by position and not by column number.
    for (int v = 0; v < head->count(); ++v) {
        const int c = head->logicalIndex(v);
        if (c < 0 || head->isSectionHidden(c)) continue;
        TwkDetailDrawColumn column;
        column.key = columns_[c].key;
        column.align = columns_[c].align;
        column.x = head->sectionViewportPosition(c);
        column.width = head->sectionSize(c);
        column.sortColumn = c == sortColumn_;
        hasSize = hasSize || column.key == u"File.Size";
        columns.push_back(column);
        values.texts.push_back(model_.data(model_.index(row, c), Qt::DisplayRole).toString().toStdU16String());
    }
    values.iconIndex = GetDispImage(row);
    uint32_t number = 0;
    // Overlay and ghosting are peeked at with flags 0, so painting starts no jobs for them;
    // without a value the row keeps its plain look.
    if (PeekUInt(item, u"File.SysIconOverlay", number)) values.overlay = static_cast<int32_t>(number);
    if (PeekUInt(item, u"File.Attribute2", number)) values.ghosted = (number & kGhostedAttribute) != 0;
    // The drive questions are asked only when a size column is shown, as nothing else uses the
    // answer.
    if (hasSize) {
        TwkQueryInfo drive;
        if (drive.QueryInfoWithFlags(u"File.IsDrive", 0, item) && drive.GetBoolResult() && drive.boolResult) {
            TwkQueryInfo parse;
            // A drive counts as one only when its path is known too, since the space lookup needs
            // the path.
            values.isDrive = parse.QueryInfoWithFlags(u"File.ParseName", 0, item) && parse.GetString(values.parseName);
        }
    }

    const QRect rowRect(head->sectionViewportPosition(head->logicalIndex(0)), option.rect.y(), head->length(),
                        option.rect.height());
    rowPainter_.Draw(*painter, rowRect, columns, state, values);
}

}  // namespace twk
