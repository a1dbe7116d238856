/*
 * Runs a dialog that renames the items of one folder in bulk and shows the new names before
 * anything is renamed. Selecting a tree node or editing its page builds a rename step from the
 * page's inputs, and a background job applies that step to the rows and stores the results. The
 * rows are shared by the job's thread and the window under one lock; the job posts a notice and
 * the window repaints the changed range. Execution and undo first stop the job, then collect
 * target names, pass them to RenameBatch and write the outcomes back into the rows.
 */
#include "ui/job/TwkRenameItemsDlg.h"

#include <QAbstractButton>
#include <QAbstractTableModel>
#include <QCursor>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>

#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/base/TwkSyncLock.h"
#include "core/items/TwkQueryInfo.h"
#include "core/items/TwkXFolder.h"
#include "core/items/TwkXItem.h"
#include "core/sys/TwkSys.h"
#include "core/sys/TwkUtil_Config.h"
#include "core/sys/TwkUtil_Item.h"
#include "core/tasks/TwkTask.h"
#include "platform/text/qstring.h"
#include "platform/ui/control_id.h"
#include "platform/ui/dialog_controls.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/ui_seam.h"
#include "ui/base/TwkUtil_FontUi.h"
#include "ui/job/TwkRenameBatch.h"

namespace twk {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

constexpr uint32_t kDigits = platform::ui::kDigitsOnly;

// The ids of the page controls.
constexpr int kFindId = 1054, kReplacementId = 1047, kIgnoreCaseId = 1057, kRegexId = 1058;
// The number ids repeat across pages: 1051 and 1053 mean something else on the insert page than on
// the remove and insert-at pages. This works because a control is looked up through its page's
// template id and never by its id alone.
constexpr int kStartId = 1050, kDigitsId = 1051, kStepId = 1053, kTextId = 1052;
constexpr int kPositionId = 1053, kCountId = 1051;
constexpr int kFormatId = 1049, kFormatMenuId = 1048;

// The list's four columns and the width of each.
constexpr int kColumnWidths[] = {32, 128, 128, 128};

// The hidden static at 132, 7 is just a marker: PlacePage moves a page to its position. The list
// is not in this template, since OnInitDialog creates it.
DialogTemplate MainTemplate()
{
    DialogTemplate t;
    t.id = TwkRenameItemsDlg::kTemplateId;
    t.caption = QStringLiteral("一括名前変更");
    t.w = 440;
    t.h = 203;
    t.resizable = true;
    // clang-format off
    t.controls = {
        {TwkRenameItemsDlg::kTreeId, ControlKind::Tree, {}, 7, 7, 120, 70, 0},
        {TwkRenameItemsDlg::kPagePlaceId, ControlKind::Static, {}, 132, 7, 301, 92, platform::ui::kHidden},
        {IDOK, ControlKind::DefButton, QStringLiteral("実行"), 7, 83, 38, 14, 0},
        {TwkRenameItemsDlg::kUpdateId, ControlKind::Button, QStringLiteral("更新"), 48, 83, 38, 14, 0},
        {TwkRenameItemsDlg::kUndoId, ControlKind::Button, QStringLiteral("戻す"), 89, 83, 38, 14, 0},
        {IDCANCEL, ControlKind::Button, QStringLiteral("終了"), 383, 183, 50, 14, 0},
    };
    // clang-format on
    return t;
}

// The place of the list (created by the dialog itself: its rows come from the dialog on demand).
constexpr int kListX = 7, kListY = 104, kListW = 426, kListH = 74;

// All pages share one size, 288 x 92, which fits the 301 x 92 placeholder of the main template, so
// changing pages needs no new layout.
DialogTemplate PageTemplate(int id, std::vector<platform::ui::ControlTemplate> controls)
{
    DialogTemplate t;
    t.id = id;
    t.w = 288;
    t.h = 92;
    t.controls = std::move(controls);
    return t;
}

// A label and its edit on one line of a page.
void AddField(std::vector<platform::ui::ControlTemplate>& c, int line, const char* label, int id, uint32_t style,
              int width = 226)
{
    const int y = 7 + line * 18;
    c.push_back({-1, ControlKind::Static, QString::fromUtf8(label), 7, y + 2, 48, 8, 0});
    c.push_back({id, ControlKind::Edit, {}, 56, y, width, 14, style});
}

DialogTemplate ReplaceTemplate()
{
    std::vector<platform::ui::ControlTemplate> c;
    AddField(c, 0, "検索 :", kFindId, 0);
    AddField(c, 1, "置換 :", kReplacementId, 0);
    // The check boxes are placed by hand below the two fields, whose last edit ends at 25 + 14 =
    // 39.
    c.push_back({kIgnoreCaseId, ControlKind::CheckBox, QStringLiteral("小文字大文字を無視"), 56, 45, 120, 10, 0});
    c.push_back({kRegexId, ControlKind::CheckBox, QStringLiteral("正規表現"), 56, 59, 120, 10, 0});
    return PageTemplate(TwkRenameReplacePage::kTemplateId, std::move(c));
}

DialogTemplate InsertTemplate()
{
    std::vector<platform::ui::ControlTemplate> c;
    AddField(c, 0, "開始値 :", kStartId, kDigits, 60);
    AddField(c, 1, "桁数 :", kDigitsId, kDigits, 60);
    AddField(c, 2, "増加値 :", kStepId, kDigits, 60);
    AddField(c, 3, "文字列 :", kTextId, 0);
    return PageTemplate(TwkRenameInsertPage::kTemplateId, std::move(c));
}

DialogTemplate InsertAtTemplate()
{
    std::vector<platform::ui::ControlTemplate> c;
    AddField(c, 0, "位置 :", kPositionId, kDigits, 60);
    AddField(c, 1, "文字列 :", kTextId, 0);
    return PageTemplate(TwkRenameInsertAtPage::kTemplateId, std::move(c));
}

DialogTemplate RemoveTemplate()
{
    std::vector<platform::ui::ControlTemplate> c;
    AddField(c, 0, "文字数 :", kCountId, kDigits, 60);
    return PageTemplate(TwkRenameRemovePage::kTemplateId, std::move(c));
}

DialogTemplate Remove2Template()
{
    std::vector<platform::ui::ControlTemplate> c;
    AddField(c, 0, "位置 :", kPositionId, kDigits, 60);
    AddField(c, 1, "文字数 :", kCountId, kDigits, 60);
    return PageTemplate(TwkRenameRemove2Page::kTemplateId, std::move(c));
}

DialogTemplate FormatTemplate()
{
    std::vector<platform::ui::ControlTemplate> c;
    // The edit is narrowed to 180 so that it ends at 56 + 180 = 236, just before the button at
    // 240.
    AddField(c, 0, "書式 :", kFormatId, 0, 180);
    c.push_back({kFormatMenuId, ControlKind::Button, QStringLiteral("参照"), 240, 7, 42, 14, 0});
    return PageTemplate(TwkRenameConvertFormatPage::kTemplateId, std::move(c));
}

// The row icons (16 x 16), drawn: a pending change, renamed, failed, name exists.
QIcon DrawIcon(int resource)
{
    QPixmap pixmap(16, 16);
    // A new pixmap has undefined content, so it is cleared first; an unknown number then gives a
    // fully transparent icon.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (resource) {
    case 461: p.fillRect(QRect(4, 4, 8, 8), QColor(0x30, 0x60, 0xD0)); break;
    case 458: {
        p.setPen(QPen(QColor(0x20, 0xA0, 0x30), 2.5));
        QPainterPath tick;
        tick.moveTo(3, 8);
        tick.lineTo(7, 12);
        tick.lineTo(13, 4);
        p.drawPath(tick);
        break;
    }
    case 459:
        p.setPen(QPen(QColor(0xD0, 0x20, 0x20), 2.5));
        p.drawLine(4, 4, 12, 12);
        p.drawLine(12, 4, 4, 12);
        break;
    case 460:
        p.setBrush(QColor(0x30, 0x60, 0xD0));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.fillRect(QRectF(7, 7, 2, 5), Qt::white);
        p.fillRect(QRectF(7, 4, 2, 2), Qt::white);
        break;
    default: break;
    }
    return QIcon(pixmap);
}

