#include "platform/sync/small_mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::SmallMutex;

TEST(SmallMutex, RecursiveForItsOwnerExclusiveForOthersAndTimed)
{
    SmallMutex m;
    ASSERT_TRUE(m.try_lock_for(0ms));
    ASSERT_TRUE(m.try_lock_for(0ms));  // again by its owner
    std::atomic<int> phase{0};
    std::thread other([&] {
        EXPECT_FALSE(m.try_lock());  // held by the main thread: no wait
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(m.try_lock_for(50ms));  // held twice by the main thread
        EXPECT_GE(std::chrono::steady_clock::now() - start, 45ms);
        m.unlock();  // not the owner: changes nothing
        phase = 1;
        EXPECT_TRUE(m.try_lock_for(60000ms));  // woken by the last unlock
        phase = 2;
        m.unlock();
    });
    while (phase.load() < 1) std::this_thread::yield();
    m.unlock();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(phase.load(), 1);  // one level still held
    m.unlock();
    other.join();
    EXPECT_EQ(phase.load(), 2);
    EXPECT_TRUE(m.try_lock_for(0ms));
    EXPECT_TRUE(m.try_lock());  // again by its owner, without waiting
    m.unlock();
    m.unlock();
    std::thread([&] {
        EXPECT_TRUE(m.try_lock());  // free again
        m.unlock();
    }).join();
}

TEST(SmallMutex, CountsStayExactUnderContention)
{
    SmallMutex m;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                m.lock();
                m.lock();
                ++counter;
                m.unlock();
                m.unlock();
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 6 * 20000);
}

}  // namespace
