#pragma once
// The task manager runs every background job of the program.
//
// - A pool of TwkSysTask threads (twk.worker_task_count, default 4, bounded to 0..64) serves one
//   queue ordered by priority: higher first, first in first out among equals.
// - A job pushed with kPushOndemand gets a TwkOndemandTask of its own; when its thread ends, the
//   task is removed on the user-interface thread through the manager's message window (32808).
// - A job that ends with TWK_E_JOB_DEPENDS is parked (state 2) and queued again once its CanResume
//   answers true; parked jobs are asked after every finished job and right after one is parked.
// - Reference rule: PushJobToQueue takes a reference of its own; the caller always releases its own.
// - Locks: no event is raised and no job is queued while the parked-job mutex or a queue lock is held.
//   Events are raised under the global event lock and their receivers push and finish jobs, which
//   takes these mutexes; holding one of them while raising would take the locks the other way round.
//   For the same reason CanResume and RemoveJob's predicate, asked under those mutexes, raise nothing.
// - Term: message window destroyed, on-demand tasks cancelled and awaited, pool jobs cancelled, pool
//   ended. A thread that does not end within the thread-end limit is logged and left to the process
//   end instead of hanging the exit. Jobs still queued or parked are released.
// Counters are atomic: they change on every worker thread at once.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "libqz/qzRefPtr.h"
#include "libqz/qzSync.h"
#include "platform/sync/small_mutex.h"
#include "platform/window/window.h"
#include "core/tasks/TwkJobBase.h"
#include "core/tasks/TwkMsgWnd.h"
#include "core/tasks/TwkTask.h"
#include "core/base/TwkTrait.h"

namespace twk {

class TwkTaskManager : public trait::TwkConnectable, public trait::TwkEventReceiver {
public:
    static constexpr uint32_t kPushOndemand = 1;
    static constexpr int kDefaultWorkerTaskCount = 4;
    static constexpr int kMaxWorkerTaskCount = 64;
    // The file-operation jobs' interface (TwkXOperationJob); running ones are counted.
    static constexpr libqz::qzGuid kOperationJobId{0xFF1366AF, 0xC1CC, 0x4F99, {0x96, 0x33, 0x6B, 0xF5, 0xDC, 0x80, 0xEA, 0x5F}};

    TwkTaskManager();
    ~TwkTaskManager() override;
    TwkTaskManager(const TwkTaskManager&) = delete;
    TwkTaskManager& operator=(const TwkTaskManager&) = delete;

    // Creates the mutexes and the pool of `workerTaskCount` threads (the stored twk.worker_task_count;
    // values outside 0..64 are bounded). True; also when already started.
    bool Start(int workerTaskCount = kDefaultWorkerTaskCount);
    // On the user-interface thread, once the main frame exists.
    bool CreateMsgWnd(platform::WindowHandle mainFrame);
    bool Term();

    void PushJobToQueue(TwkXJob* job, uint32_t flags);
    // Takes every queued or parked job the predicate accepts out of the queue and the parked list
    // (one 451 each); running jobs are not touched.
    void RemoveJob(const std::function<bool(TwkXJob*)>& accept);
    void AddSuspendJob(TwkXJob* job);
    void CheckSuspendJobs();

    // The pool threads' wait: the next queued job (with the queue's reference), or false once
    // `stop` is set.
    bool PopJob(TwkXJob** job, libqz::qzEvent* stop);
    // Wakes the pool threads that sleep for a job, so that a stopped one sees its stop event.
    void WakePool() { queue_.WakeAll(); }

    bool IsStarted() const { return started_.load(); }
    // The jobs between their 403 and 404: the tasks whose run state says so (set under the global
    // event lock before the manager is told). Counted when asked, not by every pool thread around
    // every job on one shared counter.
    int32_t GetRunningJobCount() const { return static_cast<int32_t>(ondemand_.CountRunning() + workers_.CountRunning()); }
    int32_t GetPendingJobCount() const { return pendingJobs_.load(); }
    int32_t GetOperationJobCount() const { return operationJobs_.load(); }
    size_t GetOndemandTaskCount() { return ondemand_.Count(); }
    size_t GetWorkerTaskCount() { return workers_.Count(); }
    // The queued jobs in the order the pool will take them (no references added).
    std::vector<TwkXJob*> GetQueuedJobs();
    TwkMsgWnd* GetMsgWnd() { return msgWnd_.get(); }

    // Cancels every on-demand task and waits for each to end (the main window's shut-down when the
    // user chose to cancel running jobs). User-interface thread.
    void CancelAndWaitOndemandTasks();

    // How long Term waits for one thread to end after telling it to; 10000 ms by default.
    void SetThreadEndLimit(DWORD milliseconds) { threadEndLimit_ = milliseconds; }

private:
    friend class TwkTask;  // hands the manager its events first (OnTaskEvent)

    // Tasks with one reference each, in the order they were added.
    class TaskList {
    public:
        void Push(TwkTask* task);
        bool TryPop(TwkTask*& task);
        bool Remove(TwkTask* task);
        TwkTask* FindByThreadId(uint32_t threadId);
        // Runs f on every task under the list's lock.
        void ForEach(const std::function<void(TwkTask*)>& f);
        size_t Count();
        size_t CountRunning() const;

    private:
        mutable std::mutex lock_;
        std::vector<TwkTask*> tasks_;
    };

