#pragma once
// qz_partition_list: an ordered sequence for large, often edited lists.
//
// Elements live in blocks of 256 slots. Each block keeps a ring of used slots (in list order) and a
// ring of free slots; the used blocks form a ring in list order. Each element also sits in one
// doubly linked record chain in list order, so stepping is constant time. Inserting into a full
// block hands its last element to the front of the next block (a new one when that is full), so an
// insertion touches at most two blocks; position lookup skips whole blocks.
//
// Invariants: visiting the used slots block by block gives the list order, and the record chain
// gives the same order; no used block is empty; the count is the sum of the blocks' used counts.
// Spare blocks (kept by reset) are empty.
//
// Memory: block headers, slot arrays and records come from the node allocator (else the allocator
// hook or malloc), value storage from the value allocator (else the hook or malloc). An insertion
// whose record or value storage cannot be allocated fails and leaves the list unchanged.
//
// Not synchronised: the owner serialises all access.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "libqz/qzObject.h"

namespace libqz {

class qz_partition_list_exception : public std::runtime_error {
public:
    qz_partition_list_exception() : std::runtime_error("") {}
};

// The two allocators of a list: nodes (headers, slot arrays, records) and values.
template <class T>
class qz_allocator {
public:
    qz_allocator() = default;
    qz_allocator(const qz_allocator&) = delete;
    qz_allocator& operator=(const qz_allocator&) = delete;
    ~qz_allocator()
    {
        qzSafeRelease(node_);
        qzSafeRelease(value_);
    }

    void SetNodeAllocator(qzXMalloc* m) { Replace(node_, m); }
    void SetValueAllocator(qzXMalloc* m) { Replace(value_, m); }
    qzXMalloc* NodeAllocator() const { return node_; }
    qzXMalloc* ValueAllocator() const { return value_; }

    void* AllocNode(size_t size) { return node_ ? node_->Alloc(size) : qzAlloc(size); }
    void FreeNode(void* p)
    {
        if (node_) node_->Free(p);
        else qzFree(p);
    }
    void* AllocValue() { return value_ ? value_->Alloc(sizeof(T)) : qzAlloc(sizeof(T)); }
    void FreeValue(void* p)
    {
        if (value_) value_->Free(p);
        else qzFree(p);
    }

private:
    static void Replace(qzXMalloc*& held, qzXMalloc* m)
    {
        if (m) m->AddRef();
        qzSafeRelease(held);
        held = m;
    }
    qzXMalloc* node_ = nullptr;
    qzXMalloc* value_ = nullptr;
};

template <class T, class A = qz_allocator<T>>
class qz_partition_list {
public:
    static constexpr uint32_t kBlockSize = 256;

    struct Record;
    struct Slot {
        Record* record;
        Slot* next;
        Slot* prev;
    };
    // Made only for records without a node allocator: lets a holder see that its record is gone.
    struct Handle {
        Record* record;
        std::atomic<int32_t> refs;
    };
    struct Record {
        Handle* handle;
        Slot* slot;
        Record* next;
        Record* prev;
        T* value;
    };
    struct Block {
        uint32_t used;
        Slot* slots;
        Slot usedRing;
        Slot freeRing;
        Block* next;
        Block* prev;
    };

    qz_partition_list() : size_(0), blockSize_(kBlockSize)
    {
        InitRing(&blocks_);
        InitRing(&spare_);
    }
    qz_partition_list(const qz_partition_list&) = delete;
    qz_partition_list& operator=(const qz_partition_list&) = delete;
    ~qz_partition_list() { clear(); }

    void SetNodeAllocator(qzXMalloc* m) { alloc_.SetNodeAllocator(m); }
    void SetValueAllocator(qzXMalloc* m) { alloc_.SetValueAllocator(m); }

    uint32_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    Record* push_back(const T& value)
    {
        Block* last = blocks_.prev;
        if (last == &blocks_ || last->used >= blockSize_) {
            last = NewBlock();
            if (!last) return nullptr;
            LinkBlockAfter(last, blocks_.prev);
        }
        return InsertIntoBlock(last, last->used, value);
    }

    // Inserts before the element at pos; pos >= size() appends.
    Record* insert(uint32_t pos, const T& value)
    {
        uint32_t rel = 0;
        Block* block = FindBlock(pos, rel);
        if (!block) {
            block = NewBlock();
            if (!block) return nullptr;
            LinkBlockAfter(block, blocks_.prev);
            rel = 0;
        }
        return InsertIntoBlock(block, rel, value);
    }

