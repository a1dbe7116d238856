/*
 * Delivers folder and drive changes to windows as posted tickets, fed by the program's own
 * announcements and by the kernel's reports. Both sources end in Queue, which merges identical
 * notifications within a registration and gives them a due time. FlushLocked stores what is due
 * under a ticket and posts that ticket; the window then collects the content through Take. One
 * thread, started by the first registration, sleeps until the kernel, a wake-up or the next due
 * time needs it. An announcement also leaves an echo entry behind, by which the kernel's report of
 * the same change is recognised and dropped.
 */
#include "platform/fs/change_notify.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/fs/path_parts.h"
#include "platform/shell/drives.h"

namespace platform {

namespace {

// ---- the program's own listeners

std::mutex g_listenerLock;
std::vector<std::pair<int, std::shared_ptr<ChangeListener>>> g_listeners;
int g_nextListenerId = 1;

// Calls the listeners from a copy taken under the lock, so a listener may itself add or remove
// listeners without a deadlock. One removed meanwhile may still get this call; its shared_ptr
// keeps it alive until then.
void TellListeners(uint32_t event, const std::string& path, const std::string& newPath)
{
    std::vector<std::shared_ptr<ChangeListener>> listeners;
    {
        std::lock_guard<std::mutex> guard(g_listenerLock);
        for (const auto& e : g_listeners) listeners.push_back(e.second);
    }
    for (const auto& l : listeners) (*l)(event, path, newPath);
}

// ---- registrations

using Clock = std::chrono::steady_clock;

// IN_ONLYDIR makes adding a watch on anything but a directory fail with ENOTDIR. IN_EXCL_UNLINK
// ends the reports about entries that were unlinked but are still open somewhere.
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB |
                                IN_MODIFY | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;
// A lone IN_MOVED_FROM waits this long for its IN_MOVED_TO (the kernel queues the pair together).
constexpr auto kMovePairWait = std::chrono::milliseconds(20);
// How long an announced change waits for the kernel's report of the same change.
constexpr auto kEchoWait = std::chrono::seconds(2);

std::string Trimmed(std::string_view path) { return std::string(WithoutTrailingSlashes(path)); }

// The folder watched for changes of the item at path ("." for a bare name, which no watch has).
std::string ParentOf(std::string_view path) { return ParentFolder(WithoutTrailingSlashes(path)); }

// The root keeps its single slash: "/" and "a" give "/a", not "//a".
std::string Join(const std::string& dir, std::string_view name)
{
    std::string out = dir;
    if (out.empty() || out.back() != '/') out += '/';
    out += name;
    return out;
}

// A path cannot contain a NUL, so the separators keep the pairs "a", "bc" and "ab", "c" from
// giving the same key.
std::string KeyOf(uint32_t event, const std::string& path, const std::string& newPath)
{
    std::string key = std::to_string(event);
    key += '\0';
    key += path;
    key += '\0';
    key += newPath;
    return key;
}

// Announcers do not always tell folders from files: an echo matches either form.
std::string EchoKeyOf(uint32_t event, const std::string& path, const std::string& newPath)
{
    if (event == SHCNE_RENAMEFOLDER) event = SHCNE_RENAMEITEM;
    if (event == SHCNE_MKDIR) event = SHCNE_CREATE;
    if (event == SHCNE_RMDIR) event = SHCNE_DELETE;
    return KeyOf(event, path, newPath);
}

// A kernel report still expected for an announced change. If none matches, the entry lapses at
// until, so that a later, genuine change of the same kind is not swallowed.
struct Echo {
    std::string key;
    Clock::time_point until;
};

// A notification waiting for its time. A repeat moves due further back, while latest is fixed at
// the first queueing and limits how far.
struct Pending {
    std::string key;
    ChangeNotification n;
    Clock::time_point due;
    Clock::time_point latest;
};

// One window's subscription. A notification passes from pending, where it waits until due, to
// posted, where it waits for Take. pendingIndex finds a pending entry by its key and must be
// changed together with the list, since it holds iterators into it.
struct Registration {
    WindowHandle window = 0;
    UINT msg = 0;
    std::string dir;
    uint32_t mask = 0;
    uint32_t flags = 0;
    // The kernel watch, or -1 when there is none and only announcements arrive. Registrations of
    // the same directory share one value, because inotify answers the same descriptor for the same
    // directory.
    int wd = -1;
    std::list<Pending> pending;
    std::unordered_map<std::string, std::list<Pending>::iterator> pendingIndex;
    std::unordered_map<uint64_t, ChangeNotification> posted;
    // The program's own changes, announced at once: the kernel's later report of each is dropped.
    std::vector<Echo> echoes;
};

// The first half of a move, kept until an IN_MOVED_TO with the same cookie arrives or until has
// passed.
struct MoveFrom {
    uint32_t cookie;
    int wd;
    std::string name;
    bool folder;
    Clock::time_point until;
};

// Which end of a rename a registration's directory is.
enum class RenameSide { kBoth,
                        kFrom,
                        kTo };

// Public calls change the state under m_, and those that may leave something waiting then wake the
// reader, so that it works out its sleep again. The private helpers from Queue to MountsChanged
// expect m_ to be held by their caller; Stop and Run take it themselves.
class Service {
public:
    static Service& Get()
    {
        // Never destroyed: late calls during exit find a live object; the thread is stopped by the
        // guard below.
        static Service* service = new Service;
        static struct Guard {
            ~Guard() { service->Stop(); }
        } guard;
        return *service;
    }

