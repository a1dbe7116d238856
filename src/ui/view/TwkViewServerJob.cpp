/*
 * Runs the background threads that filter and sort the items of a view. Pushed items wait in a
 * queue from which one worker thread per job takes them in batches; Work decides each item, and
 * RaiseBatch then delivers the results through the signal under the global event lock. The queue
 * owns one reference per item, which is released after its result is raised, or when the queue is
 * cleared. Another thread stops the work by raising the standby flag, emptying the queue and
 * waiting in Standby until the worker is idle.
 */
#include "ui/view/TwkViewServerJob.h"

#include "core/base/TwkCodes.h"
#include "core/base/TwkEventLock.h"
#include "core/items/TwkQueryInfo.h"
#include "core/items/TwkSearchQuery.h"
#include "core/items/TwkXItem.h"

namespace twk {

namespace {
// The slice a job waits for the global event lock before it looks at the standby flag again.
constexpr std::chrono::milliseconds kLockSlice{5};
}  // namespace

TwkViewServerJobBase::~TwkViewServerJobBase()
{
    Cancel();
}

// Does nothing while a thread exists. After Cancel has joined the old one, a new call starts
// afresh with the cancel flag reset.
void TwkViewServerJobBase::Start()
{
    std::lock_guard guard(lock_);
    if (thread_.joinable()) return;
    cancel_ = false;
    thread_ = std::thread([this] { Loop(); });
}

void TwkViewServerJobBase::Cancel()
{
    {
        std::lock_guard guard(lock_);
        cancel_ = true;
    }
    wake_.notify_all();
    // Joined without lock_, which the worker needs in order to see cancel_ and leave. A call from
    // the worker itself skips the join, since a thread cannot join itself.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    // Comes after the join, so that items the worker put back with Requeue during its last batch
    // are released too.
    ClearRequest();
}

// Takes over the caller's reference to the item; no new one is added here.
void TwkViewServerJobBase::Push(TwkXItem* item)
{
    if (!item) return;
    {
        std::lock_guard guard(lock_);
        queue_.push_back(item);
        pushed_ = true;
    }
    wake_.notify_one();
}

void TwkViewServerJobBase::Push(const std::vector<TwkXItem*>& items)
{
    if (items.empty()) return;
    {
        std::lock_guard guard(lock_);
        for (TwkXItem* item : items)
            if (item) queue_.push_back(item);
        pushed_ = true;
    }
    wake_.notify_one();
}

// Requests made before the worker gets to them merge into one run. One made during a run leads to
// another, because Loop resets the flag before it calls the work.
void TwkViewServerJobBase::RequestIdleWork()
{
    {
        std::lock_guard guard(lock_);
        idleWorkWanted_ = true;
    }
    wake_.notify_one();
}

// Called by the worker on its own queue, so nobody needs waking: Loop looks at the queue again
// before it sleeps. pushed_ stays unset, so only items from outside cut a Pause short.
void TwkViewServerJobBase::Requeue(TwkXItem* item)
{
    std::lock_guard guard(lock_);
    queue_.push_back(item);
}

void TwkViewServerJobBase::ClearRequest()
{
    std::deque<TwkXItem*> taken;
    {
        std::lock_guard guard(lock_);
        taken.swap(queue_);
    }
    idleChanged_.notify_all();
    // Released after lock_ is given up, so that whatever a final release sets off does not run
    // under the queue's lock.
    for (TwkXItem* item : taken) item->Release();
}

// Answers true once the worker is idle with an empty queue, or when there is no thread, and false
// on timeout. An empty queue alone is not enough, as the last batch may still be in work.
bool TwkViewServerJobBase::Standby(std::chrono::milliseconds timeout)
{
    std::unique_lock guard(lock_);
    return idleChanged_.wait_for(guard, timeout, [&] { return (idle_ && queue_.empty()) || !thread_.joinable(); });
}

size_t TwkViewServerJobBase::QueueSize()
{
    std::lock_guard guard(lock_);
    return queue_.size();
}

void TwkViewServerJobBase::Pause(std::chrono::milliseconds time)
{
    std::unique_lock guard(lock_);
    pushed_ = false;
    wake_.wait_for(guard, time, [&] { return cancel_ || pushed_ || StandbyRequested(); });
}

// Waits in slices because the holder of the event lock may itself be waiting for this job to go
// idle; a plain blocking lock would then leave both stuck. On true the caller must unlock.
bool TwkViewServerJobBase::LockEventsUnlessStandby()
{
    while (!g_csEvent.TryLockFor(kLockSlice)) {
        if (StandbyRequested()) return false;
    }
    return true;
}

// idle_ is cleared under the same lock that removes the item, so Standby can't see an empty queue
// and an idle worker while this item is in hand.
TwkXItem* TwkViewServerJobBase::Take()
{
    std::lock_guard guard(lock_);
    if (cancel_ || queue_.empty()) return nullptr;
    TwkXItem* item = queue_.front();
    queue_.pop_front();
    idle_ = false;
    return item;
}

void TwkViewServerJobBase::RaiseBatch()
{
    if (!batch_.empty() && !StandbyRequested() && LockEventsUnlessStandby()) {
        // Undone in this order also when a receiver throws.
        struct Hold {
            const BatchHook& hook;
            explicit Hold(const BatchHook& h) : hook(h)
            {
                if (hook) hook(true);
            }
            ~Hold()
            {
                if (hook) hook(false);
                g_csEvent.Unlock();
            }
        } hold(batchHook_);
        // Results exist for decided items only, so they have an index of their own. With decided_
        // 1, 0, 1 the third item raises Result(1), while the second raises just the busy code.
        size_t k = 0;
        for (size_t i = 0; i < batch_.size(); ++i) {
            signal_.Raise(BusyCode(), nullptr);
            if (decided_[i]) signal_.Raise(cEventViewServerFilterResult, Result(k++));
        }
    }
    // Raised or given up: a dropped item needs no further care (every standby is followed by a clear).
    for (size_t i = 0; i < batch_.size(); ++i)
        if (decided_[i]) batch_[i]->Release();
    // Undecided entries are dropped without a release: Work has already put their reference back
    // in the queue or released it, so those pointers must not be used here.
    batch_.clear();
    decided_.clear();
    ClearResults();
}

void TwkViewServerJobBase::Loop()
{
    for (;;) {
        {
            std::unique_lock guard(lock_);
            // Idle while waiting here; Standby asks for idle with an empty queue.
            idle_ = true;
            idleChanged_.notify_all();
            wake_.wait(guard, [&] { return cancel_ || !queue_.empty() || idleWorkWanted_; });
            if (cancel_) {
                idle_ = true;
                idleChanged_.notify_all();
                return;
            }
            if (idleWorkWanted_) {
                idleWorkWanted_ = false;
                // The idle work runs without lock_, so it may push items or request more idle work
                // itself.
                guard.unlock();
                if (idleWork_) idleWork_();
                continue;
            }
            idle_ = false;
        }
        BeforeBatch();
        const size_t most = Batchable() ? kBatchItems : 1;
        // The clock is read only for real batches. With a limit of one item, the size test below
        // ends the loop before the time is compared.
        const auto start = most > 1 ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
        while (batch_.size() < most && !StandbyRequested()) {
            TwkXItem* item = Take();
            if (!item) break;
            batch_.push_back(item);
            decided_.push_back(Work(item) ? 1 : 0);
            // Time is checked after an item, so each batch that gets an item finishes at least
            // that one, however slow it is.
            if (batch_.size() >= most || BatchShouldEnd() || std::chrono::steady_clock::now() - start >= kBatchTime)
                break;
        }
        RaiseBatch();
        AfterBatch();
    }
}

// ---- filter job

TwkViewServerFilterJob::~TwkViewServerFilterJob()
{
    Cancel();
}

// A running evaluation keeps its own shared reference to the old expression, so the query can be
// replaced at any time; the next item uses the new one.
void TwkViewServerFilterJob::SetQuery(std::shared_ptr<ITwkSearchQueryExpression> query)
{
    std::lock_guard guard(queryLock_);
    query_ = std::move(query);
}

std::shared_ptr<ITwkSearchQueryExpression> TwkViewServerFilterJob::GetQuery()
{
    std::lock_guard guard(queryLock_);
    return query_;
}

uint32_t TwkViewServerFilterJob::BusyCode() const
{
    return cEventViewServerFiltering;
}

// Without a query every item passes. False means undecided: the item has gone back to the queue,
// or was released because of a standby, and has no entry in results_.
bool TwkViewServerFilterJob::Work(TwkXItem* item)
{
    const std::shared_ptr<ITwkSearchQueryExpression> query = GetQuery();
    bool passed = true;
    if (query) {
        TwkSearchQueryContext context;
        context.item = item;
        const HRESULT hr = query->Eval(context);
        const bool pending = hr == TWK_E_QUERYINFO_JOB || hr == TWK_E_QUERYINFO_JOBRUNNING ||
                             hr == TWK_E_QUERYINFO_INCOMPLETE || hr == TWK_E_NEED_ITEMINFO;
        if (pending && !context.pendingKey.empty()) {
            // A value whose job already ended without giving one will never come: decide now.
            int32_t state = 0;
            const bool jobEnded = item->GetProperty(context.pendingKey, state) && state == 1;
            if (!jobEnded) {
                // Putting the item back now would keep the queue from being empty, which Standby
                // waits for.
                if (StandbyRequested()) {
                    item->Release();
                    return false;
                }
                TwkQueryInfo request;
                request.QueryInfo(context.pendingKey, item);
                Requeue(item);
                // When a whole round of the queue decided nothing, wait for new work or a moment
                // instead of asking the same items again at full speed.
                if (++undecidedRun_ >= QueueSize()) {
                    // Example: with three undecidable items, each is back in the queue when the
                    // size is read, so the third makes the run 3 >= 3 and a pause follows. Any
                    // decided item resets the run.
                    undecidedRun_ = 0;
                    pauseAfterBatch_ = true;
                }
                return false;
            }
        }
        // Only S_OK passes. Errors, other success codes and values that never arrived reject the
        // item.
        passed = hr == S_OK;
    }
    undecidedRun_ = 0;
    results_.push_back({item, passed});
    return true;
}

// The pause comes after RaiseBatch, so finished results are not held back by it and the event lock
// is free meanwhile.
void TwkViewServerFilterJob::AfterBatch()
{
    if (!pauseAfterBatch_) return;
    pauseAfterBatch_ = false;
    Pause(kPendingBackoff);
}

// ---- sort job

TwkViewServerSortJob::Reader::Reader()
{
    valueQuery.SetTraced(false);
    folderQuery.SetTraced(false);
    nameQuery.SetTraced(false);
}

TwkViewServerSortJob::TwkViewServerSortJob() = default;

// Stops the thread here, before this class's members are destroyed, since the worker uses them
// through Work; the base destructor would be too late.
TwkViewServerSortJob::~TwkViewServerSortJob()
{
    Cancel();
}

void TwkViewServerSortJob::SetSortKey(const std::u16string& key)
{
    std::lock_guard guard(keyLock_);
    key_ = key;
}

std::u16string TwkViewServerSortJob::GetSortKey()
{
    std::lock_guard guard(keyLock_);
    return key_;
}

void TwkViewServerSortJob::BeforeBatch()
{
    // Copied only when it changed: a sort reads the same key for every item.
    std::lock_guard guard(keyLock_);
    // Work reads batchKey_ without a lock because only the worker touches it. A key set during a
    // batch takes effect with the next one.
    if (batchKey_ != key_) batchKey_ = key_;
}

uint32_t TwkViewServerSortJob::BusyCode() const
{
    return cEventViewServerFilterSorting;
}

// Fills result from scratch, so one object can serve many items. Its result code speaks for the
// sort value alone: a failed folder or name query just leaves isFolder or named false.
void TwkViewServerSortJob::Read(TwkXItem* item, const std::u16string& key, Reader& reader, TwkViewServerSortResult& result)
{
    result.isFolder = false;
    result.result = S_OK;
    result.value = libqz::qzValue();
    result.named = false;
    result.name.clear();
    // A record is cleared before and after its query: a fresh record for every query, and no item
    // held once the item is done.
    auto ask = [item](TwkQueryInfo& query, const std::u16string& name) {
        query.Clear();
        query.ClearLog();
        query.result = S_OK;
        query.QueryInfoWithFlags(name, TWK_QUERYINFO_FLAG_IMMEDIATE, item);
    };
    TwkQueryInfo& valueQuery = reader.valueQuery;
    ask(valueQuery, key);
    result.result = valueQuery.result;
    if (valueQuery.result >= 0) {
        const int32_t kind = valueQuery.value.GetKind();
        // An empty value or zero-length string counts as not found, so items without a usable
        // value all look the same to the sort.
        if (kind == libqz::qzValue::kEmpty || (kind == libqz::qzValue::kWideString && valueQuery.value.GetSize() == 0))
            result.result = TWK_E_QUERYINFO_NOTFOUND;
        else
            result.value = std::move(valueQuery.value);
    }
    valueQuery.Clear();
    static const std::u16string kIsFolder = u"Private.IsFolder";
    TwkQueryInfo& folderQuery = reader.folderQuery;
    ask(folderQuery, kIsFolder);
    result.isFolder = folderQuery.result >= 0 && folderQuery.value.GetKind() == libqz::qzValue::kBool &&
                      folderQuery.value.ToBool();
    folderQuery.Clear();
    static const std::u16string kName = u"Name";
    // When sorting by name, the value already is the name, so it is not read twice and named stays
    // false.
    if (key != kName) {
        TwkQueryInfo& nameQuery = reader.nameQuery;
        ask(nameQuery, kName);
        if (nameQuery.result >= 0 && nameQuery.value.GetKind() == libqz::qzValue::kWideString) {
            result.named = true;
            result.name.assign(nameQuery.value.WideStringView());
        }
        nameQuery.Clear();
    }
}

// Always decides: an item whose value can't be read still yields a result, carrying the failure
// code.
bool TwkViewServerSortJob::Work(TwkXItem* item)
{
    TwkViewServerSortResult result{};
    result.item = item;
    Read(item, batchKey_, reader_, result);
    results_.push_back(std::move(result));
    return true;
}

}  // namespace twk
