#include "platform/shell/trash.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>

#include "platform/fs/file.h"
#include "platform/fs/path_parts.h"
#include "platform/fs/temp_folder.h"
#include "platform/shell/drives.h"
#include "platform/shell/xdg.h"
#include "platform/text/percent.h"

namespace platform::shell {

namespace {

std::mutex g_topDirsLock;
std::optional<std::vector<std::string>> g_topDirs;

// The top directories of the drives, or the ones a test set.
std::vector<std::string> TopDirs()
{
    {
        std::lock_guard lock(g_topDirsLock);
        if (g_topDirs) return *g_topDirs;
    }
    std::vector<std::string> tops;
    for (const Drive& drive : ListDrives()) tops.push_back(drive.mountPoint);
    return tops;
}

// Removes the path (a link as itself) and, for a folder, everything below it first. False when
// anything stays.
bool RemoveTree(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return ::unlink(path.c_str()) == 0 || errno == ENOENT;
    // A trashed folder may lack the owner's rights; its contents cannot go without them.
    if ((st.st_mode & S_IRWXU) != S_IRWXU) ::chmod(path.c_str(), (st.st_mode & 07777) | S_IRWXU);
    bool ok = true;
    if (DIR* d = ::opendir(path.c_str())) {
        std::vector<std::string> names;
        while (const dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        ::closedir(d);
        for (const std::string& n : names) ok = RemoveTree(path + "/" + n) && ok;
    } else {
        ok = false;
    }
    return (::rmdir(path.c_str()) == 0 || errno == ENOENT) && ok;
}

// Empties the contents of one sub-folder of a trash; a missing one is empty.
bool EmptyTrashPart(const std::string& dir)
{
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return false;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
    bool ok = true;
    for (const std::string& n : names) ok = RemoveTree(dir + "/" + n) && ok;
    return ok;
}

// Creates each missing folder of an absolute path; the last ones with the given mode.
bool MakeDirs(const std::string& path, mode_t mode)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !MakeDirs(path.substr(0, slash), 0700)) return false;
    return ::mkdir(path.c_str(), mode) == 0 || errno == EEXIST;
}

// A trash folder we may write to: ours, a real folder (not a link), with files/ and info/.
bool PrepareTrashDir(const std::string& dir)
{
    if (!MakeDirs(dir, 0700)) return false;
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        errno = EACCES;
        return false;
    }
    for (const char* sub : {"/files", "/info"}) {
        const std::string p = dir + sub;
        if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (::lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            return false;
        }
    }
    return true;
}

// The administrator's $topdir/.Trash counts only as a real, sticky folder.
std::string TopDirTrash(const std::string& top)
{
    const std::string uid = std::to_string(::getuid());
    const std::string base = top == "/" ? "" : top;
    struct stat st {};
    const std::string shared = base + "/.Trash";
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const std::string mine = shared + "/" + uid;
        if (PrepareTrashDir(mine)) return mine;
    }
    const std::string own = base + "/.Trash-" + uid;
    if (PrepareTrashDir(own)) return own;
    return {};
}

