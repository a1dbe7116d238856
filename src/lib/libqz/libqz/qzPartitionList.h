#pragma once
// qz_partition_list: an ordered sequence for large, often edited lists that are read by position.
//
// Elements live by value in blocks of up to kBlockSize, in list order within each block and block
// after block, so reading an element is one index into its block's array. The blocks' first
// positions are kept in one array: the block of a position is guessed from the mean fill of the
// blocks before the last (right for a list built by appending), else it is the block of the last
// such lookup or the one after it (reading in order, as rows are painted), else it is bisected.
//
// Inserting moves the elements behind the new one within its block (fewer than kBlockSize) and
// counts the blocks behind it one up; a full block is split into two halves first, except at the end
// of the list, where a new block is started (a list built by appending fills its blocks). Erasing
// moves the elements behind within the block; an emptied block goes. Sorted insertion and look-up
// bisect first over the blocks' first elements and then within one block. A merge of many sorted
// elements reads the list once and builds it anew in the arrays it empties.
//
// Elements move when the list changes: a pointer to one is valid until the next change. Moving an
// element must not throw.
//
// Memory: the blocks' element arrays come from the allocator set with SetAllocator (else the
// allocator hook or malloc); reset keeps them for reuse. An insertion that needs an array that
// cannot be allocated, or whose element cannot be constructed, fails and leaves the list unchanged.
//
// Not synchronised: the owner serialises all changes. Readers may read at the same time as each
// other (the remembered lookup is atomic).

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "libqz/qzObject.h"

namespace libqz {

// The allocator of a list's element arrays.
template <class T>
class qz_allocator {
public:
    qz_allocator() = default;
    qz_allocator(const qz_allocator&) = delete;
    qz_allocator& operator=(const qz_allocator&) = delete;
    ~qz_allocator() { qzSafeRelease(m_); }

    void SetAllocator(qzXMalloc* m)
    {
        if (m) m->AddRef();
        qzSafeRelease(m_);
        m_ = m;
    }
    T* AllocArray(size_t count) { return static_cast<T*>(m_ ? m_->Alloc(sizeof(T) * count) : qzAlloc(sizeof(T) * count)); }
    void FreeArray(T* p)
    {
        if (m_) m_->Free(p);
        else qzFree(p);
    }

private:
    qzXMalloc* m_ = nullptr;
};

template <class T, class A = qz_allocator<T>>
class qz_partition_list {
    static_assert(std::is_nothrow_move_constructible_v<T> && std::is_nothrow_move_assignable_v<T>,
                  "elements move within and between blocks");
    static_assert(alignof(T) <= alignof(std::max_align_t), "over-aligned element");

public:
    static constexpr uint32_t kBlockSize = 256;

    // A block: its elements (the first `used` of kBlockSize slots are constructed).
    struct Block {
        T* values;
        uint32_t used;
    };

    qz_partition_list() = default;
    qz_partition_list(const qz_partition_list&) = delete;
    qz_partition_list& operator=(const qz_partition_list&) = delete;
    ~qz_partition_list() { clear(); }

    void SetAllocator(qzXMalloc* m) { alloc_.SetAllocator(m); }

    uint32_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // Each answers the stored element, or null when nothing was added.
    T* push_back(const T& value) { return PushBack(value); }
    T* push_back(T&& value) { return PushBack(std::move(value)); }
    // Inserts before the element at pos; pos >= size() appends.
    T* insert(uint32_t pos, const T& value) { return InsertAt(pos, value); }
    T* insert(uint32_t pos, T&& value) { return InsertAt(pos, std::move(value)); }
    // Sorted insertion by cmp(new value, element) (<0, 0, >0): before every equal element.
    template <class Cmp>
    T* insert(const T& value, Cmp cmp)
    {
        return InsertSorted([&](const T& e) { return cmp(value, e) > 0; }, value);
    }
    template <class Cmp>
    T* insert(T&& value, Cmp cmp)
    {
        return InsertSorted([&](const T& e) { return cmp(value, e) > 0; }, std::move(value));
    }

