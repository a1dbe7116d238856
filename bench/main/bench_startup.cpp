// Time from process start to the main window shown, for the real program: each run starts
// tarnwick2 (from beside this tool) in a fresh HOME and TMPDIR without a display, waits until the
// log holds the line written right after the window is shown, and ends it with SIGTERM.
// Usage: bench_startup [runs]   (default 7). Prints every run and the median in milliseconds.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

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

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const fs::path program = fs::path(QCoreApplication::applicationDirPath().toStdString()) / "tarnwick2";
    if (!fs::exists(program)) {
        std::fprintf(stderr, "tarnwick2 is not beside this tool (%s)\n", program.c_str());
        return 1;
    }
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QTemporaryDir temp;
        const fs::path root = temp.path().toStdString();
        for (const char* sub : {"home", "tmp", "prog", "run"}) fs::create_directories(root / sub);
        fs::permissions(root / "run", fs::perms::owner_all);
        const fs::path copy = root / "prog" / "tarnwick2";
        // The program with what ships beside it: the command list, default key maps, the SQLite extension.
        for (const auto& entry : fs::directory_iterator(program.parent_path())) {
            const std::string name = entry.path().filename().string();
            if (entry.path() != program && !name.ends_with(".xml") && !name.ends_with(".so")) continue;
            std::error_code ec;
            fs::create_hard_link(entry.path(), root / "prog" / name, ec);
            if (ec) fs::copy_file(entry.path(), root / "prog" / name);
        }

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), QString::fromStdString((root / "home").string()));
        env.insert(QStringLiteral("TMPDIR"), QString::fromStdString((root / "tmp").string()));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString((root / "run").string()));
        if (!env.contains(QStringLiteral("QT_QPA_PLATFORM"))) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

        const QString log = QString::fromStdString((root / "prog" / "Tarnwick2.log").string());
        QProcess process;
        process.setProcessEnvironment(env);
        const auto start = std::chrono::steady_clock::now();
        process.start(QString::fromStdString(copy.string()), {});
        if (!process.waitForStarted(10000)) {
            std::fprintf(stderr, "run %d: the program did not start\n", run + 1);
            return 1;
        }
        const auto deadline = start + std::chrono::seconds(30);
        bool shown = false;
        while (!(shown = LogHasMarker(log)) && std::chrono::steady_clock::now() < deadline &&
               !process.waitForFinished(1))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        process.waitForFinished(20000);
        if (!shown) {
            std::fprintf(stderr, "run %d: no window within 30 s\n", run + 1);
            return 1;
        }
        times.push_back(ms);
        std::printf("run %d: %.1f ms\n", run + 1, ms);
    }
    std::sort(times.begin(), times.end());
    std::printf("start to window shown: median %.1f ms, min %.1f ms, max %.1f ms (%d runs)\n", times[times.size() / 2],
                times.front(), times.back(), runs);
    return 0;
}
