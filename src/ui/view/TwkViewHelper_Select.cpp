// The view helper's selection and item lists: the selection and focus live on the items, and every
// list walks the view server's shown list, so items the view filter hides never take part.

#include "ui/view/TwkViewHelper.h"

#include <stdexcept>

#include "libqz/qzObject.h"
#include "libqz/qzRefPtr.h"
#include "core/tab/CTwkDoc.h"
#include "core/items/TwkXFolder.h"
#include "core/items/TwkXItem.h"
#include "core/sys/TwkUtil_Item.h"
#include "ui/view/TwkItemFilter.h"
#include "ui/view/TwkViewServer.h"

namespace twk {

namespace {

// For both properties 1 means set and 0 not set. The writers, the selection filters and PropertyAt
// all compare or store these numbers, so they must change together.
constexpr const char16_t* kSelect = u"Private.Select";
constexpr const char16_t* kFocus = u"Private.Focus";

}  // namespace

// Null without a document, and callers test for it.
libqz::qzRefPtr<TwkXFolder> TwkViewHelper::CurrentFolder() { return document ? document->GetFolder() : nullptr; }

// A given folder is shared, so the result holds its own reference in either case.
libqz::qzRefPtr<TwkXFolder> TwkViewHelper::OperationFolder(TwkXFolder* given)
{
    return given ? libqz::qzShare(given) : CurrentFolder();
}

// Walks the folder's items rather than the shown list, so an item hidden by the view filter loses
// its selection too and does not come back selected when the filter is lifted.
void TwkViewHelper::ClearSelection()
{
    libqz::qzRefPtr<TwkXFolder> folder = CurrentFolder();
    if (!folder) return;
    const uint32_t count = folder->GetItemCount();
    for (uint32_t i = 0; i < count; ++i)
        if (auto item = libqz::qzAdopt(folder->GetItemByIndex(i))) item->SetProperty(kSelect, 0);
}

// Appends in the shown order and does not clear ids first. The count is read once, while GetItemId
// takes the lock anew for each position, so the list can shrink in between; the exception then
// skips that position.
void TwkViewHelper::CollectShownIds(TwkXItemFilter* filter, std::vector<uint32_t>& ids)
{
    if (!filter || !viewServer) return;
    const bool chained = filter->HasNext();
    const uint32_t count = viewServer->GetItemCount();
    for (uint32_t position = 0; position < count; ++position) {
        uint32_t id = 0;
        try {
            id = viewServer->GetItemId(position);
        } catch (const std::runtime_error&) {
            continue;  // the shown list became shorter meanwhile
        }
        if (!filter->Test(document, id)) continue;
        // The chained filter is asked only about items that passed the first one, and both must
        // accept an id.
        if (chained && !filter->TestNext(document, id)) continue;
        ids.push_back(id);
    }
}

void TwkViewHelper::GetSelectedIds(std::vector<uint32_t>& ids)
{
    auto filter = libqz::qzAdopt(NewPropItemFilter(kSelect, 1));
    CollectShownIds(filter.get(), ids);
}

void TwkViewHelper::GetSelectedIdsWith(const std::u16string& infoName, std::vector<uint32_t>& ids)
{
    auto filter = libqz::qzAdopt(NewPropItemFilter(kSelect, 1));
    libqz::qzValue yes;
    yes.SetBool(true);
    auto next = libqz::qzAdopt(NewInfoItemFilter(infoName, yes));
    // If either filter could not be made, nothing is collected: going on with the selection filter
    // alone would pass off items as copyable or movable that were never tested.
    if (filter && next) {
        filter->SetNext(next.get());
        CollectShownIds(filter.get(), ids);
    }
}

void TwkViewHelper::GetSelectedCopyableIds(std::vector<uint32_t>& ids) { GetSelectedIdsWith(u"Private.CanCopy", ids); }

void TwkViewHelper::GetSelectedMovableIds(std::vector<uint32_t>& ids) { GetSelectedIdsWith(u"Private.CanMove", ids); }

void TwkViewHelper::GetSelectedAddresses(std::vector<std::u16string>& addresses)
{
    std::vector<uint32_t> ids;
    GetSelectedIds(ids);
    // The ids are resolved afterwards against the folder, so an item deleted in between is skipped
    // by the null test below.
    libqz::qzRefPtr<TwkXFolder> folder = CurrentFolder();
    if (!folder) return;
    for (uint32_t id : ids) {
        auto item = libqz::qzAdopt(folder->GetItemById(id));
        if (!item) continue;
        // Only peeked: an address that would need a job is left out rather than waited for.
        if (auto address = util::QueryInfoText(item.get(), u"Private.Address"); address && !address->empty())
            addresses.push_back(std::move(*address));
    }
}

// False means there was no item to write to: no view server, or a position past the end, for which
// GetItem returns null.
bool TwkViewHelper::SetPropertyAt(uint32_t position, const std::u16string& name, int32_t value)
{
    auto item = libqz::qzAdopt(viewServer ? viewServer->GetItem(position) : nullptr);
    if (!item) return false;
    item->SetProperty(name, value);
    return true;
}

// A missing item reads the same as a property that is not 1.
bool TwkViewHelper::PropertyAt(uint32_t position, const std::u16string& name)
{
    auto item = libqz::qzAdopt(viewServer ? viewServer->GetItem(position) : nullptr);
    return item && util::PropertyEquals(item.get(), name, 1);
}

bool TwkViewHelper::SelectAt(uint32_t position) { return SetPropertyAt(position, kSelect, 1); }

bool TwkViewHelper::SetFocusAt(uint32_t position, bool focus) { return SetPropertyAt(position, kFocus, focus ? 1 : 0); }

bool TwkViewHelper::IsSelectedAt(uint32_t position) { return PropertyAt(position, kSelect); }

bool TwkViewHelper::IsFocusedAt(uint32_t position) { return PropertyAt(position, kFocus); }

// Reports the stored selectedCount and does not count again, so it has to be up to date before
// this call.
void TwkViewHelper::RefreshView()
{
    if (viewServer && viewServer->showSelectedCount) viewServer->showSelectedCount(selectedCount);
}

// The caller owns the returned filter and takes it over with qzAdopt; null means the allocation
// failed, which CollectShownIds treats as nothing to collect.
TwkXItemFilter* TwkViewHelper::NewPropItemFilter(const std::u16string& name, int32_t value)
{
    auto* filter = QZ_NEW(TwkPropItemFilter);
    if (!filter) return nullptr;
    filter->name = name;
    filter->value = value;
    return filter;
}

TwkXItemFilter* TwkViewHelper::NewInfoItemFilter(const std::u16string& name, const libqz::qzValue& value)
{
    auto* filter = QZ_NEW(TwkInfoItemFilter);
    if (!filter) return nullptr;
    filter->name = name;
    filter->value = value;
    return filter;
}

}  // namespace twk
