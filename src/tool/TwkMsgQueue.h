#pragma once
// Messages for one message window, posted from any thread and delivered on the window's thread in
// the order they were posted, as if each had been posted on its own. Only one wake-up is in the
// window's queue at a time: a worker that posts thousands of messages (one per listed item) takes a
// small mutex per message instead of the event loop's post machinery and a thread wake-up, and the
// window's thread delivers everything that arrived since its last turn at once.
//
// The owner keeps the queue alive as long as anything may post to it, binds it to its window
// (TwkMsgWnd::AttachQueue and SetTarget) and clears the target before the window goes away: posts
// after that are dropped, as a post to a destroyed window is.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/window/window.h"

namespace twk {

class TwkMsgQueue {
public:
    struct Message {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    using Deliver = std::function<void(const Message&)>;

    // The wake-up posted to the window: private to message windows (below the program's block).
    static constexpr UINT kWakeMessage = WM_APP - 1;
    // Messages delivered per hold of the global event lock, and per wake-up before the window's
    // thread gives other events a turn.
    static constexpr size_t kRunLength = 256;
    static constexpr size_t kTurnLength = 4096;

    // The window that gets the wake-ups; 0 drops every later post (and what still waits).
    void SetTarget(platform::WindowHandle window);
    // Any thread. False when the queue has no window (the message is dropped).
    bool Post(UINT message, WPARAM wParam, LPARAM lParam);
    // On the window's thread, for a wake-up: hands the waiting messages to deliver, oldest first,
    // in runs under one hold of the global event lock (each would be raised under it anyway).
    // A receiver that runs a nested event loop may drain again meanwhile; the order still holds.
    void Drain(const Deliver& deliver);

    // Wake-ups posted so far, for checks.
    uint64_t WakeCount() const;

private:
    mutable std::mutex lock_;
    platform::WindowHandle target_ = 0;
    std::vector<Message> incoming_;  // lock_
    bool wakePosted_ = false;        // lock_
    uint64_t wakes_ = 0;             // lock_
    std::deque<Message> ready_;      // the window's thread only
};

}  // namespace twk
