// The memory of job objects, kept for the next jobs instead of going back to the C library.
//
// Jobs are made on one thread (the user-interface thread, a folder's reader) and freed on another
// (the pool thread that ran them), by the hundred thousand. Through the C library's bins every such
// pair meets on the arena's shared bin heads and moves each block between the two threads' bins on
// every job. Here each thread keeps one batch of free blocks per size; a thread whose batch fills up
// hands it to the depot of that size, and a thread whose batch runs out takes a full one from
// there: the threads meet once per batch. Blocks come in four sizes (up to 256 bytes) and are made
// by the C library; a block's size is read back from it, so a block may be freed here whoever made
// it.
//
// Bounded: a thread keeps at most one batch per size and each depot a fixed number; beyond that
// blocks go back to the C library. While the allocator hook is installed (tests that count blocks)
// jobs are allocated and freed through it, as every other object. Under the address and thread
// sanitizers there is no keeping at all: they must see each job's memory come and go.

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "libqz/qzObject.h"
#include "core/tasks/TwkJobBase.h"

namespace twk {

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kKeepMemory = false;
#else
constexpr bool kKeepMemory = true;
#endif

constexpr size_t kLine = 64;
constexpr size_t kSizes = 4;  // blocks of 64, 128, 192 and 256 bytes
constexpr size_t kLargest = kLine * kSizes;
constexpr int kBatch = 32;
// Full batches a depot keeps, per size: enough for a burst of 131,072 jobs (a large folder's item
// queries pushed at once) to be made again from kept blocks; through the C library a burst's
// blocks come back on the other thread's arena bins, at several times the cost of a job's whole
// hand-over. What is kept is at most what such a burst held at its peak (16 MiB of 128-byte jobs).
constexpr int kDepotBatches = 4096;

struct Batch {
    Batch* next = nullptr;
    int count = 0;
    void* blocks[kBatch];
};

void FreeBlocks(Batch* batch)
{
    for (int i = 0; i < batch->count; ++i) std::free(batch->blocks[i]);
    batch->count = 0;
}

// The batches waiting for another thread, per size. Constant-initialised with trivial
// destructors: a thread that ends during the process end may still hand its batches in.
struct Depot {
    std::mutex lock;
    Batch* full = nullptr;          // each with at least one block
    std::atomic<int> fullCount{0};  // read without the lock too: an empty depot takes no lock
    Batch* empty = nullptr;
    int emptyCount = 0;

    // Takes a full batch and keeps `spent` (empty) for others; with no full batch, `spent` back.
    Batch* TakeFull(Batch* spent)
    {
        if (fullCount.load(std::memory_order_relaxed) == 0) return spent;
        std::lock_guard guard(lock);
        Batch* taken = full;
        if (!taken) return spent;
        full = taken->next;
        --fullCount;
        if (spent) KeepEmpty(spent);
        return taken;
    }

    // An empty batch for a thread that starts freeing.
    Batch* TakeEmpty()
    {
        {
            std::lock_guard guard(lock);
            if (Batch* b = empty) {
                empty = b->next;
                --emptyCount;
                return b;
            }
        }
        return new Batch;
    }

    // Takes in a batch holding blocks; returns an empty one to go on with. A full depot lets the
    // blocks go back to the C library instead.
    Batch* PutFull(Batch* batch)
    {
        {
            std::lock_guard guard(lock);
            if (fullCount.load(std::memory_order_relaxed) < kDepotBatches) {
                batch->next = full;
                full = batch;
                ++fullCount;
                if (Batch* b = empty) {
                    empty = b->next;
                    --emptyCount;
                    return b;
                }
                batch = nullptr;
            }
        }
        if (!batch) return new Batch;
        FreeBlocks(batch);
        return batch;
    }

    // With the lock held.
    void KeepEmpty(Batch* batch)
    {
        if (emptyCount >= kDepotBatches) {
            delete batch;
            return;
        }
        batch->next = empty;
        empty = batch;
        ++emptyCount;
    }

    // A thread's last batch as it ends.
    void HandIn(Batch* batch)
    {
        if (batch->count > 0) batch = PutFull(batch);
        std::lock_guard guard(lock);
        KeepEmpty(batch);
    }
};

Depot g_depots[kSizes];

// A thread's own batches: plain thread data (no guard on the fast path). The flusher beside it is
// armed by the first slow step and hands the batches in when the thread ends; after that the thread
// keeps nothing more.
struct ThreadBatches {
    Batch* batches[kSizes];
    bool ended;
};
thread_local ThreadBatches t_own{};

struct ThreadFlush {
    ~ThreadFlush()
    {
        t_own.ended = true;
        for (size_t s = 0; s < kSizes; ++s)
            if (Batch* b = std::exchange(t_own.batches[s], nullptr)) g_depots[s].HandIn(b);
    }
};
thread_local ThreadFlush t_flush;

void Arm()
{
    // Using it makes the thread register its destructor.
    ThreadFlush* flush = &t_flush;
    asm volatile(""
                 :
                 : "r"(flush)
                 : "memory");
}

// The size index of a block the C library says holds `usable` bytes, or kSizes when it is kept
// nowhere.
size_t SizeOfBlock(size_t usable)
{
    if (usable < kLine || usable > kLargest + kLine) return kSizes;
    return std::min(usable / kLine, kSizes) - 1;
}

}  // namespace

void* TwkJobBase::qzAllocObject(size_t size, const char* file, int line)
{
    if (!kKeepMemory || size > kLargest || t_own.ended || libqz::qzGetAllocatorHook())
        return libqz::qzAlloc(size, file, line);
    const size_t s = size == 0 ? 0 : (size - 1) / kLine;
    Batch*& own = t_own.batches[s];
    if (!own || own->count == 0) {
        Arm();
        own = g_depots[s].TakeFull(own);
    }
    if (own && own->count > 0) return own->blocks[--own->count];
    return std::malloc((s + 1) * kLine);
}

void TwkJobBase::qzFreeObject(void* mem)
{
    if (!mem) return;
    if (!kKeepMemory || t_own.ended || libqz::qzGetAllocatorHook()) {
        libqz::qzFree(mem);
        return;
    }
    const size_t s = SizeOfBlock(malloc_usable_size(mem));
    if (s == kSizes) {
        std::free(mem);
        return;
    }
    Batch*& own = t_own.batches[s];
    if (!own) {
        Arm();
        own = g_depots[s].TakeEmpty();
    } else if (own->count == kBatch) {
        own = g_depots[s].PutFull(own);
    }
    own->blocks[own->count++] = mem;
}

}  // namespace twk
