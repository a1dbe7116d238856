#include "platform/fs/copy_move.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_set>

#include "platform/base/debug_output.h"
#include "platform/base/win_error.h"
#include "platform/fs/path_parts.h"

namespace platform {

namespace {

std::mutex g_hooksMutex;
CopyMoveHooks g_hooks;

// Per kernel copy call, between progress calls: small enough that the progress moves and a cancel
// is heard several times a second even on slow media.
constexpr size_t kChunk = size_t{1} << 20;
constexpr size_t kPlainBuffer = size_t{1} << 20;                // read/write fallback
constexpr mode_t kKeptModeBits = 07777 & ~(S_ISUID | S_ISGID);  // a copy never gains set-id rights

// ---- paths ----

std::string Join(const std::string& folder, std::string_view name)
{
    if (name.empty()) return folder;
    std::string p = folder;
    if (p.empty() || p.back() != '/') p += '/';
    p += name;
    return p;
}

std::string BaseName(const std::string& p)
{
    const auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

bool LongestPartOver(std::string_view path, size_t limit)
{
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end - start > limit) return true;
        start = end + 1;
    }
    return false;
}

// Refuses a target the system cannot name before any work is done on it.
int32_t TargetNameCode(const std::string& path)
{
    if (LongestPartOver(path, NAME_MAX)) return DE_FILENAMETOOLONG;
    if (path.size() >= PATH_MAX) return DE_PATHTOODEEP;
    return 0;
}

// The real path of p even when its last parts do not exist yet.
std::string ResolveExisting(const std::string& p)
{
    std::string head = p;
    std::string tail;
    for (;;) {
        if (std::string r = ResolvedPath(head); !r.empty()) return tail.empty() ? r : Join(r, tail);
        if (head == "/" || head == ".") return p;
        tail = tail.empty() ? BaseName(head) : Join(BaseName(head), tail);
        head = ParentFolder(head);
    }
}

bool IsSameOrInside(const std::string& inner, const std::string& outer)
{
    return inner == outer ||
           (inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
            (outer == "/" || inner[outer.size()] == '/'));
}

bool MakeFolders(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        errno = ENOTDIR;
        return false;
    }
    if (errno != ENOENT) return false;
    const std::string parent = ParentFolder(path);
    if (parent != path && !MakeFolders(parent)) return false;
    return ::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

// Names in one folder, opened without following a link put in its place.
bool ListFolder(const std::string& path, std::vector<std::string>& names, int& err)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return false;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        err = errno;
        ::close(fd);
        return false;
    }
    errno = 0;
    while (const dirent* d = ::readdir(dir)) {
        const std::string_view n = d->d_name;
        if (n != "." && n != "..") names.emplace_back(n);
        errno = 0;
    }
    err = errno;
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return err == 0;
}

// ---- result codes ----

struct ErrnoCode {
    int err;
    int32_t source;
    int32_t destination;
};

// The errno values with a file-operation code of their own; the others take the Windows error
// number of the shared table.
constexpr ErrnoCode kErrnoCodes[] = {
    {ENOENT, DE_INVALIDFILES, DE_INVALIDFILES | ERRORONDEST},
    {ENOTDIR, DE_INVALIDFILES, DE_INVALIDFILES | ERRORONDEST},
    {ELOOP, DE_INVALIDFILES, DE_INVALIDFILES | ERRORONDEST},
    {EACCES, DE_ACCESSDENIEDSRC, static_cast<int32_t>(ERROR_ACCESS_DENIED) | ERRORONDEST},
    {EPERM, DE_ACCESSDENIEDSRC, static_cast<int32_t>(ERROR_ACCESS_DENIED) | ERRORONDEST},
    {EFBIG, DE_FILE_TOO_LARGE, DE_FILE_TOO_LARGE | ERRORONDEST},
    {ECANCELED, DE_OPCANCELED, DE_OPCANCELED},
};

// ---- hooks ----

// renameat2 with RENAME_NOREPLACE (failing with EINVAL where the test seam takes the flag away).
int RenameNoReplaceFlag(const std::string& from, const std::string& to)
{
    {
        std::lock_guard lock(g_hooksMutex);
        if (g_hooks.withoutNoReplace) {
            errno = EINVAL;
            return -1;
        }
    }
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
}

int HookedRename(const std::string& from, const std::string& to, bool noReplace)
{
    std::function<int(const std::string&, const std::string&)> hook;
    {
        std::lock_guard lock(g_hooksMutex);
        hook = g_hooks.rename;
    }
    if (hook)
        if (const int err = hook(from, to)) return err;
    if (noReplace) {
        if (RenameNoReplaceFlag(from, to) == 0) return 0;
        if (errno != EINVAL && errno != ENOSYS) return errno;
        // File systems without the flag: a non-folder gets its new name as a hard link, which
        // refuses an existing name atomically, and then loses the old one.
        struct stat st {};
        if (::lstat(from.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
            if (::link(from.c_str(), to.c_str()) == 0) {
                if (::unlink(from.c_str()) == 0) return 0;
                const int err = errno;
                ::unlink(to.c_str());
                return err;
            }
            if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) return errno;
        }
        // No hard links (or a folder): check first, a small window.
        if (::lstat(to.c_str(), &st) == 0) return EEXIST;
    }
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void HookedBlock(std::string_view source)
{
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard lock(g_hooksMutex);
        if (!g_hooks.block) return;
        hook = g_hooks.block;
    }
    hook(std::string(source));
}

