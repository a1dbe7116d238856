// The copy job (scan, conflict checks, the folder's copy per file and its progress reporting to a
// dialog's message window) against `cp -a` on the same data: 10,000 files of 16 KiB and one 2 GiB
// file. The two copy each data set in turns, round after round; before every run the target is
// removed and, where the process may, the page cache is emptied. Every copy is checked file by file
// against its source. Medians, the speed ratio ours/cp and the small-file rate are printed.
//
// Usage: bench_copy_job [work folder] [--files N] [--big-mb N] [--rounds N]   (default 3 rounds)
//        bench_copy_job --ours-only [--warm] ...: only the copy job on the small files, each run timed
//        (for a profiler; --warm keeps the page cache).
// The work folder defaults to $TMPDIR (or /tmp); it needs room for three copies of the data.

#include "bench_compare.h"
#include "bench_files.h"
#include "folder/fs/TwkFsFactories.h"
#include "folder/fs/TwkFsFolder.h"
#include "ui/job/TwkCopyFilesJob.h"
#include "platform/text/utf.h"
#include "platform/window/window.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/sys/TwkSys.h"
#include "core/sys/TwkUtil_Address.h"

#include <QCoreApplication>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

void MakeSmallFiles(const fs::path& root, int count)
{
    const std::string data(16 * 1024, 's');
    for (int i = 0; i < count; ++i) {
        const fs::path folder = root / ("d" + std::to_string(i / 100));
        if (i % 100 == 0) fs::create_directories(folder);
        std::ofstream(folder / ("f" + std::to_string(i)), std::ios::binary) << data;
    }
}

// Stands in for the progress dialog: counts the progress messages it is sent.
class ProgressWindow : public platform::Window {
public:
    LRESULT WindowProc(UINT msg, WPARAM, LPARAM) override
    {
        if (msg == twk::cMsgDlgUpdateProgress) ++updates;
        return 0;
    }
    std::atomic<int> updates{0};
};

std::u16string Address(const fs::path& p) { return twk::util::MakeAddress(u"fs", platform::Utf8ToUtf16(p.string())); }

// One copy job of `source` into `into`, run on a thread of its own while this thread serves the
// window its progress goes to.
void RunCopyJob(const fs::path& source, const fs::path& into, ProgressWindow& window)
{
    fs::create_directories(into);
    twk::TwkFsFolder* target = twk::TwkFsFolder::Make(Address(into));
    twk::TwkCopyFilesJob* job = twk::TwkCopyFilesJob::Create();
    job->SetTargetFolder(target);
    job->SetSourceAddresses({Address(source)});
    job->SetDialogChannel(std::make_shared<twk::TwkProgressChannel>(window.GetHandle()));
    std::thread thread([job] { job->Run(); });
    while (job->GetState() != twk::kJobStateDone) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    thread.join();
    QCoreApplication::processEvents();
    const bool failed = !job->GetFailures().empty();
    job->Release();
    target->Release();
    if (failed) {
        std::fprintf(stderr, "the copy job failed on %s\n", source.c_str());
        std::exit(1);
    }
}

bench::Outcome Compare(const char* what, const fs::path& data, const fs::path& work, int rounds, ProgressWindow& window)
{
    const fs::path into = work / "copy";
    const fs::path copied = into / data.filename();
    std::function<void()> ours = [&] { RunCopyJob(data, into, window); };
    std::function<void()> cp = [&] {
        fs::create_directories(into);
        if (!bench::RunCp("-a", data, copied)) {
            std::fprintf(stderr, "cp -a failed on %s\n", data.c_str());
            std::exit(1);
        }
    };
    const auto source = bench::TreeDigest(data);
    std::function<bool()> same = [&] { return bench::TreeDigest(copied) == source; };
    std::function<void()> prepare = [&] {
        fs::remove_all(into);
        bench::FlushPageCache();
    };
    const bench::Outcome o = bench::CompareRuns<bool>(what, "cp -a", rounds, ours, cp, same, prepare);
    fs::remove_all(into);
    return o;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const char* tmp = std::getenv("TMPDIR");
    fs::path base = tmp && *tmp ? tmp : "/tmp";
    int files = 10000;
    uint64_t bigMb = 2048;
    int rounds = 3;
    bool oursOnly = false;
    bool warm = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--files" && i + 1 < argc)
            files = std::atoi(argv[++i]);
        else if (a == "--big-mb" && i + 1 < argc)
            bigMb = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--ours-only")
            oursOnly = true;
        else if (a == "--warm")
            warm = true;
        else
            base = a;
    }
    const fs::path work = bench::MakeWorkFolder(base, "twk-copy-job-bench-");
    if (work.empty()) return 1;
    twk::RegisterFsFolderKind();
    twk::TwkSys sys;
    sys.itemFactories.Init();
    twk::AttachCore(&sys, nullptr);
    ProgressWindow window;
    MakeSmallFiles(work / "small", files);
    if (oursOnly) {
        for (int round = 0; round < rounds; ++round) {
            fs::remove_all(work / "copy");
            if (!warm) bench::FlushPageCache();
            const double cpuStart = bench::ProcessCpuMs();
            const auto start = bench::Clock::now();
            RunCopyJob(work / "small", work / "copy", window);
            const double ms = std::chrono::duration<double, std::milli>(bench::Clock::now() - start).count();
            std::printf("copy job: %.0f ms, processor %.0f ms, %.0f files/s (load average %s)\n", ms,
                        bench::ProcessCpuMs() - cpuStart, files / (ms / 1000.0), bench::LoadAverage().c_str());
        }
        twk::AttachCore(nullptr, nullptr);
        sys.itemFactories.Term();
        fs::remove_all(work);
        return 0;
    }
    bench::MakeBigFile(work / "big", bigMb);

    const bench::Outcome small = Compare("copy job: small files", work / "small", work, rounds, window);
    const bench::Outcome big = Compare("copy job: one big file", work / "big", work, rounds, window);
    std::printf("small files: ours %.0f files/s, cp -a %.0f files/s (goal: at least 5000 files/s)\n",
                files / (small.oursMs / 1000.0), files / (small.referenceMs / 1000.0));
    std::printf("big file: ours/cp -a %.2fx (goal: at least 0.9x); %d progress messages served\n", big.Speed(),
                window.updates.load());
    std::printf("(%d files of 16 KiB; big file %llu MiB; each copy checked file by file against its source)\n", files,
                static_cast<unsigned long long>(bigMb));
    twk::AttachCore(nullptr, nullptr);
    sys.itemFactories.Term();
    fs::remove_all(work);
    return 0;
}
