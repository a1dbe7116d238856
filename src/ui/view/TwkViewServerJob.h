#pragma once
// The two worker jobs of a tab's view server: the filter job decides whether each queued item passes
// the tab's filter, the sort job reads each passed item's sort value. Each runs on a thread of its
// own, waiting on its own request queue, and reports on its signal (501/502 before an item, 500 with
// the result) under the global event lock.
//
// Standing by: a user-interface thread that waits for a job to become idle may itself hold the global
// event lock. So a job never blocks on that lock while the owner's "standby requested" test answers
// true: it tries the lock in short slices and drops its current items instead (the owner clears its
// lists after every standby, so a dropped item needs no further care).
//
// Batches: a job raises an item's events (busy code, then the result) under one hold of the global
// event lock, after working on it outside every lock. Where working on an item cannot wait for
// anything (the filter job without a query: every item passes), it works on the requests already
// queued one after another (up to a count and a few milliseconds) and raises their events in the
// same order under one hold: nothing a reader can see differs from one item at a time. Where it can
// wait (a value read at once), a batch is one item, so no result waits behind a slow read. The
// owner's batch hook runs around those raises, so the owner can take its own lock once per batch.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "libqz/qzSignal.h"
#include "libqz/qzValue.h"
#include "platform/base/win_types.h"
#include "core/items/TwkQueryInfo.h"

namespace twk {

class TwkXItem;
class ITwkSearchQueryExpression;

// Payload of 500 from the filter job. The item is the job's reference (valid during the raise).
struct TwkViewServerFilterResult {
    TwkXItem* item;
    bool passed;
};

// Payload of 500 from the sort job: the sort value read once for this sort, whether the item is a
// folder and the code of the sort-value query (TWK_E_QUERYINFO_NOTFOUND for an empty value). Where
// the sort key is not the name, the item's name as well (named): equal values are ordered by it.
struct TwkViewServerSortResult {
    TwkXItem* item;
    bool isFolder;
    HRESULT result;
    libqz::qzValue value;
    bool named = false;
    std::u16string name;
};

class TwkViewServerJobBase {
public:
    using StandbyTest = std::function<bool()>;
    // Called with true before and false after the raises of one batch, under the global event lock.
    using BatchHook = std::function<void(bool begin)>;

    // Requests worked on before their events are raised together.
    static constexpr size_t kBatchItems = 64;
    static constexpr std::chrono::milliseconds kBatchTime{4};

    TwkViewServerJobBase() = default;
    virtual ~TwkViewServerJobBase();
    TwkViewServerJobBase(const TwkViewServerJobBase&) = delete;
    TwkViewServerJobBase& operator=(const TwkViewServerJobBase&) = delete;

    void SetStandbyTest(StandbyTest test) { standby_ = std::move(test); }
    void SetBatchHook(BatchHook hook) { batchHook_ = std::move(hook); }
    // Work of the owner's that runs on the job's thread outside every lock, between batches, once
    // per request (requests made while it waits to run count once). The job counts as idle while it
    // runs: a standby does not wait for it, so the work must check on its own whether what it
    // worked on is still current. Set before Start.
    void SetIdleWork(std::function<void()> work) { idleWork_ = std::move(work); }
    void RequestIdleWork();
    void Start();
    // Ends the loop (the current item is finished or dropped) and joins the thread; releases every
    // queued item.
    void Cancel();

    // Takes over the caller's reference.
    void Push(TwkXItem* item);
    // Takes over the caller's references, queued in their order (one wake-up for all).
    void Push(const std::vector<TwkXItem*>& items);
    // Takes every request out of the queue and releases each item.
    void ClearRequest();
    // Waits until the job waits for a request with an empty queue. False after the time-out.
    bool Standby(std::chrono::milliseconds timeout = std::chrono::hours(24));
    size_t QueueSize();

