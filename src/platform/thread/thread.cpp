/*
 * Runs a body on a std::thread that is held at a gate first and can later pause itself. The new
 * thread publishes its id, lowers its priority and blocks in WaitPermit until Resume grants a
 * permit or the destructor cancels it. The State is shared by the Thread object and the running
 * thread, so it lives until both are done with it. The mutex m guards the flags and the id, and cv
 * announces their changes.
 */
#include "platform/thread/thread.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include <sys/resource.h>

#include <QtGlobal>

namespace platform {

struct Thread::State {
    std::mutex m;
    std::condition_variable cv;
    // One remembered permit, not a count: a Resume before the wait is not lost, but two in a row
    // let only one wait through.
    bool permit = false;
    bool cancelled = false;  // destroyed before it was ever resumed
    bool started = false;    // past the start gate
    uint32_t tid = 0;
    uint32_t exitCode = 0;
    std::shared_ptr<Event> finished = Event::Make(true, false);
    std::thread thread;
    Body body;

    void WaitPermit()
    {
        std::unique_lock lk(m);
        // The predicate filters out spurious wake-ups and those meant for Id, which waits on the
        // same cv.
        cv.wait(lk, [this] { return permit || cancelled; });
        permit = false;
    }
};

namespace {

thread_local Thread::State* t_current = nullptr;

void LowerOwnPriority(uint32_t tid)
{
    // -1 is also a valid nice value, so only errno tells it from a failure.
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, tid);
    if (current == -1 && errno != 0)
        return;
    // On Linux this affects the one thread only: 0 becomes 10, while 12 stops at 19.
    setpriority(PRIO_PROCESS, tid, std::min(19, current + 10));  // lowering needs no privilege
}

}  // namespace

std::unique_ptr<Thread> Thread::CreateSuspended(Body body)
{
    auto state = std::make_shared<State>();
    state->body = std::move(body);
    try {
        state->thread = std::thread([state]() {
            {
                std::lock_guard lk(state->m);
                state->tid = CurrentThreadId();
                state->cv.notify_all();
            }
            LowerOwnPriority(state->tid);
            state->WaitPermit();
            bool run;
            {
                std::lock_guard lk(state->m);
                // Decided under m together with started: either the destructor sees started set,
                // or its cancelled is noticed here.
                run = !state->cancelled;
                state->started = run;
            }
            if (run) {
                t_current = state.get();
                // An exception leaving the thread function would terminate the process.
                try {
                    state->exitCode = state->body();
                } catch (const std::exception& e) {
                    qWarning("platform: thread %u ended by an exception: %s", state->tid, e.what());
                    state->exitCode = 0xFFFFFFFFu;
                } catch (...) {
                    qWarning("platform: thread %u ended by an exception", state->tid);
                    state->exitCode = 0xFFFFFFFFu;
                }
                t_current = nullptr;
            }
            // Done before finished is set, so whoever waits for the end finds the thread's body
            // already released.
            state->body = nullptr;  // captured objects go on the thread that used them
            state->finished->Set();
        });
    } catch (const std::system_error&) {
        return nullptr;
    }
    // The id is not waited for here: on a busy machine a new thread may get its first turn only
    // milliseconds later, and a pool made at start-up would wait that long for each thread.
    return std::unique_ptr<Thread>(new Thread(std::move(state)));
}

Thread::Thread(std::shared_ptr<State> state) : state_(std::move(state)) {}

Thread::~Thread()
{
    {
        std::lock_guard lk(state_->m);
        if (!state_->started) {
            state_->cancelled = true;
            state_->cv.notify_all();
        }
    }
    if (!state_->thread.joinable())
        return;
    // A cancelled or finished thread has little left to do and is joined. A running body is
    // detached and goes on by itself, and a thread that destroys its own Thread object cannot join
    // itself.
    const bool self = std::this_thread::get_id() == state_->thread.get_id();
    if (!self && (state_->cancelled || state_->finished->IsSet()))
        state_->thread.join();
    else
        state_->thread.detach();
}

void Thread::Resume()
{
    std::lock_guard lk(state_->m);
    state_->permit = true;
    state_->cv.notify_all();
}

void Thread::SuspendSelf()
{
    state_->WaitPermit();
}

bool Thread::SuspendCurrent()
{
    if (!t_current)
        return false;
    t_current->WaitPermit();
    return true;
}

uint32_t Thread::Id() const
{
    std::unique_lock lk(state_->m);
    state_->cv.wait(lk, [this] { return state_->tid != 0; });
    return state_->tid;
}

Waitable* Thread::FinishedHandle() const
{
    return state_->finished.get();
}

bool Thread::IsFinished() const
{
    return state_->finished->IsSet();
}

uint32_t Thread::ExitCode() const
{
    // Stored before finished is set, so wait for the end first; a cancelled thread leaves 0.
    return state_->exitCode;
}

}  // namespace platform
