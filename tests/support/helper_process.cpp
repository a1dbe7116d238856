/*
 * Copies an executable from the running test's own folder under a chosen name, and starts
 * programs, blocking until their first output line.
 */
#include "support/helper_process.h"

#include <unistd.h>

namespace twk_test {

std::filesystem::path BinFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

std::filesystem::path CopyHelper(const std::filesystem::path& folder, const std::string& name)
{
    const auto target = folder / name;
    std::filesystem::copy_file(BinFolder() / "twk_instance_helper", target,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(target, std::filesystem::perms::owner_all);
    return target;
}

bool StartUntilReady(QProcess& process, const std::filesystem::path& program, const QStringList& args)
{
    process.start(QString::fromStdString(program.string()), args);
    if (!process.waitForStarted(5000)) return false;
    while (process.state() == QProcess::Running) {
        // The first complete line decides: "ready 5" gives true, any other text false, even if
        // "ready" follows.
        if (process.canReadLine()) return process.readLine().startsWith("ready");
        // Without an event loop, this wait is what takes in output and notices an exit.
        process.waitForReadyRead(100);
    }
    return false;
}

}  // namespace twk_test