// The icons are built on the first call and kept. They must not become globals, because a QPixmap
// needs the application object to exist. The array order has to match the indexes returned below.
const QIcon& RowIconImage(int resource)
{
    static const QIcon icons[] = {DrawIcon(461), DrawIcon(458), DrawIcon(459), DrawIcon(460)};
    static const QIcon none;
    switch (resource) {
    case 461: return icons[0];
    case 458: return icons[1];
    case 459: return icons[2];
    case 460: return icons[3];
    default: return none;
    }
}

// Returns 0 for no icon. A stored status goes before a pending change: after an execution the row
// keeps its tick, cross or exists mark even if the next preview gives it another name, until the
// statuses are cleared.
int IconOf(const TwkRenameItemsDlg::RenameItem& row)
{
    switch (row.status) {
    case TwkRenameItemsDlg::kStatusNone: return row.newName == row.name ? 0 : 461;
    case TwkRenameItemsDlg::kStatusRenamed: return 458;
    case TwkRenameItemsDlg::kStatusFailed: return 459;
    case TwkRenameItemsDlg::kStatusExists: return 460;
    default: return 0;
    }
}

}  // namespace

// ---- the list's rows, read from the dialog on demand

class TwkRenameItemsModel : public QAbstractTableModel {
public:
    explicit TwkRenameItemsModel(TwkRenameItemsDlg* dialog) : QAbstractTableModel(dialog), dialog_(dialog) {}