int HookedCopyData(const std::string& source)
{
    std::lock_guard lock(g_hooksMutex);
    return g_hooks.copyData ? g_hooks.copyData(source) : 0;
}

// One finishing step of a copied item ("sync", "close", "chmod", "times"): 0 or an errno. The call
// always runs (a descriptor is closed either way); the test seam can fail it afterwards.
template <class Call>
int Step(std::string_view name, const std::string& target, Call call)
{
    std::function<int(std::string_view, const std::string&)> hook;
    {
        std::lock_guard lock(g_hooksMutex);
        hook = g_hooks.step;
    }
    const int err = call() == 0 ? 0 : errno;
    const int injected = hook ? hook(name, target) : 0;
    return injected ? injected : err;
}

// Rights or times the target file system cannot hold (FAT refuses most modes) are no failure of
// the copy: the data is all there. They are told to whoever watches the diagnostics.
int MetadataResult(int err, const std::string& target)
{
    if (err != EPERM && err != EOPNOTSUPP) return err;
    DebugOutput("copy: " + target + ": the file system keeps no such rights or times (" + std::strerror(err) + ")\n");
    return 0;
}

// A temporary placed by the engine goes to its final name: never over anything unless replace.
int Place(const std::string& temp, const std::string& target, bool replace)
{
    if (replace) return ::rename(temp.c_str(), target.c_str()) == 0 ? 0 : errno;
    if (RenameNoReplaceFlag(temp, target) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // Without the flag a hard link refuses an existing name atomically.
    if (::link(temp.c_str(), target.c_str()) != 0) return errno;
    ::unlink(temp.c_str());
    return 0;
}

// A new file in folder for the data, without a name where the file system allows (the data then
// gets its name only when complete, and a crash leaves nothing behind), else under a temporary
// name returned in temp.
int OpenTemporary(const std::string& folder, std::string& temp)
{
    static const bool procFds = ::access("/proc/self/fd", X_OK) == 0;
    bool named = false;
    {
        std::lock_guard lock(g_hooksMutex);
        named = g_hooks.namedTemporaries;
    }
    temp.clear();
    if (procFds && !named) {
        const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    }
    temp = Join(folder, ".twk-copy-XXXXXX");
    return ::mkostemp(temp.data(), O_CLOEXEC);
}

// Gives the finished data of OpenTemporary its final name; never over anything unless replace.
int Publish(int fd, const std::string& temp, const std::string& target, bool replace)
{
    if (!temp.empty()) return Place(temp, target, replace);
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (!replace)
        return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
    // A link cannot replace: name the data beside the target, then rename that over it.
    for (int tries = 0; tries < 100; ++tries) {
        const std::string named = Join(ParentFolder(target), ".twk-copy-" + RandomTag());
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) continue;
            return errno;
        }
        const int err = Place(named, target, true);
        if (err != 0) ::unlink(named.c_str());
        return err;
    }
    return EEXIST;
}

// The owner and group as a careful copy keeps them: both where the system lets us (as root), else
// at least the group where we belong to it; what is refused stays ours, silently. Before the
// permission bits: a change of owner may clear some of them.
void KeepOwner(int fd, const std::string& path, const struct stat& st)
{
    const auto own = [&](uid_t uid, gid_t gid) {
        return fd >= 0 ? ::fchown(fd, uid, gid) : ::lchown(path.c_str(), uid, gid);
    };
    if (own(st.st_uid, st.st_gid) != 0) own(static_cast<uid_t>(-1), st.st_gid);
}

void CopyExtendedAttributes(int in, int out)
{
    const ssize_t size = ::flistxattr(in, nullptr, 0);
    if (size <= 0) return;
    std::string names(static_cast<size_t>(size), '\0');
    const ssize_t got = ::flistxattr(in, names.data(), names.size());
    if (got <= 0) return;
    names.resize(static_cast<size_t>(got));
    std::string value;
    for (size_t pos = 0; pos < names.size();) {
        const char* name = names.c_str() + pos;
        pos += std::char_traits<char>::length(name) + 1;
        const ssize_t len = ::fgetxattr(in, name, nullptr, 0);
        if (len < 0) continue;
        value.resize(static_cast<size_t>(len));
        const ssize_t vlen = ::fgetxattr(in, name, value.data(), value.size());
        // What the target file system or our rights refuse (security labels, trusted names) is
        // left out; the data matters, these are extras.
        if (vlen >= 0) ::fsetxattr(out, name, value.data(), static_cast<size_t>(vlen), 0);
    }
}

// ---- the engine ----

struct Entry {
    std::string rel;  // below the root, "" for the root itself
    struct stat st {};
    int32_t problem = 0;  // refused while planning
};

