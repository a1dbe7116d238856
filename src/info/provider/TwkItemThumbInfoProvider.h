#pragma once
// The provider of the thumbnails ("File.Thumb", "File.Thumb.Count", "File.Thumb.0", ...): answers
// from the item once the thumbnail job ran, refuses at once when thumbnails are switched off or the
// item's extension is in neither list that is switched on, checks that the job will have a file to
// work on, and otherwise asks for the job. The values are cached under "File.Thumb" with the
// standard key, so a second visit restores them without a job.
//
// The switches are read on every query through the configuration accessors (the store has its own
// lock, so the options dialog may change them while views ask).

#include "info/provider/TwkItemInfoProviderBase.h"
#include "libqz/qzObject.h"
#include "info/query/TwkQueryInfoThumbJob.h"
#include "core/items/TwkQueryInfo.h"

namespace twk {

class TwkItemThumbInfoProvider : public libqz::qzObjectRoot<TwkItemThumbInfoProvider, TwkItemInfoProviderBase> {
public:
    static constexpr libqz::qzGuid kId{0xFB9A1C75, 0x91AC, 0x41AE, {0xA4, 0x50, 0x56, 0xFA, 0xF9, 0xEB, 0xD8, 0x13}};

    // The grabber the jobs this provider makes will run.
    explicit TwkItemThumbInfoProvider(TwkThumbGrabber grabber = {}) : grabber_(std::move(grabber)) {}

    bool CanHandle(TwkQueryInfoArgs& args) override { return args.name.starts_with(u"File.Thumb"); }
    TwkXJob* CreateJob(TwkXItem* item, TwkQueryInfoArgs& args) override;
    HRESULT QueryInfo(TwkQueryInfoArgs& args) override;
    std::u16string GetName() override { return u"File.Thumb"; }
    std::u16string GetCacheName(TwkQueryInfoArgs& args) override { return u"File.Thumb"; }
    std::u16string GetCacheKey(TwkXItem* item, TwkQueryInfoArgs& args) override { return MakeStandardCacheKey(item); }

private:
    TwkThumbGrabber grabber_;
};

}  // namespace twk
