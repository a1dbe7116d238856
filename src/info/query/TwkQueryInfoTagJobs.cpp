#include "info/query/TwkQueryInfoTagJobs.h"

#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/settings/TwkFileInfoServer.h"
#include "core/items/TwkQueryInfo.h"
#include "core/items/TwkSearchQuery.h"
#include "core/settings/TwkSmartTagServer.h"

namespace twk {

void TwkQueryInfoManualTagJob::OnMain()
{
    TwkQueryInfo address;
    if (QueryNested(address, u"Private.Address") < 0) {
        if (GetResult() == TWK_E_JOB_DEPENDS) return;
        StoreValue(GetName(), libqz::qzValue(), false, false);
        return;
    }
    std::u16string path;
    address.GetString(path);
    libqz::qzValue tags;
    if (!store_ || store_->Get(path, u"Tag", tags) < 0 || tags.GetKind() != libqz::qzValue::kWideString)
        tags.SetWideString(u"");
    StoreValue(GetName(), tags, false, false);
}

void TwkQueryInfoSmartTagJob::OnMain()
{
    std::u16string text;
    if (store_) {
        // A snapshot: the manage dialog may publish a new list meanwhile; this one stays whole.
        const TwkSmartTagServer::Snapshot tags = store_->Tags();
        for (const auto& tag : *tags) {
            const auto& query = tag->CompiledQuery();
            if (!query) continue;
            TwkSearchQueryContext context;
            context.item = GetItem();
            HRESULT r = query->Eval(context);
            if (IsQueryInfoPending(r)) {
                // A tag that reads the tags themselves would wait for this very job: it never matches.
                if (context.pendingKey == u"File.Tag" || context.pendingKey == GetName()) {
                    LogMsg(u"error:TwkQueryInfoSmartTagJob.OnMain: a smart tag reads the tags themselves. tag[%s]",
                           tag->GetName());
                    continue;
                }
                // Ask for the value with a job allowed; while it is computed the job stays parked and
                // starts over from the first tag once it is known.
                TwkQueryInfo needed;
                QueryNested(needed, context.pendingKey);
                if (GetResult() == TWK_E_JOB_DEPENDS) return;
                TwkSearchQueryContext again;
                again.item = GetItem();
                r = query->Eval(again);
            }
            if (r == 0) {
                text += tag->GetName();
                text += u' ';
            }
        }
    }
    libqz::qzValue value;
    value.SetWideString(text);
    StoreValue(GetName(), value, false, false);
}

}  // namespace twk
