// The job pane under a flood of pool jobs, as a thumbnail view over a large folder makes them:
// 10,000 small jobs pushed to the task manager (4 workers) and run, with the pane shown (offscreen)
// against the same jobs with no pane. Measured per round, from the first push until every job ran
// and (with the pane) its list is empty again: the elapsed time, the messages posted to the pane,
// the changes of the list's model (insertions, removals and change notices, each a redraw), and
// the longest time the user-interface thread stayed away from its event loop (the longest gap
// between the ticks of a 1 ms timer; the goal is under 50 ms).
// Results checked: every job ran once; the pane's list ends empty and follows nothing.
// Usage: bench_job_pane [rounds] [jobs]   (default 5 rounds of 10,000 jobs)

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_compare.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkSyncLock.h"
#include "core/tasks/TwkTaskManager.h"
#include "ui/pane/TwkJobFeed.h"
#include "ui/pane/TwkJobPane.h"

namespace {

// Runs the event loop (sleeping while it has nothing to do) until the predicate holds, asked every
// 5 ms, or the time-out passes.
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

// A value job's size of work: a few microseconds of arithmetic.
class ValueJob : public libqz::qzObjectRootHelper<twk::TwkJobBase> {
public:
    explicit ValueJob(std::atomic<int>* done) : done_(done) {}
    int DoJob() override
    {
        volatile uint64_t x = 0;
        for (int i = 0; i < 2000; ++i) x = x + static_cast<uint64_t>(i) * 2654435761u;
        done_->fetch_add(1);
        return 0;
    }

private:
    std::atomic<int>* done_;
};

// The longest time the user-interface thread did not come back to its event loop: a timer asks
// every millisecond, and the longest gap between two of its ticks is kept (a gap holds the busy
// stretch plus up to a millisecond of the timer's own slack).
class BusyWatch {
public:
    BusyWatch()
    {
        ticker_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker_, &QTimer::timeout, [this] {
            if (last_.isValid()) longest_ = std::max(longest_, last_.nsecsElapsed() / 1e6);
            last_.restart();
        });
        ticker_.start(1);
    }
    void Reset()
    {
        longest_ = 0;
        last_.invalidate();
    }
    double LongestMs() const { return longest_; }

private:
    QTimer ticker_;
    QElapsedTimer last_;
    double longest_ = 0;
};

struct Round {
    double ms = 0;
    double longestMs = 0;
    uint64_t posts = 0;
    uint64_t changes = 0;
};

Round RunRound(twk::TwkTaskManager& manager, BusyWatch& watch, int jobs, bool withPane)
{
    std::unique_ptr<twk::TwkJobPane> pane;
    if (withPane) {
        pane = std::make_unique<twk::TwkJobPane>(&manager, nullptr);
        pane->resize(700, 300);
        pane->show();
        PumpUntil([] { return false; }, std::chrono::milliseconds(50));
    }
    std::atomic<int> done{0};
    watch.Reset();
    const auto start = bench::Clock::now();
    // Pushed from a thread of its own, so that the user-interface thread's busy stretches are the
    // pane's.
    std::thread pusher([&] {
        for (int i = 0; i < jobs; ++i) {
            auto job = libqz::qzAdopt(QZ_NEW(ValueJob, &done));
            manager.PushJobToQueue(job.get(), 0);
        }
    });
    const bool finished = PumpUntil(
        [&] {
            return done.load() == jobs &&
                   (!pane || (pane->Feed()->FollowedCount() == 0 && pane->Model()->rowCount() == 0));
        },
        std::chrono::seconds(300));
    pusher.join();
    Round round;
    round.ms = std::chrono::duration<double, std::milli>(bench::Clock::now() - start).count();
    round.longestMs = watch.LongestMs();
    if (!finished || done.load() != jobs) {
        std::fprintf(stderr, "round did not finish: %d of %d jobs\n", done.load(), jobs);
        std::exit(1);
    }
    if (pane) {
        round.posts = pane->Feed()->PostCount();
        round.changes = pane->Model()->ModelChanges();
    }
    return round;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int jobs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10000;
    twk::TwkSyncServer::Instance().Init();
    twk::TwkTaskManager manager;
    manager.Start(4);
    twk::AttachTaskManager(&manager);
    BusyWatch watch;

    std::vector<double> paneMs, bareMs, paneLongest, bareLongest, posts, changes;
    for (int r = 0; r < rounds; ++r) {
        const Round with = RunRound(manager, watch, jobs, true);
        const Round without = RunRound(manager, watch, jobs, false);
        paneMs.push_back(with.ms);
        paneLongest.push_back(with.longestMs);
        posts.push_back(static_cast<double>(with.posts));
        changes.push_back(static_cast<double>(with.changes));
        bareMs.push_back(without.ms);
        bareLongest.push_back(without.longestMs);
    }
    std::printf("%d pool jobs on 4 workers, median of %d rounds (load average %s)\n", jobs, rounds,
                bench::LoadAverage().c_str());
    std::printf("  with the job pane: %10.1f ms   longest UI block %7.2f ms   posted messages %8.0f   model changes %8.0f\n",
                bench::Median(paneMs), bench::Median(paneLongest), bench::Median(posts), bench::Median(changes));
    std::printf("  no pane:           %10.1f ms   longest UI block %7.2f ms\n", bench::Median(bareMs),
                bench::Median(bareLongest));
    std::printf("  (one message per event would be %d posts; the goal for the longest block is under 50 ms)\n",
                jobs * 4);
    manager.Term();
    twk::AttachTaskManager(nullptr);
    return 0;
}
