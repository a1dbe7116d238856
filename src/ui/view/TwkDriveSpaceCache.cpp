/*
 * Answers each lookup from a map guarded by one mutex, and hands the slow query to a detached
 * thread when a path is new or its answer is stale. The entry is marked in flight under the lock
 * before the thread starts, and the worker clears the mark when it stores its answer under the
 * same lock. The query itself runs without the lock, so a hung path does not hold up lookups of
 * other paths.
 */
#include "ui/view/TwkDriveSpaceCache.h"

#include <QStorageInfo>
#include <QString>

#include <map>
#include <mutex>
#include <thread>

namespace twk {

namespace {

using Clock = std::chrono::steady_clock;

struct Entry {
    TwkDriveSpaceCache::State state = TwkDriveSpaceCache::State::Pending;
    uint64_t total = 0;
    uint64_t free = 0;
    Clock::time_point askedAt;
    Clock::time_point answeredAt;
    bool inFlight = false;
};

}  // namespace

struct TwkDriveSpaceCache::Shared {
    std::mutex lock;
    std::map<std::u16string, Entry> entries;
};

TwkDriveSpaceCache& TwkDriveSpaceCache::Instance()
{
    // Never destroyed: a worker stuck on a hung mount may still hold the shared state at exit.
    static TwkDriveSpaceCache* cache = new TwkDriveSpaceCache(&TwkDriveSpaceCache::SystemQuery);
    return *cache;
}

bool TwkDriveSpaceCache::SystemQuery(const std::u16string& path, uint64_t& total, uint64_t& free)
{
    const QStorageInfo info(QString::fromStdU16String(path));
    if (!info.isValid() || !info.isReady() || info.bytesTotal() < 0) return false;
    total = static_cast<uint64_t>(info.bytesTotal());
    free = static_cast<uint64_t>(std::max<qint64>(0, info.bytesAvailable()));
    return true;
}

TwkDriveSpaceCache::TwkDriveSpaceCache(Query query, std::chrono::milliseconds timeout, std::chrono::milliseconds refresh)
    : shared_(std::make_shared<Shared>()), query_(std::move(query)), timeout_(timeout), refresh_(refresh)
{
}

TwkDriveSpaceCache::~TwkDriveSpaceCache() = default;

TwkDriveSpaceCache::State TwkDriveSpaceCache::Lookup(const std::u16string& path, uint64_t& total, uint64_t& free)
{
    const Clock::time_point now = Clock::now();
    bool ask = false;
    State state;
    {
        std::lock_guard guard(shared_->lock);
        auto [it, inserted] = shared_->entries.try_emplace(path);
        Entry& entry = it->second;
        if (inserted) {
            ask = true;
        } else if (entry.inFlight && entry.state == State::Pending && now - entry.askedAt > timeout_) {
            // Only the state changes: inFlight stays set, so no second thread joins the stuck one,
            // and a late answer still replaces Failed. With a 5 s time-out, a lookup 6 s after the
            // question lands here; a hung refresh of a Known entry does not, and keeps its
            // figures.
            entry.state = State::Failed;
        } else if (!entry.inFlight && now - entry.answeredAt > refresh_) {
            ask = true;
        }
        if (ask) {
            entry.inFlight = true;
            entry.askedAt = now;
        }
        state = entry.state;
        total = entry.total;
        free = entry.free;
    }
    if (ask) Ask(path);
    return state;
}

void TwkDriveSpaceCache::Ask(const std::u16string& path)
{
    // The captured copies let the worker finish without touching the cache object.
    std::thread([shared = shared_, query = query_, path] {
        uint64_t total = 0, free = 0;
        const bool ok = query && query(path, total, free);
        std::lock_guard guard(shared->lock);
        Entry& entry = shared->entries[path];
        entry.state = ok ? State::Known : State::Failed;
        entry.total = total;
        entry.free = free;
        // The refresh period runs from the answer, not the question, and a failure is asked again
        // after it too.
        entry.answeredAt = Clock::now();
        entry.inFlight = false;
    }).detach();
}

}  // namespace twk
