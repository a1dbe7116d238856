// The details view's selection flags, its quick and incremental search, and the selection mask.

#include "ui/view/TwkDetailView.h"

#include "libqz/qzRefPtr.h"
#include "platform/text/wildcard.h"
#include "core/base/TwkAppLink.h"
#include "core/items/TwkColumnProviderServer.h"
#include "core/items/TwkQueryInfo.h"
#include "core/sys/TwkSys.h"
#include "core/items/TwkXColumnProvider.h"
#include "core/items/TwkXFolder.h"
#include "core/items/TwkXItem.h"
#include "ui/view/TwkViewServer.h"
#include "ui/view/TwkXCmdBarHost.h"

namespace twk {

namespace {

constexpr const char16_t* kSelectFlag = u"Private.Select";

}  // namespace

// ---- Selection flags.

std::vector<uint32_t> TwkDetailView::FlagSelectedRows(TwkXFolder* folder)
{
    std::vector<uint32_t> flagged;
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            if (row < 0 || row >= static_cast<int>(ids_.size())) continue;
            if (auto item = libqz::qzAdopt(folder->GetItemById(ids_[row]))) {
                item->SetProperty(kSelectFlag, 1);
                flagged.push_back(ids_[row]);
            }
        }
    }
    return flagged;
}

void TwkDetailView::CopySelectionToItems()
{
    TwkViewServer* server = GetServer();
    libqz::qzRefPtr<TwkXFolder> folder = server ? server->GetFolder() : nullptr;
    if (!folder) return;
    if (selectionModel()->hasSelection()) {
        FlagSelectedRows(folder.get());
    } else if (const QModelIndex focus = currentIndex(); focus.isValid() && focus.row() < static_cast<int>(ids_.size())) {
        // Commands work on the focused item when nothing is selected.
        if (auto item = libqz::qzAdopt(folder->GetItemById(ids_[focus.row()]))) item->SetProperty(kSelectFlag, 1);
    }
}

