// The view server over 100,000 items of the tests' fake folder: a whole filter + sort pass by name
// and by size, and the sort alone (a change of the sort key re-sorts every passed item), each against
// a plain reference (the same values read once, stable-sorted in one thread); the user-interface
// thread's longest single block in each of its entry points (starting a pass or a sort, with the jobs
// idle and busy, the folder released, one announcement); and the model's bytes per item.
//
//   bench_view_server [items] [sort]      (sort: only the sort alone, for profiling)

#include <QCoreApplication>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench_compare.h"
#include "support/fake_folder.h"
#include "support/named_item.h"
#include "core/base/TwkCodes.h"
#include "core/base/TwkDisposer.h"
#include "core/items/TwkItemBase.h"
#include "core/items/TwkQueryInfo.h"
#include "info/provider/TwkStandardColumnProvider.h"
#include "core/items/TwkColumnProviderServer.h"
#include "ui/view/TwkViewServer.h"

namespace {

// An item answering its name and a size derived from it; a folder of the tests' fake kind holds it.
class BenchItem : public libqz::qzObjectRoot<BenchItem, twk_test::NamedItem> {
public:
    static constexpr libqz::qzGuid kId{0x0E7F4C21, 0x5D3A, 0x4B19, {0xA2, 0x6C, 0x13, 0x8E, 0x55, 0xF0, 0x2D, 0x47}};
    static BenchItem* Make(std::u16string name, int32_t size)
    {
        BenchItem* item = QZ_NEW(BenchItem);
        item->name_ = std::move(name);
        item->size_ = size;
        return item;
    }
    HRESULT OnQueryInfo(twk::TwkQueryInfoArgs& args) override
    {
        if (args.name == u"Name") {
            args.value.SetWideString(name_);
            return S_OK;
        }
        if (args.name == u"File.Size") {
            args.value.SetUInt64(static_cast<uint64_t>(size_));
            return S_OK;
        }
        return TWK_E_QUERYINFO_NOTFOUND;
    }

private:
    int32_t size_ = 0;
};

size_t HeapInUse()
{
    return mallinfo2().uordblks;
}

double ThreadCpuMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Calls of one entry point on this (the user-interface) thread: elapsed and this thread's processor time.
struct Blocks {
    std::vector<double> ms, cpuMs;
    void Time(const std::function<void()>& f)
    {
        const double cpu = ThreadCpuMs();
        const auto start = bench::Clock::now();
        f();
        ms.push_back(std::chrono::duration<double, std::milli>(bench::Clock::now() - start).count());
        cpuMs.push_back(ThreadCpuMs() - cpu);
    }
    void Report(const char* what) const
    {
        const auto longest = [](const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); };
        std::printf("  %-44s longest %8.3f ms (thread processor %8.3f ms)   median %8.3f ms   (%zu calls)%s\n", what,
                    longest(ms), longest(cpuMs), bench::Median(ms), ms.size(), longest(ms) > 50 ? "   OVER" : "");
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const bool onlySort = argc > 2 && std::string(argv[2]) == "sort";
    auto* folder = twk_test::FakeFolder::Make(u"fake:bench");
    std::vector<std::u16string> names;
    names.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Scrambled order so neither pass gets a sorted input.
        const uint32_t k = static_cast<uint32_t>(i) * 2654435761u;
        std::u16string name = u"item";
        for (char c : std::to_string(k)) name.push_back(static_cast<char16_t>(c));
        names.push_back(name);
        auto* item = BenchItem::Make(name, static_cast<int32_t>(k % 1000003));
        folder->AddItem(item);
        item->Release();
    }

