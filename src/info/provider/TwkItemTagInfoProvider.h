#pragma once
// An item's tags: "File.ManualTag" (the tags a user gave it, from the file-information store),
// "File.SmartTag" (the smart tags whose query it matches) and "File.Tag", the two joined.
//
// The manual and smart tags are computed by their jobs and read from the item once stored; the
// joined value has no job of its own: its sub-queries inherit the asker's flags, so one query that
// allows jobs queues both tag jobs at once.

#include "info/provider/TwkItemInfoProviderBase.h"
#include "libqz/qzObject.h"
#include "core/items/TwkQueryInfo.h"

namespace twk {

class TwkFileInfoServer;
class TwkSmartTagServer;

// What the manual-tag and smart-tag providers share: one exact name, its state kept under that
// name, and the answer "job needed" until their job stored the value.
class TwkItemTagJobInfoProvider : public TwkItemInfoProviderBase {
public:
    bool CanHandle(TwkQueryInfoArgs& args) override { return args.name == GetName(); }
    HRESULT QueryInfo(TwkQueryInfoArgs& args) override;
    std::u16string GetCacheKey(TwkXItem* item, TwkQueryInfoArgs& args) override { return {}; }

protected:
    // The prefix of the trace lines ("TwkItemManualTagInfoProvider.QueryInfo").
    virtual const char16_t* TraceName() const = 0;
};

class TwkItemManualTagInfoProvider
    : public libqz::qzObjectRoot<TwkItemManualTagInfoProvider, TwkItemTagJobInfoProvider> {
public:
    static constexpr libqz::qzGuid kId{0x1E2DBC64, 0xAB08, 0x4336, {0x9F, 0x46, 0xAD, 0x9D, 0x3A, 0x1C, 0x22, 0xB7}};

    // The store is not held; it outlives the provider.
    explicit TwkItemManualTagInfoProvider(TwkFileInfoServer* store = nullptr) : store_(store) {}
    TwkXJob* CreateJob(TwkXItem* item, TwkQueryInfoArgs& args) override;
    std::u16string GetName() override { return u"File.ManualTag"; }

protected:
    const char16_t* TraceName() const override { return u"TwkItemManualTagInfoProvider.QueryInfo"; }

private:
    TwkFileInfoServer* store_;
};

class TwkItemSmartTagInfoProvider
    : public libqz::qzObjectRoot<TwkItemSmartTagInfoProvider, TwkItemTagJobInfoProvider> {
public:
    static constexpr libqz::qzGuid kId{0x94F02DBC, 0x7CC3, 0x4629, {0xA9, 0xEC, 0x2C, 0xA7, 0x70, 0xE6, 0xE4, 0x2F}};

    explicit TwkItemSmartTagInfoProvider(const TwkSmartTagServer* store = nullptr) : store_(store) {}
    TwkXJob* CreateJob(TwkXItem* item, TwkQueryInfoArgs& args) override;
    std::u16string GetName() override { return u"File.SmartTag"; }

protected:
    const char16_t* TraceName() const override { return u"TwkItemSmartTagInfoProvider.QueryInfo"; }

private:
    const TwkSmartTagServer* store_;
};

class TwkItemTagInfoProvider : public libqz::qzObjectRoot<TwkItemTagInfoProvider, TwkItemInfoProviderBase> {
public:
    static constexpr libqz::qzGuid kId{0xD7046D5D, 0x5540, 0x4433, {0x99, 0x23, 0xF4, 0x8B, 0x19, 0x64, 0xCE, 0x66}};

    bool CanHandle(TwkQueryInfoArgs& args) override { return args.name == GetName(); }
    TwkXJob* CreateJob(TwkXItem* item, TwkQueryInfoArgs& args) override { return nullptr; }
    // The smart part, one blank when it is not empty, then the manual part; pending while either is.
    HRESULT QueryInfo(TwkQueryInfoArgs& args) override;
    std::u16string GetName() override { return u"File.Tag"; }
    std::u16string GetCacheKey(TwkXItem* item, TwkQueryInfoArgs& args) override { return {}; }
};

}  // namespace twk
