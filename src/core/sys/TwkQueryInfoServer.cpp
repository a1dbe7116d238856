/*
 * Answers item queries in rounds: the item's own value first, then the cache step, then the
 * provider, then a job made by that provider. Progress is kept in properties on the item, where a
 * state of 0 is a claim that blocks a second job. An immediate query runs the job on the calling
 * thread and starts again at QueryInfo; a queued one returns at once, before the value is there.
 * Providers must be set before names the item lacks can be answered. Items reach the server
 * through one process-wide hook that Install sets.
 */
#include "core/sys/TwkQueryInfoServer.h"

#include <functional>

#include "libqz/qzRefPtr.h"
#include "core/base/TwkCodes.h"
#include "core/items/TwkItemBase.h"
#include "core/items/TwkQueryInfo.h"
#include "core/tasks/TwkTaskManager.h"
#include "core/items/TwkXItem.h"
#include "core/items/TwkXItemInfoProvider.h"
#include "core/sys/TwkUtil_Item.h"

namespace twk {

namespace {

std::atomic<TwkQueryInfoServer*> g_installed{nullptr};

// Callers hold ReadCacheCreatorMutex while they touch the returned reference. The function-local
// static exists from first use on, so registration works even during static initialization.
TwkQueryInfoServer::ReadCacheJobCreator& ReadCacheCreator()
{
    static TwkQueryInfoServer::ReadCacheJobCreator create;
    return create;
}

std::mutex& ReadCacheCreatorMutex()
{
    static std::mutex m;
    return m;
}

HRESULT InstalledQueryInfo(TwkQueryInfoArgs& args)
{
    TwkQueryInfoServer* server = g_installed.load();
    return server ? server->QueryInfo(args) : TWK_E_QUERYINFO_NOTFOUND;
}

libqz::qzRefPtr<TwkXJob> MakeReadCacheJob(TwkXItem* item, const std::u16string& address, const std::u16string& cacheName,
                                          const std::u16string& cacheKey)
{
    TwkQueryInfoServer::ReadCacheJobCreator create;
    {
        std::lock_guard lock(ReadCacheCreatorMutex());
        // Copied under the lock and called outside it, so a creator may take its time or register
        // another one without a deadlock.
        create = ReadCacheCreator();
    }
    return libqz::qzAdopt(create ? create(item, address, cacheName, cacheKey) : nullptr);
}

}  // namespace

TwkQueryInfoServer::~TwkQueryInfoServer()
{
    TwkQueryInfoServer* self = this;
    // The exchange succeeds only when this server is the installed one, so destroying another
    // server leaves the hook alone. A failed exchange overwrites its first argument, hence the
    // local copy of the pointer.
    if (g_installed.compare_exchange_strong(self, nullptr)) TwkItemBase::SetQueryInfoServer(nullptr);
    SetProviderServer(nullptr);
}

void TwkQueryInfoServer::RegisterReadCacheJobCreator(ReadCacheJobCreator create)
{
    std::lock_guard lock(ReadCacheCreatorMutex());
    ReadCacheCreator() = std::move(create);
}

void TwkQueryInfoServer::Install(TwkQueryInfoServer* server)
{
    // The pointer is stored before the hook is set, so the first query through the hook already
    // finds the server.
    g_installed.store(server);
    TwkItemBase::SetQueryInfoServer(server ? &InstalledQueryInfo : nullptr);
}

TwkQueryInfoServer* TwkQueryInfoServer::Installed() { return g_installed.load(); }

bool TwkQueryInfoServer::Init() { return true; }

void TwkQueryInfoServer::SetProviderServer(TwkXItemInfoProviderServer* providers)
{
    libqz::qzExchangeLocked(providersLock_, providers_, libqz::qzShare(providers));
}

libqz::qzRefPtr<TwkXItemInfoProviderServer> TwkQueryInfoServer::HoldProviders()
{
    // The caller gets a reference of its own, so a query can go on with this provider server while
    // another thread replaces it.
    return libqz::qzCopyLocked(providersLock_, providers_);
}

bool TwkQueryInfoServer::CacheEnabled() const
{
    const std::atomic<bool>* enable = cacheEnable_.load();
    return !enable || enable->load();
}

bool TwkQueryInfoServer::ClaimState(TwkXItem* item, const std::u16string& stateName)
{
    // One item maps to one of the 32 mutexes, which makes the look and the write below a single
    // step for it. Unrelated items may share a mutex and then just wait briefly.
    std::lock_guard lock(claimLocks_[std::hash<const void*>{}(item) % claimLocks_.size()]);
    int32_t state = -1;
    // Only 0 refuses. An absent state and a finished one, 1, can both be claimed, so a job that
    // ran without leaving a value can be made again.
    if (item->GetProperty(stateName, state) && state == 0) return false;
    item->SetProperty(stateName, 0);
    return true;
}

bool TwkQueryInfoServer::RunHere(TwkXJob* job, TwkXItem* item, const std::u16string& stateName)
{
    job->Run();
    // Any result other than waiting for another job counts as having run, failures too; the caller
    // then asks again to learn the outcome.
    if (job->GetResult() != TWK_E_JOB_DEPENDS) return true;
    // Only pool threads park what they run; a job run here must be parked by hand, or its state
    // would stay 0 with nothing behind it.
    if (TwkTaskManager* tasks = tasks_.load(); tasks && tasks->IsStarted()) {
        tasks->AddSuspendJob(job);
    } else {
        item->ClearProperty(stateName);
    }
    return false;
}

HRESULT TwkQueryInfoServer::QueryInfo(TwkQueryInfoArgs& args)
{
    TwkXItem* item = args.GetItem();
    if (!item) {
        args.AddLog(u"TwkQueryInfoServer.QueryInfo: [BadArguments]");
        return E_INVALIDARG;
    }
    const uint32_t itemId = item->GetItemId();
    if (item->HasInfo(args.name)) {
        // A value that is present but cannot be read ends the query here; no provider is tried for
        // it.
        if (item->GetInfo(args.name, args.value)) {
            args.AddLog(u"TwkQueryInfoServer.QueryInfo: [Good] itemId[%u] name[%s]", itemId, args.name);
            return S_OK;
        }
        args.AddLog(u"TwkQueryInfoServer.QueryInfo: [Bad] itemId[%u] name['%s']", itemId, args.name);
        return E_FAIL;
    }
    libqz::qzRefPtr<TwkXItemInfoProvider> provider;
    if (libqz::qzRefPtr<TwkXItemInfoProviderServer> providers = HoldProviders()) provider.Reset(providers->FindProvider(args));
    if (!provider) {
        args.AddLog(u"TwkQueryInfoServer.QueryInfo: [NotFound(#2)] itemId[%u] name[%s]", itemId, args.name);
        return TWK_E_QUERYINFO_NOTFOUND;
    }
    args.SetProvider(provider.get());  // the record's own reference; an earlier round's is given back
    return QueryInfo_Main(args);
}

HRESULT TwkQueryInfoServer::QueryInfo_Main(TwkQueryInfoArgs& args)
{
    TwkXItemInfoProvider* provider = args.GetProvider();
    if (!provider || !args.GetItem()) {
        args.AddLog(u"TwkQueryInfoServer.QueryInfo: [BadArguments]");
        return E_INVALIDARG;
    }
    args.AddLog(u"TwkQueryInfoServer.QueryInfo_Main: qname[%s] provider[%s]", args.name, provider->GetName());
    // Both 1 and 0 go on to the provider; the cache result ends the query only when it is
    // negative.
    const HRESULT cache = QueryInfo_Cache(args);
    if (cache < 0) {
        args.AddLog(u"TwkQueryInfoServer.QueryInfo_Main: cache. name[%s] state[Bad] result[%08X]", args.name,
                    static_cast<uint32_t>(cache));
        return cache;
    }
    // The cache step may have run the query again and chosen the provider anew.
    provider = args.GetProvider();
    if (!provider) return E_INVALIDARG;
    args.AddLog(u"TwkQueryInfoServer.QueryInfo_Main: Provider.QueryInfo");
    const HRESULT hr = provider->QueryInfo(args);
    if (hr >= 0) {
        args.AddLog(u"TwkQueryInfoServer.QueryInfo_Main: Provider.QueryInfo [Good]");
        return hr;
    }
    switch (hr) {
    case TWK_E_QUERYINFO_JOBRUNNING:
        args.AddLog(u"TwkQueryInfoServer.QueryInfo_Main: name[%s] state[JobRunning]", args.name);
        return hr;
    case TWK_E_QUERYINFO_INCOMPLETE:
        args.AddLog(u"TwkQueryInfoServer.QueryInfo_Main: name[%s] state[Incomplete]", args.name);
        return hr;
    // The one failure that leads to a job; the others go back to the caller unchanged.
    case TWK_E_QUERYINFO_JOB:
        return QueryInfo_Job(args);
    default:
        return hr;
    }
}

HRESULT TwkQueryInfoServer::QueryInfo_Cache(TwkQueryInfoArgs& args)
{
    if ((args.flags & TWK_QUERYINFO_FLAG_NOCACHE) || !CacheEnabled()) return 1;
    TwkXItemInfoProvider* provider = args.GetProvider();
    TwkXItem* item = args.GetItem();
    if (!provider || !item) return 1;
    const std::u16string cacheName = provider->GetCacheName(args);
    if (cacheName.empty()) return 1;

    // A positive state means the provider's job has run, so the cache has nothing to add; 0 means
    // it is under way. Only a negative one, taken as never asked, leads on to the cache.
    const int32_t state = util::GetPropertyInt(item, cacheName);
    if (state > 0) return 0;
    if (state == 0) {
        args.AddLog(u"TwkQueryInfoServer.QueryInfo_Cache: [Incomplete] queryinfo job running.");
        return TWK_E_QUERYINFO_INCOMPLETE;
    }
    const std::u16string readName = cacheName + u".ReadCache";
    const int32_t read = util::GetPropertyInt(item, readName);
    if (read > 0) return 0;
    if (read == 0) {
        args.AddLog(u"TwkQueryInfoServer.QueryInfo_Cache: [Incomplete] cache checking.");
        return TWK_E_QUERYINFO_INCOMPLETE;
    }

    const std::u16string key = provider->GetCacheKey(item, args);
    if (key.empty()) {
        args.AddLog(u"TwkQueryInfoServer.QueryInfo_Cache: [False] cache key is empty.");
        return 1;
    }
    libqz::qzValue keyValue;
    keyValue.SetWideString(key);
    item->SetInfo(cacheName + u".CacheKey", keyValue);

    TwkQueryInfo address;
    // A separate record keeps the name and value in args from being overwritten by the address
    // query.
    address.ResetFrom(args);
    address.QueryInfoWithFlags(u"Private.Address", 0, item);
    args.AppendLogOf(address);
    if (!address.GetStringResult() || address.stringResult.empty()) {
        args.AddLog(u"TwkQueryInfoServer.QueryInfo_Cache: [False] Private.Address is empty.");
        return 1;
    }

    const bool immediate = (args.flags & TWK_QUERYINFO_FLAG_IMMEDIATE) != 0;
    TwkTaskManager* tasks = tasks_.load();
    if (!immediate && !tasks) return 1;  // nothing would ever run the read

    args.AddLog(u"TwkQueryInfoServer.QueryInfo_Job: name[%s] state[CacheCheck]", args.name);
    // Claimed only after the exits above, so none of them leaves a read marked as running.
    if (!ClaimState(item, readName)) {
        args.AddLog(u"TwkQueryInfoServer.QueryInfo_Cache: [Incomplete] cache checking.");
        return TWK_E_QUERYINFO_INCOMPLETE;
    }
    libqz::qzRefPtr<TwkXJob> job = MakeReadCacheJob(item, address.stringResult, cacheName, key);
    if (!job) {
        // No reader: go on as without a cache, and leave no read marked as running.
        item->ClearProperty(readName);
        args.AddLog(u"TwkQueryInfoServer.QueryInfo_Cache: [False] no cache reader.");
        return 1;
    }
    job->SetTag(args.owner);

    if (immediate) {
        if (!RunHere(job.get(), item, readName)) return TWK_E_QUERYINFO_INCOMPLETE;
        // The new round finds the read state at 1 once the job has set it, gets 0 from the cache
        // step and goes on to the provider.
        return QueryInfo(args);
    }
    args.SetJob(job.get());
    tasks->PushJobToQueue(job.get(), 0);
    args.AddLog(u"TwkQueryInfoServer.QueryInfo_Job: [Incomplete(CacheRequest)] itemId[%u] name['%s']",
                item->GetItemId(), args.name);
    return TWK_E_QUERYINFO_INCOMPLETE;
}

HRESULT TwkQueryInfoServer::QueryInfo_Job(TwkQueryInfoArgs& args)
{
    TwkXItem* item = args.GetItem();
    TwkXItemInfoProvider* provider = args.GetProvider();
    if (!item || !provider) return E_INVALIDARG;
    const uint32_t itemId = item->GetItemId();
    const bool immediate = (args.flags & TWK_QUERYINFO_FLAG_IMMEDIATE) != 0;
    TwkTaskManager* tasks = tasks_.load();
    // With neither flag this is a peek and makes nothing. The job flag queues; the immediate flag
    // runs the job here and wins when both are set.
    if (!(args.flags & TWK_QUERYINFO_FLAG_JOB) && !immediate) {
        args.AddLog(u"TwkQueryInfoServer.QueryInfo_Job: [Job(NotCreate|Immediate)] itemId[%u] name['%s']", itemId,
                    args.name);
        return TWK_E_QUERYINFO_JOB;
    }
    if (!immediate && !tasks) {
        // A queued job would never run: answer as a peek instead of leaving a state behind.
        args.AddLog(u"TwkQueryInfoServer.QueryInfo_Job: [Job(NotCreate|Immediate)] itemId[%u] name['%s']", itemId,
                    args.name);
        return TWK_E_QUERYINFO_JOB;
    }

    const std::u16string stateName = provider->GetName();
    // The claim comes before CreateJob: when two threads arrive together, one sets 0 and makes the
    // job while the other leaves with job running.
    if (!ClaimState(item, stateName)) {
        // Another thread made the job between the provider's look and this claim.
        args.AddLog(u"TwkQueryInfoServer.QueryInfo_Main: name[%s] state[JobRunning]", args.name);
        return TWK_E_QUERYINFO_JOBRUNNING;
    }
    libqz::qzRefPtr<TwkXJob> job(provider->CreateJob(item, args));
    if (!job) {
        item->ClearProperty(stateName);  // a later query may try again
        args.AddLog(u"TwkQueryInfoServer.QueryInfo_Job: [Bad(job == NULL)] itemId[%u] name['%s']", itemId, args.name);
        return E_FAIL;
    }
    args.AddLog(u"TwkQueryInfoServer.QueryInfo_Job: CreateJob (%u,%s)", itemId, args.name);

    if (immediate) {
        if (!RunHere(job.get(), item, stateName)) {
            args.AddLog(u"TwkQueryInfoServer.QueryInfo_Job: [Incomplete(Depends)] itemId[%u] name['%s']", itemId,
                        args.name);
            return TWK_E_QUERYINFO_INCOMPLETE;
        }
        // The round starts over so that a value the job put on the item is returned from there.
        return QueryInfo(args);
    }
    args.SetJob(job.get());
    tasks->PushJobToQueue(job.get(), 0);
    args.AddLog(u"TwkQueryInfoServer.QueryInfo_Job: [Job] itemId[%u] name['%s']", itemId, args.name);
    // The same code as for a peek, but here the record carries the queued job.
    return TWK_E_QUERYINFO_JOB;
}

}  // namespace twk
