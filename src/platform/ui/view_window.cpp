/*
 * Turns Qt mouse and keyboard state into MK_* flags, ties action triggers to OnCommand and paints
 * a view background first, then content.
 */
#include "platform/ui/view_window.h"

namespace platform::ui {

WPARAM MouseKeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    WPARAM mk = 0;
    if (buttons & Qt::LeftButton) mk |= MK_LBUTTON;
    if (buttons & Qt::RightButton) mk |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) mk |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier) mk |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier) mk |= MK_CONTROL;
    return mk;
}

WidgetWnd::WidgetWnd()
{
    KeyRouter::Install();
}

QAction* WidgetWnd::AddCommandTo(QObject* context, QAction* action, int id)
{
    // A null action is returned unconnected; otherwise the connection ends with context, so the
    // lambda's this is not used after that.
    if (action) QObject::connect(action, &QAction::triggered, context, [this, id] { OnCommand(id); });
    return action;
}

void WidgetWnd::Paint(QPainter& painter)
{
    OnEraseBkgnd(painter);
    OnDraw(painter);
}

}  // namespace platform::ui
