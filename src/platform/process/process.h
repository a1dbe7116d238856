#pragma once
// Processes from /proc, and starting programs by argument vector (never through a shell).

#include <sys/types.h>

#include <chrono>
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
// The user who started the program, and the user whose rights it acts with (the same unless the
// program was installed to run as someone else).
uint32_t CurrentUserId();
uint32_t EffectiveUserId();

// Lowers the address space the process may take to at most bytes, the hard limit too (so no
// library may raise it again); a limit that is already lower stays. False when the system refuses.
bool LowerAddressSpaceLimit(uint64_t bytes);

// The most bytes the arguments and environment of a started program may take together (each
// string with its terminating NUL), less the room this process's own environment takes.
size_t ArgumentSpace();

// Starts a program detached; arguments are passed as they are, one by one. False when it could
// not be started.
bool StartDetached(const std::string& program, const std::vector<std::string>& args,
                   const std::string& workingDir = {}, int64_t* pid = nullptr);

// How a program run by RunAndWait ended.
struct RunResult {
    enum class Outcome {
        kNotStarted,  // `error` holds the errno of the failed start
        kExited,      // `exitCode` holds its exit status
        kSignalled,   // ended by a signal it did not choose (`signal`)
        kTimedOut,    // still running at the time-out: it and its process group were killed and reaped
    };
    Outcome outcome = Outcome::kNotStarted;
    int error = 0;
    int exitCode = 0;
    int signal = 0;
};

// Runs program with args (behind the program name, passed one by one: no shell ever sees them) and
// waits for it up to timeout. The program gets /dev/null as standard input, output and error, no
// other descriptor of ours, default signal handling and a process group of its own, so that a
// program still running at the time-out is killed with everything it started and never left behind
// as an orphan or a zombie. Blocks the calling thread.
RunResult RunAndWait(const std::string& program, const std::vector<std::string>& args, std::chrono::milliseconds timeout);

}  // namespace platform::process
