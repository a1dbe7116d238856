// Time from process start to the first rows of a 10,000-file folder shown in the main window's tab,
// against the smallest Qt program that shows an empty main window (bench_startup_minimal, the
// reference of bench_startup), both without a display and with the data folder of an earlier start
// kept. This tool starts a copy of itself in child mode: the program's own start-up (the application
// object, the main frame, the folder on the command line in a tab), which writes its marker file
// once the tab's list holds rows and has painted them, and adds a line when all 10,000 are listed.
// Result checked: every start of ours listed all 10,000 files; every reference showed its window.
// The goal is the first rows within 300 ms of the process start.
// Usage: bench_startup_tab [rounds]   (default 7)

#include <QAbstractItemModel>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "main/startup_runs.h"
#include "ui/shell/CChildFrame.h"
#include "ui/shell/CMainFrame.h"
#include "ui/shell/CTwkApp.h"
#include "ui/view/TwkDetailView.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 10000;
constexpr const char* kChildSwitch = "--bench-child";

void Append(const QString& path, const QByteArray& line)
{
    QFile file(path);
    if (file.open(QIODevice::Append)) file.write(line);
}

// The program's start as main() runs it, on the folder; the marker follows the tab's list.
int ChildMain(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    const QString marker = QString::fromLocal8Bit(argv[2]);
    static twk::CTwkModule module;
    static twk::CTwkApp app;
    if (!app.InitInstance({QString::fromLocal8Bit(argv[3]).toStdU16String()})) return app.ExitInstance() == 0 ? 3 : 4;
    std::signal(SIGTERM, [](int) { std::_Exit(0); });
    bool shown = false;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        twk::CMainFrame* frame = twk::CMainFrame::Get();
        twk::CChildFrame* tab = frame ? frame->ActiveChildFrame() : nullptr;
        auto* view = tab ? dynamic_cast<twk::TwkDetailView*>(tab->GetFolderView()) : nullptr;
        const int rows = view ? view->model()->rowCount() : 0;
        if (!shown && rows > 0) {
            view->viewport()->repaint();
            Append(marker, "shown " + QByteArray::number(rows) + "\n");
            shown = true;
        }
        if (shown && rows == kFiles) {
            Append(marker, "all " + QByteArray::number(rows) + "\n");
            poll.stop();
        }
    });
    poll.start();
    return qapp.exec();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 3 && std::strcmp(argv[1], kChildSwitch) == 0) return ChildMain(argc, argv);

    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const fs::path here = QCoreApplication::applicationDirPath().toStdString();
    const fs::path self = QCoreApplication::applicationFilePath().toStdString(), minimal = here / "bench_startup_minimal";
    if (!fs::exists(minimal)) {
        std::fprintf(stderr, "%s is not beside this tool\n", minimal.c_str());
        return 1;
    }
    QTemporaryDir folderRoot;
    const fs::path folder = fs::path(folderRoot.path().toStdString()) / "files";
    fs::create_directories(folder);
    for (int i = 0; i < kFiles; ++i) std::ofstream(folder / ("file" + std::to_string(i) + ".txt")) << i;

    bench::Place ours(self, true), reference(minimal, false);
    const auto startOurs = [&] {
        const fs::path marker = ours.Marker();
        const QStringList args{QString::fromLatin1(kChildSwitch), QString::fromStdString(marker.string()),
                               QString::fromStdString(folder.string())};
        return bench::TimeStart(
            ours, args, [&] { return fs::exists(marker); },
            [&] { return bench::ReadAll(marker).contains("all " + QByteArray::number(kFiles)); });
    };
    const auto startReference = [&] {
        const fs::path marker = reference.Marker();
        return bench::TimeStart(reference, {QString::fromStdString(marker.string())}, [&] { return fs::exists(marker); });
    };
    // The first start makes the data folder; the timed ones are later starts.
    if (startOurs() < 0 || startReference() < 0) {
        std::fprintf(stderr, "the first start before the timed ones failed\n");
        return 1;
    }
    std::vector<double> oursMs, referenceMs;
    for (int round = 0; round < rounds; ++round) {
        for (int side = 0; side < 2; ++side) {
            const bool oursTurn = (side + round) % 2 == 0;
            const double ms = oursTurn ? startOurs() : startReference();
            if (ms < 0) {
                std::fprintf(stderr, "%s\n", oursTurn ? "ours did not show all 10,000 rows in the tab" : "the reference showed no window");
                return 2;
            }
            (oursTurn ? oursMs : referenceMs).push_back(ms);
        }
    }
    bench::Report("start to the first rows of a 10,000-file tab", "bench_startup_minimal, an empty QMainWindow",
                  {bench::Median(oursMs), bench::Median(referenceMs)}, rounds);
    std::printf("goal: the first rows within 300 ms of the process start; median %.1f ms\n", bench::Median(oursMs));
    return 0;
}
