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

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "libqz/qzSync.h"
#include "platform/sync/small_mutex.h"

namespace twk {

// The process's registry of held lock names (held for TwkSys; TwkSys::InitServers
// activates it as its very first step). Before Init and after Term every call does nothing.
//
// Every named lock of the program counts itself here on each acquisition and release, from every
// thread at once, so the counting takes no lock: a name's text is looked up once, and its address is
// remembered in a table read without locking (the names are constant texts); the count of a name is
// an atomic. Names of the same text at different addresses share one count.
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

    // Names with their counts, in order of registration (a name whose count fell to 0 registers
    // anew when it is taken again).
    std::vector<std::pair<std::u16string, int32_t>> Snapshot();

    TwkSyncServer();
    ~TwkSyncServer();

private:
    struct Entry {
        std::u16string name;
        std::atomic<int32_t> count{0};
        std::atomic<uint64_t> since{0};  // when the count last rose from 0: the registration order
    };
    struct Slot {
        std::atomic<const char16_t*> key{nullptr};
        std::atomic<Entry*> entry{nullptr};  // stored before the key
    };
    static constexpr size_t kSlots = 4096;  // a power of two, far above the program's lock names
    static constexpr size_t kProbes = 32;

    Entry* Find(const char16_t* name);
    Entry* FindSlow(const char16_t* name);

    std::atomic<bool> active_{false};
    std::atomic<uint64_t> stamp_{0};
    std::unique_ptr<Slot[]> slots_;  // by address; filled, never emptied
    std::mutex lock_;                // guards entries_ and byText_, and the filling of slots
    std::vector<std::unique_ptr<Entry>> entries_;
    std::unordered_map<std::u16string, Entry*> byText_;
};

class TwkSyncLock : public libqz::qzSyncLock2 {
public:
    // The slice every lock of the program waits in.
    static constexpr DWORD kSlice = 10000;

    // The name is a constant text that lives as long as the program (a literal): it is never copied,
    // and the registry remembers its address.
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
