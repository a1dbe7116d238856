#pragma once
// What the job pane learns from the task manager and from each job it follows, gathered off the
// user-interface thread.
//
// The slots run on whatever thread raises the event (pool threads, on-demand job threads, the
// user-interface thread when a folder takes its queued jobs back). They only change this feed
// under its lock and post one cMsgNotify to the pane's window per batch: a thumbnail view of
// thousands of files pushes, starts and finishes thousands of pool jobs, and one message per event
// would keep the window busy long after the work is done. The window takes the changed jobs in
// batches (TakeChanges) and posts itself again while some are left.
//
// - Following: from 403, 450, 452 or 453 (one reference on the job and one connection to its
//   signal, made once) until 101, 404 or 451 arrives and the window has taken that change. An event
//   for a job that is not followed and does not start following changes nothing. A job that has
//   already finished is not followed: its pusher may announce it (450) only after a pool thread ran
//   it to its end (404), and following it then would keep its row and its reference for good.
// - Identity: each followed job gets a number of its own from a counter that never repeats, so a
//   job made later at the address of a freed one is never taken for it; rows are keyed by it.
// - Connections are only made here; they are undone by the window (the changes it takes hand
//   over the job and its connection), never while the feed's lock is held: a slot running on
//   another thread may be waiting for that lock, and disconnecting waits for running slot calls.
// - Once closed the feed follows nothing more; Close hands over everything it followed.

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "libqz/qzRefPtr.h"
#include "libqz/qzSignal.h"
#include "platform/sync/small_mutex.h"
#include "platform/window/window.h"
#include "core/tasks/TwkJobBase.h"

namespace twk {

class TwkJobFeed : public std::enable_shared_from_this<TwkJobFeed> {
public:
    // A followed job whose row must change: its number, the job (one reference) and, when it left,
    // the connection the window must undo.
    struct Change {
        uint32_t id = 0;
        libqz::qzRefPtr<TwkXJob> job;
        bool gone = false;
        libqz::qzSignal::Handle connection = nullptr;
    };

    // Posts go to the window (cMsgNotify, wParam 0, lParam 0).
    static std::shared_ptr<TwkJobFeed> Make(platform::WindowHandle window);

    // The task manager's events (payload as the manager raises them); any thread.
    void OnTaskManagerEvent(uint32_t code, void* payload);
    // The events of one followed job; the job's thread.
    void OnJobEvent(TwkXJob* job, uint32_t code);

    // Up to `limit` changed jobs in the order they first changed; `more` tells whether some are left
    // (the window then asks again; no other post comes meanwhile).
    std::vector<Change> TakeChanges(size_t limit, bool& more);
    // A followed job by its number, with a reference for the caller; null when not followed.
    libqz::qzRefPtr<TwkXJob> FindJob(uint32_t id);
    // Stops following: every followed job with its connection, for the window to undo.
    std::vector<Change> Close();

    size_t FollowedCount();
    // Messages posted so far.
    uint64_t PostCount() const { return posts_.load(); }

private:
    explicit TwkJobFeed(platform::WindowHandle window) : window_(window) {}

    struct Entry {
        libqz::qzRefPtr<TwkXJob> job;
        libqz::qzSignal::Handle connection = nullptr;
        uint32_t id = 0;
        bool following = true;
        bool dirty = false;
    };
    // With the lock held.
    void Follow(TwkXJob* job);
    void Leave(TwkXJob* job);
    void Touch(TwkXJob* job);
    void MarkDirty(Entry& entry);

    platform::SmallMutex lock_;
    std::unordered_map<TwkJobBase*, std::unique_ptr<Entry>> entries_;
    std::unordered_map<uint32_t, Entry*> byId_;
    std::vector<Entry*> dirty_;  // taken from dirtyFront_ on
    size_t dirtyFront_ = 0;
    bool posted_ = false;
    bool closed_ = false;
    uint32_t nextId_ = 1;
    const platform::WindowHandle window_;
    std::atomic<uint64_t> posts_{0};
};

}  // namespace twk
