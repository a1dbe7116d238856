#pragma once
// Jobs: units of background work run by tasks.
//
// TwkJobBase keeps the state (0 new, 1 running, 2 parked, 3 done), the result code of the last run,
// the priority (100 by default; higher runs first), the owning task, the requester's tag and a
// manual-reset done event. Run raises cEventJobStart and cEventJobFinish on the job's own signal
// around DoJob. Fields are atomic because the running thread and the user-interface thread or the
// task manager read and write them at once; the state is stored before the done event is set, so a
// woken waiter sees it. The done event is made by the first Wait (most jobs are never waited for,
// and a system event per job costs more than many a job's work); once it exists, it is set or reset
// under a small lock from the state as it is then, so the event always follows the state.
//
// Concrete jobs are component objects: `class MyJob : public libqz::qzObjectRootHelper<TwkJobBase>`
// made with QZ_NEW (count 1, freed at the last Release).

#include <atomic>
#include <cstdint>
#include <mutex>

#include "libqz/qzSync.h"
#include "platform/sync/small_mutex.h"
#include "core/base/TwkTrait.h"
#include "core/base/TwkXUnknown.h"

namespace twk {

class TwkJobBase;
class TwkXTask;

class TwkXJob : public TwkXUnknown {
public:
    static constexpr libqz::qzGuid kId{0xA25E9B3A, 0xBE7C, 0x49A8, {0x83, 0x17, 0xCB, 0xDB, 0x7C, 0x32, 0x55, 0xC2}};

    virtual TwkJobBase* GetJobBase() = 0;
    // Makes a running DoJob end early; what that means is up to each job class.
    virtual void Cancel() = 0;
    virtual int Run() = 0;
    virtual int32_t GetState() = 0;
    virtual void SetState(int32_t state) = 0;
    virtual HRESULT GetResult() = 0;
    virtual void SetPriority(int32_t priority) = 0;
    virtual int32_t GetPriority() = 0;
    virtual void SetOwner(TwkXTask* task) = 0;
    virtual TwkXTask* GetOwner() = 0;
    // noWait != 0: 0 at once. Otherwise waits for the done event: 0, TWK_JOB_WAIT_TIMEOUT or E_FAIL.
    virtual HRESULT Wait(int noWait, DWORD milliseconds) = 0;
    // Asked for a parked job after each pool job; true queues it again.
    virtual bool CanResume() = 0;
    // The requester (for example the folder whose items the job serves); not counted.
    virtual void SetTag(void* tag) = 0;
    virtual void* GetTag() = 0;

    QZ_INTERFACE_QUERY(TwkXJob, TwkXUnknown)
};

inline constexpr int32_t kJobStateNew = 0;
inline constexpr int32_t kJobStateRunning = 1;
inline constexpr int32_t kJobStateSuspended = 2;
inline constexpr int32_t kJobStateDone = 3;
inline constexpr int32_t kJobDefaultPriority = 100;

// A wait result as the job and worker-thread waits report it: 0, TWK_JOB_WAIT_TIMEOUT or E_FAIL.
HRESULT JobWaitResult(DWORD waitResult);

class TwkJobBase : public TwkXJob, public trait::TwkConnectable, public trait::TwkEventReceiver {
public:
    static constexpr libqz::qzGuid kId{0x8D39E3EA, 0x63B3, 0x4FEF, {0x88, 0x6F, 0xBC, 0x93, 0x23, 0x05, 0x4F, 0x1C}};

    TwkJobBase();
    ~TwkJobBase() override;

    const char* GetInterfaceId() override { return libqz::qzGuidText<kId>(); }
    HRESULT QueryInterface(const libqz::qzGuid& id, void** out) override;

    TwkJobBase* GetJobBase() override { return this; }
    void Cancel() override {}
    int Run() override;
    int32_t GetState() override { return state_.load(); }
    void SetState(int32_t state) override;
    HRESULT GetResult() override { return result_.load(); }
    void SetPriority(int32_t priority) override { priority_.store(priority); }
    int32_t GetPriority() override { return priority_.load(); }
    void SetOwner(TwkXTask* task) override { owner_.store(task); }
    TwkXTask* GetOwner() override { return owner_.load(); }
    HRESULT Wait(int noWait, DWORD milliseconds) override;
    bool CanResume() override { return true; }
    void SetTag(void* tag) override { tag_.store(tag); }
    void* GetTag() override { return tag_.load(); }

    // The job's work; its return value is Run's. The result code is set by the work itself.
    virtual int DoJob() { return 0; }

    // The payload of the job's events: its TwkXJob face.
    static TwkXJob* FromPayload(void* payload) { return static_cast<TwkXJob*>(payload); }

    // Jobs keep their memory for the next jobs (TwkJobMemory.cpp): they are made on one thread and
    // freed on a pool thread by the hundred thousand. Any block from the C library may be freed here.
    static void* qzAllocObject(size_t size, const char* file, int line);
    static void qzFreeObject(void* mem);

protected:
    void SetResult(HRESULT result) { result_.store(result); }
    // Re-raises cEventJobStart and cEventJobFinish on the job's signal; ignores the rest.
    void OnEvent(uint32_t code, void* payload) override;

private:
    std::atomic<HRESULT> result_{0};
    std::atomic<int32_t> state_{kJobStateNew};
    std::atomic<int32_t> priority_{kJobDefaultPriority};
    std::atomic<TwkXTask*> owner_{nullptr};
    std::atomic<void*> tag_{nullptr};
    // The done event (made by the first Wait, set while the state is done) and its lock, taken only
    // once the event exists: a job nobody waits for changes its state without any lock. A small
    // lock, as jobs are made by the hundred thousand: with it a small job stays within the C
    // library's lock-free bins of small blocks, so freeing it on a pool thread while the pusher
    // allocates the next one does not contend for the allocator's lock.
    libqz::qzEvent* DoneEvent();
    void SyncDoneEvent();
    platform::SmallMutex stateLock_;
    std::atomic<libqz::qzEvent*> done_{nullptr};
};

}  // namespace twk
