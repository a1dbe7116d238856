/*
 * Shows background jobs as table rows and cancels the ones the user picks. A feed gathers events
 * from the task manager and the jobs; on cMsgNotify, OnNotify takes one batch from it, sorts the
 * changes into removals, updates and additions, and hands them to the model. The job number is the
 * key that feed, model and commands share, since row positions shift with every removal. A change
 * carries a job reference and a connection, which are given back once the rows are written.
 * Disconnect ends the flow in the order manager, then feed, and runs both on the close message and
 * on destruction.
 */
#include "ui/pane/TwkJobPane.h"

#include "libqz/qzFormat.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/sys/TwkSys.h"
#include "core/sys/TwkThemeServer.h"
#include "core/tasks/TwkJobBase.h"
#include "core/tasks/TwkTaskManager.h"
#include "platform/text/qstring.h"
#include "platform/ui/ui_seam.h"
#include "ui/base/TwkOwnImages.h"
#include "ui/base/TwkUtil_Draw.h"
#include "ui/base/TwkUtil_FontUi.h"
#include "ui/job/TwkSimpleProgressJob.h"
#include "ui/pane/TwkJobFeed.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace twk {

namespace {

// Fixed looks of one column: data and headerData read the alignment, headerData the title, and the
// pane's constructor the starting width.
struct ColumnLook {
    const char* header;
    int width;
    Qt::Alignment align;
};
// The position in this table is the column number, the same number FillRow uses to index texts, so
// moving an entry here means changing those indexes too. An extra entry does not compile, but a
// missing one would be zero-filled and leave a null title.
constexpr ColumnLook kColumnLooks[TwkJobListModel::kColumns] = {
    {"", 20, Qt::AlignLeft},
    {"%", 30, Qt::AlignRight},
    {"Operation", 200, Qt::AlignLeft},
    {"Status", 100, Qt::AlignLeft},
    {"Handle", 100, Qt::AlignLeft},
    {"UUID", 200, Qt::AlignLeft},
};

// Undoes what the feed handed over: the connection first, then the reference.
void LetGo(std::vector<TwkJobFeed::Change>& changes)
{
    for (TwkJobFeed::Change& change : changes) {
        // Disconnecting goes through the job, so the reference must still be held at this point.
        if (change.job && change.connection) change.job->GetJobBase()->Disconnect(change.connection);
        change.connection = nullptr;
        change.job.Reset();
    }
}

}  // namespace

// ---- TwkJobListModel

int TwkJobListModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows: only the invalid parent, which stands for the top level, has a
    // row count.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TwkJobListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant TwkJobListModel::data(const QModelIndex& index, int role) const
{
    // A valid index never has a negative row or column, so only the upper bounds need a test.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kColumns) return {};
    if (role == Qt::DisplayRole) return rows_[static_cast<size_t>(index.row())].texts[static_cast<size_t>(index.column())];
    if (role == Qt::TextAlignmentRole) return static_cast<int>(kColumnLooks[index.column()].align | Qt::AlignVCenter);
    return {};
}

QVariant TwkJobListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumns) return {};
    if (role == Qt::DisplayRole) return QString::fromLatin1(kColumnLooks[section].header);
    if (role == Qt::TextAlignmentRole) return static_cast<int>(kColumnLooks[section].align | Qt::AlignVCenter);
    return {};
}

// The index is sorted by number, then row, and INT32_MIN is the smallest possible row, so the
// search lands on the first pair with this number if there is one. With pairs (3,1) and (7,0),
// looking for 7 finds row 0; looking for 5 also lands on (7,0), but the number differs and the
// answer is -1.
int TwkJobListModel::FindRow(uint32_t id) const
{
    auto it = std::lower_bound(index_.begin(), index_.end(), std::pair<uint32_t, int>(id, INT32_MIN));
    return it != index_.end() && it->first == id ? it->second : -1;
}

// Answers 0 for a row outside the list, so callers can pass a row number that is no longer valid.
uint32_t TwkJobListModel::RowId(int row) const
{
    return row >= 0 && row < rowCount() ? rows_[static_cast<size_t>(row)].id : 0;
}

// The pointer leads into rows_ and holds only until the next insertion or removal; a caller that
// needs the row longer copies it.
const TwkJobListModel::Row* TwkJobListModel::RowAt(int row) const
{
    return row >= 0 && row < rowCount() ? &rows_[static_cast<size_t>(row)] : nullptr;
}

