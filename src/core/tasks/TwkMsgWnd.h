#pragma once
// A hidden message window. Worker threads post the program's window messages to it; on the
// user-interface thread each message of the program's raised block (32768-32845) becomes an event on
// the window's signal, raised under the global event lock with a TwkMsgRecord as payload. The owner
// creates it, connects its receiver, and destroys it before going away; nothing else owns it.

#include <cstdint>

#include "platform/window/window.h"
#include "core/tasks/TwkMsgQueue.h"
#include "core/base/TwkTrait.h"

namespace twk {

struct TwkMsgRecord {
    UINT message;
    WPARAM wParam;  // pointer-sized: several messages carry pointers
    LPARAM lParam;
    LRESULT result = 0;
    bool handled = true;  // a receiver that clears it gets the default processing instead
};

// Control ids of the owners.
inline constexpr uint32_t kMsgWndIdController = 421;
inline constexpr uint32_t kMsgWndIdTaskManager = 422;
inline constexpr uint32_t kMsgWndIdViewServer = 489;

class TwkMsgWnd : public platform::Window, public trait::TwkConnectable {
public:
    // Records the logical parent (the main frame) and the owner's control id.
    bool Create(platform::WindowHandle parent, uint32_t controlId);
    ~TwkMsgWnd() override;
    // Makes this window the queue's target: its wake-ups are answered by delivering the queued
    // messages, each as if it had been posted here. Posts stop reaching the queue when the window
    // goes away. The owner keeps the queue alive longer than the window.
    void AttachQueue(TwkMsgQueue* queue);

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    TwkMsgQueue* queue_ = nullptr;
};

}  // namespace twk
