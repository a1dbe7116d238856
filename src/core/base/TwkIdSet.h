#pragma once
// A set of 32-bit item ids in one flat table: no allocation per id, so filling it with a folder's
// 100,000 ids and emptying it again cost a fraction of a node set's.
//
// The table holds words of 64 ids (one bit each) under the id's upper bits, in open addressing with
// linear probing. A folder numbers its items one after another, so its 100,000 ids fill about 1,600
// words: the whole table stays in the processor's cache however the ids are visited, where a table
// of single ids would miss the cache on nearly every look-up. Scattered ids cost a word each.
// Every id value is allowed: the word key of an id never reaches the mark of a free slot.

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
        Slot& slot = SlotFor(id >> kShift);
        const uint64_t bit = uint64_t(1) << (id & kBitMask);
        if (slot.bits & bit) return false;
        slot.bits |= bit;
        ++size_;
        return true;
    }
    // Adds many ids at once.
    void insert(const uint32_t* ids, size_t n)
    {
        for (size_t i = 0; i < n; ++i) insert(ids[i]);
    }
    // Answers the number of ids removed (0 or 1), as the standard sets do.
    size_t erase(uint32_t id)
    {
        Slot* slot = Find(id >> kShift);
        const uint64_t bit = uint64_t(1) << (id & kBitMask);
        if (!slot || !(slot->bits & bit)) return 0;
        // An emptied word keeps its slot (no probe chain is broken); a rebuild of the table drops it.
        slot->bits &= ~bit;
        --size_;
        return 1;
    }
    size_t count(uint32_t id) const
    {
        const Slot* slot = Find(id >> kShift);
        return slot && (slot->bits >> (id & kBitMask) & 1) ? 1 : 0;
    }
    // Keeps the table's room.
    void clear()
    {
        if (used_ != 0) std::fill(slots_.begin(), slots_.end(), Slot{});
        used_ = 0;
        size_ = 0;
    }
    // Room for n ids numbered one after another.
    void reserve(size_t n)
    {
        const size_t words = n / kBits + 2;
        if (words * 4 > slots_.size() * 3) Rebuild(words);
    }
    void swap(TwkIdSet& other) noexcept
    {
        slots_.swap(other.slots_);
        std::swap(size_, other.size_);
        std::swap(used_, other.used_);
    }
    // Calls f(id) for every id, in no particular order.
    template <class F>
    void ForEach(F&& f) const
    {
        for (const Slot& slot : slots_) {
            for (uint64_t bits = slot.bits; bits != 0; bits &= bits - 1)
                f(slot.key << kShift | static_cast<uint32_t>(__builtin_ctzll(bits)));
        }
    }
    std::vector<uint32_t> ToVector() const
    {
        std::vector<uint32_t> out;
        out.reserve(size_);
        ForEach([&](uint32_t id) { out.push_back(id); });
        return out;
    }

private:
    static constexpr uint32_t kShift = 6;
    static constexpr uint32_t kBits = 1u << kShift;
    static constexpr uint32_t kBitMask = kBits - 1;
    // Word keys are below 2^26: this one marks a free slot.
    static constexpr uint32_t kFree = 0xFFFFFFFFu;

    struct Slot {
        uint32_t key = kFree;
        uint64_t bits = 0;
    };

    static size_t Hash(uint32_t key)
    {
        // Spread the keys so that runs of neighbouring words do not form long probe chains.
        return static_cast<size_t>((static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> 32);
    }
    const Slot* Find(uint32_t key) const
    {
        if (slots_.empty()) return nullptr;
        const size_t mask = slots_.size() - 1;
        for (size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (s.key == key) return &s;
            if (s.key == kFree) return nullptr;
        }
    }
    Slot* Find(uint32_t key) { return const_cast<Slot*>(std::as_const(*this).Find(key)); }
    // The word of the key, made (empty) when there is none.
    Slot& SlotFor(uint32_t key)
    {
        if (Slot* s = Find(key)) return *s;
        if ((used_ + 1) * 4 > slots_.size() * 3) Rebuild(0);
        const size_t mask = slots_.size() - 1;
        size_t i = Hash(key) & mask;
        while (slots_[i].key != kFree) i = (i + 1) & mask;
        slots_[i].key = key;
        ++used_;
        return slots_[i];
    }
    // Room for at least `words` words, and for twice the words in use, at most three quarters full;
    // emptied words are dropped on the way (sized by the words in use, the table does not grow
    // while ids come and go).
    void Rebuild(size_t words)
    {
        size_t live = 0;
        for (const Slot& s : slots_) live += s.bits != 0;
        size_t capacity = 16;
        while (capacity * 3 < std::max(words, (live + 1) * 2) * 4) capacity *= 2;
        std::vector<Slot> old(capacity);
        old.swap(slots_);
        used_ = 0;
        const size_t mask = slots_.size() - 1;
        for (const Slot& s : old) {
            if (s.bits == 0) continue;
            size_t i = Hash(s.key) & mask;
            while (slots_[i].key != kFree) i = (i + 1) & mask;
            slots_[i] = s;
            ++used_;
        }
    }

    std::vector<Slot> slots_;  // a power of two in length
    size_t size_ = 0;          // ids held
    size_t used_ = 0;          // slots holding a word (emptied ones included)
};

}  // namespace twk
