#pragma once
// SIGTERM and SIGINT (a session logout, a service stop, Ctrl+C) as a request to quit that the event
// loop picks up: the handler only writes a byte into a pipe whose read end the loop watches.

namespace platform::process {

// Installs the handlers; false when that failed. Meant as the first call of the program, so that a
// signal arriving during start-up waits in the pipe instead of killing the program half-started.
bool InstallQuitSignals();
// The read end to watch; -1 before a successful install.
int QuitSignalFd();
// Takes what arrived out of the pipe (after the loop saw it readable).
void DrainQuitSignals();

}  // namespace platform::process
