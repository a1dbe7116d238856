#pragma once
// Tasks: component objects that own one worker thread and run jobs on it.
//
// - TwkTask + TwkWorkerThread: runs its job each time it is resumed, then sets its ready event and
//   suspends itself. A Resume that arrives before the thread has suspended itself is kept (the
//   thread base's resume permit), so a job handed over at that moment is never lost.
// - TwkSysTask + TwkTaskThread: a pool member taking jobs from the task manager's queue until its
//   stop event is set.
// - TwkOndemandTask + TwkOndemandThread: runs the one job it was given, then ends.
//
// Threads raise 400 (start), 403/404 (around each job) and 401 (about to end) under the global event
// lock, taken once per event: first to their owning task, then on their own signal. The task hands
// each on with itself in the payload: first to the task manager that runs it, then on its own signal.
// Those two links are plain calls, not connections: a pool thread raises around every job, and a
// connection costs a count of the raise and of the call on every event. They keep a connection's
// order (the owner and the manager come before any receiver connected later) and its promise: once
// the manager is let go, nothing reaches it any more.
// Flags and the run state are atomic: the owner's thread and the worker read and write them at once.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "libqz/qzObject.h"
#include "libqz/qzRefPtr.h"
#include "libqz/qzSync.h"
#include "platform/sync/small_mutex.h"
#include "thread/qzMfcThread.h"
#include "core/tasks/TwkJobBase.h"
#include "core/base/TwkTrait.h"
#include "core/base/TwkXUnknown.h"

namespace twk {

class TwkTask;
class TwkTaskManager;
class TwkWorkerThread;

class TwkXTask : public TwkXUnknown {
public:
    static constexpr libqz::qzGuid kId{0xD979EFFF, 0x672B, 0x4F00, {0xA1, 0x7F, 0x43, 0x99, 0x94, 0x1E, 0xD7, 0xFE}};
    QZ_INTERFACE_QUERY(TwkXTask, TwkXUnknown)
};

// Payload of the task events 400, 401, 403 and 404.
struct TwkTaskEventArgs {
    TwkWorkerThread* thread;
    TwkXTask* task;  // none when raised by the thread itself
    TwkXJob* job;    // none for 400 and 401
};

class TwkXTaskBase : public TwkXTask, public trait::TwkConnectable, public trait::TwkEventReceiver {
public:
    static constexpr libqz::qzGuid kId{0x588282E6, 0x3EA5, 0x41AA, {0x99, 0x7D, 0x0E, 0xB9, 0x07, 0xB2, 0x43, 0xCE}};

    virtual uint32_t GetThreadId() = 0;
    virtual HRESULT Resume() = 0;
    virtual HRESULT Cancel() = 0;
    // mode 1: until the thread is idle. mode 0 while a job runs: until the thread ends
    // (TWK_E_TASK_CANCELLED once cancelled, TWK_E_TASK_TIMEOUT, E_FAIL); INFINITE waits in slices.
    virtual HRESULT Wait(int mode, DWORD milliseconds) = 0;
    virtual int32_t GetRunState() = 0;
    virtual void SetRunState(int32_t state) = 0;
    virtual void SetJob(TwkXJob* job) = 0;
    // The current job with one reference added, or none.
    virtual TwkXJob* GetJob() = 0;

    QZ_INTERFACE_QUERY(TwkXTaskBase, TwkXTask)
};

class TwkWorkerThread : public libqz::qzMfcThread, public trait::TwkConnectable, public trait::TwkEventReceiver {
public:
    // The manager receives the jobs that ask to be parked; none for a task outside the manager.
    explicit TwkWorkerThread(TwkTaskManager* manager);
    ~TwkWorkerThread() override;

    uint32_t Run() override;
    virtual void RunJob();

