/*
 * Serialises event raising through one process-wide mutex, while a thread-local depth lets a
 * thread ask, without locking, whether it holds it. Taking the lock also enters the
 * no-cross-thread-send state, which Unlock leaves first.
 */
#include "tool/TwkEventLock.h"

#include "platform/window/window.h"

namespace twk {

namespace {
thread_local int t_depth = 0;
}

TwkGlobalEventLock g_csEvent;

void TwkGlobalEventLock::Lock()
{
    m_.lock();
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
    // A timeout changes neither depth nor send state, so no Unlock may follow.
    if (!m_.try_lock_for(timeout)) return false;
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
    TwkEventLockGuard guard;
    signal.Raise(code, payload);
}

}  // namespace twk
