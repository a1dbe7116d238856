// Time from process start to the main window shown, for the real program against the smallest Qt
// program that shows an empty main window (bench_startup_minimal, built beside this tool), both
// without a display. Two cases: a first start in a fresh HOME (the program creates its data folder
// and databases) and a later start with the data folder of an earlier start kept. Each run starts the
// program copy, waits for its "shown" marker (the log line written right after the window is shown;
// the reference's marker file) and ends it with SIGTERM; the two programs start in turns.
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

#include "bench_compare.h"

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

// A private place for one program: its copy (with what ships beside it) and HOME, TMPDIR and
// XDG_RUNTIME_DIR of its own. Kept between starts for the later-start case.
struct Place {
    std::unique_ptr<QTemporaryDir> temp = std::make_unique<QTemporaryDir>();
    fs::path root = temp->path().toStdString();
    fs::path program;

    Place(const fs::path& original, bool withShippedFiles)
    {
        for (const char* sub : {"home", "tmp", "prog", "run"}) fs::create_directories(root / sub);
        fs::permissions(root / "run", fs::perms::owner_all);
        program = root / "prog" / original.filename();
        for (const auto& entry : fs::directory_iterator(original.parent_path())) {
            const std::string name = entry.path().filename().string();
            const bool shipped = withShippedFiles && (name.ends_with(".xml") || name.ends_with(".so"));
            if (entry.path() != original && !shipped) continue;
            std::error_code ec;
            fs::create_hard_link(entry.path(), root / "prog" / name, ec);
            if (ec) fs::copy_file(entry.path(), root / "prog" / name);
        }
    }
    void ClearMarkers()
    {
        std::error_code ec;
        fs::remove(root / "prog" / "Tarnwick2.log", ec);
        fs::remove(root / "shown", ec);
    }
};

// One start: milliseconds until the marker appeared, or a negative number when it did not.
double StartOnce(Place& place, bool real)
{
    place.ClearMarkers();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), QString::fromStdString((place.root / "home").string()));
    env.insert(QStringLiteral("TMPDIR"), QString::fromStdString((place.root / "tmp").string()));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString((place.root / "run").string()));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM"))) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString log = QString::fromStdString((place.root / "prog" / "Tarnwick2.log").string());
    const fs::path marker = place.root / "shown";

    QProcess process;
    process.setProcessEnvironment(env);
    const QStringList args = real ? QStringList() : QStringList{QString::fromStdString(marker.string())};
    const auto start = bench::Clock::now();
    process.start(QString::fromStdString(place.program.string()), args);
    if (!process.waitForStarted(10000)) return -1;
    const auto deadline = start + std::chrono::seconds(30);
    bool shown = false;
    while (!(shown = real ? LogHasMarker(log) : fs::exists(marker)) && bench::Clock::now() < deadline &&
           !process.waitForFinished(1))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double ms = std::chrono::duration<double, std::milli>(bench::Clock::now() - start).count();
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    process.waitForFinished(20000);
    return shown ? ms : -1;
}

void CompareStarts(const char* what, bool later, const fs::path& real, const fs::path& minimal, int rounds)
{
    std::vector<double> ours, reference;
    Place keptReal(real, true), keptMinimal(minimal, false);
    if (later && (StartOnce(keptReal, true) < 0 || StartOnce(keptMinimal, false) < 0)) {
        std::fprintf(stderr, "%s: the first start before the later ones failed\n", what);
        std::exit(1);
    }
    for (int round = 0; round < rounds; ++round) {
        for (int side = 0; side < 2; ++side) {
            const bool oursTurn = (side + round) % 2 == 0;
            std::unique_ptr<Place> fresh;
            Place* place = later ? (oursTurn ? &keptReal : &keptMinimal) : (fresh = std::make_unique<Place>(oursTurn ? real : minimal, oursTurn)).get();
            const double ms = StartOnce(*place, oursTurn);
            if (ms < 0) {
                std::fprintf(stderr, "%s: %s showed no window within 30 s\n", what, oursTurn ? "tarnwick2" : "the reference");
                std::exit(2);
            }
            (oursTurn ? ours : reference).push_back(ms);
        }
    }
    bench::Report(what, "bench_startup_minimal, an empty QMainWindow", {bench::Median(ours), bench::Median(reference)}, rounds);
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
