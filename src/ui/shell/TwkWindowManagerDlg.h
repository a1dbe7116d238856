#pragma once
// The window-manager dialog of the main frame: the open tabs by title, in tab order; the chosen
// one becomes the active tab, or the chosen ones close.

#include <QDialog>

class QListWidget;
class QPushButton;

namespace twk {

class CMainFrame;

class TwkWindowManagerDlg : public QDialog {
public:
    explicit TwkWindowManagerDlg(CMainFrame& frame);

    QListWidget* List() const { return list_; }
    QPushButton* ActivateButton() const { return activate_; }
    QPushButton* CloseButton() const { return close_; }

    // The first chosen tab becomes the active one and the dialog ends.
    void ActivateChosen();
    // Every chosen tab closes; the list shows what is left.
    void CloseChosen();

private:
    void Fill();
    void UpdateButtons();

    CMainFrame& frame_;
    QListWidget* list_ = nullptr;
    QPushButton* activate_ = nullptr;
    QPushButton* close_ = nullptr;
};

}  // namespace twk
