/*
 * Carries a Qt key event through to a command. The filter passes events for served targets to
 * HandleKeyEvent, which converts them to key messages; HandleKeyboardMsg adds the stroke to the
 * pending sequence and asks the key map for a match. Until SetInitialised(true), messages are
 * neither collected nor consumed.
 */
#include "core/settings/TwkKeyHandler.h"

#include "platform/sync/handover.h"
#include "platform/window/keys.h"
#include "core/base/TwkAppLink.h"

#include <QKeyEvent>

namespace twk {

bool TwkKeyHandler::HandleKeyboardMsg(uint32_t vk, uint32_t message, uint32_t held)
{
    if (!initialised_) return false;
    switch (message) {
    case kWmKeyDown: TwkKeyMap::OnKeyDown(pending_, vk, held); break;
    case kWmKeyUp: TwkKeyMap::OnKeyUp(pending_, vk); break;
    case kWmSysKeyDown: TwkKeyMap::OnSysKeyDown(pending_, vk, held); break;
    case kWmSysKeyUp: TwkKeyMap::OnSysKeyUp(pending_, vk); break;
    default: return false;
    }
    // Modifier keys have only updated their flags above; they are not consumed, so the target
    // still sees them.
    if (TwkKeyMap::IsModifierKey(vk)) return false;
    LogMsg(u"debug:TwkApp.HandleKeyboardMsg: msg[%08X] vk[%u]", message, vk);

    std::u16string name;
    // Key-up messages come through here as well. After a command ran on key-down the sequence is
    // empty, so the key-up cannot match a binding with strokes a second time.
    if (keyMap_.FindCommand(pending_.sequence, name)) {
        if (name.empty()) return true;  // more strokes may follow
        LogMsg(u"debug:TwkApp.HandleKeyboardMsg: command[%s]", name);
        // The stroke is cleared before the command runs: a command may open a dialog whose keys
        // must not extend this sequence.
        pending_.sequence.count_ = 0;
        if (!RunUserTool(name)) commands_.Invoke(name);
        return true;
    }
    // No binding begins with these strokes, so all of them are dropped and the next key starts
    // afresh. The key is consumed all the same.
    pending_.sequence.count_ = 0;
    return true;
}

bool TwkKeyHandler::RunUserTool(const std::u16string& commandName)
{
    // With no tools or no post function set, the caller falls back to the command map.
    if (!initialised_ || !tools_ || !post_) return false;
    const int index = tools_->FindUserTool(commandName);
    if (index < 0) return false;
    // The program at position 2 is posted as command 32875.
    post_(kUserToolCommandFirst + static_cast<uint32_t>(index));
    return true;
}

bool TwkKeyHandler::KeyMessageFromEvent(const QKeyEvent& event, uint32_t& vk, uint32_t& message, uint32_t& held)
{
    const platform::KeyMessage key = platform::KeyMessageFromEvent(event);
    if (key.message == 0) return false;
    vk = key.vk;
    held = key.modifiers;
    message = key.message;
    return true;
}

bool TwkKeyHandler::HandleKeyEvent(const QKeyEvent& event)
{
    uint32_t vk = 0, message = 0, held = 0;
    if (!KeyMessageFromEvent(event, vk, message, held)) return false;
    return HandleKeyboardMsg(vk, message, held);
}

bool TwkKeyEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    platform::TakeOver(event);  // it sees every event first, messages posted from other threads included
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    // Without a serves function, all targets are served.
    if (serves_ && !serves_(watched)) return false;
    return handler_.HandleKeyEvent(*static_cast<QKeyEvent*>(event));
}

}  // namespace twk