    int rowCount(const QModelIndex& parent) const override
    {
        // A valid parent is a row of this flat table and has no children, so the count is 0 for
        // it.
        return parent.isValid() ? 0 : static_cast<int>(dialog_->rows_.size());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 4; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const char* const kTitles[] = {"", "変更前", "変更後", "変更前の前"};
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 3) return {};
        return QString::fromUtf8(kTitles[section]);
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::DecorationRole)) return {};
        const int column = index.column();
        // The two tests are equal in exactly the unwanted cases: text asked for column 0, or an
        // icon asked for columns 1 to 3. So column 0 shows an icon alone and the others text
        // alone.
        if ((role == Qt::DisplayRole) == (column == 0)) return {};
        // The view calls this while the preview thread may be storing names. If the lock is not
        // obtained the cell is drawn empty instead of reading a half-written string.
        TwkSyncLock lock(u"TwkRenameItemsDlg.OnLvnGetdispinfo", true, true);
        lock.Lock(dialog_->lock_, TwkSyncLock::kSlice);
        if (!lock.IsHeld() || static_cast<size_t>(index.row()) >= dialog_->rows_.size()) return {};
        const TwkRenameItemsDlg::RenameItem& row = dialog_->rows_[static_cast<size_t>(index.row())];
        if (role == Qt::DecorationRole) {
            const int icon = IconOf(row);
            return icon ? QVariant(RowIconImage(icon)) : QVariant();
        }
        const std::u16string& text = column == 1 ? row.name : column == 2 ? row.newName
                                                                          : row.prevName;
        return platform::ToQString(text);
    }
    void RowsChanged(size_t first, size_t last)
    {
        // An empty range arrives as first = SIZE_MAX and last = 0 and is dropped here, as is a
        // range that reaches past the rows.
        if (first > last || last >= dialog_->rows_.size()) return;
        Q_EMIT dataChanged(index(static_cast<int>(first), 0), index(static_cast<int>(last), 3));
    }

private:
    TwkRenameItemsDlg* dialog_;
};

// ---- pages

TwkRenamePage::TwkRenamePage(DialogTemplate tpl, TwkRenameItemsDlg* owner)
    : platform::ui::Dialog(std::move(tpl), owner), owner_(owner)
{
}

// Ties the page's inputs to the preview: an edited text or a clicked check box sends notice 0 to
// the dialog, which rebuilds the step. Push buttons are left out because pressing one changes no
// input by itself.
bool TwkRenamePage::OnInitDialog()
{
    const auto notify = [this] { owner_->Send(cMsgNotify, 0, 0); };
    for (QLineEdit* edit : findChildren<QLineEdit*>()) connect(edit, &QLineEdit::textChanged, this, notify);
    for (QAbstractButton* box : findChildren<QAbstractButton*>())
        if (!qobject_cast<QPushButton*>(box)) connect(box, &QAbstractButton::clicked, this, notify);
    return false;
}

// A page is a dialog of its own, so confirming or cancelling inside it is passed on; otherwise it
// would act on the page and not on the whole dialog.
void TwkRenamePage::OnOK() { owner_->OnOK(); }

void TwkRenamePage::keyPressEvent(QKeyEvent* event)
{
    // Enter on the number pad carries the keypad modifier, so that one is masked out before
    // testing for no modifiers. Ctrl+Enter and the like go to the base class.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        owner_->OnOK();
        return;
    }
    platform::ui::Dialog::keyPressEvent(event);
}

void TwkRenamePage::OnCancel() { owner_->OnCancel(); }

// Offers the format codes in a menu and inserts the chosen one at the cursor. The command counts
// as handled even if the edit is not found.
bool TwkRenamePage::OnCommand(int id)
{
    if (id != kFormatMenuId) return false;
    auto* edit = GetDlgItemAs<QLineEdit>(kFormatId);
    if (!edit) return true;
    static const char* const kEntries[][2] = {
        {"$F - ファイル名（拡張子付）", "$F"},
        {"$X - ファイル名", "$X"},
        {"$E - 拡張子", "$E"},
        {"$$ - $", "$$"},
    };
    QMenu menu(this);
    // The menu data counts from 1, so a result of 0 can't be mistaken for the first entry.
    // Choosing 2 inserts kEntries[1], which is "$X".
    for (int i = 0; i < 4; ++i) menu.addAction(QString::fromUtf8(kEntries[i][0]))->setData(i + 1);
    const int chosen = platform::ui::TrackPopupMenu(menu, QCursor::pos());
    // Inserting replaces the selection and, as a change of the edit, rebuilds the step.
    if (chosen >= 1 && chosen <= 4) edit->insert(QString::fromUtf8(kEntries[chosen - 1][1]));
    edit->setFocus();
    return true;
}

TwkRenameReplacePage::TwkRenameReplacePage(TwkRenameItemsDlg* owner) : TwkRenamePage(ReplaceTemplate(), owner) {}
TwkRenameInsertPage::TwkRenameInsertPage(TwkRenameItemsDlg* owner) : TwkRenamePage(InsertTemplate(), owner) {}
TwkRenameInsertAtPage::TwkRenameInsertAtPage(TwkRenameItemsDlg* owner) : TwkRenamePage(InsertAtTemplate(), owner) {}
TwkRenameRemovePage::TwkRenameRemovePage(TwkRenameItemsDlg* owner) : TwkRenamePage(RemoveTemplate(), owner) {}
TwkRenameRemove2Page::TwkRenameRemove2Page(TwkRenameItemsDlg* owner) : TwkRenamePage(Remove2Template(), owner) {}
TwkRenameConvertFormatPage::TwkRenameConvertFormatPage(TwkRenameItemsDlg* owner)
    : TwkRenamePage(FormatTemplate(), owner)
{
}

// ---- the preview job

