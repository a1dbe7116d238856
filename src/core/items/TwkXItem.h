#pragma once
// The item face that every item kind answers; the folder face is in TwkXFolder.h.
//
// An item keeps two maps under its own lock: its information (name -> tagged value) and its
// properties (name -> 32-bit integer), the state flags of its information: the property named after
// a query-info job's information name is 0 while the job is queued or running and 1 once it ended;
// X + ".Cacheable" at 0 marks the computed value X as not yet written to the cache. Names are
// case-sensitive; the name patterns of GetInfoName and GetPropertyName are not. Every operation
// may be called from any thread; each one is atomic on its own, a sequence of them is not.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "libqz/qzValue.h"
#include "core/base/TwkTrait.h"
#include "core/items/TwkXFolder.h"
#include "core/base/TwkXUnknown.h"

namespace twk {

class TwkQueryInfoArgs;

class TwkXItem : public TwkXUnknown {
public:
    static constexpr libqz::qzGuid kId{0xB687B527, 0xB293, 0x48E9, {0x81, 0x1B, 0x4D, 0x7E, 0x75, 0x63, 0x9F, 0x9F}};

    virtual bool HasInfo(const std::u16string& name) = 0;
    // A copy sharing the stored body; false when absent (value untouched) or when the stored value
    // is empty.
    virtual bool GetInfo(const std::u16string& name, libqz::qzValue& value) = 0;
    virtual void SetInfo(const std::u16string& name, const libqz::qzValue& value) = 0;
    // Appends the information names that match the wildcard pattern, in name order.
    virtual void GetInfoName(std::u16string_view pattern, std::vector<std::u16string>& names) = 0;

    virtual bool HasProperty(const std::u16string& name) = 0;
    virtual bool GetProperty(const std::u16string& name, int32_t& value) = 0;
    virtual void SetProperty(const std::u16string& name, int32_t value) = 0;
    virtual void GetPropertyName(std::u16string_view pattern, std::vector<std::u16string>& names) = 0;

    virtual void ClearInfo(const std::u16string& name) = 0;
    virtual void ClearInfo() = 0;
    virtual void ClearProperty(const std::u16string& name) = 0;
    virtual void ClearProperty() = 0;

    // -1, 0 or 1; 0 means "the same item" for a folder's duplicate test.
    virtual int Compare(TwkXItem* other) = 0;
    // Answers the record's name into its value; a negative code when it cannot (pending codes
    // among them).
    virtual HRESULT QueryInfo(TwkQueryInfoArgs& args) = 0;
    // The kind's own answers, before the query-info server is asked.
    virtual HRESULT OnQueryInfo(TwkQueryInfoArgs& args) = 0;
    // The kind's one-time preparation, run before the first query.
    virtual void DoInitialize() = 0;

    // The item's id within its folder, given by the folder that takes it.
    virtual uint32_t GetItemId() = 0;
    virtual void SetItemId(uint32_t id) = 0;
    // The text Compare compares by, for kinds that compare by one text (a path, a name, a video
    // id): two such items answer Compare 0 exactly when their keys are equal, which lets a folder
    // find duplicates through a hash index. False for kinds that compare otherwise.
    virtual bool GetCompareKey(std::u16string& key) = 0;

    // The item's signal (events 200-203; its folder connects here) and the face that receives the
    // query-info notifications for it.
    virtual trait::TwkConnectable* GetConnectable() = 0;
    virtual trait::TwkEventReceiver* GetEventReceiver() = 0;

    QZ_INTERFACE_QUERY(TwkXItem, TwkXUnknown)

protected:
    ~TwkXItem() override = default;
};

}  // namespace twk
