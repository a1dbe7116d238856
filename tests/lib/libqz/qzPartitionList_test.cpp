#include "libqz/qzPartitionList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace libqz;
using List = qz_partition_list<uint32_t>;

// Counts allocations and can be told to fail from the n-th one on.
class CountingMalloc : public qzObjectRoot<CountingMalloc, qzXMalloc> {
public:
    static constexpr qzGuid kId{0x5D0C2F11, 0x2E7A, 0x4C39, {0x9A, 0x51, 0x0B, 0x7D, 0x42, 0x6E, 0x13, 0x88}};
    void* Alloc(size_t size) override
    {
        if (failFrom >= 0 && allocs >= failFrom) return nullptr;
        ++allocs;
        ++live;
        return std::malloc(size);
    }
    void Free(void* p) override
    {
        if (p) --live;
        std::free(p);
    }
    int allocs = 0;
    int live = 0;
    int failFrom = -1;
};

struct Allocator {
    CountingMalloc* p = QZ_NEW(CountingMalloc);
    ~Allocator() { qzSafeRelease(p); }
};

int Compare(uint32_t a, uint32_t b) { return a < b ? -1 : a > b ? 1
                                                                : 0; }

// Checks every invariant of the list against the expected contents: block by block, by iteration
// and by position.
template <class L, class V>
void ExpectConsistent(const L& list, const std::vector<V>& want)
{
    ASSERT_EQ(list.size(), want.size());
    std::vector<V> byBlocks;
    uint32_t sum = 0;
    list.ForEachBlock([&](const typename L::Block& b) {
        EXPECT_GT(b.used, 0u);
        EXPECT_LE(b.used, L::kBlockSize);
        sum += b.used;
        byBlocks.insert(byBlocks.end(), b.values, b.values + b.used);
    });
    EXPECT_EQ(sum, list.size());
    EXPECT_EQ(byBlocks, want);
    EXPECT_EQ(std::vector<V>(list.begin(), list.end()), want);
    for (uint32_t i = 0; i < want.size(); ++i) ASSERT_EQ(*list.at(i), want[i]) << "at " << i;
    EXPECT_EQ(list.at(static_cast<uint32_t>(want.size())), nullptr);
}

TEST(QzPartitionList, RandomEditsMatchAVector)
{
    std::mt19937 rng(7);
    Allocator arrays;
    List list;
    list.SetAllocator(arrays.p);
    std::vector<uint32_t> model;
    for (int step = 0; step < 6000; ++step) {
        const uint32_t v = rng() % 64;
        const int op = static_cast<int>(rng() % 100);
        if (op < 30) {
            // Positions near the block borders and the ends are chosen often.
            const uint32_t n = static_cast<uint32_t>(model.size());
            const uint32_t picks[] = {0, n, n / 2, 127, 128, 129, 255, 256, 257, 511, 512, static_cast<uint32_t>(rng() % (n + 1))};
            uint32_t pos = picks[rng() % std::size(picks)];
            if (pos > n) pos = n;
            ASSERT_NE(list.insert(pos, v), nullptr);
            model.insert(model.begin() + pos, v);
        } else if (op < 50) {
            ASSERT_NE(list.push_back(v), nullptr);
            model.push_back(v);
        } else if (op < 62) {
            // Sorted insertion keeps a sorted list sorted: sort the model first via a rebuild.
            if (!std::is_sorted(model.begin(), model.end())) {
                list.reset();
                std::sort(model.begin(), model.end());
                for (uint32_t x : model) list.push_back(x);
            }
            ASSERT_NE(list.insert(v, Compare), nullptr);
            model.insert(std::lower_bound(model.begin(), model.end(), v), v);
        } else if (op < 70) {
            const bool had = std::find(model.begin(), model.end(), v) != model.end();
            EXPECT_EQ(list.erase_value(v), had);
            model.erase(std::remove(model.begin(), model.end(), v), model.end());
        } else if (op < 95) {
            if (model.empty()) continue;
            const uint32_t pos = static_cast<uint32_t>(rng() % model.size());
            ASSERT_NE(list.at(pos), nullptr);
            EXPECT_EQ(*list.at(pos), model[pos]);
            list.erase(pos);
            model.erase(model.begin() + pos);
        } else if (op < 97) {
            list.reset();
            model.clear();
        } else if (op < 98) {
            list.clear();
            model.clear();
        } else {
            // Grow past a few blocks now and then.
            for (int i = 0; i < 300; ++i) {
                list.push_back(v);
                model.push_back(v);
            }
        }
        if (step % 50 == 0 || model.size() < 5) ExpectConsistent(list, model);
        ASSERT_EQ(list.size(), model.size());
        if (!model.empty()) {
            const uint32_t pos = static_cast<uint32_t>(rng() % model.size());
            ASSERT_EQ(*list.at(pos), model[pos]);
        }
        ASSERT_EQ(list.at(static_cast<uint32_t>(model.size())), nullptr);
    }
    ExpectConsistent(list, model);
    list.clear();
    EXPECT_EQ(arrays.p->live, 0);
}

