/*
 * Finds out whether the main program runs and gets it to close before its files are replaced.
 * CloseMainProgram goes by two signs, the held instance lock and a process found by
 * MainProgramRunning, and either one alone counts as running. It asks once, then polls until both
 * signs are gone, the time is up or the caller cancels.
 */
#include "updater/MainProgram.h"

#include <QString>

#include <optional>
#include <thread>

#include "platform/fs/path_parts.h"
#include "platform/process/instance.h"
#include "platform/process/process.h"
#include "platform/text/utf.h"
#include "updater/UpdaterLog.h"

namespace updater {

bool MainProgramRunning(const std::u16string& application, const std::u16string& installFolder)
{
    const QString wanted = QString::fromStdU16String(application);
    // Process paths are compared as text, so the folder is resolved first; one reached through a
    // link would not match otherwise. If resolving fails, the given path is used.
    std::string folder = platform::ResolvedPath(platform::Utf16ToUtf8(installFolder));
    if (folder.empty()) folder = platform::Utf16ToUtf8(installFolder);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const uint32_t self = platform::process::CurrentProcessId();
    for (uint32_t pid : platform::process::ListProcessIds()) {
        if (pid == self) continue;
        const std::optional<std::string> exe = platform::process::ExecutablePath(pid);
        // A process whose program path cannot be read is passed over and so counts as not running.
        if (!exe) continue;
        const size_t slash = exe->rfind('/');
        // The folder part leaves out its slash, except at the root: "/app" has its slash at 0 and
        // must compare as "/", one character.
        if (slash == std::string::npos || std::string_view(exe->data(), slash == 0 ? 1 : slash) != folder) continue;
        std::string name = exe->substr(slash + 1);
        // A replaced program file shows as "name (deleted)" while the old process runs.
        constexpr std::string_view deleted = " (deleted)";
        if (name.size() > deleted.size() && name.ends_with(deleted)) name.resize(name.size() - deleted.size());
        if (QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

CloseOutcome CloseMainProgram(const UpdaterSettings& settings, const std::u16string& installFolder, const CloseWait& wait)
{
    const std::string folder = platform::process::InstanceFolder();
    // An empty setting switches its sign off: no MutexName means no lock to test, no Application
    // means no process to look for.
    const std::string name =
        settings.mutexName.empty() ? std::string() : platform::process::InstanceNameFor(platform::Utf16ToUtf8(settings.mutexName));
    auto lockHeld = [&] { return !name.empty() && platform::process::LockHeld(folder, name); };
    auto alive = [&] { return !settings.application.empty() && MainProgramRunning(settings.application, installFolder); };
    if (!lockHeld() && !alive()) return {};

    const std::string program = platform::Utf16ToUtf8(settings.application.empty() ? settings.mutexName : settings.application);
    auto stillRunning = [&](std::string why) {
        why = program + " が実行中です: " + why;
        Log(why);
        return CloseOutcome{CloseResult::StillRunning, why};
    };
    // Something runs, but the request needs both the instance name and a title, so this ends
    // without asking.
    if (name.empty() || settings.title.empty()) return stillRunning("終了を依頼できません (Title か MutexName が設定されていません)");
    const std::optional<uint8_t> answer =
        platform::process::AskInstance(platform::process::InstanceSocketPath(folder, name),
                                       platform::process::kInstanceCloseRequest, settings.title, wait.ask);
    if (!answer) return stillRunning("終了の依頼に応答しません");
    if (answer != platform::process::kAnswerClosing)
        return stillRunning("タイトルに \"" + platform::Utf16ToUtf8(settings.title) + "\" を含むウィンドウがありません");
    const auto deadline = std::chrono::steady_clock::now() + wait.bound;
    // The lock and the process may go at different moments, so both are awaited. The state is
    // tested before the deadline, so a program that ended during the last sleep still counts as
    // closed. A cancel is noticed after at most one poll, 1 second by default.
    while (lockHeld() || alive()) {
        if (wait.cancel && wait.cancel->load()) return stillRunning("中止しました");
        if (std::chrono::steady_clock::now() >= deadline) return stillRunning("時間内に終了しませんでした");
        std::this_thread::sleep_for(wait.poll);
    }
    return {CloseResult::Closed, {}};
}

}  // namespace updater
