/*
 * Routes a bar's window messages, button clicks and menu choices to virtual handlers. The three
 * update broadcasts end here with result 0, while other messages go on to the base view. Clicks
 * and menu picks meet in OnCommand, so a bar handles both in one place.
 */
#include "ui/view/TwkViewBar.h"

#include "platform/ui/ui_seam.h"
#include "core/base/TwkCodes.h"
#include "ui/base/TwkMenuBuilder.h"
#include "ui/view/TwkViewBarDraw.h"

#include <QAbstractButton>
#include <QCursor>
#include <QMenu>

namespace twk {

bool TwkViewBar::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    result = 0;
    switch (message) {
    case TwkMsgUpdateFonts: OnTwkMsgUpdateFonts(); return true;
    case TwkMsgUpdateOptions: OnTwkMsgUpdateOptions(); return true;
    case TwkMsgUpdateTheme: OnTwkMsgUpdateTheme(); return true;
    default: return platform::ui::View::OnMessage(message, wParam, lParam, result);
    }
}

bool TwkViewBar::OnEraseBkgnd(QPainter& dc)
{
    EraseBarBackground(dc, rect(), palette());
    return true;
}

void TwkViewBar::ConnectCommand(QAbstractButton* button, int id)
{
    connect(button, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
}

void TwkViewBar::RunCommandMenu(QMenu& menu)
{
    // An id of 0 means nothing was chosen, so no command may use 0.
    if (const int id = MenuCommandId(platform::ui::RunMenu(menu, QCursor::pos()))) OnCommand(id);
}

}  // namespace twk
