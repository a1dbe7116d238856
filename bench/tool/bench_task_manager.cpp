// Pool throughput (empty jobs per second through the task manager's queue and pool) and the latency
// of a post from a worker thread to the user-interface thread (median and 99th percentile).
#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tool/TwkCodes.h"
#include "tool/TwkMsgWnd.h"
#include "tool/TwkTaskManager.h"

namespace {

class EmptyJob : public libqz::qzObjectRootHelper<twk::TwkJobBase> {
public:
    explicit EmptyJob(std::atomic<int64_t>* done) : done_(done) {}
    int DoJob() override
    {
        done_->fetch_add(1, std::memory_order_relaxed);
        return 0;
    }

private:
    std::atomic<int64_t>* done_;
};

void BM_PoolThroughput(benchmark::State& state)
{
    twk::TwkTaskManager manager;
    manager.Start(static_cast<int>(state.range(0)));
    std::atomic<int64_t> done{0};
    constexpr int kBatch = 10000;
    int64_t pushed = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            EmptyJob* job = QZ_NEW(EmptyJob, &done);
            manager.PushJobToQueue(job, 0);
            job->Release();
        }
        pushed += kBatch;
        while (done.load() < pushed) std::this_thread::yield();
    }
    manager.Term();
    state.counters["jobs/s"] = benchmark::Counter(static_cast<double>(pushed), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PoolThroughput)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

using Clock = std::chrono::steady_clock;

void BM_PostToUiLatency(benchmark::State& state)
{
    twk::TwkMsgWnd wnd;
    std::vector<double> micros;
    wnd.Connect([&](uint32_t, void* payload) {
        const auto sent = Clock::time_point(Clock::duration(static_cast<twk::TwkMsgRecord*>(payload)->lParam));
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
    });
    constexpr int kPosts = 1000;
    for (auto _ : state) {
        micros.clear();
        std::thread worker([&] {
            for (int i = 0; i < kPosts; ++i) {
                platform::PostMessage(wnd.GetHandle(), twk::cMsgNotify, 0,
                                      static_cast<LPARAM>(Clock::now().time_since_epoch().count()));
                std::this_thread::sleep_for(std::chrono::microseconds(50));  // one at a time, not a burst
            }
        });
        while (micros.size() < kPosts) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        worker.join();
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}
BENCHMARK(BM_PostToUiLatency)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
