#pragma once
// An allocator hook for tests: counts allocations and frees, records the last creation site and
// tells whether every block it handed out came back.

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "libqz/qzObject.h"

namespace libqz::test {

class CountingHook : public qzObjectRoot<CountingHook, qzXMalloc> {
public:
    static constexpr qzGuid kId{0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};

    void* Alloc(size_t size, const char* file, int line) override
    {
        ++sited;
        lastFile = file ? file : "";
        lastLine = line;
        return Alloc(size);
    }
    void* Alloc(size_t size) override
    {
        lastSize = size;
        if (failAllocations)
            return nullptr;
        ++allocs;
        return std::malloc(size);
    }
    void Free(void* p) override
    {
        ++frees;
        if (poisonFrees) std::memset(p, 0xDD, malloc_usable_size(p));
        std::free(p);
    }
    long Outstanding() const { return allocs - frees; }

    std::atomic<long> allocs{0};
    std::atomic<long> frees{0};
    std::atomic<long> sited{0};
    std::atomic<bool> failAllocations{false};
    bool poisonFrees = false;  // overwrites a block as it goes back, so a read after the free shows
    size_t lastSize = 0;
    std::string lastFile;
    int lastLine = 0;
};

// Installs a fresh counting hook for the life of the fixture.
class HookedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hook = QZ_NEW(CountingHook);
        qzSetAllocatorHook(hook);
    }
    void TearDown() override
    {
        qzSetAllocatorHook(nullptr);  // the hook's own memory came from malloc before it was installed
        qzSafeRelease(hook);
    }
    CountingHook* hook = nullptr;
};

}  // namespace libqz::test
