#pragma once
// Numbered windows and messages on the Qt event loop.
//
// A Window is a QObject living on the thread that created it (the user-interface thread in the
// program). Each one gets a handle from a counter that is never reused, and a process-wide table
// maps live handles to windows. PostMessage may be called from any thread: it never blocks on the
// receiver, keeps the posting order per window, and drops the message (returning false) when the
// handle no longer names a live window, so a message can never reach freed memory.
//
// Windows have no QObject parent: the owner alone destroys its window, also after the frame it was
// created under is gone. The control id and the logical parent are kept only as data.

#include <QObject>

#include <cstdint>

#include "platform/base/win_types.h"

namespace platform {

using WindowHandle = uintptr_t;  // 0 = none

class Window : public QObject {
public:
    Window();
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    WindowHandle GetHandle() const { return handle_; }

    // Kept as data only; see the header comment.
    uint32_t GetControlId() const { return controlId_; }
    void SetControlId(uint32_t id) { controlId_ = id; }
    WindowHandle GetParentHandle() const { return parent_; }
    void SetParentHandle(WindowHandle parent) { parent_ = parent; }

    // Runs on the window's thread for every posted or sent message. The base is the default
    // processing, which answers 0.
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

protected:
    bool event(QEvent* e) override;

private:
    WindowHandle handle_;
    uint32_t controlId_ = 0;
    WindowHandle parent_ = 0;
};

// The one event type that carries posted messages (registered once per process).
int MessageEventType();

// Queues the message for the window; any thread. False when the handle names no live window (the
// message is lost, as a post to a destroyed window is).
bool PostMessage(WindowHandle window, UINT msg, WPARAM wParam, LPARAM lParam);

// Runs the window's procedure and returns its result. On the window's own thread this is a direct
// call (so broadcasts stay synchronous and in order); from another thread the caller blocks until
// the window's thread has run it. 0 when the handle names no live window or the window went away
// before the message ran.
LRESULT SendMessage(WindowHandle window, UINT msg, WPARAM wParam, LPARAM lParam);

// While a thread holds a lock that the user-interface thread may be waiting for (the program's
// global event lock), it must not wait for that thread: between Enter and Leave (nested, per
// thread) SendMessage to a window of another thread is refused at once (answers 0, logged) instead
// of blocking. Posts are unaffected.
void EnterNoCrossThreadSend();
void LeaveNoCrossThreadSend();
// How many sends were refused so, process-wide.
uint64_t RefusedCrossThreadSends();

// True while the handle names a live window.
bool IsWindow(WindowHandle window);

static_assert(sizeof(WPARAM) == sizeof(void*) && sizeof(LPARAM) == sizeof(void*),
              "message parameters must be able to carry pointers");

}  // namespace platform