TEST(QzPartitionList, ManyBlocksOfSortedInsertionsAndErasuresMatchAVector)
{
    // Hundreds of blocks of uneven fill (split halves, runs erased), many of them linked in the
    // middle and dropped again: positions found through the blocks' starts must stay those of a
    // plain sorted vector.
    std::mt19937 rng(1906);
    List list;
    std::vector<uint32_t> model;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 20000; ++i) {
            const uint32_t v = rng() % 50000;
            ASSERT_NE(list.insert(v, Compare), nullptr);
            model.insert(std::lower_bound(model.begin(), model.end(), v), v);
            if (i % 3 == 0) {
                // Erase a run at a random place, often emptying a whole block.
                const uint32_t pos = static_cast<uint32_t>(rng() % model.size());
                const uint32_t run = std::min<uint32_t>(1 + rng() % (i % 300 == 0 ? 400 : 3), static_cast<uint32_t>(model.size()) - pos);
                for (uint32_t k = 0; k < run; ++k) list.erase(pos);
                model.erase(model.begin() + pos, model.begin() + pos + run);
            }
            if (i % 97 == 0 && !model.empty()) {
                for (int probe = 0; probe < 20; ++probe) {
                    const uint32_t pos = static_cast<uint32_t>(rng() % model.size());
                    ASSERT_EQ(*list.at(pos), model[pos]) << "pos " << pos;
                }
                const uint32_t v2 = model[rng() % model.size()];
                const uint32_t* found = list.find(v2, Compare);
                ASSERT_NE(found, nullptr);
                EXPECT_EQ(*found, v2);
            }
        }
        ExpectConsistent(list, model);
        // Read backwards from the end: every lookup leaves the remembered block behind it.
        for (uint32_t i = static_cast<uint32_t>(model.size()); i-- > 0;) ASSERT_EQ(*list.at(i), model[i]) << "backwards at " << i;
        // Thin it out from the front, by position.
        while (model.size() > 5000) {
            const uint32_t pos = static_cast<uint32_t>(rng() % 600);
            list.erase(pos);
            model.erase(model.begin() + pos);
        }
        ExpectConsistent(list, model);
    }
}

