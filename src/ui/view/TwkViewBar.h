#pragma once
// What the three bars above a tab's item view (address, filter and control bar) share: one
// message map for the main frame's broadcasts, the commands of their buttons and menus, and the
// bar background. UI thread.

#include "platform/ui/view_window.h"

class QAbstractButton;
class QMenu;

namespace twk {

class TwkViewBar : public platform::ui::View {
public:
    explicit TwkViewBar(QWidget* parent = nullptr) : platform::ui::View(parent) {}

protected:
    // The broadcasts 32802 TwkMsgUpdateFonts, 32801 TwkMsgUpdateOptions and 32780
    // TwkMsgUpdateTheme; each answers 0 and does nothing unless the bar says otherwise.
    virtual void OnTwkMsgUpdateFonts() {}
    virtual void OnTwkMsgUpdateOptions() {}
    virtual void OnTwkMsgUpdateTheme() {}
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    // The button face with a 3-D frame (EraseBarBackground).
    bool OnEraseBkgnd(QPainter& dc) override;

    // A click on the button runs OnCommand(id).
    void ConnectCommand(QAbstractButton* button, int id);
    // Shows the menu at the cursor (through the menu seam) and runs the chosen command, if any.
    void RunCommandMenu(QMenu& menu);
};

}  // namespace twk
