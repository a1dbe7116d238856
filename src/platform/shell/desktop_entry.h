#pragma once
// Desktop entries as the freedesktop Desktop Entry and MIME-applications specifications describe
// them: the applications installed for the user and the system, which MIME types they open, and
// their Exec lines turned into argument vectors.
//
// Nothing here goes through a shell. An Exec line is split into words by the Desktop Entry format's
// quoting rules first; field codes are expanded inside the words afterwards, and each file given
// becomes exactly one argument whatever characters its name holds.
//
// Everything is read from the environment (XDG_DATA_HOME, XDG_DATA_DIRS, XDG_CONFIG_HOME) on each
// call, so tests may point them at a temporary folder.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::shell {

struct DesktopEntry {
    std::string id;       // desktop-file id: the path below "applications" with "/" as "-"
    std::string file;     // the file it was read from
    std::string type;     // "Application", "Link", "Directory"
    std::u16string name;  // Name, in the user's language when the entry has it
    std::string exec;     // Exec with the value escapes undone (the quoting of its words stays)
    std::string tryExec;
    std::string icon;
    std::string path;  // Path: the working directory the program wants
    std::string url;   // URL of a Link entry
    std::vector<std::string> mimeTypes;
    bool noDisplay = false;
    bool hidden = false;  // the entry counts as deleted
    bool terminal = false;
};

// The [Desktop Entry] group of a file; nothing when the file has no such group or cannot be read.
std::optional<DesktopEntry> ReadDesktopEntry(const std::string& file, const std::string& id = {});

// The words of an Exec value: blanks separate words outside double quotes; inside them a backslash
// takes the next character ("\"", "\`", "\$", "\\") literally. Nothing for an unterminated quote or
// an empty line.
std::optional<std::vector<std::string>> SplitExec(std::string_view exec);

// The command lines (program first) that open the files (absolute paths) with the entry: one line
// for %F and %U, or when the line takes no file; one line per file for %f and %u. %u and %U give
// file URLs; %i gives "--icon" and the icon when the entry has one; %c the name; %k the entry's
// file; "%%" a "%"; deprecated and unknown codes vanish. Empty for a malformed Exec.
std::vector<std::vector<std::string>> ExpandExec(const DesktopEntry& entry, const std::vector<std::string>& files);

// The folders searched for entries, most important first: $XDG_DATA_HOME/applications, then
// "applications" below each of $XDG_DATA_DIRS (default /usr/local/share:/usr/share).
std::vector<std::string> ApplicationFolders();

// The applications that open the MIME type (or a type it is a kind of), each once: the user's and
// the system's defaults (mimeapps.list) first, then added associations, then the entries that list
// the exact type, then those that list a parent type, each group by name. Hidden entries, entries
// without Exec, those whose TryExec program is missing and removed associations are left out.
std::vector<DesktopEntry> ApplicationsForMimeType(const std::string& mimeType);

// Starts the entry with the files (its Path, else workingDir, as working directory); false when
// the Exec line is malformed or a command line did not start.
bool LaunchDesktopEntry(const DesktopEntry& entry, const std::vector<std::string>& files,
                        const std::string& workingDir = {});

}  // namespace platform::shell
