// A burst of 10,000 files created in a shown folder: how fast they reach the folder through the
// change notification (kernel watch, coalesced update-directory, listing again), against a plain
// reader of the kernel's events that only counts the creations. Also the delay from the last change
// to the moment the folder holds every entry.

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_compare.h"
#include "folder/fs/TwkFsFolder.h"
#include "platform/text/utf.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/tasks/TwkMsgWnd.h"
#include "core/tasks/TwkTaskManager.h"

namespace {

namespace fs = std::filesystem;
constexpr int kFiles = 10000;

// Runs the Qt event loop on the calling thread until done() holds or 120 seconds pass. It doesn't
// report a timeout, so the caller has to look at the state again afterwards.
void Pump(const std::function<bool()>& done)
{
    const auto deadline = bench::Clock::now() + std::chrono::seconds(120);
    while (!done() && bench::Clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The short sleep keeps the wait from spinning when no events are pending; it adds up to
        // about 0.2 ms to a measured delay.
        QThread::usleep(200);
    }
}

// Makes f0 to f9999. O_EXCL refuses an existing name, so each run needs a fresh folder; a failed
// open is skipped and shows up only as a lower count.
void CreateFiles(const fs::path& dir)
{
    std::string name;
    for (int i = 0; i < kFiles; ++i) {
        name.assign(1, 'f');
        name += std::to_string(i);
        const int fd = ::open((dir / name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd >= 0) ::close(fd);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    twk::TwkTaskManager manager;
    manager.Start(0);
    twk::AttachTaskManager(&manager);
    twk::TwkMsgWnd window;
    window.Create(0, twk::kMsgWndIdController);

    char tmpl[] = "/tmp/twk-bench-notify-XXXXXX";
    const fs::path root = ::mkdtemp(tmpl);
    fs::path dir;
    // Counts runs, not rounds: prepare goes before both sides and the warm-up too, so 5 rounds use
    // folders 0 to 11.
    int round = 0;
    // Filled inside the runs, so the warm-up's delay is in these medians, unlike in the Outcome's
    // times.
    std::vector<double> oursDelay, referenceDelay;
    int seen = 0;

    const auto prepare = [&] {
        dir = root / std::to_string(round++);
        fs::create_directory(dir);
    };
    const auto ours = [&] {
        twk::TwkFsFolder* folder = twk::TwkFsFolder::Make(u"fs:" + platform::Utf8ToUtf16(dir.string()));
        folder->EnableChangeNotify(&window, twk::cMsgFolderChangeNotifyFirst);
        CreateFiles(dir);
        // Taken once all files exist, so the delay covers only the catching up, while the run's
        // time also includes creating them.
        const auto last = bench::Clock::now();
        Pump([&] { return folder->GetItemCount() == static_cast<uint32_t>(kFiles); });
        oursDelay.push_back(std::chrono::duration<double, std::milli>(bench::Clock::now() - last).count());
        // After a timeout this is below 10,000, and CompareRuns ends the program if the reference
        // counted differently.
        seen = static_cast<int>(folder->GetItemCount());
        folder->Close();
        folder->Release();
    };
    const auto reference = [&] {
        const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // The watch must exist before the first file is made; the events then queue in the kernel
        // until the loop below reads them.
        inotify_add_watch(fd, dir.c_str(), IN_CREATE);
        CreateFiles(dir);
        const auto last = bench::Clock::now();
        int creates = 0;
        alignas(inotify_event) char buffer[64 * 1024];
        while (creates < kFiles) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) break;
            // The descriptor is non-blocking, so read fails once the queue is drained and control
            // returns to poll.
            for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
                for (const char* at = buffer; at < buffer + got;) {
                    const auto* e = reinterpret_cast<const inotify_event*>(at);
                    creates += (e->mask & IN_CREATE) != 0;
                    // Records vary in length: a 16-byte header plus a padded name, so 16 + 16 = 32
                    // bytes for f0.
                    at += sizeof(inotify_event) + e->len;
                }
        }
        referenceDelay.push_back(std::chrono::duration<double, std::milli>(bench::Clock::now() - last).count());
        seen = creates;
        ::close(fd);
    };
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    const bench::Outcome o = bench::CompareRuns<int>(
        "10,000 creations reach the folder", "raw inotify count", rounds, ours,
        reference, [&] { return seen; }, prepare);
    // A median run of 500 ms gives 10,000 / 0.5 = 20,000 per second.
    std::printf("events per second: ours %.0f   reference %.0f\n", kFiles / (o.oursMs / 1000.0),
                kFiles / (o.referenceMs / 1000.0));
    std::printf("delay from the last change to the last update: ours %.1f ms   reference %.1f ms\n",
                bench::Median(oursDelay), bench::Median(referenceDelay));
    fs::remove_all(root);
    manager.Term();
    twk::AttachTaskManager(nullptr);
    return 0;
}
