#include "libqz/qzPartitionList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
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

// Checks every invariant of the list against the expected contents.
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
        uint32_t n = 0;
        for (auto* s = b.usedRing.next; s != &b.usedRing; s = s->next, ++n) {
            EXPECT_EQ(s->record->slot, s);
            byBlocks.push_back(*s->record->value);
        }
        EXPECT_EQ(n, b.used);
    });
    EXPECT_EQ(sum, list.size());
    EXPECT_EQ(byBlocks, want);
    std::vector<V> byChain;
    const typename L::Record* prev = nullptr;
    for (auto* r = list.FirstRecord(); r; r = r->next) {
        EXPECT_EQ(r->prev, prev);
        prev = r;
        byChain.push_back(*r->value);
    }
    EXPECT_EQ(byChain, want);
    std::vector<V> bySteps;
    for (auto* s = list.FirstNode(); s; s = list.NextNode(s)) bySteps.push_back(*s->record->value);
    EXPECT_EQ(bySteps, want);
}

TEST(QzPartitionList, RandomEditsMatchAVector)
{
    std::mt19937 rng(7);
    Allocator nodes, values;
    List list;
    list.SetNodeAllocator(nodes.p);
    list.SetValueAllocator(values.p);
    std::vector<uint32_t> model;
    for (int step = 0; step < 6000; ++step) {
        const uint32_t v = rng() % 64;
        const int op = static_cast<int>(rng() % 100);
        if (op < 30) {
            // Positions near the block borders and the ends are chosen often.
            const uint32_t n = static_cast<uint32_t>(model.size());
            const uint32_t picks[] = {0, n, n / 2, 255, 256, 257, 511, 512, static_cast<uint32_t>(rng() % (n + 1))};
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
            auto* r = list.at(pos);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(*r->value, model[pos]);
            list.erase(r->slot);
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
            ASSERT_EQ(*list.at(pos)->value, model[pos]);
        }
        ASSERT_EQ(list.at(static_cast<uint32_t>(model.size())), nullptr);
    }
    ExpectConsistent(list, model);
    list.clear();
    EXPECT_EQ(nodes.p->live, 0);
    EXPECT_EQ(values.p->live, 0);
}

TEST(QzPartitionList, ManyBlocksOfSortedInsertionsAndErasuresMatchAVector)
{
    // Hundreds of blocks, many of them linked in the middle and freed again: positions found through
    // the block index must stay those of a plain sorted vector.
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
                for (uint32_t k = 0; k < run; ++k) list.erase(list.at(pos));
                model.erase(model.begin() + pos, model.begin() + pos + run);
            }
            if (i % 97 == 0 && !model.empty()) {
                for (int probe = 0; probe < 20; ++probe) {
                    const uint32_t pos = static_cast<uint32_t>(rng() % model.size());
                    ASSERT_EQ(*list.at(pos)->value, model[pos]) << "pos " << pos;
                }
                const uint32_t v2 = model[rng() % model.size()];
                auto* found = list.find(v2, Compare);
                ASSERT_NE(found, nullptr);
                EXPECT_EQ(*found->value, v2);
            }
        }
        ExpectConsistent(list, model);
        // Walking back from the end by steps gives the same order reversed.
        std::vector<uint32_t> back;
        for (auto* s = list.LastNode(); s; s = list.PrevNode(s)) back.push_back(*s->record->value);
        ASSERT_TRUE(std::equal(back.rbegin(), back.rend(), model.begin(), model.end()));
        // Thin it out from the front, by position.
        while (model.size() > 5000) {
            const uint32_t pos = static_cast<uint32_t>(rng() % 600);
            list.erase(list.at(pos));
            model.erase(model.begin() + pos);
        }
        ExpectConsistent(list, model);
    }
}

