/*
 * Takes mutexes in timed slices and counts the names of held locks for the whole process, so a
 * stalled wait can log what is held. Waitable objects go through the qzSyncLock2 base with the
 * hooks overridden here; plain mutexes go through LockTimed, which does the same bookkeeping
 * itself. A name is added after its lock is acquired and removed before it is released.
 */
#include "tool/TwkSyncLock.h"

#include "libqz/qzFormat.h"
#include "tool/TwkAppLink.h"

namespace twk {

namespace {
// An expired slice is reported at most this often, so that a lock polling in 0 ms slices does not
// flood the log while a 10000 ms slice still reports every time.
constexpr uint64_t kReportEveryMs = 500;
}  // namespace

TwkSyncServer& TwkSyncServer::Instance()
{
    static TwkSyncServer server;
    return server;
}

void TwkSyncServer::Init()
{
    std::lock_guard lock(lock_);
    active_ = true;
}

void TwkSyncServer::Term()
{
    std::lock_guard lock(lock_);
    active_ = false;
    registry_.clear();
}

void TwkSyncServer::AddLockName(const char16_t* name)
{
    std::lock_guard lock(lock_);
    if (!active_) return;
    // Names are compared by text, so two held locks with equal names share one entry with count 2.
    for (auto& entry : registry_)
        if (entry.first == name) {
            ++entry.second;
            return;
        }
    registry_.emplace_back(name, 1);
}

void TwkSyncServer::RemoveLockName(const char16_t* name)
{
    std::lock_guard lock(lock_);
    if (!active_) return;
    for (auto it = registry_.begin(); it != registry_.end(); ++it)
        if (it->first == name) {
            // An entry leaves at zero; a name taken again later goes to the end of the list.
            if (--it->second <= 0) registry_.erase(it);
            return;
        }
}

void TwkSyncServer::ReportLocks(const char16_t* waitingName, uint64_t waitedMs)
{
    std::u16string line;
    {
        std::lock_guard lock(lock_);
        if (!active_) return;
        line = libqz::qzFormat(u"error:TwkSyncServer.ReportLocks: waiting[%s] ms[%I64u] held:", waitingName, waitedMs);
        for (const auto& [name, count] : registry_) line += libqz::qzFormat(u" [%s]x%d", name, count);
    }
    LogText(line);  // outside the registry lock: the sink takes locks of its own
}

std::vector<std::pair<std::u16string, int32_t>> TwkSyncServer::Snapshot()
{
    std::lock_guard lock(lock_);
    return registry_;
}

TwkSyncLock::~TwkSyncLock()
{
    // Called here because the base destructor can no longer reach this override, and the name
    // would stay registered.
    Unlock();
}

void TwkSyncLock::LockOrAbort(libqz::qzXWaitableObject* object, libqz::qzXWaitableObject* abort, DWORD milliseconds)
{
    // Set before the base starts to wait, since a timeout measures from these values.
    waitStart_ = std::chrono::steady_clock::now();
    reportedUpToMs_ = 0;
    qzSyncLock2::LockOrAbort(object, abort, milliseconds);
}

void TwkSyncLock::Lock(libqz::qzXWaitableObject* object, DWORD milliseconds)
{
    waitStart_ = std::chrono::steady_clock::now();
    reportedUpToMs_ = 0;
    qzSyncLock2::Lock(object, milliseconds);
}

template <class M>
void TwkSyncLock::LockTimed(M& mutex, DWORD milliseconds)
{
    // An object that already holds something ignores the call, even for a different mutex.
    if (IsHeld()) return;
    reportedUpToMs_ = 0;
    const auto acquired = [&] {
        timed_ = &mutex;
        // Remembers the mutex type behind the untyped pointer, so Unlock needs no template.
        unlockTimed_ = [](void* m) { static_cast<M*>(m)->unlock(); };
        TwkSyncServer::Instance().AddLockName(name_);
    };
    // Most locks are free: the clock is read only for a lock that has to be waited for.
    if (mutex.try_lock()) {
        acquired();
        return;
    }
    waitStart_ = std::chrono::steady_clock::now();
    for (;;) {
        if (mutex.try_lock_for(std::chrono::milliseconds(milliseconds))) {
            acquired();
            return;
        }
        OnTimeout();
        // Giving up returns without the mutex, so a caller that set the flag has to ask IsHeld.
        if (giveUp_) return;
    }
}

void TwkSyncLock::Lock(std::recursive_timed_mutex& mutex, DWORD milliseconds)
{
    LockTimed(mutex, milliseconds);
}

void TwkSyncLock::Lock(platform::SmallMutex& mutex, DWORD milliseconds)
{
    LockTimed(mutex, milliseconds);
}

void TwkSyncLock::Unlock()
{
    if (timed_) {
        // Removed while the mutex is still held, so the next owner's entry cannot overlap this
        // one.
        TwkSyncServer::Instance().RemoveLockName(name_);
        unlockTimed_(std::exchange(timed_, nullptr));
        return;
    }
    if (IsHeld()) TwkSyncServer::Instance().RemoveLockName(name_);
    qzSyncLock2::Unlock();
}

void TwkSyncLock::OnAcquired()
{
    TwkSyncServer::Instance().AddLockName(name_);
    StopWaiting();
}

void TwkSyncLock::OnTimeout()
{
    ReportExpiredSlice();
    if (giveUp_) StopWaiting();
}

void TwkSyncLock::ReportExpiredSlice()
{
    if (report_) {
        const auto waited = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      std::chrono::steady_clock::now() - waitStart_)
                                                      .count());
        // With very short slices, an expiry at 499 ms is silent and one at 500 ms is reported; the
        // next report then comes at 1000 ms or later.
        if (waited >= reportedUpToMs_ + kReportEveryMs) {
            reportedUpToMs_ = waited;
            TwkSyncServer::Instance().ReportLocks(name_, waited);
        }
    }
}

}  // namespace twk
