// A column click in a large folder, through the program's real path: a directory of 100,000 files
// listed by the file-system folder into a view server with the program's column providers, then
// re-sorted by size, by name and by extension (each from the order of another key; most rows share
// their extension, many their size, and those are ordered by name). Timed: from the sort request on the user-interface thread to the final announcement
// (612, the shown list rebuilt in its new order) arriving there. Reference: std::sort of the same
// sort keys, made beforehand (the value's key, then the name's, as the view orders equal values).
// Both must give the same order. Also printed: the user-interface thread's longest single block
// while the re-sorts ran (the request itself, or one turn of its event loop).
//
//   bench_column_sort [files] [rounds]   (default 100000 and 5; the files are made in $TMPDIR)

#include <QCoreApplication>
#include <QThread>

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

    // Scrambled names in mixed case; sizes with many equal ones (sparse files).
    const fs::path root = fs::temp_directory_path() / ("bench-column-sort-" + std::to_string(::getpid()));
    fs::create_directories(root);
    std::printf("making %d files in %s ...\n", files, root.c_str());
    std::fflush(stdout);
    for (int i = 0; i < files; ++i) {
        const uint64_t k = static_cast<uint64_t>(i) * 2654435761u % 1000003;
        const fs::path path = root / ((i % 3 ? "file_" : "IMG_") + std::to_string(k) + (i % 2 ? ".JPG" : ".txt"));
        std::ofstream(path).close();
        fs::resize_file(path, (k % 5000) * 17);
    }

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
            std::printf("%-46s to the final announcement %.1f ms (goal <= 150 ms and <= 10x the reference: %s); "
                        "user-interface thread's longest block %.1f ms (goal <= 50 ms)\n",
                        "", o.oursMs, o.oursMs <= 150 && o.oursMs <= 10 * o.referenceMs ? "met" : "NOT met", longestBlock);
            std::fflush(stdout);
        }
        folder->GetConnectable()->Disconnect(connection);
    }
    folder->Close();
    folder->Release();
    twk::TwkQueryInfoServer::Install(nullptr);
    manager.Term();
    twk::AttachTaskManager(nullptr);
    twk::AttachCore(nullptr, nullptr);
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
