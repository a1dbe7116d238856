// Sorted insertion in bulk against the plain sorted insertion it stands for: a vector that takes
// each arrival in turn where a binary search probing (low + high) / 2 and stopping before the first
// equal entry it probes puts it. Equal values are where the two could differ, so most sequences
// are made of few distinct values.

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "view/TwkViewServerSortMerge.h"

namespace {

struct Entry {
    int32_t value;
    uint32_t id;
};

int Compare(const Entry& a, const Entry& b)
{
    return a.value < b.value ? -1 : (a.value > b.value ? 1 : 0);
}

// The plain insertion, probe by probe.
void InsertOne(std::vector<Entry>& list, const Entry& e)
{
    int64_t low = 0, high = static_cast<int64_t>(list.size()) - 1, middle = 0;
    int c = 0;
    while (high >= low) {
        middle = (low + high) / 2;
        c = Compare(e, list[static_cast<size_t>(middle)]);
        if (c == 0) break;
        if (c > 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    list.insert(list.begin() + (c > 0 ? middle + 1 : middle), e);
}

std::vector<uint32_t> Ids(const std::vector<Entry>& list)
{
    std::vector<uint32_t> ids;
    for (const Entry& e : list) ids.push_back(e.id);
    return ids;
}

std::vector<Entry> Merge(std::vector<Entry> sorted, std::vector<Entry> arrivals, bool hinted)
{
    std::vector<Entry> merged;
    twk::MergeArrivals(
        sorted, arrivals, Compare,
        [hinted](const Entry& e) { return hinted ? twk::SortHint{static_cast<uint64_t>(e.value) >> 3, 0, 0} : twk::SortHint{}; },
        [&](Entry&& e) { merged.push_back(e); });
    return merged;
}

}  // namespace

// Thousands of sequences: a list built one arrival at a time, then batches of arrivals merged in
// bulk; after every batch the bulk list must be the plain one, entry for entry.
TEST(ViewServerSortMergeTest, BatchesLandWhereOneAtATimeInsertionPutsThem)
{
    std::mt19937 rng(2626);
    uint32_t nextId = 0;
    for (int sequence = 0; sequence < 1500; ++sequence) {
        static const int32_t kSpreads[] = {1, 2, 3, 7, 40, 1000, 1 << 30};
        const int32_t spread = kSpreads[rng() % std::size(kSpreads)];
        const bool hinted = rng() % 2 == 0;
        std::vector<Entry> plain, bulk;
        // Sometimes the list is long and the batch short, sometimes the other way round.
        const int start = static_cast<int>(rng() % (sequence % 4 == 0 ? 600 : 40));
        for (int i = 0; i < start; ++i) {
            const Entry e{static_cast<int32_t>(rng() % spread), nextId++};
            InsertOne(plain, e);
        }
        bulk = plain;
        const int batches = 1 + static_cast<int>(rng() % 4);
        for (int b = 0; b < batches; ++b) {
            std::vector<Entry> arrivals;
            const int k = static_cast<int>(rng() % (sequence % 3 == 0 ? 400 : 30));
            for (int i = 0; i < k; ++i) {
                const Entry e{static_cast<int32_t>(rng() % spread), nextId++};
                arrivals.push_back(e);
                InsertOne(plain, e);
            }
            bulk = Merge(std::move(bulk), std::move(arrivals), hinted);
            ASSERT_EQ(Ids(bulk), Ids(plain)) << "sequence " << sequence << " batch " << b << " spread " << spread;
        }
    }
}

// Long runs of one value take the block-list road inside the merge: thousands of equal arrivals into
// a list that already holds thousands of them, and into an empty one.
TEST(ViewServerSortMergeTest, LongRunsOfEqualValuesLandWhereOneAtATimeInsertionPutsThem)
{
    std::mt19937 rng(105);
    for (const int before : {0, 3000}) {
        std::vector<Entry> plain;
        uint32_t id = 0;
        for (int i = 0; i < before; ++i) InsertOne(plain, {static_cast<int32_t>(rng() % 3), id++});
        std::vector<Entry> bulk = plain;
        std::vector<Entry> arrivals;
        for (int i = 0; i < 6000; ++i) {
            // Mostly one value, with a few below and above it.
            const Entry e{i % 50 == 0 ? static_cast<int32_t>(rng() % 3) : 1, id++};
            arrivals.push_back(e);
            InsertOne(plain, e);
        }
        bulk = Merge(std::move(bulk), std::move(arrivals), false);
        EXPECT_EQ(Ids(bulk), Ids(plain)) << "with " << before << " entries before";
    }
}
