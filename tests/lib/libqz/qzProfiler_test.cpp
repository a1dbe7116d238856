/*
 * Checks that nested probes build one tree of records per thread, and that probes beyond the pool
 * or depth limit are dropped along with their ends. Scopes report to whichever profiler
 * qzSetProfiler installed, shared by all threads, while direct Begin and End calls name the thread
 * id themselves. A test installs a profiler, lets its scopes close, then reads the tree with
 * Snapshot and the number of open probes with Depth.
 */
#include "libqz/qzProfiler.h"

#include <gtest/gtest.h>

#include "platform/sync/waitable.h"

#include <string>
#include <thread>

using libqz::qzProfiler;
using libqz::qzProfileScope;

namespace {

uint32_t Me() { return platform::CurrentThreadId(); }

// Installs a profiler for one test and removes it afterwards.
class ProfilerTest : public ::testing::Test {
protected:
    // The fixture keeps ownership and hands out only a raw pointer. Call it once per test: a
    // second call would free the installed profiler before its successor is set.
    void Install(size_t pool, size_t depth)
    {
        profiler_ = std::make_unique<qzProfiler>(pool, depth);
        libqz::qzSetProfiler(profiler_.get());
    }
    // Runs before the fixture's members are destroyed, so the global pointer is cleared while the
    // profiler still exists.
    void TearDown() override { libqz::qzSetProfiler(nullptr); }
    qzProfiler& profiler() { return *profiler_; }

private:
    std::unique_ptr<qzProfiler> profiler_;
};

}  // namespace

TEST_F(ProfilerTest, WithoutAProfilerProbesChangeNothing)
{
    {
        qzProfileScope a("a");
    }
    Install(8, 4);
    EXPECT_TRUE(profiler().Snapshot(Me()).children.empty());
    {
        qzProfileScope none(nullptr);
    }
    EXPECT_EQ(profiler().Depth(Me()), 0u);
}

TEST_F(ProfilerTest, SameProbeUnderOneParentSharesOneRecord)
{
    Install(16, 8);
    for (int i = 0; i < 2; ++i) {
        qzProfileScope outer("outer");
        // Destroyed before outer, as locals end in reverse order, so each end meets its own probe
        // on top of the stack.
        qzProfileScope inner("inner");
    }
    {
        qzProfileScope other("other");
    }
    const auto root = profiler().Snapshot(Me());
    ASSERT_EQ(root.children.size(), 2u);
    const auto& outer = root.children[0];
    EXPECT_EQ(outer.name, "outer");
    EXPECT_EQ(outer.count, 2u);
    ASSERT_EQ(outer.children.size(), 1u);
    EXPECT_EQ(outer.children[0].name, "inner");
    EXPECT_EQ(outer.children[0].count, 2u);
    EXPECT_LE(outer.minMs, outer.maxMs);
    EXPECT_GE(outer.totalMs, outer.maxMs);
    // Children stand in the order of their first use, which the indexes here rely on.
    EXPECT_EQ(root.children[1].name, "other");
    EXPECT_EQ(profiler().Depth(Me()), 0u);
}

TEST_F(ProfilerTest, MismatchedEndLeavesTheStack)
{
    Install(8, 4);
    profiler().Begin(7, "a");
    profiler().Begin(7, "b");
    // "b" is the innermost open probe, so this end matches nothing on top and is ignored; both
    // stay open until they end in the right order.
    profiler().End(7, "a");
    EXPECT_EQ(profiler().Depth(7), 2u);
    profiler().End(7, "b");
    profiler().End(7, "a");
    EXPECT_EQ(profiler().Depth(7), 0u);
    profiler().End(7, "a");  // nothing open: still fine
    EXPECT_EQ(profiler().Depth(7), 0u);
    EXPECT_EQ(profiler().Depth(8), 0u);  // other threads have their own nodes
}

TEST_F(ProfilerTest, PoolAndDepthLimitsIgnoreProbes)
{
    // Pool of 3: the root and two records. Depth 3: the root and two open probes.
    Install(3, 3);
    const std::string longName(100, 'n');
    {
        qzProfileScope a("a");
        qzProfileScope b(longName.c_str());
        {
            qzProfileScope tooDeep("a");  // would be a third open probe: ignored with its end
            qzProfileScope deeper("c");
        }
        // Still 2: the ends of the two ignored probes must not close "a" or the long-named one.
        EXPECT_EQ(profiler().Depth(Me()), 2u);
    }
    {
        // The root, "a" and the long name use up the pool of 3, so "z" gets no record and is
        // missing from the snapshot.
        qzProfileScope noRecordLeft("z");
    }
    {
        qzProfileScope a("a");
    }  // an existing record still counts
    const auto root = profiler().Snapshot(Me());
    ASSERT_EQ(root.children.size(), 1u);
    EXPECT_EQ(root.children[0].count, 2u);
    ASSERT_EQ(root.children[0].children.size(), 1u);
    EXPECT_EQ(root.children[0].children[0].name, std::string(qzProfiler::kNameMax, 'n'));
    EXPECT_EQ(profiler().Depth(Me()), 0u);
}

TEST_F(ProfilerTest, ThreadsKeepTheirOwnTrees)
{
    Install(8, 4);
    uint32_t other = 0;
    std::thread t([&] {
        other = Me();
        qzProfileScope s("worker");
    });
    // Joining first makes the write to other visible and ensures the worker's scope has ended
    // before its tree is read.
    t.join();
    {
        qzProfileScope s("main");
    }
    // The records outlive the thread that made them.
    ASSERT_EQ(profiler().Snapshot(other).children.size(), 1u);
    EXPECT_EQ(profiler().Snapshot(other).children[0].name, "worker");
    EXPECT_EQ(profiler().Snapshot(Me()).children[0].name, "main");
}
