#pragma once
// A move-only holder of one reference to a counted object (anything with AddRef and Release), so no
// exit path has to give the reference back by hand.
//
// Invariants:
// - A holder owns exactly one reference to what get() shows, or holds null. Its destructor, Reset
//   and assignment release that reference; nothing else does.
// - Constructing from a raw pointer (or qzAdopt) adopts the reference the caller already has (the
//   creator's one from QZ_NEW, or the one a getter added); qzShare adds a reference of its own.
// - Holders are not copied implicitly: Copy() makes a second holder with an added reference.
// - Detach() hands the reference on without releasing it (an out parameter, a container of raw
//   pointers); the holder is null afterwards.
// - Self-move and Reset to the held pointer keep the object alive: the new reference is taken before
//   the old one is released.

#include <cstddef>
#include <mutex>
#include <type_traits>
#include <utility>

#include "libqz/qzUnknown.h"

namespace libqz {

template <class T>
class qzRefPtr {
public:
    qzRefPtr() noexcept = default;
    qzRefPtr(std::nullptr_t) noexcept {}
    // Adopts the reference the caller holds.
    explicit qzRefPtr(T* p) noexcept : p_(p) {}
    qzRefPtr(qzRefPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    // clang-format off
    template <class U>
        requires std::is_convertible_v<U*, T*>
    qzRefPtr(qzRefPtr<U>&& o) noexcept : p_(o.Detach())
    // clang-format on
    {
    }
    qzRefPtr(const qzRefPtr&) = delete;
    qzRefPtr& operator=(const qzRefPtr&) = delete;
    qzRefPtr& operator=(qzRefPtr&& o) noexcept
    {
        qzRefPtr(std::move(o)).Swap(*this);
        return *this;
    }
    // clang-format off
    template <class U>
        requires std::is_convertible_v<U*, T*>
    qzRefPtr& operator=(qzRefPtr<U>&& o) noexcept
    // clang-format on
    {
        qzRefPtr(std::move(o)).Swap(*this);
        return *this;
    }
    qzRefPtr& operator=(std::nullptr_t) noexcept
    {
        Reset();
        return *this;
    }
    ~qzRefPtr()
    {
        if (p_) p_->Release();
    }

    // A second holder of the same object, with an added reference.
    qzRefPtr Copy() const noexcept
    {
        if (p_) p_->AddRef();
        return qzRefPtr(p_);
    }

    // Adopts p's reference and releases the one held before (after taking the new one).
    void Reset(T* p = nullptr) noexcept { qzRefPtr(p).Swap(*this); }
    // Gives the reference up to the caller without releasing it.
    [[nodiscard]] T* Detach() noexcept { return std::exchange(p_, nullptr); }
    // Releases what is held and gives the slot to a call that stores a new reference there.
    T** Receive() noexcept
    {
        Reset();
        return &p_;
    }

    T* get() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    T* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    void Swap(qzRefPtr& o) noexcept { std::swap(p_, o.p_); }

    friend bool operator==(const qzRefPtr& a, const qzRefPtr& b) noexcept { return a.p_ == b.p_; }
    friend bool operator==(const qzRefPtr& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }

private:
    T* p_ = nullptr;
};

// A holder that adopts the reference the caller has to p (a getter's or a creator's).
template <class T>
[[nodiscard]] qzRefPtr<T> qzAdopt(T* p) noexcept
{
    return qzRefPtr<T>(p);
}

// A holder with a reference of its own to p, which the caller keeps holding.
template <class T>
[[nodiscard]] qzRefPtr<T> qzShare(T* p) noexcept
{
    if (p) p->AddRef();
    return qzRefPtr<T>(p);
}

// The interface I of object (one reference of the caller's own), or null when it has none.
template <class I, class T>
[[nodiscard]] qzRefPtr<I> qzQueryInterface(T* object, const qzGuid& id = I::kId)
{
    void* out = nullptr;
    if (!object || object->QueryInterface(id, &out) != S_OK || !out) return nullptr;
    return qzRefPtr<I>(static_cast<I*>(out));
}

// Stores `fresh` in `slot` while `lock` is held and returns what the slot held, so it is released
// (or first closed by the caller) after the lock is left: an object's last Release may take other
// locks. A discarded result is released as the call's statement ends.
template <class T, class Lock>
qzRefPtr<T> qzExchangeLocked(Lock& lock, qzRefPtr<T>& slot, std::type_identity_t<qzRefPtr<T>> fresh)
{
    {
        std::lock_guard guard(lock);
        slot.Swap(fresh);
    }
    return fresh;
}

// A reference of the caller's own to what `slot` holds, taken while `lock` is held.
template <class T, class Lock>
[[nodiscard]] qzRefPtr<T> qzCopyLocked(Lock& lock, const qzRefPtr<T>& slot)
{
    std::lock_guard guard(lock);
    return slot.Copy();
}

}  // namespace libqz
