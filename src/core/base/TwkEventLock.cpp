#include "core/base/TwkEventLock.h"

#include "platform/sync/small_mutex.h"
#include "platform/window/window.h"

namespace twk {

namespace {
thread_local int t_depth = 0;
}

TwkGlobalEventLock g_csEvent;

void TwkGlobalEventLock::Lock()
{
    // Most raises hold it for a moment: a short spin takes it as it is let go, instead of sleeping
    // in the kernel and being woken again (pool threads raise around every job).
    if (!m_.try_lock()) {
        int tries = 0;
        for (; tries < 64; ++tries) {
            for (int i = 0; i < 8; ++i) platform::CpuPause();
            if (m_.try_lock()) break;
        }
        if (tries == 64) m_.lock();
    }
    ++t_depth;
    platform::EnterNoCrossThreadSend();
}

void TwkGlobalEventLock::Unlock()
{
    platform::LeaveNoCrossThreadSend();
    --t_depth;
    m_.unlock();
}

bool TwkGlobalEventLock::TryLockFor(std::chrono::milliseconds timeout)
{
    // A free lock is taken without reading the clock for a deadline.
    if (!m_.try_lock() && !m_.try_lock_for(timeout)) return false;
    ++t_depth;
    platform::EnterNoCrossThreadSend();
    return true;
}

bool TwkGlobalEventLock::IsHeldByCurrentThread() const
{
    return t_depth > 0;
}

void RaiseLocked(libqz::qzSignal& signal, uint32_t code, void* payload)
{
    // A receiver raising again holds the lock already: entering it once more would change nothing.
    if (g_csEvent.IsHeldByCurrentThread()) {
        signal.Raise(code, payload);
        return;
    }
    TwkEventLockGuard guard;
    signal.Raise(code, payload);
}

}  // namespace twk
