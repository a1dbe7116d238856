/*
 * Shows a running job's progress in a modeless dialog, puts the job's questions to the user and
 * keeps the list of such dialogs. Messages the job posts reach a hidden message window, which
 * hands them to the dialog; the dialog then reads the values from the shared channel and writes
 * answers back to it. When the job ends or the user cancels, a close message with the dialog's
 * address goes to the close target. A list receiving it looks the address up among its live
 * dialogs and deletes the match later from the event loop.
 */
#include "ui/job/TwkSimpleProgressJobDlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

#include "platform/text/qstring.h"
#include "platform/ui/control_id.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/ui_seam.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"

namespace twk {

namespace {

// A box with the program's own buttons is left only through one of them.
class ButtonOnlyBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;
    // Set once the request's own buttons are added; a box with just OK closes in the ordinary way.
    bool blockEscape = false;

protected:
    // The title bar's close and the Escape key arrive as different events, so both handlers check
    // the flag.
    void closeEvent(QCloseEvent* e) override
    {
        if (blockEscape) e->ignore();
        else QMessageBox::closeEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        if (blockEscape && e->key() == Qt::Key_Escape) return;
        QMessageBox::keyPressEvent(e);
    }
};

// The button texts, one per line ("\r\n" or "\n" between them), at most four.
std::vector<std::u16string> ButtonTexts(const std::u16string& texts)
{
    // For "A\r\nB" the first line is cut before the line feed and loses its carriage return,
    // giving "A"; the second runs to the end, giving "B". Empty lines are dropped, so answers
    // count only the buttons really shown, and an empty input gives no buttons. The limit of four
    // keeps the answers within 23 to 26.
    std::vector<std::u16string> out;
    size_t pos = 0;
    while (pos <= texts.size() && out.size() < 4) {
        size_t end = texts.find(u'\n', pos);
        if (end == std::u16string::npos) end = texts.size();
        std::u16string line = texts.substr(pos, end - pos);
        if (!line.empty() && line.back() == u'\r') line.pop_back();
        if (!line.empty()) out.push_back(line);
        pos = end + 1;
    }
    return out;
}

}  // namespace

// Gives the dialog a handle for the job's messages from its construction on, before Create has
// made the controls. The dialog owns this window, so the plain pointer back to it stays valid.
class TwkSimpleProgressJobDlg::MsgWindow : public platform::Window {
public:
    explicit MsgWindow(TwkSimpleProgressJobDlg* dialog) : dialog_(dialog) {}
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        return dialog_->WindowProc(msg, wParam, lParam);
    }

private:
    TwkSimpleProgressJobDlg* dialog_;
};

TwkSimpleProgressJobDlg::TwkSimpleProgressJobDlg(QWidget* parent, platform::WindowHandle closeTarget)
    : QDialog(parent),
      channel_(std::make_shared<TwkProgressChannel>()),
      window_(std::make_unique<MsgWindow>(this)),
      closeTarget_(closeTarget)
{
    channel_->SetWindow(window_->GetHandle());
    setModal(false);
}

TwkSimpleProgressJobDlg::~TwkSimpleProgressJobDlg()
{
    // Nothing the job does from now on reaches this dialog.
    channel_->Close();
    // The job is not cancelled here: it goes on without a dialog, and its later boxes return
    // kBoxNoDialog. Its link is cleared only if it still leads to this dialog's channel, so a job
    // since attached elsewhere keeps its new one.
    if (job_) {
        if (auto job = libqz::qzQueryInterface<TwkSimpleProgressJob>(job_.get()))
            if (job->GetDialogChannel() == channel_) job->SetDialogChannel(nullptr);
        LogText(u"debug:~TwkSimpleProgressJobDlg: Release job.");
        job_.Reset();
    }
}

platform::WindowHandle TwkSimpleProgressJobDlg::Handle() const { return window_->GetHandle(); }

// Changes only the stored text; the label takes it up in Create or at the next cMsgDlgUpdateMsg.
void TwkSimpleProgressJobDlg::SetFirstLine(const std::u16string& text)
{
    channel_->SetLines(text, channel_->GetSecondLine());
}

void TwkSimpleProgressJobDlg::SetSecondLine(const std::u16string& text)
{
    channel_->SetLines(channel_->GetFirstLine(), text);
}