// Does not look for numbers that are already shown; OnNotify passes only those that FindRow did
// not know. An empty list must return early, because the last row of the range would otherwise lie
// before the first.
void TwkJobListModel::Append(std::vector<Row> rows)
{
    if (rows.empty()) return;
    const int first = rowCount();
    // Qt wants the last row inclusive: with 10 rows present and 3 to add, the range is 10 to 12.
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    for (Row& row : rows) rows_.push_back(std::move(row));
    endInsertRows();
    ++changes_;
    Reindex();
}

// Numbers without a row are skipped. Rows keep their places here, so the index stays valid and
// needs no rebuild.
void TwkJobListModel::Update(const std::vector<Row>& rows)
{
    int low = INT32_MAX, high = -1;
    for (const Row& row : rows) {
        const int at = FindRow(row.id);
        if (at < 0) continue;
        rows_[static_cast<size_t>(at)].texts = row.texts;
        low = std::min(low, at);
        high = std::max(high, at);
    }
    // Still -1 when no number matched; low would then be INT32_MAX and give no usable index.
    if (high < 0) return;
    // The notice covers the whole span: changes in rows 4 and 9 report 4 to 9, including the
    // unchanged rows between them.
    Q_EMIT dataChanged(index(low, 0), index(high, kColumns - 1), {Qt::DisplayRole});
    ++changes_;
}

// Turns the numbers into row positions before anything is erased, because the index no longer
// matches rows_ once the first run has gone.
void TwkJobListModel::Remove(const std::vector<uint32_t>& ids)
{
    std::vector<int> doomed;
    for (uint32_t id : ids)
        if (const int at = FindRow(id); at >= 0) doomed.push_back(at);
    if (doomed.empty()) return;
    std::sort(doomed.begin(), doomed.end());
    // A number given twice would break the neighbour test below and have its row removed twice.
    doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());
    // From the back, so the rows in front keep their numbers; neighbours go in one removal.
    for (size_t end = doomed.size(); end > 0;) {
        // Walks back to the start of a run. For rows 2, 3, 4 and 7 the first pass removes 7 alone;
        // the second starts at 4, walks back to 2 and removes 2 to 4 together.
        size_t begin = end - 1;
        while (begin > 0 && doomed[begin - 1] + 1 == doomed[begin]) --begin;
        const int first = doomed[begin], last = doomed[end - 1];
        beginRemoveRows({}, first, last);
        // The erase range ends one past the last row, while beginRemoveRows above takes the last
        // row itself.
        rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
        endRemoveRows();
        ++changes_;
        end = begin;
    }
    Reindex();
}

// Must follow every insertion or removal, or FindRow answers with old positions. Rows stay in
// order of arrival, so the pairs have to be sorted by number separately.
void TwkJobListModel::Reindex()
{
    index_.clear();
    index_.reserve(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) index_.emplace_back(rows_[i].id, static_cast<int>(i));
    std::sort(index_.begin(), index_.end());
}

// ---- TwkJobListCtrl

bool TwkJobListCtrl::DrawSubItem(QPainter& dc, int row, int column, const QString& text, const QRect& rect)
{
    // False means that nothing was painted here and the cell is left to be shown as text.
    if (column != 0) return false;
    int image = -1;
    if (text == QLatin1String("running")) image = 103;
    else if (text == QLatin1String("wait")) image = 55;
    else if (text == QLatin1String("finish")) image = 57;
    // Reached with -1 by "suspend" and by the empty word of an unknown state.
    if (image < 0) return false;
    const QIcon icon = OwnImageIcon(image);
    if (icon.isNull()) return false;
    const int size = 16;
    // Centres the image in the cell: in a cell 20 wide it starts (20 - 16) / 2 = 2 pixels from the
    // left edge.
    icon.paint(&dc, QRect(rect.left() + (rect.width() - size) / 2, rect.top() + (rect.height() - size) / 2, size, size));
    return true;
}

// ---- TwkJobPane

TwkJobPane::TwkJobPane(QWidget* parent) : TwkJobPane(CoreTaskManager(), parent) {}