TEST(QzPartitionList, BoundsOfRunsOfEqualValuesMatchAVector)
{
    // Long runs of equal values across block borders, with the allocator hook's memory and with an
    // allocator of the list's own: the bounds of every run and of values between runs are those of
    // std::lower_bound / std::upper_bound, and values moved in by position keep their contents.
    auto cmp = [](const std::string& a, const std::string& b) { return a.compare(b); };
    for (const bool withAllocator : {false, true}) {
        SCOPED_TRACE(withAllocator ? "own allocator" : "allocator hook");
        std::mt19937 rng(withAllocator ? 26 : 62);
        Allocator arrays;
        qz_partition_list<std::string> list;
        if (withAllocator) list.SetAllocator(arrays.p);
        std::vector<std::string> model;
        // Long enough that no small-string buffer holds it: a moved value must bring its heap text.
        auto value = [](uint32_t k) { return "value-with-a-long-text-" + std::to_string(1000 + k); };
        for (int step = 0; step < 8000; ++step) {
            const std::string v = value(rng() % (step < 4000 ? 12 : 300));
            const uint32_t lower = list.lower_bound(v, cmp), upper = list.upper_bound(v, cmp);
            ASSERT_EQ(lower, std::lower_bound(model.begin(), model.end(), v) - model.begin());
            ASSERT_EQ(upper, std::upper_bound(model.begin(), model.end(), v) - model.begin());
            if (step % 5 == 4 && !model.empty()) {
                const uint32_t pos = static_cast<uint32_t>(rng() % model.size());
                list.erase(pos);
                model.erase(model.begin() + pos);
                continue;
            }
            // Anywhere within the run (or at its place) keeps the list sorted.
            const uint32_t pos = lower + static_cast<uint32_t>(rng() % (upper - lower + 1));
            std::string moved = v;
            ASSERT_NE(list.insert(pos, std::move(moved)), nullptr);
            model.insert(model.begin() + pos, v);
        }
        ExpectConsistent(list, model);
        EXPECT_EQ(list.lower_bound(value(0) + "~", cmp), list.upper_bound(value(0), cmp));
        list.clear();
        EXPECT_EQ(list.lower_bound(value(1), cmp), 0u);
        EXPECT_EQ(list.upper_bound(value(1), cmp), 0u);
        EXPECT_EQ(arrays.p->live, 0);
    }
}

TEST(QzPartitionList, AFullBlockIsSplitInHalvesAndAppendingStartsANewBlock)
{
    // clang-format off
    struct Case {
        const char* what;
        uint32_t initial;           // 0, 1, 2, ... appended first
        uint32_t insertAt;          // then one element inserted there
        std::vector<uint32_t> fills;  // the blocks' fills afterwards
    };
    const Case cases[] = {
        {"at the front of a full block",      256, 0,   {129, 128}},
        {"in its second half",                256, 200, {128, 129}},
        {"right at its middle",               256, 128, {129, 128}},
        {"at the end: a block of its own",    256, 256, {256, 1}},
        {"before a block behind a full one",  300, 256, {256, 45}},
    };
    // clang-format on
    for (const Case& c : cases) {
        List list;
        std::vector<uint32_t> want;
        for (uint32_t i = 0; i < c.initial; ++i) {
            list.push_back(i);
            want.push_back(i);
        }
        ASSERT_NE(list.insert(c.insertAt, 1000u), nullptr) << c.what;
        want.insert(want.begin() + c.insertAt, 1000u);
        ExpectConsistent(list, want);
        std::vector<uint32_t> fills;
        list.ForEachBlock([&](const List::Block& b) { fills.push_back(b.used); });
        EXPECT_EQ(fills, c.fills) << c.what;
    }
    // A block with room before the insertion place takes the element at its end: nothing moves.
    List list;
    for (uint32_t i = 0; i < 256; ++i) list.push_back(i);
    list.insert(0, 1000u);  // 129 + 128
    list.erase(0);          // 128 + 128
    ASSERT_NE(list.insert(128, 2000u), nullptr);
    std::vector<uint32_t> fills;
    list.ForEachBlock([&](const List::Block& b) { fills.push_back(b.used); });
    EXPECT_EQ(fills, (std::vector<uint32_t>{129, 128}));
    EXPECT_EQ(*list.at(128), 2000u);
    EXPECT_EQ(*list.at(129), 128u);
}

