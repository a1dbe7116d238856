/*
 * Shows the state of a tab's view server and turns button and menu choices into sort and view
 * requests to it. Server events enter at OnViewEventEvent, which hands them to the bar's thread by
 * a posted code or a queued call, or acts at once if already there. OnNotify then shows or hides
 * the marquee, refreshes the counters or starts the refresh timer, whose tick posts a refresh in
 * turn. The counters are plain members that OnDraw turns into labels through Tags. The host must
 * be set before OnInitialUpdate, which fetches the server from it once.
 */
#include "ui/view/TwkViewCtrlBar.h"

#include "libqz/qzFormat.h"
#include "libqz/qzProfiler.h"
#include "libqz/qzRefPtr.h"
#include "platform/ui/control_id.h"
#include "platform/ui/ui_seam.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/base/TwkEventLock.h"
#include "core/base/TwkPropertySchema.h"
#include "core/sys/TwkSys.h"
#include "core/items/TwkXFolder.h"
#include "ui/base/TwkMenuBuilder.h"
#include "ui/base/TwkUtil_Draw.h"
#include "ui/base/TwkUtil_FontUi.h"
#include "ui/base/TwkUtil_ThemeUi.h"
#include "ui/controls/TwkIconButton.h"
#include "ui/view/TwkViewServer.h"
#include "ui/view/TwkXBarHost.h"

#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QThread>

