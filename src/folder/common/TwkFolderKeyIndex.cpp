#include "folder/common/TwkFolderKeyIndex.h"

#include <bit>

namespace twk {

void TwkFolderKeyIndex::Insert(uint32_t hash, TwkXItem* item)
{
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    size_t i = Home(hash);
    while (slots_[i].hash != 0) i = (i + 1) & Mask();
    slots_[i] = {hash, item};
    ++used_;
}

void TwkFolderKeyIndex::Erase(uint32_t hash, TwkXItem* item)
{
    if (slots_.empty()) return;
    size_t i = Home(hash);
    for (;; i = (i + 1) & Mask()) {
        if (slots_[i].hash == 0) return;
        if (slots_[i].hash == hash && slots_[i].item == item) break;
    }
    // Shift later members of the run back into the hole, so every entry stays reachable from its
    // home without tombstones.
    for (size_t j = i;;) {
        j = (j + 1) & Mask();
        if (slots_[j].hash == 0) break;
        const size_t home = Home(slots_[j].hash);
        // The entry at j may fill the hole at i unless its home lies cyclically in (i, j].
        const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (stays) continue;
        slots_[i] = slots_[j];
        i = j;
    }
    slots_[i] = Slot{};
    --used_;
}

void TwkFolderKeyIndex::Grow()
{
    std::vector<Slot> old = std::move(slots_);
    const size_t size = old.empty() ? 64 : old.size() * 2;
    slots_.assign(size, Slot{});
    shift_ = 64 - std::countr_zero(size);
    used_ = 0;
    for (const Slot& s : old)
        if (s.hash != 0) Insert(s.hash, s.item);
}

void TwkFolderKeyIndex::Clear()
{
    std::vector<Slot>().swap(slots_);
    used_ = 0;
    shift_ = 64;
}

}  // namespace twk