TEST(QzPartitionList, AppendingByPositionLandsAtTheEndAfterErasures)
{
    List list;
    std::vector<uint32_t> want;
    for (uint32_t i = 0; i < 300; ++i) {
        list.push_back(i);
        want.push_back(i);
    }
    // Thin out the first block so that it is no longer full, then append by position.
    for (int i = 0; i < 10; ++i) {
        list.erase(0);
        want.erase(want.begin());
    }
    ASSERT_NE(list.insert(list.size(), 1000u), nullptr);
    want.push_back(1000);
    ASSERT_NE(list.insert(1001u, Compare), nullptr);  // above all: sorted insertion appends too
    want.push_back(1001);
    ExpectConsistent(list, want);
}

TEST(QzPartitionList, SortedInsertionGoesBeforeEqualValues)
{
    qz_partition_list<std::pair<int, int>> list;
    auto cmp = [](const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.first - b.first; };
    for (int tag = 0; tag < 5; ++tag) list.insert({1, tag}, cmp);
    list.insert({0, 0}, cmp);
    list.insert({2, 0}, cmp);
    std::vector<std::pair<int, int>> want = {{0, 0}, {1, 4}, {1, 3}, {1, 2}, {1, 1}, {1, 0}, {2, 0}};
    ExpectConsistent(list, want);
    EXPECT_EQ(list.find({1, 99}, cmp)->first, 1);
    EXPECT_EQ(list.find({3, 0}, cmp), nullptr);
}

TEST(QzPartitionList, AnElementInsertedFromTheListItselfIsCopiedBeforeAnythingMoves)
{
    // The inserted value is an element that the insertion moves (shifted within its block, or
    // handed to the second half of a split): the list gets the value it had.
    // clang-format off
    struct Case { uint32_t initial, from, to; };
    const Case cases[] = {{10, 5, 0}, {10, 9, 3}, {256, 200, 10}, {256, 10, 200}, {600, 590, 300}};
    // clang-format on
    for (const Case& c : cases) {
        qz_partition_list<std::string> list;
        std::vector<std::string> want;
        for (uint32_t i = 0; i < c.initial; ++i) {
            list.push_back("element number " + std::to_string(i) + " with a long text");
            want.push_back("element number " + std::to_string(i) + " with a long text");
        }
        ASSERT_NE(list.insert(c.to, *list.at(c.from)), nullptr);
        want.insert(want.begin() + c.to, want[c.from]);
        ExpectConsistent(list, want);
        // Sorted insertion (the texts are not in order, so any place will do): the same value.
        const std::string expected = *list.at(c.from);
        const std::string* put = list.insert(*list.at(c.from), [](const std::string& a, const std::string& b) { return a.compare(b); });
        ASSERT_NE(put, nullptr);
        EXPECT_EQ(*put, expected);
    }
}

TEST(QzPartitionList, EraseIfAndFindIfWorkAcrossBlocks)
{
    List list;
    std::vector<uint32_t> want;
    for (uint32_t i = 0; i < 1000; ++i) {
        list.push_back(i);
        want.push_back(i);
    }
    EXPECT_EQ(list.find_if([](uint32_t v) { return v == 700; }), 700u);
    EXPECT_EQ(list.find_if([](uint32_t v) { return v == 5000; }), list.size());
    // Every element of the second block and a few elsewhere: the emptied block goes.
    auto gone = [](uint32_t v) { return (v >= 256 && v < 512) || v % 100 == 7; };
    const size_t expected = static_cast<size_t>(std::count_if(want.begin(), want.end(), gone));
    EXPECT_EQ(list.erase_if(gone), expected);
    want.erase(std::remove_if(want.begin(), want.end(), gone), want.end());
    ExpectConsistent(list, want);
    EXPECT_EQ(list.BlockCount(), 3u);
    EXPECT_EQ(list.find_if([](uint32_t v) { return v == 700; }), static_cast<uint32_t>(std::find(want.begin(), want.end(), 700u) - want.begin()));
    EXPECT_EQ(list.erase_if([](uint32_t) { return false; }), 0u);
    ExpectConsistent(list, want);
}

