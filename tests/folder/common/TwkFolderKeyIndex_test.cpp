#include "folder/common/TwkFolderKeyIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

namespace {

using twk::TwkFolderKeyIndex;
using twk::TwkXItem;

TwkXItem* Item(uintptr_t n) { return reinterpret_cast<TwkXItem*>(n * 16); }  // never dereferenced

std::vector<TwkXItem*> Under(const TwkFolderKeyIndex& index, uint32_t hash)
{
    std::vector<TwkXItem*> found;
    index.Find(hash, [&](TwkXItem* item) {
        found.push_back(item);
        return false;
    });
    std::sort(found.begin(), found.end());
    return found;
}

// Thousands of random insertions and erasures (few hashes, so runs of equal and colliding hashes
// form and are cut by erasures, and the table grows several times) against a std::multimap.
TEST(TwkFolderKeyIndex, AgreesWithAMultimapOverRandomOperations)
{
    for (const uint32_t hashes : {7u, 5000u}) {
        SCOPED_TRACE(hashes);
        std::mt19937 random(hashes);
        TwkFolderKeyIndex index;
        std::multimap<uint32_t, TwkXItem*> reference;
        uintptr_t next = 1;
        for (int step = 0; step < 40000; ++step) {
            const uint32_t hash = 1 + random() % hashes;
            if (random() % 3 != 0 || reference.empty()) {
                index.Insert(hash, Item(next));
                reference.emplace(hash, Item(next++));
            } else {
                auto it = reference.begin();
                std::advance(it, random() % std::min<size_t>(reference.size(), 64));
                index.Erase(it->first, it->second);
                reference.erase(it);
            }
            if (step % 997 == 0 || step == 39999) {
                ASSERT_EQ(index.Size(), reference.size());
                for (uint32_t h = 1; h <= std::min(hashes, 200u); ++h) {
                    std::vector<TwkXItem*> want;
                    for (auto [first, last] = reference.equal_range(h); first != last; ++first) want.push_back(first->second);
                    std::sort(want.begin(), want.end());
                    ASSERT_EQ(Under(index, h), want) << "hash " << h << " step " << step;
                }
            }
        }
        // Erasing what is not held changes nothing; Find stops where asked.
        const size_t held = index.Size();
        index.Erase(1, Item(next + 5));
        EXPECT_EQ(index.Size(), held);
        if (auto it = reference.begin(); it != reference.end())
            EXPECT_EQ(index.Find(it->first, [&](TwkXItem* item) { return item == it->second; }), it->second);
        index.Clear();
        EXPECT_EQ(index.Size(), 0u);
        EXPECT_TRUE(Under(index, 1).empty());
    }
}

// Hashes from the whole range and erasures anywhere: holes open all over the table, also where a
// run wraps from its last slot to its first, and every held item stays findable.
TEST(TwkFolderKeyIndex, ErasuresAnywhereKeepEveryItemFindable)
{
    std::mt19937 random(11);
    TwkFolderKeyIndex index;
    std::vector<std::pair<uint32_t, TwkXItem*>> held;
    for (uintptr_t next = 1; next < 30000; ++next) {
        if (held.size() < 40 || random() % 2 == 0) {
            const uint32_t hash = 1 + random() % 0xFFFFFFFEu;
            index.Insert(hash, Item(next));
            held.emplace_back(hash, Item(next));
        } else {
            const size_t at = random() % held.size();
            index.Erase(held[at].first, held[at].second);
            held[at] = held.back();
            held.pop_back();
        }
        if (next % 101 == 0) {
            ASSERT_EQ(index.Size(), held.size());
            for (const auto& [hash, item] : held)
                ASSERT_EQ(index.Find(hash, [&](TwkXItem* found) { return found == item; }), item) << "step " << next;
        }
    }
}

}  // namespace
