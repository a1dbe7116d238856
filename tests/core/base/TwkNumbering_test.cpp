/*
 * Checks a reference-counted counter that hands out 32-bit ids. Each test makes an object with
 * New, draws ids through Next and gives the object back with Release. The object and the interface
 * pointers got from QueryInterface share one counter and one reference count, so each successful
 * query needs its own Release.
 */
#include "core/base/TwkNumbering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using twk::TwkNumbering;
using twk::TwkXNumbering;

TEST(TwkNumbering, CountsFromZeroAndWraps)
{
    TwkNumbering* n = TwkNumbering::New();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->Next(), 0u);
    EXPECT_EQ(n->Next(), 1u);
    EXPECT_EQ(n->Next(), 2u);
    EXPECT_EQ(n->Release(), 0);

    // Starting at 2^32 - 2 leaves two ids before the end of the range: 4294967294, 4294967295,
    // then back to 0.
    TwkNumbering* high = TwkNumbering::New(4294967294u);
    EXPECT_EQ(high->Next(), 4294967294u);
    EXPECT_EQ(high->Next(), 4294967295u);
    EXPECT_EQ(high->Next(), 0u);
    high->Release();
}

TEST(TwkNumbering, IdentifiersAndInterfaces)
{
    TwkNumbering* n = TwkNumbering::New();
    EXPECT_STREQ(n->GetInterfaceId(), "0x96d9b30a-0x99f2-0x4b1b-0x8f0x3b-0x630x960x40xb60x130xbd");
    EXPECT_STREQ(libqz::qzGuidText<TwkXNumbering::kId>(), "0x45f5507a-0x5069-0x4f26-0x8f0x84-0x130xab0xe70x970x7d0x74");

    TwkXNumbering* face = n;
    void* out = nullptr;
    ASSERT_EQ(face->QueryInterface(TwkXNumbering::kId, &out), S_OK);
    EXPECT_EQ(static_cast<TwkXNumbering*>(out)->Next(), 0u);  // the same counter
    static_cast<TwkXNumbering*>(out)->Release();
    ASSERT_EQ(face->QueryInterface(twk::TwkXUnknown::kId, &out), S_OK);
    static_cast<twk::TwkXUnknown*>(out)->Release();
    // A refused query must leave the out pointer untouched; presetting it to a known address shows
    // a write of any kind, even of null.
    int sentinel = 0;
    out = &sentinel;
    EXPECT_EQ(face->QueryInterface(libqz::qzGuid{1, 2, 3, {4}}, &out), E_NOINTERFACE);
    EXPECT_EQ(out, &sentinel);
    EXPECT_EQ(face->Release(), 0);
}

TEST(TwkNumbering, SharedCounterNeverHandsOutAnIdTwice)
{
    constexpr int kThreads = 8;
    constexpr int kEach = 100000;
    TwkNumbering* n = TwkNumbering::New();
    std::vector<std::vector<uint32_t>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            got[t].reserve(kEach);
            for (int i = 0; i < kEach; ++i) got[t].push_back(n->Next());
        });
    for (auto& t : threads) t.join();
    std::vector<uint32_t> all;
    for (auto& g : got) all.insert(all.end(), g.begin(), g.end());
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), size_t(kThreads) * kEach);
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    // 8 * 100000 ids with no repeats and a highest of 799999 can only be 0 to 799999, so none was
    // skipped either.
    EXPECT_EQ(all.back(), uint32_t(kThreads * kEach - 1));
    n->Release();
}

}  // namespace