// Without a manager the pane is complete but stays empty, and IsConnected answers false.
TwkJobPane::TwkJobPane(TwkTaskManager* manager, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    list_ = new TwkJobListCtrl(this);
    list_->setObjectName(QStringLiteral("1"));
    list_->largeImage = false;
    list_->imageColumn = false;
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    model_ = new TwkJobListModel(list_);
    list_->setModel(model_);
    for (int column = 0; column < TwkJobListModel::kColumns; ++column) list_->setColumnWidth(column, kColumnLooks[column].width);
    list_->doItemsLayout();
    layout->addWidget(list_);
    setFocusProxy(list_);

    // The feed needs the window handle to post to, and it must exist before the manager's slot is
    // connected below.
    feed_ = TwkJobFeed::Make(GetSafeHwnd());
    if (manager) {
        // The slot holds only a weak reference, so it does not keep the feed alive; an event that
        // comes after the feed has gone is dropped.
        std::weak_ptr<TwkJobFeed> weak = feed_;
        managerConnection_ = manager->Connect([weak](uint32_t code, void* payload) {
            if (std::shared_ptr<TwkJobFeed> feed = weak.lock()) feed->OnTaskManagerEvent(code, payload);
        });
        manager_ = manager;
    }
    UpdateColors();
    UpdateFont();
}

TwkJobPane::~TwkJobPane()
{
    // The feed posts to this window, so it is closed before the window is destroyed.
    Disconnect();
    DestroyWindow();
}

// DrawSubItem compares these exact words to choose its image, so a word changed here must be
// changed there too.
QString TwkJobPane::StateWord(int32_t state)
{
    switch (state) {
    case kJobStateNew: return QStringLiteral("wait");
    case kJobStateRunning: return QStringLiteral("running");
    case kJobStateSuspended: return QStringLiteral("suspend");
    case kJobStateDone: return QStringLiteral("finish");
    default: return {};
    }
}

// The job must not be null. The number 26 gives the text "0000001A".
void TwkJobPane::FillRow(TwkXJob* job, uint32_t id, TwkJobListModel::Row& row)
{
    row.id = id;
    // The number, not the job's address: an address comes back for a later job.
    row.texts[4] = platform::ToQString(libqz::qzFormat(u"%08X", id));
    row.texts[5] = QString::fromLatin1(job->GetInterfaceId());
    // A job without this interface leaves columns 1 to 3 untouched, which is why OnNotify passes
    // in a copy of the old row.
    if (auto operation = libqz::qzQueryInterface<TwkXOperationJob>(job)) {
        row.texts[2] = platform::ToQString(operation->GetTitle());
        row.texts[3] = platform::ToQString(operation->GetStatusText());
        row.texts[1] = QString::number(operation->GetProgress());
    }
    row.texts[0] = StateWord(job->GetState());
}

// Each change ends up in just one of three lists, which are then applied to the model together, so
// the view gets few notices even for a full batch.
void TwkJobPane::OnNotify()
{
    if (!feed_) return;
    bool more = false;
    std::vector<TwkJobFeed::Change> changes = feed_->TakeChanges(kBatch, more);
    std::vector<uint32_t> gone;
    std::vector<TwkJobListModel::Row> added, updated;
    for (const TwkJobFeed::Change& change : changes) {
        // A gone change is handled by its number alone; its job is not asked for anything.
        if (change.gone) {
            gone.push_back(change.id);
            continue;
        }
        const int at = model_->FindRow(change.id);
        TwkJobListModel::Row row;
        // For a new job, at is -1, RowAt answers null and the row starts blank.
        if (const TwkJobListModel::Row* old = model_->RowAt(at)) row = *old;
        FillRow(change.job.get(), change.id, row);
        (at < 0 ? added : updated).push_back(std::move(row));
    }
    // Removal shifts the rows, but Update looks each number up again, so the positions found in
    // the loop above are not used any more.
    model_->Remove(gone);
    model_->Update(updated);
    model_->Append(std::move(added));
    // Only now: FillRow worked on plain pointers that these references kept alive.
    LetGo(changes);
    // Posting instead of looping lets other messages run in between. With 600 changes waiting and
    // no new ones, the batches are 256, 256 and 88.
    if (more) Post(cMsgNotify, 0, 0);
}

