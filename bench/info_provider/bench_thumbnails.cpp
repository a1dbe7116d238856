// Picture thumbnails through the query road: 200 JPEG files of 4000 x 3000 made here, each asked
// for "File.Thumb.0" with the thumbnail jobs running on 4 workers, against a plain reference on 4
// threads at the pool's priority (QImageReader decoding at twice the box, as the job asks, so both
// get the JPEG decoder's reduced-size decoding; then a smooth scale into the box and a JPEG encoding). Timed: from the
// first query to the last thumbnail stored, against the reference's threads all joined; the sides
// run in turns, the medians and the speed ratio ours/reference (reference time / our time: above
// 1, ours is faster) are printed. Both must give the same thumbnail sizes. Also prints thumbnails
// per second (and per worker) and the peak resident memory of a process that made one round of
// each side alone.
//
// Usage: bench_thumbnails [work folder] [--files N] [--rounds N]   (default 200 files, 5 rounds)
// The work folder defaults to $TMPDIR (or /tmp); it needs room for the files (about 1 MB each).

#include "bench_compare.h"
#include "libqz/qzRefPtr.h"

#include "info/provider/TwkItemThumbInfoProvider.h"
#include "platform/text/utf.h"
#include "core/base/TwkAppLink.h"
#include "core/sys/TwkSys.h"
#include "core/tasks/TwkTaskManager.h"
#include "core/items/test_item.h"
#include "core/items/test_query_info.h"
#include "core/base/TwkUtil_Image.h"
#include "core/sys/TwkUtil_Item.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr int kWorkers = 4;
constexpr int kBox = 120;

// A picture with detail everywhere, so the decoder has real work: gradients and rings.
void MakePictures(const fs::path& folder, int files)
{
    fs::create_directories(folder);
    const fs::path first = folder / "img0.jpg";
    if (!fs::exists(first)) {
        QImage image(4000, 3000, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int ring = static_cast<int>(std::sqrt(double(x - 2000) * (x - 2000) + double(y - 1500) * (y - 1500)));
                line[x] = qRgb((x * 255) / 4000, (y * 255) / 3000, (ring * 7) & 255);
            }
        }
        QImageWriter writer(QString::fromStdString(first.string()), "jpg");
        writer.setQuality(90);
        if (!writer.write(image)) {
            std::fprintf(stderr, "could not write %s\n", first.c_str());
            std::exit(1);
        }
    }
    for (int i = 1; i < files; ++i) {
        const fs::path copy = folder / ("img" + std::to_string(i) + ".jpg");
        if (!fs::exists(copy)) fs::copy_file(first, copy);
    }
}

std::vector<fs::path> Pictures(const fs::path& folder, int files)
{
    std::vector<fs::path> paths;
    for (int i = 0; i < files; ++i) paths.push_back(folder / ("img" + std::to_string(i) + ".jpg"));
    return paths;
}

// What a side made: the number of thumbnails and the sum of their widths and heights.
struct Made {
    int count = 0;
    int64_t sides = 0;
    bool operator==(const Made& o) const { return count == o.count && sides == o.sides; }
};

// Ours: every item asked once (its job queued), then waited for until each job has ended.
class Ours {
public:
    Ours() : provider_(QZ_NEW(twk::TwkItemThumbInfoProvider)), road_({provider_.get()})
    {
        twk::AttachCore(&sys_, &state_);
        sys_.cacheThumb = false;
        tasks_.Start(kWorkers);
        road_.server.SetTaskManager(&tasks_);
    }
    ~Ours()
    {
        road_.server.SetTaskManager(nullptr);
        tasks_.Term();
        twk::AttachCore(nullptr, nullptr);
    }