TwkRenameItemUpdater::TwkRenameItemUpdater(libqz::qzRefPtr<TwkXRenameAlgo> step, TwkRenameItemsDlg* dialog)
    : step_(std::move(step)), dialog_(dialog)
{
}

// Runs on the preview thread. Rows are taken in list order, which matters for a step that numbers,
// and the loop ends at the first row that can't be read, normally the one past the end.
int TwkRenameItemUpdater::DoJob()
{
    std::u16string name;
    for (size_t row = 0; running_.load(); ++row) {
        if (!dialog_->GetRenameItem(row, name)) break;
        // The step starts from the row's current name, not from its earlier preview. A step that
        // puts "x" in front of "a" gives "xa" on each new run and never "xxa".
        step_->Apply(name);
        // Cancelling may happen while Apply is at work; this second test drops a result that
        // belongs to an outdated step.
        if (!running_.load()) break;
        dialog_->SetRenameItem(row, name);
    }
    return 0;
}

// ---- the dialog

TwkRenameItemsDlg::TwkRenameItemsDlg(QWidget* parent) : TwkAnchoredDialog(MainTemplate(), parent)
{
    // The handle is kept in a member so that the preview thread can post to the window without
    // calling into the widget.
    window_ = GetSafeHwnd();
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
}

TwkRenameItemsDlg::~TwkRenameItemsDlg()
{
    // Virtual calls made from here still reach this class's overrides; from the base destructor
    // they no longer would.
    DestroyOnce();
    // The preview task goes first: its last Release cancels the job and waits for the thread, which
    // reads the rows below.
    step_.Reset();
    if (job_) job_->Cancel();
    job_.Reset();
    task_.Reset();
    {
        std::lock_guard guard(lock_);
        rows_.clear();
    }
    folder_.Reset();
}

// Blocks until the dialog is closed. The rows are set before DoModal because SetItems does not
// tell the model about them; the list reads them when it is created.
void TwkRenameItemsDlg::Open(QWidget* owner, const std::vector<uint32_t>& ids, TwkXFolder* folder)
{
    TwkRenameItemsDlg dialog(owner);
    dialog.SetItems(folder, ids);
    dialog.DoModal();
}

// Takes a share of the folder for the dialog's lifetime. With a null folder the rows stay as they
// are. Items that are not found or have no name are skipped, so a row index need not match the
// position in ids.
void TwkRenameItemsDlg::SetItems(TwkXFolder* folder, const std::vector<uint32_t>& ids)
{
    folder_ = libqz::qzShare(folder);
    if (!folder) return;
    std::vector<RenameItem> rows;
    for (const uint32_t id : ids) {
        const auto item = libqz::qzAdopt(folder->GetItemById(id));
        if (!item) continue;
        const std::optional<std::u16string> name =
            util::QueryInfoText(item.get(), u"File.Name", TWK_QUERYINFO_FLAG_IMMEDIATE);
        if (!name) continue;
        rows.push_back({id, *name, {}, *name, kStatusNone});
    }
    // The names are queried without the lock; it is held just for exchanging the finished rows.
    std::lock_guard guard(lock_);
    rows_ = std::move(rows);
}

// Hands the preview thread a copy of the current name. False means either that the index is past
// the end or that the lock was not obtained, and DoJob stops in both cases.
bool TwkRenameItemsDlg::GetRenameItem(size_t index, std::u16string& name)
{
    TwkSyncLock lock(u"TwkRenameItemsDlg.GetRenameItem", true, true);
    lock.Lock(lock_, TwkSyncLock::kSlice);
    if (!lock.IsHeld() || index >= rows_.size()) return false;
    name = rows_[index].name;
    return true;
}

// Stores one preview name and widens the range of rows to repaint. If rows 3, 4 and 5 are stored
// before the window reacts, the range is 3 to 5 and a single notice has been posted.
void TwkRenameItemsDlg::SetRenameItem(size_t index, const std::u16string& name)
{
    bool post = false;
    {
        TwkSyncLock lock(u"TwkRenameItemsDlg.GetRenameItem", true, true);
        lock.Lock(lock_, TwkSyncLock::kSlice);
        if (!lock.IsHeld() || index >= rows_.size()) return;
        rows_[index].newName = name;
        dirtyFirst_ = std::min(dirtyFirst_, index);
        dirtyLast_ = std::max(dirtyLast_, index);
        // One notice on its way stands for every row stored until it is handled.
        post = !std::exchange(noticePosted_, true);
    }
    // Posting, unlike sending, does not wait for the window. That matters because StopPreview
    // blocks the window's thread until the job has ended; a job waiting for an answer would then
    // hang both.
    if (post) platform::PostMessage(window_, cMsgNotify, 1, static_cast<LPARAM>(index));
}

// Returns a copy, so the caller can go through the rows without holding the lock.
std::vector<TwkRenameItemsDlg::RenameItem> TwkRenameItemsDlg::Rows() const
{
    std::lock_guard guard(lock_);
    return rows_;
}

int TwkRenameItemsDlg::RowIcon(size_t index) const
{
    std::lock_guard guard(lock_);
    return index < rows_.size() ? IconOf(rows_[index]) : 0;
}

