#pragma once
// A small item kind of the tests' own: it answers the names of its answer table with the given code
// and value, then its stored information, and leaves everything else to the base. It remembers the
// flags of every query and how often it was initialised.

#include "libqz/qzObject.h"
#include "core/base/TwkCodes.h"
#include "core/items/TwkItemBase.h"
#include "core/items/TwkQueryInfo.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace twk_test {

class TestItem : public libqz::qzObjectRoot<TestItem, twk::TwkItemBase> {
public:
    static constexpr libqz::qzGuid kId{0x1E6B3F20, 0x44A1, 0x4C0B, {0x8E, 0x12, 0x6A, 0x77, 0x01, 0xC3, 0x9D, 0x5B}};

    explicit TestItem(uint32_t id = 7) : qzObjectRoot(id) {}

    static TestItem* Make(uint32_t id = 7) { return QZ_NEW(TestItem, id); }

    void Answer(const std::u16string& name, HRESULT code, libqz::qzValue value = {})
    {
        std::lock_guard<std::mutex> guard(lock_);
        answers_[name] = {code, std::move(value)};
    }
    std::vector<uint32_t> FlagsSeen()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return flagsSeen_;
    }
    std::atomic<int> initializations{0};

protected:
    void DoInitialize() override { ++initializations; }
    HRESULT OnQueryInfo(twk::TwkQueryInfoArgs& args) override
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            flagsSeen_.push_back(args.flags);
            const auto it = answers_.find(args.name);
            if (it != answers_.end()) {
                args.value = it->second.second;
                return it->second.first;
            }
        }
        if (GetInfo(args.name, args.value)) return S_OK;
        return TwkItemBase::OnQueryInfo(args);
    }

private:
    std::mutex lock_;
    std::map<std::u16string, std::pair<HRESULT, libqz::qzValue>> answers_;
    std::vector<uint32_t> flagsSeen_;
};

inline libqz::qzValue WideValue(std::u16string_view text)
{
    libqz::qzValue v;
    v.SetWideString(text);
    return v;
}

inline libqz::qzValue IntValue(int32_t n)
{
    libqz::qzValue v;
    v.SetInt32(n);
    return v;
}

inline libqz::qzValue BoolValue(bool b)
{
    libqz::qzValue v;
    v.SetBool(b);
    return v;
}

inline libqz::qzValue UIntValue(uint32_t n)
{
    libqz::qzValue v;
    v.SetUInt32(n);
    return v;
}

inline libqz::qzValue UInt64Value(uint64_t n)
{
    libqz::qzValue v;
    v.SetUInt64(n);
    return v;
}

// The first `bytes` bytes of a 64-bit number (a file time in 8).
inline libqz::qzValue TicksBlob(uint64_t ticks, uint32_t bytes = 8)
{
    libqz::qzValue v;
    v.SetBlob(&ticks, bytes);
    return v;
}

}  // namespace twk_test
