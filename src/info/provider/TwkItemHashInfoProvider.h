#pragma once
// The provider of one file digest; five instances serve "File.Hash.Crc32", "File.Hash.Md5",
// "File.Hash.Sha1", "File.Hash.Sha256" and "File.Hash.Sha512", each taking exactly its own name.
// It answers from the item once the hash job for that name ran (no job marks a family name, so the
// name's own state decides), needs a local file or an item-id list, and otherwise asks for the job.
// Each digest is cached under its own name with the standard key.

#include "info/provider/TwkItemInfoProviderBase.h"
#include "libqz/qzObject.h"

#include <string>

namespace twk {

class TwkItemHashInfoProvider : public libqz::qzObjectRoot<TwkItemHashInfoProvider, TwkItemInfoProviderBase> {
public:
    static constexpr libqz::qzGuid kId{0x2CC498FF, 0xC0DC, 0x4E8B, {0xA3, 0x5A, 0x5B, 0xE7, 0x00, 0xEC, 0x13, 0x12}};

    explicit TwkItemHashInfoProvider(std::u16string name) : name_(std::move(name)) {}

    bool CanHandle(TwkQueryInfoArgs& args) override;
    // A hash job made for this instance's name.
    TwkXJob* CreateJob(TwkXItem* item, TwkQueryInfoArgs& args) override;
    HRESULT QueryInfo(TwkQueryInfoArgs& args) override;
    std::u16string GetName() override { return name_; }
    std::u16string GetCacheName(TwkQueryInfoArgs& args) override;
    std::u16string GetCacheKey(TwkXItem* item, TwkQueryInfoArgs& args) override { return MakeStandardCacheKey(item); }

private:
    const std::u16string name_;
};

}  // namespace twk