    // The pool's queue, ordered by priority, one reference per job. One first-in-first-out bucket
    // per priority, the highest first: a push costs a look-up among the distinct priorities queued
    // (a handful) instead of a walk along every queued job.
    // Two small futex locks, so that the pusher and the pool threads do not meet on every job: a push
    // appends to an inbox under the push lock (taken by name by PushJobToQueue); the pool threads
    // take jobs from the buckets under the take lock (taken by name by RemoveJob), and move the inbox
    // behind the buckets' jobs, in pushing order, before a take whenever the buckets are empty or the
    // inbox holds a higher priority than their first job, so the order is that of one queue. Whoever
    // needs both locks takes the take lock first.
    // An idle pool thread spins briefly, then sleeps on a condition variable; a push wakes one only
    // when some thread sleeps, so while jobs keep coming no system call is made per job.
    class JobQueue {
    public:
        platform::SmallMutex& PushLock() { return pushLock_; }
        platform::SmallMutex& TakeLock() { return takeLock_; }
        // With the push lock held: false (nothing queued) once closed. `raised`: the inbox's highest
        // priority rose (from an empty inbox too).
        bool Insert(TwkXJob* job, bool& raised);
        // After the push lock is let go: wakes one sleeping pool thread for a job just inserted.
        void WakeOne(bool raised);
        // Wakes every sleeping pool thread (one of them was stopped).
        void WakeAll();
        // The next job, or false once `stop` is set (checked before every take: a stop wins over
        // queued jobs).
        bool Pop(TwkXJob*& job, libqz::qzEvent* stop);
        bool TryPop(TwkXJob*& job);
        // With the take lock held: takes out every job `take` accepts, in queue order.
        std::vector<TwkXJob*> TakeIf(const std::function<bool(TwkXJob*)>& take);
        std::vector<TwkXJob*> Snapshot();
        void Open(bool open);

    private:
        using Buckets = std::map<int32_t, std::deque<TwkXJob*>, std::greater<>>;
        struct Pushed {
            int32_t priority;
            TwkXJob* job;
        };
        // With the take lock held: moves the inbox into the buckets.
        void Gather();
        // With the take lock held (the inbox gathered).
        bool TakeFront(TwkXJob*& job);
        // Read without a lock: a job is in the buckets or the inbox.
        bool HasJobs() const { return bucketed_.load() != 0 || inboxTop_.load() != kInboxEmpty; }
        bool Stopped(libqz::qzEvent* stop) const;

        // Each group on lines of its own: the take side is written by the pool threads only, the
        // push side by the pushers only, so on every job neither waits for the other's lines.
        alignas(64) platform::SmallMutex takeLock_;
        Buckets buckets_;  // never holds an empty bucket
        // The jobs in the buckets, read without the lock. Raised before the inbox is marked empty,
        // so that a thread about to sleep sees a gathered job in one or the other.
        std::atomic<size_t> bucketed_{0};
        // The last emptied bucket, kept for the next new priority: a pool that drains its queue
        // job by job would otherwise allocate a bucket for nearly every push.
        Buckets::node_type spare_;
        std::vector<Pushed> gathered_;  // the inbox's storage, handed back and forth
        size_t peak_ = 0;               // the largest inbox gathered so far
        alignas(64) platform::SmallMutex pushLock_;
        std::vector<Pushed> inbox_;
        bool open_ = false;
        // The highest priority in the inbox, kInboxEmpty when it is empty. Raised by a push only
        // when it rises, emptied by the gathering: changed about once per batch, so the take side
        // reads it on every job without waiting for the pusher's lines.
        static constexpr int64_t kInboxEmpty = INT64_MIN;
        alignas(64) std::atomic<int64_t> inboxTop_{kInboxEmpty};
        alignas(64) std::mutex sleepLock_;
        std::condition_variable wake_;
        std::atomic<int32_t> sleepers_{0};
        uint64_t wakeAllCount_ = 0;  // guarded by sleepLock_
    };

    void Init(int workerTaskCount);
    void CancelTasks(TaskList& list);
    void WaitOndemandTask();
    void TermTaskPool();
    // Releases a task whose thread ended; otherwise logs it and keeps it for the process end.
    void ReleaseEndedTask(TwkTask* task);
    void ReleaseWaitingJobs();
    void ConnectTask(TwkTask* task);
    void OnTaskEvent(uint32_t code, void* payload);
    void OnMsgWndEvent(uint32_t code, void* payload);
    void OnTaskFinish(uint32_t threadId);

    TaskList ondemand_;
    TaskList workers_;
    JobQueue queue_;
    // Written around every file-operation job; apart from what the pusher writes.
    alignas(64) std::atomic<int32_t> operationJobs_{0};
    alignas(64) std::atomic<int32_t> pendingJobs_{0};           // changed under the push lock
    alignas(64) std::vector<libqz::qzRefPtr<TwkXJob>> parked_;  // guarded by the parked-job mutex
    // Its size, read without the mutex: after every job the parked list is asked, and mostly it is
    // empty. A job parked meanwhile is asked right after parking anyway.
    std::atomic<size_t> parkedCount_{0};
    libqz::qzRefPtr<libqz::qzMutex> parkedMutex_;
    std::atomic<bool> started_{false};
    std::unique_ptr<TwkMsgWnd> msgWnd_;
    std::atomic<platform::WindowHandle> msgWndHandle_{0};
    DWORD threadEndLimit_ = 10000;
};

}  // namespace twk
