#pragma once
// Named locks and the registry of held lock names.
//
// TwkSyncLock is the scoped lock every class of the program takes its mutexes with. It waits in
// slices; an expired slice is reported (when the report flag is set) and waits again unless the
// give-up flag is set. While it holds its object, its name is counted in the sync server's registry,
// so a hang can be traced to the regions that are held. Our mutexes are never abandoned: when a
// holder thread ends, its ownership is dropped and the next waiter acquires normally, so the
// "abandoned" path only ends a wait without holding anything.
//
// Objects that exist by the hundred thousand (items: platform::SmallMutex) and folders
// (std::recursive_timed_mutex) lock a plain recursive timed mutex instead of a waitable object: the
// same slices, reports and registry, without a kernel object each.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "libqz/qzSync.h"
#include "platform/sync/small_mutex.h"

namespace twk {

// The process's registry of held lock names (held for TwkSys; TwkSys::InitServers
// activates it as its very first step). Before Init and after Term every call does nothing.
class TwkSyncServer {
public:
    static TwkSyncServer& Instance();

    void Init();
    void Term();

    void AddLockName(const char16_t* name);
    void RemoveLockName(const char16_t* name);
    // Called for every expired slice of a waiting lock: logs the waiting name, how long it has waited
    // and every held name with its count. Rate-limited per waiting lock by the caller.
    void ReportLocks(const char16_t* waitingName, uint64_t waitedMs);

    // Names with their counts, in order of first registration.
    std::vector<std::pair<std::u16string, int32_t>> Snapshot();

private:
    std::mutex lock_;
    bool active_ = false;
    std::vector<std::pair<std::u16string, int32_t>> registry_;
};

class TwkSyncLock : public libqz::qzSyncLock2 {
public:
    // The slice every lock of the program waits in.
    static constexpr DWORD kSlice = 10000;

    // The name is a constant text that outlives the lock; it is never copied.
    explicit TwkSyncLock(const char16_t* name, bool report = true, bool giveUp = false)
        : name_(name), report_(report), giveUp_(giveUp)
    {
    }
    ~TwkSyncLock() override;

    void LockOrAbort(libqz::qzXWaitableObject* object, libqz::qzXWaitableObject* abort, DWORD milliseconds) override;
    void Lock(libqz::qzXWaitableObject* object, DWORD milliseconds) override;
    void Lock(std::recursive_timed_mutex& mutex, DWORD milliseconds);
    void Lock(platform::SmallMutex& mutex, DWORD milliseconds);
    void Unlock() override;
    bool IsHeld() const { return timed_ != nullptr || qzSyncLock2::IsHeld(); }

    const char16_t* GetName() const { return name_; }

protected:
    void OnAcquired() override;
    void OnTimeout() override;

private:
    void ReportExpiredSlice();
    template <class M>
    void LockTimed(M& mutex, DWORD milliseconds);

    const char16_t* name_;
    bool report_;
    bool giveUp_;
    std::chrono::steady_clock::time_point waitStart_;
    uint64_t reportedUpToMs_ = 0;
    void* timed_ = nullptr;  // the held plain mutex, given back through unlockTimed_
    void (*unlockTimed_)(void*) = nullptr;
};

}  // namespace twk
