/*
 * Turns SIGTERM and SIGINT into bytes in a pipe: InstallQuitSignals creates it before setting the
 * handler, and DrainQuitSignals empties it through the end that QuitSignalFd gives out.
 */
#include "platform/process/quit_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace platform::process {

namespace {

int g_signalPipe[2] = {-1, -1};

// Only async-signal-safe work here.
void OnQuitSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

}  // namespace

bool InstallQuitSignals()
{
    // A repeated call keeps the existing pipe. O_NONBLOCK stops a full pipe from blocking the
    // handler and lets draining end.
    if (g_signalPipe[0] < 0 && ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}

int QuitSignalFd() { return g_signalPipe[0]; }

void DrainQuitSignals()
{
    char buf[16];
    while (g_signalPipe[0] >= 0 && ::read(g_signalPipe[0], buf, sizeof buf) > 0) {
    }
}

}  // namespace platform::process
