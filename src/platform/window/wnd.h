#pragma once
// The message side of a view window: a mix-in that gives a widget (or any object of the user-
// interface thread) numbered messages, posts that outlive nothing, and timers under the caller's
// ids. The widget side (view windows, whose Qt events stay Qt events) is platform/ui/view_window.h.
//
// Each Wnd owns a hidden platform::Window (its "port") whose handle is the window's liveness
// token: code on other threads keeps the handle, never the pointer, and posts through
// platform::PostMessage(handle, ...), which answers false once the Wnd is gone. Posted and sent
// messages end in OnMessage, timer ticks in OnTimer, all on the user-interface thread.

#include "platform/base/win_types.h"
#include "platform/window/keys.h"
#include "platform/window/window.h"

#include <map>
#include <memory>

namespace platform {

class Wnd {
public:
    Wnd();
    virtual ~Wnd();
    Wnd(const Wnd&) = delete;
    Wnd& operator=(const Wnd&) = delete;

    // The liveness token: a handle that names this window until it is destroyed (0 after
    // DestroyWindow). Other threads keep this, not the Wnd pointer.
    WindowHandle GetSafeHwnd() const;

    // Runs the message now and returns its result. User-interface thread only.
    LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam);
    // Queues the message; false when the window is already gone. Any thread that may still hold
    // the Wnd itself; others post to GetSafeHwnd() with platform::PostMessage.
    bool Post(UINT msg, WPARAM wParam, LPARAM lParam);

    // Starts (or restarts) the timer with the caller's id; OnTimer then runs with that id every
    // interval until KillTimer. Returns the id (0 for id 0 or a destroyed window).
    uintptr_t SetTimer(uintptr_t id, unsigned intervalMs);
    bool KillTimer(uintptr_t id);
    // The interval of a running timer, or -1: lets tests check a schedule and then run the tick
    // (OnTimer) themselves instead of waiting for it.
    int TimerInterval(uintptr_t id) const;

    // One tick of the timer with the caller's id (default: nothing).
    virtual void OnTimer(uintptr_t id);

    // The first look at a key stroke aimed at this window or a child of it, before shortcuts and
    // the widget itself (the key router calls it): true consumes the stroke.
    virtual bool PreTranslateKey(const KeyMessage& key);

    // Ends posts and timers at once (the destructor does it too). Derived destructors that must
    // not be reached by a late message call it first.
    void DestroyWindow();

protected:
    // The message map: true when the message was handled, with its result in `result`.
    virtual bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // What an unhandled message answers.
    virtual LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

private:
    class Port;
    friend class Port;
    LRESULT Dispatch(UINT msg, WPARAM wParam, LPARAM lParam);
    void OnQtTimer(int qtId);

    std::unique_ptr<Port> port_;
    std::map<uintptr_t, std::pair<int, int>> timers_;  // caller's id -> (Qt timer id, interval)
};

// True on the thread of the application object (the user-interface thread).
bool IsUiThread();

}  // namespace platform
