// The picture views' named commands, bound in the tab's command map while the view lives: the item
// and file commands hand over to the same view helper operations as the details view's, the moves
// and the selection work on the grid (or the cards), and the search, the selection mask and the
// zoom talk to the main frame's command bars.

#include "ui/view/TwkPictureView.h"

#include <algorithm>
#include <stdexcept>

#include "core/base/TwkAppLink.h"
#include "core/items/TwkColumnProviderServer.h"
#include "core/items/TwkQueryInfo.h"
#include "core/items/TwkXColumnProvider.h"
#include "core/items/TwkXFolder.h"
#include "core/items/TwkXItem.h"
#include "core/sys/TwkSys.h"
#include "core/tab/CTwkDoc.h"
#include "libqz/qzRefPtr.h"
#include "platform/text/wildcard.h"
#include "ui/view/TwkViewServer.h"
#include "ui/view/TwkXCmdBarHost.h"

namespace twk {

namespace {

// Gives a picture view its named commands. One static table pairs names with small functions, and
// binding wraps each in a call on this view, its helper and its current document. Moves first
// compute a target position and then apply it, so plain moves, paging and selecting moves share
// the same steps. The command bars answer through one event handler, which fills the search state,
// applies the mask or sets the zoom. The selected flags sit on the items while
// helper_.selectedCount is kept by hand, so code that changes one must change the other.
constexpr const char16_t* kSelectFlag = u"Private.Select";
constexpr const char16_t* kSearchMissText = u"最後まで検索しましたが、見つかりませんでした";

// Passed as a plain int through OpenCmdBar, whose switch names the first three and lets its
// default branch take the slide bar.
enum CmdBarKind { kQuickBar,
                  kIncrementalBar,
                  kInputBar,
                  kSlideBar };
// Passed as a plain int to FocusAfter, which hands back the present focus for a value it does not
// know.
enum Move { kUp,
            kDown,
            kLeft,
            kRight,
            kFirst,
            kLast };

using Run = void (*)(TwkPictureView& view, TwkViewHelper& helper, CTwkDoc* document);

// Holds no view state, so one table can serve all views; whatever a command works on comes in as
// arguments of run.
struct Command {
    const char16_t* name;
    // True for the four commands that move sideways, which are neither listed nor bound when the
    // view shows cards.
    bool gridOnly;
    Run run;
};

// Returns a list of its own, so a command can test it for empty and then pass on the very same
// ids. The helper's selection is not read a second time in between.
std::vector<uint32_t> SelectedIds(TwkViewHelper& helper)
{
    std::vector<uint32_t> ids;
    helper.GetSelectedIds(ids);
    return ids;
}

}  // namespace

// The commands in binding order: the item commands are the view helper's, as the details view runs
// them; the moves, the selection and the bars are the view's own.
struct TwkPictureViewCommands {
    static const std::vector<Command>& Table();
};

// The table is built on the first call and lives until the program ends, so references to its
// entries stay valid. The lambdas capture nothing, which is what lets them convert to the plain
// function pointer in Command.
const std::vector<Command>& TwkPictureViewCommands::Table()
{
    using V = TwkPictureView;
    using H = TwkViewHelper;
    using D = CTwkDoc;
    // clang-format off
    static const std::vector<Command> table = {
        {u"cut", false, [](V&, H& h, D*) { h.CutToClipboard(); }},
        {u"copy", false, [](V&, H& h, D*) { h.CopyToClipboard(); }},
        {u"paste", false, [](V&, H& h, D*) { h.PasteFromClipboard(); }},
        {u"refresh", false, [](V&, H&, D* d) { if (d) d->GetController().RefreshFolder(); }},
        {u"create-item", false, [](V&, H& h, D*) { h.CreateFileItem(nullptr); }},
        {u"create-items", false, [](V&, H& h, D*) { h.CreateItems(nullptr, false); }},
        {u"create-directory", false, [](V&, H& h, D*) { h.CreateFolderItem(nullptr); }},
        {u"create-directories", false, [](V&, H& h, D*) { h.CreateItems(nullptr, true); }},
        {u"delete-item", false, [](V& v, H& h, D*) { if (h.DeleteItems(false, false)) v.SelectAllItems(false); }},
        {u"recycle-item", false, [](V& v, H& h, D*) { if (h.DeleteItems(true, false)) v.SelectAllItems(false); }},
        // Erasing: the mode (overwrite passes) is asked.
        {u"shred-item", false, [](V& v, H& h, D*) { if (h.DeleteItems(false, true)) v.SelectAllItems(false); }},
        {u"rename-item", false, [](V&, H& h, D*) {
             // Read once, so the empty test and the choice below see the same list: no id ends
             // here, one id goes to RenameItem, three go to RenameItems.
             const std::vector<uint32_t> ids = SelectedIds(h);
             if (ids.empty()) return;
             // Two or more go to the batch rename.
             if (ids.size() < 2) h.RenameItem(ids, nullptr); else h.RenameItems(ids, nullptr);
         }},
        {u"rename-items", false, [](V&, H& h, D*) { if (const auto ids = SelectedIds(h); !ids.empty()) h.RenameItems(ids, nullptr); }},
        {u"duplicate-item", false, [](V&, H& h, D*) { h.OnDuplicateItem(); }},
        {u"modify-item-attribute", false, [](V&, H& h, D*) { h.OnModifyItemAttribute(); }},
        {u"modify-permission", false, [](V&, H& h, D*) { h.ModifyPermission(); }},
        {u"touch", false, [](V&, H& h, D*) { h.OnTouch(); }},
        {u"pack", false, [](V&, H& h, D*) { h.OnPack(); }},
        {u"unpack", false, [](V&, H& h, D*) { h.OnUnpack(); }},
        {u"copy-to", false, [](V&, H& h, D*) { h.OnCopyTo(); }},
        {u"move-to", false, [](V&, H& h, D*) { h.OnMoveTo(); }},
        {u"unpack-to", false, [](V&, H& h, D*) { h.OnUnpackTo(); }},
        {u"execute-item", false, [](V&, H& h, D*) { if (const auto ids = SelectedIds(h); !ids.empty()) h.ExecuteItems(ids); }},
        {u"tag", false, [](V&, H& h, D*) { if (const auto ids = SelectedIds(h); !ids.empty()) h.EditTags(ids); }},
        {u"isearch", false, [](V& v, H&, D*) { v.OpenCmdBar(kIncrementalBar); }},
        {u"qsearch", false, [](V& v, H&, D*) { v.OpenCmdBar(kQuickBar); }},
        {u"search-next", false, [](V& v, H&, D*) { v.SearchNext(); }},
        {u"select-item", false, [](V& v, H&, D*) { v.SelectFocused(1); }},
        {u"unselect-item", false, [](V& v, H&, D*) { v.SelectFocused(0); }},
        {u"select-all-items", false, [](V& v, H&, D*) { v.SelectAllItems(true); }},
        {u"unselect-all-items", false, [](V& v, H&, D*) { v.SelectAllItems(false); }},
        {u"toggle-item-selection", false, [](V& v, H&, D*) { v.SelectFocused(-1); }},
        {u"selection-mask", false, [](V& v, H&, D*) { v.OpenCmdBar(kInputBar); }},
        {u"up", false, [](V& v, H&, D*) { v.MoveFocusTo(v.FocusAfter(kUp)); }},
        {u"down", false, [](V& v, H&, D*) { v.MoveFocusTo(v.FocusAfter(kDown)); }},
        {u"left", true, [](V& v, H&, D*) { v.MoveFocusTo(v.FocusAfter(kLeft)); }},
        {u"right", true, [](V& v, H&, D*) { v.MoveFocusTo(v.FocusAfter(kRight)); }},
        {u"next-page", false, [](V& v, H&, D*) { v.PageMove(true); }},
        {u"prev-page", false, [](V& v, H&, D*) { v.PageMove(false); }},
        {u"goto-first", false, [](V& v, H&, D*) { v.MoveFocusTo(v.FocusAfter(kFirst)); }},
        {u"goto-last", false, [](V& v, H&, D*) { v.MoveFocusTo(v.FocusAfter(kLast)); }},
        {u"selection-up", false, [](V& v, H&, D*) { v.SelectionMove(false); }},
        {u"selection-down", false, [](V& v, H&, D*) { v.SelectionMove(true); }},
        {u"selection-left", true, [](V& v, H&, D*) { v.MoveFocusTo(v.FocusAfter(kLeft)), v.SelectFocused(1); }},
        {u"selection-right", true, [](V& v, H&, D*) { v.MoveFocusTo(v.FocusAfter(kRight)), v.SelectFocused(1); }},
        {u"view-zoom", false, [](V& v, H&, D*) { v.OpenCmdBar(kSlideBar); }},
    };
    // clang-format on
    return table;
}

// ---- Binding

std::vector<std::u16string> TwkPictureView::CommandNames() const
{
    // Uses the same grid test as RegisterCommands; change both together, or the view lists names
    // it does not bind.
    std::vector<std::u16string> names;
    for (const Command& command : TwkPictureViewCommands::Table())
        if (grid_ || !command.gridOnly) names.emplace_back(command.name);
    return names;
}

void TwkPictureView::RegisterCommands()
{
    // Without a server there is no command map, so nothing is bound and the earlier binding state
    // is left as it was.
    TwkViewServer* server = GetServer();
    if (!server) return;
    // The old server's map still holds callbacks into this view, so they are taken out before
    // commandServer_ is overwritten and the way back to that map is lost.
    if (commandServer_ && commandServer_ != server) UnregisterCommands();
    commandServer_ = server;
    registered_.clear();
    for (const Command& command : TwkPictureViewCommands::Table()) {
        if (command.gridOnly && !grid_) continue;
        const Run run = command.run;
        // The callback reads document_ when the command runs, not when it is bound, so a later
        // change of document is followed. It also captures this, so the commands must be
        // unregistered before the view is destroyed. Names go into registered_ only if the map
        // accepted them, which keeps UnregisterCommands from removing a name this view did not
        // get.
        if (server->commandMap.Register(
                command.name, [this, run] { run(*this, helper_, document_); }, this))
            registered_.emplace_back(command.name);
    }
}

void TwkPictureView::UnregisterCommands()
{
    // Works on the remembered server rather than GetServer(), which may already return another
    // one. Passing this names the owner, as at registration. With both members cleared below, a
    // second call does nothing.
    if (commandServer_)
        for (const std::u16string& name : registered_) commandServer_->commandMap.Unregister(name, this);
    registered_.clear();
    commandServer_ = nullptr;
}

// ---- Selection and moves

void TwkPictureView::ClearSelectionCount()
{
    // Clears the selection itself as well as the count. Callers that go on to select add to the
    // count from zero, so the two have to be reset together.
    helper_.ClearSelection();
    helper_.selectedCount = 0;
}

int TwkPictureView::ItemCount() const
{
    // A view without a server counts as empty, so the moves and select-all need no server test of
    // their own.
    TwkViewServer* server = GetServer();
    return server ? static_cast<int>(server->GetItemCount()) : 0;
}

int TwkPictureView::FocusAfter(int move) const
{
    // Only computes a position and changes nothing. With no items it returns the present focus,
    // which MoveFocusTo then takes as no move.
    const int n = ItemCount();
    const int f = focusIndex_;
    // At least 1, so that up and down still move when no columns have been laid out.
    const int c = std::max(1, columns_);
    if (n == 0) return f;
    // The cards move by one card where the grid moves by one row.
    if (!grid_ && move == kUp) move = kLeft;
    if (!grid_ && move == kDown) move = kRight;
    // With no focus (-1), each of the four directions lands on the first item. At an edge the
    // result is held inside the list: with 10 items in 4 columns, up from 5 gives 1, up from 2
    // gives 0, and down from 7 gives 9, the last item, although 11 would lie straight below.
    switch (move) {
    case kLeft: return f == -1 ? 0 : (f > 0 ? f - 1 : f);
    case kRight: return f < 0 ? 0 : (f < n - 1 ? f + 1 : f);
    case kUp: return f == -1 ? 0 : (f <= 0 ? f : std::max(f - c, 0));
    case kDown: return f < 0 ? 0 : std::min(f + c, n - 1);
    case kFirst: return 0;
    case kLast: return n - 1;
    default: return f;
    }
}

void TwkPictureView::MoveFocusTo(int position)
{
    // An unchanged position ends here, so a move against the edge of the list neither scrolls nor
    // schedules a focus report.
    if (position == focusIndex_) return;
    // The old position loses its focus flag before the new one gets it, so the two are not flagged
    // together. Negative positions stand for no focus and must not reach the unsigned cast.
    if (focusIndex_ >= 0) helper_.SetFocusAt(static_cast<uint32_t>(focusIndex_), false);
    if (position >= 0) helper_.SetFocusAt(static_cast<uint32_t>(position), true);
    focusIndex_ = position;
    EnsureVisible(position);
    helper_.ScheduleFocusReport();
}

void TwkPictureView::PageMove(bool down)
{
    const int n = ItemCount();
    if (n == 0) return;
    // With nothing focused there is no place to page from, so the first press just puts the focus
    // on the first item.
    if (focusIndex_ == -1) {
        MoveFocusTo(FocusAfter(down ? kDown : kUp));
        return;
    }
    // Both cell sizes are raised to at least 1 before dividing, as they could be 0 before a
    // layout.
    const int cellHeight = std::max(1, cell_.height());
    // Whole rows only: a client height of 500 with cells 120 high gives 4 rows, and a client width
    // of 400 with cells 100 wide makes that a page of 16 items in the grid.
    const int rows = ClientHeight() / cellHeight;
    // The grid's page counts the whole client width, a scroll bar or not.
    const int page = grid_ ? (ClientWidth() / std::max(1, cell_.width())) * rows : rows;
    const int top = ScrollTop();
    const int content = std::max(0, contentRect_.height());
    // The step is cut to what is left in that direction. With 4 rows of 120 the full step is 480,
    // but paging up from a top of 300 moves by 300 and ends at 0.
    const int step = down ? std::min(rows * cellHeight, std::max(0, content - top)) : std::min(rows * cellHeight, top);
    ScrollToPosition(QPoint(GetScrollPosition().x(), down ? top + step : top - step));
    // The focus moves after the scrolling, so the EnsureVisible call in MoveFocusTo has the last
    // word on the scroll position. From focus 5 with a page of 16 and 18 items, paging down gives
    // 17 rather than 21.
    MoveFocusTo(down ? std::min(focusIndex_ + page, n - 1) : std::max(focusIndex_ - page, 0));
}

void TwkPictureView::SelectionMove(bool down)
{
    // Taken before the move, because MoveFocusTo overwrites focusIndex_ and the range below needs
    // both ends.
    const int before = focusIndex_;
    MoveFocusTo(FocusAfter(down ? kDown : kUp));
    const int after = focusIndex_;
    // An empty range to begin with, so a move that got nowhere selects nothing in the loop.
    int from = 0, to = -1;
    if (!down && after < before) from = after, to = before;
    // Both ends belong to the range: in 4 columns, down from 5 goes to 9 and selects 5 to 9, five
    // items. A start of -1 is raised to 0, since it is no position.
    if (down && after > before) from = std::max(before, 0), to = after;
    for (int p = from; p <= to; ++p) {
        const auto position = static_cast<uint32_t>(p);
        // Items already selected are passed over, so going back over a range does not count them
        // twice.
        if (!helper_.IsSelectedAt(position) && helper_.SelectAt(position)) ++helper_.selectedCount;
    }
    helper_.RefreshView();
    RedrawAll();
}

void TwkPictureView::SelectFocused(int how)
{
    // The argument decides the outcome: positive selects, 0 unselects and negative toggles.
    if (focusIndex_ < 0) return;
    libqz::qzRefPtr<TwkXItem> item = ItemAt(focusIndex_);
    if (!item) return;
    const bool selected = helper_.IsSelectedAt(static_cast<uint32_t>(focusIndex_));
    const bool select = how < 0 ? !selected : how > 0;
    // Nothing to change means no count change either; without this, selecting the same item twice
    // would raise the count by two.
    if (select == selected) return;
    item->SetProperty(kSelectFlag, select ? 1 : 0);
    // Going down is guarded at 0, so a count that was reset elsewhere cannot drop below it.
    if (select)
        ++helper_.selectedCount;
    else if (helper_.selectedCount > 0)
        --helper_.selectedCount;
    helper_.RefreshView();
    DrawItemAt(focusIndex_);
}

void TwkPictureView::SelectAllItems(bool select)
{
    // Cleared in both cases: unselecting needs no more than this, and selecting starts from a
    // known empty state.
    ClearSelectionCount();
    if (select) {
        const int n = ItemCount();
        uint32_t count = 0;
        // Counts only the positions where SelectAt reports success, so the total may be lower than
        // the number of items.
        for (int p = 0; p < n; ++p) count += helper_.SelectAt(static_cast<uint32_t>(p)) ? 1 : 0;
        helper_.selectedCount = count;
    }
    helper_.RefreshView();
    RedrawAll();
}

// ---- Command bars

TwkXCmdBarHost* TwkPictureView::CmdBars() const { return cmdBarHost_ ? cmdBarHost_ : MainCmdBarHost(); }

void TwkPictureView::OpenCmdBar(int kind)
{
    // The host set on the view is preferred, then the main frame's; with neither, the command does
    // nothing.
    TwkXCmdBarHost* bars = CmdBars();
    if (!bars) return;
    // Showing a bar closes the one shown before, and with it this view's connection to it.
    switch (kind) {
    case kQuickBar: bars->ShowQSearchCmdBar(); break;
    case kIncrementalBar: bars->ShowISearchCmdBar(); break;
    case kInputBar: bars->ShowInputCmdBar(); break;
    default: bars->ShowSlideCmdBar(); break;
    }
    // Must come after the bar is shown. The closing of the earlier bar ends this view's
    // connection, so one made before that would be lost with it.
    bars->ConnectCmdBarEvent(this, [this](uint32_t code) { OnCmdBarEvent(code); });
    cmdBarConnected_ = bars;
    if (kind == kInputBar) {
        bars->SetInputBarLabel(u"mask");
        // Tag 0 marks the question as the selection mask; OnCmdBarEvent checks it before it
        // applies an answer.
        bars->SetInputBarTag(0);
    } else if (kind == kSlideBar && bars->CurrentSlideBar().shown) {
        // The slider starts at the present zoom and has the same limits that SetZoom clamps to, so
        // opening the bar does not by itself change the picture size.
        TwkSlideBarSetup setup;
        setup.label = u"zoom";
        setup.minimum = kZoomMin;
        setup.maximum = kZoomMax;
        setup.position = zoom_;
        setup.ticks = {1, 10, 20};
        bars->SetSlideBar(setup);
    }
}

void TwkPictureView::DisconnectCmdBar()
{
    // Only while those bars are still the ones in use: a main frame that went took its bars along.
    if (cmdBarConnected_ && cmdBarConnected_ == CmdBars()) cmdBarConnected_->DisconnectCmdBarEvent(this);
    // Forgotten in either case. A host that is no longer in use is only compared above, not
    // called.
    cmdBarConnected_ = nullptr;
}

void TwkPictureView::OnCmdBarEvent(uint32_t code)
{
    // May be null if the frame has gone, which is why the cases that read a bar's values test it
    // first.
    TwkXCmdBarHost* bars = CmdBars();
    switch (code) {
    case kCmdBarClosed:
        // The frame drops every receiver of the bar once this event is through.
        cmdBarConnected_ = nullptr;
        search_.Reset();
        break;
    case kCmdBarQuickSearch:
    case kCmdBarQuickSearchAgain:
    case kCmdBarIncrementalChanged:
        if (bars) search_.ReadFromSearchBar(bars->CurrentSearchBar());
        // New search input starts over at the first position, even if the last match was at 40.
        // Find-next skips this reset and goes on from the state kept in search_.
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
    case kCmdBarSlide:
        // The event carries no value, so the position is read from the bar and SetZoom brings it
        // into range.
        if (bars && bars->CurrentSlideBar().shown) SetZoom(bars->CurrentSlideBar().position);
        break;
    default:
        break;
    }
}

void TwkPictureView::SetZoom(int zoom)
{
    // The zoom is stored first because Layout takes no argument, and the scroll sizes and the
    // drawing come after the layout so that they follow the new one.
    zoom_ = std::clamp(zoom, kZoomMin, kZoomMax);
    Layout();
    UpdateScrollSizes();
    RedrawAll();
}

// ---- Search and mask

void TwkPictureView::SearchNext()
{
    // A regular expression needs its compiled pattern and a plain search needs text. Without them
    // the call ends before the search state or the bar is touched.
    if (search_.regex ? !search_.pattern : search_.text.empty()) return;
    // Set when the last walk ran out, which makes the search wrap. With matches at 2 and 7,
    // repeated quick searches give 2, 7, the not-found message, and then 2 again.
    if (search_.restart) {
        search_.index = 0;
        search_.matchOffset = search_.matchLength = 0;
        search_.restart = search_.found = false;
    }
    // The quick search moves on from its match; the incremental search tests that item again.
    const uint64_t start = search_.mode == 0 && search_.found ? search_.index + 1 : search_.index;
    TwkViewServer* server = GetServer();
    TwkColumnProviderServer* providers = CoreSys() ? &CoreSys()->columnProviders : nullptr;
    auto provider = libqz::qzAdopt(providers ? providers->GetSupportProvider(search_.target) : nullptr);
    if (!server || !provider) return;
    // Set ahead of the walk and taken back only on a match, so reaching the end needs no code of
    // its own.
    search_.restart = true;
    search_.found = false;
    const uint64_t count = server->GetItemCount();
    for (uint64_t position = start; position < count; ++position) {
        auto item = libqz::qzAdopt(server->GetItem(static_cast<uint32_t>(position)));
        if (!item) continue;
        TwkQueryInfo query;
        query.owner = this;
        std::u16string text;
        // Without a value the text stays empty and the item is skipped below, so even a pattern
        // that fits an empty string does not match it.
        if (query.QueryInfo(search_.target, item.get()) && !query.value.IsEmpty())
            provider->GetText(text, search_.target, query.value, item.get());
        item.Reset();
        TwkSearchMatch match;
        // Points into text's own buffer, so text must not be changed before Match is done.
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

    // A walk that found nothing keeps restart set: the next one begins at the first position.
    if (search_.found) FocusMatch(static_cast<int>(search_.index));
    TwkXCmdBarHost* bars = CmdBars();
    // search-next can run with no search bar open, and then there is nowhere to show a status. An
    // empty string after a match clears an earlier not-found message.
    if (bars && bars->CurrentSearchBar().kind != TwkSearchBarValues::kNone)
        bars->SetSearchBarStatus(search_.found ? std::u16string() : std::u16string(kSearchMissText));
}

void TwkPictureView::FocusMatch(int position)
{
    // Differs from MoveFocusTo in that it scrolls the match to the top instead of just into view.
    // Position 13 in 4 columns is row 3, so cells 120 high give a scroll position of 360. A match
    // already focused is not scrolled to again.
    if (position == focusIndex_) return;
    if (focusIndex_ >= 0) helper_.SetFocusAt(static_cast<uint32_t>(focusIndex_), false);
    helper_.SetFocusAt(static_cast<uint32_t>(position), true);
    focusIndex_ = position;
    helper_.ScheduleFocusReport();
    // The match's row (the grid) or card at the top of the window.
    ScrollToPosition(QPoint(GetScrollPosition().x(), (position / std::max(1, columns_)) * cell_.height()));
    RedrawAll();
}

void TwkPictureView::SelectByMask()
{
    TwkXCmdBarHost* bars = CmdBars();
    if (!bars) return;
    // A copy, so the mask stays the same through the whole walk whatever happens to the bar.
    const TwkInputBarValues input = bars->CurrentInputBar();
    if (!input.shown || input.text.empty()) return;
    TwkViewServer* server = GetServer();
    libqz::qzRefPtr<TwkXFolder> folder = document_ ? document_->GetFolder() : nullptr;
    // The tests come before the clearing, so an empty mask or a missing folder leaves the old
    // selection standing. Past this point the mask replaces the selection and does not add to it.
    if (!server || !folder) return;
    ClearSelectionCount();
    uint32_t count = 0;
    const uint32_t shown = server->GetItemCount();
    for (uint32_t position = 0; position < shown; ++position) {
        uint32_t id = 0;
        try {
            id = server->GetItemId(position);
        } catch (const std::runtime_error&) {
            continue;  // the list became shorter meanwhile
        }
        auto item = libqz::qzAdopt(folder->GetItemById(id));
        // An id whose item is gone from the folder is skipped and not counted.
        if (!item) continue;
        // The name the item holds; the mask starts no job.
        libqz::qzValue name;
        // The kind is tested before the value is read as a wide string, so an item with no name of
        // that kind does not match.
        if (item->GetInfo(u"Name", name) && name.GetKind() == libqz::qzValue::kWideString &&
            platform::PathMatchSpec(name.WideStringView(), input.text)) {
            item->SetProperty(kSelectFlag, 1);
            ++count;
        }
    }
    // Set once from the local count, since the flags were written straight to the items and not
    // through the helper.
    helper_.selectedCount = count;
    helper_.RefreshView();
    RedrawAll();
}

}  // namespace twk
