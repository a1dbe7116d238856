#pragma once
// The desktop's terminal, started in a folder: Debian's x-terminal-emulator (the alternatives
// system's choice), else the program $TERMINAL names. Started by argument vector, never through a
// shell; the folder is the working directory, never part of a command text.

#include <string>

namespace platform::shell {

// False when no terminal could be started. An empty folder starts it in the home folder.
bool OpenTerminal(const std::string& folder);

}  // namespace platform::shell
