/*
 * Turns job events raised on any thread into a queue of changed entries that the window empties in
 * batches. Events from the task manager start or end the following of a job, and the job's own
 * signal reports progress and finish; both paths end in MarkDirty, which queues the entry and
 * posts at most one message. TakeChanges then hands out the entries and is the place where a job
 * that left is dropped. entries_ owns the entries, while byId_ and dirty_ only point at them, so
 * all three must change together under the lock.
 */
#include "ui/pane/TwkJobFeed.h"

#include "libqz/qzProfiler.h"
#include "core/base/TwkCodes.h"
#include "core/base/TwkSyncLock.h"
#include "core/tasks/TwkTask.h"

namespace twk {

// The constructor is private, which rules out make_shared. The feed must be owned by a shared_ptr,
// or the weak_from_this in Follow would yield an empty pointer.
std::shared_ptr<TwkJobFeed> TwkJobFeed::Make(platform::WindowHandle window)
{
    return std::shared_ptr<TwkJobFeed>(new TwkJobFeed(window));
}

void TwkJobFeed::OnTaskManagerEvent(uint32_t code, void* payload)
{
    libqz::qzProfileScope profile("TwkJobPane.OnTaskManagerEventCallback");
    TwkXJob* job = nullptr;
    switch (code) {
    case cEventTaskStartJob:
    // The start and finish events wrap the job in an argument structure; the four manager events
    // below pass the job itself as the payload.
    case cEventTaskFinishJob:
        job = payload ? static_cast<TwkTaskEventArgs*>(payload)->job : nullptr;
        break;
    case cEventTaskManagerPushJob:
    case cEventTaskManagerRemoveJob:
    case cEventTaskManagerSuspendJob:
    case cEventTaskManagerResumeJob:
        job = static_cast<TwkXJob*>(payload);
        break;
    default:
        return;
    }
    if (!job || !job->GetJobBase()) return;
    // The lock never gives up: a skipped step would leave a job followed (and connected) for good.
    TwkSyncLock lock(u"TwkJobPane.AddJobInfo");
    lock.Lock(lock_, TwkSyncLock::kSlice);
    // A job pushed from one thread may be taken, run and finished by a pool thread before its
    // pusher announces it (450 after 404): a finished job is never followed again.
    if (code == cEventTaskFinishJob || code == cEventTaskManagerRemoveJob || job->GetState() == kJobStateDone) Leave(job);
    else Follow(job);
}

// A finish may be reported both here and by the task manager. The second report does no harm:
// Leave marks the entry again or finds none.
void TwkJobFeed::OnJobEvent(TwkXJob* job, uint32_t code)
{
    libqz::qzProfileScope profile("TwkJobPane.OnJobEvent");
    if (code != cEventJobFinish && code != cEventJobProgress) return;
    TwkSyncLock lock(u"TwkJobPane.OnJobEvent");
    lock.Lock(lock_, TwkSyncLock::kSlice);
    if (code == cEventJobFinish) Leave(job);
    else Touch(job);
}

void TwkJobFeed::Follow(TwkXJob* job)
{
    if (closed_) return;
    auto it = entries_.find(job->GetJobBase());
    if (it != entries_.end()) {
        it->second->following = true;  // a parked job comes back before its row went
        MarkDirty(*it->second);
        return;
    }
    auto entry = std::make_unique<Entry>();
    entry->job = libqz::qzShare(job);
    entry->id = nextId_++;
    // Skips 0 when the counter wraps, so no job gets the number that an unfilled Change carries.
    if (nextId_ == 0) nextId_ = 1;
    // The slot holds no pane and no feed: after the pane let go of the feed a late call finds none.
    std::weak_ptr<TwkJobFeed> weak = weak_from_this();
    entry->connection = job->GetJobBase()->Connect([weak, job](uint32_t code, void*) {
        if (std::shared_ptr<TwkJobFeed> feed = weak.lock()) feed->OnJobEvent(job, code);
    });
    // Taken before the move below, which empties the unique_ptr but leaves the Entry where it is,
    // so the pointers in byId_ and dirty_ stay valid.
    Entry& added = *entry;
    byId_[added.id] = &added;
    entries_.emplace(job->GetJobBase(), std::move(entry));
    MarkDirty(added);
}

// Only marks the entry. It stays in the maps until TakeChanges hands over its job and connection,
// so FindJob still finds the job until then.
void TwkJobFeed::Leave(TwkXJob* job)
{
    auto it = entries_.find(job->GetJobBase());
    if (it == entries_.end()) return;
    it->second->following = false;
    MarkDirty(*it->second);
}

void TwkJobFeed::Touch(TwkXJob* job)
{
    auto it = entries_.find(job->GetJobBase());
    if (it != entries_.end()) MarkDirty(*it->second);
}

// An entry is queued once however often it changes, and posted_ holds back further messages until
// TakeChanges has emptied the queue.
void TwkJobFeed::MarkDirty(Entry& entry)
{
    if (!entry.dirty) {
        entry.dirty = true;
        dirty_.push_back(&entry);
    }
    if (posted_) return;
    posted_ = true;
    posts_.fetch_add(1, std::memory_order_relaxed);
    platform::PostMessage(window_, cMsgNotify, 0, 0);
}

// With five queued entries and a limit of 2, three calls return 2, 2 and 1 changes; only the last
// sets more to false and lets the next change post again.
std::vector<TwkJobFeed::Change> TwkJobFeed::TakeChanges(size_t limit, bool& more)
{
    std::vector<Change> changes;
    TwkSyncLock lock(u"TwkJobPane.FindJob");
    lock.Lock(lock_, TwkSyncLock::kSlice);
    while (dirtyFront_ < dirty_.size() && changes.size() < limit) {
        Entry* entry = dirty_[dirtyFront_++];
        // Cleared as the entry leaves the queue, so that a later event can queue it again.
        entry->dirty = false;
        Change change;
        change.id = entry->id;
        if (entry->following) {
            change.job = entry->job.Copy();
        } else {
            change.gone = true;
            change.connection = entry->connection;
            // The job must be moved out before the entry is erased, since the erase below destroys
            // the entry and takes its key from the moved job.
            change.job = std::move(entry->job);
            byId_.erase(entry->id);
            entries_.erase(change.job->GetJobBase());  // frees the entry
        }
        changes.push_back(std::move(change));
    }
    if (dirtyFront_ == dirty_.size()) {
        dirty_.clear();
        dirtyFront_ = 0;
    }
    more = !dirty_.empty();
    if (!more) posted_ = false;
    return changes;
}

libqz::qzRefPtr<TwkXJob> TwkJobFeed::FindJob(uint32_t id)
{
    TwkSyncLock lock(u"TwkJobPane.FindJob");
    lock.Lock(lock_, TwkSyncLock::kSlice);
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second->job.Copy();
}

std::vector<TwkJobFeed::Change> TwkJobFeed::Close()
{
    std::vector<Change> all;
    TwkSyncLock lock(u"TwkJobPane.RemoveJob.2");
    lock.Lock(lock_, TwkSyncLock::kSlice);
    // Set under the lock, so a start event that was waiting for it finds the feed closed and
    // follows nothing.
    closed_ = true;
    for (auto& [base, entry] : entries_) {
        Change change;
        change.id = entry->id;
        change.gone = true;
        change.connection = entry->connection;
        change.job = std::move(entry->job);
        all.push_back(std::move(change));
    }
    entries_.clear();
    byId_.clear();
    dirty_.clear();
    dirtyFront_ = 0;
    return all;
}

// Counts jobs that have left as well, as long as the window has not taken that change.
size_t TwkJobFeed::FollowedCount()
{
    TwkSyncLock lock(u"TwkJobPane.FindJob");
    lock.Lock(lock_, TwkSyncLock::kSlice);
    return entries_.size();
}

}  // namespace twk
