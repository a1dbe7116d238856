#pragma once
// The base of the program's dialogs: a QDialog built from a dialog template (dialog_template.h)
// that runs modally answering IDOK (1) or IDCANCEL (2), or lives as a hidden child page of another
// window. Subclasses copy their fields into controls in OnInitDialog and back in OnOK; Cancel,
// Escape and the close box run OnCancel. The program's own messages (32768 and up) arrive through
// the window-message mechanism of platform::Wnd (OnMessage), sent at once or posted.
//
// Tests drive a dialog without a modal loop: Create(), act on controls by id, call the handlers,
// and read EndCode().

#include <QDialog>

#include "platform/base/win_types.h"
#include "platform/ui/dialog_template.h"
#include "platform/window/wnd.h"

#include <optional>

namespace platform::ui {

class Dialog : public QDialog, public Wnd {
public:
    explicit Dialog(DialogTemplate tpl, QWidget* parent = nullptr);
    ~Dialog() override;

    const DialogTemplate& Template() const { return template_; }

    // Builds the controls and runs OnInitDialog, once (later calls do nothing). True when built.
    bool Create();
    // Creates the dialog as a hidden child page of the parent (option pages); OnInitDialog runs.
    bool CreateAsChild(QWidget* parent);
    // Creates the dialog and runs it modally through the dialog seam; IDOK or IDCANCEL (or the
    // code given to EndDialog).
    int DoModal();
    // Ends the dialog with the code; OnDestroy runs once.
    void EndDialog(int code);
    // The code the dialog ended with (0 while it has not ended).
    int EndCode() const { return endCode_; }
    bool HasEnded() const { return ended_; }

    // The control with the id, or null.
    QWidget* GetDlgItem(int id) const;
    template <class T>
    T* GetDlgItemAs(int id) const
    {
        return dynamic_cast<T*>(GetDlgItem(id));
    }
    QString GetDlgItemText(int id) const;
    void SetDlgItemText(int id, const QString& text);
    // The number in the control's text (ReadDlgInt); 0 when it reads none, and `ok` tells which.
    int32_t GetDlgItemInt(int id, bool* ok = nullptr) const;
    uint32_t GetDlgItemUInt(int id, bool* ok = nullptr) const;
    void SetDlgItemInt(int id, int32_t value);
    bool IsDlgButtonChecked(int id) const;
    void CheckDlgButton(int id, bool checked);

    // Runs OnDestroy once, if it has not run. The base destructor can reach only its own OnDestroy,
    // so a dialog whose OnDestroy stores something and that may be destroyed without ending calls
    // this from its own destructor.
    void DestroyOnce();

    // The client area at creation (in the dialog's own pixels), which anchors measure from.
    QRect InitialClientRect() const { return initialClient_; }

    // ---- Handlers (public so that tests call them as the controls do)

    // After the controls exist; the fields go into the controls here. True: the dialog's first
    // control takes the focus (false: the handler set the focus itself).
    virtual bool OnInitDialog();
    // Button 1 or Enter: the base ends the dialog with IDOK.
    virtual void OnOK();
    // Button 2, Escape or the close box: the base ends the dialog with IDCANCEL.
    virtual void OnCancel();
    // A button click of any other id (BN_CLICKED). True when handled.
    virtual bool OnCommand(int id);
    // The client area changed its size (the anchors follow here).
    virtual void OnSize(int width, int height);
    // Once, when the dialog ends or is destroyed: window rectangles are stored here.
    virtual void OnDestroy();

    // QDialog's own ends run the handlers, so Enter, Escape and the close box behave as designed.
    void accept() override;
    void reject() override;
    void done(int code) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Build();

    DialogTemplate template_;
    QRect initialClient_;
    bool created_ = false;
    bool ended_ = false;
    bool destroyed_ = false;
    int endCode_ = 0;
};

}  // namespace platform::ui