TEST(QzPartitionList, AMergeMatchesAVectorMergeAndAllocatesOnlyForTheGrowth)
{
    // Pairs of (value, tag): equal values keep the list's elements first, then the merged ones in
    // their order, as std::merge does.
    using Pair = std::pair<uint32_t, uint32_t>;
    const auto less = [](const Pair& a, const Pair& b) { return a.first < b.first; };
    // clang-format off
    struct Case {
        const char* what;
        uint32_t listed, step;      // the list: 0, step, 2 step, ... (listed elements)
        uint32_t erased;            // every erased-th element erased first (0: none): sparse blocks
        uint32_t merged, mstep, mfrom;
    };
    const Case cases[] = {
        {"into an empty list",                 0,    1, 0, 1000, 1, 0},
        {"interleaved, many blocks",        3000,    2, 0, 2500, 2, 1},
        {"all behind the list",              700,    1, 0,  300, 1, 5000},
        {"all before the list",              700,    1, 0,  300, 1, 0},
        {"equal values",                     600,    1, 0,  600, 1, 0},
        {"into sparse blocks",              5000,    1, 3,  100, 50, 7},
        {"a few into a long list",         20000,    1, 0,    3, 9000, 10},
    };
    // clang-format on
    for (const Case& c : cases) {
        Allocator arrays;
        qz_partition_list<Pair> list;
        list.SetAllocator(arrays.p);
        std::vector<Pair> model;
        for (uint32_t i = 0; i < c.listed; ++i) {
            list.push_back({i * c.step, 0});
            model.push_back({i * c.step, 0});
        }
        if (c.erased) {
            for (uint32_t i = c.listed; i-- > 0;) {
                if (i % c.erased) continue;
                list.erase(i);
                model.erase(model.begin() + i);
            }
        }
        std::vector<Pair> arriving;
        for (uint32_t k = 0; k < c.merged; ++k) arriving.push_back({c.mfrom + k * c.mstep, k + 1});
        std::vector<Pair> want;
        std::merge(model.begin(), model.end(), arriving.begin(), arriving.end(), std::back_inserter(want), less);
        const int before = arrays.p->live;
        ASSERT_TRUE(list.merge(
            arriving.size(), [&](size_t k) -> Pair& { return arriving[k]; }, less))
            << c.what;
        ExpectConsistent(list, want);
        // Full blocks afterwards; at most the arrays for the growth were added.
        EXPECT_EQ(list.BlockCount(), (want.size() + List::kBlockSize - 1) / List::kBlockSize) << c.what;
        EXPECT_LE(arrays.p->live, before + static_cast<int>(c.merged / List::kBlockSize) + 1) << c.what;
        EXPECT_EQ(static_cast<size_t>(arrays.p->live), list.BlockCount() + list.SpareBlockCount()) << c.what;
        list.clear();
        EXPECT_EQ(arrays.p->live, 0) << c.what;
    }
    // Without memory for the growth nothing changes.
    Allocator arrays;
    qz_partition_list<Pair> list;
    list.SetAllocator(arrays.p);
    std::vector<Pair> model;
    for (uint32_t i = 0; i < 600; ++i) {
        list.push_back({i, 0});
        model.push_back({i, 0});
    }
    arrays.p->failFrom = arrays.p->allocs;
    std::vector<Pair> arriving(1000, Pair{5, 1});
    EXPECT_FALSE(list.merge(
        arriving.size(), [&](size_t k) -> Pair& { return arriving[k]; }, less));
    ExpectConsistent(list, model);
    EXPECT_EQ(arriving[0], (Pair{5, 1}));
    arrays.p->failFrom = -1;
    list.clear();
    EXPECT_EQ(arrays.p->live, 0);
}