    // mode 0: waits (in slices of `milliseconds`, without giving up) until the thread is idle: 0, or
    // E_FAIL when the wait failed. mode 1: one wait for the thread's end: 0, TWK_JOB_WAIT_TIMEOUT,
    // E_FAIL. Other modes: 0.
    HRESULT Ready(int mode, DWORD milliseconds);

    void SetJob(TwkXJob* job);
    TwkXJob* GetJob();
    // Sets the cancel flag and cancels the current job.
    void Cancel();
    bool IsCancelled() const { return cancel_.load(); }
    bool IsRunning() const { return running_.load(std::memory_order_acquire); }
    void Stop();
    bool IsStopped();
    // Called before the thread is resumed: with a job waiting, the thread is busy from now on, so a
    // Wait(1) that follows waits for that job instead of seeing the idle state of before.
    void PrepareResume();
    // True for a thread that ends once its one job ran (on-demand); a task wait then lasts until it did.
    virtual bool EndsAfterJob() const { return false; }

    // The manager's note on the job running here, written at its start and read at its end, both on
    // this thread: whether it was counted as a file-operation job (its faces are asked once per run).
    void SetCountedAsOperation(bool counted) { countedAsOperation_ = counted; }
    bool IsCountedAsOperation() const { return countedAsOperation_; }

    // Test hook run by a plain thread between setting its ready event and suspending itself.
    void SetBeforeSuspendHook(std::function<void()> hook) { beforeSuspend_ = std::move(hook); }

    // The task that owns this thread and outlives it; set once, before the thread starts.
    void SetOwner(TwkTask* task) { owner_ = task; }

protected:
    // Runs after the stop event is set, for a thread that may be asleep elsewhere than on it.
    virtual void OnStop() {}
    void RaiseThreadEvent(uint32_t code, TwkXJob* job);
    // Raises 401 and marks that this thread will raise nothing more.
    void RaiseFinish();
    void SetCurrentJob(TwkXJob* job);  // takes over the caller's reference
    // Makes `job` the current job and runs it with the caller's reference, which the current job
    // borrows instead of taking one of its own: a SetJob meanwhile leaves it to the run.
    void RunNewJob(TwkXJob* job);
    // Runs `job`, the current job, with the run's own reference, which it gives back; `borrowed`:
    // the current job borrows that reference (RunNewJob).
    void RunHeldJob(TwkXJob* job, bool borrowed);

    TwkTaskManager* manager_;
    TwkTask* owner_ = nullptr;
    libqz::qzRefPtr<libqz::qzEvent> ready_;
    libqz::qzRefPtr<libqz::qzEvent> stop_;

private:
    // With the job lock held: empties the current job and hands over its reference (none when it
    // was borrowed by the run).
    libqz::qzRefPtr<TwkXJob> TakeCurrentJob();

    // The current job, its lowest bit set while it is borrowed (the running job, holding the run's
    // reference only). Read by other threads under the job lock only; changed under it, except
    // that a pool thread makes a job it took from the queue current, and takes it back, in one
    // atomic step each: a lock around every job costs more than the job's other bookkeeping.
    static TwkXJob* JobOf(uintptr_t current) { return reinterpret_cast<TwkXJob*>(current & ~uintptr_t(1)); }
    static bool IsBorrowed(uintptr_t current) { return (current & 1) != 0; }
    static uintptr_t Borrowed(TwkXJob* job) { return reinterpret_cast<uintptr_t>(job) | 1; }
    platform::SmallMutex jobLock_;
    std::atomic<uintptr_t> job_{0};
    std::atomic<bool> running_{false};
    std::atomic<bool> cancel_{false};
    std::atomic<bool> finished_{false};
    bool countedAsOperation_ = false;
    std::function<void()> beforeSuspend_;
};

class TwkTaskThread : public TwkWorkerThread {
public:
    using TwkWorkerThread::TwkWorkerThread;
    uint32_t Run() override;

protected:
    void OnStop() override;  // wakes it where it sleeps for a job
};

class TwkOndemandThread : public TwkWorkerThread {
public:
    using TwkWorkerThread::TwkWorkerThread;