    // Answers 0 when the reader cannot be started, when the directory is not an absolute path, or
    // when it does not exist or is no directory. An empty directory is accepted and gets no kernel
    // watch.
    uint32_t Register(WindowHandle window, UINT msg, const std::string& directory, uint32_t mask, uint32_t flags)
    {
        std::lock_guard lock(m_);
        if (!StartLocked()) return 0;
        Registration r;
        r.window = window;
        r.msg = msg;
        r.dir = Trimmed(directory);
        r.mask = mask;
        r.flags = flags;
        if (!r.dir.empty()) {
            if (r.dir[0] != '/') return 0;
            r.wd = inotify_add_watch(inotify_, r.dir.c_str(), kWatchMask);
            if (r.wd < 0 && (errno == ENOENT || errno == ENOTDIR)) return 0;
            // Out of watches or not allowed: the program's own announcements still arrive.
        }
        // The first registration interested in drives records the list that later mount changes
        // are compared with. Drives already present are not reported.
        if ((flags & kChangeNotifyDrives) && !haveDrives_) {
            drives_ = CurrentDrives();
            haveDrives_ = true;
        }
        uint32_t id = nextId_++;
        // The counter wraps to 0 after 4294967295, and 0 means failure to the caller, so it is
        // skipped.
        if (id == 0) id = nextId_++;
        if (r.wd >= 0) watches_[r.wd].push_back(id);
        regs_.emplace(id, std::move(r));
        return id;
    }

    // Pending and posted notifications vanish with the registration, so a ticket still in the
    // window's queue finds nothing in Take. The kernel watch is given back only when its last
    // registration goes.
    bool Deregister(uint32_t id)
    {
        std::lock_guard lock(m_);
        auto it = regs_.find(id);
        if (it == regs_.end()) return false;
        const int wd = it->second.wd;
        regs_.erase(it);
        if (wd >= 0) {
            auto w = watches_.find(wd);
            if (w != watches_.end()) {
                std::erase(w->second, id);
                if (w->second.empty()) {
                    inotify_rm_watch(inotify_, wd);
                    watches_.erase(w);
                }
            }
        }
        return true;
    }