class Engine {
public:
    explicit Engine(const CopyMoveOptions& options) : options_(options) {}

    CopyMoveResult result;

    void Problem(const std::string& path, int32_t code)
    {
        if (result.code == 0) result.code = code;
        result.problems.push_back({path, code});
    }

    void Run(const std::string& source, const std::string& destination, bool move);

private:
    bool Tick(std::string_view current);
    void Cancel();
    // Answer for an existing non-folder target; Replace only when the caller said so.
    OverwriteAnswer Ask(const std::string& source, const std::string& target);

    // rootStat: the root's lstat when the caller has just made it.
    void Plan(const std::string& root, const std::string& rel, std::vector<Entry>& out,
              const struct stat* rootStat = nullptr);
    void PlanTotals(const std::vector<Entry>& plan);
    void CopyPlanned(const std::string& srcRoot, const std::string& dstRoot, const std::vector<Entry>& plan);
    bool CopyFolder(const std::string& src, const std::string& dst, bool& created);
    // True when the file arrived whole under dst.
    bool CopyFile(const std::string& src, const std::string& dst, const Entry& e);
    // Gives dst to the copy made earlier of another name of the same file (a hard link, as the
    // source has); false when that is not possible (then the data is copied).
    bool LinkToEarlierCopy(const std::string& dst, const Entry& e);
    void CopyLink(const std::string& src, const std::string& dst, const Entry& e);
    bool PrepareTarget(const std::string& src, const std::string& dst, const Entry& e, bool& replace);
    int CopyData(int in, int out, const struct stat& st, std::string_view current, bool& readSide);
    int CopyRange(int in, int out, off_t length, std::string_view current, bool& readSide);
    int SyncData(int fd, const std::string& temp, const std::string& target);

    void MoveEntry(const std::string& src, const std::string& dst);
    void CopyThenDelete(const std::string& src, const std::string& dst);
    void DeletePlanned(const std::string& root, const std::vector<Entry>& plan);

    const CopyMoveOptions& options_;
    CopyProgress progress_;
    bool cancelled_ = false;
    size_t skips_ = 0;
    std::string answeredReplace_;                   // a target already answered Replace (a move falling back to a copy)
    std::unordered_set<std::string> freshFolders_;  // made by this operation (target paths)
    std::string absentTarget_;                      // the top-level target, seen missing just before the copy began
    // Files with several names already copied: source (device, inode) -> the copy and its inode.
    struct EarlierCopy {
        std::string path;
        dev_t device = 0;
        ino_t inode = 0;
    };
    std::map<std::pair<dev_t, ino_t>, EarlierCopy> linked_;
};

bool Engine::Tick(std::string_view current)
{
    if (cancelled_) return false;
    progress_.current = current;
    if (options_.progress && !options_.progress(progress_)) {
        Cancel();
        return false;
    }
    return true;
}

void Engine::Cancel()
{
    if (cancelled_) return;
    cancelled_ = true;
    result.aborted = true;
    if (result.code == 0) result.code = DE_OPCANCELED;
}

OverwriteAnswer Engine::Ask(const std::string& source, const std::string& target)
{
    if (!answeredReplace_.empty() && target == answeredReplace_) return OverwriteAnswer::Replace;
    if (!options_.askOverwrite) {
        Problem(source, static_cast<int32_t>(ERROR_FILE_EXISTS) | ERRORONDEST);
        return OverwriteAnswer::Skip;
    }
    const OverwriteAnswer answer = options_.askOverwrite(source, target);
    if (answer == OverwriteAnswer::Skip) {
        ++skips_;
        result.aborted = true;
    } else if (answer == OverwriteAnswer::Cancel) {
        Cancel();
    }
    return answer;
}

void Engine::Plan(const std::string& root, const std::string& rel, std::vector<Entry>& out, const struct stat* rootStat)
{
    const std::string path = Join(root, rel);
    Entry e;
    e.rel = rel;
    if (rootStat && rel.empty()) {
        e.st = *rootStat;
    } else if (::lstat(path.c_str(), &e.st) != 0) {
        e.problem = CopyResultFromErrno(errno, false, path);
        out.push_back(std::move(e));
        return;
    }
    const mode_t type = e.st.st_mode & S_IFMT;
    if (type != S_IFREG && type != S_IFLNK && type != S_IFDIR) {
        // FIFOs, sockets and devices: reading one would block or copy a device's endless data.
        e.problem = static_cast<int32_t>(ERROR_NOT_SUPPORTED);
        out.push_back(std::move(e));
        return;
    }
    out.push_back(std::move(e));
    if (type != S_IFDIR) return;
    std::vector<std::string> names;
    int err = 0;
    if (!ListFolder(path, names, err)) {
        out.back().problem = CopyResultFromErrno(err, false, path);
        return;
    }
    for (const auto& name : names) Plan(root, rel.empty() ? name : rel + "/" + name, out);
}