    libqz::qzSignal& GetSignal() { return signal_; }

protected:
    // Works on one item of a batch outside every lock. Decided: its result is stored as the batch's
    // next result (the job keeps the reference until the raise), answering true. Otherwise the job
    // has re-queued or released the item, and only the busy code is raised for it.
    virtual bool Work(TwkXItem* item) = 0;
    // The payload of the batch's k-th result; results are cleared before each batch.
    virtual void* Result(size_t k) = 0;
    virtual void ClearResults() = 0;
    // Before the first item of a batch is worked on.
    virtual void BeforeBatch() {}
    // Whether working on an item of this batch cannot wait for anything, so that several items can
    // be worked on before their events are raised.
    virtual bool Batchable() { return false; }
    // Whether the batch ends after the current item (its events are raised at once).
    virtual bool BatchShouldEnd() const { return false; }
    // After the batch's events were raised (or given up).
    virtual void AfterBatch() {}
    virtual uint32_t BusyCode() const = 0;

    bool StandbyRequested() const { return standby_ && standby_(); }
    // Puts the item back at the end of the queue.
    void Requeue(TwkXItem* item);
    // Waits up to the time for a new request, a cancel or a standby.
    void Pause(std::chrono::milliseconds time);

private:
    void Loop();
    // Takes the global event lock unless a standby is requested while it is busy.
    bool LockEventsUnlessStandby();
    // The next queued item, or null; marks the job busy.
    TwkXItem* Take();
    void RaiseBatch();

    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable idleChanged_;
    std::deque<TwkXItem*> queue_;
    bool idle_ = false;
    bool cancel_ = false;
    bool pushed_ = false;
    bool idleWorkWanted_ = false;
    std::function<void()> idleWork_;
    std::thread thread_;
    StandbyTest standby_;
    BatchHook batchHook_;
    libqz::qzSignal signal_;
    // The batch: its items in queue order and whether each was decided (job thread only).
    std::vector<TwkXItem*> batch_;
    std::vector<char> decided_;
};

class TwkViewServerFilterJob : public TwkViewServerJobBase {
public:
    // How long a round of the queue that decided nothing waits before the next one.
    static constexpr std::chrono::milliseconds kPendingBackoff{75};

    ~TwkViewServerFilterJob() override;
    void SetQuery(std::shared_ptr<ITwkSearchQueryExpression> query);
    std::shared_ptr<ITwkSearchQueryExpression> GetQuery();

protected:
    bool Work(TwkXItem* item) override;
    void* Result(size_t k) override { return &results_[k]; }
    void ClearResults() override { results_.clear(); }
    bool Batchable() override { return !GetQuery(); }
    bool BatchShouldEnd() const override { return pauseAfterBatch_; }
    void AfterBatch() override;
    uint32_t BusyCode() const override;

private:
    std::mutex queryLock_;
    std::shared_ptr<ITwkSearchQueryExpression> query_;
    // Items put back in a row without any decision in between.
    size_t undecidedRun_ = 0;
    bool pauseAfterBatch_ = false;
    std::vector<TwkViewServerFilterResult> results_;
};

class TwkViewServerSortJob : public TwkViewServerJobBase {
public:
    // The query records one reader of sort values clears and uses again for every item (their names
    // keep their room instead of being made anew per query). Their traces are never read, so they
    // are not collected. One reader per thread.
    struct Reader {
        Reader();
        TwkQueryInfo valueQuery;
        TwkQueryInfo folderQuery;
        TwkQueryInfo nameQuery;
    };

    TwkViewServerSortJob();
    ~TwkViewServerSortJob() override;
    void SetSortKey(const std::u16string& key);
    std::u16string GetSortKey();
    // What the job answers for an item: the value of the key read at once, whether the item is a
    // folder and, where the key is not the name, its name. Any thread; the result's item is set by
    // the caller.
    static void Read(TwkXItem* item, const std::u16string& key, Reader& reader, TwkViewServerSortResult& result);

protected:
    bool Work(TwkXItem* item) override;
    void* Result(size_t k) override { return &results_[k]; }
    void ClearResults() override { results_.clear(); }
    void BeforeBatch() override;
    uint32_t BusyCode() const override;

private:
    std::mutex keyLock_;
    std::u16string key_ = u"Name";
    // The key read once per batch: it changes only while the job is idle with an empty queue.
    std::u16string batchKey_;
    std::vector<TwkViewServerSortResult> results_;
    Reader reader_;  // job thread only
};

}  // namespace twk
