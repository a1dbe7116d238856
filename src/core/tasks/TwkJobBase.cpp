#include "core/tasks/TwkJobBase.h"

#include "core/base/TwkCodes.h"

namespace twk {

TwkJobBase::TwkJobBase() = default;

TwkJobBase::~TwkJobBase()
{
    if (libqz::qzEvent* done = done_.load()) done->Release();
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
    // Between states other than done the done event stays reset: nothing to tell a waiter. The
    // state changes on the job's running thread, so the old state read here is the current one.
    if (state != kJobStateDone && state_.load(std::memory_order_relaxed) != kJobStateDone) {
        state_.store(state, std::memory_order_release);
        return;
    }
    // Sequentially consistent, as DoneEvent's publication: either this sees the event, or the
    // first Wait, having published it, sees this state.
    state_.store(state);
    if (!done_.load()) return;  // nobody waited yet: the event is made, from the state, by the first wait
    SyncDoneEvent();
}

void TwkJobBase::SyncDoneEvent()
{
    // Under the lock and from the state as it is now, so that of two racing changes the later wins.
    std::lock_guard lock(stateLock_);
    libqz::qzEvent* done = done_.load();
    if (state_.load() == kJobStateDone) done->Set();
    else done->Reset();
}

libqz::qzEvent* TwkJobBase::DoneEvent()
{
    if (libqz::qzEvent* done = done_.load()) return done;
    {
        std::lock_guard lock(stateLock_);
        if (!done_.load()) {
            libqz::qzEvent* done = libqz::qzCreateEvent(__LINE__, __FILE__);
            if (!done) return nullptr;
            done->Create(true, false);
            done_.store(done);
        }
    }
    SyncDoneEvent();
    return done_.load();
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
