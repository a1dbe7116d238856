/*
 * Provides the video codec and the ID3 tag of an item, both read from a local file by a job. Each
 * QueryInfo answers from the item's property when it is ready, passes on the state of a running
 * job, and otherwise checks the job's inputs before it returns TWK_E_QUERYINFO_JOB. CreateJob then
 * only builds the matching job and hands it the item.
 */
#include "info_provider/TwkItemMediaInfoProviders.h"

#include "query_info/TwkQueryInfoMediaJobs.h"
#include "tool/TwkCodes.h"

namespace twk {

TwkXJob* TwkItemVideoCodecInfoProvider::CreateJob(TwkXItem* item, TwkQueryInfoArgs& args)
{
    auto* job = QZ_NEW(TwkQueryInfoVideoCodecJob);
    if (job) job->SetItem(item);
    return job;
}

HRESULT TwkItemVideoCodecInfoProvider::QueryInfo(TwkQueryInfoArgs& args)
{
    if (!args.GetItem()) {
        args.AddLog(u"TwkItemVideoCodecInfoProvider.QueryInfo: [BadArguments]");
        return E_INVALIDARG;
    }
    if (args.name != GetName()) {
        args.AddLog(u"TwkItemVideoCodecInfoProvider.QueryInfo: [NotFound]");
        return TWK_E_QUERYINFO_NOTFOUND;
    }
    // The property is tested before the inputs, so a value already there is returned even if the
    // local name can no longer be had.
    const HRESULT state = CheckProp(args, GetName());
    if (state >= 0) return GetInfo(args);
    if (state == TWK_E_QUERYINFO_JOBRUNNING) return state;
    const HRESULT needs = CheckNeeds(args, {u"Private.LocalName.Temp", u"File.FullItemIdList"});
    if (needs < 0) return needs;
    args.AddLog(u"TwkItemVideoCodecInfoProvider.QueryInfo: [Job]");
    return TWK_E_QUERYINFO_JOB;
}

TwkXJob* TwkItemID3TagInfoProvider::CreateJob(TwkXItem* item, TwkQueryInfoArgs& args)
{
    auto* job = QZ_NEW(TwkQueryInfoID3TagJob);
    if (job) job->SetItem(item);
    return job;
}

HRESULT TwkItemID3TagInfoProvider::QueryInfo(TwkQueryInfoArgs& args)
{
    if (!args.GetItem()) {
        args.AddLog(u"TwkItemID3TagInfoProvider.QueryInfo: [BadArguments]");
        return E_INVALIDARG;
    }
    const HRESULT state = CheckProp(args, GetName());
    if (state >= 0) return GetInfo(args);
    if (state == TWK_E_QUERYINFO_JOBRUNNING) return state;
    // The local name is the single input asked for; unlike the codec query, this one does not need
    // the item id list.
    const HRESULT local = CheckInfo(args, u"Private.LocalName.Temp");
    if (local < 0) return local;
    args.AddLog(u"TwkItemID3TagInfoProvider.QueryInfo: [Job]");
    return TWK_E_QUERYINFO_JOB;
}

}  // namespace twk