    // A ticket can be used once, because its content is moved out and erased. False means an
    // unknown registration or a ticket already taken, so the window can simply ignore the message.
    bool Take(uint32_t id, WPARAM ticket, ChangeNotification& out)
    {
        std::lock_guard lock(m_);
        auto it = regs_.find(id);
        if (it == regs_.end()) return false;
        auto p = it->second.posted.find(static_cast<uint64_t>(ticket));
        if (p == it->second.posted.end()) return false;
        out = std::move(p->second);
        it->second.posted.erase(p);
        return true;
    }

    // The request goes through Queue like a real change: it is dropped when the mask lacks
    // SHCNE_UPDATEDIR, merges with one already pending and waits for the same quiet time.
    void RequestUpdateDir(uint32_t id)
    {
        {
            std::lock_guard lock(m_);
            auto it = regs_.find(id);
            if (it == regs_.end()) return;
            Queue(it->second, SHCNE_UPDATEDIR, it->second.dir, {}, Clock::now());
        }
        // The reader may be asleep without a limit or until a later time; waking it makes it take
        // the new due time into account.
        Wake();
    }

    bool IsWatching(uint32_t id)
    {
        std::lock_guard lock(m_);
        auto it = regs_.find(id);
        return it != regs_.end() && it->second.wd >= 0;
    }

    size_t WatchCount()
    {
        std::lock_guard lock(m_);
        return watches_.size();
    }

    // Finds the registrations by comparing path text: the parent folder for changes of an entry,
    // the folder itself for SHCNE_UPDATEDIR. A registration that names the folder differently,
    // such as through a link, is not matched here and relies on the kernel's report. Changes
    // without a quiet time are posted before this returns, on the caller's thread.
    void Announce(uint32_t event, const std::string& path, const std::string& newPath)
    {
        {
            std::lock_guard lock(m_);
            if (regs_.empty()) return;
            const auto now = Clock::now();
            if (event == SHCNE_DRIVEADD || event == SHCNE_DRIVEREMOVED || event == SHCNE_MEDIAINSERTED ||
                event == SHCNE_MEDIAREMOVED) {
                for (auto& [id, r] : regs_)
                    if (r.flags & kChangeNotifyDrives) Queue(r, event, path, {}, now);
            } else if (event == SHCNE_UPDATEDIR) {
                const std::string dir = Trimmed(path);
                for (auto& [id, r] : regs_)
                    if (!r.dir.empty() && r.dir == dir) Queue(r, event, r.dir, {}, now);
            } else if (event == SHCNE_RENAMEITEM || event == SHCNE_RENAMEFOLDER) {
                // Moving /a/x to /b/x makes a registration of /a the kFrom side and one of /b the
                // kTo side; renaming within /a makes it kBoth, with one notification instead of
                // two.
                const std::string from = ParentOf(path), to = ParentOf(newPath);
                for (auto& [id, r] : regs_) {
                    if (r.dir.empty()) continue;
                    const bool isFrom = r.dir == from, isTo = r.dir == to;
                    if (isFrom || isTo)
                        ExpectEcho(r, EchoKeyOf(event, path, newPath), now);
                    if (isFrom || isTo)
                        QueueRename(r, event, path, newPath,
                                    isFrom && isTo ? RenameSide::kBoth : isFrom ? RenameSide::kFrom
                                                                                : RenameSide::kTo,
                                    now);
                }
            } else {
                const std::string parent = ParentOf(path);
                for (auto& [id, r] : regs_) {
                    if (r.dir.empty() || r.dir != parent) continue;
                    // Recorded under the same lock as the queueing, so the reader cannot handle
                    // the kernel's report between the two. The entry is left even when the mask
                    // then drops the notification.
                    ExpectEcho(r, EchoKeyOf(event, path, {}), now);
                    Queue(r, event, path, {}, now);
                }
            }
            FlushLocked(now);
        }
        Wake();
    }

