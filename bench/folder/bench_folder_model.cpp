// The folder model at 100,000 items (the tests' fake kind): the memory an item costs beyond its
// name and values (RSS delta / items, and the heap's own count), the add rate, a re-enumeration
// with the duplicate test (every item already held: all refused), and lookups by id and by
// position. Each timed part runs against a plain reference in turns and both must agree.
// Usage: bench_folder_model [rounds]   (default 5)

#include <QCoreApplication>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench_compare.h"
#include "support/fake_folder.h"

namespace {

using twk_test::FakeFolder;
using twk_test::FakeItem;

constexpr int kItems = 100000;

std::u16string NameOf(int i)
{
    std::u16string s = u"item";
    for (int d = 100000; d > 0; d /= 10) s += static_cast<char16_t>(u'0' + (i / d) % 10);
    return s + u".txt";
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

// A folder holding one item per name, first enumeration ended.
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

void Free(FakeFolder*& folder)
{
    if (!folder) return;
    folder->Close();
    folder->Release();
    folder = nullptr;
}

template <class T>
void ReleaseAll(std::vector<T*>& items)
{
    for (T* item : items) item->Release();
    items.clear();
}

// Runs first, on a fresh heap, so the resident size grows with what is made. The reference holds
// what the item's name and values take on their own: the kind's copy of the name, the "File.Name"
// value and the folder's "Private.Connection" value.
void MeasureBytesPerItem(const std::vector<std::u16string>& names)
{
    const size_t rss0 = ResidentBytes(), heap0 = HeapBytes();
    FakeFolder* folder = FilledFolder(names);
    const size_t rss1 = ResidentBytes(), heap1 = HeapBytes();
    std::vector<std::u16string> nameCopies(names.begin(), names.end());
    std::vector<libqz::qzValue> fileNames(names.size()), connections(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        fileNames[i].SetWideString(names[i]);
        connections[i].SetUInt64(i);
    }
    const size_t rss2 = ResidentBytes(), heap2 = HeapBytes();
    const double perItem = static_cast<double>(rss1 - rss0) / kItems;
    const double namesAndValues = static_cast<double>(rss2 - rss1) / kItems;
    const double heapPerItem = static_cast<double>(heap1 - heap0) / kItems;
    const double heapNamesAndValues = static_cast<double>(heap2 - heap1) / kItems;
    std::printf(
        "%-46s %.0f bytes (names and values %.0f): %.0f beyond them; heap count %.0f beyond them; "
        "ours/reference %.2f\n",
        "100,000 items: RSS delta per item", perItem, namesAndValues, perItem - namesAndValues,
        heapPerItem - heapNamesAndValues, perItem / namesAndValues);
    Free(folder);
}

void PerOperation(const char* what, const bench::Outcome& o, int operations)
{
    std::printf("%-46s %.0f ns each (reference %.0f ns)\n", what, o.oursMs * 1e6 / operations, o.referenceMs * 1e6 / operations);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<std::u16string> names;
    for (int i = 0; i < kItems; ++i) names.push_back(NameOf(i));

    MeasureBytesPerItem(names);

    // Adding to a folder in its first enumeration, against holding the same items in a vector.
    {
        FakeFolder* folder = nullptr;
        std::vector<FakeItem*> items;
        std::vector<twk::TwkXItem*> plain;
        uint32_t count = 0;
        const auto o = bench::CompareRuns<uint32_t>(
            "100,000 items: add", "AddRef and push_back", rounds,
            [&] {
                for (FakeItem* item : items) folder->AddItem(item);
                count = folder->GetItemCount();
            },
            [&] {
                for (FakeItem* item : items) {
                    item->AddRef();
                    plain.push_back(item);
                }
                count = static_cast<uint32_t>(plain.size());
            },
            [&] { return count; },
            [&] {
                Free(folder);
                ReleaseAll(plain);
                ReleaseAll(items);
                for (const auto& n : names) items.push_back(FakeItem::Make(n));
                folder = FakeFolder::Make();
            });
        PerOperation("100,000 items: add", o, kItems);
        Free(folder);
        ReleaseAll(plain);
        ReleaseAll(items);
    }

    // A refresh of a listed folder: every item is offered again and refused as a duplicate.
    {
        FakeFolder* folder = FilledFolder(names);
        const std::unordered_set<std::u16string> held(names.begin(), names.end());
        std::vector<FakeItem*> again;
        size_t refused = 0;
        const auto o = bench::CompareRuns<size_t>(
            "100,000 held items: re-enumerate", "unordered_set lookup of the names", rounds,
            [&] {
                const uint32_t before = folder->GetItemCount();
                for (FakeItem* item : again) folder->AddItem(item);
                refused = again.size() - (folder->GetItemCount() - before);
            },
            [&] {
                refused = 0;
                for (FakeItem* item : again) refused += held.count(item->Name());
            },
            [&] { return refused; },
            [&] {
                ReleaseAll(again);
                for (const auto& n : names) again.push_back(FakeItem::Make(n));
            });
        PerOperation("100,000 held items: re-enumerate", o, kItems);
        ReleaseAll(again);
        Free(folder);
    }

    // Lookups in random order after some removals (ids are then no longer positions), against a
    // plain sorted array of the held ids and their items.
    {
        FakeFolder* folder = FilledFolder(names);
        for (uint32_t id = 0; id < static_cast<uint32_t>(kItems); id += 97) folder->RemoveItem(id);
        std::vector<uint32_t> ids;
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
        const int lookups = static_cast<int>(order.size());

        uint64_t digest = 0;
        auto hold = [&](twk::TwkXItem* item) {
            digest = digest * 1000003 + reinterpret_cast<uintptr_t>(item);
            item->Release();
        };
        const auto byId = bench::CompareRuns<uint64_t>(
            "100,000 items: lookup by id", "lower_bound in a sorted id array", rounds,
            [&] {
                digest = 0;
                for (uint32_t k : order) hold(folder->GetItemById(ids[k]));
            },
            [&] {
                digest = 0;
                for (uint32_t k : order) {
                    twk::TwkXItem* item = items[std::lower_bound(ids.begin(), ids.end(), ids[k]) - ids.begin()];
                    item->AddRef();
                    hold(item);
                }
            },
            [&] { return digest; });
        PerOperation("100,000 items: lookup by id", byId, lookups);
        const auto byIndex = bench::CompareRuns<uint64_t>(
            "100,000 items: lookup by position", "an array element", rounds,
            [&] {
                digest = 0;
                for (uint32_t k : order) hold(folder->GetItemByIndex(k));
            },
            [&] {
                digest = 0;
                for (uint32_t k : order) {
                    items[k]->AddRef();
                    hold(items[k]);
                }
            },
            [&] { return digest; });
        PerOperation("100,000 items: lookup by position", byIndex, lookups);
        Free(folder);
    }
    return 0;
}
