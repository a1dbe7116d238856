/*
 * Carries out the steps that providers with jobs share. QueryExactWithJob chains them: CheckProp
 * reads the job state, GetInfo the finished value, and CheckNeeds runs sub-queries through
 * CheckInfo until one need is met. State and values both live on the item, and the state is tested
 * first so that a finished or running job is not asked for again.
 */
#include "info/provider/TwkItemInfoProviderBase.h"

#include "core/base/TwkCodes.h"
#include "core/items/TwkQueryInfo.h"
#include "core/items/TwkXItem.h"
#include "core/sys/TwkUtil_Item.h"

namespace twk {

HRESULT TwkItemInfoProviderBase::GetInfo(TwkQueryInfoArgs& args)
{
    TwkXItem* item = args.GetItem();
    // HasInfo goes first so that a value the item lacks is told apart from one it holds but fails
    // to hand over.
    if (!item || !item->HasInfo(args.name)) {
        args.AddLog(u"TwkItemInfoProviderBase.GetInfo: [NotFound]");
        return TWK_E_NO_SUCH_INFO;
    }
    if (item->GetInfo(args.name, args.value)) {
        args.AddLog(u"TwkItemInfoProviderBase.GetInfo: [Good]");
        return S_OK;
    }
    args.AddLog(u"TwkItemInfoProviderBase.GetInfo: [Bad]");
    return E_FAIL;
}

HRESULT TwkItemInfoProviderBase::CheckProp(TwkQueryInfoArgs& args, const std::u16string& stateName)
{
    TwkXItem* item = args.GetItem();
    int32_t state = -1;
    if (!stateName.empty()) state = util::GetPropertyInt(item, stateName);
    // Only -1 falls back to the record's own name: a family state of -2 goes straight to the
    // not-found answer, and 0 or 1 decides without a look at that name.
    if (state == -1) {
        // The record's own name is the state of providers whose job marks each value it stores.
        if (!item || !item->HasProperty(args.name)) return TWK_E_QUERYINFO_NOTFOUND;
        state = util::GetPropertyInt(item, args.name);
    }
    if (state == 0) {
        args.AddLog(u"TwkItemInfoProviderBase.CheckProp: [JobRunning]");
        return TWK_E_QUERYINFO_JOBRUNNING;
    }
    if (state > 0) {
        args.AddLog(u"TwkItemInfoProviderBase.CheckProp: [Good]");
        return S_OK;
    }
    return TWK_E_QUERYINFO_NOTFOUND;
}

HRESULT TwkItemInfoProviderBase::CheckInfo(TwkQueryInfoArgs& args, const std::u16string& otherName)
{
    TwkQueryInfo sub;
    sub.ResetFrom(args);
    sub.QueryInfo(otherName, args.GetItem());
    args.AppendLogOf(sub);
    if (sub.IsPending()) {
        args.AddLog(u"TwkItemInfoProviderBase.CheckInfo: [Incomplete]");
        return TWK_E_QUERYINFO_INCOMPLETE;
    }
    args.AddLog(u"TwkItemInfoProviderBase.CheckInfo: [%08X] name[%s]", static_cast<uint32_t>(sub.result), otherName);
    return sub.result;
}

HRESULT TwkItemInfoProviderBase::CheckNeeds(TwkQueryInfoArgs& args, std::initializer_list<const char16_t*> needs)
{
    HRESULT hr = S_OK;
    for (const char16_t* need : needs) {
        hr = CheckInfo(args, need);
        // With two needs, a not-found first and a good second give the second's success; a pending
        // first returns before the second is asked.
        if (hr >= 0 || hr == TWK_E_QUERYINFO_INCOMPLETE) return hr;
    }
    return hr;
}

HRESULT TwkItemInfoProviderBase::QueryExactWithJob(TwkQueryInfoArgs& args, std::u16string_view className,
                                                   HRESULT otherName, std::initializer_list<const char16_t*> needs)
{
    if (!args.GetItem()) {
        args.AddLog(u"%s.QueryInfo: [BadArguments]", className);
        return E_INVALIDARG;
    }
    if (args.name != GetName()) {
        args.AddLog(u"%s.QueryInfo: [NotFound]", className);
        return otherName;
    }
    const HRESULT state = CheckProp(args, GetName());
    // A finished job ends the query here even when GetInfo finds no value, so an item without the
    // information does not ask for the job repeatedly.
    if (state >= 0) return GetInfo(args);
    if (state == TWK_E_QUERYINFO_JOBRUNNING) return state;
    const HRESULT found = CheckNeeds(args, needs);
    if (found < 0) return found;
    args.AddLog(u"%s.QueryInfo: [Job]", className);
    return TWK_E_QUERYINFO_JOB;
}

std::u16string TwkItemInfoProviderBase::MakeStandardCacheKey(TwkXItem* item)
{
    return util::MakeCacheKey(item, kStandardCacheKeyPrefix, kStandardCacheKeyInfo);
}

}  // namespace twk