    // While held, the reader leaves inotify unread, so reports pile up in the kernel's queue;
    // announcements and timed notifications go on.
    void HoldReader(bool hold)
    {
        std::unique_lock lock(m_);
        held_ = hold;
        // Cleared so that the wait below needs a fresh answer from Run, not one left from an
        // earlier hold.
        heldSeen_ = false;
        Wake();
        // Holding takes effect only once the reader is out of its reads.
        if (hold && thread_.joinable()) heldChanged_.wait_for(lock, std::chrono::seconds(10), [this] { return heldSeen_; });
    }

private:
    // Starts the reader once. After Stop, registrations are refused instead of starting a second
    // thread.
    bool StartLocked()
    {
        if (thread_.joinable()) return inotify_ >= 0;
        if (stopped_) return false;
        inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        // Not required for success: poll passes over a negative descriptor, and then mount changes
        // are just not noticed by the reader.
        mounts_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        if (inotify_ < 0 || wake_ < 0) {
            // The descriptors go back to -1, so Wake does nothing and the next Register can try
            // again from the start.
            for (int* fd : {&inotify_, &wake_, &mounts_})
                if (*fd >= 0) ::close(std::exchange(*fd, -1));
            return false;
        }
        thread_ = std::thread([this] { Run(); });
        return true;
    }

    void Stop()
    {
        {
            // The flag is set before the wake-up, so the woken reader is sure to see it. The lock
            // must be released before the join, because Run needs it to read the flag.
            std::lock_guard lock(m_);
            stopped_ = true;
        }
        Wake();
        if (thread_.joinable()) thread_.join();
    }

    // Several wake-ups before the reader gets to them add up in the eventfd's counter and cost one
    // pass. Before the first successful start there is no descriptor and nothing to wake.
    void Wake()
    {
        if (wake_ < 0) return;
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
    }

    static std::vector<std::string> CurrentDrives()
    {
        std::vector<std::string> out;
        for (const auto& d : shell::ListDrives()) out.push_back(d.mountPoint);
        return out;
    }

    // Puts the notification into the registration's pending list, replacing an identical pending
    // one (which moves to the end and waits again, but never past its latest time).
    void Queue(Registration& r, uint32_t event, std::string path, std::string newPath, Clock::time_point now,
               bool lost = false)
    {
        // The rewriting comes before the mask test, so such a registration needs SHCNE_UPDATEDIR
        // in its mask to hear of new entries. It also lets a burst of creations merge into one
        // notification.
        if ((r.flags & kChangeNotifyCreatesAsUpdateDir) && (event == SHCNE_CREATE || event == SHCNE_MKDIR)) {
            event = SHCNE_UPDATEDIR;
            path = r.dir;
            newPath.clear();
        }
        if (!(r.mask & event)) return;
        // Zero delays make other events due at once, so the flush that follows posts them without
        // waiting.
        std::chrono::milliseconds quiet{0}, maxDelay{0};
        if (event == SHCNE_UPDATEITEM) {
            quiet = std::chrono::milliseconds(kUpdateQuietMs);
            maxDelay = std::chrono::milliseconds(kUpdateMaxDelayMs);
        } else if (event == SHCNE_UPDATEDIR) {
            quiet = std::chrono::milliseconds(kUpdateDirQuietMs);
            maxDelay = std::chrono::milliseconds(kUpdateDirMaxDelayMs);
        }
        std::string key = KeyOf(event, path, newPath);
        auto found = r.pendingIndex.find(key);
        if (found != r.pendingIndex.end()) {
            auto item = found->second;
            // Were the quiet time 100 ms and the limit 500 ms, an event first queued at 0 and
            // repeated steadily until 450 would be due at 500, not at 550. Without the limit, a
            // file written without pause would never be reported.
            item->due = std::min(now + quiet, item->latest);
            // Once set, the mark survives merging, so the window still learns that events were
            // lost.
            item->n.eventsLost = item->n.eventsLost || lost;
            // splice relinks the node without copying it, so the iterator kept in pendingIndex
            // stays valid.
            r.pending.splice(r.pending.end(), r.pending, item);
            return;
        }
        r.pending.push_back(Pending{key, ChangeNotification{event, std::move(path), std::move(newPath), lost}, now + quiet, now + maxDelay});
        r.pendingIndex.emplace(std::move(key), std::prev(r.pending.end()));
    }

