#pragma once
// A block allocator that carves blocks out of large chunks, for many small equal-sized nodes.
//
// Invariants:
// - Every block and chunk starts with a header of four words (next, previous, data pointer, usable
//   size); headers and block sizes are multiples of 16 bytes, so every block is aligned for any type
//   (requests are rounded up to 16).
// - Allocation is best fit: a free block of exactly the size is taken at once, else the smallest
//   larger one (the first in list order on a tie). A block is split only when more than 32 bytes
//   would be left; the remainder becomes a free block of its own. Free blocks are never merged.
// - Chunks (at least the growth granule) come from the global allocator hook, else malloc, and are
//   all returned when the allocator is destroyed; Free only moves a block to the free list.
// - Thread-safe only when a sync object is set through qzSynchronize.

#include <cstddef>
#include <cstdint>

#include "libqz/qzObject.h"
#include "libqz/qzSync.h"

namespace libqz {

class qzMalloc2 : public qzObjectRoot<qzMalloc2, qzXMalloc>, public qzSynchronize {
public:
    static constexpr qzGuid kId{0x3CD7020C, 0x0167, 0x411C, {0xA3, 0x1B, 0x80, 0x30, 0xDD, 0xB6, 0xC9, 0x64}};
    static constexpr uint32_t kDefaultGranule = 4096;
    static constexpr size_t kAlignment = 16;
    static constexpr size_t kSplitSlack = 32;  // a block is split only when more than this is left

    qzMalloc2();

    using qzXMalloc::Alloc;
    void* Alloc(size_t size) override;
    void Free(void* p) override;

    void SetGranule(uint32_t bytes) { granule_ = bytes; }
    uint32_t GetGranule() const { return granule_; }
    // The usable size of an allocated block (0 for null).
    static size_t BlockSize(const void* p);
    static size_t HeaderSize();

protected:
    ~qzMalloc2() override;

private:
    struct Header {
        Header* next;
        Header* prev;
        void* data;
        size_t size;
    };
    static_assert(sizeof(Header) % kAlignment == 0);

    static void Link(Header& list, Header* h);
    static void Unlink(Header* h);
    Header* FindBest(size_t n);
    bool Grow(size_t n);

    Header used_;
    Header free_;
    Header chunks_;
    uint32_t granule_ = kDefaultGranule;
};

}  // namespace libqz