namespace twk {

namespace {

constexpr int kImageViewKind = 95;
constexpr int kImageViewKindLocked = 120;
constexpr int kImageSortProperty = 96;
constexpr int kImageAscending = 97;
constexpr int kImageDescending = 98;
constexpr int kTagGap = 8;

// The property schema's menus; the core's, or one of our own when the core is not started.
const TwkPropertySchema& Schema()
{
    // A core whose schema tree is still empty counts as not started. The fallback tree is built
    // once, by the initializer of a local static on the first call that gets that far, and is then
    // kept for later calls.
    if (CoreSys() && CoreSys()->propertySchema.GetRoot()->firstChild) return CoreSys()->propertySchema;
    static TwkPropertySchema own;
    static const bool built = own.BuildTree();
    (void)built;
    return own;
}

}  // namespace

// The handle is taken here, on the constructing thread, so that PostNotify can later read it from
// another thread without touching the widget.
TwkViewCtrlBar::TwkViewCtrlBar(QWidget* parent) : TwkViewBar(parent) { msgHandle_ = GetSafeHwnd(); }

TwkViewCtrlBar::~TwkViewCtrlBar()
{
    if (server_ && connection_) {
        // Every raise holds the lock: once we have it no raise is inside the bar, and none enters.
        TwkEventLockGuard lock;
        server_->Disconnect(connection_);
    }
    // Cleared after the disconnect and before the window goes, so PostNotify cannot pick up the
    // handle of a destroyed window.
    msgHandle_ = 0;
    DestroyWindow();
}

bool TwkViewCtrlBar::OnUiThread() const { return QThread::currentThread() == thread(); }

void TwkViewCtrlBar::CreateFont()
{
    const TwkFontItem* item = CoreSys() ? CoreSys()->fonts.GetFont(u"bar.ctrl.view") : nullptr;
    font_ = item ? util::FontItemToQFont(*item) : QFont();
}

void TwkViewCtrlBar::OnInitialUpdate()
{
    // A theme given through SetTheme wins; otherwise the bar makes its own and keeps it alive in
    // ownTheme_, as theme_ is a plain pointer.
    if (!theme_) {
        ownTheme_ = std::make_unique<util::TwkStoreLabelTheme>(CoreSys() ? CoreSys()->themes.get() : nullptr);
        theme_ = ownTheme_.get();
    }
    server_ = host_ ? host_->GetViewServer() : nullptr;
    // From here on events can arrive, before the buttons and the marquee exist.
    // UpdateDirectionImage and the pending notice therefore check for them first.
    if (server_) connection_ = server_->Connect([this](uint32_t code, void* payload) { OnViewEventEvent(code, payload); });
    CreateFont();

    auto makeButton = [this](int command, int image, const char16_t* tip) {
        auto* button = new TwkIconButton(this);
        platform::ui::SetControlId(button, command);
        button->FitSize();
        button->SetImageIndex(image);
        button->SetToolTipText(QString::fromStdU16String(tip));
        ConnectCommand(button, command);
        button->show();
        return button;
    };
    viewKind_ = makeButton(kCmdViewKind, locked_ ? kImageViewKindLocked : kImageViewKind, u"ビューを指定する");
    sortProperty_ = makeButton(kCmdSortProperty, kImageSortProperty, u"ソート名を指定する");
    sortDirection_ = makeButton(kCmdSortDirection, kImageAscending, u"ソートの順番を切り替える");
    // The button starts with the ascending image; this call corrects it if the server already
    // sorts descending.
    UpdateDirectionImage();
    viewKind_->move(2, 2);
    // The 4 is the left margin of 2 plus a gap of 2. With buttons 24 wide they stand at 2, 28 and
    // 54, and countersStart_ becomes 80.
    sortProperty_->move(viewKind_->width() + 4, 2);
    sortDirection_->move(sortProperty_->x() + sortProperty_->width() + 2, 2);
    countersStart_ = sortDirection_->x() + sortDirection_->width() + 2;

    progress_ = new QProgressBar(this);
    platform::ui::SetControlId(progress_, kProgressId);
    progress_->setRange(0, 0);  // a marquee
    progress_->setTextVisible(false);
    progress_->setGeometry(width() - 104, 4, 100, 20);
    progress_->hide();  // the paused state
    // Set last: OnSize, OnDraw and the pending notice take it as proof that the widgets exist.
    created_ = true;
}

bool TwkViewCtrlBar::PostNotify(WPARAM code)
{
    return platform::PostMessage(msgHandle_.load(), cMsgNotify, code, 0);
}

void TwkViewCtrlBar::OnViewEventEvent(uint32_t code, void*)
{
    libqz::qzProfileScope probe("TwkViewCtrlBar.OnViewEventEvent");
    switch (code) {
    // Both pending events post the same code, and OnNotify reads the flag when the post arrives.
    // If the work completes before the first post is handled, both posts find false and the
    // marquee stays hidden.
    case cEventViewServerPending:
        pending_ = true;
        PostNotify(kNotifyPending);
        break;
    case cEventViewServerComplete:
        pending_ = false;
        PostNotify(kNotifyPending);
        break;
    case cEventViewServerUpdate: PostNotify(kNotifyRefresh); break;
    case cEventViewCreateItem:
    case cEventViewDeleteItem:
        // On the bar's own thread a running refresh timer, or a start of it already on its way,
        // absorbs the item here: the post would only find the timer running.
        if (OnUiThread()) {
            // The queued flag takes the result of the post, so after a failed post the next item
            // tries again. If 5000 items are added in one go on this thread, they cause one post,
            // one timer start and one refresh.
            if (!timerRunning_ && !itemsNotifyQueued_) itemsNotifyQueued_ = PostNotify(kNotifyItems);
            break;
        }
        // The two flags above are not atomic, so another thread may not read them. It posts for
        // each item, and OnNotify ignores the posts that find the timer running.
        PostNotify(kNotifyItems);
        break;
    // The server raises these on the UI thread; should one ever come from elsewhere it is posted.
    case cEventViewUpdateFolder:
        if (OnUiThread()) RefreshCounters();
        else PostNotify(kNotifyRefresh);
        break;
    case cEventViewClearItems:
        // Clearing has no notify code of its own, so it travels as a queued call. With the bar as
        // its context object, Qt drops the call if the bar is destroyed first.
        if (OnUiThread()) ClearCounters();
        else QMetaObject::invokeMethod(
            this, [this] { ClearCounters(); }, Qt::QueuedConnection);
        break;
    case cEventViewSortChanged:
        if (OnUiThread()) UpdateDirectionImage();
        else QMetaObject::invokeMethod(
            this, [this] { UpdateDirectionImage(); }, Qt::QueuedConnection);
        break;
    default: break;
    }
}

void TwkViewCtrlBar::SetSelectCount(uint32_t count)
{
    selected_ = count;
    repaint();
}

bool TwkViewCtrlBar::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    result = 0;
    switch (message) {
    case cMsgNotify: OnNotify(wParam); return true;
    default: break;
    }
    return TwkViewBar::OnMessage(message, wParam, lParam, result);
}