    // The same change announced twice leaves two entries, and each one cancels a single kernel
    // report.
    static void ExpectEcho(Registration& r, std::string key, Clock::time_point now)
    {
        std::erase_if(r.echoes, [now](const Echo& e) { return e.until <= now; });
        r.echoes.push_back(Echo{std::move(key), now + kEchoWait});
    }

    // True (and the expectation used up) when the kernel reports a change the program announced.
    static bool IsEcho(Registration& r, const std::string& key, Clock::time_point now)
    {
        std::erase_if(r.echoes, [now](const Echo& e) { return e.until <= now; });
        auto it = std::find_if(r.echoes.begin(), r.echoes.end(), [&](const Echo& e) { return e.key == key; });
        if (it == r.echoes.end()) return false;
        r.echoes.erase(it);
        return true;
    }

    void QueueRename(Registration& r, uint32_t event, const std::string& from, const std::string& to, RenameSide side,
                     Clock::time_point now)
    {
        // An entry moved in is a creation here.
        if (side == RenameSide::kTo && (r.flags & kChangeNotifyCreatesAsUpdateDir)) {
            Queue(r, SHCNE_UPDATEDIR, r.dir, {}, now);
            return;
        }
        Queue(r, event, from, to, now);
    }

    // Posts every due notification; answers the earliest time one is still waiting for.
    Clock::time_point FlushLocked(Clock::time_point now)
    {
        // max() stands for nothing waiting, and Run turns it into a sleep without a limit.
        Clock::time_point next = Clock::time_point::max();
        for (auto& [id, r] : regs_) {
            for (auto it = r.pending.begin(); it != r.pending.end();) {
                if (it->due > now) {
                    next = std::min(next, it->due);
                    ++it;
                    continue;
                }
                // The message carries only the ticket and the event code; paths stay in posted
                // until Take. Tickets come from one counter shared by the registrations.
                const uint64_t ticket = nextTicket_++;
                const uint32_t event = it->n.event;
                auto posted = r.posted.emplace(ticket, std::move(it->n)).first;
                if (!PostMessage(r.window, r.msg, static_cast<WPARAM>(ticket), static_cast<LPARAM>(event)))
                    r.posted.erase(posted);  // the window is gone: nobody will take it
                // The index entry is removed first, while the list node that owns the key still
                // exists.
                r.pendingIndex.erase(it->key);
                it = r.pending.erase(it);
            }
        }
        return next;
    }