    bool EndsAfterJob() const override { return true; }

protected:
    void OnEvent(uint32_t code, void* payload) override;  // 800 ends the thread after its job
};

class TwkTask : public libqz::qzObjectRootHelper<TwkXTaskBase> {
public:
    static constexpr libqz::qzGuid kId{0xF0CB65EE, 0xBE46, 0x425B, {0x97, 0xD9, 0xE1, 0x97, 0xDE, 0xDD, 0x03, 0x98}};
    // The slice of Wait(0, INFINITE).
    static constexpr DWORD kWaitSlice = 10000;

    // A plain task; its thread is created suspended at the lowest priority. Null on failure.
    static TwkTask* New(const char* file, int line, TwkTaskManager* manager = nullptr);

    const char* GetInterfaceId() override { return libqz::qzGuidText<kId>(); }
    HRESULT QueryInterface(const libqz::qzGuid& id, void** out) override;

    uint32_t GetThreadId() override;
    HRESULT Resume() override;
    HRESULT Cancel() override;
    HRESULT Wait(int mode, DWORD milliseconds) override;
    int32_t GetRunState() override { return runState_.load(std::memory_order_acquire); }
    void SetRunState(int32_t state) override { runState_.store(state, std::memory_order_release); }
    void SetJob(TwkXJob* job) override;
    TwkXJob* GetJob() override;

    TwkWorkerThread* GetThread() { return thread_.get(); }
    // The task manager that gets this task's events before the task's own receivers (set before the
    // thread is resumed). Letting it go returns once no event is on its way to it.
    void AttachManager(TwkTaskManager* manager) { manager_.store(manager); }
    void DetachManager();
    void SetWaitSlice(DWORD milliseconds) { slice_ = milliseconds; }
    bool HasThreadEnded();
    bool HasThreadStarted() const { return started_; }

    explicit TwkTask(std::unique_ptr<TwkWorkerThread> thread);

protected:
    ~TwkTask() override;
    virtual const libqz::qzGuid& KindId() const { return kId; }

private:
    friend class TwkWorkerThread;
    // On the task's own thread, with the global event lock held (which also keeps the manager from
    // being let go meanwhile).
    void OnThreadEvent(uint32_t code, void* payload);

    std::unique_ptr<TwkWorkerThread> thread_;
    std::atomic<TwkTaskManager*> manager_{nullptr};
    std::atomic<int32_t> runState_{0};
    DWORD slice_ = kWaitSlice;
    bool started_ = false;

    // One wait for the thread's end with the task's answer.
    HRESULT WaitForThreadEnd(DWORD milliseconds);
};

class TwkSysTask : public TwkTask {
public:
    static constexpr libqz::qzGuid kId{0xB44E00AA, 0xD988, 0x4D31, {0xA1, 0xA4, 0x39, 0xE4, 0xC0, 0x29, 0xE8, 0x6D}};
    static TwkSysTask* New(const char* file, int line, TwkTaskManager* manager);
    using TwkTask::TwkTask;
    const char* GetInterfaceId() override { return libqz::qzGuidText<kId>(); }

protected:
    const libqz::qzGuid& KindId() const override { return kId; }
};

class TwkOndemandTask : public TwkTask {
public:
    static constexpr libqz::qzGuid kId{0xAF6638DD, 0x0E5E, 0x4EE4, {0xB8, 0xBC, 0x0A, 0xAA, 0x8D, 0xAD, 0xAA, 0x3C}};
    static TwkOndemandTask* New(const char* file, int line, TwkTaskManager* manager = nullptr);
    using TwkTask::TwkTask;
    const char* GetInterfaceId() override { return libqz::qzGuidText<kId>(); }

protected:
    const libqz::qzGuid& KindId() const override { return kId; }
};

}  // namespace twk