    // In a list sorted by cmp(value, element) (<0, 0, >0): the first position whose element is not
    // below value, and the first whose element is above it (size() when there is none).
    template <class Cmp>
    uint32_t lower_bound(const T& value, Cmp cmp) const
    {
        return Position(Bound([&](const T& e) { return cmp(value, e) > 0; }));
    }
    template <class Cmp>
    uint32_t upper_bound(const T& value, Cmp cmp) const
    {
        return Position(Bound([&](const T& e) { return cmp(value, e) >= 0; }));
    }
    // Sorted lookup: an element equal to value, or null.
    template <class Cmp>
    T* find(const T& value, Cmp cmp)
    {
        return const_cast<T*>(std::as_const(*this).find(value, cmp));
    }
    template <class Cmp>
    const T* find(const T& value, Cmp cmp) const
    {
        const Place p = Bound([&](const T& e) { return cmp(value, e) > 0; });
        if (p.block >= blocks_.size()) return nullptr;
        const T* e = blocks_[p.block].values + p.rel;
        return cmp(value, *e) == 0 ? e : nullptr;
    }
    // The position of the first element that pred accepts, size() when none does.
    template <class Pred>
    uint32_t find_if(Pred pred) const
    {
        for (size_t b = 0; b < blocks_.size(); ++b) {
            const Block& block = blocks_[b];
            for (uint32_t i = 0; i < block.used; ++i)
                if (pred(block.values[i])) return starts_[b] + i;
        }
        return size_;
    }

    // The element at pos, or null past the end.
    T* at(uint32_t pos) { return const_cast<T*>(std::as_const(*this).at(pos)); }
    const T* at(uint32_t pos) const
    {
        if (pos >= size_) return nullptr;
        // Every block but the last full (a list built by appending or by a merge): a division.
        if (full_) return blocks_[pos / kBlockSize].values + pos % kBlockSize;
        // The mean fill's guess first, then the block of the last lookup, then a bisection. Random
        // reads meet no branch they mispredict half the time (each misprediction throws away the
        // reads of other lookups already under way).
        const size_t b = Guess(pos);
        if (starts_[b] <= pos && pos < starts_[b + 1]) return blocks_[b].values + (pos - starts_[b]);
        return Lookup(pos);
    }

    // Merges `count` elements sorted by less into the list, itself sorted by less: the k-th is
    // next(k), moved in; an element goes behind the list's elements equal to it. The list is read
    // once, front to back, and the arrays of its emptied blocks take the merged elements, so a merge
    // allocates only for the growth. False, with nothing changed, when that memory is not there.
    template <class Next, class Less>
    bool merge(size_t count, Next next, Less less)
    {
        if (count == 0) return true;
        if (size_ + count > UINT32_MAX) return false;
        // While the output fills its arrays and the block being read still holds its own, the
        // output may run up to two arrays ahead of the emptied ones, plus those of the new elements.
        const size_t spares = spare_.size();
        const size_t want = count / kBlockSize + 2;
        const size_t total = size_ + count;
        std::vector<Block> old;
        try {
            old.reserve(total / kBlockSize + 1);
            starts_.reserve(total / kBlockSize + 2);
            spare_.reserve(spares + want + blocks_.size());
        } catch (const std::bad_alloc&) {
            return false;
        }
        while (spare_.size() < want) {
            T* array = alloc_.AllocArray(kBlockSize);
            if (!array) {
                while (spare_.size() > spares) {
                    alloc_.FreeArray(spare_.back());
                    spare_.pop_back();
                }
                return false;
            }
            spare_.push_back(array);
        }
        old.swap(blocks_);  // blocks_ is now the empty one with room for the merged list
        size_t ob = 0;
        uint32_t oi = 0;
        size_t j = 0;
        const auto put = [&](T&& v) {
            if (blocks_.empty() || blocks_.back().used == kBlockSize) {
                blocks_.push_back(Block{spare_.back(), 0});
                spare_.pop_back();
            }
            Block& out = blocks_.back();
            ::new (static_cast<void*>(out.values + out.used)) T(std::move(v));
            ++out.used;
        };
        // Behind the element just taken from the list: an emptied block's array is free again.
        const auto step = [&] {
            if (++oi < old[ob].used) return;
            std::destroy_n(old[ob].values, old[ob].used);
            spare_.push_back(old[ob].values);
            ++ob;
            oi = 0;
        };
        while (ob < old.size() && j < count) {
            T& arriving = next(j);
            T& listed = old[ob].values[oi];
            if (less(arriving, listed)) {
                put(std::move(arriving));
                ++j;
            } else {
                put(std::move(listed));
                step();
            }
        }
        while (ob < old.size()) {
            put(std::move(old[ob].values[oi]));
            step();
        }
        for (; j < count; ++j) put(std::move(next(j)));
        size_ = static_cast<uint32_t>(total);
        RebuildStarts();
        Changed();
        // The spares kept before stay; those the merge left over go.
        while (spare_.size() > spares) {
            alloc_.FreeArray(spare_.back());
            spare_.pop_back();
        }
        return true;
    }

