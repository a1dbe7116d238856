#pragma once
// What the start-up benchmarks share: a private place for one program (its copy with what ships
// beside it, and HOME, TMPDIR and XDG_RUNTIME_DIR of its own) and one timed start of it, from the
// process start until the program shows a marker, without a display.

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "bench_compare.h"

namespace bench {

namespace fs = std::filesystem;

// Kept between starts for the later-start cases.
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
    fs::path Log() const { return root / "prog" / "Tarnwick2.log"; }
    fs::path Marker() const { return root / "shown"; }
};

// Processor time of a process's main thread so far (the scheduler's count of nanoseconds on a
// processor), in milliseconds; negative when it cannot be read.
inline double MainThreadCpuMs(qint64 pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat");
    unsigned long long ns = 0;
    return in >> ns ? ns / 1e6 : -1;
}

// What a start measures beside the time to its marker: the main thread's processor time at the
// marker, and the time to the settled window: the last moment the main thread ran before it stayed
// idle for kQuietMs (the first painting, the listing's start and any work put off until after the
// window was shown are all behind that moment).
struct StartTimes {
    static constexpr int kQuietMs = 100;
    double shownCpuMs = -1;
    double settledMs = -1;
};

// One start of place's program with args: milliseconds until shown() answered true, or a negative
// number when it did not within 30 s, or when check (untimed, after shown, up to 60 s) did not
// answer true. The program is ended with SIGTERM afterwards.
inline double TimeStart(Place& place, const QStringList& args, const std::function<bool()>& shown,
                        const std::function<bool()>& check = nullptr, StartTimes* times = nullptr)
{
    place.ClearMarkers();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), QString::fromStdString((place.root / "home").string()));
    env.insert(QStringLiteral("TMPDIR"), QString::fromStdString((place.root / "tmp").string()));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString((place.root / "run").string()));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM"))) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess process;
    process.setProcessEnvironment(env);
    const auto start = Clock::now();
    process.start(QString::fromStdString(place.program.string()), args);
    if (!process.waitForStarted(10000)) return -1;
    const auto deadline = start + std::chrono::seconds(30);
    bool ok = false;
    while (!(ok = shown()) && Clock::now() < deadline && !process.waitForFinished(1))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (ok && times) {
        const qint64 pid = process.processId();
        times->shownCpuMs = MainThreadCpuMs(pid);
        double last = times->shownCpuMs;
        auto lastRan = Clock::now();
        const auto settleDeadline = lastRan + std::chrono::seconds(10);
        while (process.state() == QProcess::Running && Clock::now() < settleDeadline &&
               Clock::now() - lastRan < std::chrono::milliseconds(StartTimes::kQuietMs)) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            const double now = MainThreadCpuMs(pid);
            if (now != last) {
                last = now;
                lastRan = Clock::now();
            }
        }
        times->settledMs = std::chrono::duration<double, std::milli>(lastRan - start).count();
    }
    if (ok && check) {
        const auto checkDeadline = Clock::now() + std::chrono::seconds(60);
        while (!(ok = check()) && Clock::now() < checkDeadline && process.state() == QProcess::Running)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A program that already ended has no id (0), and kill(0) would stop this whole process group.
    if (const qint64 pid = process.processId(); pid > 0) ::kill(static_cast<pid_t>(pid), SIGTERM);
    process.waitForFinished(20000);
    return ok ? ms : -1;
}

inline QByteArray ReadAll(const fs::path& path)
{
    QFile file(QString::fromStdString(path.string()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace bench