    // The program's own column providers order the rows, as in a view.
    twk::TwkColumnProviderServer providers;
    twk::TwkStandardColumnProvider* standard = twk::TwkStandardColumnProvider::Make();
    providers.AddProvider(standard);
    standard->Release();
    twk::TwkViewServer server;
    server.SetFolder(folder);
    server.SetSortMix(false);
    server.SetColumnProviders(&providers);
    auto waitDone = [&] {
        while (server.HasPendingItem() || server.GetPendingSortItemCount() != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    server.FilterItems();  // the first pass: afterwards every pass starts from a complete model
    waitDone();
    auto valuesOf = [&](const std::u16string& key, const std::vector<uint32_t>& ids) {
        std::vector<std::u16string> values;
        values.reserve(ids.size());
        for (uint32_t id : ids) {
            twk::TwkXItem* item = folder->GetItemById(id);
            twk::TwkQueryInfo query;
            query.QueryInfoWithFlags(key, twk::TWK_QUERYINFO_FLAG_IMMEDIATE, item);
            const uint64_t n = query.value.ToUInt64();
            values.push_back(query.value.GetKind() == libqz::qzValue::kWideString
                                 ? std::u16string(query.value.WideStringView())
                                 : std::u16string{static_cast<char16_t>(n >> 48), static_cast<char16_t>(n >> 32),
                                                  static_cast<char16_t>(n >> 16), static_cast<char16_t>(n)});
            item->Release();
        }
        return values;
    };

    Blocks filterCallMs, sortCallMs;
    auto timed = [](Blocks& ms, const std::function<void()>& f) { ms.Time(f); };
    // clang-format off
    for (const bool sortOnly : {false, true})
    for (const char16_t* sortKey : {u"Name", u"File.Size"}) {
        if (onlySort && !sortOnly) continue;
        const bool byName = sortKey == std::u16string(u"Name");
        const std::string what = std::string(sortOnly ? "sort of the passed items by " : "filter + sort by ") + (byName ? "name" : "size");
        server.SortItems(sortKey, true);
        waitDone();
        bool oursLast = false;
        std::vector<uint32_t> referenceIds;
        auto prepare = [&] {
            // The sort alone starts from a model sorted by the other key.
            if (!sortOnly) return;
            server.SortItems(byName ? u"File.Size" : u"Name", true);
                // clang-format on
                waitDone();
            };
            auto ours = [&] {
                oursLast = true;
                if (sortOnly) {
                    timed(sortCallMs, [&] { server.SortItems(sortKey, true); });
                } else {
                    // A full pass: every item filtered, then sorted into place.
                    timed(filterCallMs, [&] { server.FilterItems(); });
                }
                waitDone();
                server.BuildItems();
            };
            auto reference = [&] {
                oursLast = false;
                struct Entry {
                    libqz::qzValue value;
                    uint32_t id;
                };
                std::vector<Entry> entries;
                entries.reserve(count);
                for (uint32_t i = 0; i < folder->GetItemCount(); ++i) {
                    twk::TwkXItem* item = folder->GetItemByIndex(i);
                    twk::TwkQueryInfo query;
                    query.QueryInfoWithFlags(sortKey, twk::TWK_QUERYINFO_FLAG_IMMEDIATE, item);
                    entries.push_back({query.value, item->GetItemId()});
                    item->Release();
                }
                // Names without regard to letter case (ASCII folded by hand), sizes as numbers.
                const auto fold = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; };
                std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
                    if (a.value.GetKind() != libqz::qzValue::kWideString) return a.value.ToUInt64() < b.value.ToUInt64();
                    const std::u16string_view x = a.value.WideStringView(), y = b.value.WideStringView();
                    for (size_t i = 0; i < x.size() && i < y.size(); ++i)
                        if (fold(x[i]) != fold(y[i])) return fold(x[i]) < fold(y[i]);
                    return x.size() < y.size();
                });
                referenceIds.clear();
                for (auto& e : entries) referenceIds.push_back(e.id);
            };
            // Equal values may sit in another order, so the sequences of values are compared.
            auto result = [&] {
                std::vector<uint32_t> ids;
                if (oursLast)
                    server.GetItemIds(ids);
                else
                    ids = referenceIds;
                return valuesOf(sortKey, ids);
            };
            const bench::Outcome o = bench::CompareRuns<std::vector<std::u16string>>(
                what, "read once, stable_sort, one thread", 3, ours, reference, result, prepare);
            std::printf("%s: %.1f ms (processor %.1f ms) against a budget of 150 ms: %s\n", what.c_str(), o.oursMs,
                        o.oursCpuMs, o.oursMs <= 150 ? "within" : "OVER");
        }
    // Every entry point of the user-interface thread, each call timed whole (the thread does not
    // return to its event loop in between): the longest single block, elapsed and the thread's own
    // processor time (the elapsed time of a loaded machine includes waits for a core).
    std::printf("user-interface thread, longest single block per entry point (%d items; budget 50 ms; load average %s):\n",
                count, bench::LoadAverage().c_str());
    filterCallMs.Report("FilterItems, complete model (starts a pass)");
    sortCallMs.Report("SortItems, complete model (starts a sort)");
    {
        // While the jobs are busy: the change waits for them to stand by and drops their queues.
        Blocks filterBusy, sortBusy, standbyBusy, clearBusy, clearIdle, announce, announceBusy;
        for (int round = 0; round < 5; ++round) {
            server.FilterItems();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            filterBusy.Time([&] { server.FilterItems(); });
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            standbyBusy.Time([&] { server.Standby(); });
            server.FilterItems();
            waitDone();
            server.SortItems(round % 2 ? u"Name" : u"File.Size", true);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            sortBusy.Time([&] { server.SortItems(round % 2 ? u"File.Size" : u"Name", true); });
            // 32822's handler while the sort runs (a folder's update, or the forced one every 3 s).
            for (int i = 0; i < 3; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                announceBusy.Time([&] { server.BuildItems(); });
            }
            waitDone();
            // The tab's folder released (controller event 704): stand by, 613, clear.
            clearIdle.Time([&] { server.OnFolderEvent(twk::cEventControllerClearFolder, nullptr); });
            server.FilterItems();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            clearBusy.Time([&] { server.OnFolderEvent(twk::cEventControllerClearFolder, nullptr); });
            server.FilterItems();
            waitDone();
            // One announcement's work (32822's handler): the shown list rebuilt.
            for (int i = 0; i < 3; ++i) announce.Time([&] { server.BuildItems(); });
        }
        filterBusy.Report("FilterItems while a pass runs");
        standbyBusy.Report("Standby while a pass runs");
        sortBusy.Report("SortItems while a sort runs");
        clearIdle.Report("folder released (704), complete model");
        clearBusy.Report("folder released (704) while a pass runs");
        announce.Report("announcement (rebuild of the shown list)");
        announceBusy.Report("announcement while a sort runs");
    }

    // The model's memory: the heap grown by one full pass into an empty server.
    {
        twk::TwkDisposer::Instance().Drain();  // the old models handed over above are gone first
        twk::TwkViewServer fresh;
        fresh.SetFolder(folder);
        const size_t before = HeapInUse();
        fresh.FilterItems();
        while (fresh.HasPendingItem() || fresh.GetPendingSortItemCount() != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        fresh.BuildItems();
        const size_t after = HeapInUse();
        std::printf("model bytes per item (lists, sort values, shown list): %.1f\n",
                    static_cast<double>(after - before) / count);
    }
    folder->Close();
    folder->Release();
    return 0;
}
