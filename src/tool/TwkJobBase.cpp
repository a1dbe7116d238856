/*
 * Runs a job between its start and finish events and lets other threads wait for its end. The
 * state is the lasting record; the event object behind Wait is made only when somebody first
 * waits, and is kept in step with the state from then on.
 */
#include "tool/TwkJobBase.h"

#include "tool/TwkCodes.h"

namespace twk {

TwkJobBase::TwkJobBase() = default;

TwkJobBase::~TwkJobBase()
{
    libqz::qzSafeRelease(done_);
}

HRESULT TwkJobBase::QueryInterface(const libqz::qzGuid& id, void** out)
{
    if (out && id == kId) {
        *out = this;
        AddRef();
        return S_OK;
    }
    return TwkXJob::QueryInterface(id, out);
}

int TwkJobBase::Run()
{
    // The payload travels as void*, so its exact pointer type matters: the address of the TwkXJob
    // base may differ from this.
    TwkXJob* self = this;
    RaiseEvent(cEventJobStart, self);
    SetState(kJobStateRunning);
    const int r = DoJob();
    SetState(kJobStateDone);
    RaiseEvent(cEventJobFinish, self);
    return r;
}

void TwkJobBase::SetState(int32_t state)
{
    std::lock_guard lock(stateLock_);
    state_.store(state);
    if (!done_) return;  // nobody waited yet: the event is made, from the state, by the first wait
    if (state == kJobStateDone) done_->Set();
    else done_->Reset();
}

libqz::qzEvent* TwkJobBase::DoneEvent()
{
    std::lock_guard lock(stateLock_);
    if (!done_) {
        done_ = libqz::qzCreateEvent(__LINE__, __FILE__);
        // Made from the current state under the lock SetState takes, so a job that finished before
        // the first wait still wakes its waiter.
        if (done_) done_->Create(true, state_.load() == kJobStateDone);
    }
    return done_;
}

HRESULT JobWaitResult(DWORD waitResult)
{
    switch (waitResult) {
    case WAIT_OBJECT_0:
        return S_OK;
    case WAIT_TIMEOUT:
        return TWK_JOB_WAIT_TIMEOUT;
    default:
        return E_FAIL;
    }
}

HRESULT TwkJobBase::Wait(int noWait, DWORD milliseconds)
{
    // Succeeds at once, whether or not the job is done.
    if (noWait) return S_OK;
    libqz::qzEvent* done = DoneEvent();
    if (!done) return E_FAIL;
    return JobWaitResult(done->Wait(milliseconds));
}

void TwkJobBase::OnEvent(uint32_t code, void* payload)
{
    if (code == cEventJobStart || code == cEventJobFinish) RaiseEvent(code, payload);
}

}  // namespace twk
