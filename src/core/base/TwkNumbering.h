#pragma once
// Item ids of a folder. A virtual folder hands one counter to all its member folders, whose
// enumerations add items on different threads at once, so Next is one atomic step: two callers never
// get the same id (until the counter wraps after 4294967295).

#include <atomic>
#include <cstdint>

#include "libqz/qzObject.h"
#include "core/base/TwkXUnknown.h"

namespace twk {

class TwkXNumbering : public TwkXUnknown {
public:
    static constexpr libqz::qzGuid kId{0x45F5507A, 0x5069, 0x4F26, {0x8F, 0x84, 0x13, 0xAB, 0xE7, 0x97, 0x7D, 0x74}};
    // The current value; the counter then moves on by one.
    virtual uint32_t Next() = 0;
    QZ_INTERFACE_QUERY(TwkXNumbering, TwkXUnknown)
};

class TwkNumbering : public libqz::qzObjectRoot<TwkNumbering, TwkXNumbering> {
public:
    static constexpr libqz::qzGuid kId{0x96D9B30A, 0x99F2, 0x4B1B, {0x8F, 0x3B, 0x63, 0x96, 0x04, 0xB6, 0x13, 0xBD}};

    // A new counter starting at `first` (0 for every folder) with one reference.
    static TwkNumbering* New(uint32_t first = 0);

    explicit TwkNumbering(uint32_t first) : counter_(first) {}
    uint32_t Next() override { return counter_.fetch_add(1, std::memory_order_relaxed); }

private:
    std::atomic<uint32_t> counter_;
};

}  // namespace twk