TEST(QzPartitionList, EraseValueAndBlockRelease)
{
    Allocator arrays;
    List list;
    list.SetAllocator(arrays.p);
    for (uint32_t i = 0; i < 300; ++i) list.push_back(i % 100 == 7 ? 7 : i);
    EXPECT_TRUE(list.erase_value(7));  // held three times
    EXPECT_FALSE(list.erase_value(7));
    EXPECT_EQ(list.size(), 297u);
    // Erasing every element of the second block frees it.
    while (list.size() > 253) list.erase(253);
    EXPECT_EQ(list.BlockCount(), 1u);
    while (list.size() > 0) list.erase(0);
    EXPECT_EQ(list.BlockCount(), 0u);
    EXPECT_EQ(arrays.p->live, 0);
    // A position past the end changes nothing.
    list.erase(0);
    list.push_back(1);
    list.erase(1);
    EXPECT_EQ(list.size(), 1u);
    list.clear();
    EXPECT_EQ(arrays.p->live, 0);
}

TEST(QzPartitionList, ResetKeepsBlocksForReuse)
{
    Allocator arrays;
    List list;
    list.SetAllocator(arrays.p);
    for (uint32_t i = 0; i < 600; ++i) list.push_back(i);
    ASSERT_EQ(list.BlockCount(), 3u);
    list.reset();
    EXPECT_EQ(list.size(), 0u);
    EXPECT_EQ(list.SpareBlockCount(), 3u);
    const int before = arrays.p->allocs;
    list.push_back(1);
    EXPECT_EQ(arrays.p->allocs - before, 0);  // a kept array was reused
    EXPECT_EQ(list.SpareBlockCount(), 2u);
    ExpectConsistent(list, std::vector<uint32_t>{1});
    list.clear();
    EXPECT_EQ(list.SpareBlockCount(), 0u);
    EXPECT_EQ(arrays.p->live, 0);
}

// Copies throw once told to; moves never do.
struct Fragile {
    static inline bool failCopies = false;
    std::string text;
    explicit Fragile(std::string t) : text(std::move(t)) {}
    Fragile(const Fragile& o) : text(o.text)
    {
        if (failCopies) throw std::runtime_error("copy");
    }
    Fragile(Fragile&&) noexcept = default;
    Fragile& operator=(const Fragile&) = default;
    Fragile& operator=(Fragile&&) noexcept = default;
    bool operator==(const Fragile& o) const { return text == o.text; }
};

TEST(QzPartitionList, AFailedInsertionChangesNothing)
{
    // No memory for a new block (a full block to split, a full last block to append behind), or
    // an element whose copy throws: nothing is added and every element stays where it was.
    Allocator arrays;
    qz_partition_list<Fragile> list;
    list.SetAllocator(arrays.p);
    std::vector<Fragile> want;
    for (int i = 0; i < 256; ++i) {
        list.push_back(Fragile("v" + std::to_string(i)));
        want.emplace_back("v" + std::to_string(i));
    }
    arrays.p->failFrom = arrays.p->allocs;
    EXPECT_EQ(list.insert(10, Fragile("x")), nullptr);
    EXPECT_EQ(list.push_back(Fragile("y")), nullptr);
    EXPECT_EQ(list.insert(Fragile("a"), [](const Fragile& a, const Fragile& b) { return a.text.compare(b.text); }), nullptr);
    ExpectConsistent(list, want);
    arrays.p->failFrom = -1;
    list.erase(255);
    want.pop_back();
    const Fragile copied("c");
    Fragile::failCopies = true;
    EXPECT_EQ(list.insert(3, copied), nullptr);  // moving the others first would have lost one
    EXPECT_EQ(list.push_back(copied), nullptr);
    Fragile::failCopies = false;
    ExpectConsistent(list, want);
    list.clear();
    EXPECT_EQ(arrays.p->live, 0);
}