std::string DecodePath(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 && HexDigitValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// The place an info file's path names, or empty when it must not be used: a NUL (from "%00"), a ".."
// step, or a place outside the trash's top directory. A trash on a removable drive is written by
// whoever made the drive, and putting an item back must never write outside that drive.
std::string OriginalPlace(const std::string& decoded, const std::string& topDir)
{
    if (decoded.empty() || decoded.find('\0') != std::string::npos) return {};
    for (size_t start = 0; start <= decoded.size();) {
        size_t end = decoded.find('/', start);
        if (end == std::string::npos) end = decoded.size();
        if (decoded.compare(start, end - start, "..") == 0) return {};
        start = end + 1;
    }
    const std::string base = topDir == "/" ? std::string() : topDir;
    if (decoded[0] != '/') return base + "/" + decoded;
    if (!base.empty() && decoded.compare(0, base.size() + 1, base + "/") != 0) return {};
    return decoded;
}

// One name inside files/ (a name from a list or a caller must never reach outside the trash).
bool IsPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string Now()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

bool WriteAll(int fd, const std::string& s)
{
    size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string ShortenName(const std::string& name, size_t limit)
{
    if (name.size() <= limit) return name;
    // The extension stays (it tells what the file is), unless it would leave no room for the rest.
    const size_t dot = name.rfind('.');
    std::string ext = dot != std::string::npos && dot > 0 && name.size() - dot <= limit / 4 ? name.substr(dot) : "";
    size_t keep = limit - ext.size();
    // Cut before a character, never inside one: continuation bytes belong to the one before.
    for (int back = 0; back < 3 && keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80; ++back) --keep;
    return name.substr(0, keep) + ext;
}

std::string HomeTrashDir() { return DataHome() + "/Trash"; }

bool MoveToTrash(const std::string& given, std::string* trashedName, std::string* trashDirOut)
{
    // "dir/" names the folder itself.
    std::string path = given;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.empty() || path[0] != '/') {
        errno = EINVAL;
        return false;
    }
    const size_t slash = path.find_last_of('/');
    std::string base = path.substr(slash + 1);
    if (base.empty() || base == "." || base == "..") {
        errno = EINVAL;
        return false;
    }
    // The folder holding the item may be reached through symbolic links: the trash is chosen by
    // where the item really lies (the item itself, a link, is never followed).
    {
        const std::string folder = ResolvedPath(slash == 0 ? "/" : path.substr(0, slash));
        if (folder.empty()) return false;
        path = (folder == "/" ? std::string() : folder) + "/" + base;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;

    // The home trash serves files on its own file system; others go to their top directory.
    std::string trashDir;
    std::string infoPath = path;
    const std::string home = HomeTrashDir();
    struct stat dataSt {};
    if (MakeDirs(DataHome(), 0700) && ::stat(DataHome().c_str(), &dataSt) == 0 && dataSt.st_dev == st.st_dev) {
        if (!PrepareTrashDir(home)) return false;
        trashDir = home;
    } else {
        const std::string top = MountPointOf(path, ReadMountTable());
        // A trash is made only where the item can go by a rename (not on the top directory of
        // another file system, such as a volume mounted below it that the table does not show).
        struct stat topSt {};
        if (::stat(top.c_str(), &topSt) != 0) return false;
        if (topSt.st_dev != st.st_dev) {
            errno = EXDEV;
            return false;
        }
        trashDir = TopDirTrash(top);
        if (trashDir.empty()) return false;
        infoPath = top == "/" ? path.substr(1) : path.substr(top.size() + 1);
    }
    std::string realTrash = ResolvedPath(trashDir);
    if (realTrash.empty()) realTrash = trashDir;
    if (path == realTrash || path.compare(0, realTrash.size() + 1, realTrash + "/") == 0) {
        errno = EINVAL;  // the trash itself or something already in it
        return false;
    }

    // Leave room for ".trashinfo" and a number within one name.
    base = ShortenName(base, kMaxTrashedName);
    const std::string info = "[Trash Info]\nPath=" + PercentEncodePath(infoPath) + "\nDeletionDate=" + Now() + "\n";
    for (int n = 1; n < 100000; ++n) {
        const std::string name = n == 1 ? base : base + "." + std::to_string(n);
        const std::string infoFile = trashDir + "/info/" + name + ".trashinfo";
        const std::string target = trashDir + "/files/" + name;
        const int fd = ::open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        struct stat existing {};
        if (::lstat(target.c_str(), &existing) == 0) {  // an orphan in files/: pick another name
            ::close(fd);
            ::unlink(infoFile.c_str());
            continue;
        }
        const bool written = WriteAll(fd, info) && ::fsync(fd) == 0;
        const int err = errno;
        ::close(fd);
        if (!written || ::rename(path.c_str(), target.c_str()) != 0) {
            const int renameErr = written ? errno : err;
            ::unlink(infoFile.c_str());
            errno = renameErr;
            return false;
        }
        if (trashedName) *trashedName = name;
        if (trashDirOut) *trashDirOut = trashDir;
        return true;
    }
    errno = EEXIST;
    return false;
}

std::vector<TrashEntry> ListTrashDir(const std::string& trashDir, const std::string& topDir)
{
    std::vector<TrashEntry> out;
    DIR* d = ::opendir((trashDir + "/info").c_str());
    if (!d) return out;
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        constexpr std::string_view ext = ".trashinfo";
        if (n.size() > ext.size() && n.compare(n.size() - ext.size(), ext.size(), ext) == 0)
            names.push_back(n.substr(0, n.size() - ext.size()));
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        if (auto entry = ReadTrashEntry(trashDir, name, topDir)) out.push_back(std::move(*entry));
    return out;
}

std::optional<TrashEntry> ReadTrashEntry(const std::string& trashDir, const std::string& name, const std::string& topDir)
{
    if (!IsPlainName(name)) return std::nullopt;
    struct stat st {};
    if (::lstat((trashDir + "/files/" + name).c_str(), &st) != 0) return std::nullopt;
    std::ifstream in(trashDir + "/info/" + name + ".trashinfo");
    std::string line;
    TrashEntry entry{trashDir, name, {}, {}};
    bool header = false;
    while (std::getline(in, line)) {
        if (line == "[Trash Info]") header = true;
        else if (header && line.compare(0, 5, "Path=") == 0) entry.originalPath = DecodePath(line.substr(5));
        else if (header && line.compare(0, 13, "DeletionDate=") == 0) entry.deletionDate = line.substr(13);
    }
    if (header) entry.originalPath = OriginalPlace(entry.originalPath, topDir);
    if (!header || entry.originalPath.empty()) return std::nullopt;
    return entry;
}

bool DeleteFromTrash(const std::string& trashDir, const std::string& name)
{
    if (!IsPlainName(name)) {
        errno = EINVAL;
        return false;
    }
    // The item first: while any of it is left, its information stays and names it.
    const std::string file = trashDir + "/files/" + name;
    struct stat st {};
    if (::lstat(file.c_str(), &st) == 0 && !RemoveEntry(file)) return false;
    const std::string info = trashDir + "/info/" + name + ".trashinfo";
    return ::unlink(info.c_str()) == 0 || errno == ENOENT;
}

bool RestoreFromTrash(const std::string& trashDir, const std::string& name, std::string* restoredTo, const std::string& topDir)
{
    const auto entry = ReadTrashEntry(trashDir, name, topDir);
    if (!entry) {
        errno = ENOENT;
        return false;
    }
    // Never over an entry that took the name meanwhile; the folder it came from must still exist.
    if (!RenameNoReplace(trashDir + "/files/" + name, entry->originalPath)) return false;
    ::unlink((trashDir + "/info/" + name + ".trashinfo").c_str());
    if (restoredTo) *restoredTo = entry->originalPath;
    return true;
}

std::vector<TrashEntry> ListTrash()
{
    std::vector<TrashEntry> out = ListTrashDir(HomeTrashDir(), "/");
    const std::string uid = std::to_string(::getuid());
    for (const std::string& top : TopDirs()) {
        const std::string base = top == "/" ? "" : top;
        for (const std::string& dir : {base + "/.Trash/" + uid, base + "/.Trash-" + uid}) {
            auto part = ListTrashDir(dir, top);
            out.insert(out.end(), part.begin(), part.end());
        }
    }
    return out;
}

std::vector<std::string> TrashDirs()
{
    std::vector<std::string> candidates{HomeTrashDir()};
    const std::string uid = std::to_string(::getuid());
    for (const std::string& top : TopDirs()) {
        const std::string base = top == "/" ? "" : top;
        candidates.push_back(base + "/.Trash/" + uid);
        candidates.push_back(base + "/.Trash-" + uid);
    }
    std::vector<std::string> dirs;
    for (const std::string& dir : candidates) {
        struct stat st {};
        if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
    }
    return dirs;
}

bool EmptyTrash(const std::vector<std::string>& trashDirs)
{
    bool ok = true;
    for (const std::string& dir : trashDirs) {
        // Only a real folder of our own is a trash of ours: another user's folder, or a link put in
        // its place, is never emptied.
        struct stat st {};
        if (::lstat(dir.c_str(), &st) != 0) continue;
        if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
        ok = EmptyTrashPart(dir + "/files") && ok;
        ok = EmptyTrashPart(dir + "/info") && ok;
        const std::string sizes = dir + "/directorysizes";
        if (::unlink(sizes.c_str()) != 0 && errno != ENOENT) ok = false;
    }
    return ok;
}

void SetTrashTopDirs(std::optional<std::vector<std::string>> topDirs)
{
    std::lock_guard lock(g_topDirsLock);
    g_topDirs = std::move(topDirs);
}

}  // namespace platform::shell
