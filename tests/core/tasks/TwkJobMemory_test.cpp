#include "core/tasks/TwkJobBase.h"

#include "lib/libqz/counting_hook.h"
#include "core/tasks/job_test_util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

using twk::TwkJobBase;

// A block in flight between the test threads, filled with a pattern of its maker.
struct Block {
    unsigned char* mem;
    size_t size;
    unsigned char fill;
};

// The blocks alive now, as address ranges: no block handed out may overlap one of them.
class LiveRanges {
public:
    bool Add(const Block& b)
    {
        std::lock_guard guard(lock_);
        const auto at = reinterpret_cast<uintptr_t>(b.mem);
        auto next = ranges_.lower_bound(at);
        if (next != ranges_.end() && next->first < at + b.size) return false;
        if (next != ranges_.begin() && std::prev(next)->first + std::prev(next)->second > at) return false;
        ranges_.emplace(at, b.size);
        return true;
    }
    bool Remove(const Block& b)
    {
        std::lock_guard guard(lock_);
        return ranges_.erase(reinterpret_cast<uintptr_t>(b.mem)) == 1;
    }
    size_t Count()
    {
        std::lock_guard guard(lock_);
        return ranges_.size();
    }

private:
    std::mutex lock_;
    std::map<uintptr_t, size_t> ranges_;
};

bool Intact(const Block& b)
{
    for (size_t i = 0; i < b.size; ++i)
        if (b.mem[i] != static_cast<unsigned char>(b.fill + i)) return false;
    return true;
}

TEST(TwkJobMemory, BlocksMadeAndFreedOnDifferentThreadsNeverOverlapAndKeepTheirContents)
{
    // Four threads make blocks of every size around the kept ones, fill them, and hand them to a
    // shared pile from which any thread frees them, as jobs go from their maker to a pool thread.
    // Against the plain reference of live address ranges: a block handed out twice, or overlapping
    // one still in use, or changed while in use, fails.
    constexpr int kThreads = 4;
    constexpr int kSteps = 6000;
    LiveRanges live;
    std::mutex pileLock;
    std::vector<Block> pile;
    std::atomic<int> faults{0};
    auto work = [&](unsigned seed) {
        std::mt19937 rng(seed);
        std::vector<Block> own;
        for (int step = 0; step < kSteps; ++step) {
            const int what = static_cast<int>(rng() % 10);
            if (what < 5) {
                const size_t size = 1 + rng() % 320;
                Block b{static_cast<unsigned char*>(TwkJobBase::qzAllocObject(size, __FILE__, __LINE__)), size,
                        static_cast<unsigned char>(rng())};
                if (!b.mem || reinterpret_cast<uintptr_t>(b.mem) % alignof(std::max_align_t) != 0 || !live.Add(b)) {
                    ++faults;
                    continue;
                }
                for (size_t i = 0; i < size; ++i) b.mem[i] = static_cast<unsigned char>(b.fill + i);
                if (what < 3) {
                    own.push_back(b);
                } else {
                    std::lock_guard guard(pileLock);
                    pile.push_back(b);
                }
            } else {
                Block b{};
                if (what < 7 && !own.empty()) {
                    b = own.back();
                    own.pop_back();
                } else {
                    std::lock_guard guard(pileLock);
                    if (pile.empty()) continue;
                    const size_t at = rng() % pile.size();
                    b = pile[at];
                    pile[at] = pile.back();
                    pile.pop_back();
                }
                if (!Intact(b) || !live.Remove(b)) ++faults;
                TwkJobBase::qzFreeObject(b.mem);
            }
        }
        for (const Block& b : own) {
            if (!Intact(b) || !live.Remove(b)) ++faults;
            TwkJobBase::qzFreeObject(b.mem);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, 1234u + t);
    for (auto& t : threads) t.join();
    for (const Block& b : pile) {
        if (!Intact(b) || !live.Remove(b)) ++faults;
        TwkJobBase::qzFreeObject(b.mem);
    }
    EXPECT_EQ(faults.load(), 0);
    EXPECT_EQ(live.Count(), 0u);
}

TEST(TwkJobMemory, JobsGoThroughTheAllocatorHookWhileOneIsInstalled)
{
    // Jobs made and freed before, while and after a hook is installed: while it is, every job's
    // memory comes from it and goes back to it with the job's last release, as for other objects.
    auto warm = [] {
        for (int i = 0; i < 100; ++i) twk_test::FnJob::New()->Release();
    };
    warm();
    auto* hook = QZ_NEW(libqz::test::CountingHook);
    libqz::qzSetAllocatorHook(hook);
    std::vector<twk_test::FnJob*> jobs;
    for (int i = 0; i < 50; ++i) jobs.push_back(twk_test::FnJob::New());
    EXPECT_GE(hook->allocs.load(), 50);
    const long frees = hook->frees.load();
    for (auto* job : jobs) job->Release();
    EXPECT_GE(hook->frees.load() - frees, 50);
    EXPECT_EQ(hook->Outstanding(), 0);
    libqz::qzSetAllocatorHook(nullptr);
    hook->Release();
    warm();
    EXPECT_EQ(twk_test::g_liveJobs.load(), 0);
}

}  // namespace
