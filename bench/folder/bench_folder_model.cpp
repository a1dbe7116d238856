// The folder model at 100,000 items: add rate, a re-enumeration with the duplicate test (every item
// already held), lookups by id and by position, and the memory an item costs beyond its name and
// values (RSS delta / items). Each runs a plain reference over the same data in the same run, checks
// both agree and reports ours/reference.
#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <malloc.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#include "support/fake_folder.h"

namespace {

using twk_test::FakeFolder;
using twk_test::FakeItem;
using Clock = std::chrono::steady_clock;

constexpr int kItems = 100000;

std::u16string NameOf(int i)
{
    std::u16string s = u"item";
    for (int d = 100000; d > 0; d /= 10) s += static_cast<char16_t>(u'0' + (i / d) % 10);
    return s + u".txt";
}

std::vector<std::u16string> Names()
{
    std::vector<std::u16string> names;
    for (int i = 0; i < kItems; ++i) names.push_back(NameOf(i));
    return names;
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// A folder holding kItems fake items, first enumeration ended.
FakeFolder* FilledFolder(const std::vector<std::u16string>& names)
{
    FakeFolder* folder = FakeFolder::Make();
    for (const auto& n : names) {
        FakeItem* item = FakeItem::Make(n);
        folder->AddItem(item);
        item->Release();
    }
    folder->GetEventReceiver()->SendEvent(twk::cEventFolderEndEnum, nullptr);
    return folder;
}

size_t ResidentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

size_t HeapBytes() { return mallinfo2().uordblks; }

// Bytes per item held in a folder, and beyond that what the same names and values cost on their
// own (the reference: plain arrays of the same names and values).
// Runs first, on a fresh heap, so the resident size grows with what is made.
void BM_BytesPerItem(benchmark::State& state)
{
    const auto names = Names();
    for (auto _ : state) {
        const size_t before = ResidentBytes();
        const size_t heapBefore = HeapBytes();
        FakeFolder* folder = FilledFolder(names);
        const size_t withFolder = ResidentBytes();
        const size_t heapWithFolder = HeapBytes();

        // What the item's name and values take on their own: the kind's copy of the name, the
        // "File.Name" value and the folder's "Private.Connection" value.
        std::vector<std::u16string> nameCopies(names.begin(), names.end());
        std::vector<libqz::qzValue> fileNames(names.size()), connections(names.size());
        for (size_t i = 0; i < names.size(); ++i) {
            fileNames[i].SetWideString(names[i]);
            connections[i].SetUInt64(i);
        }
        const size_t withReference = ResidentBytes();
        const size_t heapWithReference = HeapBytes();
        const double perItem = static_cast<double>(withFolder - before) / kItems;
        const double namesAndValues = static_cast<double>(withReference - withFolder) / kItems;
        const double heapPerItem = static_cast<double>(heapWithFolder - heapBefore) / kItems;
        const double heapNamesAndValues = static_cast<double>(heapWithReference - heapWithFolder) / kItems;
        state.counters["rss bytes/item"] = perItem;
        state.counters["rss names+values/item"] = namesAndValues;
        state.counters["rss model bytes/item"] = perItem - namesAndValues;
        state.counters["heap bytes/item"] = heapPerItem;
        state.counters["heap model bytes/item"] = heapPerItem - heapNamesAndValues;
        state.counters["ours/reference"] = perItem / namesAndValues;
        state.counters["sizeof item"] = sizeof(FakeItem);
        folder->Close();
        folder->Release();
    }
}
BENCHMARK(BM_BytesPerItem)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_AddItems(benchmark::State& state)
{
    const auto names = Names();
    double ours = 0, reference = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<FakeItem*> items;
        for (const auto& n : names) items.push_back(FakeItem::Make(n));
        FakeFolder* folder = FakeFolder::Make();
        std::vector<twk::TwkXItem*> plain;
        state.ResumeTiming();

        auto t = Clock::now();
        for (FakeItem* item : items) folder->AddItem(item);
        ours += Seconds(t);
        t = Clock::now();
        for (FakeItem* item : items) {  // the least a list of held items costs
            item->AddRef();
            plain.push_back(item);
        }
        reference += Seconds(t);

        state.PauseTiming();
        if (folder->GetItemCount() != plain.size()) state.SkipWithError("the folder lost items");
        for (twk::TwkXItem* item : plain) item->Release();
        folder->Close();
        folder->Release();
        for (FakeItem* item : items) item->Release();
        state.ResumeTiming();
    }
    state.counters["adds/s"] = kItems * state.iterations() / ours;
    state.counters["ours/reference"] = ours / reference;
}
BENCHMARK(BM_AddItems)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_ReEnumerateHeldItems(benchmark::State& state)
{
    const auto names = Names();
    FakeFolder* folder = FilledFolder(names);
    const std::unordered_set<std::u16string> reference(names.begin(), names.end());
    double ours = 0, ref = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<FakeItem*> again;  // what an enumerator makes for a refresh
        for (const auto& n : names) again.push_back(FakeItem::Make(n));
        state.ResumeTiming();

        auto t = Clock::now();
        for (FakeItem* item : again) folder->AddItem(item);  // every one refused as a duplicate
        ours += Seconds(t);
        size_t found = 0;
        t = Clock::now();
        for (FakeItem* item : again) found += reference.count(item->Name());
        ref += Seconds(t);

        state.PauseTiming();
        if (folder->GetItemCount() != static_cast<uint32_t>(kItems) || found != names.size())
            state.SkipWithError("duplicates were added");
        for (FakeItem* item : again) item->Release();
        state.ResumeTiming();
    }
    state.counters["ms/refresh"] = 1000 * ours / state.iterations();
    state.counters["ours/reference"] = ours / ref;
    folder->Close();
    folder->Release();
}
BENCHMARK(BM_ReEnumerateHeldItems)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_Lookup(benchmark::State& state)
{
    const bool byId = state.range(0) == 0;
    const auto names = Names();
    FakeFolder* folder = FilledFolder(names);
    // Some removals, so ids are no longer positions.
    for (uint32_t id = 0; id < static_cast<uint32_t>(kItems); id += 97) folder->RemoveItem(id);
    std::vector<uint32_t> ids;  // the reference: a plain sorted array of the held ids
    std::vector<twk::TwkXItem*> items;
    for (uint32_t i = 0; i < folder->GetItemCount(); ++i) {
        twk::TwkXItem* item = folder->GetItemByIndex(i);
        ids.push_back(item->GetItemId());
        items.push_back(item);
        item->Release();
    }
    std::vector<uint32_t> order(ids.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(7));

    double ours = 0, ref = 0;
    for (auto _ : state) {
        size_t agree = 0;
        auto t = Clock::now();
        std::vector<twk::TwkXItem*> got(order.size());
        for (size_t k = 0; k < order.size(); ++k)
            got[k] = byId ? folder->GetItemById(ids[order[k]]) : folder->GetItemByIndex(order[k]);
        ours += Seconds(t);
        t = Clock::now();
        std::vector<twk::TwkXItem*> want(order.size());
        for (size_t k = 0; k < order.size(); ++k) {
            const size_t at = byId ? std::lower_bound(ids.begin(), ids.end(), ids[order[k]]) - ids.begin() : order[k];
            want[k] = items[at];
            want[k]->AddRef();
        }
        ref += Seconds(t);
        state.PauseTiming();
        for (size_t k = 0; k < order.size(); ++k) {
            agree += got[k] == want[k];
            if (got[k]) got[k]->Release();
            want[k]->Release();
        }
        if (agree != order.size()) state.SkipWithError("lookups disagree with the reference");
        state.ResumeTiming();
    }
    state.counters["ns/lookup"] = 1e9 * ours / (static_cast<double>(order.size()) * state.iterations());
    state.counters["ours/reference"] = ours / ref;
    folder->Close();
    folder->Release();
}
BENCHMARK(BM_Lookup)->Arg(0)->ArgName("byId0_byIndex1")->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
