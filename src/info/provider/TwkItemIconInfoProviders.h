#pragma once
// The providers of an item's icon values: "File.SysSmallIconIndex", "File.SysLargeIconIndex" and
// "File.SysIconOverlay". Each answers from the item once its job ran, passes on a running job,
// checks that the job will have something to work from (a parsing name, an item-id list, a name)
// and otherwise asks for the job. Icons are not cached.

#include "info/provider/TwkItemInfoProviderBase.h"
#include "libqz/qzObject.h"
#include "core/items/TwkQueryInfo.h"

namespace twk {

class TwkItemSmallIconIndexInfoProvider
    : public libqz::qzObjectRoot<TwkItemSmallIconIndexInfoProvider, TwkItemInfoProviderBase> {
public:
    static constexpr libqz::qzGuid kId{0x8F5868E9, 0xB238, 0x458B, {0x8B, 0x65, 0x3D, 0xF5, 0x26, 0xA2, 0xC8, 0xA6}};

    bool CanHandle(TwkQueryInfoArgs& args) override { return args.name == GetName(); }
    TwkXJob* CreateJob(TwkXItem* item, TwkQueryInfoArgs& args) override;
    HRESULT QueryInfo(TwkQueryInfoArgs& args) override;
    std::u16string GetName() override { return u"File.SysSmallIconIndex"; }
    std::u16string GetCacheKey(TwkXItem* item, TwkQueryInfoArgs& args) override { return {}; }
};

class TwkItemLargeIconIndexInfoProvider
    : public libqz::qzObjectRoot<TwkItemLargeIconIndexInfoProvider, TwkItemInfoProviderBase> {
public:
    static constexpr libqz::qzGuid kId{0xBA55BD1A, 0x22C1, 0x4357, {0xB5, 0x0A, 0xBF, 0xB5, 0x54, 0x6F, 0xC8, 0x45}};

    bool CanHandle(TwkQueryInfoArgs& args) override { return args.name == GetName(); }
    TwkXJob* CreateJob(TwkXItem* item, TwkQueryInfoArgs& args) override;
    HRESULT QueryInfo(TwkQueryInfoArgs& args) override;
    std::u16string GetName() override { return u"File.SysLargeIconIndex"; }
    std::u16string GetCacheKey(TwkXItem* item, TwkQueryInfoArgs& args) override { return {}; }
};

class TwkItemIconOverlayInfoProvider
    : public libqz::qzObjectRoot<TwkItemIconOverlayInfoProvider, TwkItemInfoProviderBase> {
public:
    static constexpr libqz::qzGuid kId{0xF300C258, 0xD386, 0x4F1A, {0xAD, 0xE9, 0xDE, 0xB1, 0x68, 0x88, 0xB4, 0xC8}};

    bool CanHandle(TwkQueryInfoArgs& args) override { return args.name == GetName(); }
    TwkXJob* CreateJob(TwkXItem* item, TwkQueryInfoArgs& args) override;
    HRESULT QueryInfo(TwkQueryInfoArgs& args) override;
    std::u16string GetName() override { return u"File.SysIconOverlay"; }
    std::u16string GetCacheKey(TwkXItem* item, TwkQueryInfoArgs& args) override { return {}; }
};

}  // namespace twk
