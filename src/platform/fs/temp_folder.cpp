/*
 * Finds or makes the folders for temporary data and removes whole trees again. MakeRunFolder tries
 * the preferred parent and the system's temporary folder first and asks for the cache folder only
 * when both fail, because asking creates it. RemoveTree and RemoveEntry look at the path with
 * lstat, then hand it to RemoveFromParent, which opens the parent folder and starts the recursive
 * RemoveAt there.
 */
#include "platform/fs/temp_folder.h"

#include "platform/fs/path_parts.h"
#include "platform/text/utf.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Deeper trees are not ours: the run folder holds two levels of the program's own files.
constexpr int kMaxDepth = 256;

bool EnsureFolder8(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) == 0) return true;
    // EEXIST also comes back for a file or a link of that name; IsFolder follows links, so a link
    // to a folder passes.
    return errno == EEXIST && IsFolder(path);
}

std::string StripTrailingSlashes(std::string_view path) { return std::string(WithoutTrailingSlashes(path)); }

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    // The strings of pw lie in buf, so the folder is copied into the result before buf goes.
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir && found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

// Removes the entry name of the folder parentFd, and everything below it when it is a folder.
// With a device, a folder of another file system (a mount point) is not entered and stays.
bool RemoveAt(int parentFd, const char* name, int depth, dev_t device = 0)
{
    // Without flags this removes files and links themselves; for a folder Linux answers EISDIR,
    // the one error that leads on to the walk below.
    if (::unlinkat(parentFd, name, 0) == 0) return true;
    if (errno == ENOENT) return true;
    if (errno != EISDIR) return false;
    // Each level keeps a descriptor open while it recurses, so the limit bounds those as well as
    // the stack.
    if (depth >= kMaxDepth) return false;
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // fstat asks the folder already opened, not the name, which could point elsewhere by now.
    // Device 0 turns the test off.
    if (device != 0 && (::fstat(fd, &st) != 0 || st.st_dev != device)) {
        ::close(fd);
        return false;
    }
    // From here the stream owns fd and closedir closes it; only when fdopendir fails must fd be
    // closed directly.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string child = entry->d_name;
        if (child == "." || child == "..") continue;
        // A child that stays does not end the loop: its siblings are still removed, and the result
        // is false.
        if (!RemoveAt(::dirfd(dir), child.c_str(), depth + 1, device)) ok = false;
    }
    ::closedir(dir);
    if (::unlinkat(parentFd, name, AT_REMOVEDIR) != 0 && errno != ENOENT) ok = false;
    return ok;
}

}  // namespace

std::u16string SystemTempFolder()
{
    if (const char* tmp = std::getenv("TMPDIR"); tmp && tmp[0] == '/' && IsFolder(tmp))
        return Utf8ToUtf16(StripTrailingSlashes(tmp));
    if (IsFolder("/tmp")) return u"/tmp";
    return {};
}

std::u16string UserCacheFolder()
{
    std::string base;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') {
        base = StripTrailingSlashes(xdg);  // the XDG rules ignore relative values
    } else {
        const std::string home = HomeFolder();
        if (home.empty()) return {};
        base = StripTrailingSlashes(home) + "/.cache";
    }
    // mkdir makes one level only, so a base whose own parent is missing gives an empty result.
    if (!IsFolder(base) && !EnsureFolder8(base)) return {};
    std::string path = base;
    for (const char* level : {"tarnwick software", "Tarnwick2"}) {
        path += "/";
        path += level;
        if (!EnsureFolder8(path)) return {};
    }
    return Utf8ToUtf16(path);
}

bool EnsureFolder(const std::u16string& path)
{
    return !path.empty() && EnsureFolder8(Utf16ToUtf8(path));
}

namespace {

std::vector<char> UniquePattern(const std::u16string& parent, std::string_view prefix)
{
    // mkdtemp and mkostemp write the chosen name over the six X's, hence a writable buffer with a
    // closing NUL. Parent "/tmp/" and prefix "Tar" give "/tmp/TarXXXXXX".
    std::string pattern = StripTrailingSlashes(Utf16ToUtf8(parent));
    if (pattern != "/") pattern += "/";
    pattern += prefix;
    pattern += "XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    return buf;
}

}  // namespace

std::u16string MakeUniqueFolder(const std::u16string& parent, std::string_view prefix)
{
    if (parent.empty()) return {};
    std::vector<char> buf = UniquePattern(parent, prefix);
    if (!::mkdtemp(buf.data())) return {};
    return Utf8ToUtf16(buf.data());
}

std::u16string MakeUniqueFile(const std::u16string& folder, std::string_view prefix)
{
    if (folder.empty()) return {};
    std::vector<char> buf = UniquePattern(folder, prefix);
    // The descriptor is closed at once; the empty file stays behind and keeps the name taken.
    const int fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) return {};
    ::close(fd);
    return Utf8ToUtf16(buf.data());
}

std::u16string MakeRunFolderIn(const std::vector<std::u16string>& parents)
{
    for (const std::u16string& parent : parents) {
        if (!IsFolder(parent)) continue;
        std::u16string folder = MakeUniqueFolder(parent, "Tar");
        // An existing parent may still refuse a new folder, for instance for lack of write rights;
        // the next one is tried then.
        if (!folder.empty()) return folder;
    }
    return {};
}

std::u16string MakeRunFolder(const std::u16string& preferredParent)
{
    std::u16string folder = MakeRunFolderIn({preferredParent, SystemTempFolder()});
    // Never the current folder: without a usable temporary folder the user's cache folder serves.
    if (folder.empty()) folder = MakeRunFolderIn({UserCacheFolder()});
    return folder;
}

namespace {

// Removes the last entry of a whole path (no trailing "/") from its parent folder.
bool RemoveFromParent(const std::string& path, dev_t device)
{
    const size_t slash = path.rfind('/');
    // Refuses a path without a slash and "/" itself, where slash is 0 and no name follows it.
    if (slash == std::string::npos || slash + 1 >= path.size()) return false;
    const std::string parent = slash == 0 ? std::string("/") : path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    if (name == "." || name == "..") return false;
    const int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0) return false;
    const bool ok = RemoveAt(parentFd, name.c_str(), 0, device);
    // Closing the parent may change errno, and callers read the reason for a failure from it.
    const int err = errno;
    ::close(parentFd);
    errno = err;
    return ok;
}

}  // namespace

bool RemoveTree(const std::u16string& folder)
{
    if (folder.empty()) return false;
    // With a trailing slash lstat would follow a link to its target, and the link test below would
    // miss it.
    const std::string path = StripTrailingSlashes(Utf16ToUtf8(folder));
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    return RemoveFromParent(path, 0);
}

bool MakeFolder(const std::string& path, unsigned mode) { return ::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0; }
bool RemoveEmptyFolder(const std::string& path) { return ::rmdir(path.c_str()) == 0; }
bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool RemoveEntry(const std::string& path)
{
    const std::string whole = StripTrailingSlashes(path);
    struct stat st {};
    if (::lstat(whole.c_str(), &st) != 0) return false;
    // The entry's own device is the reference: subfolders on the same file system are entered, one
    // with another device is left and makes the call fail.
    return RemoveFromParent(whole, st.st_dev);
}

}  // namespace platform
