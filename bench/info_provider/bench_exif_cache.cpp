// EXIF values of a folder of photos read back from the cache: the folder's items asked for their
// camera maker as a view asks (jobs allowed, asked again until every value is in), in a first run
// of the program over an empty cache.db (every value read from its file) and in later runs over the
// same cache.db (every value read from the cache). Printed: the time to all values of each run, the
// later runs' speed against the first, and the size of cache.db after each run.
//
// Usage: bench_exif_cache [work folder] [--photos N] [--runs N]   (default 1000 photos, 3 runs)
// Needs exiftool (Debian libimage-exiftool-perl) to give the photos their EXIF block.

#include "bench_compare.h"
#include "folder/fs/TwkFsFolder.h"
#include "info/provider/TwkInfoProviders.h"
#include "libqz/qzRefPtr.h"
#include "platform/text/utf.h"
#include "core/base/TwkAppLink.h"
#include "core/items/TwkQueryInfo.h"
#include "core/settings/TwkCacheServer.h"
#include "core/sys/TwkQueryInfoServer.h"
#include "core/sys/TwkSys.h"
#include "core/tasks/TwkJobBase.h"
#include "core/tasks/TwkTaskManager.h"

#include <QColor>
#include <QCoreApplication>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One run of the program as far as item information goes, over the data folder's cache.
double Visit(const fs::path& data, const fs::path& photos, size_t& found)
{
    twk::TwkSys sys;
    twk::AttachCore(&sys, nullptr);
    sys.cacheServer = std::make_unique<twk::TwkCacheServer>(platform::Utf8ToUtf16(data.string()));
    if (!sys.cacheServer->Open()) return -1;
    twk::RegisterInfoProviders();
    sys.InitItemInfoProviders();
    sys.queryInfoServer.Init();
    twk::TwkTaskManager tasks;
    tasks.Start();
    twk::AttachTaskManager(&tasks);
    sys.queryInfoServer.SetTaskManager(&tasks);
    twk::TwkQueryInfoServer::Install(&sys.queryInfoServer);
    twk::TwkFsFolder* folder = twk::TwkFsFolder::Make(u"fs:" + platform::Utf8ToUtf16(photos.string()));
    twk::TwkXJob* lister = folder->CreateItemEnumerator();
    lister->Run();
    lister->Release();

    const auto start = bench::Clock::now();
    std::vector<libqz::qzRefPtr<twk::TwkXItem>> waiting;
    for (uint32_t i = 0; i < folder->GetItemCount(); ++i) waiting.emplace_back(folder->GetItemByIndex(i));
    found = 0;
    while (!waiting.empty()) {
        std::vector<libqz::qzRefPtr<twk::TwkXItem>> still;
        for (auto& item : waiting) {
            twk::TwkQueryInfo q;
            q.SetTraced(false);
            q.QueryInfo(u"File.Exif.CameraMake", item.get());
            if (q.IsPending()) {
                still.push_back(std::move(item));
            } else if (q.result >= 0) {
                ++found;
            }
        }
        waiting = std::move(still);
        if (!waiting.empty()) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    const double ms = std::chrono::duration<double, std::milli>(bench::Clock::now() - start).count();

    // The pool ends first: a job that stored its value still hands it to the cache through the
    // folder, which must still hold the item.
    twk::TwkQueryInfoServer::Install(nullptr);
    sys.queryInfoServer.SetTaskManager(nullptr);
    tasks.Term();
    twk::AttachTaskManager(nullptr);
    folder->Close();
    folder->Release();
    sys.cacheServer->Close();  // writes what is still queued
    twk::AttachCore(nullptr, nullptr);
    return ms;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const char* tmp = std::getenv("TMPDIR");
    fs::path base = tmp && *tmp ? tmp : "/tmp";
    int photos = 1000;
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--photos" && i + 1 < argc) photos = std::max(1, std::atoi(argv[++i]));
        else if (a == "--runs" && i + 1 < argc) runs = std::max(2, std::atoi(argv[++i]));
        else base = a;
    }
    std::string tmpl = (base / "twk-exif-cache-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path work = tmpl, data = work / "data", folder = work / "photos";
    fs::create_directories(data);
    fs::create_directories(folder);
    for (int i = 0; i < photos; ++i) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(i % 256, (i / 256) % 256, 200));
        image.save(QString::fromStdString((folder / ("p" + std::to_string(i) + ".jpg")).string()), "JPG");
    }
    const std::string tag = "exiftool -q -overwrite_original -Make=Canon -Model='EOS 5D' -FNumber=2.8 -ISO=200 '" +
                            folder.string() + "'";
    if (std::system(tag.c_str()) != 0) {
        std::fprintf(stderr, "exiftool failed (Debian libimage-exiftool-perl)\n");
        return 1;
    }

    std::printf("%d photos with EXIF values, load average %s\n", photos, bench::LoadAverage().c_str());
    double first = 0;
    uintmax_t firstSize = 0;
    for (int run = 1; run <= runs; ++run) {
        size_t found = 0;
        const double ms = Visit(data, folder, found);
        const uintmax_t size = fs::file_size(data / "cache.db");
        if (run == 1) {
            first = ms;
            firstSize = size;
        }
        std::printf("run %d: all values in %.1f ms (%zu makers)%s, cache.db %ju bytes", run, ms, found,
                    run == 1 ? " from the files" : " from the cache", size);
        if (run > 1) std::printf(", %.1fx the first run's speed, size %+jd bytes against the first", first / ms,
                                 static_cast<intmax_t>(size) - static_cast<intmax_t>(firstSize));
        std::printf("\n");
    }
    fs::remove_all(work);
    return 0;
}
