/*
 * A job's thread reports progress and asks questions through a channel whose accessors take one
 * mutex, since the dialog uses it from the user-interface thread. Values are stored first and a
 * message without data is posted after them, so the dialog reads the newest values when the
 * message arrives. A question stores its box, clears the previous answer, posts and then waits on
 * the answer and cancel events. The dialog's answer, the closing of the channel or a cancel ends
 * that wait, and flags tell the three apart.
 */
#include "ui/job/TwkSimpleProgressJob.h"

#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/base/TwkSyncLock.h"

namespace twk {

// ---- channel

TwkProgressChannel::TwkProgressChannel(platform::WindowHandle window) : window_(window) {}

// Gives back the reference RequestBox took on the job's event.
TwkProgressChannel::~TwkProgressChannel() { libqz::qzSafeRelease(answerEvent_); }

void TwkProgressChannel::SetWindow(platform::WindowHandle window)
{
    std::lock_guard guard(lock_);
    window_ = window;
}

platform::WindowHandle TwkProgressChannel::GetWindow() const
{
    std::lock_guard guard(lock_);
    return window_;
}

// Fails without a window and after Close. The message carries no values, so callers store what it
// announces before they post it.
bool TwkProgressChannel::Post(UINT msg)
{
    // Posted under the lock: a Close that returned has seen the last post that will ever come.
    std::lock_guard guard(lock_);
    if (!open_ || !window_) return false;
    return platform::PostMessage(window_, msg, 0, 0);
}

void TwkProgressChannel::SetPercent(int32_t percent)
{
    std::lock_guard guard(lock_);
    percent_ = percent;
}

int32_t TwkProgressChannel::GetPercent() const
{
    std::lock_guard guard(lock_);
    return percent_;
}

// Holds one box at a time: a new request overwrites the previous box and its answer. When the post
// fails the box stays stored but the caller gets false.
bool TwkProgressChannel::RequestBox(const Box& box, libqz::qzEvent* answerEvent)
{
    std::lock_guard guard(lock_);
    if (!open_ || !window_) return false;
    box_ = box;
    answer_ = 0;
    answerText_.clear();
    answered_ = false;
    // A job passes the same event for every box, so only its first box takes a reference here. A
    // different event is referenced before the old one is let go.
    if (answerEvent != answerEvent_) {
        if (answerEvent) answerEvent->AddRef();
        libqz::qzSafeRelease(answerEvent_);
        answerEvent_ = answerEvent;
    }
    // The event stays set after the previous answer; without the reset the next wait would end at
    // once with no answer.
    if (answerEvent_) answerEvent_->Reset();
    return platform::PostMessage(window_, box.message, 0, 0);
}

// An event set by Close leaves answered_ false, which is how a waiter tells a closed dialog from a
// real answer.
int32_t TwkProgressChannel::GetAnswer() const
{
    std::lock_guard guard(lock_);
    return answered_ ? answer_ : kBoxNoDialog;
}

std::u16string TwkProgressChannel::GetAnswerText() const
{
    std::lock_guard guard(lock_);
    return answered_ ? answerText_ : std::u16string();
}

TwkProgressChannel::Box TwkProgressChannel::GetBox() const
{
    std::lock_guard guard(lock_);
    return box_;
}

// The answer is complete before the event is set, so the woken job reads this box's result and
// text together.
void TwkProgressChannel::SetAnswer(int32_t answer, const std::u16string& text)
{
    std::lock_guard guard(lock_);
    answer_ = answer;
    answerText_ = text;
    answered_ = true;
    if (answerEvent_) answerEvent_->Set();
}

void TwkProgressChannel::Close()
{
    std::lock_guard guard(lock_);
    if (!open_) return;
    open_ = false;
    // A job still waiting for a box of this dialog would otherwise wait for ever.
    if (answerEvent_) answerEvent_->Set();
}

bool TwkProgressChannel::IsOpen() const
{
    std::lock_guard guard(lock_);
    return open_;
}

void TwkProgressChannel::SetLines(const std::u16string& first, const std::u16string& second)
{
    std::lock_guard guard(lock_);
    first_ = first;
    second_ = second;
}

std::u16string TwkProgressChannel::GetFirstLine() const
{
    std::lock_guard guard(lock_);
    return first_;
}

std::u16string TwkProgressChannel::GetSecondLine() const
{
    std::lock_guard guard(lock_);
    return second_;
}

// ---- job

namespace {

// Manual reset matters for the cancel event: IsCancelled polls it again and again, and an
// automatic event would lose its signal at the first poll.
libqz::qzEvent* MakeManualEvent()
{
    libqz::qzEvent* e = libqz::qzCreateEvent(__LINE__, __FILE__);
    if (e && !e->Create(true, false)) libqz::qzSafeRelease(e);
    return e;
}

}  // namespace

TwkSimpleProgressJob::TwkSimpleProgressJob() : answerEvent_(MakeManualEvent()), cancelEvent_(MakeManualEvent()) {}

TwkSimpleProgressJob::~TwkSimpleProgressJob()
{
    LogText(u"debug:~TwkSimpleProgressjob");
    // The channel keeps its own reference to this event, so a dialog may still answer after the
    // job is gone.
    libqz::qzSafeRelease(answerEvent_);
    libqz::qzSafeRelease(cancelEvent_);
}

HRESULT TwkSimpleProgressJob::QueryInterface(const libqz::qzGuid& id, void** out)
{
    // This kId hides the base's constant of the same name; the base's id is answered by the call
    // below.
    if (out && id == kId) {
        *out = static_cast<TwkSimpleProgressJob*>(this);
        AddRef();
        return S_OK;
    }
    return TwkXOperationJob::QueryInterface(id, out);
}

void TwkSimpleProgressJob::Cancel()
{
    if (cancelEvent_) cancelEvent_->Set();
}

// A wait of zero polls without blocking. Without an event the job counts as not cancelled.
bool TwkSimpleProgressJob::IsCancelled() const { return cancelEvent_ && cancelEvent_->Wait(0) == WAIT_OBJECT_0; }

int TwkSimpleProgressJob::DoJob()
{
    Execute();
    // The channel is fetched only after Execute, because the dialog may have detached while it
    // ran; a detached dialog gets no close message from here.
    if (auto channel = GetDialogChannel()) channel->Post(cMsgDlgClose);
    return 0;
}

void TwkSimpleProgressJob::SetDialogChannel(std::shared_ptr<TwkProgressChannel> channel)
{
    std::lock_guard guard(channelLock_);
    channel_ = std::move(channel);
}

// Returns a shared copy, so the channel stays alive for the caller even when the dialog detaches
// the next moment.
std::shared_ptr<TwkProgressChannel> TwkSimpleProgressJob::GetDialogChannel() const
{
    std::lock_guard guard(channelLock_);
    return channel_;
}

// Several posts may be handled late: after 10 and then 11 are stored, both messages show 11.
void TwkSimpleProgressJob::PostProgress(int32_t percent)
{
    if (auto channel = GetDialogChannel()) {
        channel->SetPercent(percent);
        channel->Post(cMsgDlgUpdateProgress);
    }
}

void TwkSimpleProgressJob::PostLines(const std::u16string& first, const std::u16string& second)
{
    if (auto channel = GetDialogChannel()) {
        channel->SetLines(first, second);
        channel->Post(cMsgDlgUpdateMsg);
        channel->Post(cMsgDlgUpdateSubMsg);
    }
}

// Blocks the job's thread until the box is answered, the channel is closed or the job is
// cancelled.
int TwkSimpleProgressJob::ShowBox(const TwkProgressChannel::Box& box, const char16_t* lockName, std::u16string* text)
{
    const auto channel = GetDialogChannel();
    if (!channel || !answerEvent_ || !cancelEvent_) return kBoxNoDialog;
    if (!channel->RequestBox(box, answerEvent_)) return kBoxNoDialog;
    TwkSyncLock lock(lockName);
    lock.SetUnlockOnRelease(false);
    lock.LockOrAbort(answerEvent_, cancelEvent_, TwkSyncLock::kSlice);
    // A cancelled job answers 2 even when the closing dialog woke the wait first.
    if (IsCancelled()) return kBoxJobCancelled;
    if (lock.Held() != answerEvent_) return kBoxNoDialog;
    if (text) *text = channel->GetAnswerText();
    return channel->GetAnswer();
}

// The order of the button texts fixes the answers: the first gives kBoxOverwrite (23), the fourth
// kBoxCancel (26).
int TwkSimpleProgressJob::ShowQuestionMsgBox(const std::u16string& text)
{
    TwkProgressChannel::Box box;
    box.caption = u"確認";
    box.text = text;
    box.checkText = u"次回、このダイアログを表示しない";
    box.buttons = u"上書きする\r\n上書きしない\r\nリネーム\r\nキャンセル";
    box.message = cMsgDlgShowQuestionMsgBox;
    return ShowBox(box, u"TwkSimpleProgressJob.ShowQuestionMsgBox");
}

// Without button texts the dialog shows a single OK button, which answers kBoxOk.
int TwkSimpleProgressJob::ShowErrorMsgBox(const std::u16string& text)
{
    TwkProgressChannel::Box box;
    box.caption = u"エラー";
    box.text = text;
    box.message = cMsgDlgShowErrorMsgBox;
    return ShowBox(box, u"TwkSimpleProgressJob.ShowErrorMsgBox");
}

int TwkSimpleProgressJob::ShowAlertMsgBox(const std::u16string& text, const std::u16string& buttons)
{
    TwkProgressChannel::Box box;
    box.caption = u"確認";
    box.text = text;
    box.buttons = buttons;
    box.message = cMsgDlgShowAlertMsgBox;
    return ShowBox(box, u"TwkSimpleProgressJob.ShowAlertMsgBox");
}

std::optional<std::u16string> TwkSimpleProgressJob::AskName(const std::u16string& caption, const std::u16string& text)
{
    TwkProgressChannel::Box box;
    box.caption = caption;
    box.text = text;
    box.message = cMsgDlgAskName;
    std::u16string typed;
    // Cancelled, closed and dialog-less cases all differ from kBoxOk and end here; an empty text
    // accepted with OK comes back as an empty string instead.
    if (ShowBox(box, u"TwkSimpleProgressJob.AskName", &typed) != kBoxOk) return std::nullopt;
    return typed;
}

}  // namespace twk
