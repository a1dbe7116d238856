#include "view/TwkItemFilter.h"

#include "main/CTwkDoc.h"
#include "tool/TwkQueryInfo.h"
#include "tool/TwkXFolder.h"
#include "tool/TwkXItem.h"
#include "util/TwkUtil_Item.h"

namespace twk {

namespace {

// The item with that id in the document's current folder (one reference added), or null.
TwkXItem* FindItem(CTwkDoc* document, uint32_t itemId)
{
    if (!document) return nullptr;
    TwkXFolder* folder = document->GetFolder();
    if (!folder) return nullptr;
    TwkXItem* item = folder->GetItemById(itemId);
    folder->Release();
    return item;
}

}  // namespace

TwkItemFilterBase::~TwkItemFilterBase() { libqz::qzSafeRelease(next_); }

void TwkItemFilterBase::SetNext(TwkXItemFilter* next)
{
    if (!next) return;
    next->AddRef();
    libqz::qzSafeRelease(next_);
    next_ = next;
}

bool TwkItemFilterBase::TestNext(CTwkDoc* document, uint32_t itemId)
{
    return next_ && next_->Test(document, itemId);
}

bool TwkInfoItemFilter::Test(CTwkDoc* document, uint32_t itemId)
{
    TwkXItem* item = FindItem(document, itemId);
    if (!item) return false;
    // A needed job still runs at once when the budget is spent; only waiting for a pending answer
    // is cut short.
    const auto started = std::chrono::steady_clock::now();
    TwkQueryInfo query;
    const bool answered = query.QueryInfoWait(item, name, nullptr, static_cast<DWORD>(budget_.count()));
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    budget_ = spent >= budget_ ? std::chrono::milliseconds(0) : budget_ - spent;
    item->Release();
    const libqz::qzValue& answer = query.value;
    return answered && answer.GetKind() != libqz::qzValue::kEmpty &&
           libqz::qzValue::IsCompatible(answer.GetKind(), value) && libqz::qzValue::Compare(answer, value) == 0;
}

bool TwkPropItemFilter::Test(CTwkDoc* document, uint32_t itemId)
{
    TwkXItem* item = FindItem(document, itemId);
    if (!item) return false;
    const bool equal = util::PropertyEquals(item, name, value);
    item->Release();
    return equal;
}

}  // namespace twk
