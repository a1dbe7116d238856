/*
 * Runs a dialog's life from building its controls to its single OnDestroy call. Create builds and
 * initialises once, and DoModal and CreateAsChild both go through it. Button clicks and Qt's
 * accept and reject lead to the virtual handlers, whose base versions call EndDialog; a direct
 * done reaches the same end state. The flags created_, ended_ and destroyed_ keep these routes
 * from repeating a step. The item functions look a control up by id and leave reading and writing
 * its text to the shared control helpers.
 */
#include "platform/ui/dialog.h"

#include "platform/ui/control_id.h"
#include "platform/ui/dialog_controls.h"
#include "platform/ui/ui_seam.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QResizeEvent>

namespace platform::ui {

Dialog::Dialog(DialogTemplate tpl, QWidget* parent) : QDialog(parent), template_(std::move(tpl))
{
    if (!template_.resizable) setSizeGripEnabled(false);
}

Dialog::~Dialog() { DestroyOnce(); }

void Dialog::Build()
{
    BuildDialogControls(this, template_);
    initialClient_ = QRect(QPoint(0, 0), size());
    if (!template_.resizable) setFixedSize(size());
    // Only push buttons with an id are wired; check boxes and radio buttons change state without
    // calling a handler from here. The id is captured now, so changing the property later does not
    // change the handler.
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        const QVariant id = button->property(kControlIdProperty);
        if (!id.isValid() || !qobject_cast<QPushButton*>(button)) continue;
        const int n = id.toInt();
        connect(button, &QAbstractButton::clicked, this, [this, n] {
            if (n == IDOK) OnOK();
            else if (n == IDCANCEL) OnCancel();
            else OnCommand(n);
        });
    }
}

bool Dialog::Create()
{
    if (created_) return true;
    // Set before building, so a Create call made from within OnInitDialog returns at once instead
    // of adding the controls twice.
    created_ = true;
    Build();
    if (OnInitDialog()) {
        // The first control in tab order takes the focus, as a dialog's first tab stop does.
        if (QWidget* first = nextInFocusChain(); first && first != this && isAncestorOf(first)) first->setFocus();
    }
    return true;
}

bool Dialog::CreateAsChild(QWidget* parent)
{
    // Qt::Widget removes the dialog's window flag, so the page sits inside its parent instead of
    // opening as a separate window.
    setParent(parent, Qt::Widget);
    hide();
    return Create();
}

int Dialog::DoModal()
{
    Create();
    // Forgets the end of an earlier run; Create does not repeat OnInitDialog for a second one.
    ended_ = false;
    const int code = RunDialog(*this);
    // A runner that returned without the dialog ending (a test's scripted answer) gives its code.
    return ended_ ? endCode_ : code;
}

void Dialog::EndDialog(int code)
{
    // The code is stored before QDialog::done emits its signals, so a slot that reads EndCode sees
    // the final value.
    endCode_ = code;
    ended_ = true;
    QDialog::done(code);
    DestroyOnce();
}

void Dialog::DestroyOnce()
{
    if (destroyed_ || !created_) return;
    // Set before the call, so a handler that ends the dialog again cannot run OnDestroy twice.
    destroyed_ = true;
    OnDestroy();
}

QWidget* Dialog::GetDlgItem(int id) const { return FindControl(this, id); }

QString Dialog::GetDlgItemText(int id) const { return ControlText(GetDlgItem(id)); }

void Dialog::SetDlgItemText(int id, const QString& text) { SetControlText(GetDlgItem(id), text); }

int32_t Dialog::GetDlgItemInt(int id, bool* ok) const
{
    // A missing control yields empty text, which reads as no number: the result is 0 and ok is
    // false.
    const std::optional<int32_t> v = ReadDlgInt(GetDlgItemText(id));
    if (ok) *ok = v.has_value();
    return v.value_or(0);
}

uint32_t Dialog::GetDlgItemUInt(int id, bool* ok) const
{
    const std::optional<uint32_t> v = ReadDlgUInt(GetDlgItemText(id));
    if (ok) *ok = v.has_value();
    return v.value_or(0);
}

void Dialog::SetDlgItemInt(int id, int32_t value) { SetDlgItemText(id, QString::number(value)); }

bool Dialog::IsDlgButtonChecked(int id) const
{
    const auto* button = qobject_cast<const QAbstractButton*>(GetDlgItem(id));
    return button && button->isChecked();
}

void Dialog::CheckDlgButton(int id, bool checked)
{
    if (auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(id))) button->setChecked(checked);
}

bool Dialog::OnInitDialog() { return true; }
void Dialog::OnOK() { EndDialog(IDOK); }
void Dialog::OnCancel() { EndDialog(IDCANCEL); }
bool Dialog::OnCommand(int) { return false; }
void Dialog::OnSize(int, int) {}
void Dialog::OnDestroy() {}

// Ending is left to the handler, so an override of OnOK that does not call EndDialog keeps the
// dialog open.
void Dialog::accept() { OnOK(); }
void Dialog::reject() { OnCancel(); }

void Dialog::done(int code)
{
    // Anyone ending the dialog through Qt ends it as EndDialog does.
    if (!ended_ || endCode_ != code) {
        endCode_ = code;
        ended_ = true;
    }
    QDialog::done(code);
    DestroyOnce();
}

void Dialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (created_) OnSize(event->size().width(), event->size().height());
}

}  // namespace platform::ui