QTreeWidget* TwkRenameItemsDlg::Tree() const { return GetDlgItemAs<QTreeWidget>(kTreeId); }

QTreeView* TwkRenameItemsDlg::List() const { return GetDlgItemAs<QTreeView>(kListId); }

QTreeWidgetItem* TwkRenameItemsDlg::NodeItem(int index) const
{
    return index >= 0 && index < kNodeCount ? nodes_[index].item : nullptr;
}

TwkRenamePage* TwkRenameItemsDlg::Page(int templateId) const
{
    for (TwkRenamePage* page : pages_)
        if (page->Template().id == templateId) return page;
    return nullptr;
}

// Settled means that the job has finished and its last notice has been handled. Testing the job
// alone would be too early, as the list may not have been repainted yet. With no job, the notice
// alone decides.
bool TwkRenameItemsDlg::IsPreviewSettled() const
{
    if (job_ && job_->GetState() != kJobStateDone) return false;
    std::lock_guard guard(lock_);
    return !noticePosted_;
}

bool TwkRenameItemsDlg::OnInitDialog()
{
    // The list is made here, not from the template: its rows are drawn from the dialog on demand.
    const platform::ui::DialogUnits units(platform::ui::DialogFont(Template()));
    auto* list = new QTreeView(this);
    platform::ui::SetControlId(list, kListId);
    list->setGeometry(units.Map(kListX, kListY, kListW, kListH));
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setIconSize(QSize(16, 16));
    // The model has the dialog as its parent, so Qt deletes it along with the dialog.
    model_ = new TwkRenameItemsModel(this);
    list->setModel(model_);
    for (int column = 0; column < 4; ++column) list->setColumnWidth(column, kColumnWidths[column]);
    list->show();

    AnchorControls({{kPagePlaceId, libqz::qzDialogAnchor::kStretchRight},
                    {kListId, libqz::qzDialogAnchor::kStretchRight | libqz::qzDialogAnchor::kStretchBottom},
                    {IDCANCEL, libqz::qzDialogAnchor::kMoveRight | libqz::qzDialogAnchor::kMoveBottom}});
    FillNodeTable();

    pages_ = {new TwkRenameReplacePage(this), new TwkRenameInsertPage(this), new TwkRenameInsertAtPage(this),
              new TwkRenameRemovePage(this), new TwkRenameRemove2Page(this), new TwkRenameConvertFormatPage(this)};
    for (TwkRenamePage* page : pages_) page->CreateAsChild(this);

    // The rows take the dialog's own font name; the header keeps the dialog font.
    if (const TwkFontItem* font = CoreSys() ? CoreSys()->fonts.GetFont(u"dialog.rename") : nullptr) {
        // A font set on the view is passed down to its header, so the header's font is saved first
        // and then set explicitly.
        const QFont headerFont = list->header()->font();
        list->setFont(util::FontItemToQFont(*font));
        list->header()->setFont(headerFont);
    }

    task_.Reset(TwkTask::New(__FILE__, __LINE__));
    // Without a task the dialog still opens and can rename; StartPreview returns at once, so no
    // new names are previewed.
    if (!task_) LogMsg(u"error:TwkRenameItemsDlg.OnInitDialog: no preview task");

    QTreeWidget* tree = Tree();
    // A selection, not the current item: the tree makes its first node current when it takes the
    // focus, and no node is selected at start.
    connect(tree, &QTreeWidget::itemSelectionChanged, this, [this, tree] {
        const QList<QTreeWidgetItem*> selected = tree->selectedItems();
        for (int i = 0; i < kNodeCount && !selected.isEmpty(); ++i)
            if (nodes_[i].item == selected.front()) return OnSelectNode(i);
    });
    // Uses the same key under which OnDestroy saves the window's place.
    util::LoadWindowRect(kRectKey, this);
    return true;
}

