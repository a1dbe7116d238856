#pragma once
// The modeless progress dialog of a job (template 452: 316 × 68 dialog units): a first and a second
// line, the progress bar with its percentage, and Cancel.
//
// It owns the creator's reference to the job and a message window that the job's posts reach
// (32809-32815 and the name request), always through the shared TwkProgressChannel. It is never
// destroyed by itself: at the job's end, and after Cancel, it posts cMsgDlgClose with itself to its
// close target (the main frame's progress-dialog list), which destroys it.
//
// Boxes show file names: their text is always plain text, never markup. A question box can be
// left only through its buttons (Escape and the close box do nothing). Boxes run through the
// dialog seam (platform/ui/ui_seam.h); the pressed button and the check box are read afterwards.

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/job/TwkSimpleProgressJob.h"
#include "libqz/qzRefPtr.h"
#include "platform/window/window.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace twk {

class TwkSimpleProgressJobDlg : public QDialog {
public:
    // Control ids of the template.
    static constexpr int kIdCancel = 2;
    static constexpr int kIdProgress = 1001;
    static constexpr int kIdPercent = 1002;
    static constexpr int kIdFirstLine = 1003;
    static constexpr int kIdSecondLine = 1004;

    // closeTarget: the window cMsgDlgClose goes on to (with this dialog as lParam).
    explicit TwkSimpleProgressJobDlg(QWidget* parent, platform::WindowHandle closeTarget);
    ~TwkSimpleProgressJobDlg() override;

    void SetCaption(const std::u16string& caption) { caption_ = caption; }
    void SetFirstLine(const std::u16string& text);
    void SetSecondLine(const std::u16string& text);
    // Takes over the caller's reference to the job and links the job to this dialog.
    void SetJob(TwkXJob* job);
    TwkXJob* GetJob() const { return job_.get(); }
    const std::shared_ptr<TwkProgressChannel>& Channel() const { return channel_; }
    platform::WindowHandle Handle() const;

    // Builds the controls from the template and shows the dialog without waiting.
    void Create();

    // The Cancel button and Escape.
    void OnCancel();
    void reject() override { OnCancel(); }

    // The message handlers (UI thread).
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

    // What the controls show (tests).
    int ShownPercent() const;
    std::u16string ControlText(int id) const;
    bool IsCancelEnabled() const;
    // True while one of its boxes (or the name question) waits for the user.
    bool IsAskingUser() const { return asking_ > 0; }

private:
    class MsgWindow;

    void UpdateProgress();
    void ShowBox(int icon);
    void AskName();

    std::u16string caption_;
    std::shared_ptr<TwkProgressChannel> channel_;
    std::unique_ptr<MsgWindow> window_;
    platform::WindowHandle closeTarget_;
    libqz::qzRefPtr<TwkXJob> job_;
    QProgressBar* progress_ = nullptr;
    QLabel* percent_ = nullptr;
    QLabel* first_ = nullptr;
    QLabel* second_ = nullptr;
    QPushButton* cancel_ = nullptr;
    int asking_ = 0;
};

// The main frame's list of progress dialogs. The list's own message window receives cMsgDlgClose
// (lParam = the dialog) and destroys that dialog; CancelAll cancels the jobs and destroys every
// dialog (shut-down).
class TwkProgressDialogList {
public:
    TwkProgressDialogList();
    ~TwkProgressDialogList();
    TwkProgressDialogList(const TwkProgressDialogList&) = delete;
    TwkProgressDialogList& operator=(const TwkProgressDialogList&) = delete;

    platform::WindowHandle Handle() const;
    void Add(TwkSimpleProgressJobDlg* dialog);
    size_t Count() const;
    bool Contains(const TwkSimpleProgressJobDlg* dialog) const;
    void Destroy(TwkSimpleProgressJobDlg* dialog);
    void CancelAll();
    // Every dialog goes later, from the event loop, without a word to its job (the shut-down has
    // cancelled and waited for the jobs already).
    void DestroyAll();
    // True while a dialog of the list asks the user something.
    bool AnyAskingUser() const;

    // The list launches add their dialogs to: the main frame's once it installs one, else a list
    // of the process made on first use (UI thread).
    static void SetCurrent(TwkProgressDialogList* list);
    static TwkProgressDialogList& Current();

private:
    class MsgWindow;
    std::unique_ptr<MsgWindow> window_;
    // Guarded pointers: a dialog whose parent view went first is simply gone from the list.
    std::vector<QPointer<TwkSimpleProgressJobDlg>> dialogs_;
};

}  // namespace twk
