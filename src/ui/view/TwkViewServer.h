#pragma once
// A tab's view server: the item model behind whatever item view the tab shows. It decides which
// items of the tab's folder pass the tab's filter (filter job) and in which order they are shown
// (sort job), both on threads of their own, and keeps the shown list the views read by position.
//
// Lists (under the items mutex): 0 sortable items, 1 sortable folders, 2 unsortable items, 3
// unsortable folders (each ascending by the sort key), 4 passed, 5 rejected, 6 waiting for the
// filter, 7 waiting for the sort, 8 shown. Every item the server has seen is in exactly one of 6, 5,
// 7 or 0-3; an item in 7 or 0-3 is also in 4. Lists 0-3 are ordered by the sort value and, for
// equal values, by the item's name. Items the sort job has read wait in arrival order until a list
// is next read; many at once are ordered by the sort job outside every lock, and a re-sort shows the
// shown list it started from until the sorted one replaces it whole. A sort change reads and orders
// every passed item as one batch on the sort job's thread (outside every lock) and builds the sorted
// lists whole; items passed after it are sorted one by one as during a listing.
//
// Events on the server's signal: 503 pending, 504 complete, 505 update (on the thread that did the
// work), 607-612 on the user-interface thread through the message window, 613 cleared, 616 sort
// changed, and every folder event the server does not handle, passed on unchanged.
//
// No widgets here: the server is used by the views but lives in the model layer of the view library.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "libqz/qzPartitionList.h"
#include "libqz/qzRefPtr.h"
#include "libqz/qzSignal.h"
#include "libqz/qzValue.h"
#include "core/base/TwkCommandMap.h"
#include "core/base/TwkIdSet.h"
#include "core/tasks/TwkMsgWnd.h"
#include "core/base/TwkSyncLock.h"
#include "core/base/TwkTrait.h"
#include "ui/view/TwkViewServerJob.h"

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
    libqz::qzRefPtr<TwkXFolder> GetFolder();  // null for none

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
    // Also while the sort job still orders many read items into their lists.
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

    // Entries placed by the sort job that wait to be ordered into their sorted lists (see Settle).
    size_t GetUnsettledCount();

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
    // A re-sort runs: the shown list is the one from before it until the sorted one replaces it.
    bool IsResorting() const { return resorting_.load(); }

    // A copy of list n (0-8), for checks.
    std::vector<uint32_t> SnapshotList(int n);
    // Copies of all nine lists under one hold of the items mutex, for checks across lists.
    std::vector<std::vector<uint32_t>> SnapshotLists();

