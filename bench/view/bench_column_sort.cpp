// A column click in a large folder, through the program's real path: a directory of 100,000 files
// listed by the file-system folder into a view server with the program's column providers, then
// re-sorted by size, by name and by extension (each from the order of another key; most rows share
// their extension, many their size, and those are ordered by name). Timed: from the sort request on
// the user-interface thread to the final announcement (612, the shown list rebuilt in its new order)
// arriving there. Reference: std::sort of the same sort keys, made beforehand (the value's key, then
// the name's, as the view orders equal values). Both must give the same order. Also printed: the
// user-interface thread's longest single block while the re-sorts ran (the request itself, or one
// turn of its event loop, which includes any wait for the server's lists).
//
// Then a listing of 300,000 files into a fresh server: the time from the last row shown (the first
// turn of the user-interface thread at which the shown list, as the views read it, holds every row)
// to the process being idle (its processor time, all threads, read from getrusage every 10 ms; idle:
// less than 5% of one core over 250 ms); also when the rows were last reordered (the last
// announcement that changed the shown list), and the user-interface thread's longest block while
// the listing ran.
//
//   bench_column_sort [files] [rounds] [listing files]
//   (default 100000, 5 and 300000; the files are made in $TMPDIR, 0 listing files skips the listing)

#include <QCoreApplication>
#include <QThread>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_compare.h"
#include "folder/fs/TwkFsFolder.h"
#include "info/provider/TwkStandardColumnProvider.h"
#include "platform/text/utf.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/items/TwkColumnProviderServer.h"
#include "core/items/TwkQueryInfo.h"
#include "core/sys/TwkQueryInfoServer.h"
#include "core/sys/TwkSys.h"
#include "core/tasks/TwkTaskManager.h"
#include "ui/view/TwkViewServer.h"