    // The kernel's events of one read, in order.
    void HandleEvents(const char* buffer, ssize_t length, Clock::time_point now)
    {
        for (const char* p = buffer; p < buffer + length;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            p += sizeof(inotify_event) + e->len;
            // The kernel pads the name with NULs up to len, so the view ends at the first NUL and
            // not at len.
            const std::string_view name = e->len ? std::string_view(e->name) : std::string_view();
            const bool folder = (e->mask & IN_ISDIR) != 0;
            // An overflow event belongs to no watch (its wd is -1), so it must be handled before
            // the lookups by wd.
            if (e->mask & IN_Q_OVERFLOW) {
                // Events were lost: every registration reads its directory again.
                for (auto& [id, r] : regs_) Queue(r, SHCNE_UPDATEDIR, r.dir, {}, now, true);
                continue;
            }
            if (e->mask & IN_IGNORED) {
                // The directory was removed or unmounted, or the watch released.
                auto w = watches_.find(e->wd);
                // Deregister has already dropped the entry when it released the watch itself; this
                // is only the kernel's confirmation.
                if (w == watches_.end()) continue;
                // The registrations live on without a kernel watch: IsWatching turns false, but
                // announcements still reach them.
                for (uint32_t id : w->second)
                    if (auto r = regs_.find(id); r != regs_.end()) r->second.wd = -1;
                watches_.erase(w);
                continue;
            }
            if (e->mask & IN_MOVE_SELF) {
                // The watch would follow the directory to a name its registrations do not know.
                inotify_rm_watch(inotify_, e->wd);
                // Releasing the watch makes the kernel send IN_IGNORED, and the branch above then
                // detaches the registrations.
                continue;
            }
            // Skips events still queued for a watch already given up, and those without a name,
            // which concern the watched directory itself.
            if (!watches_.count(e->wd) || name.empty()) continue;
            if (e->mask & IN_MOVED_FROM) {
                // Not reported yet: whether this is a rename or a removal depends on the second
                // half, which may come with a later read.
                moves_.push_back(MoveFrom{e->cookie, e->wd, std::string(name), folder, now + kMovePairWait});
            } else if (e->mask & IN_MOVED_TO) {
                auto from = std::find_if(moves_.begin(), moves_.end(), [&](const MoveFrom& m) { return m.cookie == e->cookie; });
                if (from != moves_.end()) {
                    Rename(*from, e->wd, name, folder, now);
                    moves_.erase(from);
                } else {
                    // No first half is known, so the entry came from a folder without a watch and
                    // is new here.
                    ToWatch(e->wd, folder ? SHCNE_MKDIR : SHCNE_CREATE, name, now);
                }
            } else if (e->mask & IN_CREATE) {
                ToWatch(e->wd, folder ? SHCNE_MKDIR : SHCNE_CREATE, name, now);
            } else if (e->mask & IN_DELETE) {
                ToWatch(e->wd, folder ? SHCNE_RMDIR : SHCNE_DELETE, name, now);
            } else if (e->mask & (IN_CLOSE_WRITE | IN_ATTRIB | IN_MODIFY)) {
                ToWatch(e->wd, SHCNE_UPDATEITEM, name, now);
            }
        }
    }

    // Each registration gets the path built from its own directory name and uses up its own echo.
    // So the same report can be dropped for one registration and queued for another that names the
    // directory through a link.
    void ToWatch(int wd, uint32_t event, std::string_view name, Clock::time_point now)
    {
        auto w = watches_.find(wd);
        if (w == watches_.end()) return;
        for (uint32_t id : w->second)
            if (auto r = regs_.find(id); r != regs_.end()) {
                std::string path = Join(r->second.dir, name);
                if (!IsEcho(r->second, EchoKeyOf(event, path, {}), now)) Queue(r->second, event, std::move(path), {}, now);
            }
    }

    void Rename(const MoveFrom& from, int toWd, std::string_view toName, bool folder, Clock::time_point now)
    {
        const uint32_t event = folder ? SHCNE_RENAMEFOLDER : SHCNE_RENAMEITEM;
        auto wf = watches_.find(from.wd);
        auto wt = watches_.find(toWd);
        // One side's watch ended between the two halves: what is left is a removal or a creation.
        if (wt == watches_.end()) {
            ToWatch(from.wd, folder ? SHCNE_RMDIR : SHCNE_DELETE, from.name, now);
            return;
        }
        if (wf == watches_.end()) {
            ToWatch(toWd, folder ? SHCNE_MKDIR : SHCNE_CREATE, toName, now);
            return;
        }
        // A directory's registrations may name it by different paths (links): each gets its own.
        const std::string someFromDir = regs_.count(wf->second.front()) ? regs_[wf->second.front()].dir : std::string();
        // The list of a watch is not empty here, because Deregister erases the watch together with
        // its last id. The first registration's name serves the other side, which has no name of
        // its own for this directory.
        const std::string someToDir = regs_.count(wt->second.front()) ? regs_[wt->second.front()].dir : std::string();
        const auto queue = [&](uint32_t id, const std::string& fromDir, const std::string& toDir, RenameSide side) {
            auto r = regs_.find(id);
            if (r == regs_.end()) return;
            // The side a registration watches is named by its own directory, the other by the name
            // passed in. With kBoth both paths use its own, so the empty strings passed for that
            // case are not read.
            const std::string& fromPath = Join(side == RenameSide::kTo ? fromDir : r->second.dir, from.name);
            const std::string& toPath = Join(side == RenameSide::kFrom ? toDir : r->second.dir, toName);
            if (!IsEcho(r->second, EchoKeyOf(event, fromPath, toPath), now)) QueueRename(r->second, event, fromPath, toPath, side, now);
        };
        if (from.wd == toWd) {
            for (uint32_t id : wf->second) queue(id, {}, {}, RenameSide::kBoth);
            return;
        }
        for (uint32_t id : wf->second) queue(id, {}, someToDir, RenameSide::kFrom);
        for (uint32_t id : wt->second) queue(id, someFromDir, {}, RenameSide::kTo);
    }

