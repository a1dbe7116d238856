#include "core/tasks/TwkMsgQueue.h"

#include <QTimer>

#include "core/base/TwkEventLock.h"

namespace twk {

TwkMsgQueue::~TwkMsgQueue()
{
    // The timer belongs to the window; a queue that dies first must not leave it calling back.
    if (linger_) {
        linger_->stop();
        linger_->disconnect();
    }
}

void TwkMsgQueue::Bind(platform::Window* window, Deliver deliver)
{
    {
        std::lock_guard guard(lock_);
        target_ = window ? window->GetHandle() : 0;
        incoming_.clear();
        // A wake-up posted to an earlier window is gone with it.
        wake_ = Wake::kNone;
    }
    ready_.clear();
    // The old window's timer goes with that window (it is its child); a window still alive keeps
    // it, stopped and cut off from this queue.
    if (linger_ && window_ && window != window_) {
        linger_->stop();
        linger_->disconnect();
    }
    if (window != window_) linger_ = nullptr;
    window_ = window;
    deliver_ = window ? std::move(deliver) : Deliver();
}

bool TwkMsgQueue::Post(UINT message, WPARAM wParam, LPARAM lParam, bool urgent)
{
    platform::WindowHandle wake = 0;
    {
        std::lock_guard guard(lock_);
        if (!target_) return false;
        incoming_.push_back({message, wParam, lParam});
        if (wake_ == Wake::kNone || (urgent && wake_ == Wake::kLingering)) {
            wake_ = Wake::kPosted;
            ++wakes_;
            wake = target_;
        }
    }
    // Outside the mutex: the other posters need not wait for the event loop's own lock. A window
    // that has just gone drops the wake-up, and its queue with it.
    if (wake) platform::PostMessage(wake, kWakeMessage, 0, 0);
    return true;
}

void TwkMsgQueue::Drain()
{
    if (!window_ || !deliver_) return;
    bool more = false;
    {
        std::lock_guard guard(lock_);
        more = !incoming_.empty() || !ready_.empty();
        ready_.insert(ready_.end(), incoming_.begin(), incoming_.end());
        incoming_.clear();
        // Still coming: look again after a pause rather than be woken for each. Quiet: the next
        // post wakes the window again, so nothing waits unseen.
        wake_ = more ? Wake::kLingering : Wake::kNone;
    }
    if (!more) return;
    if (!linger_) {
        linger_ = new QTimer(window_);
        linger_->setSingleShot(true);
        linger_->setTimerType(Qt::PreciseTimer);
        QObject::connect(linger_, &QTimer::timeout, window_, [this] { Drain(); });
    }
    // Also what a full turn leaves goes on at the next look, after the events that came meanwhile.
    linger_->start(lingerPause_);
    size_t delivered = 0;
    while (!ready_.empty() && delivered < kTurnLength) {
        TwkEventLockGuard hold;
        // Taken from the shared front one at a time: a nested drain continues where this one is.
        for (size_t run = 0; run < kRunLength && !ready_.empty(); ++run, ++delivered) {
            const Message message = ready_.front();
            ready_.pop_front();
            deliver_(message);
        }
    }
}

uint64_t TwkMsgQueue::WakeCount() const
{
    std::lock_guard guard(lock_);
    return wakes_;
}

}  // namespace twk
