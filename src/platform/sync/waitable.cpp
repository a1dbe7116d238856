/*
 * Implements mutexes, events and semaphores that a thread can wait for singly or as a set, with a
 * time-out. One process-wide mutex guards the owners, counts and waiter lists, so testing an
 * object and acquiring it is a single step. A waiting thread registers one Waiter on every object
 * of its set, sleeps on a condition variable or in the Qt event loop, and tries the whole set
 * again after each wake. A wake is therefore only a hint: another thread may take the object
 * first. Each thread also lists the mutexes it owns, so that those still held when it ends can be
 * released.
 */
#include "platform/sync/waitable.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <sys/syscall.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <QtGlobal>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kMaxWaitObjects = 64;

// Never destroyed: threads may still wait or end while static objects are torn down.
std::mutex& WaitMutex()
{
    static auto* m = new std::mutex;
    return *m;
}

// The mutexes the current thread owns; at thread end the ones still held are given up.
struct OwnedMutexes {
    // Weak pointers, so that holding a mutex does not keep the object alive.
    std::vector<std::weak_ptr<Mutex>> list;
    ~OwnedMutexes() { Mutex::ReleaseAbandoned(); }
};
thread_local OwnedMutexes t_owned;

}  // namespace

// Lives on the waiting thread's stack, so no object may keep a pointer to it after the wait
// returns.
struct Waiter {
    std::condition_variable cv;
    QAbstractEventDispatcher* dispatcher = nullptr;  // woken too when set (UI-thread waits)
};

// Registers one waiter on a set of objects for the length of a wait; needs the wait mutex held
// both at construction and destruction.
struct WaitRegistration {
    WaitRegistration(std::span<Waitable* const> objects, Waiter* w) : objects_(objects), w_(w)
    {
        for (Waitable* o : objects_)
            o->waiters_.push_back(w_);
    }
    ~WaitRegistration()
    {
        for (Waitable* o : objects_) {
            // Removes one entry per pass, which also balances a set that names the same object
            // twice.
            auto it = std::find(o->waiters_.begin(), o->waiters_.end(), w_);
            if (it != o->waiters_.end())
                o->waiters_.erase(it);
        }
    }
    std::span<Waitable* const> objects_;
    Waiter* w_;
};

uint32_t CurrentThreadId()
{
    // Cached per thread, so the system call is made once for each thread.
    thread_local const uint32_t tid = static_cast<uint32_t>(::syscall(SYS_gettid));
    return tid;
}

Waitable::~Waitable() = default;

// Needs the wait mutex held, as it walks the waiter list. It wakes every waiter, not just one;
// those that find nothing to acquire go back to sleep.
void Waitable::WakeWaiters()
{
    for (Waiter* w : waiters_) {
        w->cv.notify_one();
        if (w->dispatcher)
            w->dispatcher->wakeUp();
    }
}

// ---- Mutex

std::shared_ptr<Mutex> Mutex::Make()
{
    return std::shared_ptr<Mutex>(new Mutex());
}

bool Mutex::IsSignaled(uint32_t tid) const
{
    // A mutex counts as signalled for its own owner, which is what lets a thread take it again
    // without blocking.
    return owner_ == 0 || owner_ == tid;
}

void Mutex::Acquire(uint32_t tid)
{
    // Only the first level records the owner and the list entry; deeper levels just raise the
    // count.
    if (count_ == 0) {
        owner_ = tid;
        t_owned.list.push_back(weak_from_this());
    }
    ++count_;
}

bool Mutex::Unlock()
{
    std::lock_guard lk(WaitMutex());
    const uint32_t tid = CurrentThreadId();
    if (owner_ != tid || count_ == 0)
        return false;
    if (--count_ == 0) {
        owner_ = 0;
        auto& list = t_owned.list;
        // The mutex is fully released here, so it must leave the list of those to give up at
        // thread end.
        auto it = std::find_if(list.begin(), list.end(), [this](const std::weak_ptr<Mutex>& w) { return w.lock().get() == this; });
        if (it != list.end())
            list.erase(it);
        WakeWaiters();
    }
    return true;
}

