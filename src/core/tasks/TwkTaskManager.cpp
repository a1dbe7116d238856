#include "core/tasks/TwkTaskManager.h"

#include <algorithm>
#include <bit>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "libqz/qzFormat.h"
#include "libqz/qzRefPtr.h"
#include "core/base/TwkCodes.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkSyncLock.h"

namespace twk {

namespace {

bool Answers(libqz::qzXUnknown* object, const libqz::qzGuid& id)
{
    return libqz::qzQueryInterface<libqz::qzXUnknown>(object, id) != nullptr;
}

libqz::qzMutex* MakeMutex(int line, const char* file)
{
    libqz::qzMutex* m = libqz::qzCreateMutex(line, file);
    if (m) m->Create();
    return m;
}

}  // namespace

// ---- TaskList

void TwkTaskManager::TaskList::Push(TwkTask* task)
{
    std::lock_guard lock(lock_);
    tasks_.push_back(task);
}

bool TwkTaskManager::TaskList::TryPop(TwkTask*& task)
{
    std::lock_guard lock(lock_);
    if (tasks_.empty()) return false;
    task = tasks_.front();
    tasks_.erase(tasks_.begin());
    return true;
}

bool TwkTaskManager::TaskList::Remove(TwkTask* task)
{
    std::lock_guard lock(lock_);
    auto it = std::find(tasks_.begin(), tasks_.end(), task);
    if (it == tasks_.end()) return false;
    tasks_.erase(it);
    return true;
}

TwkTask* TwkTaskManager::TaskList::FindByThreadId(uint32_t threadId)
{
    std::lock_guard lock(lock_);
    for (TwkTask* task : tasks_)
        if (task->GetThreadId() == threadId) return task;
    return nullptr;
}

void TwkTaskManager::TaskList::ForEach(const std::function<void(TwkTask*)>& f)
{
    std::lock_guard lock(lock_);
    for (TwkTask* task : tasks_) f(task);
}

size_t TwkTaskManager::TaskList::CountRunning() const
{
    std::lock_guard lock(lock_);
    return static_cast<size_t>(std::count_if(tasks_.begin(), tasks_.end(), [](TwkTask* t) { return t->GetRunState() == 1; }));
}

size_t TwkTaskManager::TaskList::Count()
{
    std::lock_guard lock(lock_);
    return tasks_.size();
}

// ---- JobQueue

void TwkTaskManager::JobQueue::Open(bool open)
{
    std::lock_guard lock(pushLock_);
    open_ = open;
}

bool TwkTaskManager::JobQueue::Insert(TwkXJob* job, bool& raised)
{
    if (!open_) return false;
    const int32_t priority = job->GetPriority();
    inbox_.push_back({priority, job});
    // Stored only when it rises: the take side reads it on every job.
    raised = priority > inboxTop_.load(std::memory_order_relaxed);
    if (raised) inboxTop_.store(priority);
    return true;
}

void TwkTaskManager::JobQueue::WakeOne(bool raised)
{
    // A thread going to sleep counts itself before it looks for jobs, both sequentially
    // consistent. An insertion that raised the inbox's top stored it so too: either the sleeper
    // sees the job or this sees the sleeper. One that did not raise it joined jobs of the inbox
    // that a pool thread is told of already (by their insertion), and takes with them.
    if (sleepers_.load(raised ? std::memory_order_seq_cst : std::memory_order_relaxed) == 0) return;
    // Taken so that a thread between its look at the queue and its sleep is asleep before the wake.
    {
        std::lock_guard lock(sleepLock_);
    }
    wake_.notify_one();
}

void TwkTaskManager::JobQueue::WakeAll()
{
    {
        std::lock_guard lock(sleepLock_);
        ++wakeAllCount_;
    }
    wake_.notify_all();
}

void TwkTaskManager::JobQueue::Gather()
{
    if (inboxTop_.load() == kInboxEmpty) return;
    {
        std::lock_guard lock(pushLock_);
        gathered_.clear();
        gathered_.swap(inbox_);
        bucketed_.store(bucketed_.load(std::memory_order_relaxed) + gathered_.size());
        inboxTop_.store(kInboxEmpty);
    }
    // Behind the jobs of their own priority: higher first, pushing order among equals.
    auto it = buckets_.end();
    for (const Pushed& p : gathered_) {
        if (it == buckets_.end() || it->first != p.priority) {
            it = buckets_.find(p.priority);
            if (it == buckets_.end()) {
                if (spare_.empty()) {
                    it = buckets_.try_emplace(p.priority).first;
                } else {
                    spare_.key() = p.priority;
                    it = buckets_.insert(std::move(spare_)).position;
                }
            }
        }
        it->second.push_back(p.job);
    }
    // This storage is the inbox after the next gathering. It is kept at the largest inbox seen
    // (up to 131,072 jobs, 2 MiB): an inbox that grew anew page by page in every burst cost the
    // pusher more than its pushes. A larger burst's storage is not kept for ever.
    constexpr size_t kKeep = 131072;
    peak_ = std::max(peak_, gathered_.size());
    if (gathered_.capacity() > kKeep) std::vector<Pushed>().swap(gathered_);
    else gathered_.clear();
    const size_t want = std::min(std::bit_ceil(peak_), kKeep);
    if (gathered_.capacity() < want) {
        try {
            gathered_.reserve(want);
        } catch (const std::bad_alloc&) {
            // It grows as it is filled instead.
        }
    }
}

bool TwkTaskManager::JobQueue::TakeFront(TwkXJob*& job)
{
    if (buckets_.empty()) return false;
    auto it = buckets_.begin();
    job = it->second.front();
    it->second.pop_front();
    // Changed only under the take lock, so no read-modify-write is needed.
    bucketed_.store(bucketed_.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    if (it->second.empty()) {
        if (spare_.empty()) spare_ = buckets_.extract(it);
        else buckets_.erase(it);
    }
    return true;
}

bool TwkTaskManager::JobQueue::Stopped(libqz::qzEvent* stop) const
{
    return stop && stop->IsSet();
}

bool TwkTaskManager::JobQueue::Pop(TwkXJob*& job, libqz::qzEvent* stop)
{
    for (;;) {
        if (Stopped(stop)) return false;
        if (bucketed_.load(std::memory_order_relaxed) != 0 || inboxTop_.load(std::memory_order_relaxed) != kInboxEmpty) {
            std::lock_guard lock(takeLock_);
            // The inbox holds only jobs pushed after every bucketed one: while the first bucket's
            // priority is not below the inbox's highest, its first job is the queue's first.
            const int64_t top = inboxTop_.load();
            if (top != kInboxEmpty && (buckets_.empty() || top > buckets_.begin()->first)) Gather();
            if (TakeFront(job)) {
                // The next job was made on the pusher's processor: its lines start on their way here
                // while this one runs, instead of being waited for when it starts.
                if (!buckets_.empty()) {
                    const TwkXJob* next = buckets_.begin()->second.front();
                    __builtin_prefetch(next, 1);
                    __builtin_prefetch(reinterpret_cast<const char*>(next) + 64, 1);
                }
                return true;
            }
        }
        // A short spin before the sleep: while jobs keep coming, a pool thread takes the next one
        // without falling asleep, and the pusher need not wake it.
        for (int spin = 0; spin < 4000 && !HasJobs(); ++spin) platform::CpuPause();
        if (HasJobs()) continue;
        std::unique_lock lock(sleepLock_);
        sleepers_.fetch_add(1);
        const uint64_t wakeAll = wakeAllCount_;
        while (!HasJobs() && wakeAllCount_ == wakeAll && !Stopped(stop)) wake_.wait(lock);
        sleepers_.fetch_sub(1);
        // A thread woken for a job that another one took meanwhile simply looks again.
    }
}

bool TwkTaskManager::JobQueue::TryPop(TwkXJob*& job)
{
    std::lock_guard lock(takeLock_);
    Gather();
    return TakeFront(job);
}

std::vector<TwkXJob*> TwkTaskManager::JobQueue::TakeIf(const std::function<bool(TwkXJob*)>& take)
{
    Gather();
    std::vector<TwkXJob*> taken;
    for (auto bucket = buckets_.begin(); bucket != buckets_.end();) {
        std::deque<TwkXJob*>& jobs = bucket->second;
        auto kept = jobs.begin();
        for (TwkXJob* job : jobs) {
            if (take(job)) taken.push_back(job);
            else *kept++ = job;
        }
        bucketed_.store(bucketed_.load() - static_cast<size_t>(jobs.end() - kept));
        jobs.erase(kept, jobs.end());
        bucket = jobs.empty() ? buckets_.erase(bucket) : std::next(bucket);
    }
    return taken;
}

std::vector<TwkXJob*> TwkTaskManager::JobQueue::Snapshot()
{
    std::lock_guard lock(takeLock_);
    Gather();
    std::vector<TwkXJob*> jobs;
    for (const auto& [priority, bucket] : buckets_) jobs.insert(jobs.end(), bucket.begin(), bucket.end());
    return jobs;
}

// ---- TwkTaskManager

TwkTaskManager::TwkTaskManager() = default;

TwkTaskManager::~TwkTaskManager()
{
    Term();
}

bool TwkTaskManager::Start(int workerTaskCount)
{
    if (started_.load()) return true;
    parkedMutex_.Reset(MakeMutex(__LINE__, __FILE__));
    queue_.Open(true);
    Init(workerTaskCount);
    started_.store(true);
    return true;
}

void TwkTaskManager::Init(int workerTaskCount)
{
    const int n = std::clamp(workerTaskCount, 0, kMaxWorkerTaskCount);
    for (int i = 0; i < n; ++i) {
        TwkSysTask* task = TwkSysTask::New(__FILE__, __LINE__, this);
        if (!task) continue;
        ConnectTask(task);
        workers_.Push(task);
        task->Resume();
    }
}

bool TwkTaskManager::CreateMsgWnd(platform::WindowHandle mainFrame)
{
    auto wnd = std::make_unique<TwkMsgWnd>();
    if (!wnd->Create(mainFrame, kMsgWndIdTaskManager)) return false;
    wnd->Connect([this](uint32_t code, void* payload) { OnMsgWndEvent(code, payload); });
    msgWndHandle_.store(wnd->GetHandle());
    msgWnd_ = std::move(wnd);
    return true;
}

void TwkTaskManager::PushJobToQueue(TwkXJob* job, uint32_t flags)
{
    if (!job) return;
    if (flags & kPushOndemand) {
        // Before Start (or after Term) nobody would ever remove the task again.
        if (!started_.load()) {
            LogText(u"error:log:TwkTaskManager.PushJobToQueue: not started; the on-demand job is not run.");
            return;
        }
        auto task = libqz::qzAdopt(TwkOndemandTask::New(__FILE__, __LINE__, this));
        if (!task) return;
        job->GetJobBase()->SendEvent(cEventTaskNewJob, nullptr);
        ConnectTask(task.get());
        ondemand_.Push(task.Copy().Detach());  // the list's own reference
        task->SetJob(job);
        task->Resume();
    } else {
        libqz::qzRefPtr<TwkXJob> queueRef = libqz::qzShare(job);
        job->GetJobBase()->SendEvent(cEventTaskNewJob, nullptr);
        bool queued = false, raised = false;
        {
            TwkSyncLock lock(u"TwkTaskManager.PushJobToQueue");
            lock.Lock(queue_.PushLock(), TwkSyncLock::kSlice);
            if (lock.IsHeld() && queue_.Insert(job, raised)) {
                static_cast<void>(queueRef.Detach());  // the queue holds it now
                // Changed only under the push lock.
                pendingJobs_.store(pendingJobs_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
                queued = true;
            }
        }
        if (queued) {
            queue_.WakeOne(raised);
        } else {
            // No queue (not started, or ended): nothing will run the job, so nobody is told that it
            // was pushed.
            LogText(u"error:log:TwkTaskManager.PushJobToQueue: the queue is not available; the job is not run.");
            return;
        }
    }
    RaiseEvent(cEventTaskManagerPushJob, job);
}

std::vector<TwkXJob*> TwkTaskManager::GetQueuedJobs()
{
    return queue_.Snapshot();
}

void TwkTaskManager::RemoveJob(const std::function<bool(TwkXJob*)>& accept)
{
    std::vector<libqz::qzRefPtr<TwkXJob>> removed;
    {
        TwkSyncLock lock(u"TwkTaskManager.RemoveJob");
        lock.Lock(queue_.TakeLock(), TwkSyncLock::kSlice);
        if (!lock.IsHeld()) return;
        const std::vector<TwkXJob*> taken = queue_.TakeIf(accept);
        std::lock_guard push(queue_.PushLock());  // the count changes under it
        pendingJobs_.store(pendingJobs_.load(std::memory_order_relaxed) - static_cast<int32_t>(taken.size()), std::memory_order_relaxed);
        for (TwkXJob* job : taken) removed.emplace_back(job);  // the queue's references
    }
    {
        // Parked jobs belong to their requester as much as queued ones: a closed folder's parked jobs
        // would otherwise keep its items alive and be asked after every pool job for the whole run.
        TwkSyncLock lock(u"TwkTaskManager.RemoveJob");
        lock.Lock(parkedMutex_.get(), TwkSyncLock::kSlice);
        if (lock.IsHeld()) {
            std::vector<libqz::qzRefPtr<TwkXJob>> kept;
            for (libqz::qzRefPtr<TwkXJob>& job : parked_) (accept(job.get()) ? removed : kept).push_back(std::move(job));
            parked_.swap(kept);
        }
    }
    // Raised once the queue locks are let go: a receiver of some event (global event lock held) may
    // push a job, which takes the push lock; raising under them would take the locks the other way
    // round.
    for (libqz::qzRefPtr<TwkXJob>& job : removed) {
        RaiseEvent(cEventTaskManagerRemoveJob, job.get());
        job.Reset();
    }
}

void TwkTaskManager::AddSuspendJob(TwkXJob* job)
{
    {
        TwkSyncLock lock(u"TwkTaskManager.AddSuspendJob");
        lock.Lock(parkedMutex_.get(), TwkSyncLock::kSlice);
        if (lock.IsHeld()) {
            job->SetState(kJobStateSuspended);
            parked_.push_back(libqz::qzShare(job));
            parkedCount_.store(parked_.size());
        }
    }
    RaiseEvent(cEventTaskManagerSuspendJob, job);
    // What it waits for may have arrived while it ran; asking now keeps it from waiting for some
    // unrelated job to finish (or for ever, when none comes).
    CheckSuspendJobs();
}

void TwkTaskManager::CheckSuspendJobs()
{
    // The parked list is asked and emptied under the parked-job mutex, so a job that can resume is
    // taken out exactly once. It is announced and queued only after the mutex is let go: this runs on
    // 404 with the global event lock held, so raising under the parked-job mutex would take the two
    // locks the other way round than a second thread finishing a job at the same time (deadlock).
    std::vector<libqz::qzRefPtr<TwkXJob>> resumed;
    if (parkedCount_.load() == 0) return;
    {
        TwkSyncLock lock(u"TwkTaskManager.CheckSuspendJobs");
        lock.Lock(parkedMutex_.get(), TwkSyncLock::kSlice);
        if (!lock.IsHeld()) return;
        std::vector<libqz::qzRefPtr<TwkXJob>> kept;
        for (libqz::qzRefPtr<TwkXJob>& job : parked_) (job->CanResume() ? resumed : kept).push_back(std::move(job));
        parked_.swap(kept);
        parkedCount_.store(parked_.size());
    }
    for (libqz::qzRefPtr<TwkXJob>& job : resumed) {
        RaiseEvent(cEventTaskManagerResumeJob, job.get());
        PushJobToQueue(job.get(), 0);
        job.Reset();
    }
}

bool TwkTaskManager::PopJob(TwkXJob** job, libqz::qzEvent* stop)
{
    return queue_.Pop(*job, stop);
}

void TwkTaskManager::CancelTasks(TaskList& list)
{
    list.ForEach([](TwkTask* task) { task->Cancel(); });
}

void TwkTaskManager::ConnectTask(TwkTask* task)
{
    task->AttachManager(this);
}

void TwkTaskManager::ReleaseEndedTask(TwkTask* task)
{
    libqz::qzRefPtr<TwkTask> held(task);  // the list's reference
    if (task->HasThreadEnded() || task->GetThread()->Ready(1, threadEndLimit_) == S_OK) return;
    // The task stays alive for its thread, but nothing it raises may reach this manager any more.
    task->DetachManager();
    {
        // Kept reachable on purpose: the thread may still be using it until the process ends.
        static std::mutex abandonedLock;
        static std::vector<TwkTask*>* abandoned = new std::vector<TwkTask*>();
        std::lock_guard lock(abandonedLock);
        abandoned->push_back(held.Detach());
    }
    LogText(libqz::qzFormat(u"error:log:TwkTaskManager.Term: thread[%u] did not end; left to the process end.",
                            task->GetThreadId()));
}

void TwkTaskManager::WaitOndemandTask()
{
    TwkTask* task = nullptr;
    while (ondemand_.TryPop(task)) {
        HRESULT r;
        do r = task->Wait(0, threadEndLimit_);
        while (r == TWK_E_TASK_TIMEOUT);
        ReleaseEndedTask(task);
    }
}

void TwkTaskManager::CancelAndWaitOndemandTasks()
{
    CancelTasks(ondemand_);
    WaitOndemandTask();
}

void TwkTaskManager::TermTaskPool()
{
    TwkTask* task = nullptr;
    while (workers_.TryPop(task)) ReleaseEndedTask(task);
}

void TwkTaskManager::ReleaseWaitingJobs()
{
    TwkXJob* job = nullptr;
    while (queue_.TryPop(job)) libqz::qzAdopt(job).Reset();  // the queue's reference
    parked_.clear();
    parkedCount_.store(0);
    pendingJobs_.store(0);
}

bool TwkTaskManager::Term()
{
    if (!started_.load()) return true;
    msgWndHandle_.store(0);
    msgWnd_.reset();
    LogText(u"error:log:TwkTaskManager.Term: CancelOndemandTask...");
    CancelTasks(ondemand_);
    LogText(u"error:log:TwkTaskManager.Term: WaitOndemandTask...");
    WaitOndemandTask();
    LogText(u"error:log:TwkTaskManager.Term: CancelWorkerTask...");
    // Stopped first, so that a pool thread whose job was cancelled does not take the next queued
    // job in its place.
    workers_.ForEach([](TwkTask* task) { task->GetThread()->Stop(); });
    CancelTasks(workers_);
    LogText(u"error:log:TwkTaskManager.Term: TermTaskPool...");
    TermTaskPool();
    // Nothing runs them any more; their references would otherwise never be given back. A job
    // pushed from now on is refused.
    queue_.Open(false);
    ReleaseWaitingJobs();
    parkedMutex_.Reset();
    started_.store(false);
    LogText(u"error:log:TwkTaskManager.Term: complete.");
    return true;
}

void TwkTaskManager::OnTaskEvent(uint32_t code, void* payload)
{
    if (!started_.load()) return;
    auto* args = static_cast<TwkTaskEventArgs*>(payload);
    switch (code) {
    case cEventTaskFinish:
        if (platform::WindowHandle wnd = msgWndHandle_.load())
            platform::PostMessage(wnd, cMsgTaskFinish, args->thread->GetThreadId(), 0);
        break;
    case cEventTaskStartJob: {
        const bool operation = Answers(args->job, kOperationJobId);
        args->thread->SetCountedAsOperation(operation);
        if (operation) ++operationJobs_;
        break;
    }
    case cEventTaskFinishJob:
        if (args->task) {
            if (args->thread->IsCountedAsOperation()) --operationJobs_;
            args->thread->SetCountedAsOperation(false);
            // Every finished job may be what a parked job waits for, on-demand ones included.
            CheckSuspendJobs();
        }
        break;
    default:
        break;
    }
    RaiseEvent(code, payload);
}

void TwkTaskManager::OnMsgWndEvent(uint32_t code, void* payload)
{
    if (code != cMsgTaskFinish) return;
    OnTaskFinish(static_cast<uint32_t>(static_cast<TwkMsgRecord*>(payload)->wParam));
}

void TwkTaskManager::OnTaskFinish(uint32_t threadId)
{
    TwkTask* found = ondemand_.FindByThreadId(threadId);
    if (!found || !ondemand_.Remove(found)) return;
    libqz::qzRefPtr<TwkTask> held(found);  // the list's reference
    found->Wait(0, INFINITE);
}

}  // namespace twk
