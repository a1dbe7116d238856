/*
 * Provides the small icon index, the large icon index and the icon overlay of an item, each
 * through a QueryInfo and CreateJob pair. QueryInfo first looks at the property of the provider's
 * own name and answers from it when it is ready. Otherwise it makes sure that the inputs for a job
 * can be had and returns TWK_E_QUERYINFO_JOB. The providers differ in the job they make and in the
 * inputs they ask for.
 */
#include "info_provider/TwkItemIconInfoProviders.h"

#include "query_info/TwkQueryInfoIconJobs.h"
#include "tool/TwkCodes.h"

namespace twk {

namespace {

// The item is set only when the allocation gave a job; otherwise the null goes back through
// CreateJob to its caller.
template <class Job>
TwkXJob* MakeJob(TwkXItem* item)
{
    auto* job = QZ_NEW(Job);
    if (job) job->SetItem(item);
    return job;
}

}  // namespace

TwkXJob* TwkItemSmallIconIndexInfoProvider::CreateJob(TwkXItem* item, TwkQueryInfoArgs& args)
{
    return MakeJob<TwkQueryInfoSmallIconIndexJob>(item);
}

HRESULT TwkItemSmallIconIndexInfoProvider::QueryInfo(TwkQueryInfoArgs& args)
{
    if (!args.GetItem()) {
        args.AddLog(u"TwkItemSmallIconIndexInfoProvider.QueryInfo: [BadArguments]");
        return E_INVALIDARG;
    }
    if (args.name != GetName()) {
        args.AddLog(u"TwkItemSmallIconIndexInfoProvider.QueryInfo: [NotFound]");
        return TWK_E_QUERYINFO_NOTHANDLED;
    }
    const HRESULT state = CheckProp(args, GetName());
    if (state >= 0) return GetInfo(args);
    if (state == TWK_E_QUERYINFO_JOBRUNNING) return state;
    // The inputs are checked before a job is reported, so a negative result here goes to the
    // caller instead of TWK_E_QUERYINFO_JOB.
    const HRESULT needs = CheckNeeds(args, {u"File.ParseName", u"File.FullItemIdList", u"File.Name"});
    if (needs < 0) return needs;
    args.AddLog(u"TwkItemSmallIconIndexInfoProvider.QueryInfo: [Job]");
    return TWK_E_QUERYINFO_JOB;
}

TwkXJob* TwkItemLargeIconIndexInfoProvider::CreateJob(TwkXItem* item, TwkQueryInfoArgs& args)
{
    return MakeJob<TwkQueryInfoLargeIconIndexJob>(item);
}

HRESULT TwkItemLargeIconIndexInfoProvider::QueryInfo(TwkQueryInfoArgs& args)
{
    const HRESULT state = CheckProp(args, GetName());
    if (state >= 0) return GetInfo(args);
    if (state == TWK_E_QUERYINFO_JOBRUNNING) return state;
    // The needs one by one, for their own log lines.
    static constexpr const char16_t* kNeeds[] = {u"File.ParseName", u"File.FullItemIdList", u"File.Name"};
    // An incomplete input ends the query at once, while another failure moves on to the next name.
    // The first input that succeeds ends the loop, and only a failure of the last name, File.Name,
    // is returned as the result.
    for (const char16_t* need : kNeeds) {
        const HRESULT r = CheckInfo(args, need);
        if (r == TWK_E_QUERYINFO_INCOMPLETE) {
            args.AddLog(u"TwkItemLargeIconIndexInfoProvider.QueryInfo: [Incomplete] %s", std::u16string(need));
            return r;
        }
        if (r >= 0) break;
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
    return MakeJob<TwkQueryInfoIconOverlayJob>(item);
}

HRESULT TwkItemIconOverlayInfoProvider::QueryInfo(TwkQueryInfoArgs& args)
{
    if (!args.GetItem()) {
        args.AddLog(u"TwkItemIconOverlayInfoProvider.QueryInfo: [BadArguments]");
        return E_INVALIDARG;
    }
    if (args.name != GetName()) {
        args.AddLog(u"TwkItemIconOverlayInfoProvider.QueryInfo: [NotFound]");
        return TWK_E_QUERYINFO_NOTFOUND;
    }
    const HRESULT state = CheckProp(args, GetName());
    if (state >= 0) return GetInfo(args);
    if (state == TWK_E_QUERYINFO_JOBRUNNING) return state;
    const HRESULT needs = CheckNeeds(args, {u"File.ParseName", u"File.FullItemIdList"});
    if (needs < 0) return needs;
    args.AddLog(u"TwkItemIconOverlayInfoProvider.QueryInfo: [Job]");
    return TWK_E_QUERYINFO_JOB;
}

}  // namespace twk
