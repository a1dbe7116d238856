/*
 * Settles the working directory first, then tries the programs in order until one starts; without
 * HOME, an empty folder becomes "/".
 */
#include "platform/shell/terminal.h"

#include "platform/process/process.h"

#include <cstdlib>

namespace platform::shell {

bool OpenTerminal(const std::string& folder)
{
    std::string where = folder;
    if (where.empty()) {
        const char* home = std::getenv("HOME");
        where = home ? home : "/";
    }
    if (process::StartDetached("x-terminal-emulator", {}, where)) return true;
    const char* chosen = std::getenv("TERMINAL");
    // An unset or empty variable gives false.
    return chosen && *chosen && process::StartDetached(chosen, {}, where);
}

}  // namespace platform::shell
