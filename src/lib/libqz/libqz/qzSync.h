#pragma once
// Synchronisation objects as component objects: mutex, event, semaphore and critical section, the
// wait for either of two objects, and the lock loop qzSyncLock2.
//
// The waitable ones sit on the waitable objects of platform/sync. They are made in two steps: the
// qzCreate* function makes the component object (count 1, no system object, last error 6), and
// Create makes the system object once. Create is called by the creator before the object is shared.

#include <atomic>
#include <memory>
#include <mutex>

#include "libqz/qzObject.h"
#include "platform/base/win_error.h"
#include "platform/sync/waitable.h"

namespace libqz {

using HANDLE = platform::Waitable*;

// Anything that has a waitable handle. GetHandle is null while the system object is not made.
class qzXWaitableObject : public qzXUnknown {
public:
    static constexpr qzGuid kId{0xF13AE675, 0x5163, 0x426F, {0xA0, 0x92, 0xB7, 0xEC, 0x5F, 0x9B, 0x31, 0x49}};
    virtual HANDLE GetHandle() = 0;
    virtual DWORD GetLastError() = 0;
    QZ_INTERFACE_QUERY(qzXWaitableObject, qzXUnknown)
};

// Anything that can be locked and unlocked. Lock is false when the lock could not be taken (no
// system object, failed wait); Unlock is false when the caller does not hold it.
class qzXSyncObject : public qzXUnknown {
public:
    static constexpr qzGuid kId{0x0FD1C11F, 0x9284, 0x4C2E, {0x84, 0x42, 0xBE, 0x0E, 0x13, 0x8D, 0xCD, 0x10}};
    virtual bool Lock() = 0;
    virtual bool Unlock() = 0;
    QZ_INTERFACE_QUERY(qzXSyncObject, qzXUnknown)
};

struct qzTrait {};
struct qzIsNoncopyable : qzTrait {
    qzIsNoncopyable() = default;
    qzIsNoncopyable(const qzIsNoncopyable&) = delete;
    qzIsNoncopyable& operator=(const qzIsNoncopyable&) = delete;
};

// Base of the objects with a system handle. Invariants: the handle is set at most once (by the
// derived Create) and then stays until destruction; last error is 6 until it is made.
class qzKernelObject : public qzObjectRootHelper<qzXWaitableObject>, public qzIsNoncopyable {
public:
    static constexpr qzGuid kId{0x8C11C7E8, 0x636D, 0x481E, {0x88, 0xDF, 0x6A, 0xC6, 0x65, 0xD7, 0xD4, 0xC7}};

    HANDLE GetHandle() override { return raw_.load(std::memory_order_acquire); }
    DWORD GetLastError() override { return lastError_.load(std::memory_order_acquire); }
    bool IsValid() { return GetHandle() != nullptr; }

    // Waits for this object alone: WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED when not made.
    DWORD Wait(DWORD milliseconds);

    // Waits for `object` (index 0) or `second` (index 1, optional), whichever is signalled first; when
    // both are, index 0 wins and only it is acquired. Index positions stay fixed even when one of the
    // two has no handle; WAIT_FAILED when neither has one.
    static DWORD WaitEither(qzXWaitableObject* object, qzXWaitableObject* second, DWORD milliseconds);
    // The same from the UI thread, processing Qt events while it waits.
    static DWORD WaitEitherPumpingEvents(qzXWaitableObject* object, qzXWaitableObject* second, DWORD milliseconds);

protected:
    // Stores the system object once; false (nothing changed) when one is already stored.
    bool SetHandleOnce(std::shared_ptr<platform::Waitable> handle);
    template <class W>
    W* HandleAs()
    {
        return static_cast<W*>(GetHandle());
    }
    // QueryInterface of a concrete kernel object: its class identifier, its lockable part when it
    // has one, qzKernelObject, qzXWaitableObject, qzXUnknown, then qzObject.
    HRESULT QueryKernelObject(const qzGuid& classId, qzXSyncObject* lockable, const qzGuid& id, void** out);

private:
    std::mutex createLock_;
    std::shared_ptr<platform::Waitable> owner_;
    std::atomic<platform::Waitable*> raw_{nullptr};
    std::atomic<DWORD> lastError_{ERROR_INVALID_HANDLE};
};

// Recursive mutex with an owner. Lock waits without limit (false when not made); Unlock by a thread
// that does not own it fails and changes nothing.
class qzMutex : public qzKernelObject, public qzXSyncObject {
public:
    static constexpr qzGuid kId{0xD38C1D1A, 0x3BE0, 0x402C, {0x89, 0x0F, 0x1C, 0xF4, 0x27, 0xA8, 0x53, 0xC5}};
    bool Create();
    bool Lock() override;
    bool Unlock() override;

