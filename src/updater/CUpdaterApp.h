#pragma once
// The updater's start: its command line, its settings, the lock that says an updater runs, and the
// three stages of its own update before the dialog.
//
// Stage 1 (a normal start): when the update information names an updater whose digest differs from
// this program's, the new one is downloaded into a private work folder, verified, and started with
// /U; this copy ends. Stage 2 (/U, running from the work folder): waits until the old updater has
// ended, puts itself in place in the install folder (whole or not at all) and starts it with /R.
// Stage 3 (/R): removes the work copy and its folder, then shows the dialog.

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QStringList>

#include "updater/UpdaterSettings.h"

namespace libtwk_xml {
class XmlTag;
}

namespace updater {

// The switches, each judged by its first letter after "/" or "-", upper case only, its value glued
// to the letter; a value in double quotes loses them. Anything else has no effect.
struct UpdaterCommandLineInfo {
    bool secondStage = false;     // /U
    bool restartCleanup = false;  // /R
    std::u16string folder;        // /D
    std::u16string tempFile;      // /T

    void ParseParam(std::u16string_view argument);
    // Every argument after the program's name.
    static UpdaterCommandLineInfo Parse(const QStringList& arguments);
};

inline constexpr char kUpdaterMutexName[] = "Twk.Updater.FOA3mf3rj0i3";

class CUpdaterApp {
public:
    struct Seams {
        // Starts a program by argument vector in a working folder; false when it did not start.
        std::function<bool(const std::string& program, const std::vector<std::string>& args, const std::string& cwd)> start;
        // The running program's own file (default: /proc/self/exe).
        std::string selfPath;
        // Shows the dialog; its result is the exit code.
        std::function<int(CUpdaterApp&)> showDialog;
        std::chrono::milliseconds pollInterval{1000};
        // How long stage 2 waits for the old updater to end before it goes on anyway.
        std::chrono::milliseconds updaterWaitBound{120000};
    };

    CUpdaterApp();
    explicit CUpdaterApp(Seams seams);

    // The whole start; the exit code.
    int InitInstance(const QStringList& arguments);

    // Stage 1; true when a new updater was started (this one then ends). The first form fetches the
    // update information itself; the second works on what the dialog's check fetched, so a run asks
    // the server for it once. cancel ends its download early.
    bool SelfUpdate();
    bool SelfUpdate(const libtwk_xml::XmlTag* updateInfo, const std::atomic<bool>* cancel);
    // Whether this run makes the self-update check (a restart clean-up does not).
    bool SelfUpdatePending() const { return !commandLine_.secondStage && !commandLine_.restartCleanup; }
    // Removes what a killed updater left (see RemoveLeftovers) when no other updater runs.
    void RemoveLeftoversOfKilledRuns() const;
    // Stage 2.
    void FinishSelfUpdate();
    // Stage 3's clean-up of the work copy.
    void RemoveTemporaryUpdater();

    // The /D folder, else the running program's folder; never with a trailing "/".
    std::u16string GetInstallFolder() const;
    // install folder / "Application" when that is set and the file exists; else empty.
    std::u16string GetMainProgramPath() const;
    const UpdaterSettings& Settings() const { return settings_; }
    const UpdaterCommandLineInfo& CommandLine() const { return commandLine_; }
    void SetCommandLine(const UpdaterCommandLineInfo& info) { commandLine_ = info; }
    void LoadSettings();
    const Seams& GetSeams() const { return seams_; }

    // Waits while another process holds the updater lock, polling at the seams' interval, at most
    // bound; false when it was still held then.
    bool WaitForMutexRelease(std::chrono::milliseconds bound) const;

private:
    std::string SelfName() const;

    Seams seams_;
    UpdaterCommandLineInfo commandLine_;
    UpdaterSettings settings_;
};

}  // namespace updater