namespace {

namespace fs = std::filesystem;

double Ms(bench::Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The process's processor time so far, every thread, user and system.
double CpuMs()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// A folder of empty files with scrambled names.
fs::path MakeFiles(const char* what, int files, bool sized)
{
    const fs::path root = fs::temp_directory_path() / ("bench-column-sort-" + std::string(what) + "-" + std::to_string(::getpid()));
    fs::create_directories(root);
    std::printf("making %d files in %s ...\n", files, root.c_str());
    std::fflush(stdout);
    for (int i = 0; i < files; ++i) {
        const uint64_t k = static_cast<uint64_t>(i) * 2654435761u % 1000003;
        const fs::path path = root / ((i % 3 ? "file_" : "IMG_") + std::to_string(k) + (i % 2 ? ".JPG" : ".txt"));
        std::ofstream(path).close();
        // Sizes with many equal ones (sparse files).
        if (sized) fs::resize_file(path, (k % 5000) * 17);
    }
    return root;
}

// A sort key as the view orders rows: the value's key, then the name's key and the name itself.
struct RowKey {
    std::u16string value, folded, name;
    uint32_t id;
    bool operator<(const RowKey& o) const
    {
        if (value != o.value) return value < o.value;
        if (folded != o.folded) return folded < o.folded;
        if (name != o.name) return name < o.name;
        return id < o.id;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const int listingFiles = argc > 3 ? std::max(0, std::atoi(argv[3])) : 300000;
    const fs::path root = MakeFiles("sort", files, true);

    twk::TwkSys sys;
    twk::AttachCore(&sys, nullptr);
    twk::TwkTaskManager manager;
    manager.Start(0);
    twk::AttachTaskManager(&manager);
    sys.queryInfoServer.Init();
    twk::TwkQueryInfoServer::Install(&sys.queryInfoServer);
    twk::TwkColumnProviderServer providers;
    twk::TwkStandardColumnProvider* standard = twk::TwkStandardColumnProvider::Make();
    providers.AddProvider(standard);
    standard->Release();

    twk::TwkFsFolder* folder = twk::TwkFsFolder::Make(u"fs:" + platform::Utf8ToUtf16(root.string()));
    if (!folder) return 1;
    int announcements = 0;
    {
        twk::TwkViewServer server;
        server.Attach();
        server.SetSortMix(false);
        server.SetColumnProviders(&providers);
        server.SetFolder(folder);
        // The final announcement: the shown list rebuilt with every item placed in the new order.
        server.Connect([&](uint32_t code, void*) {
            if (code == twk::cEventViewUpdateFolder && !server.HasPendingItem() && server.GetPendingSortItemCount() == 0 &&
                server.GetUnsettledCount() == 0 && !server.IsResorting())
                ++announcements;
        });
        auto connection = folder->GetConnectable()->Connect([&](uint32_t c, void* d) { server.OnFolderEvent(c, d); });
        // The user-interface thread's turns, timed one by one.
        double longestBlock = 0;
        auto pumpUntil = [&](const std::function<bool()>& done) {
            while (!done()) {
                const auto start = bench::Clock::now();
                QCoreApplication::processEvents(QEventLoop::AllEvents);
                longestBlock = std::max(longestBlock, Ms(bench::Clock::now() - start));
                QThread::usleep(200);
            }
        };
        auto settled = [&] { return !server.HasPendingItem() && server.GetPendingSortItemCount() == 0; };
        // The listing's own ordering and announcement done first.
        server.FilterItems();
        folder->BeginEnumerate();
        pumpUntil([&] { return folder->GetItemCount() == static_cast<uint32_t>(files) && settled() && announcements > 0 &&
                               server.GetItemCount() == static_cast<uint32_t>(files); });

        // The reference's keys, made once with the providers the view uses.
        auto keysOf = [&](const std::u16string& key) {
            twk::TwkXColumnProvider* provider = providers.GetSupportProvider(key);
            twk::TwkXColumnProvider* names = providers.GetSupportProvider(u"Name");
            const int32_t column = provider->FindColumn(key), nameColumn = names->FindColumn(u"Name");
            std::vector<RowKey> keys;
            for (uint32_t i = 0; i < folder->GetItemCount(); ++i) {
                twk::TwkXItem* item = folder->GetItemByIndex(i);
                twk::TwkQueryInfo value, name;
                value.QueryInfoWithFlags(key, twk::TWK_QUERYINFO_FLAG_IMMEDIATE, item);
                name.QueryInfoWithFlags(u"Name", twk::TWK_QUERYINFO_FLAG_IMMEDIATE, item);
                RowKey row;
                provider->MakeSortKey(column, value.value, row.value);
                names->MakeSortKey(nameColumn, name.value, row.folded);
                row.name = name.value.WideStringView();
                row.id = item->GetItemId();
                keys.push_back(std::move(row));
                item->Release();
            }
            provider->Release();
            names->Release();
            return keys;
        };

        struct Case {
            const char16_t* key;
            const char* what;
            const char16_t* from;
        };
        const Case cases[] = {{u"File.Size", "re-sort of %d files by size", u"Name"},
                              {u"Name", "re-sort of %d files by name", u"File.Size"},
                              {u"File.NameExt", "re-sort of %d files by extension", u"File.Size"}};
        std::vector<double> worst;
        for (const Case& c : cases) {
            const std::vector<RowKey> keys = keysOf(c.key);
            std::vector<RowKey> sorted;
            std::vector<uint32_t> referenceIds;
            bool oursLast = false;
            auto prepare = [&] {
                // From the order of another key, settled and shown.
                if (server.GetSortKey() != c.from || !server.IsAscending()) {
                    const int before = announcements;
                    server.SortItems(c.from, true);
                    pumpUntil([&] { return announcements > before && settled(); });
                }
                sorted = keys;
            };
            auto ours = [&] {
                oursLast = true;
                const int before = announcements;
                const auto start = bench::Clock::now();
                server.SortItems(c.key, true);
                longestBlock = std::max(longestBlock, Ms(bench::Clock::now() - start));
                pumpUntil([&] { return announcements > before && settled(); });
            };
            auto reference = [&] {
                oursLast = false;
                std::sort(sorted.begin(), sorted.end());
                referenceIds.clear();
                for (const RowKey& k : sorted) referenceIds.push_back(k.id);
            };
            auto result = [&] {
                std::vector<uint32_t> ids;
                if (oursLast)
                    server.GetItemIds(ids);
                else
                    ids = referenceIds;
                return ids;
            };
            char what[96];
            std::snprintf(what, sizeof what, c.what, files);
            longestBlock = 0;
            const bench::Outcome o = bench::CompareRuns<std::vector<uint32_t>>(
                what, "std::sort of the same sort keys, made beforehand", rounds, ours, reference, result, prepare);
            std::printf(
                "%-46s to the final announcement %.1f ms (goal <= 150 ms and <= 10x the reference: %s); "
                "user-interface thread's longest block %.1f ms (goal <= 50 ms)\n",
                "", o.oursMs, o.oursMs <= 150 && o.oursMs <= 10 * o.referenceMs ? "met" : "NOT met", longestBlock);
            std::fflush(stdout);
        }
        folder->GetConnectable()->Disconnect(connection);
    }
    folder->Close();
    folder->Release();
    std::error_code ec;
    fs::remove_all(root, ec);

    if (listingFiles > 0) {
        const fs::path listRoot = MakeFiles("listing", listingFiles, false);
        twk::TwkFsFolder* big = twk::TwkFsFolder::Make(u"fs:" + platform::Utf8ToUtf16(listRoot.string()));
        if (!big) return 1;
        {
            twk::TwkViewServer server;
            server.Attach();
            server.SetSortMix(false);
            server.SetColumnProviders(&providers);
            server.SetFolder(big);
            const auto start = bench::Clock::now();
            auto since = [&] { return Ms(bench::Clock::now() - start); };
            // Every announcement whose shown list differs from the one before: the last of them puts
            // the rows in their final order.
            std::vector<uint32_t> shown, now;
            double lastOrderedMs = -1, lastRowMs = -1;
            int announcements = 0;
            server.Connect([&](uint32_t code, void*) {
                if (code != twk::cEventViewUpdateFolder) return;
                ++announcements;
                server.GetItemIds(now);
                if (now != shown) {
                    shown.swap(now);
                    lastOrderedMs = since();
                }
            });
            auto connection = big->GetConnectable()->Connect([&](uint32_t c, void* d) { server.OnFolderEvent(c, d); });
            std::vector<std::pair<double, double>> samples;  // elapsed ms, processor ms
            double longestBlock = 0;
            const double cpuStart = CpuMs();
            server.FilterItems();
            big->BeginEnumerate();
            auto complete = [&] {
                return big->GetItemCount() == static_cast<uint32_t>(listingFiles) && !server.HasPendingItem() &&
                       server.GetPendingSortItemCount() == 0 && shown.size() == static_cast<size_t>(listingFiles);
            };
            // Idle: under 5% of one core over the window.
            constexpr double kWindowMs = 250, kIdleShare = 0.05;
            auto idleFrom = [&](double fromMs) -> double {
                size_t j = 0;
                for (size_t i = 0; i < samples.size(); ++i) {
                    if (samples[i].first < fromMs) continue;
                    j = std::max(j, i + 1);
                    while (j < samples.size() && samples[j].first - samples[i].first < kWindowMs) ++j;
                    if (j == samples.size()) break;
                    const double span = samples[j].first - samples[i].first;
                    if (samples[j].second - samples[i].second < kIdleShare * span) return samples[i].first;
                }
                return -1;
            };
            double lastCheck = 0;
            for (;;) {
                const auto turn = bench::Clock::now();
                QCoreApplication::processEvents(QEventLoop::AllEvents);
                longestBlock = std::max(longestBlock, Ms(bench::Clock::now() - turn));
                const double t = since();
                if (samples.empty() || t - samples.back().first >= 10) samples.emplace_back(t, CpuMs() - cpuStart);
                if (lastRowMs < 0 && server.GetItemCount() == static_cast<uint32_t>(listingFiles)) lastRowMs = t;
                // Done once complete and idle for a second past the last change (or after a minute).
                if (t - lastCheck >= 100) {
                    lastCheck = t;
                    const double last = std::max(lastRowMs, lastOrderedMs);
                    if (complete() && lastRowMs >= 0) {
                        const double idle = idleFrom(last);
                        if (idle >= 0 && t - idle > 1000) break;
                    }
                    if (t > 60000 + (last < 0 ? 0 : last)) break;
                }
                QThread::usleep(5000);
            }
            const double idleMs = idleFrom(std::max(lastRowMs, lastOrderedMs));
            const auto cpuAt = [&](double ms) {
                double cpu = 0;
                for (const auto& [t, c] : samples)
                    if (t <= ms) cpu = c;
                return cpu;
            };
            std::printf(
                "listing of %d files: last row shown %.0f ms after the listing began, rows last reordered at %.0f ms "
                "(%d announcements); processor time to the last row %.0f ms\n",
                listingFiles, lastRowMs, lastOrderedMs, announcements, cpuAt(lastRowMs));
            if (idleMs < 0)
                std::printf("%-46s process NOT idle within %.0f ms of the last row shown (goal <= 500 ms: NOT met)\n", "",
                            samples.back().first - lastRowMs);
            else
                std::printf(
                    "%-46s process idle %.0f ms after the last row shown, processor time in between %.0f ms "
                    "(idle: < 5%% of one core over %.0f ms; goal <= 500 ms: %s); user-interface thread's "
                    "longest block %.1f ms (goal <= 50 ms)\n",
                    "", idleMs - lastRowMs, cpuAt(idleMs) - cpuAt(lastRowMs), kWindowMs,
                    idleMs - lastRowMs <= 500 ? "met" : "NOT met", longestBlock);
            if (std::getenv("BENCH_CPU_TRACE")) {
                // The processor time per quarter second, for a look at what stays busy.
                double mark = 0, cpuMark = 0;
                for (const auto& [t, cpu] : samples) {
                    if (t - mark < 250) continue;
                    std::printf("  %8.0f ms  %5.0f%% of one core\n", t, 100 * (cpu - cpuMark) / (t - mark));
                    mark = t;
                    cpuMark = cpu;
                }
            }
            std::fflush(stdout);
            big->GetConnectable()->Disconnect(connection);
        }
        big->Close();
        big->Release();
        fs::remove_all(listRoot, ec);
    }
    twk::TwkQueryInfoServer::Install(nullptr);
    manager.Term();
    twk::AttachTaskManager(nullptr);
    twk::AttachCore(nullptr, nullptr);
    return 0;
}
