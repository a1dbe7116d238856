#pragma once
// Runs the single-instance stand-in (twk_instance_helper, built beside the test programs) under a
// name of the test's choosing: the file is copied, since a process's name is its executable's.

#include <QProcess>

#include <filesystem>
#include <memory>
#include <string>

#include "support/test_util.h"

namespace twk_test {

// bin/ of the build: the folder of the running test program.
std::filesystem::path BinFolder();

// Copies the helper to folder/name and returns the copy's path.
std::filesystem::path CopyHelper(const std::filesystem::path& folder, const std::string& name);

// Starts program with args and waits until it printed a line starting with "ready" (true) or
// ended / timed out (false).
bool StartUntilReady(QProcess& process, const std::filesystem::path& program, const QStringList& args);

}  // namespace twk_test