TEST(QzPartitionList, BoundsOfRunsOfEqualValuesMatchAVector)
{
    // Long runs of equal values across block borders, values kept inside their records (no
    // allocator) and in storage of their own (both allocators): the bounds of every run and of
    // values between runs are those of std::lower_bound / std::upper_bound, and values moved in by
    // position keep their contents.
    auto cmp = [](const std::string& a, const std::string& b) { return a.compare(b); };
    for (const bool withAllocators : {false, true}) {
        SCOPED_TRACE(withAllocators ? "own value storage" : "values inside their records");
        std::mt19937 rng(withAllocators ? 26 : 62);
        Allocator nodes, values;
        qz_partition_list<std::string> list;
        if (withAllocators) {
            list.SetNodeAllocator(nodes.p);
            list.SetValueAllocator(values.p);
        }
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
                list.erase(list.at(pos));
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
        EXPECT_EQ(nodes.p->live, 0);
        EXPECT_EQ(values.p->live, 0);
    }
}

TEST(QzPartitionList, InsertingAtTheFrontSpillsIntoANewBlock)
{
    List list;
    std::vector<uint32_t> want;
    for (uint32_t i = 0; i < 257; ++i) {
        ASSERT_NE(list.insert(0, i), nullptr);
        want.insert(want.begin(), i);
    }
    ExpectConsistent(list, want);
    std::vector<uint32_t> sizes;
    list.ForEachBlock([&](const List::Block& b) { sizes.push_back(b.used); });
    EXPECT_EQ(sizes, (std::vector<uint32_t>{256, 1}));
    EXPECT_EQ(list.at(0) ? *list.at(0)->value : 0, 256u);
    EXPECT_EQ(list.at(257), nullptr);
    // The last slot of a block steps to the first of the next one; the last element to null.
    auto* lastOfFirst = list.at(255)->slot;
    EXPECT_EQ(list.NextNode(lastOfFirst), list.at(256)->slot);
    EXPECT_EQ(list.PrevNode(list.at(256)->slot), lastOfFirst);
    EXPECT_EQ(list.NextNode(list.at(256)->slot), nullptr);
    EXPECT_EQ(List().at(0), nullptr);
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
        list.erase(list.at(0)->slot);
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
    EXPECT_EQ(list.find({1, 99}, cmp)->value->first, 1);
    EXPECT_EQ(list.find({3, 0}, cmp), nullptr);
}

TEST(QzPartitionList, EraseValueAndBlockRelease)
{
    Allocator nodes;
    List list;
    list.SetNodeAllocator(nodes.p);
    for (uint32_t i = 0; i < 300; ++i) list.push_back(i % 100 == 7 ? 7 : i);
    EXPECT_TRUE(list.erase_value(7));  // held three times
    EXPECT_FALSE(list.erase_value(7));
    EXPECT_EQ(list.size(), 297u);
    // Erasing every element of the second block frees it.
    while (list.size() > 253) list.erase(list.at(253)->slot);
    EXPECT_EQ(list.BlockCount(), 1u);
    while (list.size() > 0) list.erase(list.at(0)->slot);
    EXPECT_EQ(list.BlockCount(), 0u);
    EXPECT_EQ(nodes.p->live, 0);
    // A slot of no block changes nothing.
    List::Slot stray{nullptr, nullptr, nullptr};
    list.erase(&stray);
    EXPECT_EQ(list.size(), 0u);
}

TEST(QzPartitionList, ResetKeepsBlocksForReuse)
{
    Allocator nodes;
    List list;
    list.SetNodeAllocator(nodes.p);
    for (uint32_t i = 0; i < 600; ++i) list.push_back(i);
    ASSERT_EQ(list.BlockCount(), 3u);
    list.reset();
    EXPECT_EQ(list.size(), 0u);
    EXPECT_EQ(list.SpareBlockCount(), 3u);
    const int before = nodes.p->allocs;
    list.push_back(1);
    EXPECT_EQ(nodes.p->allocs - before, 1);  // the record only: header and slots were reused
    EXPECT_EQ(list.SpareBlockCount(), 2u);
    ExpectConsistent(list, std::vector<uint32_t>{1});
    list.clear();
    EXPECT_EQ(list.SpareBlockCount(), 0u);
    EXPECT_EQ(nodes.p->live, 0);
}