    // Sorted insertion by cmp(new value, element) (<0, 0, >0): before every equal element.
    template <class Cmp>
    Record* insert(const T& value, Cmp cmp)
    {
        if (size_ == 0) return push_back(value);
        try {
            const uint32_t pos = LowerBound(value, cmp);
            if (pos < size_) {
                // Insert directly before the element now at pos, within its block.
                Record* at = this->at(pos);
                if (!at) return nullptr;
                Block* block = BlockOf(at->slot);
                if (!block) return nullptr;
                return InsertIntoBlock(block, IndexInBlock(block, at->slot), value);
            }
            return insert(pos, value);
        } catch (const qz_partition_list_exception&) {
            return nullptr;
        }
    }

    // Sorted lookup: the record of an element equal to value, or null.
    template <class Cmp>
    Record* find(const T& value, Cmp cmp) const
    {
        int64_t lo = 0, hi = static_cast<int64_t>(size_) - 1;
        while (lo <= hi) {
            const int64_t mid = (lo + hi) / 2;
            Record* r = at(static_cast<uint32_t>(mid));
            const int c = cmp(value, *r->value);
            if (c == 0) return r;
            if (c > 0) lo = mid + 1;
            else hi = mid - 1;
        }
        return nullptr;
    }

    Record* at(uint32_t pos) const
    {
        uint32_t rel = 0;
        Block* block = const_cast<qz_partition_list*>(this)->FindBlock(pos, rel);
        if (!block || rel >= block->used) return nullptr;
        Slot* s = block->usedRing.next;
        for (uint32_t i = 0; i < rel; ++i) s = s->next;
        return s->record;
    }

    bool erase_value(const T& value)
    {
        bool removed = false;
        Record* r = FirstRecord();
        while (r) {
            Record* next = r->next;
            if (*r->value == value) {
                erase(r->slot);
                removed = true;
            }
            r = next;
        }
        return removed;
    }

    void erase(Record* record)
    {
        if (record) erase(record->slot);
    }

    // A slot that belongs to no block changes nothing.
    void erase(Slot* slot)
    {
        Block* block = BlockOf(slot);
        if (!block) return;
        Record* r = slot->record;
        if (r->prev) r->prev->next = r->next;
        if (r->next) r->next->prev = r->prev;
        FreeRecord(r);
        slot->record = nullptr;
        Unlink(slot);
        LinkAfter(slot, &block->freeRing);
        --block->used;
        --size_;
        if (block->used == 0) {
            UnlinkBlock(block);
            FreeBlock(block);
        }
    }

    // Empties every block and keeps them as spares.
    void reset()
    {
        while (blocks_.next != &blocks_) {
            Block* b = blocks_.next;
            EmptyBlock(b);
            UnlinkBlock(b);
            LinkBlockAfter(b, &spare_);
        }
        size_ = 0;
    }

    void clear()
    {
        for (Block* ring : {&blocks_, &spare_}) {
            while (ring->next != ring) {
                Block* b = ring->next;
                EmptyBlock(b);
                UnlinkBlock(b);
                FreeBlock(b);
            }
        }
        size_ = 0;
    }

    Slot* FirstNode() const
    {
        return blocks_.next == &blocks_ ? nullptr : blocks_.next->usedRing.next;
    }
    Slot* LastNode() const
    {
        return blocks_.prev == &blocks_ ? nullptr : blocks_.prev->usedRing.prev;
    }
    Slot* NextNode(Slot* slot) const { return NextIn(BlockOf(slot), slot); }
    Slot* PrevNode(Slot* slot) const { return PrevIn(BlockOf(slot), slot); }
    Record* FirstRecord() const
    {
        Slot* s = FirstNode();
        return s ? s->record : nullptr;
    }

    // Validity handles: a holder keeps one with AcquireHandle and later releases it.
    static Handle* AcquireHandle(Record* r)
    {
        if (!r || !r->handle) return nullptr;
        r->handle->refs.fetch_add(1, std::memory_order_relaxed);
        return r->handle;
    }
    static void ReleaseHandle(Handle* h)
    {
        if (h && h->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            h->~Handle();
            qzFree(h);
        }
    }

