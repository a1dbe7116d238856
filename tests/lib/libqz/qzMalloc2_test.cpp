/*
 * Tests a heap that takes large chunks from the allocator hook and serves smaller blocks from
 * them. The checks rely on exact addresses, block sizes and the hook's counters to show rounding,
 * best-fit reuse, splitting and growth. Small neighbouring blocks are allocated on purpose to keep
 * freed blocks apart. The fixture releases the heap after each test and expects the hook to have
 * its memory back.
 */
#include "libqz/qzMalloc2.h"

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "counting_hook.h"

namespace libqz {
namespace {

class Malloc2Test : public test::HookedTest {
protected:
    void SetUp() override
    {
        HookedTest::SetUp();
        heap = QZ_NEW(qzMalloc2);
    }
    void TearDown() override
    {
        // The heap has to go before the count is taken, and the count comes before the base class
        // ends its own setup.
        qzSafeRelease(heap);
        EXPECT_EQ(hook->Outstanding(), 0);  // every chunk went back
        HookedTest::TearDown();
    }
    qzMalloc2* heap = nullptr;
    const size_t H = qzMalloc2::HeaderSize();
};

TEST_F(Malloc2Test, BlocksAreAlignedAndRoundedTo16)
{
    for (size_t n : {1u, 7u, 16u, 17u, 33u, 100u}) {
        void* p = heap->Alloc(n);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        // Sizes round up to a multiple of 16: 17 gives (17 + 15) / 16 * 16 = 32.
        EXPECT_EQ(qzMalloc2::BlockSize(p), (n + 15) / 16 * 16);
        std::memset(p, 0xAB, n);
    }
    EXPECT_EQ(H % 16, 0u);
}

TEST_F(Malloc2Test, FreedBlocksAreReusedBestFit)
{
    void* a = heap->Alloc(64);
    // The guards stay in use between a, b and c, so the three freed blocks do not touch and remain
    // separate candidates of 64, 48 and 96 bytes.
    void* guard1 = heap->Alloc(16);
    void* b = heap->Alloc(48);
    void* guard2 = heap->Alloc(16);
    void* c = heap->Alloc(96);
    void* guard3 = heap->Alloc(16);
    heap->Free(a);
    heap->Free(b);
    heap->Free(c);
    EXPECT_EQ(heap->Alloc(48), b);  // exact size
    // 40 rounds up to 48. That block is taken again, so 64 is the closest fit and is preferred to
    // 96.
    EXPECT_EQ(heap->Alloc(40), a);  // smallest larger block (64 is left 24: not split)
    EXPECT_EQ(qzMalloc2::BlockSize(a), 64u);
    heap->Free(nullptr);
    // a and b are still in use here; releasing the heap must return their chunk all the same.
    for (void* p : {guard1, guard2, guard3})
        heap->Free(p);
}

TEST_F(Malloc2Test, SplitsOnlyWhenMoreThan32BytesAreLeft)
{
    const size_t n = 64;
    // A block of n + 32 serving n stays whole.
    void* whole = heap->Alloc(n + 32);
    // Keeps the freed block from bordering on the free remainder of the chunk.
    void* fence = heap->Alloc(16);
    heap->Free(whole);
    EXPECT_EQ(heap->Alloc(n), whole);
    EXPECT_EQ(qzMalloc2::BlockSize(whole), n + 32);
    // A block of n + 48 is split: the rest is a free block right behind the n bytes.
    void* big = heap->Alloc(n + 48);
    void* fence2 = heap->Alloc(16);
    heap->Free(big);
    EXPECT_EQ(heap->Alloc(n), big);
    EXPECT_EQ(qzMalloc2::BlockSize(big), n);
    void* rest = heap->Alloc(16);
    // The split leaves 112 - 64 = 48 bytes. The new block's header takes the first H of them, so
    // its memory starts at n + H.
    EXPECT_EQ(rest, static_cast<char*>(big) + n + H);
    EXPECT_EQ(qzMalloc2::BlockSize(rest), 16u);
    heap->Free(fence);
    heap->Free(fence2);
}

TEST_F(Malloc2Test, GrowsByTheGranuleOrTheRequest)
{
    // Counted from here, so that allocations made during setup do not matter.
    const long before = hook->allocs;
    heap->Alloc(16);
    EXPECT_EQ(hook->allocs, before + 1);
    EXPECT_EQ(hook->lastSize, 4096 + 2 * H);
    for (int i = 0; i < 80; ++i)
        heap->Alloc(16);  // 81 blocks of 16 bytes and their headers fit in one chunk of 4096
    EXPECT_EQ(hook->allocs, before + 1);
    // 10000 is already a multiple of 16 and exceeds the granule, so the chunk is sized by the
    // request plus two headers.
    void* huge = heap->Alloc(10000);
    EXPECT_EQ(hook->allocs, before + 2);
    EXPECT_EQ(hook->lastSize, 10000 + 2 * H);
    EXPECT_EQ(qzMalloc2::BlockSize(huge), 10000u);  // the chunk's one block has exactly that size
    heap->SetGranule(131072);
    // Neither existing chunk has 8000 bytes free, so a new one is made, now at the larger granule.
    void* a = heap->Alloc(8000);
    EXPECT_EQ(hook->lastSize, 131072 + 2 * H);
    EXPECT_NE(a, nullptr);
    hook->failAllocations = true;
    // Too large for the free space, so a new chunk is needed; the hook's refusal comes back as
    // null.
    EXPECT_EQ(heap->Alloc(200000), nullptr);
    hook->failAllocations = false;
}

TEST_F(Malloc2Test, WithASyncObjectManyThreadsShareIt)
{
    qzCriticalSection* cs = qzCreateCriticalSection(__LINE__, __FILE__);
    heap->SetSyncObject(cs);
    // The test gives up its reference while the heap goes on using the lock, so the heap must hold
    // one of its own.
    qzSafeRelease(cs);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, t] {
            std::vector<unsigned char*> mine;
            for (int i = 0; i < 2000; ++i) {
                auto* p = static_cast<unsigned char*>(heap->Alloc(24 + (i % 5) * 16));
                ASSERT_NE(p, nullptr);
                *p = static_cast<unsigned char>(t);
                mine.push_back(p);
                if (i % 3 == 0) {
                    // The first byte carries the thread's number. Another value would mean that
                    // two threads were given the same memory.
                    ASSERT_EQ(*mine.front(), t);
                    heap->Free(mine.front());
                    mine.erase(mine.begin());
                }
            }
            for (auto* p : mine) {
                ASSERT_EQ(*p, t);
                heap->Free(p);
            }
        });
    for (auto& th : threads)
        th.join();
}

}  // namespace
}  // namespace libqz
