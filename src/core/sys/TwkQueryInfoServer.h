#pragma once
// The query-info server: the main road of all item information. An item hands it every query its
// own kind does not answer; the server takes the value from the item when it is there, picks the
// provider that takes the name, consults the cache through a read-cache job, asks the provider, and
// finally makes the provider's job and queues it on the worker pool (flags 1) or runs it at once on
// the calling thread (flag 8). Every step writes a trace line into the record.
//
// What a query relies on lives on the item: the value itself; the job state, a property named by
// the provider's GetName (0 job made and not finished, 1 it ran, absent never asked); for cached
// providers the cache name's state, cache name + ".ReadCache" (0 reading, 1 read) and cache name +
// ".CacheKey". The server keeps no per-query state.
//
// Setting a state to 0 is a claim: it is taken under the server's claim lock and only when the state
// is not 0 already, so threads that ask one item for one value at once make exactly one job; the
// others answer "job running". A claim whose job cannot be made is given back, and an immediate job
// that parks (it waits for another job's value) goes to the task manager's parked list, so no state
// stays at 0 with no job behind it.
//
// Entered from every thread that asks; no lock of its own is held while a provider, the item or a
// job runs.

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "libqz/qzRefPtr.h"
#include "platform/base/win_types.h"

namespace twk {

class TwkQueryInfoArgs;
class TwkTaskManager;
class TwkXItem;
class TwkXItemInfoProviderServer;
class TwkXJob;

class TwkQueryInfoServer {
public:
    // Makes the job that reads an item's cached values: (item, address, cache name, cache key) -> a
    // new job (count 1) holding the item, or null.
    using ReadCacheJobCreator = std::function<TwkXJob*(TwkXItem* item, const std::u16string& address,
                                                       const std::u16string& cacheName, const std::u16string& cacheKey)>;

    TwkQueryInfoServer() = default;
    ~TwkQueryInfoServer();
    TwkQueryInfoServer(const TwkQueryInfoServer&) = delete;
    TwkQueryInfoServer& operator=(const TwkQueryInfoServer&) = delete;

    // Installs (or with an empty function removes) the read-cache job's maker, process-wide; the
    // job lives above this library. Without one the cache is not read.
    static void RegisterReadCacheJobCreator(ReadCacheJobCreator create);
    // Makes `server` the one every item hands its unanswered queries to; null: none.
    static void Install(TwkQueryInfoServer* server);
    static TwkQueryInfoServer* Installed();

    // Once at start-up. Always true.
    bool Init();
    // The providers asked (one reference held; null lets go).
    void SetProviderServer(TwkXItemInfoProviderServer* providers);
    // The pool that queued jobs go to; without one no job is queued.
    void SetTaskManager(TwkTaskManager* tasks) { tasks_.store(tasks); }
    // The cached twk.cache.enable; without one the cache is on.
    void SetCacheSwitch(const std::atomic<bool>* enable) { cacheEnable_.store(enable); }

    // The entry: the item's value, else the first provider's answer (QueryInfo_Main).
    HRESULT QueryInfo(TwkQueryInfoArgs& args);
    // The cache step, then the provider, then its job.
    HRESULT QueryInfo_Main(TwkQueryInfoArgs& args);
    // 1: no cache used; 0: the provider's job ran or the cache was read; negative: stop with it.
    HRESULT QueryInfo_Cache(TwkQueryInfoArgs& args);
    // The provider answered that a job is needed: make it and queue it, or run it here.
    HRESULT QueryInfo_Job(TwkQueryInfoArgs& args);

private:
    // Sets the item's state property to 0 unless it is 0 already; true when this call set it.
    bool ClaimState(TwkXItem* item, const std::u16string& stateName);
    // Runs a job on this thread. False when it parked: it is handed to the parked list (or, with no
    // task manager, its state is given back).
    bool RunHere(TwkXJob* job, TwkXItem* item, const std::u16string& stateName);
    libqz::qzRefPtr<TwkXItemInfoProviderServer> HoldProviders();
    bool CacheEnabled() const;

    std::mutex providersLock_;
    libqz::qzRefPtr<TwkXItemInfoProviderServer> providers_;
    std::atomic<TwkTaskManager*> tasks_{nullptr};
    std::atomic<const std::atomic<bool>*> cacheEnable_{nullptr};
    // Claims on different items rarely meet; a few stripes keep them from waiting on each other.
    std::array<std::mutex, 32> claimLocks_;
};

}  // namespace twk
