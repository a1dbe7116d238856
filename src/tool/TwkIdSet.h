#pragma once
// A set of 32-bit item ids in one flat table (open addressing, linear probing): no allocation per id,
// so filling it with a folder's 100,000 ids and emptying it again cost a fraction of a node set's.
// Every id value is allowed; the two values that mark free and vacated slots are kept beside the table.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace twk {

class TwkIdSet {
public:
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // Answers whether the id was added (false: it was there already).
    bool insert(uint32_t id)
    {
        if (id >= kGone) return InsertSpecial(id);
        if ((used_ + 1) * 4 > slots_.size() * 3) Grow(size_ + 1);
        const size_t mask = slots_.size() - 1;
        size_t gone = SIZE_MAX;
        for (size_t i = Hash(id) & mask;; i = (i + 1) & mask) {
            const uint32_t s = slots_[i];
            if (s == id) return false;
            if (s == kGone) {
                if (gone == SIZE_MAX) gone = i;
            } else if (s == kFree) {
                if (gone != SIZE_MAX) {
                    i = gone;
                } else {
                    ++used_;
                }
                slots_[i] = id;
                ++size_;
                return true;
            }
        }
    }

    // Adds many ids at once: the slots of the ids a little ahead are fetched while the current one
    // is placed, so a folder's worth of ids does not wait on one cache miss after another.
    void insert(const uint32_t* ids, size_t n)
    {
        reserve(used_ + n);
        constexpr size_t kAhead = 16;
        for (size_t i = 0; i < n; ++i) {
            if (i + kAhead < n) __builtin_prefetch(&slots_[Hash(ids[i + kAhead]) & (slots_.size() - 1)]);
            insert(ids[i]);
        }
    }

    // Answers the number of ids removed (0 or 1), as the standard sets do.
    size_t erase(uint32_t id)
    {
        if (id >= kGone) return EraseSpecial(id);
        const size_t at = Find(id);
        if (at == SIZE_MAX) return 0;
        slots_[at] = kGone;
        --size_;
        return 1;
    }

    size_t count(uint32_t id) const
    {
        if (id == kGone) return hasGone_ ? 1 : 0;
        if (id == kFree) return hasFree_ ? 1 : 0;
        return Find(id) == SIZE_MAX ? 0 : 1;
    }

    // Keeps the table's room.
    void clear()
    {
        if (used_ != 0) std::fill(slots_.begin(), slots_.end(), kFree);
        used_ = 0;
        size_ = 0;
        hasGone_ = hasFree_ = false;
    }

    void reserve(size_t n)
    {
        if (n * 4 > slots_.size() * 3) Grow(n);
    }

    void swap(TwkIdSet& other) noexcept
    {
        slots_.swap(other.slots_);
        std::swap(size_, other.size_);
        std::swap(used_, other.used_);
        std::swap(hasGone_, other.hasGone_);
        std::swap(hasFree_, other.hasFree_);
    }

    // Calls f(id) for every id, in no particular order.
    template <class F>
    void ForEach(F&& f) const
    {
        for (uint32_t s : slots_)
            if (s < kGone) f(s);
        if (hasGone_) f(kGone);
        if (hasFree_) f(kFree);
    }

    std::vector<uint32_t> ToVector() const
    {
        std::vector<uint32_t> out;
        out.reserve(size_);
        ForEach([&](uint32_t id) { out.push_back(id); });
        return out;
    }

private:
    static constexpr uint32_t kFree = 0xFFFFFFFFu;
    static constexpr uint32_t kGone = 0xFFFFFFFEu;

    static size_t Hash(uint32_t id)
    {
        // Folder ids are mostly consecutive: spread them so runs do not cluster.
        return static_cast<size_t>((static_cast<uint64_t>(id) * 0x9E3779B97F4A7C15ull) >> 32);
    }

    size_t Find(uint32_t id) const
    {
        if (slots_.empty()) return SIZE_MAX;
        const size_t mask = slots_.size() - 1;
        for (size_t i = Hash(id) & mask;; i = (i + 1) & mask) {
            const uint32_t s = slots_[i];
            if (s == id) return i;
            if (s == kFree) return SIZE_MAX;
        }
    }

    // Room for n ids at most three quarters full; vacated slots are dropped on the way.
    void Grow(size_t n)
    {
        size_t capacity = 16;
        while (capacity * 3 < (n < size_ ? size_ : n) * 4 + 4) capacity *= 2;
        std::vector<uint32_t> old(capacity, kFree);
        old.swap(slots_);
        used_ = 0;
        const size_t mask = slots_.size() - 1;
        for (uint32_t s : old) {
            if (s >= kGone) continue;
            size_t i = Hash(s) & mask;
            while (slots_[i] != kFree) i = (i + 1) & mask;
            slots_[i] = s;
            ++used_;
        }
    }

    bool InsertSpecial(uint32_t id)
    {
        bool& has = id == kGone ? hasGone_ : hasFree_;
        if (has) return false;
        has = true;
        ++size_;
        return true;
    }
    size_t EraseSpecial(uint32_t id)
    {
        bool& has = id == kGone ? hasGone_ : hasFree_;
        if (!has) return 0;
        has = false;
        --size_;
        return 1;
    }

    std::vector<uint32_t> slots_;  // a power of two in length
    size_t size_ = 0;              // ids held, the two special ones included
    size_t used_ = 0;              // slots not free (ids and vacated slots)
    bool hasGone_ = false;
    bool hasFree_ = false;
};

}  // namespace twk
