/*
 * Each query looks at the job state on the item first, reads the stored value once the job is
 * done, and asks for the job only after one of its needs is met. The small index and the overlay
 * leave these steps to QueryExactWithJob, while the large index walks its needs itself.
 */
#include "info/provider/TwkItemIconInfoProviders.h"

#include "info/query/TwkQueryInfoIconJobs.h"
#include "core/base/TwkCodes.h"

namespace twk {

TwkXJob* TwkItemSmallIconIndexInfoProvider::CreateJob(TwkXItem* item, TwkQueryInfoArgs& args)
{
    return MakeItemJob<TwkQueryInfoSmallIconIndexJob>(item);
}

HRESULT TwkItemSmallIconIndexInfoProvider::QueryInfo(TwkQueryInfoArgs& args)
{
    return QueryExactWithJob(args, u"TwkItemSmallIconIndexInfoProvider", TWK_E_QUERYINFO_NOTHANDLED,
                             {u"File.ParseName", u"File.FullItemIdList", u"File.Name"});
}

TwkXJob* TwkItemLargeIconIndexInfoProvider::CreateJob(TwkXItem* item, TwkQueryInfoArgs& args)
{
    return MakeItemJob<TwkQueryInfoLargeIconIndexJob>(item);
}

HRESULT TwkItemLargeIconIndexInfoProvider::QueryInfo(TwkQueryInfoArgs& args)
{
    const HRESULT state = CheckProp(args, GetName());
    if (state >= 0) return GetInfo(args);
    if (state == TWK_E_QUERYINFO_JOBRUNNING) return state;
    // The needs one by one, for their own log lines.
    static constexpr const char16_t* kNeeds[] = {u"File.ParseName", u"File.FullItemIdList", u"File.Name"};
    for (const char16_t* need : kNeeds) {
        const HRESULT r = CheckInfo(args, need);
        // A pending need ends the walk at once, even if a later one could succeed.
        if (r == TWK_E_QUERYINFO_INCOMPLETE) {
            args.AddLog(u"TwkItemLargeIconIndexInfoProvider.QueryInfo: [Incomplete] %s", std::u16string(need));
            return r;
        }
        if (r >= 0) break;
        // An earlier failure only moves on; the last entry, recognised by its pointer because need
        // is copied from this array, makes its own failure the answer.
        if (need == kNeeds[std::size(kNeeds) - 1]) {
            args.AddLog(u"TwkItemLargeIconIndexInfoProvider.QueryInfo: [%08X]", static_cast<uint32_t>(r));
            return r;
        }
    }
    args.AddLog(u"TwkItemLargeIconIndexInfoProvider.QueryInfo: [Job]");
    return TWK_E_QUERYINFO_JOB;
}

TwkXJob* TwkItemIconOverlayInfoProvider::CreateJob(TwkXItem* item, TwkQueryInfoArgs& args)
{
    return MakeItemJob<TwkQueryInfoIconOverlayJob>(item);
}

HRESULT TwkItemIconOverlayInfoProvider::QueryInfo(TwkQueryInfoArgs& args)
{
    // Unlike for the two index values, a file name alone is not enough here.
    return QueryExactWithJob(args, u"TwkItemIconOverlayInfoProvider", TWK_E_QUERYINFO_NOTFOUND,
                             {u"File.ParseName", u"File.FullItemIdList"});
}

}  // namespace twk
