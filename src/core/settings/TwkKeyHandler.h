#pragma once
// Key handling of the application core: key messages (virtual key + key message number) are
// collected into the pending key sequence and looked up in the global key map; a full match runs
// an external program of that command name, or else the command of the application's command map.
//
// Qt key events reach it through TwkKeyEventFilter, an application-wide event filter that turns
// each event into its key message (Alt held, or F10, makes it a "sys" message) and consumes what
// the handler consumes. The owner tells the filter which targets it serves; a target for which it
// answers false (a text field that has the focus) gets its keys untouched.
//
// Used on the UI thread only.

#include "core/base/TwkCommandMap.h"
#include "core/settings/TwkKeyMap.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <string>

class QKeyEvent;

namespace twk {

inline constexpr uint32_t kWmKeyDown = 256;
inline constexpr uint32_t kWmKeyUp = 257;
inline constexpr uint32_t kWmSysKeyDown = 260;
inline constexpr uint32_t kWmSysKeyUp = 261;
// The first command id of the external programs in the main frame; program n is this + n.
inline constexpr uint32_t kUserToolCommandFirst = 32873;

// The external programs as key handling sees them: the position (from 0) of the first one whose
// command name equals name, or -1. The external-program store implements it.
class TwkUserToolList {
public:
    virtual ~TwkUserToolList() = default;
    virtual int FindUserTool(const std::u16string& commandName) const = 0;
};

class TwkKeyHandler {
public:
    // Posts a WM_COMMAND with the command id to the main frame.
    using PostCommand = std::function<void(uint32_t commandId)>;

    TwkKeyHandler(const TwkKeyMap& keyMap, const TwkCommandMap& commands) : keyMap_(keyMap), commands_(commands) {}

    void SetUserTools(const TwkUserToolList* tools, PostCommand post)
    {
        tools_ = tools;
        post_ = std::move(post);
    }
    // Key handling waits until the system is initialised.
    void SetInitialised(bool initialised) { initialised_ = initialised; }

    // True when the message is consumed. held: the modifier bits held at the key.
    bool HandleKeyboardMsg(uint32_t virtualKey, uint32_t message, uint32_t held);
    // Posts the command of the first external program bound to the command name; false when none.
    bool RunUserTool(const std::u16string& commandName);
    // The key message of a Qt key event; false for events that carry no virtual key.
    static bool KeyMessageFromEvent(const QKeyEvent& event, uint32_t& virtualKey, uint32_t& message, uint32_t& held);
    bool HandleKeyEvent(const QKeyEvent& event);

    const TwkPendingKeys& Pending() const { return pending_; }
    // The program's one pending sequence, which the views' key handling goes on with.
    TwkPendingKeys& PendingKeys() { return pending_; }
    const TwkKeyMap& KeyMap() const { return keyMap_; }
    const TwkCommandMap& Commands() const { return commands_; }

private:
    const TwkKeyMap& keyMap_;
    const TwkCommandMap& commands_;
    const TwkUserToolList* tools_ = nullptr;
    PostCommand post_;
    bool initialised_ = false;
    TwkPendingKeys pending_;
};

class TwkKeyEventFilter : public QObject {
public:
    // serves(target) decides whether the handler sees key events sent to target.
    TwkKeyEventFilter(TwkKeyHandler& handler, std::function<bool(QObject* target)> serves, QObject* parent = nullptr)
        : QObject(parent), handler_(handler), serves_(std::move(serves))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TwkKeyHandler& handler_;
    std::function<bool(QObject*)> serves_;
};

}  // namespace twk
