#pragma once
// "File.IsDir", "File.IsFile" and "File.IsDrive": yes/no facts derived at once from the item's
// attributes and parse name, with no job and no cache of their own.
//
// The values they stand on are asked with the asker's own flags: a view filter's peek gets the
// pending answer back and asks again later, instead of waiting on its thread for a job.

#include "info/provider/TwkItemInfoProviderBase.h"
#include "libqz/qzObject.h"

namespace twk {

class TwkItemAttrInfoProvider : public libqz::qzObjectRoot<TwkItemAttrInfoProvider, TwkItemInfoProviderBase> {
public:
    static constexpr libqz::qzGuid kId{0xF48BA174, 0xE254, 0x4864, {0x87, 0x1C, 0xF7, 0xAC, 0x83, 0xAD, 0xBE, 0x4F}};

    bool CanHandle(TwkQueryInfoArgs& args) override;
    TwkXJob* CreateJob(TwkXItem* item, TwkQueryInfoArgs& args) override { return nullptr; }
    HRESULT QueryInfo(TwkQueryInfoArgs& args) override;
    std::u16string GetName() override { return u"Attribute"; }
    std::u16string GetCacheKey(TwkXItem* item, TwkQueryInfoArgs& args) override { return {}; }
};

}  // namespace twk
