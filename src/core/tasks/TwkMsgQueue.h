#pragma once
// Messages for one message window, posted from any thread and delivered on the window's thread in
// the order they were posted, as if each had been posted on its own. Only one wake-up is in the
// window's queue at a time: a worker that posts thousands of messages (one per listed item) takes a
// small mutex per message instead of the event loop's post machinery and a thread wake-up, and the
// window's thread delivers everything that arrived since its last turn at once.
//
// While messages keep coming, the window's thread is not woken for each: after a delivery it looks
// again after a short pause (kLinger) and delivers what came meanwhile, and only a quiet pause ends
// that. A post marked urgent (a whole-folder update that the user waits for) wakes it at once.
//
// The window binds the queue (TwkMsgWnd::AttachQueue) and unbinds it when it goes away: posts after
// that are dropped, as a post to a destroyed window is. The owner keeps the queue alive as long as
// anything may post to it.

#include <QObject>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/window/window.h"

class QTimer;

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
    // Messages delivered per hold of the global event lock, and per turn before the window's
    // thread gives other events a turn.
    static constexpr size_t kRunLength = 256;
    static constexpr size_t kTurnLength = 4096;
    static constexpr std::chrono::milliseconds kLinger{2};

    // A longer pause lets checks tell a lingering queue from a quiet one on a slow machine.
    explicit TwkMsgQueue(std::chrono::milliseconds linger = kLinger) : lingerPause_(linger) {}
    ~TwkMsgQueue();
    TwkMsgQueue(const TwkMsgQueue&) = delete;
    TwkMsgQueue& operator=(const TwkMsgQueue&) = delete;

    // On the window's thread: the window that gets the wake-ups and what delivers one message
    // there; a null window unbinds (later posts, and what still waits, are dropped).
    void Bind(platform::Window* window, Deliver deliver);
    // Any thread. False when the queue has no window (the message is dropped).
    bool Post(UINT message, WPARAM wParam, LPARAM lParam, bool urgent = false);
    // On the window's thread, for a wake-up: delivers the waiting messages, oldest first, in runs
    // under one hold of the global event lock (each would be raised under it anyway). A receiver
    // that runs a nested event loop may drain again meanwhile; the order still holds.
    void Drain();

    // Wake-ups posted so far, for checks.
    uint64_t WakeCount() const;

private:
    enum class Wake { kNone,
                      kPosted,
                      kLingering };

    const std::chrono::milliseconds lingerPause_;

    mutable std::mutex lock_;
    platform::WindowHandle target_ = 0;  // lock_
    std::vector<Message> incoming_;      // lock_
    Wake wake_ = Wake::kNone;            // lock_
    uint64_t wakes_ = 0;                 // lock_
    // The window's thread only.
    platform::Window* window_ = nullptr;
    Deliver deliver_;
    QTimer* linger_ = nullptr;  // a child of the window
    std::deque<Message> ready_;
};

}  // namespace twk