void Engine::PlanTotals(const std::vector<Entry>& plan)
{
    for (const auto& e : plan) {
        ++progress_.itemsTotal;
        if (S_ISREG(e.st.st_mode)) progress_.bytesTotal += static_cast<uint64_t>(e.st.st_size);
    }
}

void Engine::CopyPlanned(const std::string& srcRoot, const std::string& dstRoot, const std::vector<Entry>& plan)
{
    // A folder left out takes its items along; they follow it directly in the plan.
    std::optional<std::string> skipped;
    std::vector<const Entry*> created;
    for (const auto& e : plan) {
        if (cancelled_) break;
        if (skipped && (skipped->empty() || e.rel.compare(0, skipped->size(), *skipped) == 0)) continue;
        skipped.reset();
        const std::string src = Join(srcRoot, e.rel);
        const std::string dst = Join(dstRoot, e.rel);
        if (!Tick(src)) break;
        const bool folder = S_ISDIR(e.st.st_mode);
        const std::string below = e.rel.empty() ? std::string() : e.rel + "/";
        if (const int32_t code = e.problem ? e.problem : TargetNameCode(dst)) {
            Problem(src, code);
            if (folder) skipped = below;
        } else if (folder) {
            bool made = false;
            if (!CopyFolder(src, dst, made))
                skipped = below;
            else if (made)
                created.push_back(&e);
        } else if (S_ISLNK(e.st.st_mode)) {
            CopyLink(src, dst, e);
        } else if (e.st.st_nlink > 1) {
            // Names of one file within the copied set stay names of one file.
            if (!LinkToEarlierCopy(dst, e) && CopyFile(src, dst, e)) {
                struct stat made {};
                if (::lstat(dst.c_str(), &made) == 0)
                    linked_.try_emplace({e.st.st_dev, e.st.st_ino}, EarlierCopy{dst, made.st_dev, made.st_ino});
            }
        } else {
            CopyFile(src, dst, e);
        }
        ++progress_.itemsDone;
    }
    // Folders get their own rights and times last: filling them would change the times, and a
    // read-only folder could not be filled.
    for (auto it = created.rbegin(); it != created.rend(); ++it) {
        const Entry& e = **it;
        const std::string dst = Join(dstRoot, e.rel);
        KeepOwner(-1, dst, e.st);
        int err = MetadataResult(Step("chmod", dst, [&] { return ::chmod(dst.c_str(), e.st.st_mode & kKeptModeBits); }), dst);
        const timespec times[2] = {e.st.st_atim, e.st.st_mtim};
        const int timesErr = MetadataResult(
            Step("times", dst, [&] { return ::utimensat(AT_FDCWD, dst.c_str(), times, AT_SYMLINK_NOFOLLOW); }), dst);
        if (err == 0) err = timesErr;
        if (err != 0) Problem(Join(srcRoot, e.rel), CopyResultFromErrno(err, true, dst));
    }
}

