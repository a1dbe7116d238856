// The log pane under a flood: 4 threads log 25,000 lines each through the application's log facade
// ("debug:log:" texts, which go to the pane only) while the user-interface thread runs the pane and
// searches its history again and again (alternating a filter and none). Measured per round: how
// long each logging call took, as the logging threads see it; the longest call is the longest time
// a logging thread waited (the goal is under 1 ms), next to its 99.9th percentile and the same
// figures for the same flood with no pane at all (the facade's own floor: the loggers then wait
// only for each other). Also the searches run and the messages the pane took.
// Results checked: the pane's history ends with the newest lines, each thread's without a gap.
// Usage: bench_log_pane [rounds]   (default 5)

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "bench_compare.h"
#include "core/base/TwkAppLink.h"
#include "core/tab/TwkApp.h"
#include "ui/pane/TwkLogPane.h"

namespace {

constexpr int kThreads = 4;
constexpr int kPerThread = 25000;

bool PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout)
{
    if (pred()) return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (pred()) loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    loop.exec();
    return pred();
}

struct Round {
    double longestMs = 0;
    double p999Ms = 0;
    double elapsedMs = 0;
    int searches = 0;
};

double Percentile(std::vector<double>& v, double p)
{
    if (v.empty()) return 0;
    const size_t at = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(at), v.end());
    return v[at];
}

Round RunRound(twk::TwkApp& app, bool withPane)
{
    std::unique_ptr<twk::TwkLogPane> pane;
    if (withPane) {
        pane = std::make_unique<twk::TwkLogPane>();
        pane->resize(600, 300);
        pane->show();
        twk::SetMainFrameWindow(pane->GetSafeHwnd());
    }
    app.LogPaneQueue().TakeAll();
    std::vector<std::vector<double>> waits(kThreads);
    std::atomic<int> running{kThreads};
    const auto start = bench::Clock::now();
    std::vector<std::thread> loggers;
    for (int t = 0; t < kThreads; ++t)
        loggers.emplace_back([t, &waits, &running] {
            waits[t].reserve(kPerThread);
            for (int i = 0; i < kPerThread; ++i) {
                const auto before = bench::Clock::now();
                twk::LogMsg(u"debug:log:t%d %d", t, i);
                waits[t].push_back(std::chrono::duration<double, std::milli>(bench::Clock::now() - before).count());
            }
            --running;
        });
    Round round;
    while (running.load() > 0) {
        QCoreApplication::processEvents();
        if (pane) {
            pane->Form()->FilterEdit()->setText(round.searches % 2 ? QStringLiteral("t1 ") : QString());
            pane->OnFind();
            ++round.searches;
        }
    }
    for (std::thread& logger : loggers) logger.join();
    round.elapsedMs = std::chrono::duration<double, std::milli>(bench::Clock::now() - start).count();
    if (pane) {
        pane->Form()->FilterEdit()->clear();
        pane->OnFind();
        const bool drained = PumpUntil([&] { return app.LogPaneQueue().Size() == 0; }, std::chrono::seconds(30));
        // The newest lines, each thread's without a gap up to its last one.
        std::vector<int> next(kThreads, -1);
        bool ok = drained && pane->History().size() == twk::TwkLogPane::kHistoryMax;
        for (const std::u16string& line : pane->History()) {
            const QString text = QString::fromStdU16String(line);
            const int t = text.mid(1, 1).toInt(), i = text.section(u' ', 1).toInt();
            if (t < 0 || t >= kThreads || (next[t] >= 0 && i != next[t])) ok = false;
            else next[t] = i + 1;
        }
        for (int t = 0; t < kThreads; ++t)
            if (next[t] >= 0 && next[t] != kPerThread) ok = false;
        if (!ok) {
            std::fprintf(stderr, "the pane's history is not the newest lines\n");
            std::exit(1);
        }
        twk::SetMainFrameWindow(0);
    }
    std::vector<double> all;
    for (const std::vector<double>& w : waits) all.insert(all.end(), w.begin(), w.end());
    round.longestMs = *std::max_element(all.begin(), all.end());
    round.p999Ms = Percentile(all, 0.999);
    return round;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("bench_log_pane." + std::to_string(QCoreApplication::applicationPid()));
    std::filesystem::create_directories(folder);
    twk::TwkApp app;
    app.SetLogFolder(folder.u16string() + u"/");
    app.Init();

    std::vector<double> paneLongest, paneP999, paneMs, bareLongest, bareP999, bareMs, searches;
    for (int r = 0; r < rounds; ++r) {
        const Round with = RunRound(app, true);
        const Round without = RunRound(app, false);
        paneLongest.push_back(with.longestMs);
        paneP999.push_back(with.p999Ms);
        paneMs.push_back(with.elapsedMs);
        searches.push_back(with.searches);
        bareLongest.push_back(without.longestMs);
        bareP999.push_back(without.p999Ms);
        bareMs.push_back(without.elapsedMs);
    }
    std::printf("%d threads x %d log lines, median of %d rounds (load average %s)\n", kThreads, kPerThread, rounds,
                bench::LoadAverage().c_str());
    std::printf("  with the pane searching: longest logging call %7.3f ms   99.9th percentile %7.4f ms   flood %8.1f ms   searches %6.0f\n",
                bench::Median(paneLongest), bench::Median(paneP999), bench::Median(paneMs), bench::Median(searches));
    std::printf("  no pane:                 longest logging call %7.3f ms   99.9th percentile %7.4f ms   flood %8.1f ms\n",
                bench::Median(bareLongest), bench::Median(bareP999), bench::Median(bareMs));
    std::printf("  worst round with the pane: longest logging call %7.3f ms (the goal is under 1 ms)\n",
                *std::max_element(paneLongest.begin(), paneLongest.end()));
    app.Term();
    std::filesystem::remove_all(folder);
    return 0;
}
