/*
 * Moves log lines from a shared queue into a history of the pane's own and lists those that
 * contain the filter text. TwkMsgUpdateLog leads through OnMessage and OnUpdateLog to Add, which
 * trims history and list together; the buttons of the child form send their messages to the same
 * OnMessage. The filter changes only in OnFind, so typing in the edit has no effect until a
 * search. Add and OnFind judge lines by the same Passes, and Add relies on this when it counts the
 * rows to remove.
 */
#include "ui/pane/TwkLogPane.h"

#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "libqz_ui/qzUiHelpers.h"
#include "platform/text/qstring.h"
#include "platform/window/window.h"

#include <QLineEdit>
#include <QListWidget>
#include <QResizeEvent>

#include <algorithm>

namespace twk {

namespace {

using platform::ui::ControlKind;

platform::ui::DialogTemplate LogPaneFormTemplate()
{
    platform::ui::DialogTemplate t;
    t.id = TwkLogPaneForm::kTemplateId;
    t.w = 292;
    t.h = 80;
    t.resizable = true;
    t.controls = {
        {TwkLogPaneForm::kFilterId, ControlKind::Edit, {}, 4, 4, 144, 12, 0},
        {TwkLogPaneForm::kListId, ControlKind::ListBox, {}, 4, 20, 248, 56, 0},
        {TwkLogPaneForm::kFindId, ControlKind::Button, QStringLiteral("検索"), 152, 3, 50, 14, 0},
        {TwkLogPaneForm::kClearId, ControlKind::Button, QStringLiteral("クリア"), 204, 3, 50, 14, 0},
    };
    return t;
}

// 9-point "ＭＳ ゴシック", resolved through the face substitutions to an installed Japanese face.
QFont LogFont()
{
    // The copy runs to the end of the array and so includes the terminating null. The height is in
    // tenths of a point: 90 gives 9 points.
    static constexpr char16_t kFace[] = u"ＭＳ ゴシック";
    libqz::qzLogFont lf;
    std::copy(std::begin(kFace), std::end(kFace), lf.lfFaceName);
    lf.lfHeight = 90;
    QFont font = libqz::qzFontFromPointLogFont(lf);
    font.setStyleHint(QFont::Monospace);
    return font;
}

}  // namespace

// ---- TwkLogPaneForm

TwkLogPaneForm::TwkLogPaneForm(platform::WindowHandle pane, QWidget* parent) : TwkAnchoredDialog(LogPaneFormTemplate(), parent), pane_(pane) {}

QLineEdit* TwkLogPaneForm::FilterEdit() const { return GetDlgItemAs<QLineEdit>(kFilterId); }

QListWidget* TwkLogPaneForm::List() const { return GetDlgItemAs<QListWidget>(kListId); }

bool TwkLogPaneForm::OnInitDialog()
{
    // Only the list is anchored. Uniform sizes let Qt measure one row instead of all of them,
    // which counts with a long history.
    AnchorControls({{kListId, libqz::qzDialogAnchor::kStretchRight | libqz::qzDialogAnchor::kStretchBottom}});
    if (QListWidget* list = List()) list->setUniformItemSizes(true);
    return true;
}

bool TwkLogPaneForm::OnCommand(int id)
{
    // The messages are sent, not posted, so the search or clearing is done when this returns. An
    // id of neither button is reported as not handled.
    if (id == kFindId) platform::SendMessage(pane_, TwkMsgUpdateLogFind, 0, 0);
    else if (id == kClearId) platform::SendMessage(pane_, TwkMsgUpdateLogClear, 0, 0);
    else return false;
    return true;
}

// ---- TwkLogPane

TwkLogPane::TwkLogPane(QWidget* parent) : TwkLogPane(nullptr, parent) { useCoreQueue_ = true; }

// The one-argument constructor delegates here and sets useCoreQueue_ only afterwards, so this body
// must not call Queue(): it would still get the null queue_.
TwkLogPane::TwkLogPane(TwkLogPaneQueue* queue, QWidget* parent) : QWidget(parent), queue_(queue)
{
    form_ = new TwkLogPaneForm(GetSafeHwnd(), this);
    form_->CreateAsChild(this);
    form_->setGeometry(rect());
    form_->show();
    setFocusProxy(form_);
    UpdateFont();
}

TwkLogPane::~TwkLogPane() { DestroyWindow(); }

// The running application's queue is looked up at every call and not kept, so OnUpdateLog has to
// check for null each time.
TwkLogPaneQueue* TwkLogPane::Queue() const { return useCoreQueue_ ? CoreLogPaneQueue() : queue_; }

std::vector<std::u16string> TwkLogPane::ShownLines() const
{
    std::vector<std::u16string> lines;
    const QListWidget* list = form_->List();
    for (int row = 0; list && row < list->count(); ++row) lines.push_back(list->item(row)->text().toStdU16String());
    return lines;
}

QSize TwkLogPane::sizeHint() const { return form_->InitialClientRect().size(); }

bool TwkLogPane::Passes(const std::u16string& line) const
{
    // With the filter "err", "error 5" passes and "Error 5" does not.
    return filter_.empty() || line.find(filter_) != std::u16string::npos;
}

void TwkLogPane::Add(std::deque<std::u16string>& lines)
{
    // Lines beyond the cap would leave the history at once.
    if (lines.size() > kHistoryMax) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(kHistoryMax));
    // With a history 2 lines short of the cap and 5 new lines, overflow is 3. The sizes are
    // compared first because the unsigned subtraction would wrap below zero. As the new lines are
    // at most kHistoryMax by now, overflow never exceeds the history's size.
    const size_t overflow = history_.size() + lines.size() > kHistoryMax ? history_.size() + lines.size() - kHistoryMax : 0;
    // The history's oldest lines that the list shows are its first rows.
    int shownDropped = 0;
    // Counted before the erase, while the lines can still be tested. Each passing line adds 1.
    for (size_t i = 0; i < overflow; ++i) shownDropped += Passes(history_[i]);
    history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(overflow));

    QStringList shown;
    for (std::u16string& line : lines) {
        // The test and the conversion come before the move, which leaves the line's text
        // unspecified.
        if (Passes(line)) shown.push_back(platform::ToQString(line));
        history_.push_back(std::move(line));
    }
    QListWidget* list = form_->List();
    if (!list) return;
    // Done before the return below: old rows have to go even when none of the new lines passes.
    if (shownDropped > 0) list->model()->removeRows(0, std::min(shownDropped, list->count()));
    if (shown.isEmpty()) return;
    list->addItems(shown);
    // The caret on the newest line, which comes into view; the selection stays as it is.
    list->selectionModel()->setCurrentIndex(list->model()->index(list->count() - 1, 0), QItemSelectionModel::NoUpdate);
    list->scrollToBottom();
}