bool Engine::CopyFolder(const std::string& src, const std::string& dst, bool& created)
{
    struct stat st {};
    if (::lstat(dst.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;  // merged item by item
        Problem(src, DE_FLDDESTISFILE);
        return false;
    }
    // Private until filled; the source's rights are applied at the end.
    if (::mkdir(dst.c_str(), 0700) != 0) {
        Problem(src, CopyResultFromErrno(errno, true, dst));
        return false;
    }
    created = true;
    freshFolders_.insert(dst);
    return true;
}

bool Engine::PrepareTarget(const std::string& src, const std::string& dst, const Entry& e, bool& replace)
{
    replace = false;
    // Nothing can be in the way in a folder this operation made, nor of a target just seen missing
    // (its placement still never replaces, should something appear there meanwhile).
    if (dst == absentTarget_ || freshFolders_.count(ParentFolder(dst))) return true;
    struct stat st {};
    if (::lstat(dst.c_str(), &st) != 0) {
        if (errno == ENOENT) return true;
        Problem(src, CopyResultFromErrno(errno, true, dst));
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        Problem(src, DE_FILEDESTISFLD);
        return false;
    }
    if (st.st_dev == e.st.st_dev && st.st_ino == e.st.st_ino) {
        Problem(src, DE_SAMEFILE);
        return false;
    }
    replace = Ask(src, dst) == OverwriteAnswer::Replace;
    return replace;
}

int Engine::CopyRange(int in, int out, off_t length, std::string_view current, bool& readSide)
{
    enum class Method { Range,
                        Send,
                        Plain } method = Method::Range;
    std::vector<char> buffer;
    while (length > 0) {
        const size_t want = static_cast<size_t>(std::min<off_t>(length, static_cast<off_t>(kChunk)));
        ssize_t n = 0;
        if (method == Method::Range) {
            n = ::copy_file_range(in, nullptr, out, nullptr, want, 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                method = Method::Send;
                continue;
            }
        } else if (method == Method::Send) {
            n = ::sendfile(out, in, nullptr, want);
            if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
                method = Method::Plain;
                continue;
            }
        } else {
            buffer.resize(kPlainBuffer);
            n = ::read(in, buffer.data(), std::min(buffer.size(), want));
            if (n < 0 && errno != EINTR) {
                readSide = true;
                return errno;
            }
            for (ssize_t done = 0; n > 0 && done < n;) {
                const ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
                if (w < 0) {
                    if (errno == EINTR) continue;
                    return errno;
                }
                done += w;
            }
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return 0;  // the file ended early (it shrank while copied)
        length -= n;
        progress_.bytesDone += static_cast<uint64_t>(n);
        HookedBlock(current);
        if (!Tick(current)) return ECANCELED;
    }
    return 0;
}

int Engine::CopyData(int in, int out, const struct stat& st, std::string_view current, bool& readSide)
{
    // Only the data extents are copied and the holes between them stay holes, so a sparse file
    // (a disk image, a database) stays sparse: copying the zeros would fill the disk and take long.
    constexpr off_t kToEnd = std::numeric_limits<off_t>::max();
    // A small file whose blocks cover its size has no hole worth keeping: it goes straight, without
    // the six extent queries (most of what a small file costs beyond its data).
    constexpr off_t kStraightUpTo = 1 << 20;
    if (st.st_size <= kStraightUpTo && static_cast<off_t>(st.st_blocks) * 512 >= st.st_size)
        return CopyRange(in, out, kToEnd, current, readSide);
    off_t pos = 0;
    for (;;) {
        const off_t data = ::lseek(in, pos, SEEK_DATA);
        if (data < 0) {
            if (errno != ENXIO) {
                // No extent queries here: everything from pos on is data.
                if (::lseek(in, pos, SEEK_SET) < 0 || ::lseek(out, pos, SEEK_SET) < 0) return errno;
                return CopyRange(in, out, kToEnd, current, readSide);
            }
            // No data past pos: the rest of the file is one hole (or nothing).
            struct stat st {};
            if (::fstat(in, &st) != 0) {
                readSide = true;
                return errno;
            }
            if (st.st_size > pos) {
                if (::ftruncate(out, st.st_size) != 0) return errno;
                progress_.bytesDone += static_cast<uint64_t>(st.st_size - pos);
            }
            return 0;
        }
        const off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole < 0 || ::lseek(in, data, SEEK_SET) < 0) {
            readSide = true;
            return errno;
        }
        if (::lseek(out, data, SEEK_SET) < 0) return errno;
        progress_.bytesDone += static_cast<uint64_t>(data - pos);
        const int err = CopyRange(in, out, hole - data, current, readSide);
        if (err != 0) return err;
        const off_t reached = ::lseek(in, 0, SEEK_CUR);
        if (reached < 0) {
            readSide = true;
            return errno;
        }
        if (reached < hole) return 0;  // the file shrank while copied
        pos = reached;
    }
}

bool Engine::LinkToEarlierCopy(const std::string& dst, const Entry& e)
{
    const auto earlier = linked_.find({e.st.st_dev, e.st.st_ino});
    if (earlier == linked_.end()) return false;
    // Only while the earlier copy is still the file this operation made.
    struct stat now {};
    if (::lstat(earlier->second.path.c_str(), &now) != 0 || now.st_dev != earlier->second.device ||
        now.st_ino != earlier->second.inode)
        return false;
    // A name in the way is left to the copy, which asks about it.
    if (::link(earlier->second.path.c_str(), dst.c_str()) != 0) return false;
    progress_.bytesDone += static_cast<uint64_t>(e.st.st_size);
    return true;
}

bool Engine::CopyFile(const std::string& src, const std::string& dst, const Entry& e)
{
    bool replace = false;
    if (!PrepareTarget(src, dst, e, replace)) return false;
    // O_NONBLOCK: should a FIFO have taken the file's place since the plan, the open must not hang.
    const int in = ::open(src.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) {
        Problem(src, CopyResultFromErrno(errno, false, src));
        return false;
    }
    struct stat now {};
    if (::fstat(in, &now) != 0 || !S_ISREG(now.st_mode)) {
        ::close(in);
        Problem(src, static_cast<int32_t>(ERROR_NOT_SUPPORTED));
        return false;
    }
    // (O_NONBLOCK changes nothing for a regular file's reads.)
    std::string temp;
    int out = OpenTemporary(ParentFolder(dst), temp);
    if (out < 0) {
        Problem(src, CopyResultFromErrno(errno, true, dst));
        ::close(in);
        return false;
    }
    bool readSide = false;
    int err = HookedCopyData(src);
    if (err == 0) err = CopyData(in, out, now, src, readSide);
    int metadataErr = 0;  // rights or times that did not come along; the data is placed all the same
    if (err == 0) {
        KeepOwner(out, dst, now);
        metadataErr = MetadataResult(Step("chmod", dst, [&] { return ::fchmod(out, now.st_mode & kKeptModeBits); }), dst);
        CopyExtendedAttributes(in, out);
        const timespec times[2] = {now.st_atim, now.st_mtim};
        const int timesErr = MetadataResult(Step("times", dst, [&] { return ::futimens(out, times); }), dst);
        if (metadataErr == 0) metadataErr = timesErr;
        if (replace) err = SyncData(out, temp, dst);
    }
    ::close(in);
    if (!temp.empty()) {
        // A named temporary is closed before it is published (a delayed write error shows here).
        const int closeErr = Step("close", dst, [&] { return ::close(out); });
        if (closeErr != 0 && err == 0) err = closeErr;
        out = -1;
    }
    if (err == 0) err = Publish(out, temp, dst, replace);
    if (err == EEXIST && !replace && !cancelled_) {
        // Someone made the target while the data was copied: ask now.
        if (Ask(src, dst) == OverwriteAnswer::Replace) {
            err = SyncData(out, temp, dst);
            if (err == 0) err = Publish(out, temp, dst, true);
        } else {
            err = -1;  // answered (or reported) already
        }
    }
    if (out >= 0) {
        // Once published, a failure here cannot be undone (a replaced file is gone already): the
        // new file stays and the failure is reported.
        const int closeErr = Step("close", dst, [&] { return ::close(out); });
        if (closeErr != 0 && err == 0) err = closeErr;
    }
    if (err == 0) {
        if (metadataErr != 0) Problem(src, CopyResultFromErrno(metadataErr, true, dst));
        return true;
    }
    if (!temp.empty()) ::unlink(temp.c_str());
    if (err == ECANCELED) {
        Cancel();
    } else if (err > 0) {
        Problem(src, CopyResultFromErrno(err, !readSide, readSide ? src : dst));
    }
    return false;
}