uint32_t Mutex::Owner() const
{
    std::lock_guard lk(WaitMutex());
    return owner_;
}

uint32_t Mutex::RecursionCount() const
{
    std::lock_guard lk(WaitMutex());
    return count_;
}

void Mutex::ReleaseAbandoned()
{
    const uint32_t tid = CurrentThreadId();
    std::vector<std::weak_ptr<Mutex>> owned;
    owned.swap(t_owned.list);
    std::lock_guard lk(WaitMutex());
    for (auto& w : owned) {
        std::shared_ptr<Mutex> m = w.lock();
        // Skips mutexes that were destroyed meanwhile or no longer belong to this thread.
        if (!m || m->owner_ != tid)
            continue;
        qWarning("platform: thread %u ended holding a mutex; its ownership is released", tid);
        m->owner_ = 0;
        m->count_ = 0;
        m->WakeWaiters();
    }
}

// ---- Event

std::shared_ptr<Event> Event::Make(bool manualReset, bool initialState)
{
    return std::shared_ptr<Event>(new Event(manualReset, initialState));
}

bool Event::IsSignaled(uint32_t) const
{
    return state_.load(std::memory_order_relaxed);
}

void Event::Acquire(uint32_t)
{
    // An auto-reset event is used up by the one wait that acquires it; a manual one stays set
    // until Reset.
    if (!manual_)
        state_.store(false, std::memory_order_release);
}

void Event::Set()
{
    // Changing the state under the wait mutex keeps a signal from slipping between a waiter's
    // check and its sleep, where the wake would be lost.
    std::lock_guard lk(WaitMutex());
    state_.store(true, std::memory_order_release);
    WakeWaiters();
}

void Event::Reset()
{
    std::lock_guard lk(WaitMutex());
    state_.store(false, std::memory_order_release);
}

bool Event::IsSet() const
{
    // Reads without the wait mutex; the acquire load pairs with the release stores made when the
    // state changes.
    return state_.load(std::memory_order_acquire);
}

// ---- Semaphore

std::shared_ptr<Semaphore> Semaphore::Make(int32_t initial, int32_t maximum)
{
    if (maximum <= 0 || initial < 0 || initial > maximum)
        return nullptr;
    return std::shared_ptr<Semaphore>(new Semaphore(initial, maximum));
}

bool Semaphore::IsSignaled(uint32_t) const
{
    return count_ > 0;
}

void Semaphore::Acquire(uint32_t)
{
    --count_;
}

bool Semaphore::Release(int32_t n, int32_t* previous)
{
    std::lock_guard lk(WaitMutex());
    // Compares by subtraction because count_ + n could overflow. With max_ 5 and count_ 3,
    // releasing 3 fails since only 2 fit, and neither the count nor previous is touched.
    if (n <= 0 || n > max_ - count_)
        return false;
    if (previous)
        *previous = count_;
    count_ += n;
    WakeWaiters();
    return true;
}

int32_t Semaphore::Count() const
{
    std::lock_guard lk(WaitMutex());
    return count_;
}

// ---- Waits

namespace {

bool ValidList(std::span<Waitable* const> objects)
{
    // clang-format off
    return !objects.empty() && objects.size() <= kMaxWaitObjects
        && std::none_of(objects.begin(), objects.end(), [](Waitable* o) { return o == nullptr; });
    // clang-format on
}

}  // namespace

struct WaitAccess {
    // Acquires the first signalled object; needs the wait mutex held. Returns its index or -1.
    static int TryAcquireFirst(std::span<Waitable* const> objects, uint32_t tid);
};

