#pragma once
// Processes from /proc, and starting programs by argument vector (never through a shell).

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::process {

// The ids of the running processes, ascending.
std::vector<uint32_t> ListProcessIds();
// The full path of a process's executable; nothing when the process has ended or belongs to
// another user (the kernel denies reading its link).
std::optional<std::string> ExecutablePath(uint32_t pid);
uint32_t CurrentProcessId();

// Starts a program detached; arguments are passed as they are, one by one. False when it could
// not be started.
bool StartDetached(const std::string& program, const std::vector<std::string>& args,
                   const std::string& workingDir = {}, int64_t* pid = nullptr);

}  // namespace platform::process