private:
    // A placed item: its id and its sort value with, where the provider gives one, its sort key
    // (made once per item per sort, so the binary insertion compares keys instead of folding names
    // every time). The sorted lists hold these, so a probe of the insertion reads the value it
    // compares beside the position it probed.
    struct SortEntry {
        uint32_t id = 0;
        bool keyed = false;
        // The key's first code units, four to a word, the first one highest (zero past the key's
        // end): compared as numbers they order like the key, so most probes decide beside the entry
        // without reading the key's text.
        uint64_t head[3] = {};
        // The key's units past those in head (short enough to need no allocation for most names)
        // and its length: head, tail and length in turn order entries as their whole keys do.
        std::u16string keyTail;
        uint32_t keyLength = 0;
        libqz::qzValue value;
        // Entries of equal values are ordered by the item's name: the value itself where the sort
        // key is the name, else the name read with it (named).
        bool named = false;
        std::u16string name;
        // The name's first units folded regardless of case, as head holds the key's: most entries
        // of equal values are ordered by these without reading the names.
        uint64_t nameHead[3] = {};
    };
    using PlacedList = libqz::qz_partition_list<SortEntry>;
    // The four sorted lists, held through one pointer: a clear hands them whole to the disposer
    // instead of freeing their entries one by one on the clearing (user-interface) thread.
    class PlacedLists {
    public:
        using Lists = std::array<PlacedList, 4>;
        PlacedLists() : lists_(std::make_unique<Lists>()) {}
        PlacedList& operator[](size_t n) { return (*lists_)[n]; }
        PlacedList* begin() { return lists_->data(); }
        PlacedList* end() { return lists_->data() + lists_->size(); }
        // Leaves four empty lists; answers the old ones (null when they were all empty).
        std::unique_ptr<Lists> Take();
        // Puts lists built elsewhere in place; answers the ones they replace.
        std::unique_ptr<Lists> Swap(std::unique_ptr<Lists> lists)
        {
            lists_.swap(lists);
            return lists;
        }

    private:
        std::unique_ptr<Lists> lists_;
    };

    // Around the raises of one job batch: the items mutex is held across them (taken once per batch
    // instead of once per result); passed items of a filter batch go to the sort queue together
    // after it has been released (the sort mutex is never taken while the items mutex is held).
    void OnBatch(bool begin, TwkSyncLock& lock);
    bool HoldsBatch() const { return batchOwner_.load() == std::this_thread::get_id(); }
    class BatchPause;
    // Empties lists 0-3, handing their entries to the disposer.
    void DisposePlaced();
    // Recomputes the pending flags from the counts, as NotifyPending does; answers whether work is pending.
    bool RecomputePending();
    void OnFilterResult(uint32_t code, void* payload);
    void OnSortResult(uint32_t code, void* payload);
    void OnMessage(uint32_t code, void* payload);
    void OnMsgDocUpdateFolder();
    void OnMsgDocPreClearFolder();
    void Post(uint32_t message, uintptr_t wParam);
    // The order of the sorted lists: the sort values (their keys where the provider makes them),
    // then, for equal values, the names without regard to case, the names exactly, the ids. A copy
    // holds its own reference to the provider, so a sort can run outside the items mutex.
    struct EntryOrder {
        Compare compare;
        std::u16string key;
        libqz::qzRefPtr<TwkXColumnProvider> provider;
        int32_t column = -1;
        EntryOrder() = default;
        EntryOrder(const EntryOrder& other);
        EntryOrder& operator=(const EntryOrder&) = delete;
        int Values(const SortEntry& a, const SortEntry& b) const;
        int operator()(const SortEntry& a, const SortEntry& b) const;
    };
    // Makes the entry of a sort result (its value and name moved into it) with the provider's key
    // (none without a provider; keyScratch: room for the key, kept between calls); answers the
    // sorted list it belongs to (0-3).
    static int MakeEntry(TwkViewServerSortResult& result, bool mix, TwkXColumnProvider* provider, int32_t column,
                         std::u16string& keyScratch, SortEntry& entry);
    // Places a sorted item: kept in arrival order until its list is next ordered (Settle); under the
    // items mutex.
    void Place(SortEntry&& entry, int target);
    // A re-sort as one batch on the sort job's thread, holding no lock while it works: every passed
    // item's sort value is read (on a few threads for many items), the entries are ordered and the
    // sorted lists built whole, then put in place, and the change announced once.
    void Resort();
    // Orders the arrivals into their lists under the items mutex (a few into long lists are
    // inserted one by one). Waits first for an ordering that runs outside the mutex.
    void Settle();
    // Whether the arrivals are many enough to be ordered outside the items mutex; under it.
    bool SettleIsLarge() const;
    // Takes the sorted lists and the arrivals out, orders them outside every lock and puts them
    // back, unless the lists were cleared meanwhile (then answers true: new arrivals may wait). On
    // a job thread, holding no lock.
    bool SettleOutside();
    // The sort job's idle work: a large ordering put off by an announcement, then that announcement.
    void OnIdleWork();
    // Before an announcement from a worker thread: the rebuild it asks of the user-interface thread
    // then finds the placed entries ordered, and does not order them itself.
    void SettleForReaders();
    void InsertItem(SortEntry&& entry, int target, const EntryOrder& order);
    EntryOrder CurrentOrder();
    // The announcement's steps past its throttle and pending test (see UpdateFolder).
    void Announce(bool forced);
    // The item's entry taken out of the sorted lists or the arrivals (or marked, while an ordering
    // outside the mutex holds it); false when it is not placed.
    bool Unplace(uint32_t id);
    // A renamed item is read again by the sort job and placed anew.
    void ReplaceItem(uint32_t id);
    // Looks the provider and column of the sort key up once per sort; under the items mutex.
    void LookUpProvider();
    bool SortMix() const;
    uint32_t FolderItemCount();
    uint32_t Now() const;
    // Takes the entry of the id out of the list; false when the list does not hold it.
    static bool EraseFrom(PlacedList& list, uint32_t id);

    // Items mutex: the lists, the sort values and the counts' changes. Sort mutex: the hand-off of
    // passed items to the sort queue against Standby and SortItems.
    std::recursive_timed_mutex items_;
    std::recursive_timed_mutex sort_;

    // Lists 5, 6, 7 and the membership of list 4: flat tables, filled and emptied without an
    // allocation per id.
    TwkIdSet passedSet_, rejected_, waitFilter_, waitSort_;
    std::vector<uint32_t> passed_;  // list 4 in filter order
    PlacedLists placed_;
    std::vector<SortEntry> arrived_[4];  // for lists 0-3, in arrival order
    std::vector<uint32_t> shown_;
    // An ordering outside the mutex holds the sorted lists' entries; ids taken out of the lists
    // meanwhile are left out when it puts them back. Every clear counts up the generation, so an
    // ordering of cleared lists is thrown away. Items mutex.
    bool settling_ = false;
    TwkIdSet droppedWhileSettling_;
    // Read without the mutex by a re-sort batch, which gives up once the lists it works for are cleared.
    std::atomic<uint64_t> clearGeneration_{0};
    // The passed items a sort change asks the sort job to read and order as one batch (taken by the
    // job, items mutex), and the clear generation it was asked in.
    std::vector<uint32_t> resortIds_;
    uint64_t resortGeneration_ = 0;
    bool resortWanted_ = false;
    std::atomic<bool> closing_{false};
    // A re-sort is running: the shown list stays as it was until the sorted one replaces it.
    std::atomic<bool> resorting_{false};
    // An announcement put off until the sort job has ordered the arrivals outside the mutex, and
    // whether it was a forced one.
    std::atomic<bool> announceDeferred_{false}, deferredForced_{false};
    // Renamed items asked of the sort job again (their own lock: the folder raises the rename while
    // it holds its lock, and the items mutex is never taken inside the folder's).
    std::mutex replaceLock_;
    std::unordered_set<uint32_t> replacing_;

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
    libqz::qzRefPtr<TwkXFolder> folder_;
    std::u16string sortKey_ = u"Name";
    Compare compare_;
    TwkColumnProviderServer* providers_ = nullptr;
    // Where the sort key's provider makes each entry's key (items mutex): its room is kept.
    std::u16string keyScratch_;
    // The sort key's provider (referenced) and column, valid while providerKnown_; items mutex.
    libqz::qzRefPtr<TwkXColumnProvider> provider_;
    int32_t column_ = -1;
    bool providerKnown_ = false;
    std::function<std::u16string()> filterText_;
    std::shared_ptr<ITwkSearchQueryExpression> query_;
    UpdateView updateView_;
    ViewKindLocked viewKindLocked_;
    Clock clock_;
    int sortMixOverride_ = -1;

    // The batch's hold of the items mutex and the thread holding it (job threads).
    TwkSyncLock filterBatchLock_{u"TwkViewServer.OnFilterEvent"};
    TwkSyncLock sortBatchLock_{u"TwkViewServer.OnSortEvent"};
    TwkSyncLock* batchLock_ = nullptr;  // the held one; under the items mutex
    std::atomic<std::thread::id> batchOwner_{};
    // Passed items of the current filter batch and the sort generation they passed in (filter thread).
    std::vector<std::pair<libqz::qzRefPtr<TwkXItem>, uint64_t>> handOffs_;

    // The messages to the message window: one wake-up at a time however many items a listing
    // adds. Outlives the window, which stops the posts when it goes.
    TwkMsgQueue posts_;
    std::unique_ptr<TwkMsgWnd> msgWnd_;
    libqz::qzSignal::Handle msgConnection_ = nullptr;

    TwkViewServerFilterJob filterJob_;
    TwkViewServerSortJob sortJob_;
};

}  // namespace twk
