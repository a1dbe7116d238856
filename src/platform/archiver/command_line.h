#pragma once
// The command lines the archiver modules accept, taken apart into an argument vector and then into
// one structured request. Nothing here runs a process or a shell: the request goes to archive_io.
//
// Quoting: an argument that starts with a double quote runs to the next double quote, which must end
// the argument; there is no escape character (a backslash is an ordinary name character). A quote in
// any other place makes the line malformed, so a name can never break out of its quotes and add
// switches.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::archiver {

struct CommandArg {
    std::string text;
    bool quoted = false;  // a quoted argument is never a switch
    bool operator==(const CommandArg&) const = default;
};

// Splits a command line at blanks; nullopt for a malformed line.
std::optional<std::vector<CommandArg>> SplitCommandLine(std::string_view line);

struct ArchiverCommand {
    enum class Mode { None,
                      Extract,
                      Add } mode = Mode::None;
    bool keepFolders = true;  // false: flat extraction (e, -e, -j, --use-directory=0)
    bool quiet = false;
    std::string type;      // "-t<type>" of an add
    bool gzip = false;     // -z
    bool bzip2 = false;    // -B
    bool store = false;    // -mx=0, -jm0, -ms
    std::string password;  // -p<password>
    std::string archive;
    std::string outDir;
    std::vector<std::string> files;      // entry patterns (extract) or source paths (add)
    std::vector<std::string> listFiles;  // @listfile arguments of an add, read by the caller
};

// Parses the argument vector; nullopt for an unknown switch or a missing archive. In an extraction
// every non-switch argument is a name, "@..." included.
std::optional<ArchiverCommand> ParseArchiverCommand(const std::vector<CommandArg>& args);

// The paths of a list file: one per line (LF or CR LF), each optionally in double quotes.
std::vector<std::string> ParseListFile(std::string_view content);

}  // namespace platform::archiver
