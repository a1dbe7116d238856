#pragma once
// File-system change notification: the shell's change notification on Linux.
//
// Two sources feed one bus. The kernel (inotify, one instance read by one thread of ours) reports
// what any process does in a registered directory; the program announces its own operations
// (AnnounceChange) as it makes them, so they arrive even where the kernel cannot watch. The mount
// table (polled for the kernel's change signal and diffed) gives drive arrivals and removals.
//
// A registration watches one directory, not recursively, and receives only the events of that
// directory: an entry created, deleted, renamed or updated in it, and a request to read the whole
// directory again. Each notification is posted to the registration's window with the registration's
// own message number; wParam is a ticket and lParam the event code. The receiver takes the
// notification's paths with ChangeNotifyTake, which answers only the registration the ticket belongs
// to, so two registrations on one window never see each other's notifications.
//
// Coalescing, never dropping: a repeat of a pending identical notification replaces it and moves it
// to the end (trailing edge), so the last state of a burst is always delivered. Updates of an entry
// wait for kUpdateQuiet of quiet (at most kUpdateMaxDelay), so a file being written reaches its
// final size once it is closed and shows progress while written. Registrations made with
// kChangeNotifyCreatesAsUpdateDir receive creations (and entries moved in) as one update-directory
// after kUpdateDirQuiet of quiet. A kernel queue overflow becomes one update-directory for every
// registration.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window/window.h"

namespace platform {

// Event numbers as the design names them.
inline constexpr uint32_t SHCNE_RENAMEITEM = 0x00000001;
inline constexpr uint32_t SHCNE_CREATE = 0x00000002;
inline constexpr uint32_t SHCNE_DELETE = 0x00000004;
inline constexpr uint32_t SHCNE_MKDIR = 0x00000008;
inline constexpr uint32_t SHCNE_RMDIR = 0x00000010;
inline constexpr uint32_t SHCNE_MEDIAINSERTED = 0x00000020;
inline constexpr uint32_t SHCNE_MEDIAREMOVED = 0x00000040;
inline constexpr uint32_t SHCNE_DRIVEREMOVED = 0x00000080;
inline constexpr uint32_t SHCNE_DRIVEADD = 0x00000100;
inline constexpr uint32_t SHCNE_UPDATEDIR = 0x00001000;
inline constexpr uint32_t SHCNE_UPDATEITEM = 0x00002000;
inline constexpr uint32_t SHCNE_RENAMEFOLDER = 0x00020000;

// path and newPath are bytes; newPath is empty for events with one path.
using ChangeListener = std::function<void(uint32_t event, const std::string& path, const std::string& newPath)>;

// Returns an id for RemoveChangeListener. Listeners are called on the announcing thread, outside
// the registry's lock, in registration order. They hear only the program's own announcements.
int AddChangeListener(ChangeListener listener);
void RemoveChangeListener(int id);
// Tells the listeners and the registrations of the directory that holds path (for a rename also of
// the one that holds newPath; for SHCNE_UPDATEDIR the registrations of path itself; for drive
// events those made with kChangeNotifyDrives). Any thread.
void AnnounceChange(uint32_t event, const std::string& path, const std::string& newPath = {});

// ---- registrations

// Registration flags.
inline constexpr uint32_t kChangeNotifyCreatesAsUpdateDir = 1;  // see the header comment
inline constexpr uint32_t kChangeNotifyDrives = 2;              // drive events from the mount table

// Coalescing delays.
inline constexpr int kUpdateQuietMs = 100;
inline constexpr int kUpdateMaxDelayMs = 1000;
inline constexpr int kUpdateDirQuietMs = 200;
inline constexpr int kUpdateDirMaxDelayMs = 3000;

struct ChangeNotification {
    uint32_t event = 0;
    std::string path;     // the entry (for SHCNE_UPDATEDIR the directory, for drives the mount point)
    std::string newPath;  // renames only
    // Update-directory after the kernel's queue overflowed: removals may have been lost too, so
    // held entries can be gone.
    bool eventsLost = false;
};

// Registers the directory (bytes, absolute; empty for a registration of drive events only) for
// the events of eventMask (SHCNE_ bits). Notifications are posted to the window as message msg.
// Answers the registration id, never 0; 0 when the directory cannot be watched and is not empty
// (the program's own announcements still reach a registration whose kernel watch failed: only a
// bad argument fails). Any thread.
uint32_t ChangeNotifyRegister(WindowHandle window, UINT msg, const std::string& directory, uint32_t eventMask,
                              uint32_t flags = 0);
// Ends the registration: its kernel watch is released when no other registration shares it, and
// its pending and untaken notifications are dropped. False for an unknown id.
bool ChangeNotifyDeregister(uint32_t id);
// Takes the notification of a posted message (wParam) when it belongs to the registration; false
// for another registration's ticket, one already taken, or an ended registration.
bool ChangeNotifyTake(uint32_t id, WPARAM ticket, ChangeNotification& out);
// Queues one update-directory for the registration, coalesced like creations (trailing edge).
void ChangeNotifyRequestUpdateDir(uint32_t id);
// Whether the registration has a live kernel watch (false after the directory went away).
bool ChangeNotifyIsWatching(uint32_t id);
// Kernel watches the service holds (one per watched directory, shared by its registrations).
size_t ChangeNotifyWatchCount();
// Test seam: while held, the kernel's queue is not read (so it can overflow).
void ChangeNotifyHoldReader(bool hold);

// ---- drives

// The drive events that turn one mount list into the other: SHCNE_DRIVEREMOVED for each mount point
// of before missing in after, then SHCNE_DRIVEADD for each one new in after (table order).
std::vector<ChangeNotification> DiffDrives(const std::vector<std::string>& before, const std::vector<std::string>& after);

}  // namespace platform
