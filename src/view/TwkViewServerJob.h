#pragma once
// The two worker jobs of a tab's view server: the filter job decides whether each queued item passes
// the tab's filter, the sort job reads each passed item's sort value. Each runs on a thread of its
// own, waiting on its own request queue, and reports on its signal (501/502 before an item, 500 with
// the result) under the global event lock.
//
// Standing by: a user-interface thread that waits for a job to become idle may itself hold the global
// event lock. So a job never blocks on that lock while the owner's "standby requested" test answers
// true: it tries the lock in short slices and drops its current item instead (the owner clears its
// lists after every standby, so a dropped item needs no further care).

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

#include "libqz/qzSignal.h"
#include "libqz/qzValue.h"
#include "platform/base/win_types.h"

namespace twk {

class TwkXItem;
class ITwkSearchQueryExpression;

// Payload of 500 from the filter job. The item is the job's reference (valid during the raise).
struct TwkViewServerFilterResult {
    TwkXItem* item;
    bool passed;
};

// Payload of 500 from the sort job: the sort value read once for this sort, whether the item is a
// folder and the code of the sort-value query (TWK_E_QUERYINFO_NOTFOUND for an empty value).
struct TwkViewServerSortResult {
    TwkXItem* item;
    bool isFolder;
    HRESULT result;
    libqz::qzValue value;
};

class TwkViewServerJobBase {
public:
    using StandbyTest = std::function<bool()>;

    TwkViewServerJobBase() = default;
    virtual ~TwkViewServerJobBase();
    TwkViewServerJobBase(const TwkViewServerJobBase&) = delete;
    TwkViewServerJobBase& operator=(const TwkViewServerJobBase&) = delete;

    void SetStandbyTest(StandbyTest test) { standby_ = std::move(test); }
    void Start();
    // Ends the loop (the current item is finished or dropped) and joins the thread; releases every
    // queued item.
    void Cancel();

    // Takes over the caller's reference.
    void Push(TwkXItem* item);
    // Takes every request out of the queue and releases each item.
    void ClearRequest();
    // Waits until the job waits for a request with an empty queue. False after the time-out.
    bool Standby(std::chrono::milliseconds timeout = std::chrono::hours(24));
    size_t QueueSize();

    libqz::qzSignal& GetSignal() { return signal_; }

protected:
    // Works on one item; owns the reference (releases or re-queues it).
    virtual void Process(TwkXItem* item) = 0;
    virtual uint32_t BusyCode() const = 0;

    bool StandbyRequested() const { return standby_ && standby_(); }
    // Raises under the global event lock unless a standby is requested while the lock is busy;
    // false when the raise was given up.
    bool RaiseUnlessStandby(uint32_t code, void* payload);
    // Puts the item back at the end of the queue.
    void Requeue(TwkXItem* item);
    // Waits up to the time for a new request, a cancel or a standby.
    void Pause(std::chrono::milliseconds time);

private:
    void Loop();

    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable idleChanged_;
    std::deque<TwkXItem*> queue_;
    bool idle_ = false;
    bool cancel_ = false;
    bool pushed_ = false;
    std::thread thread_;
    StandbyTest standby_;
    libqz::qzSignal signal_;
};

class TwkViewServerFilterJob : public TwkViewServerJobBase {
public:
    // How long a round of the queue that decided nothing waits before the next one.
    static constexpr std::chrono::milliseconds kPendingBackoff{75};

    ~TwkViewServerFilterJob() override;
    void SetQuery(std::shared_ptr<ITwkSearchQueryExpression> query);
    std::shared_ptr<ITwkSearchQueryExpression> GetQuery();

protected:
    void Process(TwkXItem* item) override;
    uint32_t BusyCode() const override;

private:
    std::mutex queryLock_;
    std::shared_ptr<ITwkSearchQueryExpression> query_;
    // Items put back in a row without any decision in between.
    size_t undecidedRun_ = 0;
};

class TwkViewServerSortJob : public TwkViewServerJobBase {
public:
    ~TwkViewServerSortJob() override;
    void SetSortKey(const std::u16string& key);
    std::u16string GetSortKey();

protected:
    void Process(TwkXItem* item) override;
    uint32_t BusyCode() const override;

private:
    std::mutex keyLock_;
    std::u16string key_ = u"Name";
};

}  // namespace twk
