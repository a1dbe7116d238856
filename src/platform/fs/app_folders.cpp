/*
 * Finds the program's own path, its user, and the folders for its data, state and logs. DataFolder
 * and StateFolder differ only in what they pass to XdgFolder, and LogFolder turns to StateFolder
 * when the program folder cannot be written. Paths are built as bytes for the system calls and
 * returned as UTF-16. Nothing is cached, so each call reads the environment again.
 */
#include "platform/fs/app_folders.h"

#include "platform/text/utf.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    // The entry's strings live in this buffer, so the path is copied into the returned string
    // before it goes away.
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    // A user without an entry gives 0 with a null result, so both are tested.
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

// Makes path when missing; true when it is (now) a folder.
bool EnsureFolder(const std::string& path)
{
    // Trying first and looking at EEXIST afterwards leaves no gap in which another process could
    // make the folder and cause a failure.
    if (::mkdir(path.c_str(), 0700) == 0) return true;
    if (errno != EEXIST) return false;
    struct stat st {};
    // stat() follows links, so a link to a folder counts as one.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::u16string ProgramPath()
{
    std::vector<char> buf(PATH_MAX + 1);
    // readlink() adds no terminator, so the text is taken by its length n.
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    return Utf8ToUtf16(std::string_view(buf.data(), static_cast<size_t>(n)));
}

std::u16string ProgramFolder()
{
    const std::u16string path = ProgramPath();
    const auto slash = path.rfind(u'/');
    if (slash == std::u16string::npos) return {};
    // The slash stays: "/opt/x/prog" gives "/opt/x/".
    return path.substr(0, slash + 1);
}

std::u16string UserName()
{
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name && *found->pw_name)
        return Utf8ToUtf16(found->pw_name);
    if (const char* user = std::getenv("USER"); user && *user) return Utf8ToUtf16(user);
    // The numeric id is the last resort, so that the user's level in DataFolder has a name.
    return Utf8ToUtf16(std::to_string(geteuid()));
}

namespace {

// $<variable> (absolute values only: the XDG rules ignore relative ones), else ~/<fallback>, then
// the program's levels below it; each missing folder made when create is set. Empty on failure.
std::u16string XdgFolder(const char* variable, const char* fallback, const std::vector<std::string>& levels, bool create)
{
    std::string base;
    if (const char* xdg = std::getenv(variable); xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const std::string home = HomeFolder();
        if (home.empty()) return {};
        base = home + "/" + fallback;
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (create) {
        // The base folders are the desktop's; make them like any XDG-aware program would.
        for (size_t pos = 1; pos <= base.size(); ++pos) {
            // Makes each parent in turn: "/home/u/.local" tries "/home", "/home/u", then the whole
            // path. Testing the end first keeps base[pos] inside the text.
            if (pos == base.size() || base[pos] == '/') {
                if (!EnsureFolder(base.substr(0, pos))) return {};
            }
        }
    }
    std::string path = base;
    for (const std::string& level : levels) {
        path += "/" + level;
        // Without create, the path is returned whether or not it exists.
        if (create && !EnsureFolder(path)) return {};
    }
    return Utf8ToUtf16(path);
}

}  // namespace

std::u16string DataFolder(bool create)
{
    // For user u with home "/home/u" and no XDG_DATA_HOME, this gives
    // "/home/u/.local/share/tarnwick software/Tarnwick2/u", without a closing slash.
    return XdgFolder("XDG_DATA_HOME", ".local/share", {"tarnwick software", "Tarnwick2", Utf16ToUtf8(UserName())}, create);
}

std::u16string StateFolder(bool create)
{
    return XdgFolder("XDG_STATE_HOME", ".local/state", {"tarnwick software", "Tarnwick2"}, create);
}

std::u16string LogFolder(const std::u16string& programFolder)
{
    if (!programFolder.empty() && ::access(Utf16ToUtf8(programFolder).c_str(), W_OK) == 0) return programFolder;
    const std::u16string state = StateFolder(true);
    // The added slash matches the form ProgramFolder returns. A failed state folder stays empty
    // and does not turn into "/", the root.
    return state.empty() ? state : state + u"/";
}

std::u16string JoinPath(const std::u16string& folder, const std::u16string& name)
{
    // An empty folder gives the bare name, not a path below the root.
    if (folder.empty() || folder.back() == u'/') return folder + name;
    return folder + u"/" + name;
}

}  // namespace platform