    const char* GetInterfaceId() override { return qzGuidText<kId>(); }
    int32_t AddRef() override { return qzObject::AddRef(); }
    int32_t Release() override { return qzObject::Release(); }
    HRESULT QueryInterface(const qzGuid& id, void** out) override { return QueryKernelObject(kId, this, id, out); }
};

// Manual or auto-reset event; it cannot be locked.
class qzEvent : public qzKernelObject {
public:
    static constexpr qzGuid kId{0xE9ABBCC6, 0x66BD, 0x4206, {0x9D, 0x9D, 0xA1, 0xEB, 0x86, 0x9E, 0xA7, 0xFA}};
    bool Create(bool manualReset, bool initialState);
    bool Set();    // false when not made
    bool Reset();  // false when not made
    bool IsSet();

    const char* GetInterfaceId() override { return qzGuidText<kId>(); }
    HRESULT QueryInterface(const qzGuid& id, void** out) override { return QueryKernelObject(kId, nullptr, id, out); }
};

// Counting semaphore, initial count 0, maximum 0x7fffffff. Lock takes one count (waiting without
// limit); Unlock gives one back.
class qzSemaphore : public qzKernelObject, public qzXSyncObject {
public:
    static constexpr qzGuid kId{0x3EB65F0E, 0x9D63, 0x4582, {0x89, 0xDA, 0x79, 0x67, 0x27, 0xF6, 0x34, 0x05}};
    static constexpr int32_t kMaximum = 0x7fffffff;
    bool Create();
    bool Lock() override;
    bool Unlock() override { return ReleaseSemaphore(1); }
    // Adds n counts; false (nothing changed) when not made or when the maximum would be passed.
    bool ReleaseSemaphore(int32_t n, int32_t* previous = nullptr);
    int32_t Count();

    const char* GetInterfaceId() override { return qzGuidText<kId>(); }
    int32_t AddRef() override { return qzObject::AddRef(); }
    int32_t Release() override { return qzObject::Release(); }
    HRESULT QueryInterface(const qzGuid& id, void** out) override { return QueryKernelObject(kId, this, id, out); }
};

// A recursive in-process lock. Invariant: owner 0 <=> depth 0; only the owner thread changes the
// depth, so Unlock by any other thread fails and changes nothing (a plain std::recursive_mutex
// would make that undefined).
class qzCriticalSection : public qzObjectRoot<qzCriticalSection, qzXSyncObject>, public qzIsNoncopyable {
public:
    static constexpr qzGuid kId{0x1CE7C585, 0xD677, 0x4ACD, {0xBC, 0x1F, 0x3E, 0xC6, 0x0C, 0x48, 0x71, 0x1C}};
    bool Lock() override;
    bool TryLock();
    bool Unlock() override;

private:
    std::recursive_mutex m_;
    std::atomic<uint32_t> owner_{0};
    uint32_t depth_ = 0;
};

// Holds a sync object's lock for a scope; nothing for null.
class qzLockScope {
public:
    explicit qzLockScope(qzXSyncObject* sync) : sync_(sync)
    {
        if (sync_)
            sync_->Lock();
    }
    ~qzLockScope()
    {
        if (sync_)
            sync_->Unlock();
    }
    qzLockScope(const qzLockScope&) = delete;
    qzLockScope& operator=(const qzLockScope&) = delete;

private:
    qzXSyncObject* sync_;
};

// A mix-in holding one optional sync object that guards the owner's operations (no locking while
// none is set). Invariant: the held object carries one reference of this holder.
class qzSynchronize {
public:
    static constexpr qzGuid kId{0xFAAE766E, 0x6B47, 0x43A0, {0xB2, 0xEF, 0x45, 0xDF, 0xCA, 0xBA, 0x1E, 0x9B}};
    qzSynchronize() = default;
    qzSynchronize(const qzSynchronize&) = delete;
    qzSynchronize& operator=(const qzSynchronize&) = delete;
    virtual const char* GetSynchronizeId() { return qzGuidText<kId>(); }
    virtual ~qzSynchronize() { qzSafeRelease(sync_); }