void TwkRenameItemsDlg::FillNodeTable()
{
    // A node's identity is its index in this table: parents, nodes_, currentNode_ and stepNode_
    // refer to it. Moving a row therefore means adjusting the parent indexes and kTreeOrder as
    // well. A page of 0 means no inputs; a null builder marks a group node.
    struct Row {
        const char* label;
        int parent;  // the index of the parent node, -1 for a top node
        int page;
        StepBuilder build;
    };
    // clang-format off
    static const Row kTable[kNodeCount] = {
        {"置換",         -1, TwkRenameReplacePage::kTemplateId,       &BuildReplace},
        {"追加",         -1, 0,                                       nullptr},
        {"文字列＋連番", 1,  TwkRenameInsertPage::kTemplateId,        &BuildTextNumber},
        {"連番＋文字列", 1,  TwkRenameInsertPage::kTemplateId,        &BuildNumberText},
        {"文字列挿入",   1,  TwkRenameInsertAtPage::kTemplateId,      &BuildInsertAt},
        {"変換",         -1, 0,                                       nullptr},
        {"8.3 形式",     5,  0,                                       &BuildConvert83},
        {"書式変換",     5,  TwkRenameConvertFormatPage::kTemplateId, &BuildFormat},
        {"削除",         -1, 0,                                       nullptr},
        {"先頭から",     8,  TwkRenameRemovePage::kTemplateId,        &BuildRemove<0>},
        {"末尾から",     8,  TwkRenameRemovePage::kTemplateId,        &BuildRemove<1>},
        {"指定位置から", 8,  TwkRenameRemove2Page::kTemplateId,       &BuildRemove<2>},
        {"前後の空白",   8,  0,                                       &BuildRemove<3>},
        {"(数字)",       8,  0,                                       &BuildRemove<4>},
        {"[数字]",       8,  0,                                       &BuildRemove<5>},
        {"(文字)",       8,  0,                                       &BuildRemove<6>},
        {"[文字]",       8,  0,                                       &BuildRemove<7>},
        {"「文字」",     8,  0,                                       &BuildRemove<8>},
        {"【文字】",     8,  0,                                       &BuildRemove<9>},
    };
    // The tree's order: the top nodes, each followed by its children, in this order of indexes.
    static const int kTreeOrder[kNodeCount] = {0, 1, 2, 3, 4, 8, 9, 10, 11, 12, 14, 13, 16, 15, 17, 18, 5, 6, 7};
    // clang-format on
    QTreeWidget* tree = Tree();
    for (const int i : kTreeOrder) {
        const Row& row = kTable[i];
        // A child is created under its parent's item, so kTreeOrder must name a parent before its
        // children: 8 comes before 9 to 18, and 5 before 6 and 7.
        QTreeWidgetItem* item = row.parent < 0 ? new QTreeWidgetItem(tree) : new QTreeWidgetItem(nodes_[row.parent].item);
        item->setText(0, QString::fromUtf8(row.label));
        nodes_[i] = {item, row.page, row.build};
    }
    tree->expandAll();
}

// A group node hides the page but leaves the last step and its preview in place. currentNode_ then
// names the group while stepNode_ still names the node that built the step, and OnOK relies on
// that difference.
void TwkRenameItemsDlg::OnSelectNode(int index)
{
    if (index < 0 || index >= kNodeCount) return;
    currentNode_ = index;
    ShowPage(nodes_[index].page);
    if (nodes_[index].build) RebuildStep();
}

// The old page is merely hidden, so its inputs are kept for when it is shown again. Template id 0
// leaves no page showing.
void TwkRenameItemsDlg::ShowPage(int templateId)
{
    TwkRenamePage* page = templateId ? Page(templateId) : nullptr;
    if (page == shownPage_) return;
    if (shownPage_) shownPage_->hide();
    shownPage_ = page;
    if (!page) return;
    PlacePage(page);
    page->show();
}

void TwkRenameItemsDlg::PlacePage(TwkRenamePage* page)
{
    // Pages keep their own size: they are moved only.
    if (QWidget* place = GetDlgItem(kPagePlaceId)) page->move(place->pos());
}

// Reads the page whether it is showing or hidden, which OnOK needs when a group node is selected.
// An unknown page gives an empty text, and in the two readers below 0 or false.
std::u16string TwkRenameItemsDlg::PageText(int templateId, int id) const
{
    const TwkRenamePage* page = Page(templateId);
    return page ? platform::FromQString(page->GetDlgItemText(id)) : std::u16string();
}

int32_t TwkRenameItemsDlg::PageInt(int templateId, int id) const
{
    const TwkRenamePage* page = Page(templateId);
    return page ? page->GetDlgItemInt(id) : 0;
}

bool TwkRenameItemsDlg::PageCheck(int templateId, int id) const
{
    const TwkRenamePage* page = Page(templateId);
    return page && page->IsDlgButtonChecked(id);
}

// The builders copy the inputs into a new step, so the preview thread never touches the page's
// controls and later edits need a new step.
libqz::qzRefPtr<TwkXRenameAlgo> TwkRenameItemsDlg::BuildReplace(const TwkRenameItemsDlg& d)
{
    constexpr int page = TwkRenameReplacePage::kTemplateId;
    auto step = libqz::qzAdopt(QZ_NEW(TwkRenameReplace));
    step->find = d.PageText(page, kFindId);
    step->replacement = d.PageText(page, kReplacementId);
    step->ignoreCase = d.PageCheck(page, kIgnoreCaseId);
    step->regex = d.PageCheck(page, kRegexId);
    return step;
}

namespace {
// Shared start of the three insert builders. The kinds follow the tree: 0 for text and number, 1
// for number and text, 2 for text at a position.
libqz::qzRefPtr<TwkRenameInsert> NumberStep(int32_t kind)
{
    auto step = libqz::qzAdopt(QZ_NEW(TwkRenameInsert));
    step->kind = kind;
    return step;
}
}  // namespace

libqz::qzRefPtr<TwkXRenameAlgo> TwkRenameItemsDlg::BuildTextNumber(const TwkRenameItemsDlg& d)
{
    constexpr int page = TwkRenameInsertPage::kTemplateId;
    auto step = NumberStep(0);
    step->number = d.PageInt(page, kStartId);
    step->digits = d.PageInt(page, kDigitsId);
    step->step = d.PageInt(page, kStepId);
    step->text = d.PageText(page, kTextId);
    return step;
}

