#include "core/tasks/TwkTask.h"

#include <cassert>
#include <thread>

#include "libqz/qzRefPtr.h"
#include "platform/sync/waitable.h"
#include "core/base/TwkCodes.h"
#include "core/base/TwkEventLock.h"
#include "core/base/TwkSyncLock.h"
#include "core/tasks/TwkTaskManager.h"

namespace twk {

// ---- TwkWorkerThread

TwkWorkerThread::TwkWorkerThread(TwkTaskManager* manager)
    : manager_(manager), ready_(libqz::qzCreateEvent(__LINE__, __FILE__)), stop_(libqz::qzCreateEvent(__LINE__, __FILE__))
{
    if (ready_) ready_->Create(true, true);
    if (stop_) stop_->Create(true, false);
}

TwkWorkerThread::~TwkWorkerThread()
{
    SetCurrentJob(nullptr);
}

void TwkWorkerThread::RaiseThreadEvent(uint32_t code, TwkXJob* job)
{
    TwkTaskEventArgs args{this, nullptr, job};
    if (!owner_) {
        RaiseEvent(code, &args);
        return;
    }
    // One take of the lock for the owner, its manager and every receiver (RaiseFinish holds it already).
    struct Locked {
        const bool held = g_csEvent.IsHeldByCurrentThread();
        Locked()
        {
            if (!held) g_csEvent.Lock();
        }
        ~Locked()
        {
            if (!held) g_csEvent.Unlock();
        }
    } locked;
    owner_->OnThreadEvent(code, &args);
    RaiseEvent(code, &args);
}

void TwkWorkerThread::RaiseFinish()
{
    TwkEventLockGuard guard;
    RaiseThreadEvent(cEventTaskFinish, nullptr);
    // Set while the lock is still held: whoever takes the lock next may wait for this thread's end.
    finished_.store(true);
}

uint32_t TwkWorkerThread::Run()
{
    RaiseThreadEvent(cEventTaskStart, nullptr);
    while (!IsStopped()) {
        ready_->Reset();
        RunJob();
        if (IsStopped()) break;
        const auto hook = beforeSuspend_;  // read before "ready": the owner may replace it after that
        ready_->Set();
        if (hook) hook();
        SuspendThread();
    }
    RaiseFinish();
    return 0;
}

void TwkWorkerThread::RunJob()
{
    TwkXJob* job = GetJob();
    if (!job) return;
    RunHeldJob(job, false);
}

void TwkWorkerThread::RunNewJob(TwkXJob* job)
{
    // Without a current job (the rule on a pool thread) it becomes the current one in one step,
    // without the job lock: readers take that lock, and the end of the run waits for them.
    uintptr_t none = 0;
    if (!job_.compare_exchange_strong(none, Borrowed(job))) {
        libqz::qzRefPtr<TwkXJob> old;
        {
            std::lock_guard lock(jobLock_);
            old = TakeCurrentJob();
            job_.store(Borrowed(job));
        }
    }
    RunHeldJob(job, true);
}

libqz::qzRefPtr<TwkXJob> TwkWorkerThread::TakeCurrentJob()
{
    // A borrowed current job's reference is the run's, which gives it back itself.
    const uintptr_t current = job_.exchange(0);
    return libqz::qzRefPtr<TwkXJob>(IsBorrowed(current) ? nullptr : JobOf(current));
}

void TwkWorkerThread::RunHeldJob(TwkXJob* job, bool borrowed)
{
    const libqz::qzRefPtr<TwkXJob> held(job);  // the run's reference
    RaiseThreadEvent(cEventTaskStartJob, job);
    // Read by other threads only to be told, never to order anything else.
    running_.store(true, std::memory_order_release);
    job->Run();
    running_.store(false, std::memory_order_release);
    RaiseThreadEvent(cEventTaskFinishJob, job);
    SendEvent(cEventWorkerThreadFinishJob, nullptr);
    // A cancelled job is not parked: nothing would ever resume it.
    if (job->GetResult() == TWK_E_JOB_DEPENDS && manager_ && !IsCancelled()) manager_->AddSuspendJob(job);
    libqz::qzRefPtr<TwkXJob> current;
    if (borrowed) {
        // Still the current job (a SetJob meanwhile left it to the run): no longer. A reader that
        // read it under the job lock takes its own reference before it lets the lock go, so the
        // run's reference goes only once no reader holds the lock.
        uintptr_t mine = Borrowed(job);
        job_.compare_exchange_strong(mine, 0);
        if (jobLock_.IsLocked()) {
            std::lock_guard wait(jobLock_);
        }
    } else {
        std::lock_guard lock(jobLock_);
        if (JobOf(job_.load()) == job) current = TakeCurrentJob();
    }
    // Both go after the lock, the current one first: the last one frees the job, which may take a
    // while.
}

HRESULT TwkWorkerThread::Ready(int mode, DWORD milliseconds)
{
    if (mode == 0) {
        TwkSyncLock lock(u"TwkWorkerThread.Ready");
        lock.Lock(ready_.get(), milliseconds);
        return lock.IsHeld() ? S_OK : E_FAIL;
    }
    if (mode == 1) {
        // A receiver holds the global event lock; waiting without limit there is only safe for a
        // thread that will never need that lock again.
        assert(milliseconds != INFINITE || !g_csEvent.IsHeldByCurrentThread() || finished_.load() || !IsStarted());
        return JobWaitResult(WaitForEnd(milliseconds));
    }
    return S_OK;
}

void TwkWorkerThread::SetCurrentJob(TwkXJob* job)
{
    libqz::qzRefPtr<TwkXJob> old;
    {
        std::lock_guard lock(jobLock_);
        old = TakeCurrentJob();
        job_.store(reinterpret_cast<uintptr_t>(job));
    }
}

void TwkWorkerThread::SetJob(TwkXJob* job)
{
    libqz::qzRefPtr<TwkXJob> fresh = libqz::qzShare(job);
    libqz::qzRefPtr<TwkXJob> old;
    {
        // The new job starts uncancelled; a Cancel from here on is the new job's. Both change under
        // the job lock, so a cancel can never land between them and be forgotten.
        std::lock_guard lock(jobLock_);
        cancel_.store(false);
        old = TakeCurrentJob();
        job_.store(reinterpret_cast<uintptr_t>(fresh.Detach()));  // the thread's reference
    }
}

TwkXJob* TwkWorkerThread::GetJob()
{
    std::lock_guard lock(jobLock_);
    TwkXJob* job = JobOf(job_.load());
    if (job) job->AddRef();
    return job;
}

void TwkWorkerThread::Cancel()
{
    libqz::qzRefPtr<TwkXJob> job;
    {
        std::lock_guard lock(jobLock_);
        cancel_.store(true);
        job = libqz::qzShare(JobOf(job_.load()));
    }
    if (job) job->Cancel();
}

void TwkWorkerThread::PrepareResume()
{
    std::lock_guard lock(jobLock_);
    if (job_.load() != 0) ready_->Reset();
}

void TwkWorkerThread::Stop()
{
    stop_->Set();
    OnStop();
}

bool TwkWorkerThread::IsStopped()
{
    return stop_->IsSet();
}

// ---- TwkTaskThread

uint32_t TwkTaskThread::Run()
{
    RaiseThreadEvent(cEventTaskStart, nullptr);
    // The stop test before each pop keeps a stopped thread away from the queue, which may already be
    // gone when a thread that ignored its cancel finally returns.
    while (manager_ && !IsStopped()) {
        TwkXJob* job = nullptr;
        if (!manager_->PopJob(&job, stop_.get()) || !job) break;
        RunNewJob(job);  // the queue's reference becomes the current job's
    }
    RaiseFinish();
    return 0;
}

void TwkTaskThread::OnStop()
{
    if (manager_) manager_->WakePool();
}

// ---- TwkOndemandThread

void TwkOndemandThread::OnEvent(uint32_t code, void*)
{
    if (code == cEventWorkerThreadFinishJob) Stop();
}

// ---- TwkTask

TwkTask::TwkTask(std::unique_ptr<TwkWorkerThread> thread) : thread_(std::move(thread))
{
    thread_->SetOwner(this);
    started_ = thread_->BeginThread();
}

TwkTask::~TwkTask()
{
    thread_->Cancel();
    // Stop before resuming, so a plain thread ends instead of running its cancelled job once more.
    thread_->Stop();
    thread_->ResumeThread();
    if (started_) thread_->Ready(1, INFINITE);
    thread_.reset();
}

namespace {
template <class Task, class Thread>
Task* MakeTask(const char* file, int line, TwkTaskManager* manager)
{
    auto thread = std::make_unique<Thread>(manager);
    auto task = libqz::qzAdopt(libqz::qzCreateInstance<Task>(file, line, std::move(thread)));
    if (task && !task->HasThreadStarted()) return nullptr;
    return task.Detach();
}
}  // namespace

TwkTask* TwkTask::New(const char* file, int line, TwkTaskManager* manager)
{
    return MakeTask<TwkTask, TwkWorkerThread>(file, line, manager);
}

TwkSysTask* TwkSysTask::New(const char* file, int line, TwkTaskManager* manager)
{
    return MakeTask<TwkSysTask, TwkTaskThread>(file, line, manager);
}

TwkOndemandTask* TwkOndemandTask::New(const char* file, int line, TwkTaskManager* manager)
{
    return MakeTask<TwkOndemandTask, TwkOndemandThread>(file, line, manager);
}

HRESULT TwkTask::QueryInterface(const libqz::qzGuid& id, void** out)
{
    if (!out) return E_POINTER;
    if (id == KindId() || id == TwkTask::kId) {
        *out = static_cast<libqz::qzObject*>(this);
        AddRef();
        return S_OK;
    }
    if (TwkXTaskBase::QueryInterface(id, out) == S_OK) return S_OK;
    return libqz::qzObject::QueryInterface(id, out);
}

uint32_t TwkTask::GetThreadId()
{
    return thread_->GetThreadId();
}

HRESULT TwkTask::Resume()
{
    thread_->PrepareResume();
    thread_->ResumeThread();
    return S_OK;
}

HRESULT TwkTask::Cancel()
{
    thread_->Cancel();
    thread_->ResumeThread();
    return S_OK;
}

HRESULT TwkTask::Wait(int mode, DWORD milliseconds)
{
    if (mode == 1) return thread_->Ready(0, milliseconds);
    if (mode != 0) return S_OK;
    // A cancelled task says so even when its thread ended before the wait began.
    if (GetRunState() != 1) return thread_->IsCancelled() ? TWK_E_TASK_CANCELLED : S_OK;
    if (milliseconds != INFINITE) return WaitForThreadEnd(milliseconds);
    for (;;) {
        const HRESULT r = WaitForThreadEnd(slice_);
        if (r != TWK_E_TASK_TIMEOUT) return r;
        // The job may have ended during the slice. A thread that ends after its job is still waited
        // for (its 404 comes before its end); one that lives on has nothing more to wait for.
        if (GetRunState() != 1 && !thread_->EndsAfterJob())
            return thread_->IsCancelled() ? TWK_E_TASK_CANCELLED : S_OK;
    }
}

HRESULT TwkTask::WaitForThreadEnd(DWORD milliseconds)
{
    const HRESULT r = thread_->Ready(1, milliseconds);
    if (thread_->IsCancelled()) return TWK_E_TASK_CANCELLED;
    if (r == S_OK) return S_OK;
    return r == TWK_JOB_WAIT_TIMEOUT ? TWK_E_TASK_TIMEOUT : E_FAIL;
}

void TwkTask::SetJob(TwkXJob* job)
{
    thread_->SetJob(job);
}

TwkXJob* TwkTask::GetJob()
{
    return thread_->GetJob();
}

bool TwkTask::HasThreadEnded()
{
    return !started_ || thread_->WaitForEnd(0) == WAIT_OBJECT_0;
}

void TwkTask::OnThreadEvent(uint32_t code, void* payload)
{
    const auto* in = static_cast<TwkTaskEventArgs*>(payload);
    if (code == cEventTaskStartJob) SetRunState(1);
    if (code == cEventTaskFinishJob) SetRunState(0);
    TwkTaskEventArgs out{in->thread, this, in->job};
    // The global event lock is held (RaiseThreadEvent): DetachManager waits for it.
    if (TwkTaskManager* manager = manager_.load(std::memory_order_relaxed)) manager->OnTaskEvent(code, &out);
    RaiseEvent(code, &out);
}

void TwkTask::DetachManager()
{
    manager_.store(nullptr, std::memory_order_relaxed);
    // The task hands its events to the manager only while it holds the global event lock: once
    // this thread has held it, no event is on its way there any more. One on its way up this
    // thread's own stack (the lock held already) is not waited for: it would never end.
    TwkEventLockGuard wait;
}

}  // namespace twk