// Appends among insertions, erasures, resets and clears, against a vector; every allocation is
// given back in the end.
TEST(QzPartitionList, AppendsAmongEditsMatchAVectorAndGiveEveryAllocationBack)
{
    Allocator hook;
    qzSetAllocatorHook(hook.p);
    {
        std::mt19937 rng(2626);
        auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
        qz_partition_list<std::string> list;
        std::vector<std::string> want;
        int made = 0;
        auto value = [&] { return "value " + std::to_string(made++) + std::string(pick(3) * 20, 'x'); };
        for (int step = 0; step < 3000; ++step) {
            // Kept to a few thousand elements, so the vector's shifting stays cheap.
            const size_t what = want.size() > 2000 ? 19 : pick(20);
            if (what < 6) {
                const size_t n = pick(pick(8) == 0 ? 2000 : 300);
                for (size_t i = 0; i < n; ++i) {
                    const std::string v = value();
                    ASSERT_NE(list.push_back(std::string(v)), nullptr);
                    want.push_back(v);
                    if (pick(50) == 0 && !want.empty()) {
                        const size_t at = pick(want.size());
                        list.erase(static_cast<uint32_t>(at));
                        want.erase(want.begin() + static_cast<std::ptrdiff_t>(at));
                    }
                }
            } else if (what < 12) {
                const size_t at = pick(want.size() + 1);
                const std::string v = value();
                list.insert(static_cast<uint32_t>(at), v);
                want.insert(want.begin() + static_cast<std::ptrdiff_t>(at), v);
            } else if (what < 19) {
                for (size_t k = pick(12) + 1; k > 0 && !want.empty(); --k) {
                    const size_t at = pick(want.size());
                    list.erase(static_cast<uint32_t>(at));
                    want.erase(want.begin() + static_cast<std::ptrdiff_t>(at));
                }
            } else if (pick(2) == 0) {
                list.reset();
                want.clear();
            } else {
                list.clear();
                want.clear();
            }
            if (step % 16 == 0 || want.size() < 40) ExpectConsistent(list, want);
        }
        ExpectConsistent(list, want);
        list.clear();
    }
    qzSetAllocatorHook(nullptr);
    EXPECT_EQ(hook.p->live, 0);
    EXPECT_GT(hook.p->allocs, 0);
}

}  // namespace

namespace {

// One edit of a table case, applied to the list and to the vector model alike.
struct Edit {
    enum Kind { kRead,
                kInsert,
                kErase,
                kEmptyBlock,
                kPushBack,
                kReset } kind;
    uint32_t pos = 0;      // kRead, kInsert, kErase, kEmptyBlock: a position; kPushBack: how many
    uint32_t count = 256;  // kEmptyBlock: the elements of the block
};

// Reads every position in order, then backwards, then by strides that cross block borders: the
// lookup that remembers its last block must give what the model gives after every edit.
void ExpectReadsMatch(const List& list, const std::vector<uint32_t>& model, const char* what)
{
    ASSERT_EQ(list.size(), model.size()) << what;
    for (uint32_t i = 0; i < model.size(); ++i) ASSERT_EQ(*list.at(i), model[i]) << what << " in order at " << i;
    for (uint32_t i = static_cast<uint32_t>(model.size()); i-- > 0;) ASSERT_EQ(*list.at(i), model[i]) << what << " backwards at " << i;
    for (uint32_t stride : {127u, 128u, 129u, 255u, 256u, 257u, 513u})
        for (uint32_t i = 0; i < model.size(); i += stride) ASSERT_EQ(*list.at(i), model[i]) << what << " by " << stride;
    ASSERT_EQ(list.at(static_cast<uint32_t>(model.size())), nullptr) << what;
}

}  // namespace