int Engine::SyncData(int fd, const std::string& temp, const std::string& target)
{
    // Replacing a file: the new data reaches the disk before the old name goes to it, so a crash
    // leaves one of the two whole. A named temporary is closed already and opened again for this.
    const int own = fd >= 0 ? -1 : ::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && own < 0) return errno;
    const int err = Step("sync", target, [&] {
        const int r = ::fdatasync(fd >= 0 ? fd : own);
        return r != 0 && errno == EINVAL ? 0 : r;  // a file system that cannot sync has nothing to wait for
    });
    if (own >= 0) ::close(own);
    return err;
}

void Engine::CopyLink(const std::string& src, const std::string& dst, const Entry& e)
{
    bool replace = false;
    if (!PrepareTarget(src, dst, e, replace)) return;
    std::string target(static_cast<size_t>(std::max<off_t>(e.st.st_size, 64)) + 1, '\0');
    ssize_t len = 0;
    for (;;) {
        len = ::readlink(src.c_str(), target.data(), target.size());
        if (len < 0) {
            Problem(src, CopyResultFromErrno(errno, false, src));
            return;
        }
        if (static_cast<size_t>(len) < target.size()) break;
        target.resize(target.size() * 2);
    }
    target.resize(static_cast<size_t>(len));
    std::string temp;
    int err = EEXIST;
    int timesErr = 0;
    for (int tries = 0; tries < 100 && err == EEXIST; ++tries) {
        temp = Join(ParentFolder(dst), ".twk-link-" + RandomTag());
        err = ::symlink(target.c_str(), temp.c_str()) == 0 ? 0 : errno;
    }
    if (err == 0) {
        KeepOwner(-1, temp, e.st);
        const timespec times[2] = {e.st.st_atim, e.st.st_mtim};
        timesErr = MetadataResult(
            Step("times", dst, [&] { return ::utimensat(AT_FDCWD, temp.c_str(), times, AT_SYMLINK_NOFOLLOW); }), dst);
        err = Place(temp, dst, replace);
        if (err != 0) ::unlink(temp.c_str());
    }
    if (err == 0 && timesErr != 0) {
        Problem(src, CopyResultFromErrno(timesErr, true, dst));
    } else if (err == EEXIST) {
        Problem(src, static_cast<int32_t>(ERROR_FILE_EXISTS) | ERRORONDEST);
    } else if (err != 0) {
        Problem(src, CopyResultFromErrno(err, true, dst));
    }
}

