/*
 * The codec provider takes one exact name and uses the shared QueryExactWithJob. The tag provider
 * accepts every name that begins with its own, which that helper would refuse, so it runs the same
 * steps itself.
 */
#include "info/provider/TwkItemMediaInfoProviders.h"

#include "info/query/TwkQueryInfoMediaJobs.h"
#include "core/base/TwkCodes.h"

namespace twk {

TwkXJob* TwkItemVideoCodecInfoProvider::CreateJob(TwkXItem* item, TwkQueryInfoArgs& args)
{
    return MakeItemJob<TwkQueryInfoVideoCodecJob>(item);
}

HRESULT TwkItemVideoCodecInfoProvider::QueryInfo(TwkQueryInfoArgs& args)
{
    return QueryExactWithJob(args, u"TwkItemVideoCodecInfoProvider", TWK_E_QUERYINFO_NOTFOUND,
                             {u"Private.LocalName.Temp", u"File.FullItemIdList"});
}

TwkXJob* TwkItemID3TagInfoProvider::CreateJob(TwkXItem* item, TwkQueryInfoArgs& args)
{
    return MakeItemJob<TwkQueryInfoID3TagJob>(item);
}

HRESULT TwkItemID3TagInfoProvider::QueryInfo(TwkQueryInfoArgs& args)
{
    if (!args.GetItem()) {
        args.AddLog(u"TwkItemID3TagInfoProvider.QueryInfo: [BadArguments]");
        return E_INVALIDARG;
    }
    // The state is the family's, the value the record's: once it is positive, a missing tag is
    // answered by GetInfo without another job.
    const HRESULT state = CheckProp(args, GetName());
    if (state >= 0) return GetInfo(args);
    if (state == TWK_E_QUERYINFO_JOBRUNNING) return state;
    const HRESULT local = CheckInfo(args, u"Private.LocalName.Temp");
    if (local < 0) return local;
    args.AddLog(u"TwkItemID3TagInfoProvider.QueryInfo: [Job]");
    return TWK_E_QUERYINFO_JOB;
}

}  // namespace twk
