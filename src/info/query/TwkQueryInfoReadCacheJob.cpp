/*
 * Fills an item from rows already in the cache. Register hands the query-info server a creator,
 * which DoJob later relies on for both the cache and the item. DoJob checks the item and brackets
 * OnMain with the begin and finish events, while OnMain does the lookup and writes to the item.
 * Cancel and OnMain share the cacheName_ + ".ReadCache" property: one clears it, the other sets
 * it.
 */
#include "info/query/TwkQueryInfoReadCacheJob.h"

#include <vector>

#include "libqz/qzProfiler.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/items/TwkXItem.h"
#include "core/settings/TwkCacheServer.h"
#include "core/sys/TwkQueryInfoServer.h"
#include "core/sys/TwkSys.h"
#include "core/sys/TwkUtil_Address.h"
#include "core/sys/TwkUtil_Item.h"

namespace twk {

TwkQueryInfoReadCacheJob::TwkQueryInfoReadCacheJob(TwkCacheServer* cache, std::u16string address,
                                                   std::u16string cacheName, std::u16string cacheKey)
    : cache_(cache), address_(std::move(address)), cacheName_(std::move(cacheName)), cacheKey_(std::move(cacheKey))
{
}

void TwkQueryInfoReadCacheJob::Register()
{
    TwkQueryInfoServer::RegisterReadCacheJobCreator(
        [](TwkXItem* item, const std::u16string& address, const std::u16string& cacheName,
           const std::u16string& cacheKey) -> TwkXJob* {
            TwkSys* sys = CoreSys();
            TwkCacheServer* cache = sys ? sys->cacheServer.get() : nullptr;
            // A null job tells the caller that no read is possible: there are no core services, or
            // the cache is closed.
            if (!cache || !cache->IsOpen()) return nullptr;
            auto* job = QZ_NEW(TwkQueryInfoReadCacheJob, cache, address, cacheName, cacheKey);
            if (job) job->SetItem(item);
            return job;
        });
}

int TwkQueryInfoReadCacheJob::DoJob()
{
    SetResult(S_OK);
    TwkXItem* item = GetItem();
    if (!item) {
        SetResult(TWK_JOB_NO_ITEM);
        return 0;
    }
    if (RaisesEvents()) util::NotifyQueryInfoDone(cEventItemQueryInfoBegin, this, item);
    OnMain();
    // A cancelled or parked run returns -1 and sends no finish event, so a begin event may stay
    // unpaired.
    if (IsCancelled() || IsParked()) return -1;
    if (RaisesEvents()) util::NotifyQueryInfoDone(cEventItemQueryInfoFinish, this, item);
    return 0;
}

void TwkQueryInfoReadCacheJob::Cancel()
{
    TwkQueryInfoJobBase::Cancel();
    if (TwkXItem* item = GetItem()) item->ClearProperty(cacheName_ + u".ReadCache");
}

void TwkQueryInfoReadCacheJob::OnMain()
{
    libqz::qzProfileScope profile("TwkQueryInfoReadCacheJob");
    TwkXItem* item = GetItem();
    std::vector<TwkCacheRow> rows;
    // A missing cache or a negative result is only logged here; the read is still marked below.
    if (!cache_ || cache_->Query(util::CacheAddress(address_), cacheName_ + u"%", cacheKey_, rows) < 0) {
        LogMsg(u"debug:ReadCache:Query error.");
    } else {
        bool known = false;
        for (const TwkCacheRow& row : rows) {
            if (!row.keyMatched) continue;  // stale: the provider's job replaces it
            known = true;
            if (!row.value.IsEmpty()) item->SetInfo(row.qname, row.value);
            item->SetProperty(row.qname, 1);
        }
        // One matching row is enough: with rows "A.x" matched and "A.y" stale, "A.x" and "A"
        // become 1 and "A.y" stays untouched.
        if (known) item->SetProperty(cacheName_, 1);
    }
    if (IsCancelled()) return;  // Cancel gave the read back
    item->SetProperty(cacheName_ + u".ReadCache", 1);
}

}  // namespace twk
