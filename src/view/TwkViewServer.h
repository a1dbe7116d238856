#pragma once
// A tab's view server: the item model behind whatever item view the tab shows. It decides which
// items of the tab's folder pass the tab's filter (filter job) and in which order they are shown
// (sort job), both on threads of their own, and keeps the shown list the views read by position.
//
// Lists (under the items mutex): 0 sortable items, 1 sortable folders, 2 unsortable items, 3
// unsortable folders (each ascending by the sort key), 4 passed, 5 rejected, 6 waiting for the
// filter, 7 waiting for the sort, 8 shown. Every item the server has seen is in exactly one of 6, 5,
// 7 or 0-3; an item in 7 or 0-3 is also in 4.
//
// Events on the server's signal: 503 pending, 504 complete, 505 update (on the thread that did the
// work), 607-612 on the user-interface thread through the message window, 613 cleared, 616 sort
// changed, and every folder event the server does not handle, passed on unchanged.
//
// No widgets here: the server is used by the views but lives in the model layer of the view library.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "libqz/qzPartitionList.h"
#include "libqz/qzSignal.h"
#include "libqz/qzValue.h"
#include "tool/TwkCommandMap.h"
#include "tool/TwkMsgWnd.h"
#include "tool/TwkTrait.h"
#include "view/TwkViewServerJob.h"

namespace twk {

class TwkColumnProviderServer;
class TwkXColumnProvider;
class TwkXFolder;
class TwkXItem;

class TwkViewServer : public trait::TwkConnectable {
public:
    // Millisecond tick, wrapping at 32 bits.
    using Clock = std::function<uint32_t()>;
    // Orders two sort values of the key: negative, 0 or positive.
    using Compare = std::function<int(const std::u16string& key, const libqz::qzValue& a, const libqz::qzValue& b)>;
    // The frame's view choice on a new folder, and whether the control bar locks the view kind.
    using UpdateView = std::function<void()>;
    using ViewKindLocked = std::function<bool()>;

    // While work is pending, the shown list is announced at most once per this period.
    static constexpr uint32_t kUpdatePeriodMs = 3000;

    TwkViewServer();
    ~TwkViewServer();
    TwkViewServer(const TwkViewServer&) = delete;
    TwkViewServer& operator=(const TwkViewServer&) = delete;

    // Makes the message window (control id 489) on the calling (user-interface) thread.
    void Attach(platform::WindowHandle frame = 0);
    // The tab's current folder (a reference is taken; null for none). The caller raises the
    // controller events around a change.
    void SetFolder(TwkXFolder* folder);
    TwkXFolder* GetFolder();  // one reference added, or null

    // Seams: the clock, the comparison of sort values, the mixed-sorting flag, the frame's view
    // choice. Set before use.
    void SetClock(Clock clock) { clock_ = std::move(clock); }
    void SetCompare(Compare compare);
    // The column providers whose comparison orders the sort values (default: the core's).
    void SetColumnProviders(TwkColumnProviderServer* providers) { providers_ = providers; }
    void SetSortMix(bool on) { sortMixOverride_ = on ? 1 : 0; }
    void SetViewHooks(UpdateView updateView, ViewKindLocked locked);
    // The filter bar's text, read by FilterItems.
    void SetFilterTextSource(std::function<std::u16string()> source) { filterText_ = std::move(source); }

    // Reading operations (user-interface thread).
    uint32_t ItemIdToIndex(uint32_t id);  // throws std::runtime_error for an id not shown
    uint32_t GetItemCount();
    uint32_t GetPendingItemCount();
    uint32_t GetPendingSortItemCount();
    uint32_t GetItemId(uint32_t position);  // throws std::runtime_error past the end
    uint32_t GetItemIds(std::vector<uint32_t>& ids);
    TwkXItem* GetItem(uint32_t position);  // one reference added, or null

    void UpdateFolder();
    void BuildItems();
    void NotifyPending(bool announce);
    bool HasPendingItem();
    void Standby();
    void ClearItems();        // caller holds the items mutex
    void ClearSortedItems();  // caller holds the items mutex

    void FilterItems();
    void CreateItem(uint32_t id);
    void SortItems(const std::u16string& key, bool ascending);
    void RemoveItem(uint32_t id);

    // The receiver of the document's (folder's and controller's) events.
    void OnFolderEvent(uint32_t code, void* payload);

