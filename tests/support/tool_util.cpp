/*
 * Runs a program through QProcess, blocking the caller until it ends or times out, and collects
 * its output and exit code.
 */
#include "support/tool_util.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace twk_test {

ToolResult RunTool(const std::vector<std::string>& argv, const std::filesystem::path& workDir, int timeoutMs)
{
    ToolResult r;
    if (argv.empty()) return r;
    QProcess p;
    QStringList args;
    for (size_t i = 1; i < argv.size(); ++i) args << QString::fromStdString(argv[i]);
    if (!workDir.empty()) p.setWorkingDirectory(QString::fromStdString(workDir.string()));
    p.start(QString::fromStdString(argv[0]), args);
    if (!p.waitForStarted(timeoutMs)) return r;
    // Gives the tool end-of-file on standard input, so one that reads it does not wait forever.
    p.closeWriteChannel();
    // The start and the run each get the full time-out.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
        return r;
    }
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    // A crash also gives -1, but with the output kept.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

bool HaveTool(const std::string& name)
{
    return !QStandardPaths::findExecutable(QString::fromStdString(name)).isEmpty();
}

}  // namespace twk_test
