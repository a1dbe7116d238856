/*
 * Serves requests from chunks that it cuts into blocks, each tracked by a header directly in front
 * of its data. Alloc searches the free list, calls Grow for a new chunk if nothing fits, splits
 * off a large remainder and moves the block to the used list; Free moves it back. The three lists
 * are circular, with a member header as sentinel, so Link and Unlink need no checks for an end.
 */
#include "libqz/qzMalloc2.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace libqz {

namespace {

constexpr size_t RoundUp(size_t n, size_t a)
{
    return (n + a - 1) / a * a;
}

}  // namespace

qzMalloc2::qzMalloc2()
{
    for (Header* s : {&used_, &free_, &chunks_})
        *s = Header{s, s, nullptr, 0};
}

qzMalloc2::~qzMalloc2()
{
    // Blocks live inside the chunks, so returning the chunks returns everything.
    while (chunks_.next != &chunks_) {
        Header* chunk = chunks_.next;
        Unlink(chunk);
        // Mirrors the choice in Grow: while this object is the hook, qzFree would lead back into
        // its own Free.
        if (qzGetAllocatorHook() == this)
            std::free(chunk);
        else
            qzFree(chunk);
    }
    used_.next = used_.prev = &used_;
    free_.next = free_.prev = &free_;
}

size_t qzMalloc2::HeaderSize()
{
    return sizeof(Header);
}

size_t qzMalloc2::BlockSize(const void* p)
{
    return p ? (static_cast<const Header*>(p) - 1)->size : 0;
}

void qzMalloc2::Link(Header& list, Header* h)
{
    h->prev = &list;
    h->next = list.next;
    list.next->prev = h;
    list.next = h;
}

void qzMalloc2::Unlink(Header* h)
{
    h->prev->next = h->next;
    h->next->prev = h->prev;
    h->next = h->prev = h;
}

qzMalloc2::Header* qzMalloc2::FindBest(size_t n)
{
    Header* best = nullptr;
    for (Header* h = free_.next; h != &free_; h = h->next) {
        if (h->size == n)
            return h;
        if (h->size > n && (!best || h->size < best->size))
            best = h;
    }
    return best;
}

bool qzMalloc2::Grow(size_t n)
{
    const size_t body = std::max(n, RoundUp(granule_, kAlignment));
    // One header is for the chunk and one for its first block: with 32-byte headers, a body of
    // 4096 takes 4160 bytes.
    const size_t total = body + 2 * sizeof(Header);
    // Never ask ourselves for our own chunks when installed as the global hook.
    void* mem = qzGetAllocatorHook() == this ? std::malloc(total) : qzAlloc(total);
    if (!mem)
        return false;
    auto* chunk = static_cast<Header*>(mem);
    chunk->data = chunk + 1;
    chunk->size = total - sizeof(Header);
    Link(chunks_, chunk);
    auto* block = chunk + 1;
    block->data = block + 1;
    block->size = body;
    Link(free_, block);
    return true;
}

void* qzMalloc2::Alloc(size_t size)
{
    // The limit keeps the size from wrapping when it is rounded up here and gets its headers in
    // Grow.
    if (size > std::numeric_limits<size_t>::max() / 2)
        return nullptr;
    const size_t n = RoundUp(std::max<size_t>(size, 1), kAlignment);
    Scope lock(*this);
    Header* b = FindBest(n);
    if (!b && Grow(n))
        b = FindBest(n);
    if (!b)
        return nullptr;
    Unlink(b);
    // With 32-byte headers, a request of 100 rounds up to 112; cut from a block of 4096 it leaves
    // 3984, of which 3952 are usable behind the new header.
    if (b->size - n > kSplitSlack) {
        auto* rest = reinterpret_cast<Header*>(static_cast<char*>(b->data) + n);
        rest->data = rest + 1;
        rest->size = b->size - n - sizeof(Header);
        Link(free_, rest);
        b->size = n;
    }
    Link(used_, b);
    return b->data;
}

void qzMalloc2::Free(void* p)
{
    if (!p)
        return;
    Scope lock(*this);
    Header* h = static_cast<Header*>(p) - 1;
    if (h->data != p)
        return;  // not one of our blocks
    Unlink(h);
    Link(free_, h);
}

}  // namespace libqz
