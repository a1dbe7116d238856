#pragma once
// Sorted insertion in bulk. The view server's sorted lists take their entries one at a time, each at
// the place a binary search finds (probing (low + high) / 2 and stopping before the first equal
// entry it probes, so among equal values the place depends on the list's size and on where the run
// of equal values lies at that moment). Entries that arrived one after another can be placed in one
// pass at exactly the places that inserting them one at a time would have given: ordering them once
// and merging them with the list costs far less than a search and an insertion per entry.

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "libqz/qzPartitionList.h"

namespace twk {

// Where the sorted insertion puts a new entry into a sorted list of count entries whose entries below
// it are the positions before lower and whose entries equal to it are lower..upper-1: the position
// that a binary search probing (low + high) / 2 reaches, stopping before the first equal entry it
// probes. Answered from the two bounds alone, without reading an entry.
inline uint32_t ProbedInsertPosition(uint32_t count, uint32_t lower, uint32_t upper)
{
    // Signed positions: a new minimum makes high fall below 0.
    int64_t low = 0;
    int64_t high = static_cast<int64_t>(count) - 1;
    int64_t middle = 0;
    int c = 0;
    while (high >= low) {
        middle = (low + high) / 2;
        c = middle < lower ? 1 : (middle >= upper ? -1 : 0);
        if (c == 0) break;
        if (c > 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return static_cast<uint32_t>(c > 0 ? middle + 1 : middle);
}

// A leading part of an entry's order, compared as numbers before the comparison itself: a hint of
// a below that of b must mean a below b. All zero when entries have none.
using SortHint = std::array<uint64_t, 3>;

inline int CompareHints(const SortHint& a, const SortHint& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

// Merges `arrivals` (in the order they arrived) into `sorted` (ascending under cmp, a three-way
// comparison of a consistent order) as if each had been inserted in turn at ProbedInsertPosition of
// the list as it was then. Hands the merged entries to out (moved, in order); empties both inputs.
template <class T, class Cmp, class Hint, class Out>
void MergeArrivals(std::vector<T>& sorted, std::vector<T>& arrivals, Cmp cmp, Hint hint, Out out)
{
    const size_t n0 = sorted.size();
    const size_t k = arrivals.size();

    // The arrivals in ascending order, equal ones in the order they arrived.
    struct Ordered {
        SortHint hint;
        uint32_t index;
    };
    std::vector<Ordered> order(k);
    for (size_t i = 0; i < k; ++i) order[i] = {hint(arrivals[i]), static_cast<uint32_t>(i)};
    std::stable_sort(order.begin(), order.end(), [&](const Ordered& a, const Ordered& b) {
        const int c = CompareHints(a.hint, b.hint);
        return c != 0 ? c < 0 : cmp(arrivals[a.index], arrivals[b.index]) < 0;
    });

    // Runs of equal arrivals (groups), each with the bounds of its equal run in the sorted list.
    std::vector<uint32_t> groupOf(k);
    std::vector<uint32_t> groupStart;
    for (size_t j = 0; j < k; ++j) {
        if (j == 0 || CompareHints(order[j - 1].hint, order[j].hint) != 0 ||
            cmp(arrivals[order[j - 1].index], arrivals[order[j].index]) != 0)
            groupStart.push_back(static_cast<uint32_t>(j));
        groupOf[order[j].index] = static_cast<uint32_t>(groupStart.size() - 1);
    }
    const size_t groups = groupStart.size();
    groupStart.push_back(static_cast<uint32_t>(k));
    std::vector<uint32_t> below(groups), equal(groups);
    for (size_t g = 0, p = 0; g < groups; ++g) {
        const T& value = arrivals[order[groupStart[g]].index];
        while (p < n0 && cmp(sorted[p], value) < 0) ++p;
        size_t q = p;
        while (q < n0 && cmp(sorted[q], value) == 0) ++q;
        below[g] = static_cast<uint32_t>(p);
        equal[g] = static_cast<uint32_t>(q - p);
        p = q;
    }

    // For each arrival, how many entries were below it when it arrived: those of the sorted list
    // plus the earlier arrivals of lower groups (counted per group in a Fenwick tree).
    std::vector<uint32_t> lowerAt(k);
    {
        std::vector<uint32_t> tree(groups + 1, 0);
        for (size_t i = 0; i < k; ++i) {
            const uint32_t g = groupOf[i];
            uint32_t earlier = 0;
            for (size_t x = g; x > 0; x &= x - 1) earlier += tree[x];
            lowerAt[i] = below[g] + earlier;
            for (size_t x = g + 1; x <= groups; x += x & (~x + 1)) ++tree[x];
        }
    }

    // Each run of equal values is played again: the sorted list's equal entries, then the group's
    // arrivals in turn at the place the search gave each (relative to the run). Tokens: below n0 a
    // sorted entry, from n0 an arrival.
    auto emit = [&](uint32_t token) { out(token < n0 ? std::move(sorted[token]) : std::move(arrivals[token - n0])); };
    // Long runs (many equal values) go through a block list, so that each insertion moves little.
    constexpr size_t kShortRun = 2048;
    std::vector<uint32_t> run;
    size_t p = 0;
    // The arrivals are read in their order, scattered over their vector: each is fetched a few
    // groups ahead, so that its reading does not wait for memory.
    constexpr size_t kAhead = 8;
    for (size_t g = 0; g < groups; ++g) {
        if (g + kAhead < groups) {
            const char* ahead = reinterpret_cast<const char*>(&arrivals[order[groupStart[g + kAhead]].index]);
            for (size_t line = 0; line < sizeof(T); line += 64) __builtin_prefetch(ahead + line);
        }
        while (p < below[g]) emit(static_cast<uint32_t>(p++));
        const size_t members = groupStart[g + 1] - groupStart[g];
        const uint32_t e = equal[g];
        if (e == 0 && members == 1) {
            emit(static_cast<uint32_t>(n0 + order[groupStart[g]].index));
            continue;
        }
        auto place = [&](size_t m) {
            const uint32_t i = order[groupStart[g] + m].index;
            const uint32_t lower = lowerAt[i];
            const uint32_t count = static_cast<uint32_t>(n0 + i);
            return std::pair<uint32_t, uint32_t>(
                ProbedInsertPosition(count, lower, lower + e + static_cast<uint32_t>(m)) - lower,
                static_cast<uint32_t>(n0 + i));
        };
        if (e + members <= kShortRun) {
            run.clear();
            for (uint32_t t = 0; t < e; ++t) run.push_back(below[g] + t);
            for (size_t m = 0; m < members; ++m) {
                const auto [at, token] = place(m);
                run.insert(run.begin() + at, token);
            }
            for (uint32_t token : run) emit(token);
        } else {
            libqz::qz_partition_list<uint32_t> longRun;
            for (uint32_t t = 0; t < e; ++t) longRun.push_back(below[g] + t);
            for (size_t m = 0; m < members; ++m) {
                const auto [at, token] = place(m);
                longRun.insert(at, token);
            }
            for (auto* r = longRun.FirstRecord(); r; r = r->next) emit(*r->value);
        }
        p = below[g] + e;
    }
    while (p < n0) emit(static_cast<uint32_t>(p++));
    sorted.clear();
    arrivals.clear();
}

}  // namespace twk
