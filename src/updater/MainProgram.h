#pragma once
// Closing the running file manager before an installation.
//
// The file manager counts as running while a copy holds its single-instance lock (named after
// "MutexName") or a process of this user runs its program file ("Application"). It is asked through
// its single-instance endpoint to close its main window when that window's title contains "Title";
// it runs its own close handling (it may ask its user first), and the updater then waits, bounded,
// until the lock is gone and no such process is left. A copy that does not confirm the request (it
// is stopped, busy, has no such window, or cannot be asked) or does not end in time still runs:
// the installation then touches nothing.

#include <atomic>
#include <chrono>
#include <string>

#include "updater/UpdaterSettings.h"

namespace updater {

enum class CloseResult {
    NothingToClose,  // no copy runs (or none can be recognised: every setting is empty)
    Closed,          // it ended
    StillRunning,    // it runs on: not asked, no confirmation, not ended in time, or cancelled
};

struct CloseOutcome {
    CloseResult result = CloseResult::NothingToClose;
    std::string reason;  // why it still runs, for the user and the log
};

struct CloseWait {
    std::chrono::milliseconds bound{60000};
    std::chrono::milliseconds poll{1000};
    std::chrono::milliseconds ask{5000};  // how long the close request waits for its answer
    const std::atomic<bool>* cancel = nullptr;
};

// Whether a process of this user runs the program named application (its file name, ignoring
// case) from the install folder, other than this process. A copy started from elsewhere (another
// installation, a build tree) runs files the installation does not replace.
bool MainProgramRunning(const std::u16string& application, const std::u16string& installFolder);

CloseOutcome CloseMainProgram(const UpdaterSettings& settings, const std::u16string& installFolder,
                              const CloseWait& wait = {});

}  // namespace updater
