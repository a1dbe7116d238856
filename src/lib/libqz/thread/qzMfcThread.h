#pragma once
// Base of the worker-thread objects.
//
// Invariants: BeginThread starts the system thread suspended at the lowest priority; Run does not
// start before the owner's first ResumeThread. A ResumeThread that arrives before the thread
// suspends itself (SuspendThread, on its own thread only) is kept. The object must outlive its Run:
// the owner waits for the thread's end (GetThreadHandle) before destroying it; an object destroyed
// before it was ever resumed never runs.

#include <cstdint>
#include <memory>

#include "platform/base/win_types.h"
#include "platform/thread/thread.h"

namespace libqz {

class qzMfcThread {
public:
    qzMfcThread() = default;
    qzMfcThread(const qzMfcThread&) = delete;
    qzMfcThread& operator=(const qzMfcThread&) = delete;
    virtual ~qzMfcThread();

    // The thread body; its result is the thread's exit code.
    virtual uint32_t Run() = 0;

    // Starts the thread suspended; false when it is already started or cannot be started.
    bool BeginThread();
    void ResumeThread();
    // Called by the thread itself: waits until the next ResumeThread.
    void SuspendThread();

    bool IsStarted() const { return thread_ != nullptr; }
    uint32_t GetThreadId() const;
    // Signalled once Run has returned; null before BeginThread.
    platform::Waitable* GetThreadHandle() const;
    // Waits for the end of Run: WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED when not started.
    DWORD WaitForEnd(DWORD milliseconds) const;
    uint32_t GetExitCode() const;

private:
    std::unique_ptr<platform::Thread> thread_;
};

}  // namespace libqz