// Holds any kind of job, but only a TwkSimpleProgressJob gets the channel and so can report to
// this dialog.
void TwkSimpleProgressJobDlg::SetJob(TwkXJob* job)
{
    job_.Reset(job);
    if (auto progressJob = libqz::qzQueryInterface<TwkSimpleProgressJob>(job_.get()))
        progressJob->SetDialogChannel(channel_);
}

void TwkSimpleProgressJobDlg::Create()
{
    // Sizes and positions are in dialog units, converted with the dialog's font, so the layout
    // grows with the text.
    const platform::ui::DialogUnits du(font());
    resize(du.X(316), du.Y(68));
    setWindowTitle(platform::ToQString(caption_));
    first_ = new QLabel(this);
    first_->setTextFormat(Qt::PlainText);
    first_->setGeometry(du.Map(8, 4, 256, 8));
    second_ = new QLabel(this);
    second_->setTextFormat(Qt::PlainText);
    second_->setGeometry(du.Map(8, 16, 252, 8));
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 100);
    progress_->setTextVisible(false);
    progress_->setGeometry(du.Map(8, 28, 256, 14));
    percent_ = new QLabel(this);
    percent_->setGeometry(du.Map(268, 32, 40, 8));
    cancel_ = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel_->setGeometry(du.Map(132, 48, 50, 14));
    connect(cancel_, &QPushButton::clicked, this, [this] { OnCancel(); });
    platform::ui::SetControlId(first_, kIdFirstLine);
    platform::ui::SetControlId(second_, kIdSecondLine);
    platform::ui::SetControlId(progress_, kIdProgress);
    platform::ui::SetControlId(percent_, kIdPercent);
    platform::ui::SetControlId(cancel_, kIdCancel);
    // Texts and percent may have been stored before the controls existed; their messages changed
    // nothing then, so the current values are fetched now.
    first_->setText(platform::ToQString(channel_->GetFirstLine()));
    second_->setText(platform::ToQString(channel_->GetSecondLine()));
    UpdateProgress();
    show();
}

void TwkSimpleProgressJobDlg::OnCancel()
{
    // The job is let go below, so a second call, such as the list's CancelAll after a click, does
    // nothing.
    if (!job_) return;
    auto job = libqz::qzQueryInterface<TwkSimpleProgressJob>(job_.get());
    // Detached first, so that the job's own end posts no close message; the one posted below takes
    // its place.
    if (job) job->SetDialogChannel(nullptr);
    job_->Cancel();
    // After the cancel: a box the job still waits for then answers "cancelled".
    channel_->Close();
    LogText(u"debug:OnCancel: Release job.");
    job_.Reset();
    // The dialog stays visible until the close message is handled, and a further click would have
    // no job to cancel.
    if (cancel_) cancel_->setEnabled(false);
    platform::PostMessage(closeTarget_, cMsgDlgClose, 0, reinterpret_cast<LPARAM>(this));
}

// The message only says what changed. It can arrive before Create, hence the checks for missing
// controls.
LRESULT TwkSimpleProgressJobDlg::WindowProc(UINT msg, WPARAM, LPARAM)
{
    switch (msg) {
    case cMsgDlgUpdateProgress:
        UpdateProgress();
        break;
    case cMsgDlgUpdateMsg:
        if (first_) first_->setText(platform::ToQString(channel_->GetFirstLine()));
        break;
    case cMsgDlgUpdateSubMsg:
        if (second_) second_->setText(platform::ToQString(channel_->GetSecondLine()));
        break;
    case cMsgDlgShowQuestionMsgBox:
    case cMsgDlgShowAlertMsgBox:
    case cMsgDlgShowErrorMsgBox:
    case cMsgDlgAskName: {
        // While the user is asked, the main window's close waits (the dialog must not go under the box).
        const QPointer<TwkSimpleProgressJobDlg> self(this);
        ++asking_;
        if (msg == cMsgDlgAskName) AskName();
        else ShowBox(msg == cMsgDlgShowQuestionMsgBox ? QMessageBox::Question
                     : msg == cMsgDlgShowAlertMsgBox  ? QMessageBox::Warning
                                                      : QMessageBox::Critical);
        // The box runs an event loop in which this dialog may be deleted, and the counter with it.
        if (self) --asking_;
        break;
    }
    case cMsgDlgClose:
        // The job does not know who keeps the dialog, so the dialog passes the request on with its
        // own address as the key.
        platform::PostMessage(closeTarget_, cMsgDlgClose, 0, reinterpret_cast<LPARAM>(this));
        break;
    default:
        break;
    }
    return 0;
}

