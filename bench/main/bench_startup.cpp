// Time from process start to the main window shown, for the real program against the smallest Qt
// program that shows an empty main window (bench_startup_minimal, built beside this tool), both
// without a display. Two cases: a first start in a fresh HOME (the program creates its data folder
// and databases) and a later start with the data folder of an earlier start kept. Each run starts the
// shipped program (bin/tarnwick2 itself, hard-linked with what ships beside it into a private folder,
// so its log and settings are its own; no mode of this tool), waits for its "shown" marker (the log
// line "step:Tarnwick2 started", written right after the window is shown; the reference's marker
// file) and ends it with SIGTERM; the two programs start in turns; the medians and the speed ratio
// ours/reference (reference time / our time: above 1, ours is faster) are printed. Each case
// also reports the main thread's processor time up to the marker and the time to the settled window
// (the main thread's last run before it stayed idle for 100 ms: the first painting and any work put
// off until after the show are behind it).
// Result checked: both showed their window in every run.
// Usage: bench_startup [rounds]   (default 7)

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "main/startup_runs.h"

namespace fs = std::filesystem;

namespace {

// The UTF-16LE log holds the marker (ASCII) when its bytes hold it with zero high bytes.
bool LogHasMarker(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    return text.contains(QStringLiteral("step:Tarnwick2 started"));
}

double StartOnce(bench::Place& place, bool real, bench::StartTimes* times = nullptr)
{
    const QString log = QString::fromStdString(place.Log().string());
    const fs::path marker = place.Marker();
    const QStringList args = real ? QStringList() : QStringList{QString::fromStdString(marker.string())};
    return bench::TimeStart(
        place, args, [&] { return real ? LogHasMarker(log) : fs::exists(marker); }, nullptr, times);
}

struct Side {
    std::vector<double> shown, shownCpu, settled;
};

void CompareStarts(const char* what, bool later, const fs::path& real, const fs::path& minimal, int rounds)
{
    Side ours, reference;
    bench::Place keptReal(real, true), keptMinimal(minimal, false);
    if (later && (StartOnce(keptReal, true) < 0 || StartOnce(keptMinimal, false) < 0)) {
        std::fprintf(stderr, "%s: the first start before the later ones failed\n", what);
        std::exit(1);
    }
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool oursTurn = (turn + round) % 2 == 0;
            std::unique_ptr<bench::Place> fresh;
            bench::Place* place = later ? (oursTurn ? &keptReal : &keptMinimal) : (fresh = std::make_unique<bench::Place>(oursTurn ? real : minimal, oursTurn)).get();
            bench::StartTimes times;
            const double ms = StartOnce(*place, oursTurn, &times);
            if (ms < 0) {
                std::fprintf(stderr, "%s: %s showed no window within 30 s\n", what, oursTurn ? "tarnwick2" : "the reference");
                std::exit(2);
            }
            Side& side = oursTurn ? ours : reference;
            side.shown.push_back(ms);
            side.shownCpu.push_back(times.shownCpuMs);
            side.settled.push_back(times.settledMs);
        }
    }
    const char* referenceName = "bench_startup_minimal, an empty QMainWindow";
    bench::Report(what, referenceName, {bench::Median(ours.shown), bench::Median(reference.shown)}, rounds);
    bench::Report("  its main thread's processor time to the window shown", referenceName,
                  {bench::Median(ours.shownCpu), bench::Median(reference.shownCpu)}, rounds);
    bench::Report("  to the settled window (main thread then idle 100 ms)", referenceName,
                  {bench::Median(ours.settled), bench::Median(reference.settled)}, rounds);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const fs::path here = QCoreApplication::applicationDirPath().toStdString();
    const fs::path real = here / "tarnwick2", minimal = here / "bench_startup_minimal";
    for (const fs::path& p : {real, minimal}) {
        if (!fs::exists(p)) {
            std::fprintf(stderr, "%s is not beside this tool\n", p.c_str());
            return 1;
        }
    }
    CompareStarts("first start to the window shown", false, real, minimal, rounds);
    CompareStarts("later start (data folder kept) to the window shown", true, real, minimal, rounds);
    return 0;
}
