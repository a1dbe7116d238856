#pragma once
// Closing the running file manager before an installation.
//
// The file manager is found among this user's processes by its program name; it is asked through
// its single-instance endpoint (named after "MutexName") to close its main window when that
// window's title contains "Title". It runs its own close handling (it may ask its user first), and
// the updater then waits, bounded, until its instance lock is gone.

#include <chrono>

#include "updater/UpdaterSettings.h"

namespace updater {

enum class CloseResult {
    NothingToClose,  // a setting is empty, no such process, or no window with that title
    Closed,          // it ended
    StillRunning,    // it was asked but still held its lock when the wait ended
};

struct CloseWait {
    std::chrono::milliseconds bound{60000};
    std::chrono::milliseconds poll{1000};
};

// Whether a process of this user runs the program named application (its file name, ignoring
// case), other than this process.
bool MainProgramRunning(const std::u16string& application);

CloseResult CloseMainProgram(const UpdaterSettings& settings, const CloseWait& wait = {});

}  // namespace updater