    // Takes a reference to the new object and releases the old one; null turns locking off.
    void SetSyncObject(qzXSyncObject* sync);
    qzXSyncObject* GetSyncObject() const { return sync_; }

protected:
    // Holds the sync object's lock for a scope, when one is set.
    class Scope : public qzLockScope {
    public:
        explicit Scope(qzSynchronize& owner) : qzLockScope(owner.sync_) {}
    };

private:
    qzXSyncObject* sync_ = nullptr;
};

// Creation functions: the object with count 1 through the allocator hook, null when that fails. The
// system object of a mutex, event or semaphore is made later by its Create.
qzMutex* qzCreateMutex(int line, const char* file);
qzEvent* qzCreateEvent(int line, const char* file);
qzSemaphore* qzCreateSemaphore(int line, const char* file);
qzCriticalSection* qzCreateCriticalSection(int line, const char* file);

// Unlock and Release of a held sync object (a scope guard's step); nothing for null.
void qzUnlockAndRelease(qzXSyncObject*& object);

// The lock loop. Belongs to one thread. Invariants: an object is held only after a wait that
// returned WAIT_OBJECT_0 for it (one reference taken); Unlock and the destructor give it back
// (unlocking it first when unlock-on-release is set and the object can be unlocked). An abort ends
// the wait without holding anything. Derived classes decide with the hooks whether an expired
// wait slice ends the loop (the base waits again).
class qzSyncLock2 {
public:
    explicit qzSyncLock2(bool unlockOnRelease = true) : unlockOnRelease_(unlockOnRelease) {}
    qzSyncLock2(const qzSyncLock2&) = delete;
    qzSyncLock2& operator=(const qzSyncLock2&) = delete;
    virtual ~qzSyncLock2();

    // Waits for `object` and `abort` (either may end the wait; index 0 is the object). Nothing for a
    // null object; with a null abort object it waits on the object alone.
    virtual void LockOrAbort(qzXWaitableObject* object, qzXWaitableObject* abort, DWORD milliseconds);
    virtual void Lock(qzXWaitableObject* object, DWORD milliseconds);
    virtual void Unlock();

    bool IsHeld() const { return held_ != nullptr; }
    qzXWaitableObject* Held() const { return held_; }
    DWORD LastWaitResult() const { return lastResult_; }
    bool IsAbandoned() const { return lastResult_ >= WAIT_ABANDONED && lastResult_ < WAIT_ABANDONED + handleCount_; }
    void SetUnlockOnRelease(bool on) { unlockOnRelease_ = on; }

protected:
    virtual void OnAcquired() { StopWaiting(); }
    virtual void OnTimeout() {}
    virtual void OnAbandoned() { StopWaiting(); }
    virtual void OnFailed() { StopWaiting(); }
    void StopWaiting() { keepWaiting_ = false; }

private:
    void Loop(qzXWaitableObject* object, qzXWaitableObject* abort, DWORD milliseconds, DWORD handleCount);

    qzXWaitableObject* held_ = nullptr;
    bool unlockOnRelease_;
    bool keepWaiting_ = false;
    DWORD handleCount_ = 1;
    DWORD lastResult_ = WAIT_FAILED;
};

}  // namespace libqz