    // Moves whose other half never came: the entry left for a place nobody watches.
    void ExpireMoves(Clock::time_point now, Clock::time_point& next)
    {
        // Lowers next to the earliest end of a wait, so that Run wakes in time to turn an
        // unmatched half into a removal.
        for (auto it = moves_.begin(); it != moves_.end();) {
            if (it->until > now) {
                next = std::min(next, it->until);
                ++it;
                continue;
            }
            ToWatch(it->wd, it->folder ? SHCNE_RMDIR : SHCNE_DELETE, it->name, now);
            it = moves_.erase(it);
        }
    }

    void MountsChanged(Clock::time_point now)
    {
        bool any = false;
        for (const auto& [id, r] : regs_) any = any || (r.flags & kChangeNotifyDrives);
        // With nobody interested the recorded list is marked stale, and the next registration for
        // drives takes a new one instead of reporting old differences.
        if (!any) {
            haveDrives_ = false;
            return;
        }
        std::vector<std::string> after = CurrentDrives();
        for (const ChangeNotification& n : DiffDrives(drives_, after))
            for (auto& [id, r] : regs_)
                if (r.flags & kChangeNotifyDrives) Queue(r, n.event, n.path, {}, now);
        drives_ = std::move(after);
    }

    // The reader's loop. Each pass settles what is due under the lock, sleeps in poll without it,
    // then handles what arrived; the notifications this queues are posted at the start of the next
    // pass.
    void Run()
    {
        // Aligned because HandleEvents reads inotify_event structures straight from these bytes.
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            int timeout = -1;
            bool held;
            {
                std::lock_guard lock(m_);
                if (stopped_) return;
                const auto now = Clock::now();
                auto next = Clock::time_point::max();
                ExpireMoves(now, next);  // first: the removals they become are due at once
                next = std::min(next, FlushLocked(now));
                if (next != Clock::time_point::max()) {
                    // Rounded up: with 0.4 ms left it waits 1 ms. Rounding down would give 0 and
                    // make the loop spin until the time is reached.
                    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
                    timeout = static_cast<int>(std::clamp<long long>(wait, 0, INT_MAX));
                }
                held = held_;
                // Tells HoldReader that the hold is in force: at this point no read is under way,
                // and the poll below leaves inotify out.
                if (held && !heldSeen_) {
                    heldSeen_ = true;
                    heldChanged_.notify_all();
                }
            }
            // poll ignores entries with a negative descriptor, which is how a hold switches
            // inotify off.
            pollfd fds[3] = {{wake_, POLLIN, 0}, {held ? -1 : inotify_, POLLIN, 0}, {mounts_, POLLPRI, 0}};
            const int n = ::poll(fds, 3, timeout);
            if (n < 0 && errno != EINTR) return;
            if (fds[0].revents & POLLIN) {
                uint64_t count;
                // Reading resets the counter to 0; otherwise the next poll would return at once.
                [[maybe_unused]] const ssize_t r = ::read(wake_, &count, sizeof count);
            }
            if (fds[1].revents & POLLIN) {
                for (;;) {
                    const ssize_t got = ::read(inotify_, buffer, sizeof buffer);
                    // The descriptor does not block, so an empty queue ends the loop with EAGAIN.
                    if (got <= 0) break;
                    // Taken anew for each buffer, so other threads get their turn during a long
                    // burst.
                    std::lock_guard lock(m_);
                    HandleEvents(buffer, got, Clock::now());
                    // A hold that began meanwhile ends the reading after this buffer; the rest
                    // stays in the kernel until the hold is lifted.
                    if (held_) break;
                }
            }
            // The kernel signals a changed mount table by these flags, so nothing has to be read
            // from the descriptor.
            if (fds[2].revents & (POLLPRI | POLLERR)) {
                std::lock_guard lock(m_);
                MountsChanged(Clock::now());
            }
        }
    }

