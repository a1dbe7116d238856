// One item query through the whole road (record, item, query-info server, provider lookup over the
// 18 provider slots), on 1 and 8 threads, against the same answer got without the road:
//   stored  - the value is on the item; reference: the item's own read;
//   derived - a standard value computed at once from a stored one; reference: read and compute;
//   pending - the value needs a job, which is made and pushed to the pool's queue; reference: make
//             and push the same job by hand.
// Each thread asks its own items, 20,000 queries per thread and run. Results checked: both sides
// give the same values (stored, derived) or make and queue one job per query (pending). Besides
// the speed ratio, the time per query is printed with the budget for stored and derived values:
// 25 us on one thread (50 rows x 12 columns within one 16 ms frame).
// Usage: bench_query_info [rounds]   (default 7)
#include <array>
#include <thread>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_compare.h"
#include "libqz/qzObject.h"
#include "core/base/TwkCodes.h"
#include "core/items/TwkItemBase.h"
#include "core/items/TwkItemInfoProviderServer.h"
#include "core/tasks/TwkJobBase.h"
#include "core/items/TwkQueryInfo.h"
#include "core/sys/TwkQueryInfoServer.h"
#include "core/tasks/TwkTaskManager.h"

namespace {

constexpr int kThreads = 8;
constexpr int kQueries = 20000;  // per thread and run
constexpr double kBudgetNs = 25000;

class BenchItem : public libqz::qzObjectRoot<BenchItem, twk::TwkItemBase> {
public:
    static constexpr libqz::qzGuid kId{0x5F0B2D77, 0x31C4, 0x4A9E, {0x86, 0x5D, 0x2E, 0x90, 0x1B, 0x47, 0xC3, 0x0A}};
    using qzObjectRoot::qzObjectRoot;
};

class BenchJob : public libqz::qzObjectRootHelper<twk::TwkJobBase> {
public:
    explicit BenchJob(twk::TwkXItem* item) : item_(item) { item_->AddRef(); }
    ~BenchJob() override { item_->Release(); }

private:
    twk::TwkXItem* item_;
};

// "File.Size.kb" is derived from "File.Size"; the digest needs a job; other slots take their names.
class BenchProvider : public libqz::qzObjectRoot<BenchProvider, twk::TwkXItemInfoProvider> {
public:
    static constexpr libqz::qzGuid kId{0x0C6E93A1, 0x7D52, 0x4B18, {0x9F, 0x34, 0x6A, 0x02, 0xE8, 0x5B, 0x11, 0xD7}};
    explicit BenchProvider(twk::TwkItemInfoProviderKind kind) : kind_(kind) {}

    bool CanHandle(twk::TwkQueryInfoArgs& args) override { return twk::ItemInfoProviderSlot(kind_).Accepts(args.name); }
    twk::TwkXJob* CreateJob(twk::TwkXItem* item, twk::TwkQueryInfoArgs&) override { return QZ_NEW(BenchJob, item); }
    HRESULT QueryInfo(twk::TwkQueryInfoArgs& args) override
    {
        if (kind_ != twk::TwkItemInfoProviderKind::Standard) return TWK_E_QUERYINFO_JOB;
        libqz::qzValue size;
        if (!args.GetItem()->GetInfo(u"File.Size", size)) return TWK_E_NO_SUCH_INFO;
        args.value.SetUInt32(size.ToUInt32() / 1024);
        return S_OK;
    }
    std::u16string GetName() override { return std::u16string(twk::ItemInfoProviderSlot(kind_).name); }
    std::u16string GetCacheKey(twk::TwkXItem*, twk::TwkQueryInfoArgs&) override { return {}; }

private:
    twk::TwkItemInfoProviderKind kind_;
};

struct Road {
    Road()
    {
        for (size_t k = 0; k < twk::kItemInfoProviderKindCount; ++k) {
            auto* p = QZ_NEW(BenchProvider, static_cast<twk::TwkItemInfoProviderKind>(k));
            list->Add(p);
            p->Release();
        }
        server.SetProviderServer(list);
        server.SetCacheSwitch(&cacheEnable);
        twk::TwkQueryInfoServer::Install(&server);
        tasks.Start(0);  // jobs stay queued: only making and pushing them is timed
        server.SetTaskManager(&tasks);
        for (int t = 0; t < kThreads; ++t) {
            items[t] = QZ_NEW(BenchItem, static_cast<uint32_t>(t + 1));
            libqz::qzValue size;
            size.SetUInt32(1u << 20);
            items[t]->SetInfo(u"File.Size", size);
            libqz::qzValue name;
            name.SetWideString(u"holiday-photo-0001.jpg");
            items[t]->SetInfo(u"File.Name", name);
        }
    }
    ~Road()
    {
        tasks.Term();
        twk::TwkQueryInfoServer::Install(nullptr);
        server.SetProviderServer(nullptr);
        list->Release();
        for (auto* item : items) item->Release();
    }
    void DropQueued()
    {
        tasks.RemoveJob([](twk::TwkXJob*) { return true; });
    }

