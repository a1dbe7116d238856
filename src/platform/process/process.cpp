/*
 * Answers questions about processes through /proc and system calls, and starts programs either
 * detached through QProcess or supervised through posix_spawn. RunAndWait is the supervised path:
 * it spawns the child, lets WaitForEnd watch it without collecting its status, kills the group if
 * the deadline passed, and only then calls Reap. That order matters, because an unreaped child
 * keeps its process id reserved. Ended turns the collected status into a RunResult. The functions
 * share no state of their own.
 */
#include "platform/process/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include <QFile>
#include <QProcess>
#include <QStringList>

#include <algorithm>

namespace platform::process {

std::vector<uint32_t> ListProcessIds()
{
    std::vector<uint32_t> ids;
    DIR* d = ::opendir("/proc");
    if (!d) return ids;
    while (const dirent* e = ::readdir(d)) {
        const char* n = e->d_name;
        // Entries of /proc named with digits alone are processes; the rest, such as "self" or
        // "meminfo", is skipped.
        if (!*n || !std::all_of(n, n + std::char_traits<char>::length(n), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const unsigned long v = std::strtoul(n, nullptr, 10);
        if (v > 0 && v <= UINT32_MAX) ids.push_back(static_cast<uint32_t>(v));
    }
    ::closedir(d);
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::optional<std::string> ExecutablePath(uint32_t pid)
{
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    std::string buf(4096, '\0');
    const ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
    // readlink cuts a long target silently, so a completely filled buffer counts as failure: 4095
    // bytes is the longest path accepted.
    if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return std::nullopt;
    buf.resize(static_cast<size_t>(n));
    // A replaced or deleted executable is shown by the kernel with this mark.
    constexpr std::string_view deleted = " (deleted)";
    if (buf.size() > deleted.size() && buf.compare(buf.size() - deleted.size(), deleted.size(), deleted) == 0)
        buf.resize(buf.size() - deleted.size());
    return buf;
}

uint32_t CurrentProcessId() { return static_cast<uint32_t>(::getpid()); }

uint32_t CurrentUserId() { return ::getuid(); }
uint32_t EffectiveUserId() { return ::geteuid(); }

bool LowerAddressSpaceLimit(uint64_t bytes)
{
    rlimit now{};
    if (::getrlimit(RLIMIT_AS, &now) != 0) return false;
    const rlim_t want = bytes >= RLIM_INFINITY ? RLIM_INFINITY : static_cast<rlim_t>(bytes);
    // Each limit is lowered separately. With a soft limit of 2 GiB, no hard limit and a request
    // for 4 GiB, the result is 2 GiB soft and 4 GiB hard.
    rlimit lowered{std::min(want, now.rlim_cur), std::min(want, now.rlim_max)};
    return ::setrlimit(RLIMIT_AS, &lowered) == 0;
}

size_t ArgumentSpace()
{
    long limit = ::sysconf(_SC_ARG_MAX);
    if (limit <= 0) limit = 128 * 1024;  // the least the system guarantees
    size_t environment = 0;
    // Each variable costs its text, the NUL and one pointer in the environment array.
    for (char** e = environ; e && *e; ++e) environment += std::strlen(*e) + 1 + sizeof(char*);
    const size_t total = static_cast<size_t>(limit);
    // The pointers to the arguments count against the limit too: a quarter is kept for them.
    const size_t room = total > environment ? total - environment : 0;
    // With a limit of 2097152 and an environment of 4096 bytes, room is 2093056 and 1569792 is
    // returned.
    return room - room / 4;
}

bool StartDetached(const std::string& program, const std::vector<std::string>& args, const std::string& workingDir,
                   int64_t* pid)
{
    // decodeName turns the raw bytes into the QString form that QProcess encodes back for the
    // system.
    QStringList list;
    for (const std::string& a : args) list.push_back(QFile::decodeName(QByteArray::fromStdString(a)));
    qint64 started = 0;
    const bool ok = QProcess::startDetached(QFile::decodeName(QByteArray::fromStdString(program)), list,
                                            QFile::decodeName(QByteArray::fromStdString(workingDir)), &started);
    if (ok && pid) *pid = started;
    return ok;
}

namespace {

using SteadyClock = std::chrono::steady_clock;

RunResult Ended(int status)
{
    RunResult r;
    if (WIFEXITED(status)) {
        r.outcome = RunResult::Outcome::kExited;
        r.exitCode = WEXITSTATUS(status);
    } else {
        r.outcome = RunResult::Outcome::kSignalled;
        // Signal 0 means that the status named no signal.
        r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return r;
}

// Reaps pid; false when it was already reaped elsewhere (nothing to report but its end).
bool Reap(pid_t pid, int& status)
{
    for (;;) {
        if (::waitpid(pid, &status, 0) == pid) return true;
        // An interrupted wait is repeated; any other error means there is no such child left to
        // collect.
        if (errno != EINTR) return false;
    }
}

// Waits until pid has ended or the deadline passed; true when it ended (not yet reaped).
bool WaitForEnd(pid_t pid, SteadyClock::time_point deadline)
{
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        bool ended = false;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
            pollfd p{pidfd, POLLIN, 0};
            // The clamp at zero matters: a negative time-out would make poll wait without end. A
            // wait too long for an int is cut and continued by the loop.
            const int n = ::poll(&p, 1, static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(left.count(), INT32_MAX))));
            if (n > 0) {
                ended = true;
                break;
            }
            // poll may return slightly early because the remaining time was rounded down to
            // milliseconds, so the clock decides.
            if (n == 0 && SteadyClock::now() >= deadline) break;
            if (n < 0 && errno != EINTR) break;
        }
        ::close(pidfd);
        return ended;
    }
    // A kernel without process descriptors: look now and then.
    for (;;) {
        siginfo_t info{};
        // WNOWAIT leaves the child to be collected by Reap. With WNOHANG the call also succeeds
        // while the child still runs, and si_pid then stays 0.
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            return true;
        if (SteadyClock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

RunResult RunAndWait(const std::string& program, const std::vector<std::string>& args, std::chrono::milliseconds timeout)
{
    RunResult result;
    // The pointers refer to the strings of program and args, which outlive the spawn call.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attr);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // A blocked signal mask and ignored signals survive an exec, so both are reset for the child.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attr, &none);
    ::posix_spawnattr_setsigdefault(&attr, &all);
    ::posix_spawnattr_setpgroup(&attr, 0);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    // posix_spawn does not search PATH, and it returns the error number instead of setting errno.
    const int err = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attr);
    if (err != 0) {
        result.error = err;
        return result;
    }

    const bool ended = WaitForEnd(pid, SteadyClock::now() + timeout);
    if (!ended) {
        // The group first: whatever the program started goes with it.
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    const bool reaped = Reap(pid, status);
    // A program that ends just after the deadline is still reported as timed out, whatever status
    // Reap collected.
    if (!ended) {
        result.outcome = RunResult::Outcome::kTimedOut;
        return result;
    }
    if (!reaped) {
        result.outcome = RunResult::Outcome::kSignalled;
        return result;
    }
    return Ended(status);
}

}  // namespace platform::process
