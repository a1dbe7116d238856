#include "info/provider/TwkItemHashInfoProvider.h"

#include "info/query/TwkQueryInfoHashJob.h"
#include "core/base/TwkCodes.h"
#include "core/items/TwkQueryInfo.h"

namespace twk {

bool TwkItemHashInfoProvider::CanHandle(TwkQueryInfoArgs& args) { return args.name == name_; }

std::u16string TwkItemHashInfoProvider::GetCacheName(TwkQueryInfoArgs& args) { return args.name; }

TwkXJob* TwkItemHashInfoProvider::CreateJob(TwkXItem* item, TwkQueryInfoArgs& args)
{
    auto* job = QZ_NEW(TwkQueryInfoHashJob);
    if (!job) return nullptr;
    job->SetName(name_);  // before the item: the job's state is its name
    job->SetItem(item);
    return job;
}

HRESULT TwkItemHashInfoProvider::QueryInfo(TwkQueryInfoArgs& args)
{
    // No job marks a family state, so the asked name's own state decides.
    return QueryExactWithJob(args, u"TwkItemHashInfoProvider", TWK_E_QUERYINFO_NOTFOUND,
                             {u"Private.LocalName.Temp", u"File.FullItemIdList"});
}

}  // namespace twk
