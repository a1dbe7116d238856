#include "ui/view/TwkItemFilter.h"

#include "libqz/qzRefPtr.h"
#include "core/tab/CTwkDoc.h"
#include "core/items/TwkQueryInfo.h"
#include "core/items/TwkXFolder.h"
#include "core/items/TwkXItem.h"
#include "core/sys/TwkUtil_Item.h"

namespace twk {

namespace {

// The item with that id in the document's current folder, or null.
libqz::qzRefPtr<TwkXItem> FindItem(CTwkDoc* document, uint32_t itemId)
{
    libqz::qzRefPtr<TwkXFolder> folder = document ? document->GetFolder() : nullptr;
    return libqz::qzAdopt(folder ? folder->GetItemById(itemId) : nullptr);
}

}  // namespace

TwkItemFilterBase::~TwkItemFilterBase() = default;

void TwkItemFilterBase::SetNext(TwkXItemFilter* next)
{
    if (!next) return;
    next_ = libqz::qzShare(next);
}

bool TwkItemFilterBase::TestNext(CTwkDoc* document, uint32_t itemId)
{
    return next_ && next_->Test(document, itemId);
}

bool TwkInfoItemFilter::Test(CTwkDoc* document, uint32_t itemId)
{
    libqz::qzRefPtr<TwkXItem> item = FindItem(document, itemId);
    if (!item) return false;
    // A needed job still runs at once when the budget is spent; only waiting for a pending answer
    // is cut short.
    const auto started = std::chrono::steady_clock::now();
    TwkQueryInfo query;
    const bool answered = query.QueryInfoWait(item.get(), name, nullptr, static_cast<DWORD>(budget_.count()));
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    budget_ = spent >= budget_ ? std::chrono::milliseconds(0) : budget_ - spent;
    const libqz::qzValue& answer = query.value;
    return answered && answer.GetKind() != libqz::qzValue::kEmpty &&
           libqz::qzValue::IsCompatible(answer.GetKind(), value) && libqz::qzValue::Compare(answer, value) == 0;
}

bool TwkPropItemFilter::Test(CTwkDoc* document, uint32_t itemId)
{
    libqz::qzRefPtr<TwkXItem> item = FindItem(document, itemId);
    return item && util::PropertyEquals(item.get(), name, value);
}

}  // namespace twk
