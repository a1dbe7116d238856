/*
 * Runs the life of a query-info job around the OnMain of a derived class: begin event, work, done
 * mark, finish event. The result code carries the control flow. QueryNested sets TWK_E_JOB_DEPENDS
 * and awaitedKey_ when an input is pending, DoJob then leaves without marking, and CanResume
 * clears the key once the input has settled. SetItem must come before DoJob for the work to run.
 */
#include "info/query/TwkQueryInfoJobBase.h"

#include "libqz/qzRefPtr.h"
#include "core/base/TwkCodes.h"
#include "core/items/TwkQueryInfo.h"
#include "core/items/TwkXItem.h"
#include "core/sys/TwkUtil_Item.h"

namespace twk {

TwkQueryInfoJobBase::TwkQueryInfoJobBase() = default;

TwkQueryInfoJobBase::~TwkQueryInfoJobBase() = default;

HRESULT TwkQueryInfoJobBase::QueryInterface(const libqz::qzGuid& id, void** out)
{
    if (out && id == kId) {
        *out = static_cast<TwkQueryInfoJobBase*>(this);
        AddRef();
        return S_OK;
    }
    return TwkXQueryInfoJob::QueryInterface(id, out);
}

void TwkQueryInfoJobBase::Cancel()
{
    // Nothing sets the flag back to false, so a cancelled job cannot be run again to a normal end.
    cancelled_.store(true);
    if (item_) item_->ClearProperty(GetName());
}

bool TwkQueryInfoJobBase::CanResume()
{
    if (!item_ || awaitedKey_.empty()) return true;
    // No cache read here: this runs under the task manager's parked-job lock, where nothing may be
    // queued or raised. Without the cache step the peek never queues anything.
    TwkQueryInfo peek;
    peek.QueryInfoWithFlags(awaitedKey_, TWK_QUERYINFO_FLAG_NOCACHE, item_.get());
    if (peek.result == TWK_E_QUERYINFO_JOBRUNNING || peek.result == TWK_E_QUERYINFO_INCOMPLETE) return false;
    awaitedKey_.clear();
    return true;
}

int TwkQueryInfoJobBase::DoJob()
{
    SetResult(S_OK);  // a resumed job starts afresh, not from its parking code
    if (!item_) {
        SetResult(TWK_JOB_NO_ITEM);
        return 0;
    }
    if (eventFlag_) util::NotifyQueryInfoDone(cEventItemQueryInfoBegin, this, item_.get());
    OnMain();
    // Both cases skip the done mark and the finish event. A plain failure such as E_FAIL passes
    // this test and is marked done like a success.
    if (cancelled_.load() || GetResult() == TWK_E_JOB_DEPENDS) return -1;
    item_->SetProperty(GetName(), 1);
    if (eventFlag_) util::NotifyQueryInfoDone(cEventItemQueryInfoFinish, this, item_.get());
    return 0;
}

uint32_t TwkQueryInfoJobBase::GetItemId() { return item_ ? item_->GetItemId() : 0; }

HRESULT TwkQueryInfoJobBase::SetItem(TwkXItem* item)
{
    item_ = libqz::qzShare(item);
    return OnSetItem();
}

void TwkQueryInfoJobBase::OnEvent(uint32_t code, void* payload)
{
    if (code == cEventTaskNewJob) util::NotifyQueryInfoDone(cEventItemQueryInfoNewJob, this, item_.get());
}

HRESULT TwkQueryInfoJobBase::QueryNested(TwkQueryInfo& query, const std::u16string& name)
{
    query.flags = TWK_QUERYINFO_FLAG_JOB;
    query.owner = GetTag();
    query.QueryInfo(name, item_.get());
    // The result set here is what IsParked tests, so a caller must not overwrite it before
    // returning.
    if (query.IsPending()) {
        awaitedKey_ = name;
        SetResult(TWK_E_JOB_DEPENDS);
    }
    return query.result;
}

HRESULT TwkQueryInfoJobBase::QueryNestedText(const std::u16string& name, std::u16string& text)
{
    TwkQueryInfo query;
    const HRESULT r = QueryNested(query, name);
    // A successful query whose value is not text becomes E_FAIL, so callers need only test the
    // sign of the code.
    if (r >= 0 && !query.GetString(text)) return E_FAIL;
    return r;
}

void TwkQueryInfoJobBase::StoreValue(const std::u16string& name, const libqz::qzValue& value, bool markDone,
                                     bool cacheable)
{
    if (!item_) return;
    item_->SetInfo(name, value);
    if (markDone) item_->SetProperty(name, 1);
    if (cacheable) item_->SetProperty(name + u".Cacheable", 0);
}

}  // namespace twk
