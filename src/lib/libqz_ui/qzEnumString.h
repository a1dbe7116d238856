#pragma once
// A string enumeration over a private list, the source of the edit controls' auto-completion.
// A new enumeration, and one after Clear, has no position: Next yields nothing and Skip skips
// nothing until Reset (the completion walks Reset first).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/com.h"

namespace libqz {

class qzEnumString : public platform::IEnumString {
public:
    // Count 1 for the creator; parent (optional) is referenced and released with this object.
    static qzEnumString* Create(platform::IUnknown* parent = nullptr);

    // Appends a copy of a non-empty text; returns the number of strings.
    size_t Add(std::u16string_view text);
    void Clear();
    size_t GetCount() const { return strings_.size(); }

    HRESULT QueryInterface(const platform::GUID& iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    // Up to count strings from the position, each malloc'd (the caller frees them).
    HRESULT Next(uint32_t count, char16_t** strings, uint32_t* fetched) override;
    HRESULT Skip(uint32_t count) override;
    HRESULT Reset() override;
    HRESULT Clone(platform::IEnumString** out) override;

private:
    explicit qzEnumString(platform::IUnknown* parent);
    ~qzEnumString() override;

    static constexpr size_t kNoPosition = static_cast<size_t>(-1);
    uint32_t refs_ = 1;
    platform::IUnknown* parent_;
    std::vector<std::u16string> strings_;
    size_t pos_ = kNoPosition;
};

}  // namespace libqz
