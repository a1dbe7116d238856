#pragma once
// The user's folders as the freedesktop base-directory and user-dirs conventions name them.
// Everything is read from the environment on each call, so tests may point HOME and XDG_* at a
// temporary folder.

#include <optional>
#include <string>

namespace platform::shell {

std::string HomeDir();     // $HOME, else the password database's home
std::string ConfigHome();  // $XDG_CONFIG_HOME, else ~/.config
std::string DataHome();    // $XDG_DATA_HOME, else ~/.local/share
std::string CacheHome();   // $XDG_CACHE_HOME, else ~/.cache

enum class UserDir { Desktop,
                     Documents,
                     Download,
                     Music,
                     Pictures,
                     PublicShare,
                     Templates,
                     Videos };

// The folder from $XDG_CONFIG_HOME/user-dirs.dirs, else ~/<English default name>; nothing when the
// folder does not exist or is configured as the home folder itself (which means "disabled").
std::optional<std::string> UserDirPath(UserDir dir);

}  // namespace platform::shell
