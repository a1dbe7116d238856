/*
 * Answers an item's tag values in two ways. A single tag kind is read from the state kept on the
 * item; while no value is there the query returns the code that asks for a job, and CreateJob
 * builds that job around the provider's store pointer. The joined value keeps no state of its own:
 * it asks for both kinds by name through nested queries and puts their texts together.
 */
#include "info/provider/TwkItemTagInfoProvider.h"

#include "info/query/TwkQueryInfoTagJobs.h"
#include "core/base/TwkCodes.h"
#include "core/items/TwkQueryInfo.h"

namespace twk {

HRESULT TwkItemTagJobInfoProvider::QueryInfo(TwkQueryInfoArgs& args)
{
    if (!args.GetItem()) {
        args.AddLog(u"%s: [BadArguments]", TraceName());
        return E_INVALIDARG;
    }
    if (args.name != GetName()) {
        args.AddLog(u"%s: [NotFound]", TraceName());
        return TWK_E_QUERYINFO_NOTFOUND;
    }
    // A state of zero or above lets GetInfo answer. The code of a running job is passed on as it
    // is, so that no second job is asked for; any other failure turns into the request for one.
    const HRESULT state = CheckProp(args, u"");
    if (state >= 0) return GetInfo(args);
    if (state == TWK_E_QUERYINFO_JOBRUNNING) return state;
    args.AddLog(u"%s: [Job]", TraceName());
    return TWK_E_QUERYINFO_JOB;
}

TwkXJob* TwkItemManualTagInfoProvider::CreateJob(TwkXItem* item, TwkQueryInfoArgs& args)
{
    auto* job = QZ_NEW(TwkQueryInfoManualTagJob, store_);
    if (job) job->SetItem(item);
    return job;
}

TwkXJob* TwkItemSmartTagInfoProvider::CreateJob(TwkXItem* item, TwkQueryInfoArgs& args)
{
    auto* job = QZ_NEW(TwkQueryInfoSmartTagJob, store_);
    if (job) job->SetItem(item);
    return job;
}

HRESULT TwkItemTagInfoProvider::QueryInfo(TwkQueryInfoArgs& args)
{
    TwkXItem* item = args.GetItem();
    if (!item) {
        args.AddLog(u"TwkItemTagInfoProvider.QueryInfo: [BadArguments]");
        return E_INVALIDARG;
    }
    // One part: its text, or the failure code to answer with.
    auto part = [&](const std::u16string& name, std::u16string& text) -> HRESULT {
        // Each part gets its own record, so its result and value cannot overwrite the asker's;
        // only its log is copied back.
        TwkQueryInfo sub;
        sub.ResetFrom(args);
        sub.QueryInfo(name, item);
        args.AppendLogOf(sub);
        // Tested before the result, or a part that is merely late could be reported below as
        // E_FAIL.
        if (sub.IsPending()) {
            args.AddLog(u"TwkItemTagInfoProvider.QueryInfo: [Incomplete] %s incomplete", name);
            return TWK_E_QUERYINFO_INCOMPLETE;
        }
        // Having no tags of one kind is no failure: the part counts as empty text and the other
        // kind still shows.
        if (sub.result == TWK_E_NO_SUCH_INFO) {
            args.AddLog(u"TwkItemTagInfoProvider.QueryInfo: %s is empty.", name);
            text.clear();
            return S_OK;
        }
        if (sub.result < 0) {
            args.AddLog(u"TwkItemTagInfoProvider.QueryInfo: [Bad] %s", name);
            return E_FAIL;
        }
        sub.GetString(text);
        return S_OK;
    };
    std::u16string smart, manual;
    // Both parts are asked even when the first is pending, so a query allowing jobs queues both.
    const HRESULT smartResult = part(u"File.SmartTag", smart);
    const HRESULT manualResult = part(u"File.ManualTag", manual);
    if (smartResult < 0) return smartResult;
    if (manualResult < 0) return manualResult;
    if (!smart.empty()) smart += u' ';
    // With both parts absent this is still a success, holding an empty text.
    args.value.SetWideString(smart + manual);
    return S_OK;
}

}  // namespace twk
