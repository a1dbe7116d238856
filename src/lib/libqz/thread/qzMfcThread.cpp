/*
 * Wraps one system thread whose body is the virtual Run; before a successful start the calls do
 * nothing or return a fixed value.
 */
#include "thread/qzMfcThread.h"

namespace libqz {

qzMfcThread::~qzMfcThread() = default;

bool qzMfcThread::BeginThread()
{
    // The pointer is never cleared, so an object runs at most one thread, even after Run has
    // ended.
    if (thread_)
        return false;
    thread_ = platform::Thread::CreateSuspended([this] { return Run(); });
    return thread_ != nullptr;
}

void qzMfcThread::ResumeThread()
{
    if (thread_)
        thread_->Resume();
}

void qzMfcThread::SuspendThread()
{
    if (thread_)
        thread_->SuspendSelf();
}

uint32_t qzMfcThread::GetThreadId() const
{
    return thread_ ? thread_->Id() : 0;
}

platform::Waitable* qzMfcThread::GetThreadHandle() const
{
    return thread_ ? thread_->FinishedHandle() : nullptr;
}

DWORD qzMfcThread::WaitForEnd(DWORD milliseconds) const
{
    return thread_ ? thread_->Wait(milliseconds) : WAIT_FAILED;
}

uint32_t qzMfcThread::GetExitCode() const
{
    return thread_ ? thread_->ExitCode() : 0;
}

}  // namespace libqz