TEST(QzPartitionList, FailedAllocationLinksNothing)
{
    Allocator nodes, values;
    qz_partition_list<std::string> list;
    list.SetNodeAllocator(nodes.p);
    list.SetValueAllocator(values.p);
    for (int i = 0; i < 3; ++i) list.push_back("v" + std::to_string(i));
    values.p->failFrom = values.p->allocs;  // no more value storage
    EXPECT_EQ(list.insert(1, std::string("x")), nullptr);
    EXPECT_EQ(list.push_back("y"), nullptr);
    nodes.p->failFrom = nodes.p->allocs;  // nor records
    values.p->failFrom = -1;
    EXPECT_EQ(list.insert(std::string("a"), [](const std::string& a, const std::string& b) { return a.compare(b); }), nullptr);
    ExpectConsistent(list, std::vector<std::string>{"v0", "v1", "v2"});
    nodes.p->failFrom = -1;
    list.clear();
    EXPECT_EQ(nodes.p->live, 0);
    EXPECT_EQ(values.p->live, 0);
}

TEST(QzPartitionList, HandlesOutliveTheirRecords)
{
    List list;  // no node allocator: records carry validity handles
    auto* r = list.push_back(5);
    auto* h = List::AcquireHandle(r);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->record, r);
    list.erase(r);
    EXPECT_EQ(h->record, nullptr);
    List::ReleaseHandle(h);
    Allocator nodes;
    List withNodes;
    withNodes.SetNodeAllocator(nodes.p);
    EXPECT_EQ(List::AcquireHandle(withNodes.push_back(1)), nullptr);
    // Asking a block for a slot it does not hold is an inconsistency.
    for (uint32_t i = 0; i < 300; ++i) withNodes.push_back(i);
    std::vector<const List::Block*> blocks;
    withNodes.ForEachBlock([&](const List::Block& b) { blocks.push_back(&b); });
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(withNodes.IndexInBlock(blocks[1], blocks[1]->usedRing.next), 0u);
    EXPECT_THROW(withNodes.IndexInBlock(blocks[0], blocks[1]->usedRing.next), qz_partition_list_exception);
}

// Bulk appends (records many to an allocation) among insertions, erasures (also while an append is
// under way), resets and clears, against a vector; every allocation is given back in the end, so a
// slab outlives neither its last element nor its appender.
TEST(QzPartitionList, BulkAppendsAmongEditsMatchAVectorAndGiveEveryAllocationBack)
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
                const size_t expected = pick(3) == 0 ? pick(3000) : n;
                qz_partition_list<std::string>::Appender append(list, expected);
                for (size_t i = 0; i < n; ++i) {
                    const std::string v = value();
                    auto* r = append.push_back(std::string(v));
                    ASSERT_NE(r, nullptr);
                    EXPECT_EQ(decltype(list)::AcquireHandle(r), nullptr);
                    want.push_back(v);
                    if (pick(50) == 0 && !want.empty()) {
                        const size_t at = pick(want.size());
                        list.erase(list.at(static_cast<uint32_t>(at)));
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
                    list.erase(list.at(static_cast<uint32_t>(at)));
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

    // One allocation for a run of appended records; with an allocator set each goes as push_back does.
    Allocator nodes;
    qz_partition_list<std::string> pooled;
    pooled.SetNodeAllocator(nodes.p);
    {
        qz_partition_list<std::string>::Appender append(pooled, 3);
        for (int i = 0; i < 3; ++i) append.push_back("p" + std::to_string(i));
    }
    ExpectConsistent(pooled, std::vector<std::string>{"p0", "p1", "p2"});
    pooled.clear();
    EXPECT_EQ(nodes.p->live, 0);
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
    for (uint32_t i = 0; i < model.size(); ++i) ASSERT_EQ(*list.at(i)->value, model[i]) << what << " in order at " << i;
    for (uint32_t i = static_cast<uint32_t>(model.size()); i-- > 0;)
        ASSERT_EQ(*list.at(i)->value, model[i]) << what << " backwards at " << i;
    for (uint32_t stride : {255u, 256u, 257u, 513u})
        for (uint32_t i = 0; i < model.size(); i += stride) ASSERT_EQ(*list.at(i)->value, model[i]) << what << " by " << stride;
    ASSERT_EQ(list.at(static_cast<uint32_t>(model.size())), nullptr) << what;
}

}  // namespace

