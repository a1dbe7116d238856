#include "ui/view/TwkViewServer.h"

#include <QThread>
#include <QCoreApplication>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "libqz/qzRefPtr.h"
#include "platform/text/wildcard.h"
#include "core/base/TwkAppLink.h"
#include "core/items/TwkColumnProviderServer.h"
#include "core/base/TwkCodes.h"
#include "core/base/TwkDisposer.h"
#include "core/items/TwkSearchQuery.h"
#include "core/sys/TwkSys.h"
#include "core/base/TwkSyncLock.h"
#include "core/items/TwkXFolder.h"
#include "core/items/TwkXItem.h"

namespace twk {

namespace {

// A named lock on one of the server's mutexes that reports expired slices and never gives up.
class ServerLock {
public:
    ServerLock(const char16_t* name, std::recursive_timed_mutex& mutex) : lock_(name)
    {
        lock_.Lock(mutex, TwkSyncLock::kSlice);
    }
    bool IsHeld() const { return lock_.IsHeld(); }

private:
    TwkSyncLock lock_;
};

// Standby requests nest: the flag stays up until the last one is done.
class StandbyScope {
public:
    explicit StandbyScope(std::atomic<int>& count) : count_(count) { ++count_; }
    ~StandbyScope() { --count_; }

private:
    std::atomic<int>& count_;
};

// Empties a list of arrivals; the room of a large one goes with its entries, or a sort of a large
// folder would keep it for the life of the tab.
template <class T>
void ReleaseArrivals(std::vector<T>& arrived)
{
    arrived.clear();
    if (arrived.capacity() > 64) std::vector<T>().swap(arrived);
}

}  // namespace

TwkViewServer::TwkViewServer()
{
    filterJob_.SetStandbyTest([this] { return IsStandbyRequested(); });
    sortJob_.SetStandbyTest([this] { return IsStandbyRequested() || sortStandby_.load() > 0; });
    filterJob_.GetSignal().Connect([this](uint32_t code, void* payload) { OnFilterResult(code, payload); });
    sortJob_.GetSignal().Connect([this](uint32_t code, void* payload) { OnSortResult(code, payload); });
    filterJob_.SetBatchHook([this](bool begin) { OnBatch(begin, filterBatchLock_); });
    sortJob_.SetBatchHook([this](bool begin) { OnBatch(begin, sortBatchLock_); });
    sortJob_.SetIdleWork([this] { OnIdleWork(); });
    filterJob_.Start();
    sortJob_.Start();
}

TwkViewServer::~TwkViewServer()
{
    // A re-sort batch running on the sort job gives up at once.
    closing_ = true;
    {
        StandbyScope standby(standby_);
        filterJob_.Cancel();
        sortJob_.Cancel();
    }
    if (msgWnd_ && msgConnection_) msgWnd_->Disconnect(msgConnection_);
    msgWnd_.reset();
    {
        // Closing a tab of a large folder does not wait for its model to be freed.
        std::lock_guard guard(items_);
        ClearItems();
    }
    std::lock_guard guard(stateLock_);
    folder_.Reset();
    provider_.Reset();
}

void TwkViewServer::Attach(platform::WindowHandle frame)
{
    if (msgWnd_) return;
    msgWnd_ = std::make_unique<TwkMsgWnd>();
    msgWnd_->Create(frame, kMsgWndIdViewServer);
    msgConnection_ = msgWnd_->Connect([this](uint32_t code, void* payload) { OnMessage(code, payload); });
    msgWnd_->AttachQueue(&posts_);
}

void TwkViewServer::SetFolder(TwkXFolder* folder)
{
    libqz::qzExchangeLocked(stateLock_, folder_, libqz::qzShare(folder));
}

libqz::qzRefPtr<TwkXFolder> TwkViewServer::GetFolder() { return libqz::qzCopyLocked(stateLock_, folder_); }

void TwkViewServer::SetCompare(Compare compare)
{
    std::lock_guard guard(stateLock_);
    compare_ = std::move(compare);
}

void TwkViewServer::SetViewHooks(UpdateView updateView, ViewKindLocked locked)
{
    updateView_ = std::move(updateView);
    viewKindLocked_ = std::move(locked);
}

std::u16string TwkViewServer::GetSortKey()
{
    std::lock_guard guard(stateLock_);
    return sortKey_;
}

uint32_t TwkViewServer::Now() const
{
    if (clock_) return clock_();
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool TwkViewServer::SortMix() const
{
    if (sortMixOverride_ >= 0) return sortMixOverride_ != 0;
    TwkSys* sys = CoreSys();
    return sys && sys->sortMix.load();
}

uint32_t TwkViewServer::FolderItemCount()
{
    libqz::qzRefPtr<TwkXFolder> folder = GetFolder();
    return folder ? folder->GetItemCount() : 0;
}

bool TwkViewServer::EraseFrom(PlacedList& list, uint32_t id)
{
    const uint32_t at = list.find_if([id](const SortEntry& e) { return e.id == id; });
    if (at == list.size()) return false;
    list.erase(at);
    return true;
}

// ---- reading

uint32_t TwkViewServer::ItemIdToIndex(uint32_t id)
{
    ServerLock lock(u"TwkViewServer.ItemIdToIndex", items_);
    if (lock.IsHeld()) {
        for (size_t i = 0; i < shown_.size(); ++i)
            if (shown_[i] == id) return static_cast<uint32_t>(i);
    }
    throw std::runtime_error("TwkViewServer.ItemIdToIndex");
}

uint32_t TwkViewServer::GetItemCount()
{
    ServerLock lock(u"TwkViewServer.GetItemCount", items_);
    return lock.IsHeld() ? static_cast<uint32_t>(shown_.size()) : 0;
}

uint32_t TwkViewServer::GetPendingItemCount()
{
    ServerLock lock(u"TwkViewServer.GetPendingItemCount", items_);
    return lock.IsHeld() ? static_cast<uint32_t>(waitFilter_.size()) : 0;
}

uint32_t TwkViewServer::GetPendingSortItemCount()
{
    ServerLock lock(u"TwkViewServer.GetPendingSortItemCount", items_);
    return lock.IsHeld() ? static_cast<uint32_t>(waitSort_.size()) : 0;
}

uint32_t TwkViewServer::GetItemId(uint32_t position)
{
    ServerLock lock(u"TwkViewServer.GetItemCount", items_);
    if (!lock.IsHeld() || position >= shown_.size()) throw std::runtime_error("TwkViweServer.GetItemId");
    return shown_[position];
}

uint32_t TwkViewServer::GetItemIds(std::vector<uint32_t>& ids)
{
    ids.clear();
    ServerLock lock(u"TwkViewServer.GetItemCount", items_);
    if (!lock.IsHeld()) return 0;
    ids = shown_;
    return static_cast<uint32_t>(ids.size());
}

TwkXItem* TwkViewServer::GetItem(uint32_t position)
{
    try {
        const uint32_t id = GetItemId(position);
        libqz::qzRefPtr<TwkXFolder> folder = GetFolder();
        return folder ? folder->GetItemById(id) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

std::vector<uint32_t> TwkViewServer::SnapshotList(int n)
{
    std::lock_guard guard(items_);
    auto fromSet = [](const TwkIdSet& s) { return s.ToVector(); };
    switch (n) {
    case 0:
    case 1:
    case 2:
    case 3: {
        // Ordered here (a check's reading): an ordering outside the mutex is waited for.
        while (settling_) {
            items_.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            items_.lock();
        }
        Settle();
        std::vector<uint32_t> out;
        for (const SortEntry& entry : placed_[n]) out.push_back(entry.id);
        return out;
    }
    case 4: return passed_;
    case 5: return fromSet(rejected_);
    case 6: return fromSet(waitFilter_);
    case 7: return fromSet(waitSort_);
    case 8: return shown_;
    default: return {};
    }
}

std::vector<std::vector<uint32_t>> TwkViewServer::SnapshotLists()
{
    // Every entry in its list: not while an ordering outside the mutex holds them.
    std::unique_lock guard(items_);
    while (settling_) {
        guard.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        guard.lock();
    }
    std::vector<std::vector<uint32_t>> lists;
    for (int n = 0; n <= 8; ++n) lists.push_back(SnapshotList(n));
    return lists;
}

// ---- job batches

void TwkViewServer::OnBatch(bool begin, TwkSyncLock& lock)
{
    if (begin) {
        lock.Lock(items_, TwkSyncLock::kSlice);
        if (!lock.IsHeld()) return;
        batchLock_ = &lock;
        batchOwner_ = std::this_thread::get_id();
        return;
    }
    if (HoldsBatch()) {
        batchOwner_ = std::thread::id();
        batchLock_ = nullptr;
        lock.Unlock();
    }
    if (handOffs_.empty()) return;
    // Polled, never blocking: a standby holds this mutex while it waits for this thread.
    bool locked = false;
    while (!(locked = sort_.try_lock()) && !IsStandbyRequested()) std::this_thread::yield();
    std::vector<TwkXItem*> queued;
    queued.reserve(handOffs_.size());
    for (auto& [item, generation] : handOffs_) {
        // A sort change in between queued every passed item again itself.
        if (locked && !IsStandbyRequested() && generation == sortGeneration_) queued.push_back(item.Detach());
    }
    handOffs_.clear();
    if (locked) {
        sortJob_.Push(queued);
        sort_.unlock();
    }
}

// While a batch's results are folded in, the items mutex stays held; events that go out to receivers
// are raised without it, as they are for a single result.
class TwkViewServer::BatchPause {
public:
    explicit BatchPause(TwkViewServer& server) : server_(server), lock_(server.HoldsBatch() ? server.batchLock_ : nullptr)
    {
        if (!lock_) return;
        server_.batchOwner_ = std::thread::id();
        server_.batchLock_ = nullptr;
        lock_->Unlock();
    }
    ~BatchPause()
    {
        if (!lock_) return;
        lock_->Lock(server_.items_, TwkSyncLock::kSlice);
        if (!lock_->IsHeld()) return;
        server_.batchLock_ = lock_;
        server_.batchOwner_ = std::this_thread::get_id();
    }
    BatchPause(const BatchPause&) = delete;
    BatchPause& operator=(const BatchPause&) = delete;

private:
    TwkViewServer& server_;
    TwkSyncLock* lock_;
};

// ---- shown list and announcements

void TwkViewServer::UpdateFolder()
{
    const uint32_t now = Now();
    const uint32_t last = lastUpdate_.load();
    bool forced = false;
    if (last != 0 && now - last > kUpdatePeriodMs) {
        forced = true;
        lastUpdate_ = now;
    } else if (last == 0) {
        lastUpdate_ = now;
    }
    // Work pending without a forced update: the flags are recomputed and nothing else happens (as
    // NotifyPending without announcing and the busy test below would do).
    if (!forced && RecomputePending()) return;
    {
        // Many arrivals are ordered by the sort job outside every lock, and the announcement is made
        // once they are in their lists: the lists are never held (nor the global event lock, which
        // this raise holds) while a large sort runs.
        ServerLock lock(u"TwkViewServer.BuildItems", items_);
        if (lock.IsHeld() && (settling_ || SettleIsLarge())) {
            if (forced) deferredForced_ = true;
            announceDeferred_ = true;
            sortJob_.RequestIdleWork();
            return;
        }
    }
    Announce(forced);
}

void TwkViewServer::Announce(bool forced)
{
    BatchPause pause(*this);
    NotifyPending(false);
    const bool busy = enumerating_ || filterPending_ || sortPending_;
    if (!forced && busy) return;
    if (resortRequested_) {
        if (!busy) {
            BuildItems();
            Post(cMsgDocUpdateFolder, 0);
        }
    } else {
        if (!shownBuilt_)
            BuildItems();
        else
            SettleForReaders();
        Post(cMsgDocUpdateFolder, 0);
    }
    RaiseEvent(cEventViewServerUpdate, nullptr);
    // A tick of 0 would read as "never updated".
    const uint32_t after = Now();
    lastUpdate_ = after ? after : 1;
}

void TwkViewServer::OnIdleWork()
{
    Resort();
    // Lists cleared while they were being ordered may have many new arrivals by then.
    while (SettleOutside()) {
    }
    // Cleared meanwhile: a clear drops the announcement it put off.
    if (!announceDeferred_.exchange(false)) return;
    const bool forced = deferredForced_.exchange(false);
    if (!forced && RecomputePending()) return;
    Announce(forced);
}

void TwkViewServer::BuildItems()
{
    {
        ServerLock lock(u"TwkViewServer.BuildItems", items_);
        // While a re-sort runs, or its entries are being ordered outside the mutex, the shown list
        // stays as it was: the sorted one replaces it whole.
        const bool keep = settling_ || (resorting_ && (!waitSort_.empty() || SettleIsLarge()));
        if (lock.IsHeld() && !keep) {
            // A few arrivals are ordered here; many are left to the sort job and shown after their
            // list's ordered entries until it has ordered them.
            if (!SettleIsLarge()) Settle();
            resorting_ = false;
            shown_.clear();
            size_t total = 0;
            for (int n = 0; n < 4; ++n) total += placed_[n].size() + arrived_[n].size();
            shown_.reserve(total);
            const bool ascending = ascending_;
            // Folders before items, sortable before unsortable, in both directions.
            for (int n : {1, 3, 0, 2}) {
                const size_t start = shown_.size();
                for (const SortEntry& entry : placed_[n]) shown_.push_back(entry.id);
                for (const SortEntry& entry : arrived_[n]) shown_.push_back(entry.id);
                if (!ascending) std::reverse(shown_.begin() + static_cast<std::ptrdiff_t>(start), shown_.end());
            }
        }
    }
    shownBuilt_ = true;
}

bool TwkViewServer::RecomputePending()
{
    if (enumerating_.load()) return true;
    const uint32_t count = FolderItemCount();
    filterPending_ = filteredCount_.load() < count;
    sortPending_ = sortedCount_.load() < count;
    return filterPending_ || sortPending_;
}

void TwkViewServer::NotifyPending(bool announce)
{
    const bool pending = RecomputePending();
    if (pending) {
        if (announce) RaiseEvent(cEventViewServerPending, nullptr);
    } else {
        RaiseEvent(cEventViewServerComplete, nullptr);
    }
}

bool TwkViewServer::HasPendingItem()
{
    const uint32_t count = FolderItemCount();
    if (filteredCount_.load() < count || sortedCount_.load() < count) return true;
    // Every item read, but many still to be ordered into their lists by the sort job.
    if (announceDeferred_) return true;
    ServerLock lock(u"TwkViewServer.GetPendingSortItemCount", items_);
    return lock.IsHeld() && (settling_ || SettleIsLarge());
}

void TwkViewServer::Standby()
{
    // The jobs test the flag while they wait for the global event lock or the sort mutex, which the
    // caller may hold: they drop their current item rather than block, so this wait always ends.
    StandbyScope standby(standby_);
    filterJob_.ClearRequest();
    filterJob_.Standby();
    ServerLock lock(u"TwkViewServer.Standby", sort_);
    sortJob_.ClearRequest();
    sortJob_.Standby();
    filterJob_.ClearRequest();
}

std::unique_ptr<TwkViewServer::PlacedLists::Lists> TwkViewServer::PlacedLists::Take()
{
    bool any = false;
    for (PlacedList& list : *lists_) any = any || !list.empty();
    if (!any) return nullptr;
    auto old = std::move(lists_);
    lists_ = std::make_unique<Lists>();
    return old;
}

// The placed entries of a large folder are many, with texts of their own: they are freed on the disposer's
// thread, so a filter, sort or folder change does not stall the user-interface thread.
void TwkViewServer::DisposePlaced()
{
    if (auto old = placed_.Take()) TwkDisposer::Instance().Dispose(std::move(old));
}

void TwkViewServer::ClearItems()
{
    resortWanted_ = false;
    TwkDisposer::Instance().Empty(resortIds_);
    DisposePlaced();
    for (auto& arrived : arrived_) TwkDisposer::Instance().Empty(arrived);
    ++clearGeneration_;
    droppedWhileSettling_.clear();
    announceDeferred_ = false;
    deferredForced_ = false;
    resorting_ = false;
    {
        std::lock_guard guard(replaceLock_);
        replacing_.clear();
    }
    passed_.clear();
    passedSet_.clear();
    rejected_.clear();
    waitFilter_.clear();
    waitSort_.clear();
    shown_.clear();
    filteredCount_ = 0;
    sortedCount_ = 0;
}

void TwkViewServer::ClearSortedItems()
{
    DisposePlaced();
    for (auto& arrived : arrived_) TwkDisposer::Instance().Empty(arrived);
    ++clearGeneration_;
    droppedWhileSettling_.clear();
    announceDeferred_ = false;
    deferredForced_ = false;
    waitSort_.clear();
    // The shown list stays until the sorted one replaces it (BuildItems).
    // Rejected items need no sorting: they stay counted, or the count could never reach the folder's.
    sortedCount_ = static_cast<uint32_t>(rejected_.size());
}

// ---- filtering

void TwkViewServer::FilterItems()
{
    std::shared_ptr<ITwkSearchQueryExpression> query;
    const std::u16string text = filterText_ ? filterText_() : std::u16string();
    const size_t first = text.find_first_not_of(u" \t\r\n");
    if (first != std::u16string::npos) {
        auto group = std::make_shared<TwkSearchQueryExpressionGroup>();
        // Parsed untrimmed: blanks can be part of the query.
        if (group->Parse(std::u16string_view(text)))
            query = group;
        else
            LogMsg(u"[%08X] TwkViewServer.FilterItems : SearchQuery parse error.",
                   static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)));
    }
    {
        std::lock_guard guard(stateLock_);
        query_ = query;
    }
    RaiseEvent(cEventViewClearItems, nullptr);
    Standby();
    filterPending_ = true;
    sortPending_ = true;
    {
        ServerLock lock(u"TwkViewServer.FilterItems", items_);
        if (lock.IsHeld()) {
            ClearItems();
            filterJob_.SetQuery(query);
            libqz::qzRefPtr<TwkXFolder> folder = GetFolder();
            const uint32_t count = folder ? folder->GetItemCount() : 0;
            std::vector<TwkXItem*> queued;
            std::vector<uint32_t> ids;
            queued.reserve(count);
            ids.reserve(count);
            for (uint32_t i = 0; i < count; ++i) {
                TwkXItem* item = folder->GetItemByIndex(i);
                if (!item) continue;
                ids.push_back(item->GetItemId());
                queued.push_back(item);
            }
            waitFilter_.insert(ids.data(), ids.size());
            filterJob_.Push(queued);
        }
    }
    NotifyPending(true);
}

void TwkViewServer::CreateItem(uint32_t id)
{
    {
        ServerLock lock(u"TwkViewServer.CreateItem", items_);
        if (lock.IsHeld()) waitFilter_.insert(id);
    }
    if (libqz::qzRefPtr<TwkXFolder> folder = GetFolder()) {
        if (TwkXItem* item = folder->GetItemById(id)) filterJob_.Push(item);
    }
    filterPending_ = true;
}

void TwkViewServer::OnFilterResult(uint32_t code, void* payload)
{
    if (code != cEventViewServerFilterResult || !payload) return;
    const auto& result = *static_cast<TwkViewServerFilterResult*>(payload);
    const uint32_t id = result.item->GetItemId();
    bool handOff = false;
    uint64_t generation = 0;
    {
        ServerLock lock(u"TwkViewServer.OnFilterEvent", items_);
        if (lock.IsHeld() && waitFilter_.erase(id) != 0) {
            if (result.passed) {
                passed_.push_back(id);
                passedSet_.insert(id);
                // Into list 7 at once, so the item is never in none of the lists.
                waitSort_.insert(id);
                generation = sortGeneration_;
                handOff = true;
            } else {
                rejected_.insert(id);
                ++sortedCount_;
            }
            ++filteredCount_;
        }
    }
    if (handOff && HoldsBatch()) {
        // Queued with the batch's other passed items once the items mutex is released.
        handOffs_.emplace_back(libqz::qzShare(result.item), generation);
    } else if (handOff) {
        // Polled, never blocking: a standby holds this mutex while it waits for this thread.
        bool locked = false;
        while (!(locked = sort_.try_lock()) && !IsStandbyRequested()) std::this_thread::yield();
        if (locked) {
            // A sort change in between queued every passed item again itself.
            if (!IsStandbyRequested() && generation == sortGeneration_) {
                result.item->AddRef();
                sortJob_.Push(result.item);
            }
            sort_.unlock();
        }
    }
    UpdateFolder();
}

// ---- sorting

void TwkViewServer::LookUpProvider()
{
    if (providerKnown_) return;
    providerKnown_ = true;
    provider_.Reset();
    column_ = -1;
    TwkColumnProviderServer* providers = providers_;
    if (!providers) {
        TwkSys* sys = CoreSys();
        providers = sys ? &sys->columnProviders : nullptr;
    }
    if (!providers) return;
    provider_.Reset(providers->GetSupportProvider(sortKey_));
    if (provider_) column_ = provider_->FindColumn(sortKey_);
}

TwkViewServer::EntryOrder::EntryOrder(const EntryOrder& other)
    : compare(other.compare), key(other.key), provider(other.provider.Copy()), column(other.column)
{
}

int TwkViewServer::EntryOrder::Values(const SortEntry& a, const SortEntry& b) const
{
    if (a.keyed && b.keyed) {
        for (size_t i = 0; i < std::size(a.head); ++i)
            if (a.head[i] != b.head[i]) return a.head[i] < b.head[i] ? -1 : 1;
        // Equal heads: a key that ends within the head is a prefix of the other (its padding is the
        // lowest unit), so the tails and then the lengths decide as the whole keys would.
        const int c = a.keyTail.compare(b.keyTail);
        if (c != 0) return c < 0 ? -1 : 1;
        return a.keyLength == b.keyLength ? 0 : (a.keyLength < b.keyLength ? -1 : 1);
    }
    if (compare) return compare(key, a.value, b.value);
    // Without a provider the values do not order the entries: their names do.
    return provider ? provider->Compare(column, a.value, b.value) : 0;
}

int TwkViewServer::EntryOrder::operator()(const SortEntry& a, const SortEntry& b) const
{
    const int c = Values(a, b);
    if (c != 0) return c < 0 ? -1 : 1;
    const auto nameOf = [](const SortEntry& e) {
        if (e.named) return std::u16string_view(e.name);
        return e.value.GetKind() == libqz::qzValue::kWideString ? e.value.WideStringView() : std::u16string_view();
    };
    // The folded names' heads first, then the whole names (equal heads: equal first units).
    for (size_t i = 0; i < std::size(a.nameHead); ++i)
        if (a.nameHead[i] != b.nameHead[i]) return a.nameHead[i] < b.nameHead[i] ? -1 : 1;
    const std::u16string_view x = nameOf(a), y = nameOf(b);
    if (const int n = platform::CompareTextNoCase(x, y); n != 0) return n < 0 ? -1 : 1;
    if (const int n = x.compare(y); n != 0) return n < 0 ? -1 : 1;
    return a.id == b.id ? 0 : (a.id < b.id ? -1 : 1);
}

TwkViewServer::EntryOrder TwkViewServer::CurrentOrder()
{
    // Under the items mutex: the seam is replaced only before use, the provider only by a sort change.
    if (!compare_) LookUpProvider();
    EntryOrder order;
    order.compare = compare_;
    order.key = sortKey_;
    if (!compare_) order.provider = provider_.Copy();
    order.column = column_;
    return order;
}

void TwkViewServer::Place(SortEntry&& entry, int target)
{
    // Reported per placement into a list that holds entries, as the insertion compares then.
    if (target < 2 && !compare_ && !provider_ && placed_[target].size() + arrived_[target].size() != 0)
        LogMsg(u"CompareItemFromColumnProvider: 対応するカラムプロバイダが見つかりませんでした。");
    arrived_[target].push_back(std::move(entry));
}

namespace {
// From this many arrivals on, the sort job orders them outside the items mutex.
constexpr size_t kLargeSettle = 1024;
}  // namespace

bool TwkViewServer::SettleIsLarge() const
{
    size_t arrivals = 0;
    for (const auto& arrived : arrived_) arrivals += arrived.size();
    return arrivals >= kLargeSettle;
}

namespace {
// A large sort runs on this many threads at most.
unsigned SortThreads(size_t count)
{
    if (count < 8192) return 1;
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores, 1u, 4u);
}

// Sorts on up to `threads` threads (the caller's among them): parts sorted side by side, then merged.
template <class T, class Less>
void ParallelSort(std::vector<T>& v, const Less& less, unsigned threads)
{
    const size_t parts = std::min<size_t>(threads, v.size() / 2048 + 1);
    if (parts <= 1) {
        std::sort(v.begin(), v.end(), less);
        return;
    }
    std::vector<size_t> bounds(parts + 1);
    for (size_t i = 0; i <= parts; ++i) bounds[i] = v.size() * i / parts;
    auto at = [&](size_t i) { return v.begin() + static_cast<std::ptrdiff_t>(bounds[i]); };
    // Runs the pieces of one step on helper threads and the caller; a thread that cannot be made
    // leaves its piece to the caller.
    auto together = [](size_t count, const std::function<void(size_t)>& piece) {
        std::vector<std::thread> helpers;
        std::vector<size_t> mine{0};
        for (size_t i = 1; i < count; ++i) {
            try {
                helpers.emplace_back(piece, i);
            } catch (const std::system_error&) {
                mine.push_back(i);
            }
        }
        for (size_t i : mine) piece(i);
        for (std::thread& helper : helpers) helper.join();
    };
    together(parts, [&](size_t i) { std::sort(at(i), at(i + 1), less); });
    for (size_t width = 1; width < parts; width *= 2) {
        const size_t merges = (parts + 2 * width - 1) / (2 * width);
        together(merges, [&](size_t m) {
            const size_t first = m * 2 * width;
            if (first + width < parts) std::inplace_merge(at(first), at(first + width), at(std::min(first + 2 * width, parts)), less);
        });
    }
}

// An entry's place in the order as numbers, side by side with the others' in one array: most
// comparisons of a large sort decide on these without reading the entries.
struct OrderKey {
    uint64_t head[3];
    uint64_t name[3];
    uint32_t length;  // the key's length in units, kUnkeyed for an entry without a key
    uint32_t index;
};
constexpr uint32_t kUnkeyed = 0xFFFFFFFFu;

// Puts the indices of entries in the entries' order.
template <class Entry, class Order>
void SortIndices(const std::vector<Entry>& entries, std::vector<uint32_t>& indices, const Order& order, unsigned threads)
{
    constexpr uint32_t kHeadUnits = 4 * std::extent_v<decltype(Entry::head)>;
    std::vector<OrderKey> keys(indices.size());
    for (size_t k = 0; k < indices.size(); ++k) {
        const Entry& e = entries[indices[k]];
        OrderKey& key = keys[k];
        std::copy(std::begin(e.head), std::end(e.head), key.head);
        std::copy(std::begin(e.nameHead), std::end(e.nameHead), key.name);
        key.length = e.keyed ? e.keyLength : kUnkeyed;
        key.index = indices[k];
    }
    const auto less = [&](const OrderKey& a, const OrderKey& b) {
        if (a.length != kUnkeyed && b.length != kUnkeyed) {
            for (size_t i = 0; i < std::size(a.head); ++i)
                if (a.head[i] != b.head[i]) return a.head[i] < b.head[i];
            // Keys within their heads: equal heads and lengths are equal keys, and the names decide.
            if (a.length <= kHeadUnits && b.length <= kHeadUnits) {
                if (a.length != b.length) return a.length < b.length;
                for (size_t i = 0; i < std::size(a.name); ++i)
                    if (a.name[i] != b.name[i]) return a.name[i] < b.name[i];
            }
        }
        return order(entries[a.index], entries[b.index]) < 0;
    };
    ParallelSort(keys, less, threads);
    for (size_t k = 0; k < keys.size(); ++k) indices[k] = keys[k].index;
}

// Orders arrivals and merges them into a list, straight from the list's blocks. False (arrivals
// and list unchanged) when there is no memory for the list's growth.
template <class List, class Entry, class Order>
bool MergeArrivals(List& list, std::vector<Entry>& arrivals, const Order& order)
{
    std::vector<uint32_t> ordered(arrivals.size());
    for (size_t k = 0; k < ordered.size(); ++k) ordered[k] = static_cast<uint32_t>(k);
    SortIndices(arrivals, ordered, order, SortThreads(arrivals.size()));
    return list.merge(
        ordered.size(), [&](size_t k) -> Entry& { return arrivals[ordered[k]]; },
        [&](const Entry& a, const Entry& b) { return order(a, b) < 0; });
}
}  // namespace

void TwkViewServer::Settle()
{
    // An ordering outside the mutex holds the lists' entries: it puts them back ordered itself.
    if (settling_) return;
    const EntryOrder order = CurrentOrder();
    for (int n = 0; n < 4; ++n) {
        std::vector<SortEntry>& arrived = arrived_[n];
        if (arrived.empty()) continue;
        PlacedList& list = placed_[n];
        // A few arrivals into a long list: each is inserted by itself (a merge would move the list).
        if (arrived.size() * 32 < list.size()) {
            for (SortEntry& entry : arrived) InsertItem(std::move(entry), n, order);
            ReleaseArrivals(arrived);
            continue;
        }
        // Without memory for the merge they wait, shown behind the list's entries.
        if (MergeArrivals(list, arrived, order)) ReleaseArrivals(arrived);
    }
}

bool TwkViewServer::SettleOutside()
{
    std::unique_ptr<PlacedLists::Lists> taken;
    std::array<std::vector<SortEntry>, 4> arrivals;
    uint64_t generation = 0;
    std::optional<EntryOrder> order;
    {
        ServerLock lock(u"TwkViewServer.BuildItems", items_);
        if (!lock.IsHeld() || settling_) return false;
        if (!SettleIsLarge()) {
            Settle();
            return false;
        }
        order.emplace(CurrentOrder());
        taken = placed_.Take();
        for (int n = 0; n < 4; ++n) arrivals[n].swap(arrived_[n]);
        generation = clearGeneration_;
        settling_ = true;
    }
    // Outside every lock: the entries are this thread's until they are put back. The arrivals are
    // merged into the lists where they lie.
    if (!taken) taken = std::make_unique<PlacedLists::Lists>();
    for (int n = 0; n < 4; ++n) {
        if (!arrivals[n].empty() && MergeArrivals((*taken)[n], arrivals[n], *order)) arrivals[n].clear();
    }
    bool again = false;
    {
        std::lock_guard guard(items_);
        settling_ = false;
        again = generation != clearGeneration_;
        if (!again) {
            // Taken out of the lists while they were being ordered.
            if (!droppedWhileSettling_.empty()) {
                droppedWhileSettling_.ForEach([&](uint32_t id) {
                    for (PlacedList& list : *taken)
                        if (EraseFrom(list, id)) break;
                    for (auto& rest : arrivals) {
                        const auto at = std::find_if(rest.begin(), rest.end(), [id](const SortEntry& e) { return e.id == id; });
                        if (at != rest.end()) rest.erase(at);
                    }
                });
                droppedWhileSettling_.clear();
            }
            // Arrivals that found no memory for their merge wait as arrivals again.
            for (int n = 0; n < 4; ++n)
                for (SortEntry& entry : arrivals[n]) arrived_[n].push_back(std::move(entry));
            taken = placed_.Swap(std::move(taken));
        }
    }
    // The lists put aside (the empty ones, or lists cleared meanwhile) go the way cleared lists go.
    if (taken) TwkDisposer::Instance().Dispose(std::move(taken));
    for (auto& rest : arrivals) TwkDisposer::Instance().Empty(rest);
    return again;
}

void TwkViewServer::SettleForReaders()
{
    // Part of building the shown list, moved ahead of the post.
    ServerLock lock(u"TwkViewServer.BuildItems", items_);
    if (lock.IsHeld() && !SettleIsLarge()) Settle();
}

size_t TwkViewServer::GetUnsettledCount()
{
    std::lock_guard guard(items_);
    size_t count = 0;
    for (const auto& arrived : arrived_) count += arrived.size();
    return count;
}

void TwkViewServer::InsertItem(SortEntry&& entry, int target, const EntryOrder& order)
{
    PlacedList& list = placed_[target];
    // Every entry differs from every other under the order (the ids at least), so the place is the
    // first entry above the new one.
    list.insert(std::move(entry), [&](const SortEntry& a, const SortEntry& b) { return order(a, b); });
}

bool TwkViewServer::Unplace(uint32_t id)
{
    for (auto& list : placed_)
        if (EraseFrom(list, id)) return true;
    for (auto& arrived : arrived_) {
        const auto at = std::find_if(arrived.begin(), arrived.end(), [id](const SortEntry& e) { return e.id == id; });
        if (at != arrived.end()) {
            arrived.erase(at);
            return true;
        }
    }
    // Neither waiting nor rejected, but passed: an ordering outside the mutex holds its entry.
    if (settling_ && passedSet_.count(id) && !waitSort_.count(id) && !waitFilter_.count(id)) {
        droppedWhileSettling_.insert(id);
        return true;
    }
    return false;
}

void TwkViewServer::OnSortResult(uint32_t code, void* payload)
{
    if (code != cEventViewServerFilterResult || !payload) return;
    // The job's own result: its value and name are moved into the entry.
    auto& result = *static_cast<TwkViewServerSortResult*>(payload);
    const uint32_t id = result.item->GetItemId();
    {
        ServerLock lock(u"TwkViewServer.OnSortEvent", items_);
        if (!lock.IsHeld()) return;
        bool replaced = false;
        if (waitSort_.erase(id) == 0) {
            {
                std::lock_guard guard(replaceLock_);
                replaced = replacing_.erase(id) != 0;
            }
            if (!replaced) {
                LogMsg(u"error:file[%s] line[%d]", u"TwkViewServer_Event", 637);
                return;
            }
            // A renamed item read again: placed anew where it was placed, else nothing to do.
            if (!Unplace(id)) return;
        }
        SortEntry entry;
        entry.id = id;
        // The key of the sort key's provider; the seam compares values only.
        if (!compare_) LookUpProvider();
        const int target = MakeEntry(result, SortMix(), compare_ ? nullptr : provider_.get(),
                                     column_, keyScratch_, entry);
        Place(std::move(entry), target);
        if (!replaced) {
            ++sortedCount_;
            if (!resortRequested_ && shownBuilt_) shown_.push_back(id);
        }
    }
    UpdateFolder();
}

int TwkViewServer::MakeEntry(TwkViewServerSortResult& result, bool mix, TwkXColumnProvider* provider, int32_t column,
                             std::u16string& keyScratch, SortEntry& entry)
{
    int target;
    entry.named = result.named;
    if (result.named) entry.name = std::move(result.name);
    if (result.result >= 0) {
        target = (!mix && result.isFolder) ? 1 : 0;
        entry.value = std::move(result.value);
        entry.keyed = provider && provider->MakeSortKey(column, entry.value, keyScratch);
        if (entry.keyed) {
            const std::u16string& key = keyScratch;
            const size_t headUnits = std::size(entry.head) * 4;
            const size_t units = std::min(key.size(), headUnits);
            for (size_t i = 0; i < units; ++i)
                entry.head[i / 4] |= static_cast<uint64_t>(key[i]) << (48 - 16 * (i % 4));
            if (key.size() > headUnits) entry.keyTail.assign(key, headUnits);
            entry.keyLength = static_cast<uint32_t>(key.size());
        }
    } else {
        // Not found or empty, and also a value that could not be read: shown after the sortable
        // entries, so one unreadable item cannot keep the view pending for ever.
        if (result.result != TWK_E_QUERYINFO_NOTFOUND) LogMsg(u"error:file[%s] line[%d]", u"TwkViewServer_Event", 621);
        target = (!mix && result.isFolder) ? 3 : 2;
    }
    // The name as the order reads it for equal values, its first units folded.
    const std::u16string_view name =
        entry.named ? std::u16string_view(entry.name)
                    : (entry.value.GetKind() == libqz::qzValue::kWideString ? entry.value.WideStringView() : std::u16string_view());
    const size_t units = std::min(name.size(), std::size(entry.nameHead) * 4);
    for (size_t i = 0; i < units; ++i)
        entry.nameHead[i / 4] |= static_cast<uint64_t>(platform::FoldUnitNoCase(name[i])) << (48 - 16 * (i % 4));
    return target;
}

void TwkViewServer::ReplaceItem(uint32_t id)
{
    libqz::qzRefPtr<TwkXFolder> folder = GetFolder();
    libqz::qzRefPtr<TwkXItem> item(folder ? folder->GetItemById(id) : nullptr);
    if (!item) return;
    // Polled, never blocking: a standby or a sort change holds this mutex while it waits, and reads
    // the item again itself anyway.
    bool locked = false;
    while (!(locked = sort_.try_lock()) && !IsStandbyRequested() && sortStandby_.load() == 0) std::this_thread::yield();
    if (!locked || IsStandbyRequested()) {
        if (locked) sort_.unlock();
        return;
    }
    {
        std::lock_guard guard(replaceLock_);
        replacing_.insert(id);
    }
    sortJob_.Push(item.Detach());
    sort_.unlock();
}

void TwkViewServer::SortItems(const std::u16string& key, bool ascending)
{
    bool sameKey = false;
    {
        std::lock_guard guard(stateLock_);
        if (key == sortKey_ && ascending == ascending_) return;
        sameKey = key == sortKey_;
    }
    {
        ServerLock lock(u"TwkViewServer.SortItems", items_);
        std::lock_guard guard(stateLock_);
        sortKey_ = key;
        ascending_ = ascending;
    }
    resortRequested_ = true;
    RaiseEvent(cEventViewSortChanged, nullptr);
    // Only the direction changed and every item is placed: the lists are in the order already and
    // the shown list is built from them the other way round, announced once.
    if (sameKey && !enumerating_ && !HasPendingItem() && GetPendingSortItemCount() == 0) {
        UpdateFolder();
        return;
    }
    {
        StandbyScope standby(sortStandby_);
        ServerLock sortLock(u"TwkViewServer.SortItems.SortLock", sort_);
        sortJob_.ClearRequest();
        sortJob_.Standby();
        sortJob_.SetSortKey(key);
        ServerLock lock(u"TwkViewServer.SortItems", items_);
        if (lock.IsHeld()) {
            ClearSortedItems();
            // The shown list stays until the sorted one replaces it.
            resorting_ = true;
            providerKnown_ = false;
            ++sortGeneration_;
            // Every passed item waits for the sort, read and ordered by the sort job as one batch
            // (an older batch still running gives up: the lists it worked for are cleared). An item
            // the folder has already let go of stays waiting until its deletion event takes it out
            // (and out of the counts); skipped here it would be in no list at all.
            waitSort_.insert(passed_.data(), passed_.size());
            resortIds_ = passed_;
            resortGeneration_ = clearGeneration_;
            resortWanted_ = true;
        }
    }
    sortJob_.RequestIdleWork();
    sortPending_ = true;
    NotifyPending(true);
}

void TwkViewServer::Resort()
{
    std::vector<uint32_t> ids;
    uint64_t generation = 0;
    std::optional<EntryOrder> order;
    bool mix = false;
    std::u16string key;
    {
        ServerLock lock(u"TwkViewServer.OnSortEvent", items_);
        if (!lock.IsHeld() || !resortWanted_) return;
        resortWanted_ = false;
        ids.swap(resortIds_);
        generation = resortGeneration_;
        if (generation != clearGeneration_) return;
        order.emplace(CurrentOrder());
        mix = SortMix();
        std::lock_guard guard(stateLock_);
        key = sortKey_;
    }
    // Given up as soon as the lists it works for are cleared (a filter, sort or folder change).
    const auto stale = [&] { return closing_.load() || clearGeneration_.load() != generation; };
    const size_t count = ids.size();
    const unsigned threads = SortThreads(count);
    std::vector<SortEntry> entries(count);
    // Each entry's sorted list; -1 for an item the folder has already let go of: it stays waiting
    // until its deletion event takes it out.
    std::vector<int8_t> targets(count, -1);
    {
        // The items looked up first, on this thread alone: the readers then never wait for one
        // another on the folder's lock.
        std::vector<libqz::qzRefPtr<TwkXItem>> items(count);
        {
            libqz::qzRefPtr<TwkXFolder> folder = GetFolder();
            for (size_t i = 0; folder && i < count && !(i % 4096 == 0 && stale()); ++i)
                items[i].Reset(folder->GetItemById(ids[i]));
        }
        TwkXColumnProvider* provider = order->provider.get();
        std::atomic<size_t> next{0};
        constexpr size_t kChunk = 256;
        auto read = [&] {
            TwkViewServerSortJob::Reader reader;
            TwkViewServerSortResult result{};
            std::u16string keyScratch;
            for (;;) {
                const size_t begin = next.fetch_add(kChunk);
                if (begin >= count || stale()) return;
                for (size_t i = begin; i < std::min(count, begin + kChunk); ++i) {
                    TwkXItem* item = items[i].get();
                    if (!item) continue;
                    result.item = item;
                    TwkViewServerSortJob::Read(item, key, reader, result);
                    entries[i].id = ids[i];
                    targets[i] = static_cast<int8_t>(MakeEntry(result, mix, provider, order->column, keyScratch, entries[i]));
                    result.item = nullptr;
                }
            }
        };
        std::vector<std::thread> helpers;
        for (unsigned t = 1; t < threads; ++t) {
            try {
                helpers.emplace_back(read);
            } catch (const std::system_error&) {
                break;
            }
        }
        read();
        for (std::thread& helper : helpers) helper.join();
    }
    std::array<std::vector<uint32_t>, 4> lists;
    if (!stale()) {
        for (size_t i = 0; i < count; ++i)
            if (targets[i] >= 0) lists[targets[i]].push_back(static_cast<uint32_t>(i));
        for (auto& list : lists) SortIndices(entries, list, *order, threads);
    }
    // In the counts and out of the waiting list at once; the entries are this thread's until they
    // are put in their lists (items taken out meanwhile are left out then).
    bool current = false, announce = false;
    {
        ServerLock lock(u"TwkViewServer.OnSortEvent", items_);
        current = announce = lock.IsHeld() && generation == clearGeneration_;
        if (current) {
            uint32_t sorted = 0;
            for (auto& list : lists) {
                for (uint32_t i : list) {
                    if (waitSort_.erase(ids[i]))
                        ++sorted;
                    else
                        targets[i] = -1;  // removed while it was read
                }
            }
            sortedCount_ += sorted;
            // Reported once for the batch: its entries are compared without a provider.
            if (!order->compare && !order->provider && lists[0].size() + lists[1].size() > 1)
                LogMsg(u"CompareItemFromColumnProvider: 対応するカラムプロバイダが見つかりませんでした。");
            if (settling_) {
                // The lists are being ordered outside the mutex (not by this thread, which orders
                // them itself): the entries join them as arrivals, in order.
                for (int n = 0; n < 4; ++n)
                    for (uint32_t i : lists[n])
                        if (targets[i] >= 0) arrived_[n].push_back(std::move(entries[i]));
                current = false;
            } else {
                settling_ = true;
            }
        }
    }
    std::unique_ptr<PlacedLists::Lists> fresh;
    if (current) {
        fresh = std::make_unique<PlacedLists::Lists>();
        for (int n = 0; n < 4; ++n) {
            if (lists[n].empty()) continue;
            PlacedList& list = (*fresh)[n];
            const std::vector<uint32_t>& sequence = lists[n];
            for (size_t k = 0; k < sequence.size(); ++k) {
                // In the new order the entries are scattered: each is asked for a few moves ahead.
                if (k + 8 < sequence.size()) __builtin_prefetch(&entries[sequence[k + 8]]);
                if (targets[sequence[k]] >= 0) list.push_back(std::move(entries[sequence[k]]));
            }
        }
        std::lock_guard guard(items_);
        settling_ = false;
        if (generation == clearGeneration_) {
            if (!droppedWhileSettling_.empty()) {
                droppedWhileSettling_.ForEach([&](uint32_t id) {
                    for (PlacedList& list : *fresh)
                        if (EraseFrom(list, id)) break;
                });
                droppedWhileSettling_.clear();
            }
            bool placedEmpty = true;
            for (PlacedList& list : placed_) placedEmpty = placedEmpty && list.empty();
            if (placedEmpty) {
                fresh = placed_.Swap(std::move(fresh));
            } else {
                // Entries ordered into the lists meanwhile: these join them as arrivals.
                for (int n = 0; n < 4; ++n)
                    for (SortEntry& entry : (*fresh)[n]) arrived_[n].push_back(std::move(entry));
            }
        }
    }
    if (fresh) TwkDisposer::Instance().Dispose(std::move(fresh));
    TwkDisposer::Instance().Empty(entries);
    if (announce) UpdateFolder();
}

void TwkViewServer::RemoveItem(uint32_t id)
{
    ServerLock lock(u"TwkViewServer.RemoveItem", items_);
    if (!lock.IsHeld()) return;
    bool placed = Unplace(id);
    bool found = placed;
    bool inSort = false;
    if (!found && waitFilter_.erase(id)) found = true;
    if (!found && waitSort_.erase(id)) inSort = found = true;
    bool rejected = false;
    if (passedSet_.erase(id)) {
        passed_.erase(std::remove(passed_.begin(), passed_.end(), id), passed_.end());
    } else if (rejected_.erase(id)) {
        rejected = true;
    }
    shown_.erase(std::remove(shown_.begin(), shown_.end(), id), shown_.end());
    // The folder's count drops with the item: take it out of the counts that included it, or the
    // server would announce completion while another item still waits.
    if (placed || rejected || inSort) --filteredCount_;
    if (placed || rejected) --sortedCount_;
}

// ---- events

void TwkViewServer::Post(uint32_t message, uintptr_t wParam)
{
    // The whole-folder update is what the user waits for: it wakes the window even while a burst
    // of item messages is being gathered.
    posts_.Post(message, wParam, 0, message == cMsgDocUpdateFolder);
}

void TwkViewServer::OnFolderEvent(uint32_t code, void* payload)
{
    auto itemId = [&] { return payload ? static_cast<TwkFolderEvent*>(payload)->itemId : 0u; };
    switch (code) {
    case cEventFolderBeginEnum:
        enumerating_ = true;
        NotifyPending(true);
        break;
    case cEventFolderEndEnum: {
        SettleForReaders();
        {
            // Many arrivals are ordered by the sort job outside every lock, and announced then.
            ServerLock lock(u"TwkViewServer.BuildItems", items_);
            if (lock.IsHeld() && (settling_ || SettleIsLarge())) {
                announceDeferred_ = true;
                sortJob_.RequestIdleWork();
            }
        }
        Post(cMsgDocUpdateFolder, 0);
        enumerating_ = false;
        NotifyPending(false);
        RaiseEvent(cEventViewServerUpdate, nullptr);
        break;
    }
    case cEventFolderCreateItem:
        CreateItem(itemId());
        Post(cMsgDocCreateItem, itemId());
        break;
    case cEventFolderDeleteItem:
        RemoveItem(itemId());
        Post(cMsgDocDeleteItem, itemId());
        break;
    case cEventFolderRenameItem:
        // Its name may order it elsewhere now.
        ReplaceItem(itemId());
        Post(cMsgDocRenameItem, itemId());
        break;
    case cEventFolderUpdateItem: Post(cMsgDocUpdateItem, itemId()); break;
    case cEventFolderUpdateItems: Post(cMsgDocUpdateItems, 0); break;
    case cEventFolderUpdateFolder: Post(cMsgDocUpdateFolder, 0); break;
    case cEventViewUpdateFilter: FilterItems(); break;
    case cEventControllerPreSetFolder: break;
    case cEventControllerSetFolder:
        if (!(viewKindLocked_ && viewKindLocked_())) {
            viewName.clear();
            if (updateView_) updateView_();
        }
        RaiseEvent(code, payload);
        break;
    case cEventControllerPreClearFolder:
        resortRequested_ = false;
        shownBuilt_ = false;
        resorting_ = false;
        break;
    case cEventControllerClearFolder: OnMsgDocPreClearFolder(); break;
    case cEventControllerPreRefreshFolder:
    case cEventControllerRefreshFolder: break;
    default: RaiseEvent(code, payload); break;
    }
}

void TwkViewServer::OnMsgDocPreClearFolder()
{
    Standby();
    RaiseEvent(cEventViewClearItems, nullptr);
    ServerLock lock(u"TwkViewServer.OnMsgDocPreClearFolder", items_);
    if (lock.IsHeld()) ClearItems();
}

void TwkViewServer::OnMsgDocUpdateFolder()
{
    BuildItems();
    RaiseEvent(cEventViewUpdateFolder, nullptr);
}

void TwkViewServer::OnMessage(uint32_t code, void* payload)
{
    auto* record = static_cast<TwkMsgRecord*>(payload);
    assert(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
    switch (code) {
    case cMsgDocCreateItem: RaiseEvent(cEventViewCreateItem, reinterpret_cast<void*>(record->wParam)); break;
    case cMsgDocDeleteItem: RaiseEvent(cEventViewDeleteItem, reinterpret_cast<void*>(record->wParam)); break;
    case cMsgDocRenameItem: RaiseEvent(cEventViewRenameItem, reinterpret_cast<void*>(record->wParam)); break;
    case cMsgDocUpdateItem: RaiseEvent(cEventViewUpdateItem, reinterpret_cast<void*>(record->wParam)); break;
    case cMsgDocUpdateItems: RaiseEvent(cEventViewUpdateItems, nullptr); break;
    case cMsgDocUpdateFolder: OnMsgDocUpdateFolder(); break;
    default:
        if (record) record->handled = false;
        break;
    }
}

}  // namespace twk