    // The position of an element's slot within its block; throws for a slot the block lacks.
    uint32_t IndexInBlock(const Block* block, const Slot* slot) const
    {
        uint32_t i = 0;
        for (const Slot* s = block->usedRing.next; s != &block->usedRing; s = s->next, ++i)
            if (s == slot) return i;
        throw qz_partition_list_exception();
    }

    // For consistency checks and tests.
    uint32_t BlockCount() const { return RingSize(&blocks_); }
    uint32_t SpareBlockCount() const { return RingSize(&spare_); }
    template <class F>
    void ForEachBlock(F f) const
    {
        for (Block* b = blocks_.next; b != &blocks_; b = b->next) f(*b);
    }

private:
    static void InitRing(Block* b)
    {
        b->used = 0;
        b->slots = nullptr;
        b->next = b->prev = b;
    }
    static void LinkBlockAfter(Block* b, Block* after)
    {
        b->prev = after;
        b->next = after->next;
        after->next->prev = b;
        after->next = b;
    }
    static void UnlinkBlock(Block* b)
    {
        b->prev->next = b->next;
        b->next->prev = b->prev;
        b->next = b->prev = b;
    }
    static void LinkAfter(Slot* s, Slot* after)
    {
        s->prev = after;
        s->next = after->next;
        after->next->prev = s;
        after->next = s;
    }
    static void Unlink(Slot* s)
    {
        s->prev->next = s->next;
        s->next->prev = s->prev;
    }
    static uint32_t RingSize(const Block* ring)
    {
        uint32_t n = 0;
        for (const Block* b = ring->next; b != ring; b = b->next) ++n;
        return n;
    }

    // The block holding pos and the position within it. pos == size() gives the last block when
    // it has room (its end), else none, so that appending by position always lands at the end.
    Block* FindBlock(uint32_t pos, uint32_t& rel)
    {
        rel = pos;
        for (Block* b = blocks_.next; b != &blocks_; b = b->next) {
            if (rel < b->used) return b;
            rel -= b->used;
        }
        Block* last = blocks_.prev;
        if (pos == size_ && last != &blocks_ && last->used < blockSize_) {
            rel = last->used;
            return last;
        }
        return nullptr;
    }

    Slot* NextIn(const Block* block, Slot* slot) const
    {
        if (!block) return nullptr;
        if (slot->next != &block->usedRing) return slot->next;
        for (Block* b = block->next; b != &blocks_; b = b->next)
            if (b->used) return b->usedRing.next;
        return nullptr;
    }
    Slot* PrevIn(const Block* block, Slot* slot) const
    {
        if (!block) return nullptr;
        if (slot->prev != &block->usedRing) return slot->prev;
        for (Block* b = block->prev; b != &blocks_; b = b->prev)
            if (b->used) return b->usedRing.prev;
        return nullptr;
    }

    Block* BlockOf(const Slot* slot) const
    {
        if (!slot) return nullptr;
        for (Block* b = blocks_.next; b != &blocks_; b = b->next) {
            if (slot < b->slots || slot >= b->slots + blockSize_ || !slot->record) continue;
            for (const Slot* s = b->usedRing.next; s != &b->usedRing; s = s->next)
                if (s == slot) return b;
        }
        return nullptr;
    }

    Block* NewBlock()
    {
        Block* b = nullptr;
        if (spare_.next != &spare_) {
            b = spare_.next;
            UnlinkBlock(b);
        } else {
            void* mem = alloc_.AllocNode(sizeof(Block));
            if (!mem) return nullptr;
            auto* slots = static_cast<Slot*>(alloc_.AllocNode(sizeof(Slot) * blockSize_));
            if (!slots) {
                alloc_.FreeNode(mem);
                return nullptr;
            }
            std::memset(static_cast<void*>(slots), 0, sizeof(Slot) * blockSize_);
            b = ::new (mem) Block{};
            b->slots = slots;
        }
        b->used = 0;
        b->usedRing = {nullptr, &b->usedRing, &b->usedRing};
        b->freeRing = {nullptr, &b->freeRing, &b->freeRing};
        for (uint32_t i = 0; i < blockSize_; ++i) {
            b->slots[i].record = nullptr;
            LinkAfter(&b->slots[i], b->freeRing.prev);
        }
        b->next = b->prev = b;
        return b;
    }