libqz::qzRefPtr<TwkXRenameAlgo> TwkRenameItemsDlg::BuildNumberText(const TwkRenameItemsDlg& d)
{
    constexpr int page = TwkRenameInsertPage::kTemplateId;
    auto step = NumberStep(1);
    step->number = d.PageInt(page, kStartId);
    step->digits = d.PageInt(page, kDigitsId);
    step->step = d.PageInt(page, kStepId);
    step->text = d.PageText(page, kTextId);
    return step;
}

libqz::qzRefPtr<TwkXRenameAlgo> TwkRenameItemsDlg::BuildInsertAt(const TwkRenameItemsDlg& d)
{
    constexpr int page = TwkRenameInsertAtPage::kTemplateId;
    auto step = NumberStep(2);
    // For this kind the number field carries the position; digits and step keep their defaults.
    step->number = d.PageInt(page, kPositionId);
    step->text = d.PageText(page, kTextId);
    return step;
}

libqz::qzRefPtr<TwkXRenameAlgo> TwkRenameItemsDlg::BuildConvert83(const TwkRenameItemsDlg&)
{
    return libqz::qzAdopt(QZ_NEW(TwkRenameConvert83));
}

libqz::qzRefPtr<TwkXRenameAlgo> TwkRenameItemsDlg::BuildFormat(const TwkRenameItemsDlg& d)
{
    auto step = libqz::qzAdopt(QZ_NEW(TwkRenameConvertFormat));
    step->format = d.PageText(TwkRenameConvertFormatPage::kTemplateId, kFormatId);
    return step;
}

// The kind is a template argument so that each variant is a plain function whose address fits the
// node table; nodes 9 to 18 use kinds 0 to 9 in order. Kinds 0 and 1 read a count, kind 2 a
// position and a count, and the rest need no input.
template <int Kind>
libqz::qzRefPtr<TwkXRenameAlgo> TwkRenameItemsDlg::BuildRemove(const TwkRenameItemsDlg& d)
{
    auto step = libqz::qzAdopt(QZ_NEW(TwkRenameRemove));
    step->kind = Kind;
    if constexpr (Kind == 0 || Kind == 1) {
        step->count = d.PageInt(TwkRenameRemovePage::kTemplateId, kCountId);
    } else if constexpr (Kind == 2) {
        step->position = d.PageInt(TwkRenameRemove2Page::kTemplateId, kPositionId);
        step->count = d.PageInt(TwkRenameRemove2Page::kTemplateId, kCountId);
    }
    return step;
}

// Called for a new selection and after input changes. It does nothing on a group node, so the step
// in use stays. The running job holds its own reference to its step, so step_ can be released here
// before that job is stopped.
void TwkRenameItemsDlg::RebuildStep()
{
    if (currentNode_ < 0 || !nodes_[currentNode_].build) return;
    step_.Reset();
    step_ = nodes_[currentNode_].build(*this);
    stepNode_ = currentNode_;
    StartPreview();
}

// After this returns, no job is writing rows, which OnOK, OnUndo and OnDestroy depend on.
// Cancelling just asks the job to stop; the wait makes sure it has. A notice already posted can
// still arrive and merely causes a repaint.
void TwkRenameItemsDlg::StopPreview()
{
    if (job_ && job_->GetState() != kJobStateDone) job_->Cancel();
    job_.Reset();
    if (task_) task_->Wait(1, INFINITE);
}

void TwkRenameItemsDlg::StartPreview()
{
    if (!step_ || !task_) return;
    // The new job is created before the old one is stopped, so if that fails the old preview goes
    // on undisturbed. The old job must be finished before SetJob, because both run on the same
    // task.
    auto job = libqz::qzAdopt(QZ_NEW(TwkRenameItemUpdater, step_.Copy(), this));
    if (!job) return;
    StopPreview();
    job_ = std::move(job);
    task_->SetJob(job_.get());
    task_->Resume();
}

bool TwkRenameItemsDlg::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (msg != cMsgNotify) return TwkAnchoredDialog::OnMessage(msg, wParam, lParam, result);
    // Notice 0 comes from a page whose inputs changed, notice 1 from the preview job. lParam is
    // not used, since the rows to repaint are in the dirty range.
    if (wParam == 1) OnRowsNotice();
    else if (wParam == 0) RebuildStep();
    result = 0;
    return true;
}

void TwkRenameItemsDlg::OnRowsNotice()
{
    size_t first, last;
    {
        std::lock_guard guard(lock_);
        // The range and the flag are reset under one lock. A row stored just afterwards starts a
        // new range and posts its own notice, so no change is lost.
        first = std::exchange(dirtyFirst_, SIZE_MAX);
        last = std::exchange(dirtyLast_, 0);
        noticePosted_ = false;
    }
    // Done after the lock is released, because the view may ask for cell data in response and
    // data() takes the same lock.
    if (model_) model_->RowsChanged(first, last);
}

void TwkRenameItemsDlg::RedrawAll()
{
    // The test for no rows is needed because size() - 1 would wrap round to the largest value.
    if (model_ && !rows_.empty()) model_->RowsChanged(0, rows_.size() - 1);
}

