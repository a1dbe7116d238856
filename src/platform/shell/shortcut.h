#pragma once
// Shortcuts are symbolic links (the shortcut file keeps its design name, ".lnk" included).

#include <optional>
#include <string>

namespace platform::shell {

// Creates a link at file pointing to target; never replaces an existing file.
bool CreateShortcut(const std::string& target, const std::string& file);
// The stored target as written, without following it (a removed target still resolves). A
// freedesktop ".desktop" file of Type=Link gives its URL (a file: URL as a path).
std::optional<std::string> ResolveShortcut(const std::string& file);

}  // namespace platform::shell
