/*
 * Checks that copies share one count, that the last holder frees the pointee, and that no block
 * stays behind. The count record is allocated through the hook, so hook->Outstanding() shows
 * whether it came back, while Record reports deletions of the pointee.
 */
#include "libqz/qzSharedPtr.h"

#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "counting_hook.h"

namespace libqz {
namespace {

// Counts its own destructions in an int owned by the test, which must therefore be declared before
// the pointers that may delete a Record.
struct Record {
    explicit Record(int* counter) : destroyed(counter) {}
    ~Record() { ++*destroyed; }
    int* destroyed;
    int value = 0;
};

using SharedPtrTest = test::HookedTest;

TEST_F(SharedPtrTest, CopiesShareTheCountAndTheLastOneDeletesThePointee)
{
    int destroyed = 0;
    {
        qzSharedPtr<Record> a(new Record(&destroyed));
        EXPECT_EQ(a.use_count(), 1);
        qzSharedPtr<Record> b = a;
        qzSharedPtr<Record> c;
        c = b;
        EXPECT_EQ(a.use_count(), 3);
        c = qzSharedPtr<Record>();
        EXPECT_EQ(a.use_count(), 2);
        // A move hands over the reference, so the count stays at 2, now for a and d.
        qzSharedPtr<Record> d(std::move(b));
        EXPECT_FALSE(b);
        EXPECT_EQ(a.use_count(), 2);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(hook->Outstanding(), 0);  // the count record went back through the hook
}

TEST_F(SharedPtrTest, ResetToTheSamePointerKeepsTheCount)
{
    int destroyed = 0;
    Record* r = new Record(&destroyed);
    qzSharedPtr<Record> a(r);
    qzSharedPtr<Record> b = a;
    // Must do nothing: releasing first or making a second count record for r would end in a double
    // delete.
    a.Reset(r);
    EXPECT_EQ(a.use_count(), 2);
    EXPECT_EQ(a.get(), r);
    // Only a moves to a new record with its own count; b still holds the first object, so nothing
    // is destroyed yet.
    a.Reset(new Record(&destroyed));
    EXPECT_EQ(a.use_count(), 1);
    EXPECT_EQ(b.use_count(), 1);
    EXPECT_EQ(destroyed, 0);
    b.Reset();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(qzSharedPtr<Record>(nullptr).use_count(), 0);
}

TEST_F(SharedPtrTest, SharedArrayFreesItsBufferThroughTheHook)
{
    {
        // The buffer has to come from qzAlloc because the shared array gives it back through the
        // same hook.
        auto* buffer = static_cast<char16_t*>(qzAlloc(8 * sizeof(char16_t)));
        qzSharedArray<char16_t> text(buffer);
        std::memcpy(buffer, u"abc", 4 * sizeof(char16_t));
        qzSharedArray<char16_t> copy = text;
        EXPECT_EQ(copy[1], u'b');
        EXPECT_EQ(hook->Outstanding(), 2);  // buffer and record
    }
    EXPECT_EQ(hook->Outstanding(), 0);
}

TEST_F(SharedPtrTest, FailedRecordAllocationLeavesItEmpty)
{
    int destroyed = 0;
    Record r(&destroyed);
    hook->failAllocations = true;
    // r lives on the stack, so deleting it here would be an error; the caller keeps ownership when
    // the pointer stays empty.
    qzSharedPtr<Record> p(&r);  // not owned when no record can be made
    EXPECT_FALSE(p);
    EXPECT_EQ(p.use_count(), 0);
    hook->failAllocations = false;
}

TEST_F(SharedPtrTest, CopiesAndReleasesOnManyThreadsLoseNoCount)
{
    int destroyed = 0;
    qzSharedPtr<Record> shared(new Record(&destroyed));
    std::vector<std::thread> threads;
    // 8 threads make 20000 × 2 copies each, 320000 increments and as many decrements. One lost
    // update would leave the final count off 1.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&shared] {
            for (int i = 0; i < 20000; ++i) {
                qzSharedPtr<Record> copy = shared;
                qzSharedPtr<Record> other(copy);
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(shared.use_count(), 1);
    shared.Reset();
    EXPECT_EQ(destroyed, 1);
}

}  // namespace
}  // namespace libqz
