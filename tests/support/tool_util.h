#pragma once
// Runs Debian command-line tools from tests (archivers, digest and metadata tools) by argument
// vector, never through a shell.

#include <filesystem>
#include <string>
#include <vector>

namespace twk_test {

struct ToolResult {
    int exitCode = -1;  // -1 when the program could not be started or timed out
    std::string out;    // standard output
    std::string err;    // standard error
};

// Runs argv[0] (looked up in PATH) with the rest as arguments, in workDir when given. The time-out
// only guards against a hung tool: on a loaded machine a Perl tool such as exiftool alone can take
// well over 20 s to start and write a file.
ToolResult RunTool(const std::vector<std::string>& argv, const std::filesystem::path& workDir = {},
                   int timeoutMs = 60000);

// True when the program is on PATH.
bool HaveTool(const std::string& name);

}  // namespace twk_test