    // Erases the element at pos; nothing past the end.
    void erase(uint32_t pos)
    {
        if (pos >= size_) return;
        const size_t b = BlockOf(pos);
        Block& block = blocks_[b];
        T* v = block.values;
        std::move(v + (pos - starts_[b]) + 1, v + block.used, v + (pos - starts_[b]));
        v[--block.used].~T();
        --size_;
        CountFrom(b + 1, -1);
        if (block.used == 0) DropBlock(b);
        Changed();
    }
    // Erases every element that pred accepts (in one pass); answers how many.
    template <class Pred>
    uint32_t erase_if(Pred pred)
    {
        uint32_t removed = 0;
        size_t kept = 0;
        for (size_t b = 0; b < blocks_.size(); ++b) {
            Block& block = blocks_[b];
            T* v = block.values;
            uint32_t n = 0;
            for (uint32_t i = 0; i < block.used; ++i) {
                if (pred(v[i])) continue;
                if (n != i) v[n] = std::move(v[i]);
                ++n;
            }
            for (uint32_t i = n; i < block.used; ++i) v[i].~T();
            removed += block.used - n;
            block.used = n;
            if (n == 0) alloc_.FreeArray(v);
            else blocks_[kept++] = block;
        }
        if (removed == 0) return 0;
        blocks_.resize(kept);
        size_ -= removed;
        RebuildStarts();
        Changed();
        return removed;
    }
    bool erase_value(const T& value)
    {
        return erase_if([&](const T& e) { return e == value; }) != 0;
    }

    // Empties the list and keeps its blocks' arrays for reuse.
    void reset()
    {
        for (Block& block : blocks_) {
            std::destroy_n(block.values, block.used);
            spare_.push_back(block.values);
        }
        Emptied();
    }
    // Empties the list and gives all its memory back.
    void clear()
    {
        for (Block& block : blocks_) {
            std::destroy_n(block.values, block.used);
            alloc_.FreeArray(block.values);
        }
        for (T* array : spare_) alloc_.FreeArray(array);
        spare_.clear();
        Emptied();
    }

    // The blocks in list order, for readers that go through every element.
    template <class F>
    void ForEachBlock(F f) const
    {
        for (const Block& block : blocks_) f(block);
    }
    size_t BlockCount() const { return blocks_.size(); }
    size_t SpareBlockCount() const { return spare_.size(); }

    // Forward iteration in list order.
    template <bool Const>
    class Iter {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = std::conditional_t<Const, const T*, T*>;
        using reference = std::conditional_t<Const, const T&, T&>;
        Iter() = default;
        reference operator*() const { return (*blocks_)[block_].values[i_]; }
        pointer operator->() const { return &**this; }
        Iter& operator++()
        {
            if (++i_ == (*blocks_)[block_].used) {
                ++block_;
                i_ = 0;
            }
            return *this;
        }
        Iter operator++(int)
        {
            Iter old = *this;
            ++*this;
            return old;
        }
        bool operator==(const Iter& o) const { return block_ == o.block_ && i_ == o.i_; }

    private:
        friend class qz_partition_list;
        Iter(const std::vector<Block>* blocks, size_t block) : blocks_(blocks), block_(block) {}
        const std::vector<Block>* blocks_ = nullptr;
        size_t block_ = 0;
        uint32_t i_ = 0;
    };
    using iterator = Iter<false>;
    using const_iterator = Iter<true>;
    iterator begin() { return iterator(&blocks_, 0); }
    iterator end() { return iterator(&blocks_, blocks_.size()); }
    const_iterator begin() const { return const_iterator(&blocks_, 0); }
    const_iterator end() const { return const_iterator(&blocks_, blocks_.size()); }

private:
    // A place in the list: a block and an index within it (the block count for the end).
    struct Place {
        size_t block;
        uint32_t rel;
    };

    uint32_t Position(const Place& p) const { return p.block >= blocks_.size() ? size_ : starts_[p.block] + p.rel; }

