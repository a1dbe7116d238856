#pragma once
// Identifiers and the root interface of the component object model.
//
// qzGuid has the layout of a Windows GUID. Its text form writes the eleven numbers in order, each as
// "0x" and lower-case hex digits without leading zeros, with a hyphen after Data1, Data2, Data3 and
// the second Data4 byte: "0xb8506554-0xc57e-0x4bbd-0xb70x23-0x3e0x940xd20xc60xf10x24".
//
// qzXUnknown invariants: QueryInterface answers S_OK only after storing the requested part of the
// same object and adding one reference; on failure it returns E_NOINTERFACE and leaves the out
// pointer untouched. Every interface answers its own identifier, then its bases' up to qzXUnknown.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/win_types.h"

namespace libqz {

struct qzGuid {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];

    friend constexpr bool operator==(const qzGuid&, const qzGuid&) = default;
};

constexpr bool qzIsEqualGuid(const qzGuid& a, const qzGuid& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}

namespace guid_detail {

constexpr size_t kTextCapacity = 64;  // longest text is 58 characters

constexpr void AppendHex(std::array<char, kTextCapacity>& out, size_t& n, uint32_t v)
{
    out[n++] = '0';
    out[n++] = 'x';
    char digits[8] = {};
    int count = 0;
    do {
        digits[count++] = "0123456789abcdef"[v & 0xF];
        v >>= 4;
    } while (v != 0);
    while (count > 0)
        out[n++] = digits[--count];
}

constexpr std::array<char, kTextCapacity> MakeText(const qzGuid& g)
{
    std::array<char, kTextCapacity> out{};
    size_t n = 0;
    AppendHex(out, n, g.Data1);
    out[n++] = '-';
    AppendHex(out, n, g.Data2);
    out[n++] = '-';
    AppendHex(out, n, g.Data3);
    out[n++] = '-';
    for (int i = 0; i < 8; ++i) {
        AppendHex(out, n, g.Data4[i]);
        if (i == 1)
            out[n++] = '-';
    }
    return out;
}

template <qzGuid G>
struct TextOf {
    static constexpr std::array<char, kTextCapacity> value = MakeText(G);
};

}  // namespace guid_detail

// The text form of an identifier known at compile time; a constant with static storage.
template <qzGuid G>
constexpr const char* qzGuidText()
{
    return guid_detail::TextOf<G>::value.data();
}

// The text form of any identifier.
std::string qzGuidToText(const qzGuid& g);

class qzXUnknown {
public:
    static constexpr qzGuid kId{0x7AE22593, 0x0F7C, 0x4F9C, {0xB1, 0x6E, 0x24, 0xF7, 0x90, 0x05, 0x84, 0x40}};

    // The text of the identifier of the object's class (a constant narrow string).
    virtual const char* GetInterfaceId() = 0;
    virtual int32_t AddRef() = 0;
    // Drops one reference; the object destroys itself at zero. Returns the new count.
    virtual int32_t Release() = 0;
    virtual HRESULT QueryInterface(const qzGuid& id, void** out)
    {
        if (out && id == kId) {
            *out = this;
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }

protected:
    virtual ~qzXUnknown() = default;
};

// Answers `Self`'s identifier with the Self part of the object, else asks the base interface.
// Used inside every interface that derives from another one.
#define QZ_INTERFACE_QUERY(Self, Base)                                     \
    HRESULT QueryInterface(const ::libqz::qzGuid& id, void** out) override \
    {                                                                      \
        if (out && id == Self::kId) {                                      \
            *out = static_cast<Self*>(this);                               \
            AddRef();                                                      \
            return S_OK;                                                   \
        }                                                                  \
        return Base::QueryInterface(id, out);                              \
    }

}  // namespace libqz