void TwkDetailView::CopySelectionFromItems()
{
    TwkViewServer* server = GetServer();
    if (!server) return;
    const int rows = model_.rowCount();
    const int last = static_cast<int>(columns_.size()) - 1;
    const uint32_t count = server->GetItemCount();
    QItemSelection selection;
    for (uint32_t position = 0; position < count && static_cast<int>(position) < rows; ++position) {
        auto item = libqz::qzAdopt(server->GetItem(position));
        if (!item) continue;
        int32_t flag = 0;
        if (item->GetProperty(kSelectFlag, flag) && flag == 1) {
            const int row = static_cast<int>(position);
            selection.select(model_.index(row, 0), model_.index(row, std::max(0, last)));
            item->SetProperty(kSelectFlag, 0);
        }
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    viewport()->update();
}

// ---- The command bars.

TwkXCmdBarHost* TwkDetailView::CmdBars() const { return cmdBarHost_ ? cmdBarHost_ : MainCmdBarHost(); }

void TwkDetailView::OpenCmdBar(CmdBar bar)
{
    TwkXCmdBarHost* bars = CmdBars();
    if (!bars) return;
    // Showing a bar closes the one shown before, and with it this view's connection to it.
    switch (bar) {
    case CmdBar::kQuick:
        bars->ShowQSearchCmdBar();
        break;
    case CmdBar::kIncremental:
        bars->ShowISearchCmdBar();
        break;
    case CmdBar::kInput:
        bars->ShowInputCmdBar();
        break;
    }
    bars->ConnectCmdBarEvent(this, [this](uint32_t code) { OnCmdBarEvent(code); });
    cmdBarConnected_ = bars;
    if (bar == CmdBar::kInput) {
        bars->SetInputBarLabel(u"mask");
        bars->SetInputBarTag(0);
    }
}

void TwkDetailView::DisconnectCmdBar()
{
    // Only while those bars are still the ones in use: a main frame that went took its bars along.
    if (cmdBarConnected_ && cmdBarConnected_ == CmdBars()) cmdBarConnected_->DisconnectCmdBarEvent(this);
    cmdBarConnected_ = nullptr;
}

void TwkDetailView::OnCmdBarEvent(uint32_t code)
{
    TwkXCmdBarHost* bars = CmdBars();
    switch (code) {
    case kCmdBarClosed:
        // The frame drops every receiver of the bar once this event is through.
        cmdBarConnected_ = nullptr;
        search_.Reset();
        viewport()->update();
        break;
    case kCmdBarQuickSearch:
    case kCmdBarQuickSearchAgain:
    case kCmdBarIncrementalChanged:
        if (bars) search_.ReadFromSearchBar(bars->CurrentSearchBar());
        search_.index = 0;
        search_.matchOffset = search_.matchLength = 0;
        search_.restart = search_.found = false;
        SearchNext();
        break;
    case kCmdBarFindNext:
        SearchNext();
        break;
    case kCmdBarInputDone:
        // A tag is an answer to some other question than the mask.
        if (bars && bars->CurrentInputBar().tag == 0) SelectByMask();
        break;
    default:
        break;
    }
}

// ---- Search.

void TwkDetailView::SearchNext()
{
    if (search_.regex ? !search_.pattern : search_.text.empty()) return;
    if (search_.restart) {
        search_.index = 0;
        search_.matchOffset = search_.matchLength = 0;
        search_.restart = search_.found = false;
    }
    // The quick search moves on from its match; the incremental search tests that row again.
    const uint64_t start = search_.mode == 0 && search_.found ? search_.index + 1 : search_.index;
    TwkViewServer* server = GetServer();
    TwkColumnProviderServer* providers = CoreSys() ? &CoreSys()->columnProviders : nullptr;
    auto provider = libqz::qzAdopt(providers ? providers->GetSupportProvider(search_.target) : nullptr);
    if (!server || !provider) return;
    search_.restart = true;
    search_.found = false;
    const uint64_t count = std::min<uint64_t>(server->GetItemCount(), static_cast<uint64_t>(model_.rowCount()));
    for (uint64_t position = start; position < count; ++position) {
        auto item = libqz::qzAdopt(server->GetItem(static_cast<uint32_t>(position)));
        if (!item) continue;
        TwkQueryInfo query;
        query.owner = this;
        std::u16string text;
        if (query.QueryInfo(search_.target, item.get()) && !query.value.IsEmpty())
            provider->GetText(text, search_.target, query.value, item.get());
        item.Reset();
        TwkSearchMatch match;
        match.text = text.c_str();
        match.length = text.size();
        if (text.empty() || !search_.Match(match)) continue;
        search_.index = position;
        search_.matchOffset = match.position;
        search_.matchLength = match.matchLength;
        search_.found = true;
        search_.restart = false;
        break;
    }
    provider.Reset();

    if (search_.found) FocusRow(static_cast<int>(search_.index));
    // A walk that found nothing keeps restart set: the next one begins at the first row.
    TwkXCmdBarHost* bars = CmdBars();
    if (bars && bars->CurrentSearchBar().kind != TwkSearchBarValues::kNone)
        bars->SetSearchBarStatus(search_.found ? std::u16string() : std::u16string(kSearchMissText));
}

// ---- Selection mask.

void TwkDetailView::SelectByMask()
{
    TwkXCmdBarHost* bars = CmdBars();
    if (!bars) return;
    const TwkInputBarValues input = bars->CurrentInputBar();
    if (!input.shown || input.text.empty()) return;
    TwkViewServer* server = GetServer();
    if (!server) return;
    const int rows = model_.rowCount();
    const int last = std::max(0, static_cast<int>(columns_.size()) - 1);
    const uint32_t count = server->GetItemCount();
    QItemSelection matching;
    for (uint32_t position = 0; position < count && static_cast<int>(position) < rows; ++position) {
        // Null also when the list shrank meanwhile.
        auto item = libqz::qzAdopt(server->GetItem(position));
        if (!item) continue;
        // The name the item holds; the mask starts no job.
        libqz::qzValue name;
        const bool matches = item->GetInfo(u"Name", name) && name.GetKind() == libqz::qzValue::kWideString &&
                             platform::PathMatchSpec(name.WideStringView(), input.text);
        item.Reset();
        if (matches) {
            const int row = static_cast<int>(position);
            matching.select(model_.index(row, 0), model_.index(row, last));
        }
    }
    // Added to the selection: rows that do not match keep theirs.
    selectionModel()->select(matching, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    viewport()->update();
}

}  // namespace twk