    // The block that holds pos (< size) if the blocks before the last are about equally full.
    size_t Guess(uint32_t pos) const
    {
        return std::min<size_t>(static_cast<size_t>((static_cast<uint64_t>(pos) * guess_) >> 32), blocks_.size() - 1);
    }
    // The block holding pos (< size).
    size_t BlockOf(uint32_t pos) const
    {
        if (full_) return pos / kBlockSize;
        const size_t b = Guess(pos);
        if (starts_[b] <= pos && pos < starts_[b + 1]) return b;
        return Bisect(pos);
    }
    // The last block whose start is not above pos, without branches.
    size_t Bisect(uint32_t pos) const
    {
        const size_t n = blocks_.size();
        size_t b = 0;
        for (size_t step = std::bit_floor(n); step; step >>= 1) {
            const size_t j = b + step;
            b = (j < n && starts_[j] <= pos) ? j : b;
        }
        return b;
    }
    // The element at pos (< size) where the guess failed: in the block of the last lookup, the one
    // after it, or found by bisection (and remembered).
    const T* Lookup(uint32_t pos) const
    {
        if (const uint64_t hint = hint_.load(std::memory_order_relaxed)) {
            size_t b = static_cast<size_t>(hint >> 32) - 1;
            if (pos >= starts_[b]) {
                if (pos < starts_[b + 1]) return blocks_[b].values + (pos - starts_[b]);
                if (++b < blocks_.size() && pos < starts_[b + 1]) {
                    hint_.store((static_cast<uint64_t>(b) + 1) << 32, std::memory_order_relaxed);
                    return blocks_[b].values + (pos - starts_[b]);
                }
            }
        }
        const size_t b = Bisect(pos);
        hint_.store((static_cast<uint64_t>(b) + 1) << 32, std::memory_order_relaxed);
        return blocks_[b].values + (pos - starts_[b]);
    }

    // After every change: the remembered lookup ends. The guess follows the mean fill, made anew
    // when the number of blocks changed (a guess is checked before it is used, so an old one costs
    // a lookup at most; a division on every insertion would cost more).
    void Changed()
    {
        hint_.store(0, std::memory_order_relaxed);
        const size_t n = blocks_.size();
        full_ = n <= 1 || starts_[n - 1] == (n - 1) * kBlockSize;
        if (n == guessBlocks_) return;
        guessBlocks_ = n;
        // Blocks per element before the last block: 1/kBlockSize exactly while those are full.
        guess_ = n > 1 ? static_cast<uint32_t>((static_cast<uint64_t>(n - 1) << 32) / starts_[n - 1]) : 0;
    }
    void Emptied()
    {
        blocks_.clear();
        starts_.assign(1, 0);
        size_ = 0;
        Changed();
    }
    // The blocks from b on start delta further on (the end too).
    void CountFrom(size_t b, int32_t delta)
    {
        uint32_t* s = starts_.data();
        const size_t n = blocks_.size();
        for (size_t k = b; k <= n; ++k) s[k] += static_cast<uint32_t>(delta);
    }
    void RebuildStarts()
    {
        starts_.resize(blocks_.size() + 1);
        uint32_t at = 0;
        for (size_t k = 0; k < blocks_.size(); ++k) {
            starts_[k] = at;
            at += blocks_[k].used;
        }
        starts_[blocks_.size()] = at;
    }

