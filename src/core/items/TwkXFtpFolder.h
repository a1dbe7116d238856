#pragma once
// What the views ask of an FTP folder beyond the folder face: changing the permission bits of its
// items on the server. The FTP folder kind answers QueryInterface with this identifier through its
// interface chain; the views find it with TwkViewHelper::GetFtpFolder.

#include <cstdint>

#include "platform/base/win_types.h"
#include "core/base/TwkXUnknown.h"

namespace twk {

class TwkXFtpFolder : public TwkXUnknown {
public:
    static constexpr libqz::qzGuid kId{0x6B3574C7, 0x7ECB, 0x4BE7, {0x95, 0xC9, 0x30, 0xF6, 0xF6, 0x0E, 0x62, 0x80}};

    // Sets the item's nine permission bits (owner, group, other; read 4, write 2, execute 1).
    virtual HRESULT SetPermission(uint32_t itemId, uint32_t mode) = 0;

    QZ_INTERFACE_QUERY(TwkXFtpFolder, TwkXUnknown)

protected:
    ~TwkXFtpFolder() override = default;
};

}  // namespace twk
