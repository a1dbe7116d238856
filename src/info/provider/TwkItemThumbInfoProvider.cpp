/*
 * Decides whether a thumbnail query is answered, refused, put off or handed to a job. The query
 * passes a fixed chain of tests: the switches, the state stored on the item, the extension lists
 * and last the source file; the first test that settles the matter returns its code. Reaching the
 * end means that a job is needed, and CreateJob makes one with the provider's grabber.
 */
#include "info/provider/TwkItemThumbInfoProvider.h"

#include "core/base/TwkCodes.h"
#include "core/items/TwkQueryInfo.h"
#include "core/sys/TwkUtil_Config.h"
#include "core/sys/TwkUtil_Item.h"

namespace twk {

TwkXJob* TwkItemThumbInfoProvider::CreateJob(TwkXItem* item, TwkQueryInfoArgs& args)
{
    return MakeItemJob<TwkQueryInfoThumbJob>(item, grabber_);
}

HRESULT TwkItemThumbInfoProvider::QueryInfo(TwkQueryInfoArgs& args)
{
    TwkXItem* item = args.GetItem();
    if (!item) {
        args.AddLog(u"TwkItemThumbInfoProvider.QueryInfo: [BadArguments]");
        return E_INVALIDARG;
    }
    // Supplies the fallback for each switch and list the configuration does not hold. The query is
    // refused here only when movies and images are both off, and then even a thumbnail already
    // stored on the item is not shown.
    const TwkThumbSettings defaults;
    if (!util::GetConfigBool(u"twk.thumb.movie.enable", defaults.movieEnable) &&
        !util::GetConfigBool(u"twk.thumb.image.enable", defaults.imageEnable)) {
        args.AddLog(u"TwkItemThumbInfoProvider.QueryInfo: [NotFound] disabled.");
        return TWK_E_NO_SUCH_INFO;
    }

    // Comes before the extension filters, so a stored value is answered whatever the lists say
    // now; the filters only hold back new jobs.
    const HRESULT state = CheckProp(args, GetName());
    if (state >= 0) return GetInfo(args);
    if (state == TWK_E_QUERYINFO_JOBRUNNING) {
        args.AddLog(u"TwkItemThumbInfoProvider.QueryInfo: [JobRunning]");
        return state;
    }

    // The extension filters, when the name can be had now; otherwise the job decides.
    TwkQueryInfo name;
    name.ResetFrom(args);
    name.QueryInfo(u"File.Name", item);
    args.AppendLogOf(name);
    std::u16string text;
    if (name.result >= 0 && name.value.GetKind() == libqz::qzValue::kWideString && name.GetString(text)) {
        auto allowed = [&](const char16_t* filterKey, bool filterDefault, const char16_t* listKey,
                           const std::u16string& listDefault) {
            // A filter that is switched off lets every name through. With the image filter on for
            // "jpg;png" and the movie filter off, "a.txt" therefore still goes on to the job.
            if (!util::GetConfigBool(filterKey, filterDefault)) return true;
            return util::MatchExt(util::GetConfigString(listKey, listDefault), text, u';', true);
        };
        const bool movie = allowed(u"twk.thumb.movie.ext.enable", defaults.movieExtEnable, u"twk.thumb.movie.ext",
                                   defaults.movieExt);
        const bool image = allowed(u"twk.thumb.image.ext.enable", defaults.imageExtEnable, u"twk.thumb.image.ext",
                                   defaults.imageExt);
        if (!movie && !image) {
            args.AddLog(u"TwkItemThumbInfoProvider.QueryInfo: [NotFound] extension.");
            return TWK_E_NO_SUCH_INFO;
        }
    }

    // The job needs a local file name or, failing that, the item's id list. A name that is still
    // pending is waited for; only a real failure moves on to the list, and only when both fail is
    // the query given up, with the list's code.
    const HRESULT local = CheckInfo(args, u"Private.LocalName.Temp");
    if (local == TWK_E_QUERYINFO_INCOMPLETE) {
        args.AddLog(u"TwkItemThumbInfoProvider.QueryInfo: [Incomplete] Private.LocalName.Temp");
        return local;
    }
    if (local < 0) {
        const HRESULT ids = CheckInfo(args, u"File.FullItemIdList");
        if (ids == TWK_E_QUERYINFO_INCOMPLETE) {
            args.AddLog(u"TwkItemThumbInfoProvider.QueryInfo: [Incomplete] File.FullItemIdList");
            return ids;
        }
        if (ids < 0) {
            args.AddLog(u"TwkItemThumbInfoProvider.QueryInfo: [Bad] invalid parameters.");
            return ids;
        }
    }
    args.AddLog(u"TwkItemThumbInfoProvider.QueryInfo: [Job]");
    return TWK_E_QUERYINFO_JOB;
}

}  // namespace twk
