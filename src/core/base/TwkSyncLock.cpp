#include "core/base/TwkSyncLock.h"

#include <algorithm>
#include <tuple>

#include "libqz/qzFormat.h"
#include "core/base/TwkAppLink.h"

namespace twk {

namespace {
// An expired slice is reported at most this often, so that a lock polling in 0 ms slices does not
// flood the log while a 10000 ms slice still reports every time.
constexpr uint64_t kReportEveryMs = 500;
}  // namespace

TwkSyncServer& TwkSyncServer::Instance()
{
    // Never destroyed: threads and static objects may still take named locks while the process ends.
    static auto* server = new TwkSyncServer;
    return *server;
}

TwkSyncServer::TwkSyncServer() : slots_(std::make_unique<Slot[]>(kSlots)) {}

TwkSyncServer::~TwkSyncServer() = default;

void TwkSyncServer::Init()
{
    std::lock_guard lock(lock_);
    // Counts that slipped in while it ended (a release racing the Term) are not carried over.
    if (!active_.load())
        for (const auto& entry : entries_) entry->count.store(0);
    active_.store(true);
}

void TwkSyncServer::Term()
{
    std::lock_guard lock(lock_);
    active_.store(false);
    for (const auto& entry : entries_) entry->count.store(0);
}

TwkSyncServer::Entry* TwkSyncServer::Find(const char16_t* name)
{
    const size_t start = (reinterpret_cast<uintptr_t>(name) * 0x9E3779B97F4A7C15ull) >> 52;  // 12 bits: kSlots
    for (size_t i = 0; i < kProbes; ++i) {
        Slot& slot = slots_[(start + i) & (kSlots - 1)];
        const char16_t* key = slot.key.load(std::memory_order_acquire);
        if (key == name) return slot.entry.load(std::memory_order_relaxed);
        if (!key) break;
    }
    return FindSlow(name);
}

TwkSyncServer::Entry* TwkSyncServer::FindSlow(const char16_t* name)
{
    std::lock_guard lock(lock_);
    Entry*& entry = byText_[name];
    if (!entry) {
        entries_.push_back(std::make_unique<Entry>());
        entry = entries_.back().get();
        entry->name = name;
    }
    // Remembers the address for the next time; a crowded neighbourhood only means the text is
    // looked up again.
    const size_t start = (reinterpret_cast<uintptr_t>(name) * 0x9E3779B97F4A7C15ull) >> 52;
    for (size_t i = 0; i < kProbes; ++i) {
        Slot& slot = slots_[(start + i) & (kSlots - 1)];
        const char16_t* key = slot.key.load(std::memory_order_relaxed);
        if (key == name) break;
        if (!key) {
            slot.entry.store(entry, std::memory_order_relaxed);
            slot.key.store(name, std::memory_order_release);
            break;
        }
    }
    return entry;
}

void TwkSyncServer::AddLockName(const char16_t* name)
{
    if (!active_.load(std::memory_order_acquire)) return;
    Entry* entry = Find(name);
    // The stamp orders the report only: no ordering with other memory is needed.
    if (entry->count.fetch_add(1) == 0) entry->since.store(stamp_.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

void TwkSyncServer::RemoveLockName(const char16_t* name)
{
    if (!active_.load(std::memory_order_acquire)) return;
    Entry* entry = Find(name);
    // A name that is not counted (taken before Init, or counted before a Term) stays at 0.
    int32_t count = entry->count.load();
    while (count > 0 && !entry->count.compare_exchange_weak(count, count - 1)) {}
}

void TwkSyncServer::ReportLocks(const char16_t* waitingName, uint64_t waitedMs)
{
    if (!active_.load()) return;
    std::u16string line = libqz::qzFormat(u"error:TwkSyncServer.ReportLocks: waiting[%s] ms[%I64u] held:", waitingName, waitedMs);
    for (const auto& [name, count] : Snapshot()) line += libqz::qzFormat(u" [%s]x%d", name, count);
    LogText(line);  // outside the registry lock: the sink takes locks of its own
}

std::vector<std::pair<std::u16string, int32_t>> TwkSyncServer::Snapshot()
{
    std::vector<std::tuple<uint64_t, const std::u16string*, int32_t>> held;
    std::lock_guard lock(lock_);
    if (!active_.load()) return {};
    for (const auto& entry : entries_) {
        const int32_t count = entry->count.load();
        if (count > 0) held.emplace_back(entry->since.load(), &entry->name, count);
    }
    std::sort(held.begin(), held.end(), [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
    std::vector<std::pair<std::u16string, int32_t>> names;
    names.reserve(held.size());
    for (const auto& [since, name, count] : held) names.emplace_back(*name, count);
    return names;
}

TwkSyncLock::~TwkSyncLock()
{
    Unlock();
}

void TwkSyncLock::LockOrAbort(libqz::qzXWaitableObject* object, libqz::qzXWaitableObject* abort, DWORD milliseconds)
{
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
    if (IsHeld()) return;
    reportedUpToMs_ = 0;
    const auto acquired = [&] {
        timed_ = &mutex;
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
        if (waited >= reportedUpToMs_ + kReportEveryMs) {
            reportedUpToMs_ = waited;
            TwkSyncServer::Instance().ReportLocks(name_, waited);
        }
    }
}

}  // namespace twk
