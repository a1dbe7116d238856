/*
 * Passes each key press and release through one shared helper to the owner's hook, and on to
 * QLineEdit when the hook declines it.
 */
#include "ui/controls/TwkKeyHookEdit.h"

#include "platform/window/keys.h"

#include <QKeyEvent>

namespace twk {

TwkKeyHookEdit::TwkKeyHookEdit(QWidget* parent) : QLineEdit(parent) {}

bool TwkKeyHookEdit::Offer(const Hook& hook, QKeyEvent* event)
{
    if (!hook) return false;
    const platform::VirtualKey vk = platform::VirtualKeyFromEvent(*event);
    if (vk.key == 0) return false;
    // Set just for the duration of the call, so HookModifiers reads 0 again afterwards.
    hookModifiers_ = vk.modifiers;
    const bool consumed = hook(vk.key) != 0;
    hookModifiers_ = 0;
    return consumed;
}

void TwkKeyHookEdit::keyPressEvent(QKeyEvent* event)
{
    if (Offer(keyDown_, event)) return event->accept();
    QLineEdit::keyPressEvent(event);
}

void TwkKeyHookEdit::keyReleaseEvent(QKeyEvent* event)
{
    if (Offer(keyUp_, event)) return event->accept();
    QLineEdit::keyReleaseEvent(event);
}

}  // namespace twk
