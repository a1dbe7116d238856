// The task manager's pool against a plain std::thread pool (a mutex, a condition variable and a
// deque of std::function), both running 100,000 empty jobs on 1 and on 4 threads; and a post from a
// worker thread to the user-interface thread against a bare QCoreApplication::postEvent.
// Timed: from the first push until the last job has run (ours: each job made, pushed with
// PushJobToQueue and released, as every caller does, then announced, run with its events and
// freed; the reference: each closure pushed and run). The two run in turns, round after round;
// the medians and the speed ratio ours/reference (reference time / our time: above 1, ours is
// faster) are printed, and the same for the processor time of all threads (the pusher sleeps while
// it waits, so that is the pushing and the pools' work).
// The pool threads run at the lowest priority (nice 10) by design; the reference's threads are
// given the same (10 below the process), or a loaded machine would measure the priorities instead of the pools.
// Results checked: every job ran exactly once on both sides; every post arrived.
// The registry of held lock names is active, as in the program (it is the first server started).
// Usage: bench_task_manager [rounds] [threads]   (default 7 rounds; 1 and 4 threads, then the posts)

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "bench_compare.h"
#include "core/base/TwkCodes.h"
#include "core/tasks/TwkMsgWnd.h"
#include "core/base/TwkSyncLock.h"
#include "core/tasks/TwkTaskManager.h"

namespace {

constexpr int kJobs = 100000;

// Counts a job done; the last one of a round wakes the pusher, which sleeps meanwhile: a waiter that
// spun would take processor time from the pool threads (they run at a lower priority) and put its
// own into the processor-time figures.
void CountDone(std::atomic<int64_t>& done)
{
    if (done.fetch_add(1, std::memory_order_relaxed) + 1 == kJobs) done.notify_all();
}

class EmptyJob : public libqz::qzObjectRootHelper<twk::TwkJobBase> {
public:
    explicit EmptyJob(std::atomic<int64_t>* done) : done_(done) {}
    int DoJob() override
    {
        CountDone(*done_);
        return 0;
    }

private:
    std::atomic<int64_t>* done_;
};

// The reference: the smallest sound pool.
class PlainPool {
public:
    explicit PlainPool(int threads)
    {
        for (int i = 0; i < threads; ++i)
            threads_.emplace_back([this] {
                const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
                ::setpriority(PRIO_PROCESS, tid, std::min(19, ::getpriority(PRIO_PROCESS, tid) + 10));
                Work();
            });
    }
    ~PlainPool()
    {
        {
            std::lock_guard lock(m_);
            stop_ = true;
        }
        cv_.notify_all();
        for (auto& t : threads_) t.join();
    }
    void Push(std::function<void()> f)
    {
        {
            std::lock_guard lock(m_);
            jobs_.push_back(std::move(f));
        }
        cv_.notify_one();
    }

private:
    void Work()
    {
        for (;;) {
            std::function<void()> f;
            {
                std::unique_lock lock(m_);
                cv_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
                if (jobs_.empty()) return;
                f = std::move(jobs_.front());
                jobs_.pop_front();
            }
            f();
        }
    }
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

void WaitUntil(const std::atomic<int64_t>& done, int64_t n)
{
    for (int64_t seen; (seen = done.load()) < n;) done.wait(seen);
}

void ComparePools(int threads, int rounds)
{
    twk::TwkTaskManager manager;
    manager.Start(threads);
    PlainPool plain(threads);
    std::atomic<int64_t> done{0};
    std::function<int64_t()> ours = [&] {
        done = 0;
        for (int i = 0; i < kJobs; ++i) {
            EmptyJob* job = QZ_NEW(EmptyJob, &done);
            manager.PushJobToQueue(job, 0);
            job->Release();
        }
        WaitUntil(done, kJobs);
        return done.load();
    };
    std::function<int64_t()> reference = [&] {
        done = 0;
        for (int i = 0; i < kJobs; ++i) plain.Push([&done] { CountDone(done); });
        WaitUntil(done, kJobs);
        return done.load();
    };
    const auto o = bench::Compare<int64_t>("100,000 empty jobs, " + std::to_string(threads) + " thread(s)",
                                           "std::thread pool, mutex + condition variable", rounds, ours, reference);
    std::printf("    jobs/s: ours %.0f, reference %.0f\n", kJobs / o.oursMs * 1000, kJobs / o.referenceMs * 1000);
    manager.Term();
}

// One message from a worker to the user-interface thread, waited for there: ours through a
// message window, the reference as a bare posted event.
class Receiver : public QObject {
public:
    std::atomic<int> got{0};

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User) return QObject::event(e);
        ++got;
        return true;
    }
};

void ComparePosts(int rounds)
{
    constexpr int kPosts = 2000;
    twk::TwkMsgWnd wnd;
    std::atomic<int> got{0};
    wnd.Connect([&](uint32_t, void*) { ++got; });
    Receiver receiver;
    // Each post is sent once the previous one arrived: the time of a round is kPosts round trips.
    std::function<int()> ours = [&] {
        got = 0;
        std::atomic<int> sent{0};
        std::thread worker([&] {
            for (int i = 0; i < kPosts; ++i) {
                while (got.load() < i) std::this_thread::yield();
                platform::PostMessage(wnd.GetHandle(), twk::cMsgNotify, 0, 0);
                ++sent;
            }
        });
        while (got.load() < kPosts) QCoreApplication::processEvents(QEventLoop::AllEvents);
        worker.join();
        return got.load();
    };
    std::function<int()> reference = [&] {
        receiver.got = 0;
        std::thread worker([&] {
            for (int i = 0; i < kPosts; ++i) {
                while (receiver.got.load() < i) std::this_thread::yield();
                QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
            }
        });
        while (receiver.got.load() < kPosts) QCoreApplication::processEvents(QEventLoop::AllEvents);
        worker.join();
        return receiver.got.load();
    };
    bench::Compare<int>("2,000 posts worker -> UI thread, one at a time", "QCoreApplication::postEvent to a QObject", rounds,
                        ours, reference);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    twk::TwkSyncServer::Instance().Init();
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    // One pool size alone, for a profile of it.
    if (argc > 2) {
        ComparePools(std::max(1, std::atoi(argv[2])), rounds);
        return 0;
    }
    ComparePools(1, rounds);
    ComparePools(4, rounds);
    ComparePosts(rounds);
    return 0;
}