    std::mutex m_;
    std::thread thread_;
    bool stopped_ = false;
    bool held_ = false;
    bool heldSeen_ = false;
    std::condition_variable heldChanged_;
    int inotify_ = -1;
    int wake_ = -1;
    int mounts_ = -1;
    uint32_t nextId_ = 1;
    uint64_t nextTicket_ = 1;
    std::unordered_map<uint32_t, Registration> regs_;
    std::unordered_map<int, std::vector<uint32_t>> watches_;  // kernel watch -> registrations
    // Kept between reads, since the two halves of a move may arrive in different buffers.
    std::vector<MoveFrom> moves_;
    // Meaningful only while haveDrives_ is true.
    std::vector<std::string> drives_;
    bool haveDrives_ = false;
};

}  // namespace

int AddChangeListener(ChangeListener listener)
{
    std::lock_guard<std::mutex> guard(g_listenerLock);
    const int id = g_nextListenerId++;
    g_listeners.emplace_back(id, std::make_shared<ChangeListener>(std::move(listener)));
    return id;
}

// An unknown id changes nothing.
void RemoveChangeListener(int id)
{
    std::lock_guard<std::mutex> guard(g_listenerLock);
    std::erase_if(g_listeners, [id](const auto& e) { return e.first == id; });
}

// The listeners run first, on the caller's thread and with neither lock held, so they may call
// back into these functions.
void AnnounceChange(uint32_t event, const std::string& path, const std::string& newPath)
{
    TellListeners(event, path, newPath);
    Service::Get().Announce(event, path, newPath);
}

uint32_t ChangeNotifyRegister(WindowHandle window, UINT msg, const std::string& directory, uint32_t eventMask,
                              uint32_t flags)
{
    return Service::Get().Register(window, msg, directory, eventMask, flags);
}

bool ChangeNotifyDeregister(uint32_t id) { return Service::Get().Deregister(id); }

bool ChangeNotifyTake(uint32_t id, WPARAM ticket, ChangeNotification& out) { return Service::Get().Take(id, ticket, out); }

void ChangeNotifyRequestUpdateDir(uint32_t id) { Service::Get().RequestUpdateDir(id); }

bool ChangeNotifyIsWatching(uint32_t id) { return Service::Get().IsWatching(id); }

size_t ChangeNotifyWatchCount() { return Service::Get().WatchCount(); }

void ChangeNotifyHoldReader(bool hold) { Service::Get().HoldReader(hold); }

// With "/" and "/media/a" before and "/" and "/media/b" after, the result is the removal of
// "/media/a" followed by the addition of "/media/b". Removals come first, and the order of the
// lists does not matter for what counts as changed.
std::vector<ChangeNotification> DiffDrives(const std::vector<std::string>& before, const std::vector<std::string>& after)
{
    std::vector<ChangeNotification> out;
    for (const std::string& m : before)
        if (std::find(after.begin(), after.end(), m) == after.end()) out.push_back({SHCNE_DRIVEREMOVED, m, {}});
    for (const std::string& m : after)
        if (std::find(before.begin(), before.end(), m) == before.end()) out.push_back({SHCNE_DRIVEADD, m, {}});
    return out;
}

}  // namespace platform
