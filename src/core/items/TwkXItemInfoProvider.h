#pragma once
// The faces of the item-information providers and of the list that holds them.
//
// A provider knows one family of information names: it says whether it takes a name, answers it
// when the value is on the item (or can be derived at once), tells the query-info server that a job
// is needed, makes that job and names the cache entry of its values. Providers keep no per-item
// state, so one instance serves every thread.

#include <cstddef>
#include <string>

#include "platform/base/win_types.h"
#include "core/base/TwkXUnknown.h"

namespace twk {

class TwkQueryInfoArgs;
class TwkXItem;
class TwkXJob;

class TwkXItemInfoProvider : public TwkXModule {
public:
    static constexpr libqz::qzGuid kId{0x1FFB3C26, 0x53A3, 0x44ED, {0xAB, 0x9F, 0x5F, 0x15, 0x7D, 0x7B, 0xA7, 0x65}};

    // True when this provider handles the record's name.
    virtual bool CanHandle(TwkQueryInfoArgs& args) = 0;
    // A new job (count 1) that already holds the item, or null.
    virtual TwkXJob* CreateJob(TwkXItem* item, TwkQueryInfoArgs& args) = 0;
    // On success the value is in the record.
    virtual HRESULT QueryInfo(TwkQueryInfoArgs& args) = 0;
    // The provider's name, also the name of its job-state property on the item.
    virtual std::u16string GetName() = 0;
    // The item's cache key; empty: not cacheable.
    virtual std::u16string GetCacheKey(TwkXItem* item, TwkQueryInfoArgs& args) = 0;
    // The cache name; empty: no cache.
    virtual std::u16string GetCacheName(TwkQueryInfoArgs& args) { return {}; }

    QZ_INTERFACE_QUERY(TwkXItemInfoProvider, TwkXModule)

protected:
    ~TwkXItemInfoProvider() override = default;
};

class TwkXItemInfoProviderServer : public TwkXUnknown {
public:
    static constexpr libqz::qzGuid kId{0x02D51317, 0xA915, 0x46F6, {0xB2, 0x33, 0xE6, 0x02, 0x01, 0x3C, 0xC1, 0x13}};

    virtual size_t Count() = 0;
    // No reference added; index below Count.
    virtual TwkXItemInfoProvider* GetAt(size_t index) = 0;
    // The first provider, in registration order, that takes the record's name, with one reference
    // for the caller; null when none does.
    virtual TwkXItemInfoProvider* FindProvider(TwkQueryInfoArgs& args) = 0;

    QZ_INTERFACE_QUERY(TwkXItemInfoProviderServer, TwkXUnknown)

protected:
    ~TwkXItemInfoProviderServer() override = default;
};

}  // namespace twk