    void FreeBlock(Block* b)
    {
        alloc_.FreeNode(b->slots);
        b->~Block();
        alloc_.FreeNode(b);
    }

    void EmptyBlock(Block* b)
    {
        while (b->usedRing.next != &b->usedRing) {
            Slot* s = b->usedRing.next;
            FreeRecord(s->record);
            s->record = nullptr;
            Unlink(s);
            LinkAfter(s, &b->freeRing);
        }
        b->used = 0;
    }

    void FreeRecord(Record* r)
    {
        r->value->~T();
        alloc_.FreeValue(r->value);
        if (r->handle) {
            r->handle->record = nullptr;
            ReleaseHandle(r->handle);
        }
        r->~Record();
        alloc_.FreeNode(r);
    }

    Record* NewRecord(const T& value)
    {
        const bool withHandle = alloc_.NodeAllocator() == nullptr;
        void* mem = alloc_.AllocNode(sizeof(Record));
        if (!mem) return nullptr;
        Handle* handle = nullptr;
        if (withHandle) {
            void* hmem = qzAlloc(sizeof(Handle));
            if (!hmem) {
                alloc_.FreeNode(mem);
                return nullptr;
            }
            handle = ::new (hmem) Handle{nullptr, {1}};
        }
        void* vmem = alloc_.AllocValue();
        T* stored = nullptr;
        if (vmem) {
            try {
                stored = ::new (vmem) T(value);
            } catch (...) {
                alloc_.FreeValue(vmem);
                vmem = nullptr;
            }
        }
        if (!stored) {  // no storage: the element is not linked at all
            if (handle) ReleaseHandle(handle);
            alloc_.FreeNode(mem);
            return nullptr;
        }
        auto* r = ::new (mem) Record{handle, nullptr, nullptr, nullptr, stored};
        if (handle) handle->record = r;
        return r;
    }

    Record* InsertIntoBlock(Block* block, uint32_t rel, const T& value)
    {
        Record* r = NewRecord(value);
        if (!r) return nullptr;
        if (block->used >= blockSize_) {
            Block* n = block->next;
            if (n == &blocks_ || n->used >= blockSize_) {
                n = NewBlock();
                if (!n) {
                    FreeRecord(r);
                    return nullptr;
                }
                LinkBlockAfter(n, block);
            }
            if (rel >= block->used) {
                // Behind the block's last element: the front of the next block.
                block = n;
                rel = 0;
            } else {
                // Hand the last element to the front of the next block; the order is unchanged.
                Slot* last = block->usedRing.prev;
                Slot* moved = n->freeRing.next;
                Unlink(moved);
                moved->record = last->record;
                moved->record->slot = moved;
                LinkAfter(moved, &n->usedRing);
                ++n->used;
                last->record = nullptr;
                Unlink(last);
                LinkAfter(last, &block->freeRing);
                --block->used;
            }
        }
        Slot* slot = block->freeRing.next;
        Unlink(slot);
        if (rel < block->used) {
            Slot* before = block->usedRing.next;
            for (uint32_t i = 0; i < rel; ++i) before = before->next;
            LinkAfter(slot, before->prev);
        } else {
            LinkAfter(slot, block->usedRing.prev);
        }
        ++block->used;
        slot->record = r;
        r->slot = slot;
        Slot* prev = PrevIn(block, slot);
        Slot* next = NextIn(block, slot);
        r->prev = prev ? prev->record : nullptr;
        r->next = next ? next->record : nullptr;
        if (r->prev) r->prev->next = r;
        if (r->next) r->next->prev = r;
        ++size_;
        return r;
    }

    // First position whose element is not below value: the bisection over positions, going on to
    // the left when it meets an equal element, so the new one goes before all equal elements.
    template <class Cmp>
    uint32_t LowerBound(const T& value, Cmp& cmp) const
    {
        int64_t lo = 0, hi = static_cast<int64_t>(size_) - 1;
        while (lo <= hi) {
            const int64_t mid = (lo + hi) / 2;
            Record* r = at(static_cast<uint32_t>(mid));
            if (!r) throw qz_partition_list_exception();
            if (cmp(value, *r->value) > 0) lo = mid + 1;
            else hi = mid - 1;
        }
        return static_cast<uint32_t>(lo);
    }

    Block blocks_;
    Block spare_;
    uint32_t size_;
    uint32_t blockSize_;
    A alloc_;
};

}  // namespace libqz