    std::u16string GetSortKey();
    bool IsAscending() const { return ascending_.load(); }
    std::u16string viewName;
    TwkCommandMap commandMap;
    // The tab's control bar link as the item views use it: shows the selected count and repaints
    // the bar at once. The frame sets it; empty without a bar.
    std::function<void(uint32_t count)> showSelectedCount;

    TwkMsgWnd* GetMessageWindow() { return msgWnd_.get(); }
    uint32_t GetFilteredCount() const { return filteredCount_.load(); }
    uint32_t GetSortedCount() const { return sortedCount_.load(); }
    bool IsStandbyRequested() const { return standby_.load() > 0; }

    // A copy of list n (0-8), for checks.
    std::vector<uint32_t> SnapshotList(int n);
    // Copies of all nine lists under one hold of the items mutex, for checks across lists.
    std::vector<std::vector<uint32_t>> SnapshotLists();

private:
    using IdList = libqz::qz_partition_list<uint32_t>;

    void OnFilterResult(uint32_t code, void* payload);
    void OnSortResult(uint32_t code, void* payload);
    void OnMessage(uint32_t code, void* payload);
    void OnMsgDocUpdateFolder();
    void OnMsgDocPreClearFolder();
    void Post(uint32_t message, uintptr_t wParam);
    void InsertItem(uint32_t id, int target);
    int CompareValues(const libqz::qzValue& a, const libqz::qzValue& b);
    // A placed item's sort value and, where the provider gives one, its sort key (made once per
    // item per sort, so the binary insertion compares keys instead of folding names every time).
    struct SortValue {
        libqz::qzValue value;
        std::u16string key;
        bool keyed = false;
    };
    int CompareSortValues(const SortValue& a, const SortValue& b);
    // Looks the provider and column of the sort key up once per sort; under the items mutex.
    void LookUpProvider();
    bool SortMix() const;
    uint32_t FolderItemCount();
    uint32_t Now() const;
    static void EraseFrom(IdList& list, uint32_t id);

    // Items mutex: the lists, the sort values and the counts' changes. Sort mutex: the hand-off of
    // passed items to the sort queue against Standby and SortItems.
    std::recursive_timed_mutex items_;
    std::recursive_timed_mutex sort_;

    std::unordered_set<uint32_t> passedSet_, rejected_, waitFilter_, waitSort_;
    std::vector<uint32_t> passed_;  // list 4 in filter order
    IdList placed_[4];
    std::vector<uint32_t> shown_;
    // The sort value of each placed item, read once per sort.
    std::unordered_map<uint32_t, SortValue> sortValues_;

    std::atomic<uint32_t> filteredCount_{0};
    std::atomic<uint32_t> sortedCount_{0};
    std::atomic<bool> enumerating_{false}, filterPending_{false}, sortPending_{false};
    std::atomic<bool> resortRequested_{false}, shownBuilt_{false};
    std::atomic<uint32_t> lastUpdate_{0};
    std::atomic<int> standby_{0};
    std::atomic<int> sortStandby_{0};  // SortItems waits for the sort job alone
    uint64_t sortGeneration_ = 0;      // counts sort changes; under the items mutex
    std::atomic<bool> ascending_{true};

    std::mutex stateLock_;  // folder, sort key, compare
    TwkXFolder* folder_ = nullptr;
    std::u16string sortKey_ = u"Name";
    Compare compare_;
    TwkColumnProviderServer* providers_ = nullptr;
    // The sort key's provider (referenced) and column, valid while providerKnown_; items mutex.
    TwkXColumnProvider* provider_ = nullptr;
    int32_t column_ = -1;
    bool providerKnown_ = false;
    std::function<std::u16string()> filterText_;
    std::shared_ptr<ITwkSearchQueryExpression> query_;
    UpdateView updateView_;
    ViewKindLocked viewKindLocked_;
    Clock clock_;
    int sortMixOverride_ = -1;

    // The messages to the message window: one wake-up at a time however many items a listing
    // adds. Outlives the window, which stops the posts when it goes.
    TwkMsgQueue posts_;
    std::unique_ptr<TwkMsgWnd> msgWnd_;
    libqz::qzSignal::Handle msgConnection_ = nullptr;

    TwkViewServerFilterJob filterJob_;
    TwkViewServerSortJob sortJob_;
};

}  // namespace twk
