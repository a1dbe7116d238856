#pragma once
// The job that reads an item's cached values of one provider back from the cache: the rows of the
// item's address whose names begin with the provider's cache name, stored under the item's current
// cache key.
//
// Only rows stored under that key count: each becomes the item's value (a row with no content is a
// known absence: its name is marked done without a value), and any such row marks the whole family
// done (the cache name's property = 1), so the provider answers from the item and never asks for
// its job. Rows of another key belong to an earlier state of the file: they are left alone, the
// provider's job runs and its values replace them. Whatever was found, cache name + ".ReadCache"
// ends at 1; the job's own name is never marked on the item.

#include <string>

#include "libqz/qzObject.h"
#include "info/query/TwkQueryInfoJobBase.h"
#include "info/query/TwkQueryInfoJobClasses.h"

namespace twk {

class TwkCacheServer;

class TwkQueryInfoReadCacheJob : public libqz::qzObjectRoot<TwkQueryInfoReadCacheJob, TwkQueryInfoJobBase> {
public:
    static constexpr libqz::qzGuid kId = QueryInfoJobClass(TwkQueryInfoJobKind::ReadCache).id;

    // The cache is not held; it outlives every job (it belongs to the core services). The address
    // is the item's "Private.Address"; the rows are looked up under its cache form.
    TwkQueryInfoReadCacheJob(TwkCacheServer* cache, std::u16string address, std::u16string cacheName,
                             std::u16string cacheKey);
    std::u16string GetName() override { return std::u16string(QueryInfoJobClass(TwkQueryInfoJobKind::ReadCache).name); }

    // 200, the read, 201; never marks its own name.
    int DoJob() override;
    // Also gives the read back (".ReadCache" cleared), so that a later query reads again.
    void Cancel() override;

    // Makes the read-cache job of the core services' cache for the query-info server: registered
    // by the application at start-up.
    static void Register();

protected:
    void OnMain() override;

private:
    TwkCacheServer* cache_;
    std::u16string address_;
    std::u16string cacheName_;
    std::u16string cacheKey_;
};

}  // namespace twk
