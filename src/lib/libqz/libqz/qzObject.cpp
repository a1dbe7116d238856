/*
 * Keeps the process-wide allocator hook and sends allocation and release through it, or to malloc
 * and free when none is installed. It also ends the life of counted objects: the Release that
 * brings the count to 0 calls DeleteThis, and Destroy runs the destructors and then hands back the
 * memory.
 */
#include "libqz/qzObject.h"

#include <cstdlib>

namespace libqz {

namespace {

std::atomic<qzXMalloc*> g_hook{nullptr};

// Releases the installed hook when the program's static objects are destroyed.
struct HookHolder {
    ~HookHolder() { qzSetAllocatorHook(nullptr); }
} g_hookHolder;

}  // namespace

std::string qzGuidToText(const qzGuid& g)
{
    const auto text = guid_detail::MakeText(g);
    return std::string(text.data());
}

void qzSetAllocatorHook(qzXMalloc* hook)
{
    // The reference is taken before the exchange, so that installing the hook already in place
    // cannot drop its count to 0.
    if (hook)
        hook->AddRef();
    qzXMalloc* old = g_hook.exchange(hook, std::memory_order_acq_rel);
    if (old)
        old->Release();
}

qzXMalloc* qzGetAllocatorHook()
{
    return g_hook.load(std::memory_order_acquire);
}

void* qzAlloc(size_t size, const char* file, int line)
{
    if (qzXMalloc* hook = qzGetAllocatorHook())
        return hook->Alloc(size, file, line);
    return std::malloc(size);
}

void* qzAlloc(size_t size)
{
    if (qzXMalloc* hook = qzGetAllocatorHook())
        return hook->Alloc(size);
    return std::malloc(size);
}

void qzFree(void* p)
{
    if (!p)
        return;
    if (qzXMalloc* hook = qzGetAllocatorHook())
        hook->Free(p);
    else
        std::free(p);
}

int32_t qzObject::Release()
{
    const int32_t n = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (n == 0)
        DeleteThis();
    return n;
}

HRESULT qzObject::QueryInterface(const qzGuid& id, void** out)
{
    if (!out)
        return E_POINTER;
    if (id != kId)
        return E_NOINTERFACE;
    *out = static_cast<qzObject*>(this);
    qzObject::AddRef();
    return S_OK;
}

void qzObject::Destroy(int flags)
{
    // The address and the release function are fetched while the object is still whole, since both
    // depend on its dynamic type, which the destructors take apart.
    void* mem = dynamic_cast<void*>(this);  // start of the most derived object
    const MemoryRelease release = GetMemoryRelease();
    this->~qzObject();
    if (flags & 1)
        release(mem);
}

}  // namespace libqz
