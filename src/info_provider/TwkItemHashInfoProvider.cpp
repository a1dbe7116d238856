/*
 * Answers queries for the hash of an item, from the item's property when that is ready and
 * otherwise by reporting that a job is needed. QueryInfo only decides; the work belongs to the job
 * that CreateJob makes.
 */
#include "info_provider/TwkItemHashInfoProvider.h"

#include "query_info/TwkQueryInfoHashJob.h"
#include "tool/TwkCodes.h"
#include "tool/TwkQueryInfo.h"

namespace twk {

bool TwkItemHashInfoProvider::CanHandle(TwkQueryInfoArgs& args) { return args.name == name_; }

std::u16string TwkItemHashInfoProvider::GetCacheName(TwkQueryInfoArgs& args) { return args.name; }

TwkXJob* TwkItemHashInfoProvider::CreateJob(TwkXItem* item, TwkQueryInfoArgs& args)
{
    auto* job = QZ_NEW(TwkQueryInfoHashJob);
    if (!job) return nullptr;
    job->SetName(name_);
    job->SetItem(item);
    return job;
}

HRESULT TwkItemHashInfoProvider::QueryInfo(TwkQueryInfoArgs& args)
{
    if (!args.GetItem()) {
        args.AddLog(u"TwkItemHashInfoProvider.QueryInfo: [BadArguments]");
        return E_INVALIDARG;
    }
    if (args.name != name_) {
        args.AddLog(u"TwkItemHashInfoProvider.QueryInfo: [NotFound]");
        return TWK_E_QUERYINFO_NOTFOUND;
    }
    // A state of zero or more lets GetInfo answer at once. A job already running is passed on as
    // it is, so no second one is asked for.
    const HRESULT state = CheckProp(args, u"File.Hash");
    if (state >= 0) return GetInfo(args);
    if (state == TWK_E_QUERYINFO_JOBRUNNING) return state;
    const HRESULT needs = CheckNeeds(args, {u"Private.LocalName.Temp", u"File.FullItemIdList"});
    if (needs < 0) return needs;
    args.AddLog(u"TwkItemHashInfoProvider.QueryInfo: [Job]");
    return TWK_E_QUERYINFO_JOB;
}

}  // namespace twk
