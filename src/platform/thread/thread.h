#pragma once
// A worker thread created suspended at the lowest priority.
//
// Invariants:
// - The body never runs before the first Resume (the start gate). A Thread destroyed before it was
//   ever resumed ends its system thread without running the body.
// - Resume gives one permit; SuspendSelf (called by the thread itself) waits for a permit and
//   consumes it. A Resume that arrives before the thread suspends itself is kept, so the thread then
//   goes on at once; several Resumes before one SuspendSelf count as one.
// - The finished event (manual reset) is set after the body returned, and stays set.
// - The thread runs at per-thread nice +10 ("lowest"); a failure to lower it is ignored.
// - An exception leaving the body is caught, reported with a warning and gives exit code 0xFFFFFFFF,
//   so it can never end the process.
// - Destroying the object of a thread that still runs detaches the system thread; destroying it from
//   the thread itself is allowed.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/base/win_types.h"
#include "platform/sync/waitable.h"

namespace platform {

class Thread {
public:
    using Body = std::function<uint32_t()>;

    // Starts the system thread, which waits at the start gate; returns null when it cannot be started.
    static std::unique_ptr<Thread> CreateSuspended(Body body);
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    void Resume();
    // Called on this thread only: waits for the next Resume permit.
    void SuspendSelf();

    uint32_t Id() const;               // gettid() of the thread; waits for its start when asked early
    Waitable* FinishedHandle() const;  // signalled once the body returned
    bool IsFinished() const;
    uint32_t ExitCode() const;  // the body's result once finished
    DWORD Wait(DWORD milliseconds) const { return WaitOne(FinishedHandle(), milliseconds); }

    // Suspends the calling thread when it was started by this class (for code that only knows it
    // runs on one of ours); false on any other thread.
    static bool SuspendCurrent();

    struct State;  // shared by the object and its system thread

private:
    explicit Thread(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

}  // namespace platform
