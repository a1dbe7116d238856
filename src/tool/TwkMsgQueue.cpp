#include "tool/TwkMsgQueue.h"

#include "tool/TwkEventLock.h"

namespace twk {

void TwkMsgQueue::SetTarget(platform::WindowHandle window)
{
    std::lock_guard guard(lock_);
    target_ = window;
    if (!window) incoming_.clear();
    // A wake-up posted to an earlier window is gone with it.
    wakePosted_ = false;
}

bool TwkMsgQueue::Post(UINT message, WPARAM wParam, LPARAM lParam)
{
    platform::WindowHandle wake = 0;
    {
        std::lock_guard guard(lock_);
        if (!target_) return false;
        incoming_.push_back({message, wParam, lParam});
        if (!wakePosted_) {
            wakePosted_ = true;
            ++wakes_;
            wake = target_;
        }
    }
    // Outside the mutex: the other posters need not wait for the event loop's own lock. A window
    // that has just gone drops the wake-up, and its queue with it.
    if (wake) platform::PostMessage(wake, kWakeMessage, 0, 0);
    return true;
}

void TwkMsgQueue::Drain(const Deliver& deliver)
{
    {
        std::lock_guard guard(lock_);
        // From here a new post wakes the window again, so nothing waits unseen.
        wakePosted_ = false;
        if (!target_) return;
        ready_.insert(ready_.end(), incoming_.begin(), incoming_.end());
        incoming_.clear();
    }
    size_t delivered = 0;
    while (!ready_.empty() && delivered < kTurnLength) {
        TwkEventLockGuard hold;
        // Taken from the shared front one at a time: a nested drain continues where this one is.
        for (size_t run = 0; run < kRunLength && !ready_.empty(); ++run, ++delivered) {
            const Message message = ready_.front();
            ready_.pop_front();
            deliver(message);
        }
    }
    if (ready_.empty()) return;
    // Left for the next turn, after the events that came meanwhile.
    platform::WindowHandle wake = 0;
    {
        std::lock_guard guard(lock_);
        if (!wakePosted_ && target_) {
            wakePosted_ = true;
            ++wakes_;
            wake = target_;
        }
    }
    if (wake) platform::PostMessage(wake, kWakeMessage, 0, 0);
}

uint64_t TwkMsgQueue::WakeCount() const
{
    std::lock_guard guard(lock_);
    return wakes_;
}

}  // namespace twk