void TwkLogPane::OnUpdateLog()
{
    TwkLogPaneQueue* queue = Queue();
    if (!queue) return;
    std::deque<std::u16string> lines;
    // After a failure the retry is posted instead of looped, so the thread can handle other
    // messages between two attempts.
    if (!queue->TakeAll(u"TwkLogPane.OnTwkMsgUpdateLog", lines)) {
        // The lines stay queued; no later text announces them while they wait, so ask again.
        Post(TwkMsgUpdateLog, 0, 0);
        return;
    }
    Add(lines);
}

void TwkLogPane::OnFind()
{
    // The history is the pane's own (user-interface thread): the search takes no lock.
    filter_ = form_->FilterEdit() ? form_->FilterEdit()->text().toStdU16String() : std::u16string();
    QListWidget* list = form_->List();
    if (!list) return;
    QStringList shown;
    for (const std::u16string& line : history_)
        if (Passes(line)) shown.push_back(platform::ToQString(line));
    // The list is filled anew from the history, so lines hidden by the former filter can come
    // back.
    list->clear();
    list->addItems(shown);
    if (list->count() > 0) list->selectionModel()->setCurrentIndex(list->model()->index(list->count() - 1, 0), QItemSelectionModel::NoUpdate);
    list->scrollToBottom();
}

void TwkLogPane::OnClear()
{
    // List and history are emptied together; otherwise Add would count dropped lines that have no
    // row and remove the wrong ones. Texts still in the queue are not touched and appear with the
    // next update.
    if (QListWidget* list = form_->List()) list->clear();
    history_.clear();
}

void TwkLogPane::UpdateFont()
{
    const QFont font = LogFont();
    if (QLineEdit* edit = form_->FilterEdit()) edit->setFont(font);
    if (QListWidget* list = form_->List()) list->setFont(font);
}

bool TwkLogPane::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (msg) {
    case TwkMsgUpdateLog: OnUpdateLog(); break;
    case TwkMsgUpdateLogFind: OnFind(); break;
    case TwkMsgUpdateLogClear: OnClear(); break;
    default: return platform::Wnd::OnMessage(msg, wParam, lParam, result);
    }
    result = 0;
    return true;
}

void TwkLogPane::resizeEvent(QResizeEvent* event)
{
    // No layout manages the form, so it has to follow the pane's size here.
    QWidget::resizeEvent(event);
    form_->setGeometry(rect());
}

}  // namespace twk
