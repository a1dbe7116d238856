#include "updater/MainProgram.h"

#include <QString>

#include <optional>
#include <thread>

#include "platform/base/debug_output.h"
#include "platform/process/instance.h"
#include "platform/process/process.h"
#include "platform/text/utf.h"

namespace updater {

bool MainProgramRunning(const std::u16string& application)
{
    const QString wanted = QString::fromStdU16String(application);
    const uint32_t self = platform::process::CurrentProcessId();
    for (uint32_t pid : platform::process::ListProcessIds()) {
        if (pid == self) continue;
        const std::optional<std::string> exe = platform::process::ExecutablePath(pid);
        if (!exe) continue;
        std::string name = exe->substr(exe->rfind('/') + 1);
        // A replaced program file shows as "name (deleted)" while the old process runs.
        constexpr std::string_view deleted = " (deleted)";
        if (name.size() > deleted.size() && name.ends_with(deleted)) name.resize(name.size() - deleted.size());
        if (QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

CloseResult CloseMainProgram(const UpdaterSettings& settings, const CloseWait& wait)
{
    if (settings.application.empty() || settings.title.empty() || settings.mutexName.empty()) return CloseResult::NothingToClose;
    if (!MainProgramRunning(settings.application)) return CloseResult::NothingToClose;
    const std::string folder = platform::process::InstanceFolder();
    const std::string name = platform::process::InstanceNameFor(platform::Utf16ToUtf8(settings.mutexName));
    const std::optional<uint8_t> answer =
        platform::process::AskInstance(platform::process::InstanceSocketPath(folder, name),
                                       platform::process::kInstanceCloseRequest, settings.title, std::chrono::milliseconds(5000));
    if (answer != platform::process::kAnswerClosing) return CloseResult::NothingToClose;
    const auto deadline = std::chrono::steady_clock::now() + wait.bound;
    while (platform::process::LockHeld(folder, name)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            platform::DebugOutput("the main program did not close in time\n");
            return CloseResult::StillRunning;
        }
        std::this_thread::sleep_for(wait.poll);
    }
    return CloseResult::Closed;
}

}  // namespace updater
