#pragma once
// The item and folder faces that the query machinery and the item helpers read values through.
//
// An item keeps two maps under its own lock: its information (name -> tagged value) and its
// properties (name -> 32-bit integer), the state flags of its information: the property named after
// a query-info job's information name is 0 while the job is queued or running and 1 once it ended;
// X + ".Cacheable" at 0 marks the computed value X as not yet written to the cache. Names are
// case-sensitive. Every operation may be called from any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "libqz/qzValue.h"
#include "tool/TwkTrait.h"
#include "tool/TwkXUnknown.h"

namespace twk {

class TwkQueryInfoArgs;

class TwkXItem : public TwkXUnknown {
public:
    static constexpr libqz::qzGuid kId{0x3C1F8E52, 0x6B0D, 0x4E71, {0x9A, 0x44, 0x0D, 0x5E, 0x27, 0xB1, 0x83, 0x6F}};

    // Answers the record's name into its value; a negative code when it cannot (pending codes
    // among them).
    virtual HRESULT QueryInfo(TwkQueryInfoArgs& args) = 0;
    // The item's id within its folder.
    virtual uint32_t GetItemId() = 0;

    virtual bool HasInfo(const std::u16string& name) = 0;
    // A copy sharing the stored body; false when absent or when the stored value is empty.
    virtual bool GetInfo(const std::u16string& name, libqz::qzValue& value) = 0;
    virtual void SetInfo(const std::u16string& name, const libqz::qzValue& value) = 0;
    // Appends the information names that match the wildcard pattern, in name order.
    virtual void GetInfoName(std::u16string_view pattern, std::vector<std::u16string>& names) = 0;

    virtual bool HasProperty(const std::u16string& name) = 0;
    virtual bool GetProperty(const std::u16string& name, int32_t& value) = 0;
    virtual void SetProperty(const std::u16string& name, int32_t value) = 0;
    virtual void ClearProperty(const std::u16string& name) = 0;
    virtual void GetPropertyName(std::u16string_view pattern, std::vector<std::u16string>& names) = 0;

    // The face that receives the query-info notifications (200-203) for the item's listeners.
    virtual trait::TwkEventReceiver* GetEventReceiver() = 0;

    QZ_INTERFACE_QUERY(TwkXItem, TwkXUnknown)

protected:
    ~TwkXItem() override = default;
};

// What the item helpers need of a folder: its named information ("CanCopyTo", "CanMoveTo",
// "CanCreateItem", "Address", "NameForParse", ...), a boolean or a wide string.
class TwkXFolder : public TwkXUnknown {
public:
    static constexpr libqz::qzGuid kId{0x5B7A0C3E, 0x91D4, 0x4F2A, {0xB6, 0x0E, 0x4C, 0x19, 0xA7, 0x3D, 0x58, 0xE2}};

    // True when the folder answers the name.
    virtual bool GetInfo(const std::u16string& name, libqz::qzValue& value) = 0;

    QZ_INTERFACE_QUERY(TwkXFolder, TwkXUnknown)

protected:
    ~TwkXFolder() override = default;
};

// Shell wildcard match of a name: '*' any run (also empty), '?' one code unit; case-sensitive.
bool MatchWildcard(std::u16string_view pattern, std::u16string_view name);

}  // namespace twk