// The lowest index wins and only that object is changed: if objects 1 and 2 are both signalled, 1
// is acquired and 2 stays signalled.
int WaitAccess::TryAcquireFirst(std::span<Waitable* const> objects, uint32_t tid)
{
    for (size_t i = 0; i < objects.size(); ++i) {
        if (objects[i]->IsSignaled(tid)) {
            objects[i]->Acquire(tid);
            return static_cast<int>(i);
        }
    }
    return -1;
}

namespace {
int TryAcquireFirst(std::span<Waitable* const> objects, uint32_t tid)
{
    return WaitAccess::TryAcquireFirst(objects, tid);
}
}  // namespace

DWORD WaitOne(Waitable* object, DWORD milliseconds)
{
    return WaitAny(std::span<Waitable* const>(&object, 1), milliseconds);
}

DWORD WaitAny(std::span<Waitable* const> objects, DWORD milliseconds)
{
    if (!ValidList(objects))
        return WAIT_FAILED;
    const uint32_t tid = CurrentThreadId();
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    std::unique_lock lk(WaitMutex());
    int index = TryAcquireFirst(objects, tid);
    if (index >= 0)
        return WAIT_OBJECT_0 + static_cast<DWORD>(index);
    // A zero time-out is a plain poll: one try, no registration and no sleep.
    if (milliseconds == 0)
        return WAIT_TIMEOUT;
    Waiter w;
    // Declared after the lock and the waiter, so it is destroyed before both: it unregisters while
    // the mutex is still held and w still exists.
    WaitRegistration reg(objects, &w);
    for (;;) {
        if (milliseconds == INFINITE) {
            w.cv.wait(lk);
        } else if (w.cv.wait_until(lk, deadline) == std::cv_status::timeout) {
            // Tries once more, since an object may have been signalled between the time-out and
            // getting the mutex back.
            index = TryAcquireFirst(objects, tid);
            return index >= 0 ? WAIT_OBJECT_0 + static_cast<DWORD>(index) : WAIT_TIMEOUT;
        }
        index = TryAcquireFirst(objects, tid);
        if (index >= 0)
            return WAIT_OBJECT_0 + static_cast<DWORD>(index);
    }
}

DWORD WaitAnyPumpingEvents(std::span<Waitable* const> objects, DWORD milliseconds)
{
    // Without an application or a dispatcher on this thread there are no events to pump, so the
    // plain wait is used. It also reports an invalid list.
    QAbstractEventDispatcher* dispatcher = QCoreApplication::instance() ? QAbstractEventDispatcher::instance() : nullptr;
    if (!dispatcher || !ValidList(objects))
        return WaitAny(objects, milliseconds);
    const uint32_t tid = CurrentThreadId();
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        Waiter w;
        w.dispatcher = dispatcher;
        std::unique_lock lk(WaitMutex());
        const int index = TryAcquireFirst(objects, tid);
        if (index >= 0)
            return WAIT_OBJECT_0 + static_cast<DWORD>(index);
        const auto now = Clock::now();
        if (milliseconds != INFINITE && now >= deadline)
            return WAIT_TIMEOUT;
        // Registered before the mutex is released, so a signal given from then on finds this
        // waiter and its dispatcher.
        WaitRegistration reg(objects, &w);
        // Handlers run by processEvents may signal or wait on these objects, which would deadlock
        // if this thread still held the mutex.
        lk.unlock();
        // A signal after the check above wakes the dispatcher, so the blocking call returns; the
        // timer bounds the sleep by the time-out.
        QTimer timer;
        timer.setSingleShot(true);
        // Even an endless wait checks again after about a second. With 2500 ms left the slice is
        // 1000 ms, with 250 ms left it is 250; rounding up keeps a remaining fraction from
        // becoming a zero timer.
        auto slice = std::chrono::milliseconds(1000);
        if (milliseconds != INFINITE)
            slice = std::min(slice, std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
        timer.start(slice);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // Taken back before the scope ends, because the registration's destructor edits the waiter
        // lists. The next round then registers afresh.
        lk.lock();
    }
}

}  // namespace platform
