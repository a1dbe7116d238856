/*
 * Turns key messages of a view into named commands. Each stroke goes into the pending record, the
 * sequence is looked up in the view key map and then in the global one, and the name found runs as
 * an external program or through the command map that belongs to the key map. The bindings are
 * copied afresh for each message, from the installed set or else from the application core, and
 * either set may lack parts, so each pointer is tested before use.
 */
#include "ui/view/TwkViewHelper.h"

#include <QGuiApplication>
#include <QObject>

#include "core/base/TwkAppLink.h"
#include "core/base/TwkCommandMap.h"
#include "core/base/TwkEventLock.h"
#include "core/settings/TwkKeyHandler.h"
#include "core/settings/TwkKeyMap.h"
#include "core/sys/TwkSys.h"
#include "ui/view/TwkThumbCache.h"
#include "ui/view/TwkViewServer.h"

namespace twk {

namespace {

// Not owned: the installer keeps the record alive until it installs another or null.
const TwkViewKeyBindings* g_bindings = nullptr;

// The application core's bindings, read anew at each stroke (the key maps are replaced when the
// user edits them).
TwkViewKeyBindings CoreBindings()
{
    TwkViewKeyBindings bindings;
    if (TwkSys* sys = CoreSys()) bindings.viewKeyMap = &sys->viewKeyMap;
    if (TwkKeyHandler* handler = CoreKeyHandler()) {
        bindings.globalKeyMap = &handler->KeyMap();
        bindings.globalCommands = &handler->Commands();
        bindings.pending = &handler->PendingKeys();
        // Holds the bare handler pointer, which is enough because the callers drop these bindings
        // when the message is done.
        bindings.runExternalProgram = [handler](const std::u16string& name) { return handler->RunUserTool(name); };
    }
    return bindings;
}

// Views without an application core (tests of single views) still collect their strokes.
TwkPendingKeys& FallbackPending()
{
    static TwkPendingKeys pending;
    return pending;
}

uint32_t HeldNow()
{
    // Without a Qt application there is no keyboard to ask, so no modifier counts as held.
    if (!qGuiApp) return 0;
    const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
    return ((held & Qt::ShiftModifier) ? libqz::qzKeySequence::kShift : 0) |
           ((held & Qt::ControlModifier) ? libqz::qzKeySequence::kCtrl : 0) |
           ((held & Qt::AltModifier) ? libqz::qzKeySequence::kAlt : 0) |
           ((held & Qt::MetaModifier) ? libqz::qzKeySequence::kWin : 0);
}

}  // namespace

TwkViewHelper::TwkViewHelper() = default;

TwkViewHelper::~TwkViewHelper()
{
    contextMenu.Destroy();
    dropTarget.reset();
}

void TwkViewHelper::SetKeyBindings(const TwkViewKeyBindings* bindings) { g_bindings = bindings; }

void TwkViewHelper::ClearKeySequence()
{
    // Only the stroke count is reset; the held-modifier flags stay, since the keys may still be
    // down.
    const TwkViewKeyBindings bindings = g_bindings ? *g_bindings : CoreBindings();
    (bindings.pending ? *bindings.pending : FallbackPending()).sequence.count_ = 0;
}

bool TwkViewHelper::HandleKeyboardMsg(UINT message, WPARAM key) { return HandleKeyboardMsg(message, key, HeldNow()); }

bool TwkViewHelper::HandleKeyboardMsg(UINT message, WPARAM key, uint32_t held)
{
    const TwkViewKeyBindings bindings = g_bindings ? *g_bindings : CoreBindings();
    TwkPendingKeys& pending = bindings.pending ? *bindings.pending : FallbackPending();
    const auto vk = static_cast<uint32_t>(key);
    switch (message) {
    case kWmKeyDown: TwkKeyMap::OnKeyDown(pending, vk, held); break;
    case kWmKeyUp: TwkKeyMap::OnKeyUp(pending, vk); break;
    case kWmSysKeyDown: TwkKeyMap::OnSysKeyDown(pending, vk, held); break;
    case kWmSysKeyUp: TwkKeyMap::OnSysKeyUp(pending, vk); break;
    default: return false;
    }
    LogMsg(u"debug:TwkViewHelper.HandleKeyboardMsg: msg[%08X] vk[%u]", static_cast<uint32_t>(message), vk);

    // The Alt release after a drop made with Alt held would open the menu bar.
    if (message == kWmSysKeyUp && vk == TwkKeyMap::kVkAlt) {
        // The flag serves one release: the next Alt release passes through again.
        if (!swallowAltUp) return false;
        swallowAltUp = 0;
        return true;
    }
    // A modifier alone neither looks up nor empties the sequence, so Ctrl can be pressed between
    // two strokes of one binding.
    if (TwkKeyMap::IsModifierKey(vk)) return false;

    // The sequence is emptied before a command runs: a command may open a dialog whose strokes
    // must not extend it.
    std::u16string name;
    // Found with an empty name means no command yet: the strokes are kept for the next key, and
    // the global map is not asked. With a two-stroke binding, the first stroke ends here and the
    // second yields the name.
    if (bindings.viewKeyMap && bindings.viewKeyMap->FindCommand(pending.sequence, name)) {
        if (!name.empty()) {
            pending.sequence.count_ = 0;
            RunCommand(name, viewServer ? &viewServer->commandMap : nullptr, bindings);
        }
        return true;
    }
    if (bindings.globalKeyMap && bindings.globalKeyMap->FindCommand(pending.sequence, name)) {
        if (!name.empty()) {
            LogMsg(u"debug:TwkViewHelper.HandleKeyboardMsg: command[%s](Global)", name);
            pending.sequence.count_ = 0;
            RunCommand(name, bindings.globalCommands, bindings);
        }
        return true;
    }
    // Neither map knows the sequence, so the next stroke starts a new one.
    pending.sequence.count_ = 0;
    return true;
}

void TwkViewHelper::RunCommand(const std::u16string& name, const TwkCommandMap* commands,
                               const TwkViewKeyBindings& bindings)
{
    // A program that takes the name hides a command of the same name in the map.
    if (bindings.runExternalProgram && bindings.runExternalProgram(name)) return;
    if (commands) commands->Invoke(name);
}

void TwkViewHelper::Raise(uint32_t code, void* payload) { RaiseLocked(signal, code, payload); }

}  // namespace twk
