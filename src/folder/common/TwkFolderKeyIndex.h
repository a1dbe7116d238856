#pragma once
// The folder's duplicate-test index: key hash -> items, several items per hash. Open addressing
// with linear probing in one array, at most half full: a node per item, as a
// std::unordered_multimap keeps, costs a listing an allocation and a free per entry.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace twk {

class TwkXItem;

class TwkFolderKeyIndex {
public:
    // hash is never 0 (0 marks a free slot).
    void Insert(uint32_t hash, TwkXItem* item);
    // Takes out the one entry (hash, item), if held.
    void Erase(uint32_t hash, TwkXItem* item);
    // Calls f(item) for the items under the hash until f answers true; answers that item, or null.
    template <class F>
    TwkXItem* Find(uint32_t hash, F&& f) const
    {
        if (slots_.empty()) return nullptr;
        for (size_t i = Home(hash);; i = (i + 1) & Mask()) {
            if (slots_[i].hash == 0) return nullptr;
            if (slots_[i].hash == hash && f(slots_[i].item)) return slots_[i].item;
        }
    }
    void Clear();
    size_t Size() const { return used_; }

private:
    struct Slot {
        uint32_t hash = 0;
        TwkXItem* item = nullptr;
    };
    size_t Mask() const { return slots_.size() - 1; }
    // Fibonacci hashing: the top bits of the product, so neighbouring hashes spread.
    size_t Home(uint32_t hash) const { return static_cast<size_t>((hash * 0x9E3779B97F4A7C15ULL) >> shift_); }
    void Grow();

    std::vector<Slot> slots_;  // a power of two long, or empty
    size_t used_ = 0;
    int shift_ = 64;  // 64 - log2(slots_.size()); used only while slots_ is not empty
};

}  // namespace twk