    T* NewArray()
    {
        if (!spare_.empty()) {
            T* array = spare_.back();
            spare_.pop_back();
            return array;
        }
        return alloc_.AllocArray(kBlockSize);
    }
    // Links an empty block with a new array before block b (b == count: at the end); false when
    // there is no memory for it.
    bool AddBlock(size_t b)
    {
        T* array = NewArray();
        if (!array) return false;
        try {
            blocks_.reserve(blocks_.size() + 1);
            starts_.reserve(blocks_.size() + 2);
        } catch (const std::bad_alloc&) {
            spare_.push_back(array);
            return false;
        }
        const uint32_t start = starts_[b];
        blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b), Block{array, 0});
        starts_.insert(starts_.begin() + static_cast<std::ptrdiff_t>(b), start);
        return true;
    }
    void DropBlock(size_t b)
    {
        alloc_.FreeArray(blocks_[b].values);
        blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(b));
        // An empty block starts where the next one does.
        starts_.erase(starts_.begin() + static_cast<std::ptrdiff_t>(b));
    }
    // Splits the full block b in two halves; false when there is no memory for the second.
    bool Split(size_t b)
    {
        if (!AddBlock(b + 1)) return false;
        constexpr uint32_t kHalf = kBlockSize / 2;
        Block& full = blocks_[b];
        Block& back = blocks_[b + 1];
        std::uninitialized_move(full.values + kHalf, full.values + kBlockSize, back.values);
        std::destroy(full.values + kHalf, full.values + kBlockSize);
        full.used = kHalf;
        back.used = kBlockSize - kHalf;
        starts_[b + 1] = starts_[b] + kHalf;
        return true;
    }

    template <class U>
    T* PushBack(U&& value)
    {
        if (blocks_.empty() || blocks_.back().used == kBlockSize) {
            if (!AddBlock(blocks_.size())) return nullptr;
        }
        const size_t b = blocks_.size() - 1;
        T* slot = blocks_[b].values + blocks_[b].used;
        try {
            ::new (static_cast<void*>(slot)) T(std::forward<U>(value));
        } catch (...) {
            if (blocks_[b].used == 0) DropBlock(b);
            return nullptr;
        }
        Grew(b);
        return slot;
    }

    template <class U>
    T* InsertAt(uint32_t pos, U&& value)
    {
        if (pos >= size_) return PushBack(std::forward<U>(value));
        const size_t b = BlockOf(pos);
        return InsertInto({b, pos - starts_[b]}, std::forward<U>(value));
    }

    template <class Before, class U>
    T* InsertSorted(Before before, U&& value)
    {
        const Place p = Bound(before);
        if (p.block >= blocks_.size()) return PushBack(std::forward<U>(value));
        return InsertInto(p, std::forward<U>(value));
    }

    // Inserts before the element at p (a place within the list).
    T* InsertInto(Place p, const T& value)
    {
        // Copied first: the value may be one of the elements that move, and a copy that throws
        // leaves the list as it was.
        try {
            T made(value);
            return InsertInto(p, std::move(made));
        } catch (...) {
            return nullptr;
        }
    }
    T* InsertInto(Place p, T&& value)
    {
        // At the front of a block behind one with room: appended to that one, nothing moves.
        if (p.rel == 0 && p.block > 0 && blocks_[p.block - 1].used < kBlockSize) {
            --p.block;
            p.rel = blocks_[p.block].used;
        } else if (blocks_[p.block].used == kBlockSize) {
            if (!Split(p.block)) return nullptr;
            if (p.rel > kBlockSize / 2) {
                ++p.block;
                p.rel -= kBlockSize / 2;
            }
        }
        Block& block = blocks_[p.block];
        T* v = block.values;
        if (p.rel == block.used) {
            ::new (static_cast<void*>(v + p.rel)) T(std::move(value));
        } else {
            ::new (static_cast<void*>(v + block.used)) T(std::move(v[block.used - 1]));
            std::move_backward(v + p.rel, v + block.used - 1, v + block.used);
            v[p.rel] = std::move(value);
        }
        Grew(p.block);
        return v + p.rel;
    }
    // After an element was constructed behind block b's last one.
    void Grew(size_t b)
    {
        ++blocks_[b].used;
        ++size_;
        CountFrom(b + 1, 1);
        Changed();
    }

    // The first place whose element does not satisfy before(element), where the elements that do
    // form a prefix of the list: bisection over the blocks' first elements, then within the one
    // block where the place lies.
    template <class Before>
    Place Bound(Before before) const
    {
        // The probed elements are rarely in the cache: while one is compared, both possible next
        // probes are asked for.
        size_t lo = 0, hi = blocks_.size();
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            __builtin_prefetch(blocks_[(lo + mid) / 2].values);
            __builtin_prefetch(blocks_[(mid + 1 + hi) / 2 < blocks_.size() ? (mid + 1 + hi) / 2 : mid].values);
            if (before(blocks_[mid].values[0])) lo = mid + 1;
            else hi = mid;
        }
        if (lo == 0) return {0, 0};
        // Block lo - 1 starts inside the prefix; the place is within it or right behind it.
        const Block& block = blocks_[lo - 1];
        const T* v = block.values;
        uint32_t l = 1, h = block.used;
        while (l < h) {
            const uint32_t mid = (l + h) / 2;
            __builtin_prefetch(v + (l + mid) / 2);
            __builtin_prefetch(v + ((mid + 1 + h) / 2 < block.used ? (mid + 1 + h) / 2 : mid));
            if (before(v[mid])) l = mid + 1;
            else h = mid;
        }
        if (l == block.used) return {lo, 0};
        return {lo - 1, l};
    }

    std::vector<Block> blocks_;        // in list order, none empty
    std::vector<uint32_t> starts_{0};  // each block's first position, then the size
    std::vector<T*> spare_;            // arrays kept by reset
    uint32_t size_ = 0;
    uint32_t guess_ = 0;      // blocks per element before the last block, 0.32 fixed point
    size_t guessBlocks_ = 0;  // the number of blocks the guess was made for
    bool full_ = true;        // every block but the last holds kBlockSize elements
    A alloc_;
    // The block of the last lookup by position plus one, shifted up by 32; 0 for none.
    mutable std::atomic<uint64_t> hint_{0};
};

}  // namespace libqz
