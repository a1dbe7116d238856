#pragma once
// A hierarchical time profiler. Scope probes (qzProfileScope) record, per thread, a tree of named
// probes with call counts and elapsed milliseconds, but only while a profiler is installed; with
// none a probe costs one lock round trip on entry and one on exit.
//
// Invariants: each thread's records come from a fixed pool, so a probe allocates nothing after its
// thread's first one. A probe that needs a record when the pool is used up, or that would nest
// deeper than the maximum depth, is ignored together with its matching end; the stack is never
// overrun. An end whose name is not the one on top of the stack leaves the stack as it was.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "libqz/qzSync.h"

namespace libqz {

class qzProfiler {
public:
    static constexpr size_t kNameMax = 63;

    // A record as read back: name, calls and milliseconds, with its children in list order.
    struct Result {
        std::string name;
        uint64_t count = 0;
        int64_t totalMs = 0, maxMs = 0, minMs = 0;
        std::vector<Result> children;
    };

    qzProfiler(size_t poolSize, size_t maxDepth);
    ~qzProfiler();
    qzProfiler(const qzProfiler&) = delete;
    qzProfiler& operator=(const qzProfiler&) = delete;

    void Begin(uint32_t threadKey, const char* name);
    void End(uint32_t threadKey, const char* name);

    // The thread's tree under its nameless root (empty root when the thread never probed).
    Result Snapshot(uint32_t threadKey) const;
    // Open probes of the thread, the root not counted.
    size_t Depth(uint32_t threadKey) const;

private:
    using Clock = std::chrono::steady_clock;
    struct Record;
    struct Node;

    Node* FindNode(uint32_t threadKey) const;
    Node* MakeNode(uint32_t threadKey);
    Result Read(const Node& node, int index) const;

    const size_t poolSize_;
    const size_t maxDepth_;
    mutable std::mutex lock_;
    Node* nodes_ = nullptr;  // newest first
};

// The process-wide profiler lock that every probe takes (libqz/qzProcessLocks.h).
extern qzCriticalSection* const g_csProfiler;

// Installs a profiler (the caller keeps ownership) or with null removes it; returns the previous
// one. After removal under the lock no probe can still be inside the old profiler.
qzProfiler* qzSetProfiler(qzProfiler* profiler);

class qzProfileScope {
public:
    explicit qzProfileScope(const char* name);
    ~qzProfileScope();
    qzProfileScope(const qzProfileScope&) = delete;
    qzProfileScope& operator=(const qzProfileScope&) = delete;

private:
    const char* name_;
};

}  // namespace libqz
