#include "platform/fs/atomic_file.h"

#include "platform/fs/path_parts.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::mutex g_hookMutex;
AtomicFile::BeforeRenameHook g_hook;
AtomicFile::FolderSyncHook g_folderSyncHook;

// A rename is durable only once the folder entry itself reached the disk. 0 or an errno.
int SyncFolder(const std::string& folder)
{
    {
        std::lock_guard lock(g_hookMutex);
        if (g_folderSyncHook)
            if (const int err = g_folderSyncHook(folder)) return err;
    }
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return errno;
    const int err = ::fsync(dfd) == 0 || errno == EINVAL ? 0 : errno;  // some file systems cannot sync folders
    ::close(dfd);
    return err;
}

}  // namespace

AtomicFile::~AtomicFile()
{
    Abort();
}

void AtomicFile::SetBeforeRenameHook(BeforeRenameHook hook)
{
    std::lock_guard lock(g_hookMutex);
    g_hook = std::move(hook);
}

void AtomicFile::SetFolderSyncHook(FolderSyncHook hook)
{
    std::lock_guard lock(g_hookMutex);
    g_folderSyncHook = std::move(hook);
}

bool AtomicFile::Fail(int err)
{
    if (error_ == 0) error_ = err ? err : EIO;
    Abort();
    return false;
}

bool AtomicFile::Open(const std::string& path, Links links)
{
    Abort();
    error_ = 0;
    path_ = path;
    if (path.empty() || path.back() == '/') return Fail(EINVAL);
    // A settings file that is a link (kept in a repository of the user's, say) stays a link: the
    // file it points to is the one replaced.
    struct stat link {};
    const bool isLink = ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    if (isLink && links == Links::kFollow) {
        path_ = ResolvedPath(path);
        if (path_.empty()) return Fail(errno);
    }

    struct stat old {};
    // A link that is replaced is only a name: nothing of what it points to is looked at or kept.
    const bool hadOld = !(isLink && links == Links::kReplace) && ::stat(path_.c_str(), &old) == 0;
    if (hadOld && !S_ISREG(old.st_mode)) return Fail(EISDIR);

    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = path_ + "." + RandomTag(6) + ".part";
        // 0666 lets the umask decide, as for any new file of the user.
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            temp_ = std::move(temp);
            // A replaced file keeps its permissions (a user who made it private keeps it private).
            if (hadOld) ::fchmod(fd_, old.st_mode & 07777);
            return true;
        }
        if (errno != EEXIST) return Fail(errno);
    }
    return Fail(EEXIST);
}

bool AtomicFile::Write(std::string_view bytes)
{
    if (fd_ < 0) return Fail(error_ ? error_ : EBADF);
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(errno);
        }
        if (n == 0) return Fail(EIO);
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool AtomicFile::SetMode(unsigned mode)
{
    if (fd_ < 0) return Fail(error_ ? error_ : EBADF);
    if (::fchmod(fd_, mode & 07777) != 0) return Fail(errno);
    return true;
}

bool AtomicFile::Commit(Durability durability)
{
    if (fd_ < 0) return Fail(error_ ? error_ : EBADF);
    const bool sync = durability == Durability::kSynced;
    if (sync && ::fsync(fd_) != 0) return Fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return Fail(errno);
    {
        std::lock_guard lock(g_hookMutex);
        if (g_hook && !g_hook(temp_)) return Fail(EIO);
    }
    if (::rename(temp_.c_str(), path_.c_str()) != 0) return Fail(errno);
    temp_.clear();
    if (!sync) return true;
    // The new content is in place, but until its folder entry is on the disk a crash may bring the
    // old file back: the caller hears of that instead of a success.
    if (const int err = SyncFolder(ParentFolder(path_))) return Fail(err);
    return true;
}

void AtomicFile::Abort()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

namespace {

// Copies path into a new file target (created exclusively). 0 or an errno.
int CopyInto(const std::string& path, const std::string& target)
{
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        return err;
    }
    int err = 0;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        for (ssize_t done = 0; done < n && err == 0;) {
            const ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) err = w < 0 ? errno : EIO;
            else done += w;
        }
        if (err) break;
    }
    if (err == 0 && ::fsync(out) != 0) err = errno;
    if (::close(out) != 0 && err == 0) err = errno;
    ::close(in);
    if (err) ::unlink(target.c_str());
    return err;
}

}  // namespace

std::string KeepCopy(const std::string& path, std::string_view suffix)
{
    // Through a symbolic link the content is the file it points to (a link to the link would
    // follow the file when it is replaced).
    std::string source = ResolvedPath(path);
    if (source.empty()) source = path;
    const std::string base = path + std::string(suffix);
    for (int n = 0; n < 1000; ++n) {
        const std::string target = n == 0 ? base : base + "." + std::to_string(n);
        if (::link(source.c_str(), target.c_str()) == 0) {
            SyncFolder(ParentFolder(target));
            return target;
        }
        if (errno == EEXIST) continue;
        if (errno != EPERM && errno != EXDEV && errno != ENOTSUP && errno != EMLINK && errno != ENOSYS) return {};
        const int err = CopyInto(source, target);  // a file system without hard links
        if (err == 0) return target;
        if (err != EEXIST) return {};
    }
    return {};
}

}  // namespace platform