TEST(QzPartitionList, PositionsAfterEditsAtBlockBordersMatchAVector)
{
    // Each case reads a position first (the lookup then remembers its block), edits at or near a
    // block border (a full block split in two, a new block linked in the middle, a block emptied and
    // dropped, the last block dropped), and reads everything again.
    using E = Edit;
    struct Case {
        const char* what;
        uint32_t initial;  // elements pushed first: 0, 1, 2, ...
        std::vector<Edit> edits;
    };
    const Case cases[] = {
        {"insert into a full first block, read in the block after", 512, {{E::kRead, 300}, {E::kInsert, 10}, {E::kRead, 300}}},
        {"insert at the first block's end", 512, {{E::kRead, 256}, {E::kInsert, 256}, {E::kRead, 256}}},
        {"insert before the remembered block", 768, {{E::kRead, 600}, {E::kInsert, 0}, {E::kInsert, 255}}},
        {"insert into the remembered block", 768, {{E::kRead, 520}, {E::kInsert, 515}, {E::kRead, 520}}},
        {"a new block linked in the middle", 769, {{E::kRead, 700}, {E::kInsert, 256}, {E::kInsert, 256}, {E::kRead, 700}}},
        {"erase before the remembered block", 768, {{E::kRead, 700}, {E::kErase, 3}, {E::kRead, 700}}},
        {"erase in the remembered block", 768, {{E::kRead, 300}, {E::kErase, 299}, {E::kRead, 299}}},
        {"a middle block emptied and dropped", 1024, {{E::kRead, 600}, {E::kEmptyBlock, 256}, {E::kRead, 500}}},
        {"the first block emptied and dropped", 1024, {{E::kEmptyBlock, 0}, {E::kRead, 700}}},
        // Inserting at the front of a full block splits it: the first half then holds 129.
        {"a split half emptied after a read behind it", 512, {{E::kInsert, 0}, {E::kEmptyBlock, 0, 129}, {E::kRead, 300}}},
        {"the last block dropped", 513, {{E::kRead, 512}, {E::kErase, 512}, {E::kRead, 511}}},
        {"appended after reading the last block", 300, {{E::kRead, 299}, {E::kPushBack, 1}, {E::kRead, 300}, {E::kPushBack, 300}}},
        {"reset after a read", 600, {{E::kRead, 400}, {E::kReset}, {E::kPushBack, 10}, {E::kRead, 5}}},
    };
    for (const Case& c : cases) {
        List list;
        std::vector<uint32_t> model;
        uint32_t next = 0;
        for (; next < c.initial; ++next) {
            list.push_back(next);
            model.push_back(next);
        }
        for (const Edit& e : c.edits) {
            switch (e.kind) {
            case E::kRead:
                ASSERT_LT(e.pos, model.size()) << c.what;
                ASSERT_EQ(*list.at(e.pos), model[e.pos]) << c.what;
                continue;  // a read changes nothing: no full check
            case E::kInsert:
                ASSERT_NE(list.insert(e.pos, next), nullptr) << c.what;
                model.insert(model.begin() + e.pos, next++);
                break;
            case E::kErase:
                list.erase(e.pos);
                model.erase(model.begin() + e.pos);
                break;
            case E::kEmptyBlock: {
                // A read behind the block starting at pos, then the block emptied from its front.
                ASSERT_EQ(*list.at(e.pos + e.count + 40), model[e.pos + e.count + 40]) << c.what;
                const size_t blocks = list.BlockCount();
                for (uint32_t k = 0; k < e.count; ++k) list.erase(e.pos);
                model.erase(model.begin() + e.pos, model.begin() + e.pos + e.count);
                EXPECT_EQ(list.BlockCount(), blocks - 1) << c.what << ": the block went";
                ASSERT_EQ(*list.at(e.pos + 40), model[e.pos + 40]) << c.what << ": the read right after";
                break;
            }
            case E::kPushBack:
                for (uint32_t k = 0; k < e.pos; ++k) {
                    list.push_back(next);
                    model.push_back(next++);
                }
                break;
            case E::kReset:
                list.reset();
                model.clear();
                break;
            }
            ExpectReadsMatch(list, model, c.what);
            ExpectConsistent(list, model);
        }
    }
}