void Engine::MoveEntry(const std::string& src, const std::string& dst)
{
    if (!Tick(src)) return;
    struct stat ss {};
    if (::lstat(src.c_str(), &ss) != 0) {
        Problem(src, CopyResultFromErrno(errno, false, src));
        return;
    }
    if (const int32_t code = TargetNameCode(dst)) {
        Problem(src, code);
        return;
    }
    struct stat ds {};
    bool exists = ::lstat(dst.c_str(), &ds) == 0;
    if (!exists) {
        const int err = HookedRename(src, dst, true);
        if (err == 0) {
            ++progress_.itemsDone;
            return;
        }
        if (err == EXDEV) {
            CopyThenDelete(src, dst);
            return;
        }
        if (err != EEXIST) {
            Problem(src, CopyResultFromErrno(err, err != ENOENT, err == ENOENT ? src : dst));
            return;
        }
        exists = ::lstat(dst.c_str(), &ds) == 0;
    }
    if (S_ISDIR(ss.st_mode) && S_ISDIR(ds.st_mode)) {
        // Between file systems the rename fails before looking at the target: then the whole
        // folder is copied (merging) and deleted only when all of it arrived. (Should the target
        // have gone meanwhile, the rename simply moves the folder.)
        const int probe = HookedRename(src, dst, true);
        if (probe == 0) {
            ++progress_.itemsDone;
            return;
        }
        if (probe == EXDEV) {
            CopyThenDelete(src, dst);
            return;
        }
        // On one file system folders merge: each item moves on its own, then the emptied source
        // folder goes.
        std::vector<std::string> names;
        int err = 0;
        if (!ListFolder(src, names, err)) {
            Problem(src, CopyResultFromErrno(err, false, src));
            return;
        }
        const size_t problems = result.problems.size();
        const size_t skips = skips_;
        for (const auto& name : names) {
            if (cancelled_) return;
            MoveEntry(Join(src, name), Join(dst, name));
        }
        if (cancelled_ || problems != result.problems.size() || skips != skips_) return;
        if (::rmdir(src.c_str()) != 0) Problem(src, CopyResultFromErrno(errno, false, src));
        return;
    }
    if (S_ISDIR(ss.st_mode)) {
        Problem(src, DE_FLDDESTISFILE);
        return;
    }
    if (S_ISDIR(ds.st_mode)) {
        Problem(src, DE_FILEDESTISFLD);
        return;
    }
    if (ss.st_dev == ds.st_dev && ss.st_ino == ds.st_ino) {
        Problem(src, DE_SAMEFILE);
        return;
    }
    if (Ask(src, dst) != OverwriteAnswer::Replace) return;
    const int err = HookedRename(src, dst, false);
    if (err == 0) {
        ++progress_.itemsDone;
    } else if (err == EXDEV) {
        answeredReplace_ = dst;
        CopyThenDelete(src, dst);
        answeredReplace_.clear();
    } else {
        Problem(src, CopyResultFromErrno(err, true, dst));
    }
}

void Engine::CopyThenDelete(const std::string& src, const std::string& dst)
{
    std::vector<Entry> plan;
    Plan(src, "", plan);
    PlanTotals(plan);
    const size_t problems = result.problems.size();
    const size_t skips = skips_;
    CopyPlanned(src, dst, plan);
    // The source goes only when every item of it arrived.
    if (cancelled_ || problems != result.problems.size() || skips != skips_) return;
    // ... and has reached the target's disk. Two file systems do not order their writes against
    // each other (one journal does), so a crash could otherwise keep the deletion and lose the copy.
    const int fd = ::open(ParentFolder(dst).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        struct stat target {};
        const bool other = ::fstat(fd, &target) == 0 && !plan.empty() && target.st_dev != plan.front().st.st_dev;
        const bool synced = !other || ::syncfs(fd) == 0;
        const int err = errno;
        ::close(fd);
        if (!synced) {
            Problem(src, CopyResultFromErrno(err, true, dst));
            return;
        }
    }
    DeletePlanned(src, plan);
}

void Engine::DeletePlanned(const std::string& root, const std::vector<Entry>& plan)
{
    bool failed = false;
    for (auto it = plan.rbegin(); it != plan.rend(); ++it) {
        const Entry& e = *it;
        const std::string path = Join(root, e.rel);
        struct stat now {};
        if (::lstat(path.c_str(), &now) != 0) {
            if (errno == ENOENT) continue;
            failed = true;
            Problem(path, CopyResultFromErrno(errno, false, path));
            continue;
        }
        // Only what was copied is deleted: an item replaced or changed since then stays.
        const bool same = now.st_ino == e.st.st_ino && now.st_dev == e.st.st_dev &&
                          (S_ISDIR(now.st_mode) ||
                           (now.st_size == e.st.st_size && now.st_mtim.tv_sec == e.st.st_mtim.tv_sec &&
                            now.st_mtim.tv_nsec == e.st.st_mtim.tv_nsec));
        if (!same) {
            failed = true;
            Problem(path, static_cast<int32_t>(ERROR_SHARING_VIOLATION));
            continue;
        }
        const int r = S_ISDIR(now.st_mode) ? ::rmdir(path.c_str()) : ::unlink(path.c_str());
        if (r != 0 && !(failed && errno == ENOTEMPTY)) {
            failed = true;
            Problem(path, CopyResultFromErrno(errno, false, path));
        }
    }
}

