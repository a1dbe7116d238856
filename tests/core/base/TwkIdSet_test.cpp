// The flat id set against std::unordered_set over long random runs: mostly consecutive ids as a
// folder gives them, scattered ones, ids at the top of the range and across word boundaries.

#include "core/base/TwkIdSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <unordered_set>
#include <vector>

namespace {

using twk::TwkIdSet;

void ExpectSame(const TwkIdSet& set, const std::unordered_set<uint32_t>& reference)
{
    ASSERT_EQ(set.size(), reference.size());
    ASSERT_EQ(set.empty(), reference.empty());
    std::vector<uint32_t> a = set.ToVector();
    std::vector<uint32_t> b(reference.begin(), reference.end());
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    ASSERT_EQ(a, b);
}

TEST(TwkIdSet, RandomEditsMatchAStandardSet)
{
    struct Case {
        const char* name;
        uint32_t base;
        uint32_t spread;
    };
    const Case cases[] = {
        {"consecutive ids", 1, 600},
        {"scattered ids", 0, 0},  // spread 0: the whole 32-bit range
        {"ids at the top, the marks among them", 0xFFFFFF00u, 0x100},
        {"ids across a boundary of 64", 60, 8},
        {"a few words' worth", 1000000, 64 * 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(20261217);
        TwkIdSet set;
        std::unordered_set<uint32_t> reference;
        auto pick = [&] { return c.spread ? c.base + random() % c.spread : static_cast<uint32_t>(random()); };
        std::vector<uint32_t> seen;
        for (int step = 0; step < 40000; ++step) {
            const uint32_t op = random() % 100;
            // Scattered ids are mostly new: erase and look up ones seen before.
            const uint32_t id = (!seen.empty() && random() % 2) ? seen[random() % seen.size()] : pick();
            if (op < 50) {
                seen.push_back(id);
                ASSERT_EQ(set.insert(id), reference.insert(id).second) << step;
            } else if (op < 52) {
                // Many at once, repeats and ids already held among them.
                std::vector<uint32_t> many;
                for (int k = random() % 300; k > 0; --k) many.push_back(random() % 3 ? pick() : id);
                set.insert(many.data(), many.size());
                reference.insert(many.begin(), many.end());
                seen.insert(seen.end(), many.begin(), many.end());
            } else if (op < 85) {
                ASSERT_EQ(set.erase(id), reference.erase(id)) << step;
            } else if (op < 99) {
                ASSERT_EQ(set.count(id), reference.count(id)) << step;
            } else if (random() % 8 == 0) {
                set.clear();
                reference.clear();
            } else {
                TwkIdSet other;
                other.insert(id);
                other.swap(set);
                other.swap(set);
                set.reserve(reference.size() + random() % 5000);
            }
            if (step % 997 == 0) ExpectSame(set, reference);
        }
        ExpectSame(set, reference);
    }
}

TEST(TwkIdSet, AFolderOfIdsInAndOutInBulk)
{
    TwkIdSet set;
    set.reserve(100000);
    for (uint32_t id = 1; id <= 100000; ++id) ASSERT_TRUE(set.insert(id));
    ASSERT_FALSE(set.insert(50000));
    // Taken out in another order, as the jobs decide them, and put in again.
    for (uint32_t id = 100000; id >= 1; id -= 2) ASSERT_EQ(set.erase(id), 1u);
    EXPECT_EQ(set.size(), 50000u);
    for (uint32_t id = 1; id <= 100000; ++id) ASSERT_EQ(set.count(id), id % 2);
    std::vector<uint32_t> even;
    for (uint32_t id = 2; id <= 100000; id += 2) even.push_back(id);
    set.insert(even.data(), even.size());
    EXPECT_EQ(set.size(), 100000u);
    set.clear();
    EXPECT_TRUE(set.empty());
    EXPECT_EQ(set.count(1), 0u);
    EXPECT_TRUE(set.insert(1));
}

// Scattered ids that come and go many times over (a word made and emptied for each) against a
// standard set, with the table rebuilt on the way.
TEST(TwkIdSet, ScatteredIdsComingAndGoingStayCounted)
{
    std::mt19937 random(26);
    TwkIdSet set;
    std::unordered_set<uint32_t> reference;
    std::vector<uint32_t> held;
    for (int step = 0; step < 200000; ++step) {
        if (held.size() < 50 || random() % 2) {
            const uint32_t id = static_cast<uint32_t>(random());
            ASSERT_EQ(set.insert(id), reference.insert(id).second);
            held.push_back(id);
        } else {
            const size_t at = random() % held.size();
            ASSERT_EQ(set.erase(held[at]), reference.erase(held[at]));
            held[at] = held.back();
            held.pop_back();
        }
    }
    ExpectSame(set, reference);
    for (uint32_t id : held) ASSERT_EQ(set.count(id), 1u);
}

}  // namespace
