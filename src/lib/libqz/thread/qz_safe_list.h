#pragma once
// The producer-consumer queue: a FIFO under a critical section, with a semaphore that counts the
// queued elements so a consumer can sleep until an element, a time-out or an abort object.
//
// Invariants:
// - The semaphore count equals the number of queued elements, apart from the moment between a
//   consumer's successful wait and its taking the element under the lock. Clear gives back one count
//   per element it drops, so it keeps this invariant too.
// - Nodes taken from the element list go to the tail of the free-node list and are reused by later
//   pushes, so a steady flow allocates nothing after warm-up. Nodes are freed only by Clear.
// - The lock is held only for list work, never during a wait; values are copied out under it.
// - With an abort object, a signalled abort wins over a ready element and leaves the elements queued.

#include <atomic>
#include <cstddef>
#include <new>
#include <utility>

#include "libqz/qzSync.h"

namespace libqz {

template <class T>
class qz_safe_list {
public:
    qz_safe_list()
        : lock_(qzCreateCriticalSection(__LINE__, __FILE__)), counter_(qzCreateSemaphore(__LINE__, __FILE__))
    {
        if (counter_)
            counter_->Create();
    }
    ~qz_safe_list()
    {
        Clear();
        qzSafeRelease(counter_);
        qzSafeRelease(lock_);
    }
    qz_safe_list(const qz_safe_list&) = delete;
    qz_safe_list& operator=(const qz_safe_list&) = delete;

    // Appends a copy of the value; false (nothing changed) when no node can be allocated.
    bool Push(const T& value)
    {
        {
            Guard g(lock_);
            DataNode* node = NewNode(value);
            if (!node)
                return false;
            LinkBefore(&elements_, node);
        }
        if (counter_)
            counter_->ReleaseSemaphore(1);
        return true;
    }

    // Takes the head element without waiting.
    bool TryPop(T& out)
    {
        const DWORD r = counter_ ? counter_->Wait(0) : WAIT_FAILED;
        lastWait_.store(r, std::memory_order_relaxed);
        return r == WAIT_OBJECT_0 && TakeHead(out);
    }

    // Waits up to `milliseconds` for an element, or for `abort` (checked first) when given. False on
    // time-out, abort or failed wait; LastWaitResult tells which (with an abort object 0 is the abort).
    bool Pop(T& out, DWORD milliseconds, qzXWaitableObject* abort = nullptr)
    {
        DWORD r;
        bool counted;
        if (abort) {
            r = qzKernelObject::WaitEither(abort, counter_, milliseconds);
            counted = r == WAIT_OBJECT_0 + 1;
        } else {
            r = counter_ ? counter_->Wait(milliseconds) : WAIT_FAILED;
            counted = r == WAIT_OBJECT_0;
        }
        lastWait_.store(r, std::memory_order_relaxed);
        return counted && TakeHead(out);
    }

    // Removes the first (oldest) element equal to the value.
    bool Remove(const T& value)
    {
        if (!counter_ || counter_->Wait(0) != WAIT_OBJECT_0)
            return false;
        {
            Guard g(lock_);
            for (ListNode* n = elements_.next; n != &elements_; n = n->next) {
                if (static_cast<DataNode*>(n)->value == value) {
                    Unlink(n);
                    LinkBefore(&free_, n);
                    return true;
                }
            }
        }
        counter_->ReleaseSemaphore(1);  // give back the count taken above
        return false;
    }

    // Frees every node; the counts of the dropped elements are taken back.
    void Clear()
    {
        Guard g(lock_);
        const size_t dropped = FreeAll(&elements_);
        FreeAll(&free_);
        for (size_t i = 0; counter_ && i < dropped; ++i)
            if (counter_->Wait(0) != WAIT_OBJECT_0)
                break;  // a consumer already took this count and will find the list empty
    }

    DWORD LastWaitResult() const { return lastWait_.load(std::memory_order_relaxed); }

    size_t Count() const
    {
        Guard g(lock_);
        size_t n = 0;
        for (const ListNode* p = elements_.next; p != &elements_; p = p->next)
            ++n;
        return n;
    }

private:
    struct ListNode {
        ListNode* next = this;
        ListNode* prev = this;
    };
    struct DataNode : ListNode {
        explicit DataNode(const T& v) : value(v) {}
        T value;
    };

    // The lock for one list operation (a critical section is a sync object).
    class Guard : public qzLockScope {
    public:
        explicit Guard(qzCriticalSection* cs) : qzLockScope(cs) {}
    };

    static void Unlink(ListNode* n)
    {
        n->prev->next = n->next;
        n->next->prev = n->prev;
        n->next = n->prev = n;
    }
    static void LinkBefore(ListNode* at, ListNode* n)
    {
        n->prev = at->prev;
        n->next = at;
        at->prev->next = n;
        at->prev = n;
    }

    // A node holding the value: the oldest freed node, else a new one. Under the lock.
    DataNode* NewNode(const T& value)
    {
        if (free_.next != &free_) {
            auto* node = static_cast<DataNode*>(free_.next);
            Unlink(node);
            node->value = value;
            return node;
        }
        void* mem = qzAlloc(sizeof(DataNode), __FILE__, __LINE__);
        if (!mem)
            return nullptr;
        try {
            return ::new (mem) DataNode(value);
        } catch (...) {
            qzFree(mem);
            throw;
        }
    }

    bool TakeHead(T& out)
    {
        Guard g(lock_);
        if (elements_.next == &elements_)
            return false;
        auto* node = static_cast<DataNode*>(elements_.next);
        Unlink(node);
        out = std::move(node->value);
        LinkBefore(&free_, node);
        return true;
    }

    static size_t FreeAll(ListNode* sentinel)
    {
        size_t n = 0;
        while (sentinel->next != sentinel) {
            auto* node = static_cast<DataNode*>(sentinel->next);
            Unlink(node);
            node->~DataNode();
            qzFree(node);
            ++n;
        }
        return n;
    }

    ListNode elements_;
    ListNode free_;
    qzCriticalSection* lock_;
    qzSemaphore* counter_;
    std::atomic<DWORD> lastWait_{WAIT_OBJECT_0};
};

}  // namespace libqz
