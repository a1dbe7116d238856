/*
 * Wraps waitable system objects and a critical section as reference-counted lock objects, and adds
 * a scoped lock that can also wait on an abort object. A mutex, event or semaphore works only
 * after its Create has stored a handle, which happens at most once; before that, operations report
 * failure and waits give WAIT_FAILED. Waits on one or two objects go through one helper that keeps
 * result indexes stable, and qzSyncLock2 builds its retry loop on that. qzSyncLock2 holds a
 * reference to what it acquired until Unlock.
 */
#include "libqz/qzSync.h"

#include <array>

#include "libqz/qzRefPtr.h"

namespace libqz {

// ---- qzKernelObject

bool qzKernelObject::SetHandleOnce(std::shared_ptr<platform::Waitable> handle)
{
    // Serialises competing Create calls. The loser gets false and its new handle is dropped, while
    // the first one stays in place; after a failed creation owner_ is still empty, so Create may
    // be tried again.
    std::lock_guard lk(createLock_);
    if (owner_)
        return false;
    if (!handle) {
        lastError_.store(ERROR_INVALID_HANDLE, std::memory_order_release);
        return false;
    }
    owner_ = std::move(handle);
    lastError_.store(ERROR_SUCCESS, std::memory_order_release);
    // Stored last with release order, so a thread that reads the pointer with acquire order also
    // sees the finished object behind it.
    raw_.store(owner_.get(), std::memory_order_release);
    return true;
}

DWORD qzKernelObject::Wait(DWORD milliseconds)
{
    HANDLE h = GetHandle();
    return h ? platform::WaitOne(h, milliseconds) : WAIT_FAILED;
}

namespace {

using WaitFn = DWORD (*)(std::span<platform::Waitable* const>, DWORD);

// Index 0 stands for object and index 1 for second, whichever of them is present. A null object or
// one without a handle is left out of the wait; with neither usable the result is WAIT_FAILED at
// once, without waiting.
DWORD WaitEitherWith(WaitFn wait, qzXWaitableObject* object, qzXWaitableObject* second, DWORD milliseconds)
{
    // Both objects stay referenced for the length of the wait.
    const qzRefPtr<qzXWaitableObject> heldObject = qzShare(object);
    const qzRefPtr<qzXWaitableObject> heldSecond = qzShare(second);
    HANDLE first = object ? object->GetHandle() : nullptr;
    HANDLE other = second ? second->GetHandle() : nullptr;
    DWORD result;
    if (first && other) {
        const std::array<HANDLE, 2> handles{first, other};
        result = wait(handles, milliseconds);
    } else if (first) {
        result = wait(std::span<HANDLE const>(&first, 1), milliseconds);
    } else if (other) {
        // Keep the second object at index 1, so the caller reads the result as it would with both.
        result = wait(std::span<HANDLE const>(&other, 1), milliseconds);
        // Only success is moved to index 1; a timeout or failure passes through as it is.
        if (result == WAIT_OBJECT_0)
            result = WAIT_OBJECT_0 + 1;
    } else {
        result = WAIT_FAILED;
    }
    return result;
}

}  // namespace

DWORD qzKernelObject::WaitEither(qzXWaitableObject* object, qzXWaitableObject* second, DWORD milliseconds)
{
    return WaitEitherWith(&platform::WaitAny, object, second, milliseconds);
}

DWORD qzKernelObject::WaitEitherPumpingEvents(qzXWaitableObject* object, qzXWaitableObject* second, DWORD milliseconds)
{
    return WaitEitherWith(&platform::WaitAnyPumpingEvents, object, second, milliseconds);
}

// Each cast picks the base whose address the caller will use, because the bases of one object can
// lie at different addresses and void* loses the type. lockable is null for a class that offers no
// qzXSyncObject. Success adds one reference for the caller; an unknown id leaves *out untouched.
HRESULT qzKernelObject::QueryKernelObject(const qzGuid& classId, qzXSyncObject* lockable, const qzGuid& id, void** out)
{
    if (!out)
        return E_POINTER;
    if (id == classId) {
        *out = static_cast<qzObject*>(this);
    } else if (lockable && id == qzXSyncObject::kId) {
        *out = lockable;
    } else if (id == qzKernelObject::kId) {
        *out = static_cast<qzKernelObject*>(this);
    } else if (id == qzXWaitableObject::kId || id == qzXUnknown::kId) {
        *out = static_cast<qzXWaitableObject*>(this);
    } else if (id == qzObject::kId) {
        *out = static_cast<qzObject*>(this);
    } else {
        return E_NOINTERFACE;
    }
    qzObject::AddRef();
    return S_OK;
}

// ---- qzMutex

bool qzMutex::Create()
{
    return SetHandleOnce(platform::Mutex::Make());
}

// Any result but WAIT_OBJECT_0 gives false, including the WAIT_FAILED of a mutex that was never
// created; the caller must then not treat it as locked.
bool qzMutex::Lock()
{
    return Wait(INFINITE) == WAIT_OBJECT_0;
}

bool qzMutex::Unlock()
{
    auto* m = HandleAs<platform::Mutex>();
    return m && m->Unlock();
}

// ---- qzEvent

bool qzEvent::Create(bool manualReset, bool initialState)
{
    return SetHandleOnce(platform::Event::Make(manualReset, initialState));
}

bool qzEvent::Set()
{
    auto* e = HandleAs<platform::Event>();
    if (!e)
        return false;
    e->Set();
    return true;
}

bool qzEvent::Reset()
{
    auto* e = HandleAs<platform::Event>();
    if (!e)
        return false;
    e->Reset();
    return true;
}

// False can mean either not set or not created.
bool qzEvent::IsSet()
{
    auto* e = HandleAs<platform::Event>();
    return e && e->IsSet();
}

// ---- qzSemaphore

bool qzSemaphore::Create()
{
    return SetHandleOnce(platform::Semaphore::Make(0, kMaximum));
}

bool qzSemaphore::Lock()
{
    return Wait(INFINITE) == WAIT_OBJECT_0;
}

bool qzSemaphore::ReleaseSemaphore(int32_t n, int32_t* previous)
{
    auto* s = HandleAs<platform::Semaphore>();
    return s && s->Release(n, previous);
}

// The value may be outdated as soon as it is returned, and 0 also stands for a semaphore without a
// handle.
int32_t qzSemaphore::Count()
{
    auto* s = HandleAs<platform::Semaphore>();
    return s ? s->Count() : 0;
}

// ---- qzCriticalSection

bool qzCriticalSection::Lock()
{
    m_.lock();
    owner_.store(platform::CurrentThreadId(), std::memory_order_relaxed);
    ++depth_;
    return true;
}

bool qzCriticalSection::TryLock()
{
    if (!m_.try_lock())
        return false;
    owner_.store(platform::CurrentThreadId(), std::memory_order_relaxed);
    ++depth_;
    return true;
}

bool qzCriticalSection::Unlock()
{
    // Only the owner can read its own id here; any other thread sees a different value.
    if (owner_.load(std::memory_order_relaxed) != platform::CurrentThreadId())
        return false;
    // After two Locks the first Unlock leaves depth_ at 1 and the owner in place. The owner is
    // cleared before m_ is released: afterwards another thread may already have stored its id, and
    // a late 0 would make that thread's Unlock fail.
    if (--depth_ == 0)
        owner_.store(0, std::memory_order_relaxed);
    m_.unlock();
    return true;
}

// ---- qzSynchronize

void qzSynchronize::SetSyncObject(qzXSyncObject* sync)
{
    // The new reference is taken before the old one is dropped, so setting the same object again
    // cannot free it in between. Null just clears the member.
    if (sync)
        sync->AddRef();
    qzXSyncObject* old = sync_;
    sync_ = sync;
    qzSafeRelease(old);
}

// ---- creation

qzMutex* qzCreateMutex(int line, const char* file)
{
    return qzCreateInstance<qzMutex>(file, line);
}

qzEvent* qzCreateEvent(int line, const char* file)
{
    return qzCreateInstance<qzEvent>(file, line);
}

qzSemaphore* qzCreateSemaphore(int line, const char* file)
{
    return qzCreateInstance<qzSemaphore>(file, line);
}

qzCriticalSection* qzCreateCriticalSection(int line, const char* file)
{
    return qzCreateInstance<qzCriticalSection>(file, line);
}

// Unlocks first, because the release may free the object. The caller must hold the lock; the
// result of Unlock is not checked.
void qzUnlockAndRelease(qzXSyncObject*& object)
{
    if (!object)
        return;
    object->Unlock();
    qzSafeRelease(object);
}

// ---- qzSyncLock2

qzSyncLock2::~qzSyncLock2()
{
    // The qualified name states that this class's own Unlock runs here, never an override from a
    // derived class.
    qzSyncLock2::Unlock();
}

void qzSyncLock2::Lock(qzXWaitableObject* object, DWORD milliseconds)
{
    Loop(object, nullptr, milliseconds, 1);
}

void qzSyncLock2::LockOrAbort(qzXWaitableObject* object, qzXWaitableObject* abort, DWORD milliseconds)
{
    Loop(object, abort, milliseconds, 2);
}

// Ends when the object is held or keepWaiting_ has been cleared. A timeout or failure that leaves
// keepWaiting_ set starts another wait with the full milliseconds, so the limit applies to each
// round and not to the whole call. A null object returns at once and leaves lastResult_ as it was.
void qzSyncLock2::Loop(qzXWaitableObject* object, qzXWaitableObject* abort, DWORD milliseconds, DWORD handleCount)
{
    if (!object)
        return;
    handleCount_ = handleCount;
    // Set afresh on each call, as an earlier one may have ended by clearing it.
    keepWaiting_ = true;
    do {
        lastResult_ = qzKernelObject::WaitEither(object, abort, milliseconds);
        if (lastResult_ == WAIT_OBJECT_0) {
            held_ = object;
            // Keeps the object alive until Unlock, even if the caller drops its own reference
            // meanwhile.
            held_->AddRef();
            // Runs with held_ already set, so the hook sees the lock as taken.
            OnAcquired();
        } else if (lastResult_ > WAIT_OBJECT_0 && lastResult_ < WAIT_OBJECT_0 + handleCount_) {
            // The abort object ended the wait: nothing was taken, so nothing is held.
            StopWaiting();
        } else if (lastResult_ == WAIT_TIMEOUT) {
            OnTimeout();
        }
        if (IsAbandoned())
            OnAbandoned();
        if (lastResult_ == WAIT_FAILED)
            OnFailed();
    } while (keepWaiting_ && !held_);
}

void qzSyncLock2::Unlock()
{
    if (!held_)
        return;
    // Without unlockOnRelease_ the reference is dropped but the object stays locked. An object
    // that does not answer for qzXSyncObject has no Unlock to call and is only released.
    if (unlockOnRelease_) {
        if (qzRefPtr<qzXSyncObject> sync = qzQueryInterface<qzXSyncObject>(held_))
            sync->Unlock();
    }
    qzSafeRelease(held_);
}

}  // namespace libqz
