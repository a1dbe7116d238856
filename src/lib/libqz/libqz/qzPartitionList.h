#pragma once
// qz_partition_list: an ordered sequence for large, often edited lists.
//
// Elements live in blocks of 256 slots. Each block keeps a ring of used slots (in list order) and a
// ring of free slots; the used blocks form a ring in list order. Each element also sits in one
// doubly linked record chain in list order, so stepping is constant time. Inserting into a full
// block hands its last element to the front of the next block (a new one when that is full), so an
// insertion touches at most two blocks.
//
// Position lookup: a Fenwick tree over the used counts of the blocks (in list order) finds the block
// of a position in O(log blocks), and each block keeps its elements in order in an array, so the
// element at a position within the block is one index. The block of the last lookup and its first
// position are remembered until the next change, so reading positions in order (painting rows)
// mostly skips the descent. Every slot knows its block, so erasing and
// stepping never search. Sorted insertion and look-up bisect first over the blocks' first values
// (kept in one array) and then within one block: few memory accesses per comparison. Linking or unlinking a block in the middle rebuilds the tree (linear in the
// number of blocks, which is rare: a new block holds up to 256 insertions); appending or dropping
// the last block keeps it.
//
// Invariants: visiting the used slots block by block gives the list order, and the record chain
// gives the same order; no used block is empty; the count is the sum of the blocks' used counts.
// Spare blocks (kept by reset) are empty.
//
// Memory: block headers, slot arrays and records come from the node allocator (else the allocator
// hook or malloc), value storage from the value allocator (else the hook or malloc). With neither
// allocator set, a value lives in its record's allocation (one allocation per element, and a reader
// of the value finds it beside the record). An insertion whose record or value storage cannot be
// allocated fails and leaves the list unchanged. A record's validity handle is made when a holder
// first asks for one, not with every record. A bulk append (Appender) without allocators puts
// the records of many elements into one allocation (a slab, given back when its last element goes)
// and makes no validity handles for them.
//
// Not synchronised: the owner serialises all access.

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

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
    struct Block;
    struct Slot {
        Record* record;
        Slot* next;
        Slot* prev;
        Block* block = nullptr;  // the block whose slot array holds this slot; null for ring sentinels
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
        Record** order;  // the block's elements in list order (kBlockSize entries, beside the slot array)
        uint32_t index;  // the block's place among the used blocks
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

    Record* push_back(const T& value) { return PushBack(value); }
    // Moves the value into its storage (a long list of loaded lines is not copied twice).
    Record* push_back(T&& value) { return PushBack(std::move(value)); }

private:
    struct Slab;

public:
    // Appends elements in order, many to an allocation where values live in their records: for a
    // list built whole from many elements. Each push_back is the list's push_back otherwise; records
    // appended this way have no validity handle. The list may be read and changed between pushes.
    class Appender {
    public:
        // `expected`: about how many elements will be appended (the size of the first slabs).
        Appender(qz_partition_list& list, size_t expected) : list_(list), expected_(expected) {}
        Appender(const Appender&) = delete;
        Appender& operator=(const Appender&) = delete;
        ~Appender() { Close(); }

        Record* push_back(T&& value) { return Push(std::move(value)); }
        Record* push_back(const T& value) { return Push(value); }

    private:
        template <class U>
        Record* Push(U&& value)
        {
            if (!list_.InlineValues()) return list_.push_back(std::forward<U>(value));
            if (!slab_ || slab_->made == slab_->capacity) {
                Close();
                const size_t want = std::clamp<size_t>(expected_ - std::min(expected_, pushed_), 16, kSlabMost);
                slab_ = list_.NewSlab(static_cast<uint32_t>(want));
                if (!slab_) return list_.push_back(std::forward<U>(value));
            }
            Record* r = list_.NewSlabRecord(slab_, std::forward<U>(value));
            if (!r) return nullptr;
            ++pushed_;
            Block* last = list_.blocks_.prev;
            if (last == &list_.blocks_ || last->used >= list_.blockSize_) {
                last = list_.NewBlock();
                if (!last) {
                    list_.FreeRecord(r);
                    return nullptr;
                }
                list_.LinkUsedBlockAfter(last, list_.blocks_.prev);
            }
            return list_.LinkRecord(last, last->used, r);
        }
        // Gives the current slab back when none of its records is in use.
        void Close()
        {
            if (slab_) list_.ReleaseSlab(slab_);
            slab_ = nullptr;
        }

        qz_partition_list& list_;
        size_t expected_;
        size_t pushed_ = 0;
        typename qz_partition_list::Slab* slab_ = nullptr;
    };

private:
    template <class U>
    Record* PushBack(U&& value)
    {
        Block* last = blocks_.prev;
        if (last == &blocks_ || last->used >= blockSize_) {
            last = NewBlock();
            if (!last) return nullptr;
            LinkUsedBlockAfter(last, blocks_.prev);
        }
        return InsertIntoBlock(last, last->used, std::forward<U>(value));
    }

public:
    // Inserts before the element at pos; pos >= size() appends.
    Record* insert(uint32_t pos, const T& value) { return InsertAt(pos, value); }
    Record* insert(uint32_t pos, T&& value) { return InsertAt(pos, std::move(value)); }

private:
    template <class U>
    Record* InsertAt(uint32_t pos, U&& value)
    {
        uint32_t rel = 0;
        Block* block = FindBlock(pos, rel);
        if (!block) {
            block = NewBlock();
            if (!block) return nullptr;
            LinkUsedBlockAfter(block, blocks_.prev);
            rel = 0;
        }
        return InsertIntoBlock(block, rel, std::forward<U>(value));
    }

public:
    // Sorted insertion by cmp(new value, element) (<0, 0, >0): before every equal element.
    template <class Cmp>
    Record* insert(const T& value, Cmp cmp)
    {
        if (size_ == 0) return push_back(value);
        try {
            // Before the element now at pos, within its block (or appended when pos is the end).
            return insert(LowerBound(value, cmp), value);
        } catch (const qz_partition_list_exception&) {
            return nullptr;
        }
    }

    // In a list sorted by cmp(value, element) (<0, 0, >0): the first position whose element is not
    // below value, and the first whose element is above it (size() when there is none).
    template <class Cmp>
    uint32_t lower_bound(const T& value, Cmp cmp) const
    {
        return size_ == 0 ? 0 : Bound(value, [&](const T& e) { return cmp(value, e) > 0; });
    }
    template <class Cmp>
    uint32_t upper_bound(const T& value, Cmp cmp) const
    {
        return size_ == 0 ? 0 : Bound(value, [&](const T& e) { return cmp(value, e) >= 0; });
    }

    // Sorted lookup: the record of an element equal to value, or null.
    template <class Cmp>
    Record* find(const T& value, Cmp cmp) const
    {
        if (size_ == 0) return nullptr;
        Record* r = at(LowerBound(value, cmp));
        return r && cmp(value, *r->value) == 0 ? r : nullptr;
    }

    Record* at(uint32_t pos) const
    {
        if (pos >= size_) return nullptr;
        if (const uint64_t hint = hint_.load(std::memory_order_relaxed)) {
            // The block of the last lookup, or the one after it.
            size_t i = static_cast<size_t>(hint >> 32) - 1;
            uint32_t start = static_cast<uint32_t>(hint);
            if (pos >= start) {
                const Block* b = index_[i];
                if (pos - start < b->used) return b->order[pos - start];
                start += b->used;
                if (++i < index_.size() && pos - start < index_[i]->used) {
                    hint_.store((static_cast<uint64_t>(i) + 1) << 32 | start, std::memory_order_relaxed);
                    return index_[i]->order[pos - start];
                }
            }
        }
        uint32_t rel = 0;
        const size_t i = IndexAt(pos, rel);
        if (i >= orders_.size()) return nullptr;
        hint_.store((static_cast<uint64_t>(i) + 1) << 32 | (pos - rel), std::memory_order_relaxed);
        return orders_[i][rel];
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
        Record** order = block->order;
        Record** at = std::find(order, order + block->used, r);
        std::memmove(at, at + 1, sizeof(Record*) * static_cast<size_t>(order + block->used - at - 1));
        if (r->prev) r->prev->next = r->next;
        if (r->next) r->next->prev = r->prev;
        FreeRecord(r);
        slot->record = nullptr;
        Unlink(slot);
        LinkAfter(slot, &block->freeRing);
        --block->used;
        --size_;
        if (block->used == 0) {
            UnlinkUsedBlock(block);
            FreeBlock(block);
        } else {
            CountChanged(block, -1);
            NoteFirst(block);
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
        index_.clear();
        orders_.clear();
        tree_.clear();
        first_.clear();
        Forget();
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
        index_.clear();
        orders_.clear();
        tree_.clear();
        first_.clear();
        Forget();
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
        if (!r || !r->handle || IsSlabRecord(r)) return nullptr;
        if (r->handle == HandleLater()) {
            void* hmem = qzAlloc(sizeof(Handle));
            if (!hmem) return nullptr;
            r->handle = ::new (hmem) Handle{r, {2}};  // the record's reference and the holder's
            return r->handle;
        }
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
        Record* const* end = block->order + block->used;
        Record* const* at = slot && slot->record ? std::find(static_cast<Record* const*>(block->order), end, slot->record) : end;
        if (at == end) throw qz_partition_list_exception();
        return static_cast<uint32_t>(at - block->order);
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
        b->order = nullptr;
        b->index = 0;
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
        if (pos < size_) return BlockAt(pos, rel);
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

    // The block of a used slot; none for a free slot or a slot of no block.
    Block* BlockOf(const Slot* slot) const
    {
        if (!slot || !slot->record || !slot->block) return nullptr;
        Block* b = slot->block;
        if (b->index >= index_.size() || index_[b->index] != b) return nullptr;
        return b;
    }

    // The block holding pos (< size) and the position within it: a descent of the Fenwick tree
    // over the blocks' used counts.
    Block* BlockAt(uint32_t pos, uint32_t& rel) const
    {
        const size_t i = IndexAt(pos, rel);
        return i < index_.size() ? index_[i] : nullptr;
    }
    // The same as the block's place among the used blocks (their number when pos is past the end).
    size_t IndexAt(uint32_t pos, uint32_t& rel) const
    {
        const size_t n = tree_.size() - 1;
        size_t i = 0;
        uint32_t left = pos;
        // Without branches: random positions would mispredict half the steps, and each
        // misprediction throws away the memory reads already under way for other lookups.
        for (size_t step = std::bit_floor(n); step; step >>= 1) {
            const size_t j = i + step;
            const uint32_t v = tree_[std::min(j, n)];
            const bool take = (j <= n) & (v <= left);
            i = take ? j : i;
            left = take ? left - v : left;
        }
        rel = left;
        return i;
    }

    // Fenwick tree upkeep. tree_[k] (k from 1) sums the used counts of blocks (k - lowbit(k), k].
    void CountChanged(Block* b, int32_t delta)
    {
        Forget();
        for (size_t k = b->index + 1; k < tree_.size(); k += k & (0 - k))
            tree_[k] = static_cast<uint32_t>(static_cast<int32_t>(tree_[k]) + delta);
    }
    // The number of elements in the blocks before block i.
    uint32_t Prefix(size_t i) const
    {
        uint32_t sum = 0;
        for (size_t k = i; k > 0; k -= k & (0 - k)) sum += tree_[k];
        return sum;
    }
    void NoteFirst(const Block* b) { first_[b->index] = b->used ? b->order[0]->value : nullptr; }
    // Every change of a count or of the block order ends the remembered lookup.
    void Forget() { hint_.store(0, std::memory_order_relaxed); }
    void RebuildIndex()
    {
        Forget();
        const size_t n = index_.size();
        tree_.assign(n + 1, 0);
        first_.resize(n);
        orders_.resize(n);
        for (size_t k = 1; k <= n; ++k) {
            index_[k - 1]->index = static_cast<uint32_t>(k - 1);
            orders_[k - 1] = index_[k - 1]->order;
            NoteFirst(index_[k - 1]);
            tree_[k] += index_[k - 1]->used;
            const size_t up = k + (k & (0 - k));
            if (up <= n) tree_[up] += tree_[k];
        }
    }
    // Links an empty block into the used ring after `after` (a used block or the sentinel).
    void LinkUsedBlockAfter(Block* b, Block* after)
    {
        LinkBlockAfter(b, after);
        if (tree_.empty()) tree_.push_back(0);
        if (b->next == &blocks_) {
            // At the end: the tree grows by one node, which covers an empty block and the blocks
            // before it in its range.
            b->index = static_cast<uint32_t>(index_.size());
            index_.push_back(b);
            orders_.push_back(b->order);
            first_.push_back(nullptr);  // filled by the first insertion
            const size_t k = index_.size();
            const size_t low = k & (0 - k);
            uint32_t sum = 0;
            for (size_t j = k - 1; j > k - low; j -= j & (0 - j)) sum += tree_[j];
            tree_.push_back(sum);
        } else {
            const size_t at = after == &blocks_ ? 0 : after->index + 1;
            index_.insert(index_.begin() + static_cast<std::ptrdiff_t>(at), b);
            RebuildIndex();
        }
    }
    void UnlinkUsedBlock(Block* b)
    {
        const bool last = b->next == &blocks_;
        UnlinkBlock(b);
        Forget();
        index_.erase(index_.begin() + b->index);
        first_.erase(first_.begin() + b->index);
        orders_.erase(orders_.begin() + b->index);
        if (last) tree_.pop_back();  // no other node covers the last block alone
        else RebuildIndex();
        b->index = 0;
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
            // The slot array and, behind it, the array of the used slots in order.
            const size_t bytes = (sizeof(Slot) + sizeof(Record*)) * blockSize_;
            auto* slots = static_cast<Slot*>(alloc_.AllocNode(bytes));
            if (!slots) {
                alloc_.FreeNode(mem);
                return nullptr;
            }
            std::memset(static_cast<void*>(slots), 0, bytes);
            b = ::new (mem) Block{};
            b->slots = slots;
            b->order = reinterpret_cast<Record**>(slots + blockSize_);
        }
        b->used = 0;
        b->usedRing = {nullptr, &b->usedRing, &b->usedRing, nullptr};
        b->freeRing = {nullptr, &b->freeRing, &b->freeRing, nullptr};
        for (uint32_t i = 0; i < blockSize_; ++i) {
            b->slots[i].record = nullptr;
            b->slots[i].block = b;
            LinkAfter(&b->slots[i], b->freeRing.prev);
        }
        b->next = b->prev = b;
        b->index = 0;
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

    // Values are kept inside their records when no allocator is set.
    bool InlineValues() const { return !alloc_.NodeAllocator() && !alloc_.ValueAllocator(); }
    static constexpr size_t kValueOffset = (sizeof(Record) + alignof(T) - 1) / alignof(T) * alignof(T);

    // Records of a bulk append: slabs of records (values inside) behind a small header. Such a
    // record's handle field holds its slab's address with the lowest bit set. The slab goes when
    // the last of its records goes and the appender has closed it.
    struct Slab {
        uint32_t capacity;
        uint32_t made;  // records constructed so far
        uint32_t live;  // records in use, plus one while the appender fills the slab
    };
    static constexpr size_t kSlabMost = 4096;
    static constexpr size_t kSlabAlign = alignof(Record) > alignof(T) ? alignof(Record) : alignof(T);
    static constexpr size_t kRecordStride = (kValueOffset + sizeof(T) + kSlabAlign - 1) / kSlabAlign * kSlabAlign;
    static constexpr size_t kSlabHeader = (sizeof(Slab) + kSlabAlign - 1) / kSlabAlign * kSlabAlign;
    static bool IsSlabRecord(const Record* r) { return (reinterpret_cast<uintptr_t>(r->handle) & 1) != 0; }
    // The handle field of a record that gets its handle when one is first asked for.
    static Handle* HandleLater() { return reinterpret_cast<Handle*>(uintptr_t(2)); }
    static Slab* SlabOf(const Record* r)
    {
        return reinterpret_cast<Slab*>(reinterpret_cast<uintptr_t>(r->handle) & ~uintptr_t(1));
    }

    Slab* NewSlab(uint32_t capacity)
    {
        void* mem = alloc_.AllocNode(kSlabHeader + kRecordStride * capacity);
        if (!mem) return nullptr;
        return ::new (mem) Slab{capacity, 0, 1};
    }
    void ReleaseSlab(Slab* slab)
    {
        if (--slab->live == 0) {
            slab->~Slab();
            alloc_.FreeNode(slab);
        }
    }
    template <class U>
    Record* NewSlabRecord(Slab* slab, U&& value)
    {
        char* mem = reinterpret_cast<char*>(slab) + kSlabHeader + kRecordStride * slab->made;
        T* stored = nullptr;
        try {
            stored = ::new (mem + kValueOffset) T(std::forward<U>(value));
        } catch (...) {
            return nullptr;
        }
        ++slab->made;
        ++slab->live;
        auto* tagged = reinterpret_cast<Handle*>(reinterpret_cast<uintptr_t>(slab) | 1);
        return ::new (mem) Record{tagged, nullptr, nullptr, nullptr, stored};
    }

    void FreeRecord(Record* r)
    {
        r->value->~T();
        if (IsSlabRecord(r)) {
            Slab* slab = SlabOf(r);
            r->~Record();
            ReleaseSlab(slab);
            return;
        }
        if (!InlineValues()) alloc_.FreeValue(r->value);
        if (r->handle && r->handle != HandleLater()) {
            r->handle->record = nullptr;
            ReleaseHandle(r->handle);
        }
        r->~Record();
        alloc_.FreeNode(r);
    }

    template <class U>
    Record* NewRecord(U&& value)
    {
        const bool inlineValue = InlineValues();
        void* mem = alloc_.AllocNode(inlineValue ? kValueOffset + sizeof(T) : sizeof(Record));
        if (!mem) return nullptr;
        Handle* handle = alloc_.NodeAllocator() == nullptr ? HandleLater() : nullptr;
        void* vmem = inlineValue ? static_cast<char*>(mem) + kValueOffset : alloc_.AllocValue();
        T* stored = nullptr;
        if (vmem) {
            try {
                stored = ::new (vmem) T(std::forward<U>(value));
            } catch (...) {
                if (!inlineValue) alloc_.FreeValue(vmem);
                vmem = nullptr;
            }
        }
        if (!stored) {  // no storage: the element is not linked at all
            alloc_.FreeNode(mem);
            return nullptr;
        }
        return ::new (mem) Record{handle, nullptr, nullptr, nullptr, stored};
    }

    template <class U>
    Record* InsertIntoBlock(Block* block, uint32_t rel, U&& value)
    {
        Record* r = NewRecord(std::forward<U>(value));
        if (!r) return nullptr;
        return LinkRecord(block, rel, r);
    }

    // Puts a new record at rel within the block (handing the block's last element on when full).
    Record* LinkRecord(Block* block, uint32_t rel, Record* r)
    {
        if (block->used >= blockSize_) {
            Block* n = block->next;
            if (n == &blocks_ || n->used >= blockSize_) {
                n = NewBlock();
                if (!n) {
                    FreeRecord(r);
                    return nullptr;
                }
                LinkUsedBlockAfter(n, block);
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
                std::memmove(n->order + 1, n->order, sizeof(Record*) * n->used);
                n->order[0] = moved->record;
                ++n->used;
                CountChanged(n, 1);
                NoteFirst(n);
                last->record = nullptr;
                Unlink(last);
                LinkAfter(last, &block->freeRing);
                --block->used;
                CountChanged(block, -1);
            }
        }
        Slot* slot = block->freeRing.next;
        Unlink(slot);
        if (rel < block->used) {
            Slot* before = block->order[rel]->slot;
            LinkAfter(slot, before->prev);
            std::memmove(block->order + rel + 1, block->order + rel, sizeof(Record*) * (block->used - rel));
            block->order[rel] = r;
        } else {
            LinkAfter(slot, block->usedRing.prev);
            block->order[block->used] = r;
        }
        ++block->used;
        CountChanged(block, 1);
        if (rel == 0) NoteFirst(block);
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

    // Asks for a record and its value (inside it or behind its pointer) to be brought into the cache.
    static void Fetch(const Record* r)
    {
        __builtin_prefetch(r);
        __builtin_prefetch(reinterpret_cast<const char*>(r) + 64);
    }

    // First position whose element is not below value (before all equal elements).
    template <class Cmp>
    uint32_t LowerBound(const T& value, Cmp& cmp) const
    {
        return Bound(value, [&](const T& e) { return cmp(value, e) > 0; });
    }

    // First position whose element does not satisfy before(element), where the elements that do
    // form a prefix of the list: bisection over the blocks' first values (few, so mostly in the
    // cache), then within the one block where the position lies.
    template <class Before>
    uint32_t Bound(const T&, Before before) const
    {
        size_t lo = 0, hi = first_.size();
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            if (before(*first_[mid])) lo = mid + 1;
            else hi = mid;
        }
        if (lo == 0) return 0;
        // Block lo - 1 starts inside the prefix; the position is within it or right behind it.
        // Its records are rarely in the cache: while one probe's record is read, the records of
        // both possible next probes are fetched.
        const Block* b = index_[lo - 1];
        uint32_t l = 1, h = b->used;
        while (l < h) {
            const uint32_t mid = (l + h) / 2;
            Fetch(b->order[(l + mid) / 2]);
            Fetch(b->order[(mid + 1 + h) / 2 < b->used ? (mid + 1 + h) / 2 : mid]);
            if (before(*b->order[mid]->value)) l = mid + 1;
            else h = mid;
        }
        return Prefix(lo - 1) + l;
    }

    Block blocks_;
    Block spare_;
    uint32_t size_;
    uint32_t blockSize_;
    A alloc_;
    std::vector<Block*> index_;     // the used blocks in list order
    std::vector<Record**> orders_;  // their order arrays: a lookup by position reads no block header
    std::vector<uint32_t> tree_;    // Fenwick tree over their used counts; tree_[0] unused
    std::vector<const T*> first_;   // the value of each used block's first element
    // The last lookup by position: (block index + 1) << 32 | the block's first position; 0 for none.
    // Atomic because readers that share the list may look up at the same time.
    mutable std::atomic<uint64_t> hint_{0};
};

}  // namespace libqz