// Sorted from top to bottom, because the selection model promises no order.
std::vector<int> TwkJobPane::SelectedRows() const
{
    std::vector<int> rows;
    if (!list_->selectionModel()) return rows;
    for (const QModelIndex& index : list_->selectionModel()->selectedRows()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TwkJobPane::CancelRows(const std::vector<int>& rows)
{
    if (!feed_) return;
    // All rows are turned into held references before the first cancel, so events set off by
    // cancelling cannot make a row number point to another job.
    std::vector<libqz::qzRefPtr<TwkXJob>> jobs;
    for (int row : rows)
        if (libqz::qzRefPtr<TwkXJob> job = feed_->FindJob(model_->RowId(row))) jobs.push_back(std::move(job));
    for (const libqz::qzRefPtr<TwkXJob>& job : jobs) {
        job->Cancel();
        // A job still in the queue would run anyway: it leaves the queue (451 takes its row).
        if (manager_ && job->GetState() == kJobStateNew) {
            // Comparing addresses is enough to identify the job, because the reference in jobs
            // keeps it alive and its address cannot be reused meanwhile.
            TwkXJob* target = job.get();
            manager_->RemoveJob([target](TwkXJob* queued) { return queued == target; });
        }
    }
}

// Can run twice, on close and again on destruction; the second time manager_ is null and that part
// is skipped. The manager is called only while CoreTaskManager() still returns the same pointer.
void TwkJobPane::Disconnect()
{
    // The task manager first: no new job is followed once its slot is gone.
    if (manager_ && managerConnection_ && CoreTaskManager() == manager_) manager_->Disconnect(managerConnection_);
    managerConnection_ = nullptr;
    manager_ = nullptr;
    if (!feed_) return;
    // The feed hands back everything it still holds, and LetGo releases it in the same way as
    // after a batch.
    std::vector<TwkJobFeed::Change> all = feed_->Close();
    LetGo(all);
}

void TwkJobPane::OnClose()
{
    LogMsg(u"debug:TwkJobPane.OnTwkMsgClose...");
    Disconnect();
    LogMsg(u"debug:TwkJobPane:OnTwkMsgClose...OK");
}

// Without a system object or a theme server the list keeps the colours it has.
void TwkJobPane::UpdateColors()
{
    const TwkThemeServer* themes = CoreSys() ? CoreSys()->themes.get() : nullptr;
    if (!themes) return;
    TwkThemeColor window(themes);
    window.Resolve(u"window.pane.job");
    QPalette palette = list_->palette();
    palette.setColor(QPalette::Base, util::ToQColor(window.back));
    list_->setPalette(palette);

    TwkThemeColor odd(themes);
    odd.Resolve(u"item.pane.job");
    list_->oddText = util::ToQColor(odd.fore);
    list_->oddBack = util::ToQColor(odd.back);
    // Starts as a copy of the odd row's colours, and ApplyNearest works on that copy, so odd
    // itself stays as resolved for the focus colours further down.
    TwkThemeColor selected = odd;
    selected.ApplyNearest(u"select.item.pane.job");
    list_->selectedText = util::ToQColor(selected.fore);
    list_->selectedBack = util::ToQColor(selected.back);
    TwkThemeColor even(themes);
    even.Resolve(u"item2.pane.job");
    list_->evenText = util::ToQColor(even.fore);
    list_->evenBack = util::ToQColor(even.back);
    TwkThemeColor focus = odd;
    focus.ApplyNearest(u"focus.item.pane.job");
    list_->focusFrame = util::ToQColor(focus.fore);
    // The colours are plain fields of the list, and setting them repaints nothing by itself.
    list_->viewport()->update();
}

void TwkJobPane::UpdateFont()
{
    const TwkFontItem* item = CoreSys() ? CoreSys()->fonts.GetFont(u"pane.job") : nullptr;
    if (!item) return;
    list_->setFont(util::FontItemToQFont(*item));
    // Row sizes depend on the font, so the layout is made again.
    list_->doItemsLayout();
}

bool TwkJobPane::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (msg) {
    case cMsgNotify: OnNotify(); break;
    case TwkMsgClose: OnClose(); break;
    case TwkMsgUpdateTheme: UpdateColors(); break;
    case TwkMsgUpdateFonts: UpdateFont(); break;
    case TwkMsgUpdateOptions: break;
    // Messages not listed above get their result from the base; the others break out of the switch
    // and answer 0.
    default: return platform::Wnd::OnMessage(msg, wParam, lParam, result);
    }
    result = 0;
    return true;
}

void TwkJobPane::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    list_->setFocus();
}

void TwkJobPane::contextMenuEvent(QContextMenuEvent* event)
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) return;
    QMenu menu(this);
    menu.addAction(QStringLiteral("キャンセル"))->setData(kCmdCancel);
    if (platform::ui::TrackPopupMenu(menu, event->globalPos()) == kCmdCancel) CancelRows(rows);
}

void TwkJobPane::keyPressEvent(QKeyEvent* event)
{
    // The list has the focus and passes keys it does not use on to its parent, so Delete arrives
    // here. With a modifier held it goes to the base instead.
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        CancelRows(SelectedRows());
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace twk
