/*
 * Finds the home, config, data and cache folders and the user's named folders, with a fallback for
 * each. The three base folders default to a path under HomeDir(). UserDirPath looks its key up in
 * user-dirs.dirs under ConfigHome(), falls back to a default name under the home folder, and then
 * checks that the folder exists.
 */
#include "platform/shell/xdg.h"

#include "platform/fs/path_kind.h"
#include "platform/fs/path_parts.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string_view>

namespace platform::shell {

namespace {

// Only absolute values count; relative ones are invalid by the base-directory rules.
std::optional<std::string> AbsoluteEnv(const char* name)
{
    const char* v = std::getenv(name);
    // An empty value fails this test as well, so it falls back like an unset one.
    if (v && v[0] == '/') return std::string(v);
    return std::nullopt;
}

struct UserDirName {
    const char* key;
    const char* fallback;
};

// Indexed by the UserDir value, so the rows must keep that enum's order.
constexpr UserDirName kUserDirs[] = {
    {"XDG_DESKTOP_DIR", "Desktop"},
    {"XDG_DOCUMENTS_DIR", "Documents"},
    {"XDG_DOWNLOAD_DIR", "Downloads"},
    {"XDG_MUSIC_DIR", "Music"},
    {"XDG_PICTURES_DIR", "Pictures"},
    {"XDG_PUBLICSHARE_DIR", "Public"},
    {"XDG_TEMPLATES_DIR", "Templates"},
    {"XDG_VIDEOS_DIR", "Videos"},
};

std::string StripSlashes(std::string_view path) { return std::string(WithoutTrailingSlashes(path)); }

// Reads KEY="$HOME/x" or KEY="/abs" from user-dirs.dirs; nothing when the key is absent or the
// value has another shape (the file is shell syntax, but only these two forms are valid).
std::optional<std::string> ReadUserDirsValue(const char* key)
{
    std::ifstream in(ConfigHome() + "/user-dirs.dirs");
    std::string line;
    // The loop does not stop at a match, so the last valid line for the key wins, as it would in a
    // shell.
    std::optional<std::string> found;
    const std::string prefix = std::string(key) + "=\"";
    while (std::getline(in, line)) {
        if (line.compare(0, prefix.size(), prefix) != 0) continue;
        std::string_view value(line);
        value.remove_prefix(prefix.size());
        // Searching from the end keeps escaped quotes inside the value.
        const size_t close = value.rfind('"');
        if (close == std::string_view::npos) continue;
        value = value.substr(0, close);
        std::string path;
        for (size_t i = 0; i < value.size(); ++i) {
            // A backslash is dropped and the character after it is taken literally.
            if (value[i] == '\\' && i + 1 < value.size()) path.push_back(value[++i]);
            else path.push_back(value[i]);
        }
        // The check at index 5 refuses names such as $HOMEX; "$HOME/Music" becomes HomeDir() plus
        // "/Music".
        if (path.compare(0, 5, "$HOME") == 0 && (path.size() == 5 || path[5] == '/'))
            found = HomeDir() + path.substr(5);
        else if (!path.empty() && path[0] == '/')
            found = path;
    }
    return found;
}

}  // namespace

std::string HomeDir()
{
    if (auto home = AbsoluteEnv("HOME")) return StripSlashes(*home);
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return StripSlashes(pw->pw_dir);
    return "/";
}

std::string ConfigHome() { return StripSlashes(AbsoluteEnv("XDG_CONFIG_HOME").value_or(HomeDir() + "/.config")); }
std::string DataHome() { return StripSlashes(AbsoluteEnv("XDG_DATA_HOME").value_or(HomeDir() + "/.local/share")); }
std::string CacheHome() { return StripSlashes(AbsoluteEnv("XDG_CACHE_HOME").value_or(HomeDir() + "/.cache")); }

std::optional<std::string> UserDirPath(UserDir dir)
{
    const UserDirName& names = kUserDirs[static_cast<size_t>(dir)];
    const std::string home = HomeDir();
    std::string path = StripSlashes(ReadUserDirsValue(names.key).value_or(home + "/" + names.fallback));
    // Both paths had their trailing slashes stripped, so a configured "$HOME/" still compares
    // equal to the home folder.
    if (path == home || !IsFolder(path)) return std::nullopt;
    return path;
}

}  // namespace platform::shell
