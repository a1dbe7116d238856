/*
 * Turns paired begin and end calls into a call tree per thread, with counts and times. A thread's
 * node holds a fixed pool of records, linked by index into a tree, and a stack of the records now
 * open. Begin finds or makes a child of the record on top and pushes it; End pops it and adds the
 * time. The scope object drives both through the installed profiler, taking g_csProfiler first and
 * the profiler's own mutex inside it.
 */
#include "libqz/qzProfiler.h"

#include "libqz/qzSyncGuard.h"
#include "platform/sync/waitable.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace libqz {

// Links are indexes into the owning node's pool, with -1 as the end. Begin raises count and End
// raises measured, so count is ahead while the probe is open.
struct qzProfiler::Record {
    char name[kNameMax + 1] = {};
    uint64_t count = 0;
    uint64_t measured = 0;  // ends seen; the first one sets the minimum
    int64_t totalMs = 0, maxMs = 0, minMs = 0;
    Clock::time_point entry{}, exit{};
    int firstChild = -1;
    int nextSibling = -1;  // also links the free records
};

struct qzProfiler::Node {
    uint32_t threadKey = 0;
    Node* next = nullptr;
    std::vector<Record> pool;
    int freeHead = -1;
    std::vector<int> stack;  // stack[0] is the root
    size_t top = 0;
    size_t ignored = 0;  // probes begun but not recorded, whose ends must be ignored too
};

namespace {

// Names are kept to kNameMax characters; a longer one compares by its kept part.
bool SameName(const char* stored, const char* name)
{
    return std::strncmp(stored, name, qzProfiler::kNameMax) == 0;
}

}  // namespace

qzProfiler::qzProfiler(size_t poolSize, size_t maxDepth) : poolSize_(poolSize), maxDepth_(maxDepth) {}

qzProfiler::~qzProfiler()
{
    while (nodes_) {
        Node* next = nodes_->next;
        delete nodes_;
        nodes_ = next;
    }
}

// The caller holds lock_. Nodes stay until the destructor, so a later thread with the same key
// goes on in the same tree.
qzProfiler::Node* qzProfiler::FindNode(uint32_t threadKey) const
{
    for (Node* n = nodes_; n; n = n->next)
        if (n->threadKey == threadKey) return n;
    return nullptr;
}

qzProfiler::Node* qzProfiler::MakeNode(uint32_t threadKey)
{
    if (poolSize_ == 0 || maxDepth_ == 0) return nullptr;  // not even room for the root
    auto* node = new Node;
    node->threadKey = threadKey;
    node->pool.resize(poolSize_);
    // With a pool of 4 the free links run 0, 1, 2, 3, -1; slot 0 then becomes the root, which
    // leaves 3 records for probes. The pool is not resized afterwards, so references into it stay
    // valid in Begin.
    for (size_t i = 0; i + 1 < poolSize_; ++i) node->pool[i].nextSibling = static_cast<int>(i + 1);
    node->stack.assign(maxDepth_, -1);
    node->stack[0] = 0;  // the nameless root
    node->freeHead = node->pool[0].nextSibling;
    node->pool[0].nextSibling = -1;
    node->next = nodes_;
    nodes_ = node;
    return node;
}

void qzProfiler::Begin(uint32_t threadKey, const char* name)
{
    if (!name) return;
    // Read before the lock, so a wait for the mutex here counts towards the probe's time, while
    // the same wait in End does not.
    const auto now = Clock::now();
    std::lock_guard<std::mutex> guard(lock_);
    Node* node = FindNode(threadKey);
    if (!node && !(node = MakeNode(threadKey))) return;
    // The root takes one stack place: with maxDepth_ 3, two probes nest and a third is ignored.
    // Probes inside an ignored one are ignored too, so End can match them by counting, without
    // names.
    if (node->ignored > 0 || node->top + 1 >= maxDepth_) {
        ++node->ignored;
        return;
    }
    Record& parent = node->pool[node->stack[node->top]];
    int found = parent.firstChild;
    while (found >= 0 && !SameName(node->pool[found].name, name)) found = node->pool[found].nextSibling;
    if (found < 0) {
        if (node->freeHead < 0) {
            ++node->ignored;
            return;
        }
        found = node->freeHead;
        Record& fresh = node->pool[found];
        node->freeHead = fresh.nextSibling;
        std::strncpy(fresh.name, name, kNameMax);
        fresh.name[kNameMax] = 0;
        fresh.nextSibling = parent.firstChild;
        parent.firstChild = found;
    }
    Record& rec = node->pool[found];
    ++rec.count;
    // A nested probe of the same name gets a child record of its own, so this never overwrites the
    // entry time of an open probe.
    rec.entry = now;
    node->stack[++node->top] = found;
}

void qzProfiler::End(uint32_t threadKey, const char* name)
{
    if (!name) return;
    const auto now = Clock::now();
    std::lock_guard<std::mutex> guard(lock_);
    Node* node = FindNode(threadKey);
    if (!node) return;
    if (node->ignored > 0) {
        --node->ignored;
        return;
    }
    if (node->top == 0) return;
    Record& rec = node->pool[node->stack[node->top]];
    if (!SameName(rec.name, name)) return;
    rec.exit = now;
    const int64_t elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(rec.exit - rec.entry).count();
    rec.totalMs += elapsed;
    rec.maxMs = std::max(rec.maxMs, elapsed);
    // Ends of 5, 3 and 8 ms give a minimum of 5, 3 and 3. Without the measured test the initial 0
    // would stay the minimum.
    rec.minMs = rec.measured++ == 0 ? elapsed : std::min(rec.minMs, elapsed);
    node->stack[node->top--] = -1;
}

// Copies a record and everything below it; the caller holds lock_.
qzProfiler::Result qzProfiler::Read(const Node& node, int index) const
{
    const Record& rec = node.pool[index];
    Result r{rec.name, rec.count, rec.totalMs, rec.maxMs, rec.minMs, {}};
    std::vector<int> children;
    for (int c = rec.firstChild; c >= 0; c = node.pool[c].nextSibling) children.push_back(c);
    // Children are linked newest first; read them back in the order they were first seen.
    for (auto it = children.rbegin(); it != children.rend(); ++it) r.children.push_back(Read(node, *it));
    return r;
}

qzProfiler::Result qzProfiler::Snapshot(uint32_t threadKey) const
{
    std::lock_guard<std::mutex> guard(lock_);
    const Node* node = FindNode(threadKey);
    return node ? Read(*node, 0) : Result{};
}

size_t qzProfiler::Depth(uint32_t threadKey) const
{
    std::lock_guard<std::mutex> guard(lock_);
    const Node* node = FindNode(threadKey);
    return node ? node->top : 0;
}

namespace {

qzProfiler* g_profiler = nullptr;

uint32_t CurrentThreadKey() { return platform::CurrentThreadId(); }

}  // namespace

qzProfiler* qzSetProfiler(qzProfiler* profiler)
{
    qzSyncGuard guard(g_csProfiler);
    return std::exchange(g_profiler, profiler);
}

// Keeps the pointer, not a copy, so the name must outlive the scope.
qzProfileScope::qzProfileScope(const char* name) : name_(name)
{
    if (!name_) return;
    qzSyncGuard guard(g_csProfiler);
    if (g_profiler) g_profiler->Begin(CurrentThreadKey(), name_);
}

qzProfileScope::~qzProfileScope()
{
    if (!name_) return;
    qzSyncGuard guard(g_csProfiler);
    if (g_profiler) g_profiler->End(CurrentThreadKey(), name_);
}

}  // namespace libqz