void TwkViewCtrlBar::OnTimer(uintptr_t id)
{
    if (id != kRefreshTimer) return;
    // Killed on its first tick, so one start gives one refresh. The running flag is cleared before
    // the post: an item that arrives before that refresh is handled can start a new timer and is
    // not missed.
    KillTimer(kRefreshTimer);
    timerRunning_ = false;
    PostNotify(kNotifyRefresh);
}

void TwkViewCtrlBar::OnSize(UINT, int cx, int)
{
    if (created_) progress_->move(cx - 104, 4);
}

void TwkViewCtrlBar::OnTwkMsgUpdateFonts()
{
    CreateFont();
    // A repaint is enough, because OnDraw measures the labels anew each time and no width is
    // stored.
    update();
}

void TwkViewCtrlBar::OnNotify(WPARAM code)
{
    switch (code) {
    case kNotifyPending:
        if (!created_) break;
        progress_->setVisible(pending_.load());
        break;
    case kNotifyRefresh: RefreshCounters(); break;
    case kNotifyItems:
        // Reset even if the timer already runs, or later items on the bar's thread would never
        // post again.
        itemsNotifyQueued_ = false;
        if (!timerRunning_) {
            timerRunning_ = true;
            ++timerStarts_;
            SetTimer(kRefreshTimer, kRefreshMs);
        }
        break;
    default: break;
    }
}

void TwkViewCtrlBar::RefreshCounters()
{
    ++refreshes_;
    // Without a server the three counts keep their last values, whereas the total falls to 0
    // without a folder. The selected count is left alone, as it comes in through SetSelectCount.
    if (server_) {
        shown_ = server_->GetItemCount();
        waitFilter_ = server_->GetPendingItemCount();
        waitSort_ = server_->GetPendingSortItemCount();
    }
    total_ = 0;
    if (host_) {
        if (libqz::qzRefPtr<TwkXFolder> folder = host_->GetFolder()) total_ = folder->GetItemCount();
    }
    repaint();
}

void TwkViewCtrlBar::ClearCounters()
{
    // Zeroed here rather than read from the server, and the selection goes too, unlike in
    // RefreshCounters. The total still comes from the host's current folder.
    shown_ = waitFilter_ = waitSort_ = selected_ = total_ = 0;
    if (host_) {
        if (libqz::qzRefPtr<TwkXFolder> folder = host_->GetFolder()) total_ = folder->GetItemCount();
    }
    repaint();
}

void TwkViewCtrlBar::UpdateDirectionImage()
{
    if (!sortDirection_) return;
    const bool ascending = server_ ? server_->IsAscending() : true;
    sortDirection_->SetImageIndex(ascending ? kImageAscending : kImageDescending);
    sortDirection_->repaint();
}

bool TwkViewCtrlBar::OnCommand(int command)
{
    switch (command) {
    case kCmdViewKind: ShowViewKindMenu(); return true;
    case kCmdSortProperty: ShowSortPropertyMenu(); return true;
    case kCmdSortDirection:
        // The button's image follows the server's 616, not this click.
        if (server_) server_->SortItems(server_->GetSortKey(), !server_->IsAscending());
        return true;
    default: return false;
    }
}

void TwkViewCtrlBar::ShowViewKindMenu()
{
    QMenu menu(this);
    QAction* lock = menu.addAction(QString::fromStdU16String(u"ロック"));
    lock->setData(kMenuLock);
    lock->setCheckable(true);
    lock->setChecked(locked_);
    menu.addSeparator();
    // The names are copied before the menu opens and indexed after it closes, so an id still fits
    // its name. Ids start at 2 because 0 is no choice and 1 is the lock: of three names the last
    // has id 4 and leads back to names[2].
    const std::vector<std::u16string> names = CoreSys() ? CoreSys()->viewFactories.GetNames() : std::vector<std::u16string>{};
    for (size_t i = 0; i < names.size(); ++i)
        menu.addAction(QString::fromStdU16String(names[i]))->setData(static_cast<int>(i) + kMenuFirstFactory);
    const int id = MenuCommandId(platform::ui::RunMenu(menu, QCursor::pos()));
    if (id == kMenuLock) {
        locked_ = !locked_;
        viewKind_->SetImageIndex(locked_ ? kImageViewKindLocked : kImageViewKind);
        repaint();
    } else if (id >= kMenuFirstFactory && static_cast<size_t>(id - kMenuFirstFactory) < names.size()) {
        // Stored before UpdateView, so the host finds the new name on the server when it updates.
        if (server_) server_->viewName = names[id - kMenuFirstFactory];
        if (host_) host_->UpdateView();
    }
}

