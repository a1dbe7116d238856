#pragma once
// The base of every job that runs with a progress dialog.
//
// The job runs on a thread of its own (pushed on demand); its dialog lives on the user-interface
// thread. They meet only through a TwkProgressChannel, which both hold through shared_ptr: the job
// writes the percent and the next box's texts into it and posts the dialog messages 32809-32815
// through it; the dialog reads them when the messages arrive and writes the box's answer back.
// When the dialog lets go of the job (the user's Cancel, or its destruction) it closes the channel:
// from then on the job's posts and writes go nowhere, so the job can never reach a dialog that is
// gone, whatever its thread is doing at that moment.
//
// Boxes wait for the answer event or the job's cancel event in 10 s slices and never give up on
// time: the answer (23-26 for the question's buttons, plus 0x2000000 with the check box ticked;
// 1 for an error box's OK), 2 when the job was cancelled, -1 without a dialog (or once it is gone).

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "libqz/qzSync.h"
#include "platform/window/window.h"
#include "core/tasks/TwkJobBase.h"

namespace twk {

// The face of a job that runs with a progress dialog: what the job pane shows and what the main
// frame counts before it closes.
class TwkXOperationJob : public TwkJobBase {
public:
    static constexpr libqz::qzGuid kId{0xFF1366AF, 0xC1CC, 0x4F99, {0x96, 0x33, 0x6B, 0xF5, 0xDC, 0x80, 0xEA, 0x5F}};

    virtual std::u16string GetTitle() = 0;
    virtual std::u16string GetStatusText() = 0;
    virtual int32_t GetProgress() = 0;
    virtual void Execute() = 0;

    HRESULT QueryInterface(const libqz::qzGuid& id, void** out) override
    {
        if (out && id == kId) {
            *out = static_cast<TwkXOperationJob*>(this);
            AddRef();
            return S_OK;
        }
        return TwkJobBase::QueryInterface(id, out);
    }
};

// Box results.
inline constexpr int32_t kBoxOverwrite = 23;       // "上書きする"
inline constexpr int32_t kBoxSkip = 24;            // "上書きしない"
inline constexpr int32_t kBoxRename = 25;          // "リネーム"
inline constexpr int32_t kBoxCancel = 26;          // "キャンセル"
inline constexpr int32_t kBoxChecked = 0x2000000;  // the check box was ticked
inline constexpr int32_t kBoxOk = 1;
inline constexpr int32_t kBoxJobCancelled = 2;
inline constexpr int32_t kBoxNoDialog = -1;

// Private between a job and its own dialog: run the one-line name dialog (caption = the box
// caption, initial text = the box text) and answer kBoxOk with the typed text, or anything else.
inline constexpr UINT cMsgDlgAskName = WM_APP + 0x3000;

// What a job and its progress dialog share; every member may be called from either thread.
class TwkProgressChannel {
public:
    // The next box: caption, text (plain text, never markup), check-box text, button texts one per
    // line ("\r\n" between them), and the message that shows it (32812, 32813 or 32814).
    struct Box {
        std::u16string caption;
        std::u16string text;
        std::u16string checkText;
        std::u16string buttons;
        UINT message = 0;
    };

    explicit TwkProgressChannel(platform::WindowHandle window = 0);
    ~TwkProgressChannel();
    TwkProgressChannel(const TwkProgressChannel&) = delete;
    TwkProgressChannel& operator=(const TwkProgressChannel&) = delete;

    // The window the job's messages go to; set once the dialog's window exists.
    void SetWindow(platform::WindowHandle window);
    platform::WindowHandle GetWindow() const;

    // Job side. Post queues the message for the dialog's window; false once the channel is closed.
    bool Post(UINT msg);
    void SetPercent(int32_t percent);
    // Stores the box, resets and keeps the answer event (one reference), and posts the box's
    // message. False (nothing posted) once the channel is closed.
    bool RequestBox(const Box& box, libqz::qzEvent* answerEvent);
    // The stored answer; kBoxNoDialog when the channel was closed before an answer came.
    int32_t GetAnswer() const;
    std::u16string GetAnswerText() const;

    // Dialog side.
    int32_t GetPercent() const;
    Box GetBox() const;
    // Stores the answer (and the typed text of a name box) and sets the answer event of the job
    // that asked (even when that job is gone).
    void SetAnswer(int32_t answer, const std::u16string& text = {});
    // The dialog lets go: no more posts; a box still waited for is answered kBoxNoDialog.
    void Close();
    bool IsOpen() const;

    // Texts the dialog shows in its lines and caption (either side may set them).
    void SetLines(const std::u16string& first, const std::u16string& second);
    std::u16string GetFirstLine() const;
    std::u16string GetSecondLine() const;

private:
    mutable std::mutex lock_;
    platform::WindowHandle window_ = 0;
    bool open_ = true;
    int32_t percent_ = 0;
    Box box_;
    int32_t answer_ = 0;
    std::u16string answerText_;
    bool answered_ = false;
    libqz::qzEvent* answerEvent_ = nullptr;
    std::u16string first_, second_;
};

class TwkSimpleProgressJob : public TwkXOperationJob {
public:
    static constexpr libqz::qzGuid kId{0xAB33CD78, 0x7F9E, 0x4862, {0x84, 0xE2, 0x93, 0x7B, 0x85, 0x09, 0xB0, 0x9D}};

    TwkSimpleProgressJob();
    ~TwkSimpleProgressJob() override;

    HRESULT QueryInterface(const libqz::qzGuid& id, void** out) override;

    // Sets the cancel event; nothing else. Once set it stays set.
    void Cancel() override;
    // Execute, then cMsgDlgClose to the dialog when one is attached.
    int DoJob() override;

    // The dialog link (the creator sets it; the dialog clears it when it lets go of the job).
    void SetDialogChannel(std::shared_ptr<TwkProgressChannel> channel);
    std::shared_ptr<TwkProgressChannel> GetDialogChannel() const;

    int ShowQuestionMsgBox(const std::u16string& text);
    int ShowErrorMsgBox(const std::u16string& text);
    // A warning box with the given buttons (one per line, "\r\n" between them), answered as the
    // question is: 23 for the first button, 24 for the second, ...
    int ShowAlertMsgBox(const std::u16string& text, const std::u16string& buttons);
    // The one-line name dialog, run by the dialog on the user-interface thread while this thread
    // waits: the typed text after OK; nothing on any other close, without a dialog or once cancelled.
    std::optional<std::u16string> AskName(const std::u16string& caption, const std::u16string& text);

    bool IsCancelled() const;
    libqz::qzEvent* GetCancelEvent() const { return cancelEvent_; }

protected:
    // Writes the percent and posts cMsgDlgUpdateProgress when a dialog is attached.
    void PostProgress(int32_t percent);
    // Writes both lines and posts cMsgDlgUpdateMsg and cMsgDlgUpdateSubMsg when a dialog is attached.
    void PostLines(const std::u16string& first, const std::u16string& second);

private:
    int ShowBox(const TwkProgressChannel::Box& box, const char16_t* lockName, std::u16string* text = nullptr);

    libqz::qzEvent* answerEvent_ = nullptr;
    libqz::qzEvent* cancelEvent_ = nullptr;
    mutable std::mutex channelLock_;
    std::shared_ptr<TwkProgressChannel> channel_;
};

}  // namespace twk
