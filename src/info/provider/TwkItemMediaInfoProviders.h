#pragma once
// The providers of the media values: "File.VideoCodec" (the streams' description) and the audio
// tags ("File.ID3.*"). Each answers from the item once its job ran, passes on a running job, checks
// that the job will have a file to read and otherwise asks for the job. Both cache their values
// with the standard key, under their own name.

#include "info/provider/TwkItemInfoProviderBase.h"
#include "libqz/qzObject.h"
#include "core/items/TwkQueryInfo.h"

namespace twk {

class TwkItemVideoCodecInfoProvider
    : public libqz::qzObjectRoot<TwkItemVideoCodecInfoProvider, TwkItemInfoProviderBase> {
public:
    static constexpr libqz::qzGuid kId{0xB174FE3B, 0xE428, 0x4D37, {0xA0, 0x16, 0xEC, 0x6F, 0x6F, 0x59, 0x1A, 0xD7}};

    bool CanHandle(TwkQueryInfoArgs& args) override { return args.name == GetName(); }
    TwkXJob* CreateJob(TwkXItem* item, TwkQueryInfoArgs& args) override;
    HRESULT QueryInfo(TwkQueryInfoArgs& args) override;
    std::u16string GetName() override { return u"File.VideoCodec"; }
    std::u16string GetCacheName(TwkQueryInfoArgs& args) override { return GetName(); }
    std::u16string GetCacheKey(TwkXItem* item, TwkQueryInfoArgs& args) override { return MakeStandardCacheKey(item); }
};

class TwkItemID3TagInfoProvider : public libqz::qzObjectRoot<TwkItemID3TagInfoProvider, TwkItemInfoProviderBase> {
public:
    static constexpr libqz::qzGuid kId{0x610B2C6E, 0x27EB, 0x404B, {0x88, 0x38, 0x40, 0xE4, 0xC9, 0x93, 0x69, 0xF6}};

    bool CanHandle(TwkQueryInfoArgs& args) override { return args.name.starts_with(GetName()); }
    TwkXJob* CreateJob(TwkXItem* item, TwkQueryInfoArgs& args) override;
    HRESULT QueryInfo(TwkQueryInfoArgs& args) override;
    std::u16string GetName() override { return u"File.ID3"; }
    std::u16string GetCacheName(TwkQueryInfoArgs& args) override { return GetName(); }
    std::u16string GetCacheKey(TwkXItem* item, TwkQueryInfoArgs& args) override { return MakeStandardCacheKey(item); }
};

}  // namespace twk
