#pragma once
// Item filters: a small component object that answers, for one item id of a tab's current folder,
// whether the item qualifies. The view helper's item lists (selected, copyable, movable) are built
// from them. A filter may hold a next filter; Test never consults it, callers that chain filters
// call TestNext themselves.
//
// TwkInfoItemFilter compares one item-information value, computing it when needed. A value that
// stays pending does not qualify once the filter's wait budget is spent: the budget bounds the
// whole filter's waiting (every Test together), so building one list on the user-interface thread
// can never hang on a value whose job was dropped or an item that cannot be reached.
//
// TwkPropItemFilter compares one 32-bit item property ("Private.Select", "Private.Focus"); a
// property the item never received does not qualify, whatever the stored value.

#include <chrono>
#include <cstdint>
#include <string>

#include "libqz/qzObject.h"
#include "libqz/qzRefPtr.h"
#include "libqz/qzValue.h"
#include "core/base/TwkXUnknown.h"

namespace twk {

class CTwkDoc;

class TwkXItemFilter : public TwkXUnknown {
public:
    static constexpr libqz::qzGuid kId{0xC4458A25, 0xB6D2, 0x4342, {0x9F, 0x77, 0x52, 0x83, 0xF4, 0x4F, 0x3C, 0xC7}};

    // The item with that id in the document's current folder qualifies; false without a document,
    // a folder or the item.
    virtual bool Test(CTwkDoc* document, uint32_t itemId) = 0;
    // Null changes nothing; otherwise the old next filter is released and the new one held.
    virtual void SetNext(TwkXItemFilter* next) = 0;
    // The next filter's Test; false without a next filter.
    virtual bool TestNext(CTwkDoc* document, uint32_t itemId) = 0;
    // A next filter is held (chains read it to know whether TestNext has to pass too).
    virtual bool HasNext() = 0;

    QZ_INTERFACE_QUERY(TwkXItemFilter, TwkXUnknown)

protected:
    ~TwkXItemFilter() override = default;
};

// What both kinds share: the next filter.
class TwkItemFilterBase : public TwkXItemFilter {
public:
    TwkItemFilterBase() = default;
    TwkItemFilterBase(const TwkItemFilterBase&) = delete;
    TwkItemFilterBase& operator=(const TwkItemFilterBase&) = delete;

    void SetNext(TwkXItemFilter* next) override;
    bool TestNext(CTwkDoc* document, uint32_t itemId) override;
    bool HasNext() override { return next_ != nullptr; }

protected:
    ~TwkItemFilterBase() override;

private:
    libqz::qzRefPtr<TwkXItemFilter> next_;
};

class TwkInfoItemFilter : public libqz::qzObjectRoot<TwkInfoItemFilter, TwkItemFilterBase> {
public:
    static constexpr libqz::qzGuid kId{0xAA6DCC67, 0x242F, 0x492E, {0x96, 0x9C, 0xF6, 0xF3, 0x3D, 0x46, 0x4A, 0x47}};
    // How long all Tests of one filter together may wait for pending values.
    static constexpr std::chrono::milliseconds kDefaultWaitBudget{5000};

    bool Test(CTwkDoc* document, uint32_t itemId) override;

    std::u16string name;
    libqz::qzValue value;

    void SetWaitBudget(std::chrono::milliseconds budget) { budget_ = budget; }
    std::chrono::milliseconds WaitBudget() const { return budget_; }

protected:
    ~TwkInfoItemFilter() override = default;

private:
    std::chrono::milliseconds budget_ = kDefaultWaitBudget;
};

class TwkPropItemFilter : public libqz::qzObjectRoot<TwkPropItemFilter, TwkItemFilterBase> {
public:
    static constexpr libqz::qzGuid kId{0x56B094DD, 0x3138, 0x455B, {0x91, 0x02, 0x13, 0x12, 0x8E, 0x04, 0x63, 0x93}};

    bool Test(CTwkDoc* document, uint32_t itemId) override;

    std::u16string name;
    int32_t value = 0;

protected:
    ~TwkPropItemFilter() override = default;
};

}  // namespace twk
