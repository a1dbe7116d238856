#pragma once
// The implementation side of the component object model: the allocator hook, qzObject and the
// templates that join an implementation to its interface.
//
// qzObject invariants: the count is 1 after construction (the creator's reference), changes
// atomically, and the Release that brings it to 0 destroys the whole object (most derived class
// first) and returns its memory through qzFree. Component objects are therefore only made through
// qzCreateInstance / QZ_NEW, never on the stack or with plain new.
//
// A kind of object made by the hundred thousand may keep its memory itself: when the class (or a
// base) declares `static void* qzAllocObject(size_t size, const char* file, int line)` and
// `static void qzFreeObject(void* mem)`, its objects are allocated by the one and freed by the other
// instead of qzAlloc and qzFree. Only where the memory comes from changes: counts, destruction and
// its order stay as above.
//
// QueryInterface order of a concrete class (qzObjectRoot): its class identifier (answered with the
// object start), its interface chain from the most derived interface to qzXUnknown, then qzObject.

#include <atomic>
#include <concepts>
#include <cstddef>
#include <new>
#include <utility>

#include "libqz/qzUnknown.h"

namespace libqz {

// ---- Allocator hook

// Allocator interface. Invariant: memory from Alloc goes back through Free of the same allocator.
class qzXMalloc : public qzXUnknown {
public:
    static constexpr qzGuid kId{0x7E34B385, 0xC564, 0x4BF0, {0xA1, 0x62, 0x16, 0xB2, 0xBD, 0xDA, 0xB7, 0x74}};
    // The creation site's file and line; ignored unless an allocator wants them.
    virtual void* Alloc(size_t size, const char* file, int line) { return Alloc(size); }
    virtual void* Alloc(size_t size) = 0;
    virtual void Free(void* p) = 0;
    QZ_INTERFACE_QUERY(qzXMalloc, qzXUnknown)
};

// Installs (or with null removes) the process-wide allocator hook; takes one reference to the new
// hook and releases the old one. Memory allocated through a hook must be freed while that hook is
// installed, so a hook is installed before and removed after everything it served (tests).
void qzSetAllocatorHook(qzXMalloc* hook);
qzXMalloc* qzGetAllocatorHook();  // no reference added

// Allocation at a creation site: the hook's Alloc(size, file, line), else malloc.
void* qzAlloc(size_t size, const char* file, int line);
// Allocation without a creation site (value bodies, buffers, count records).
void* qzAlloc(size_t size);
// Nothing for null; else the hook's Free, else free.
void qzFree(void* p);

// ---- Objects

class qzObject : public qzXUnknown {
public:
    static constexpr qzGuid kId{0xB8506554, 0xC57E, 0x4BBD, {0xB7, 0x23, 0x3E, 0x94, 0xD2, 0xC6, 0xF1, 0x24}};

    qzObject() = default;
    qzObject(const qzObject&) = delete;
    qzObject& operator=(const qzObject&) = delete;

    const char* GetInterfaceId() override { return qzGuidText<kId>(); }
    int32_t AddRef() override { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
    int32_t Release() override;
    // Answers only the qzObject identifier, with the object itself.
    HRESULT QueryInterface(const qzGuid& id, void** out) override;

    // Runs the destructors; with bit 0 of flags also returns the memory (through qzFree, or the
    // class's own qzFreeObject).
    void Destroy(int flags);
    void DeleteThis() { Destroy(1); }

    int32_t RefCount() const { return count_.load(std::memory_order_acquire); }

protected:
    ~qzObject() override = default;
    using MemoryRelease = void (*)(void* mem);
    // How this object's memory goes back; asked before the destructors run.
    virtual MemoryRelease GetMemoryRelease() const { return &qzFree; }

private:
    std::atomic<int32_t> count_{1};
};

// Whether T (or a base) keeps its objects' memory itself (see above).
// clang-format off
template <class T>
concept qzKeepsObjectMemory = requires(size_t size, const char* file, int line, void* mem) {
    { T::qzAllocObject(size, file, line) } -> std::same_as<void*>;
    T::qzFreeObject(mem);
};
// clang-format on

// Joins qzObject (first) and an interface or interface-implementing class I (second). AddRef and
// Release of both parts use the object's one count. GetInterfaceId and QueryInterface of the I part
// stay those of I until a qzObjectRoot closes the class.
template <class I>
class qzObjectRootHelper : public qzObject, public I {
public:
    template <class... A>
    explicit qzObjectRootHelper(A&&... args) : I(std::forward<A>(args)...)
    {
    }
    int32_t AddRef() override { return qzObject::AddRef(); }
    int32_t Release() override { return qzObject::Release(); }

protected:
    ~qzObjectRootHelper() override = default;
    MemoryRelease GetMemoryRelease() const override
    {
        if constexpr (qzKeepsObjectMemory<I>) return &I::qzFreeObject;
        else return qzObject::GetMemoryRelease();
    }
};

// The root of a concrete class Impl, which declares its class identifier as Impl::kId.
template <class Impl, class I>
class qzObjectRoot : public qzObjectRootHelper<I> {
public:
    using qzObjectRootHelper<I>::qzObjectRootHelper;

    const char* GetInterfaceId() override { return qzGuidText<Impl::kId>(); }
    HRESULT QueryInterface(const qzGuid& id, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (id == Impl::kId) {
            *out = static_cast<qzObject*>(this);
            qzObject::AddRef();
            return S_OK;
        }
        if (I::QueryInterface(id, out) == S_OK)
            return S_OK;
        return qzObject::QueryInterface(id, out);
    }

protected:
    ~qzObjectRoot() override = default;
};

// Allocates a component object through the allocator hook with its creation site and constructs it
// (count 1). Null when the allocation fails; a throwing constructor gives the memory back.
template <class T, class... A>
T* qzCreateInstance(const char* file, int line, A&&... args)
{
    static_assert(alignof(T) <= alignof(std::max_align_t), "over-aligned component object");
    void* mem;
    if constexpr (qzKeepsObjectMemory<T>)
        mem = T::qzAllocObject(sizeof(T), file, line);
    else
        mem = qzAlloc(sizeof(T), file, line);
    if (!mem)
        return nullptr;
    try {
        return ::new (mem) T(std::forward<A>(args)...);
    } catch (...) {
        if constexpr (qzKeepsObjectMemory<T>)
            T::qzFreeObject(mem);
        else
            qzFree(mem);
        throw;
    }
}

#define QZ_NEW(T, ...) ::libqz::qzCreateInstance<T>(__FILE__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

// Releases a held interface pointer and clears it; nothing for null.
template <class T>
void qzSafeRelease(T*& p)
{
    if (p) {
        T* held = p;
        p = nullptr;
        held->Release();
    }
}

// Releases without clearing (unwinding steps that drop the pointer anyway).
template <class T>
void qzReleaseInterfaceThunk(T*& p)
{
    if (p)
        p->Release();
}

// Releases and clears like qzSafeRelease and returns the count Release left (0 for null).
template <class T>
int32_t qzSafeReleaseCount(T*& p)
{
    if (!p)
        return 0;
    T* held = p;
    p = nullptr;
    return held->Release();
}

}  // namespace libqz
