#pragma once
// Fakes of the query road's parts for the tests: a provider that answers like the providers with a
// job do (value on the item, job state, else "job needed") and makes a job that stores the value, a
// read-cache job, and a query-info server installed for the length of a test.

#include "libqz/qzObject.h"
#include "core/base/TwkCodes.h"
#include "core/items/TwkItemInfoProviderServer.h"
#include "core/tasks/TwkJobBase.h"
#include "core/items/TwkQueryInfo.h"
#include "core/sys/TwkQueryInfoServer.h"
#include "core/items/TwkXItem.h"
#include "core/items/TwkXItemInfoProvider.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace twk_test {

inline std::atomic<int> g_liveFakeJobs{0};

// Stores `value` under `name` on its item and marks `stateName` done; or parks when told to.
class StoreJob : public libqz::qzObjectRootHelper<twk::TwkJobBase> {
public:
    StoreJob(twk::TwkXItem* item, std::u16string name, std::u16string stateName, libqz::qzValue value)
        : item_(item), name_(std::move(name)), stateName_(std::move(stateName)), value_(std::move(value))
    {
        item_->AddRef();
        ++g_liveFakeJobs;
    }
    int DoJob() override
    {
        ++runs;
        if (parkRounds > 0) {
            --parkRounds;
            SetResult(TWK_E_JOB_DEPENDS);
            return -1;
        }
        SetResult(S_OK);
        if (work) work();
        item_->SetInfo(name_, value_);
        item_->SetProperty(stateName_, 1);
        return 0;
    }
    bool CanResume() override { return parkRounds == 0; }

    std::atomic<int> runs{0};
    std::atomic<int> parkRounds{0};
    std::function<void()> work;

protected:
    ~StoreJob() override
    {
        item_->Release();
        --g_liveFakeJobs;
    }

private:
    twk::TwkXItem* item_;
    std::u16string name_;
    std::u16string stateName_;
    libqz::qzValue value_;
};

class FakeProvider : public libqz::qzObjectRoot<FakeProvider, twk::TwkXItemInfoProvider> {
public:
    static constexpr libqz::qzGuid kId{0x6A0C1E55, 0x2B7D, 0x4F3E, {0x91, 0x0A, 0x33, 0x5C, 0x7E, 0x12, 0x88, 0x4D}};

    // Takes exactly `name`, or with prefixes every name beginning with one of them.
    static FakeProvider* Make(std::u16string name, std::vector<std::u16string> prefixes = {})
    {
        FakeProvider* p = QZ_NEW(FakeProvider);
        p->name_ = std::move(name);
        p->prefixes_ = std::move(prefixes);
        return p;
    }

    bool CanHandle(twk::TwkQueryInfoArgs& args) override
    {
        if (prefixes_.empty()) return args.name == name_;
        for (const auto& prefix : prefixes_)
            if (args.name.starts_with(prefix)) return true;
        return false;
    }
    twk::TwkXJob* CreateJob(twk::TwkXItem* item, twk::TwkQueryInfoArgs& args) override
    {
        ++created;
        if (failCreate) return nullptr;
        StoreJob* job = QZ_NEW(StoreJob, item, args.name, name_, jobValue);
        job->parkRounds = parkRounds;
        lastJob = job;
        return job;
    }
    HRESULT QueryInfo(twk::TwkQueryInfoArgs& args) override
    {
        ++asked;
        twk::TwkXItem* item = args.GetItem();
        if (!item) return E_INVALIDARG;
        if (item->HasInfo(args.name)) return item->GetInfo(args.name, args.value) ? S_OK : E_FAIL;
        int32_t state = -1;
        if (item->GetProperty(name_, state)) {
            if (state == 0) return TWK_E_QUERYINFO_JOBRUNNING;
            if (state > 0) return TWK_E_NO_SUCH_INFO;
        }
        return TWK_E_QUERYINFO_JOB;
    }
    std::u16string GetName() override { return name_; }
    std::u16string GetCacheKey(twk::TwkXItem*, twk::TwkQueryInfoArgs&) override { return cacheKey; }
    std::u16string GetCacheName(twk::TwkQueryInfoArgs&) override { return cacheName; }

    libqz::qzValue jobValue;
    std::u16string cacheName;
    std::u16string cacheKey;
    bool failCreate = false;
    int parkRounds = 0;
    std::atomic<int> created{0};
    std::atomic<int> asked{0};
    StoreJob* lastJob = nullptr;  // not held

private:
    std::u16string name_;
    std::vector<std::u16string> prefixes_;
};

// A query-info server over the given providers, installed as every item's server while it lives.
class InstalledServer {
public:
    explicit InstalledServer(std::vector<twk::TwkXItemInfoProvider*> providers = {})
        : list_(QZ_NEW(twk::TwkItemInfoProviderServer))
    {
        for (auto* p : providers) list_->Add(p);
        server.SetProviderServer(list_);
        server.SetCacheSwitch(&cacheEnable);
        twk::TwkQueryInfoServer::Install(&server);
    }
    ~InstalledServer()
    {
        twk::TwkQueryInfoServer::Install(nullptr);
        server.SetProviderServer(nullptr);
        list_->Release();
    }
    InstalledServer(const InstalledServer&) = delete;
    InstalledServer& operator=(const InstalledServer&) = delete;

    twk::TwkQueryInfoServer server;
    std::atomic<bool> cacheEnable{true};

private:
    twk::TwkItemInfoProviderServer* list_;
};

}  // namespace twk_test
