#pragma once
// The library's own shared pointer, for settings records (qzSharedPtr, pointee deleted) and
// character buffers (qzSharedArray, pointee freed through qzFree).
//
// Invariants:
// - An empty pointer holds two nulls; a non-empty one holds the pointee and a count record made
//   through the allocator hook. The pointee goes (by the policy) with the last reference.
// - The count is atomic: records are copied under locks and released outside them on other
//   threads. One pointer object itself still belongs to one thread at a time.
// - Reset to the pointer already held changes nothing; otherwise the new record is made before the
//   old one is released. When a record cannot be allocated the pointer stays empty and the raw
//   pointer is not owned.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "libqz/qzObject.h"

namespace libqz {

namespace qzPolicy {
// Destroys the pointee with delete (records made with new).
struct Deleter {
    template <class T>
    static void Dispose(T* p)
    {
        delete p;
    }
};
// Frees the pointee through qzFree (buffers from qzAlloc).
struct CoreMemFree {
    template <class T>
    static void Dispose(T* p)
    {
        qzFree(const_cast<void*>(static_cast<const void*>(p)));
    }
};
}  // namespace qzPolicy

class SharedCountBase {
public:
    explicit SharedCountBase(void* p) : ptr_(p) {}
    SharedCountBase(const SharedCountBase&) = delete;
    SharedCountBase& operator=(const SharedCountBase&) = delete;
    virtual ~SharedCountBase() = default;
    // Frees the pointee by the policy, then the record itself.
    virtual void Dispose() = 0;

    void AddRef() { count_.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1)
            Dispose();
    }
    int32_t UseCount() const { return count_.load(std::memory_order_acquire); }

protected:
    void* ptr_;

private:
    std::atomic<int32_t> count_{1};
};

template <class P, class Policy>
class SharedCountImpl final : public SharedCountBase {
public:
    using SharedCountBase::SharedCountBase;
    void Dispose() override
    {
        Policy::Dispose(static_cast<P*>(ptr_));
        void* mem = this;
        this->~SharedCountImpl();
        qzFree(mem);
    }
};

template <class T, class Policy = qzPolicy::Deleter>
class qzSharedPtr {
public:
    qzSharedPtr() noexcept = default;
    explicit qzSharedPtr(T* p) { Adopt(p); }
    qzSharedPtr(const qzSharedPtr& o) noexcept : p_(o.p_), c_(o.c_)
    {
        if (c_)
            c_->AddRef();
    }
    qzSharedPtr(qzSharedPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)), c_(std::exchange(o.c_, nullptr)) {}
    qzSharedPtr& operator=(const qzSharedPtr& o) noexcept
    {
        qzSharedPtr(o).Swap(*this);
        return *this;
    }
    qzSharedPtr& operator=(qzSharedPtr&& o) noexcept
    {
        qzSharedPtr(std::move(o)).Swap(*this);
        return *this;
    }
    ~qzSharedPtr() { Drop(); }

    // Takes ownership of p (null empties the pointer); the same pointer again changes nothing.
    void Reset(T* p = nullptr)
    {
        if (p == p_)
            return;
        qzSharedPtr fresh(p);  // made first, then the old record goes
        fresh.Swap(*this);
    }

    T* get() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    T* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    int32_t use_count() const noexcept { return c_ ? c_->UseCount() : 0; }
    void Swap(qzSharedPtr& o) noexcept
    {
        std::swap(p_, o.p_);
        std::swap(c_, o.c_);
    }

private:
    void Adopt(T* p)
    {
        if (!p)
            return;
        using Record = SharedCountImpl<T, Policy>;
        void* mem = qzAlloc(sizeof(Record));
        if (!mem)
            return;
        c_ = ::new (mem) Record(const_cast<void*>(static_cast<const void*>(p)));
        p_ = p;
    }
    void Drop() noexcept
    {
        if (c_)
            c_->Release();
        p_ = nullptr;
        c_ = nullptr;
    }

    T* p_ = nullptr;
    SharedCountBase* c_ = nullptr;
};

// A shared buffer of T allocated through qzAlloc and freed through qzFree.
template <class T>
class qzSharedArray : public qzSharedPtr<T, qzPolicy::CoreMemFree> {
public:
    using qzSharedPtr<T, qzPolicy::CoreMemFree>::qzSharedPtr;
    T& operator[](size_t i) const noexcept { return this->get()[i]; }
};

}  // namespace libqz
