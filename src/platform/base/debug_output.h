#pragma once
// Debugger output: a line for whoever watches the program's diagnostics. Written to standard error
// when the environment variable TWK_DEBUG is set to a non-empty value, and dropped otherwise, as such
// output is invisible on the desktop unless someone listens for it.

#include <string_view>

namespace platform {

// Writes the text (UTF-8) as it is; callers end their lines themselves.
void DebugOutput(std::string_view text);
bool DebugOutputEnabled();

}  // namespace platform