    twk::TwkItemInfoProviderServer* list = QZ_NEW(twk::TwkItemInfoProviderServer);
    twk::TwkQueryInfoServer server;
    std::atomic<bool> cacheEnable{true};
    twk::TwkTaskManager tasks;
    std::array<BenchItem*, kThreads> items{};
};

// Runs body(thread index) on `threads` threads at once and waits for them.
void OnThreads(int threads, const std::function<void(int)>& body)
{
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back(body, t);
    for (auto& t : pool) t.join();
}

void PrintPerQuery(const std::string& what, const bench::Outcome& o, bool budgeted)
{
    const double ns = o.oursMs * 1e6 / kQueries;
    std::printf("%-46s %.0f ns per query and thread (reference %.0f ns)%s\n", what.c_str(), ns,
                o.referenceMs * 1e6 / kQueries, budgeted ? (ns <= kBudgetNs ? "   budget 25 us: holds" : "   budget 25 us: EXCEEDED") : "");
    std::fflush(stdout);
}

// Sum of what the threads read, per thread so that no thread waits on another's counter.
struct Digest {
    std::array<uint64_t, kThreads> parts{};
    uint64_t Sum() const
    {
        uint64_t s = 0;
        for (uint64_t p : parts) s += p;
        return s;
    }
};

void CompareAnswered(Road& road, int threads, int rounds, const char* what, const std::u16string& name,
                     const std::function<uint64_t(const libqz::qzValue&)>& weigh,
                     const std::function<void(BenchItem*, libqz::qzValue&)>& direct, bool budgeted)
{
    Digest digest;
    std::function<uint64_t()> ours = [&] {
        digest = {};
        OnThreads(threads, [&](int t) {
            BenchItem* item = road.items[t];
            for (int i = 0; i < kQueries; ++i) {
                twk::TwkQueryInfo q;
                if (!q.QueryInfo(name, item)) std::exit(3);
                digest.parts[t] += weigh(q.value);
            }
        });
        return digest.Sum();
    };
    std::function<uint64_t()> reference = [&] {
        digest = {};
        OnThreads(threads, [&](int t) {
            BenchItem* item = road.items[t];
            for (int i = 0; i < kQueries; ++i) {
                libqz::qzValue v;
                direct(item, v);
                digest.parts[t] += weigh(v);
            }
        });
        return digest.Sum();
    };
    const std::string label = std::string(what) + ", " + std::to_string(threads) + " thread(s)";
    PrintPerQuery(label, bench::Compare<uint64_t>(label, "direct read", rounds, ours, reference), budgeted);
}

void ComparePending(Road& road, int threads, int rounds)
{
    // Fresh items for every run, so that every query makes its job.
    std::vector<std::vector<BenchItem*>> items(threads);
    auto release = [&] {
        for (auto& list : items) {
            for (auto* item : list) item->Release();
            list.clear();
        }
    };
    std::function<void()> prepare = [&] {
        road.DropQueued();
        release();
        for (auto& list : items)
            for (int i = 0; i < kQueries; ++i) list.push_back(QZ_NEW(BenchItem, static_cast<uint32_t>(i)));
    };
    std::array<std::atomic<uint64_t>, kThreads> made{};
    auto count = [&] {
        uint64_t n = 0;
        for (auto& m : made) n += m.exchange(0);
        return n;
    };
    std::function<uint64_t()> ours = [&] {
        OnThreads(threads, [&](int t) {
            for (BenchItem* item : items[t]) {
                twk::TwkQueryInfo q;
                q.QueryInfo(u"File.Hash.Md5", item);
                if (q.result == TWK_E_QUERYINFO_JOB && q.GetJob()) made[t].fetch_add(1, std::memory_order_relaxed);
            }
        });
        return count();
    };
    std::function<uint64_t()> reference = [&] {
        OnThreads(threads, [&](int t) {
            for (BenchItem* item : items[t]) {
                item->SetProperty(u"File.Hash.Md5", 0);
                twk::TwkXJob* job = QZ_NEW(BenchJob, item);
                road.tasks.PushJobToQueue(job, 0);
                job->Release();
                made[t].fetch_add(1, std::memory_order_relaxed);
            }
        });
        return count();
    };
    const std::string label = "pending, " + std::to_string(threads) + " thread(s)";
    PrintPerQuery(label, bench::Compare<uint64_t>(label, "job made and pushed by hand", rounds, ours, reference, prepare),
                  false);
    road.DropQueued();
    release();
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    Road road;
    auto text = [](const libqz::qzValue& v) { return static_cast<uint64_t>(v.WideStringView().size()); };
    auto number = [](const libqz::qzValue& v) { return static_cast<uint64_t>(v.ToUInt32()); };
    for (const int threads : {1, kThreads}) {
        CompareAnswered(
            road, threads, rounds, "stored value", u"File.Name", text,
            [](BenchItem* item, libqz::qzValue& out) { item->GetInfo(u"File.Name", out); }, threads == 1);
        CompareAnswered(
            road, threads, rounds, "derived value", u"File.Size.kb", number,
            [](BenchItem* item, libqz::qzValue& out) {
                libqz::qzValue size;
                item->GetInfo(u"File.Size", size);
                out.SetUInt32(size.ToUInt32() / 1024);
            },
            threads == 1);
        ComparePending(road, threads, rounds);
    }
    return 0;
}