void TwkViewCtrlBar::ShowSortPropertyMenu()
{
    TwkMenuEntry root;
    root.popup = true;
    TwkPropertySchema::BuildMenu(Schema().GetRoot(), root);
    QMenu menu(this);
    FillMenu(menu, root);
    const int id = MenuCommandId(platform::ui::RunMenu(menu, QCursor::pos()));
    // The id is used as a row index in the schema. As 0 means nothing chosen, row 0 cannot be
    // picked here. The sort direction is kept.
    if (id < 1 || id >= TwkPropertySchema::GetCount()) return;
    const TwkPropertyDefinition* row = TwkPropertySchema::GetAt(id);
    if (row && server_) server_->SortItems(std::u16string(row->key), server_->IsAscending());
}

std::vector<TwkViewCtrlBar::Tag> TwkViewCtrlBar::Tags() const
{
    std::vector<Tag> tags;
    // The first two tags appear even at 0, the next three only above 0. With 12 shown, 40 in total
    // and 28 waiting for the filter, the row reads "item : 12", "total : 40", "filter : 28",
    // followed by the sort title if the schema knows the key.
    tags.push_back({libqz::qzFormat(u"item : %u", shown_), u"tag.item.count.view"});
    tags.push_back({libqz::qzFormat(u"total : %u", total_), u"tag.total.count.view"});
    if (waitFilter_) tags.push_back({libqz::qzFormat(u"filter : %u", waitFilter_), u"tag.filter.count.view"});
    if (waitSort_) tags.push_back({libqz::qzFormat(u"sort : %u", waitSort_), u"tag.sort.count.view"});
    if (selected_) tags.push_back({libqz::qzFormat(u"select : %u", selected_), u"tag.select.count.view"});
    if (server_) {
        if (const TwkPropertyDefinition* row = TwkPropertySchema::Find(server_->GetSortKey()))
            tags.push_back({libqz::qzFormat(u"sortby : %s", std::u16string(row->title)), u"tag.sortby.view"});
    }
    return tags;
}

std::vector<std::u16string> TwkViewCtrlBar::TagTexts() const
{
    std::vector<std::u16string> texts;
    for (const Tag& tag : Tags()) texts.push_back(tag.text);
    return texts;
}

TwkIconButton* TwkViewCtrlBar::Button(int command) const
{
    switch (command) {
    case kCmdViewKind: return viewKind_;
    case kCmdSortProperty: return sortProperty_;
    case kCmdSortDirection: return sortDirection_;
    default: return nullptr;
    }
}

void TwkViewCtrlBar::OnDraw(QPainter& dc)
{
    if (!created_) return;
    dc.setFont(font_);
    int x = countersStart_ + kTagGap;
    for (const Tag& tag : Tags()) {
        const util::TwkLabelColors colors = theme_ ? theme_->Resolve(tag.theme) : util::TwkLabelColors{};
        util::TwkLabelBox box;
        box.dc = &dc;
        box.text = tag.text;
        // The width is held at 0 or more for tags that start beyond the right edge of a narrow
        // bar.
        box.rect = QRect(x, 0, std::max(width() - x, 0), height());
        util::MeasureLabel(box);
        // Measured from (x, 0) and grown by 3 on every side: placed at x, centred in the height.
        box.rect.moveTo(x, height() / 2 - box.rect.height() / 2);
        box.textColor = colors.fore;
        box.backColor = colors.back;
        box.borderColor = colors.frame;
        util::DrawLabel(box);
        // Uses the measured width: a tag at 88 that is 60 wide puts the next one at 156.
        x = box.rect.x() + box.rect.width() + kTagGap;
    }
}

}  // namespace twk
