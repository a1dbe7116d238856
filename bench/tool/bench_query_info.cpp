// Cost of one item query through the whole road (record, item, query-info server, provider lookup
// over the 18 provider slots), on 1 and 8 threads, for three kinds of answer:
//   stored  - the value is on the item;
//   derived - a standard-provider value computed at once from a stored one;
//   pending - the value needs a job: the job is made and pushed to the pool's queue.
// Each case also runs its floor (the same answer without the road: a direct read, the direct
// computation, making and pushing the job by hand), checks that both gave the same answer, and
// reports ns per query, the floor's ns and ours/floor. The budget for stored and derived values is
// 25 us per query on one thread (50 rows x 12 columns within one 16 ms frame): "in_budget" is 1
// when it holds.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "libqz/qzObject.h"
#include "tool/TwkCodes.h"
#include "tool/TwkItemBase.h"
#include "tool/TwkItemInfoProviderServer.h"
#include "tool/TwkJobBase.h"
#include "tool/TwkQueryInfo.h"
#include "tool/TwkQueryInfoServer.h"
#include "tool/TwkTaskManager.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kThreads = 8;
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
    void DropQueued() { tasks.RemoveJob([](twk::TwkXJob*) { return true; }); }

    twk::TwkItemInfoProviderServer* list = QZ_NEW(twk::TwkItemInfoProviderServer);
    twk::TwkQueryInfoServer server;
    std::atomic<bool> cacheEnable{true};
    twk::TwkTaskManager tasks;
    std::array<BenchItem*, kThreads> items{};
};

Road* g_road = nullptr;

void Check(bool same, const char* what)
{
    if (same) return;
    std::fprintf(stderr, "%s: the road and its floor gave different answers\n", what);
    std::abort();
}

// Runs `floor` `n` times and answers ns per call.
template <class F>
double FloorNs(int n, F&& floor)
{
    const auto start = Clock::now();
    for (int i = 0; i < n; ++i) floor();
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / n;
}

void Report(benchmark::State& state, double oursNs, double floorNs, bool budgeted)
{
    // Per thread, averaged over the threads.
    auto avg = [](double v) { return benchmark::Counter(v, benchmark::Counter::kAvgThreads); };
    state.counters["ns_per_query"] = avg(oursNs);
    state.counters["floor_ns"] = avg(floorNs);
    state.counters["ours/floor"] = avg(oursNs / floorNs);
    if (budgeted) state.counters["in_budget"] = avg(oursNs <= kBudgetNs ? 1 : 0);
}

// Times queries of `name` on the thread's own item against `floor`, which computes the expected
// answer into `direct`; `same` compares an answer with it.
template <class Floor, class Same>
void RunAnswered(benchmark::State& state, const char* what, const std::u16string& name, Floor&& floor, Same&& same)
{
    BenchItem* item = g_road->items[state.thread_index()];
    libqz::qzValue direct;
    const double floorNs = FloorNs(100000, [&] { floor(item, direct); });
    int64_t n = 0;
    bool allSame = true;
    const auto start = Clock::now();
    for (auto _ : state) {
        twk::TwkQueryInfo q;
        q.QueryInfo(name, item);
        allSame &= q.result == S_OK && same(q.value, direct);
        ++n;
    }
    const double oursNs = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / n;
    Check(allSame, what);
    Report(state, oursNs, floorNs, true);
}

void BM_StoredValue(benchmark::State& state)
{
    RunAnswered(
        state, "stored", u"File.Name", [](BenchItem* item, libqz::qzValue& out) { item->GetInfo(u"File.Name", out); },
        [](const libqz::qzValue& a, const libqz::qzValue& b) { return a.WideStringView() == b.WideStringView(); });
}

void BM_DerivedValue(benchmark::State& state)
{
    RunAnswered(
        state, "derived", u"File.Size.kb",
        [](BenchItem* item, libqz::qzValue& out) {
            libqz::qzValue size;
            item->GetInfo(u"File.Size", size);
            out.SetUInt32(size.ToUInt32() / 1024);
        },
        [](const libqz::qzValue& a, const libqz::qzValue& b) { return a.ToUInt32() == b.ToUInt32(); });
}

void BM_PendingValue(benchmark::State& state)
{
    // Each thread asks its own items; a fresh item per query, so every query makes a job.
    constexpr int kBatch = 2000;
    std::vector<BenchItem*> items;
    auto refill = [&] {
        for (auto* item : items) item->Release();
        items.clear();
        for (int i = 0; i < kBatch; ++i) items.push_back(QZ_NEW(BenchItem, static_cast<uint32_t>(i)));
    };
    refill();
    const double floorNs = FloorNs(kBatch, [&, i = 0]() mutable {
        twk::TwkXJob* job = QZ_NEW(BenchJob, items[i++]);
        g_road->tasks.PushJobToQueue(job, 0);
        job->Release();
    });
    g_road->DropQueued();
    refill();
    int64_t n = 0;
    size_t next = 0;
    bool same = true;
    double oursNs = 0;
    for (auto _ : state) {
        if (next == items.size()) {
            state.PauseTiming();
            g_road->DropQueued();  // a long queue would time the queue's growth, not the road
            refill();
            next = 0;
            state.ResumeTiming();
        }
        const auto start = Clock::now();
        twk::TwkQueryInfo q;
        q.QueryInfo(u"File.Hash.Md5", items[next++]);
        oursNs += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        same &= q.result == TWK_E_QUERYINFO_JOB && q.GetJob() != nullptr;
        ++n;
    }
    for (auto* item : items) item->Release();
    Check(same, "pending");
    Report(state, oursNs / n, floorNs, false);
}

BENCHMARK(BM_StoredValue)->Threads(1)->Threads(kThreads)->UseRealTime();
BENCHMARK(BM_DerivedValue)->Threads(1)->Threads(kThreads)->UseRealTime();
BENCHMARK(BM_PendingValue)->Threads(1)->Threads(kThreads)->Iterations(20000)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    Road road;
    g_road = &road;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_road = nullptr;
    return 0;
}