TEST(QzPartitionList, PositionsAfterEditsAtBlockBordersMatchAVector)
{
    // Each case reads a position first (the lookup then remembers its block), edits at or near a
    // block border (a full block that hands its last element on, a new block linked in the middle,
    // a block emptied and unlinked, the last block dropped), and reads everything again.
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
        {"a middle block emptied and unlinked", 1024, {{E::kRead, 600}, {E::kEmptyBlock, 256}, {E::kRead, 500}}},
        {"the first block emptied and unlinked", 1024, {{E::kEmptyBlock, 0}, {E::kRead, 700}}},
        // Inserting at the front of two full blocks links a block of one element between them.
        {"a block of one emptied after a read behind it", 512, {{E::kInsert, 0}, {E::kEmptyBlock, 256, 1}, {E::kRead, 300}}},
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
                ASSERT_EQ(*list.at(e.pos)->value, model[e.pos]) << c.what;
                continue;  // a read changes nothing: no full check
            case E::kInsert:
                ASSERT_NE(list.insert(e.pos, next), nullptr) << c.what;
                model.insert(model.begin() + e.pos, next++);
                break;
            case E::kErase:
                list.erase(list.at(e.pos));
                model.erase(model.begin() + e.pos);
                break;
            case E::kEmptyBlock: {
                // The records of the block starting at pos, taken first; a read behind that block;
                // then the block emptied by those records (no lookup by position in between).
                std::vector<List::Record*> records;
                for (uint32_t k = 0; k < e.count; ++k) records.push_back(list.at(e.pos + k));
                ASSERT_EQ(*list.at(e.pos + e.count + 40)->value, model[e.pos + e.count + 40]) << c.what;
                for (auto* r : records) list.erase(r);
                model.erase(model.begin() + e.pos, model.begin() + e.pos + e.count);
                ASSERT_EQ(*list.at(e.pos + 40)->value, model[e.pos + 40]) << c.what << ": the read right after";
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

TEST(QzPartitionList, AHandleAskedForLateStillSeesItsRecordGo)
{
    // Handles are made when first asked for: one asked for after many edits around the record
    // still follows it, a second holder shares it, and both see the record erased.
    List list;
    for (uint32_t i = 0; i < 600; ++i) list.push_back(i);
    for (uint32_t i = 0; i < 300; ++i) list.insert(0, 1000 + i);
    List::Record* r = list.at(700);
    ASSERT_EQ(*r->value, 400u);
    List::Handle* first = List::AcquireHandle(r);
    List::Handle* second = List::AcquireHandle(r);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->record, r);
    for (uint32_t i = 0; i < 100; ++i) list.insert(0, 2000 + i);  // moves it into another block
    EXPECT_EQ(first->record, r);
    EXPECT_EQ(list.at(800), r);
    list.erase(r);
    EXPECT_EQ(first->record, nullptr);
    List::ReleaseHandle(first);
    EXPECT_EQ(second->record, nullptr);
    List::ReleaseHandle(second);
    // A record never asked for a handle goes without one.
    list.erase(list.at(0));
    EXPECT_EQ(list.size(), 998u);
}