void TwkSimpleProgressJobDlg::UpdateProgress()
{
    // A job's value outside the range is shown at the nearest end: 130 as 100%, -5 as 0%.
    const int percent = std::clamp(channel_->GetPercent(), 0, 100);
    if (progress_) progress_->setValue(percent);
    if (percent_) percent_->setText(QStringLiteral("%1%").arg(percent));
}

// Runs on the user-interface thread while the job's thread waits in its own ShowBox; SetAnswer at
// the end wakes it.
void TwkSimpleProgressJobDlg::ShowBox(int icon)
{
    // The channel outlives this dialog: the answer reaches the job even if the dialog goes meanwhile.
    const std::shared_ptr<TwkProgressChannel> channel = channel_;
    const TwkProgressChannel::Box request = channel->GetBox();
    // On the heap and guarded: should the dialog go while the box runs, the box goes with it and
    // nothing of the dialog is touched afterwards (its channel then tells the job).
    QPointer<ButtonOnlyBox> box = new ButtonOnlyBox(this);
    // The box must survive its own closing, since the clicked button and the check box are read
    // afterwards; it is deleted by hand below.
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->setIcon(static_cast<QMessageBox::Icon>(icon));
    box->setWindowTitle(platform::ToQString(request.caption));
    // File names are shown as they are, never read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(platform::ToQString(request.text));
    if (!request.checkText.empty()) box->setCheckBox(new QCheckBox(platform::ToQString(request.checkText), box));
    std::vector<QAbstractButton*> buttons;
    for (const std::u16string& text : ButtonTexts(request.buttons))
        buttons.push_back(box->addButton(platform::ToQString(text), QMessageBox::ActionRole));
    // With OK alone, the answer is kBoxOk however the box was closed.
    if (buttons.empty()) box->addButton(QMessageBox::Ok);
    else box->blockEscape = true;
    platform::ui::RunDialog(*box);
    if (!box) return;
    int answer = kBoxOk;
    if (!buttons.empty()) {
        const auto it = std::find(buttons.begin(), buttons.end(), box->clickedButton());
        // The position is added to the first result: the third button gives 23 + 2 = 25,
        // kBoxRename. A box that ended without one of these buttons counts as kBoxCancel.
        answer = it == buttons.end() ? kBoxCancel : kBoxOverwrite + static_cast<int>(it - buttons.begin());
        // The flag lies above all button numbers, so both fit in one value: 25 with the box ticked
        // becomes 0x2000019.
        if (box->checkBox() && box->checkBox()->isChecked()) answer |= kBoxChecked;
    }
    delete box.data();
    channel->SetAnswer(answer);
}

void TwkSimpleProgressJobDlg::AskName()
{
    const std::shared_ptr<TwkProgressChannel> channel = channel_;
    const TwkProgressChannel::Box request = channel->GetBox();
    const std::optional<QString> text = platform::ui::AskText(this, platform::ToQString(request.caption), QString(), platform::ToQString(request.text));
    // Any answer but kBoxOk makes the job's AskName return nothing, so kBoxCancel is enough for a
    // dismissed dialog.
    if (text) channel->SetAnswer(kBoxOk, platform::FromQString(*text));
    else channel->SetAnswer(kBoxCancel);
}

int TwkSimpleProgressJobDlg::ShownPercent() const { return progress_ ? progress_->value() : 0; }

// Reads labels and push buttons only; an unknown id or another kind of control gives an empty
// text.
std::u16string TwkSimpleProgressJobDlg::ControlText(int id) const
{
    QWidget* control = platform::ui::FindControl(this, id);
    if (auto* label = qobject_cast<QLabel*>(control)) return platform::FromQString(label->text());
    if (auto* button = qobject_cast<QPushButton*>(control)) return platform::FromQString(button->text());
    return {};
}

bool TwkSimpleProgressJobDlg::IsCancelEnabled() const { return cancel_ && cancel_->isEnabled(); }

// ---- the list