void Engine::Run(const std::string& source, const std::string& destination, bool move)
{
    const std::string src(WithoutTrailingSlashes(source));
    const std::string dst(WithoutTrailingSlashes(destination));
    if (src.empty() || dst.empty()) {
        Problem(source, DE_INVALIDFILES);
        return;
    }
    const CopySeen* seen = options_.seen;
    struct stat ss {};
    if (seen) {
        ss = seen->source;
    } else if (::lstat(src.c_str(), &ss) != 0) {
        Problem(src, CopyResultFromErrno(errno, false, src));
        return;
    }
    const std::string name = BaseName(src);
    if (src == "/" || name == "." || name == "..") {
        Problem(src, DE_ROOTDIR);
        return;
    }
    std::string target = dst;
    // An existing folder, or a link to one, is the place to copy into; else dst names the target
    // itself, and what this look showed of it is what a second look would show.
    struct stat ds {};
    const bool dstSeen = !(seen && seen->destinationAbsent) && ::lstat(dst.c_str(), &ds) == 0;
    bool into = dstSeen && S_ISDIR(ds.st_mode);
    if (dstSeen && S_ISLNK(ds.st_mode)) {
        struct stat linked {};
        into = ::stat(dst.c_str(), &linked) == 0 && S_ISDIR(linked.st_mode);
    }
    if (into) target = Join(dst, name);
    if (const int32_t code = TargetNameCode(target)) {
        Problem(src, code);
        return;
    }
    struct stat ts = ds;
    const bool targetSeen = into ? ::lstat(target.c_str(), &ts) == 0 : dstSeen;
    if (!targetSeen) absentTarget_ = target;
    if (targetSeen) {
        const bool same = ts.st_dev == ss.st_dev && ts.st_ino == ss.st_ino;
        if (options_.renameOnCollision && !(move && same)) {
            target = CollisionName(target, S_ISDIR(ss.st_mode));
        } else if (same) {
            Problem(src, DE_SAMEFILE);
            return;
        }
    }
    if (S_ISDIR(ss.st_mode) && IsSameOrInside(ResolveExisting(target), ResolveExisting(src))) {
        Problem(src, DE_DESTSUBTREE);
        return;
    }
    result.target = target;
    result.folder = S_ISDIR(ss.st_mode);
    if (!(seen && seen->destinationAbsent) && !MakeFolders(ParentFolder(target))) {
        Problem(src, CopyResultFromErrno(errno, true, target));
        return;
    }
    if (move) {
        progress_.itemsTotal = 1;
        MoveEntry(src, target);
    } else {
        std::vector<Entry> plan;
        Plan(src, "", plan, &ss);
        PlanTotals(plan);
        CopyPlanned(src, target, plan);
    }
    // The closing report: everything is done, so its answer can no longer cancel anything.
    if (!cancelled_ && options_.progress) {
        progress_.current = {};
        options_.progress(progress_);
    }
}

}  // namespace

int32_t CopyResultFromErrno(int err, bool onDestination, std::string_view path)
{
    if (err == ENAMETOOLONG)
        return (LongestPartOver(path, NAME_MAX) ? DE_FILENAMETOOLONG : DE_PATHTOODEEP) |
               (onDestination ? ERRORONDEST : 0);
    for (const auto& c : kErrnoCodes)
        if (c.err == err) return onDestination ? c.destination : c.source;
    const uint32_t win = Win32ErrorFromErrno(err);
    const int32_t code = win == ERROR_INVALID_FUNCTION ? DE_UNKNOWN : static_cast<int32_t>(win);
    return code | (onDestination ? ERRORONDEST : 0);
}

std::string CollisionName(const std::string& path, bool folder)
{
    const std::string parent = ParentFolder(path);
    const std::string name = BaseName(path);
    std::string base = name;
    std::string ext;
    const auto dot = name.rfind('.');
    if (!folder && dot != std::string::npos && dot > 0) {
        base = name.substr(0, dot);
        ext = name.substr(dot);
    }
    for (unsigned n = 1;; ++n) {
        std::string candidate = base + " - コピー";
        if (n > 1) candidate += " (" + std::to_string(n) + ")";
        candidate += ext;
        const std::string full = Join(parent, candidate);
        struct stat st {};
        // Any other failure is left to the placement, which never replaces.
        if (::lstat(full.c_str(), &st) != 0 || n >= 10000) return full;
    }
}

bool SeeSource(const std::string& source, CopySeen& seen) { return ::lstat(source.c_str(), &seen.source) == 0; }

bool ReadModeAndTimes(const std::string& source, ModeAndTimes& out) { return ::lstat(source.c_str(), &out.st) == 0; }

void ApplyModeAndTimes(const ModeAndTimes& from, const std::string& target)
{
    KeepOwner(-1, target, from.st);
    ::chmod(target.c_str(), from.st.st_mode & 07777);
    ApplyTimes(from, target);
}

void ApplyTimes(const ModeAndTimes& from, const std::string& target)
{
    const struct timespec times[2] = {from.st.st_atim, from.st.st_mtim};
    ::utimensat(AT_FDCWD, target.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

bool CopyModeAndTimes(const std::string& source, const std::string& target)
{
    ModeAndTimes from;
    if (!ReadModeAndTimes(source, from)) return false;
    ApplyModeAndTimes(from, target);
    return true;
}

CopyMoveResult CopyItem(const std::string& source, const std::string& destination, const CopyMoveOptions& options)
{
    Engine engine(options);
    engine.Run(source, destination, false);
    return std::move(engine.result);
}

CopyMoveResult MoveItem(const std::string& source, const std::string& destination, const CopyMoveOptions& options)
{
    Engine engine(options);
    engine.Run(source, destination, true);
    return std::move(engine.result);
}

void SetCopyMoveHooks(CopyMoveHooks hooks)
{
    std::lock_guard lock(g_hooksMutex);
    g_hooks = std::move(hooks);
}

}  // namespace platform