    Made Run(const std::vector<fs::path>& paths)
    {
        std::vector<twk_test::TestItem*> items;
        uint32_t id = 1;
        for (const fs::path& p : paths) {
            auto* item = twk_test::TestItem::Make(id++);
            item->Answer(u"Private.LocalName.Temp", S_OK, twk_test::WideValue(platform::Utf8ToUtf16(p.string())));
            item->SetInfo(u"File.Name", twk_test::WideValue(platform::Utf8ToUtf16(p.filename().string())));
            twk::TwkQueryInfo ask(twk::TwkQueryInfo::ConstructAndQuery, item, u"File.Thumb.0");
            items.push_back(item);
        }
        Made made;
        for (auto* item : items) {
            while (twk::util::GetPropertyInt(item, u"File.Thumb") != 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            libqz::qzValue blob;
            QByteArray jpeg;
            QSize size;
            if (item->GetInfo(u"File.Thumb.0", blob) && twk::util::ReadThumbBlob(blob, jpeg, &size)) {
                ++made.count;
                made.sides += size.width() + size.height();
            }
            item->Release();
        }
        return made;
    }

private:
    twk::TwkSys sys_;
    twk::TwkPropertyMap state_;
    libqz::qzRefPtr<twk::TwkItemThumbInfoProvider> provider_;
    twk_test::InstalledServer road_;
    twk::TwkTaskManager tasks_;
};

// The reference: the plain way with the same image library, on as many threads.
Made Reference(const std::vector<fs::path>& paths)
{
    std::atomic<size_t> next{0};
    std::atomic<int> count{0};
    std::atomic<int64_t> sides{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kWorkers; ++t) {
        threads.emplace_back([&] {
            // At the pool threads' priority (nice 10 below the process): on a loaded machine the
            // ratio would otherwise show the priorities.
            const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
            ::setpriority(PRIO_PROCESS, tid, std::min(19, ::getpriority(PRIO_PROCESS, tid) + 10));
            for (size_t i; (i = next.fetch_add(1)) < paths.size();) {
                QImageReader reader(QString::fromStdString(paths[i].string()));
                const QSize full = reader.size();
                if (!full.isValid()) continue;
                int32_t w = full.width(), h = full.height();
                twk::util::FitSizeInBox(h, w, kBox, kBox);
                // Decoded at twice the box, as the job does: the JPEG decoder skips the detail
                // instead of making every pixel.
                reader.setScaledSize(QSize(2 * w, 2 * h));
                const QImage image = reader.read();
                if (image.isNull()) continue;
                const QImage small = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                QByteArray bytes;
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::WriteOnly);
                QImageWriter writer(&buffer, "jpg");
                writer.setQuality(85);
                if (!writer.write(small)) continue;
                ++count;
                sides += w + h;
            }
        });
    }
    for (auto& t : threads) t.join();
    return {count.load(), sides.load()};
}

// Peak resident memory (MB) of a child process that runs one side once.
double PeakMegabytes(int argc, char** argv, const std::vector<fs::path>& paths, bool ours)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        QCoreApplication app(argc, argv);
        if (ours) {
            Ours side;
            side.Run(paths);
        } else {
            Reference(paths);
        }
        std::_Exit(0);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return -1;
    return usage.ru_maxrss / 1024.0;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* tmp = std::getenv("TMPDIR");
    fs::path base = tmp && *tmp ? tmp : "/tmp";
    int files = 200, rounds = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--files" && i + 1 < argc) files = std::atoi(argv[++i]);
        else if (a == "--rounds" && i + 1 < argc) rounds = std::atoi(argv[++i]);
        else base = a;
    }
    const fs::path folder = base / "bench_thumbnails";
    const std::vector<fs::path> paths = Pictures(folder, files);

    // The memory of each side alone, measured in child processes made before any thread exists.
    {
        // The pictures are made first in a child too, so this process stays without threads.
        const pid_t maker = ::fork();
        if (maker == 0) {
            QCoreApplication app(argc, argv);
            MakePictures(folder, files);
            std::_Exit(0);
        }
        int status = 0;
        if (maker < 0 || ::waitpid(maker, &status, 0) != maker || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
    }
    const double oursMb = PeakMegabytes(argc, argv, paths, true);
    const double referenceMb = PeakMegabytes(argc, argv, paths, false);

    QCoreApplication app(argc, argv);
    Ours ours;
    Made last;
    const bench::Outcome o = bench::CompareRuns<Made>(
        "thumbnails of " + std::to_string(files) + " JPEG 4000x3000, " + std::to_string(kWorkers) + " workers",
        "QImageReader at 2x the box + smooth scale + JPEG", rounds, [&] { last = ours.Run(paths); }, [&] { last = Reference(paths); },
        [&] { return last; });
    const double oursRate = o.oursMs > 0 ? files / (o.oursMs / 1000) : 0;
    const double referenceRate = o.referenceMs > 0 ? files / (o.referenceMs / 1000) : 0;
    std::printf("ours: %.1f thumbnails/s (%.1f per worker, goal 8)   reference: %.1f thumbnails/s\n", oursRate,
                oursRate / kWorkers, referenceRate);
    std::printf("peak resident memory of one round alone: ours %.0f MB   reference %.0f MB\n", oursMb, referenceMb);
    std::printf("thumbnails made per round: %d\n", last.count);
    return last.count == files ? 0 : 1;
}