class TwkProgressDialogList::MsgWindow : public platform::Window {
public:
    explicit MsgWindow(TwkProgressDialogList* list) : list_(list) {}
    LRESULT WindowProc(UINT msg, WPARAM, LPARAM lParam) override
    {
        if (msg == cMsgDlgClose) list_->Destroy(reinterpret_cast<TwkSimpleProgressJobDlg*>(lParam));
        return 0;
    }

private:
    TwkProgressDialogList* list_;
};

namespace {
// Not owned: a list's destructor clears it when it points to that list, so Current never returns a
// destroyed one.
TwkProgressDialogList* g_currentList = nullptr;
}

TwkProgressDialogList::TwkProgressDialogList() : window_(std::make_unique<MsgWindow>(this)) {}

TwkProgressDialogList::~TwkProgressDialogList()
{
    CancelAll();
    if (g_currentList == this) g_currentList = nullptr;
}

platform::WindowHandle TwkProgressDialogList::Handle() const { return window_->GetHandle(); }

// Entries are guarded pointers that turn null when a dialog is deleted elsewhere. Null and
// repeated dialogs are not added.
void TwkProgressDialogList::Add(TwkSimpleProgressJobDlg* dialog)
{
    if (dialog && !Contains(dialog)) dialogs_.emplace_back(dialog);
}

// Entries of deleted dialogs stay in the list until the next Destroy, so they are left out of the
// count.
size_t TwkProgressDialogList::Count() const
{
    return static_cast<size_t>(std::count_if(dialogs_.begin(), dialogs_.end(), [](const auto& d) { return !d.isNull(); }));
}

bool TwkProgressDialogList::Contains(const TwkSimpleProgressJobDlg* dialog) const
{
    return dialog && std::any_of(dialogs_.begin(), dialogs_.end(), [dialog](const auto& d) { return d.data() == dialog; });
}

void TwkProgressDialogList::Destroy(TwkSimpleProgressJobDlg* dialog)
{
    // Only live dialogs of this list: lParam is a number from a message, never trusted as a pointer.
    dialogs_.erase(std::remove_if(dialogs_.begin(), dialogs_.end(), [](const auto& d) { return d.isNull(); }),
                   dialogs_.end());
    const auto it = std::find_if(dialogs_.begin(), dialogs_.end(), [dialog](const auto& d) { return d.data() == dialog; });
    // The address is only compared until a live entry matches. A second close message for the same
    // dialog, as when the job ends just before the user cancels, finds nothing and is dropped.
    if (!dialog || it == dialogs_.end()) return;
    dialogs_.erase(it);
    // Later, from the event loop: the dialog may be inside its own box's loop right now.
    dialog->hide();
    dialog->deleteLater();
}

// Closes the dialogs without cancelling their jobs, which each dialog's destructor detaches. The
// list is emptied first, so close messages still queued for these dialogs find no entry.
void TwkProgressDialogList::DestroyAll()
{
    std::vector<QPointer<TwkSimpleProgressJobDlg>> dialogs;
    dialogs.swap(dialogs_);
    for (const auto& dialog : dialogs) {
        if (!dialog) continue;
        dialog->hide();
        dialog->deleteLater();
    }
}

bool TwkProgressDialogList::AnyAskingUser() const
{
    return std::any_of(dialogs_.begin(), dialogs_.end(), [](const auto& d) { return d && d->IsAskingUser(); });
}

// Cancels each job and deletes its dialog at once, without needing the event loop, so none is left
// when the list's destructor goes on. The close message OnCancel posts then names a dialog no
// longer listed, and Destroy ignores it.
void TwkProgressDialogList::CancelAll()
{
    std::vector<QPointer<TwkSimpleProgressJobDlg>> dialogs;
    dialogs.swap(dialogs_);
    for (const auto& dialog : dialogs) {
        if (!dialog) continue;
        dialog->OnCancel();
        delete dialog.data();
    }
}

// The caller keeps ownership; null brings back the fallback list of Current.
void TwkProgressDialogList::SetCurrent(TwkProgressDialogList* list) { g_currentList = list; }

// Dialogs added to the fallback stay there when another list is installed later; they are not
// moved.
TwkProgressDialogList& TwkProgressDialogList::Current()
{
    if (!g_currentList) {
        // The process's own list until a main frame installs its own; never destroyed.
        static TwkProgressDialogList* fallback = new TwkProgressDialogList;
        return *fallback;
    }
    return *g_currentList;
}

}  // namespace twk