// Renames the rows and leaves the dialog open, so that another step can follow.
void TwkRenameItemsDlg::OnOK()
{
    StopPreview();
    // The execution numbers with a step of its own, built from the page of the current node, or of
    // the node that built the step in use when a group node is selected.
    const int node = currentNode_ >= 0 && nodes_[currentNode_].build ? currentNode_ : (step_ ? stepNode_ : -1);
    if (node < 0) return;
    const libqz::qzRefPtr<TwkXRenameAlgo> step = nodes_[node].build(*this);
    if (!step) return;

    std::vector<size_t> rows;
    std::vector<std::u16string> targets;
    for (size_t i = 0; i < rows_.size(); ++i) {
        std::u16string name;
        {
            std::lock_guard guard(lock_);
            name = rows_[i].name;
        }
        std::u16string renamed = name;
        // The step is applied to the rows in order, including those dropped just below. Unchanged
        // names are left out because a request's new name must differ from its current one.
        step->Apply(renamed);
        if (renamed == name) continue;
        rows.push_back(i);
        targets.push_back(std::move(renamed));
    }
    RunRenames(rows, targets, false);

    // The preview shows what a further execution would give.
    if (currentNode_ >= 0 && nodes_[currentNode_].build) {
        RebuildStep();
    } else {
        // With a group node selected the step is used up: a second execution finds neither a
        // builder nor a step and returns until a node with a builder is selected.
        step_.Reset();
        stepNode_ = -1;
    }
    RedrawAll();
}

// rows and targets run in parallel, and the caller must have stopped the preview. The lock is not
// held during RenameBatch, so drawing the list never waits for the file system.
void TwkRenameItemsDlg::RunRenames(const std::vector<size_t>& rows, const std::vector<std::u16string>& targets,
                                   bool undo)
{
    std::vector<TwkRenameRequest> requests;
    std::vector<size_t> requestRows;
    {
        std::lock_guard guard(lock_);
        for (size_t k = 0; k < rows.size(); ++k) {
            RenameItem& row = rows_[rows[k]];
            if (!IsSafeNewName(targets[k])) {
                // Never handed to the folder: it could leave the folder or fail in strange ways.
                row.status = kStatusFailed;
                continue;
            }
            requests.push_back({row.itemId, row.name, targets[k]});
            // Rejected names make the requests shorter than the rows, so the row of each request
            // is noted. With rows 0, 2 and 5 and a bad name for 2, outcome 1 belongs to row 5.
            requestRows.push_back(rows[k]);
        }
    }
    const std::vector<TwkRenameOutcome> outcomes = RenameBatch(folder_.get(), requests);
    std::lock_guard guard(lock_);
    for (size_t k = 0; k < outcomes.size(); ++k) {
        RenameItem& row = rows_[requestRows[k]];
        const TwkRenameOutcome& outcome = outcomes[k];
        if (outcome.name != row.name) {
            // Renamed, or left under a temporary name: the row follows the file either way.
            if (undo && outcome.status == TwkRenameOutcome::kRenamed) {
                // A finished undo clears the old name, so pressing undo again skips this row.
                row.prevName.clear();
            } else if (!undo || row.prevName.empty()) {
                // An execution from a to b stores a as the name to return to. If an undo leaves
                // the item under a temporary name, the stored name is kept, so the next undo aims
                // for a again.
                row.prevName = row.name;
            }
            row.name = outcome.name;
        }
        // Outcome codes are stored as row statuses without conversion, so both sets of constants
        // must keep equal values: renamed 1, exists 2, failed 3. An undone row shows no tick.
        row.status = undo && outcome.status == TwkRenameOutcome::kRenamed ? kStatusNone : outcome.status;
    }
}

bool TwkRenameItemsDlg::OnCommand(int id)
{
    switch (id) {
    case kUpdateId: OnUpdateStatus(); return true;
    case kUndoId: OnUndo(); return true;
    default: return false;
    }
}

// Clears the result marks and does not read names from the folder again. Rows whose preview
// differs from their name then show the pending mark.
void TwkRenameItemsDlg::OnUpdateStatus()
{
    {
        std::lock_guard guard(lock_);
        for (RenameItem& row : rows_) row.status = kStatusNone;
    }
    RedrawAll();
}

// Goes back one rename per row: after a to b to c it returns to b. Rows renamed in different
// executions are undone together, since each keeps its own previous name. If two items had swapped
// names, the requests form a ring, which RenameBatch resolves.
void TwkRenameItemsDlg::OnUndo()
{
    StopPreview();
    std::vector<size_t> rows;
    std::vector<std::u16string> targets;
    {
        std::lock_guard guard(lock_);
        for (size_t i = 0; i < rows_.size(); ++i) {
            rows_[i].status = kStatusNone;
            if (rows_[i].prevName.empty() || rows_[i].prevName == rows_[i].name) continue;
            rows.push_back(i);
            targets.push_back(rows_[i].prevName);
        }
    }
    RunRenames(rows, targets, true);
    // The preview follows the names as they are now.
    StartPreview();
    RedrawAll();
}

void TwkRenameItemsDlg::OnDestroy()
{
    // The job is stopped first, as it posts to this window and must not outlive it.
    StopPreview();
    util::SaveWindowRect(this, kRectKey);
}

}  // namespace twk
