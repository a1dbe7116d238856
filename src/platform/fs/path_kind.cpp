/*
 * Answers questions about a path with stat, statx, lstat and access. The yes/no tests that follow
 * links share StatOf, the two PathStatus queries share Status and differ only in the flags they
 * pass, and the wide overloads convert to UTF-8 and call the narrow ones. Nothing is cached, so an
 * answer may be out of date by the time the caller acts on it.
 */
#include "platform/fs/path_kind.h"

#include "platform/text/utf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

// The header writes these bits as octal numbers; the build stops here if the system's values
// differ.
static_assert(kModeOwnerWrite == S_IWUSR && kModeAnyExecute == (S_IXUSR | S_IXGRP | S_IXOTH) && kModeSticky == S_ISVTX);

bool IsDirectoryMode(uint32_t mode) { return S_ISDIR(mode); }
bool IsRegularMode(uint32_t mode) { return S_ISREG(mode); }
bool IsLinkMode(uint32_t mode) { return S_ISLNK(mode); }

std::string ModeText(uint32_t mode)
{
    std::string text(1, S_ISDIR(mode) ? 'd' : S_ISLNK(mode) ? 'l'
                                                            : '-');
    // In the order of the text, so i % 3 picks the letter: a folder with 0750 gives "drwxr-x---".
    // Sticky and set-id bits are not shown.
    static constexpr mode_t kBits[] = {S_IRUSR, S_IWUSR, S_IXUSR, S_IRGRP, S_IWGRP, S_IXGRP, S_IROTH, S_IWOTH, S_IXOTH};
    for (size_t i = 0; i < 9; ++i) text += (mode & kBits[i]) ? "rwx"[i % 3] : '-';
    return text;
}

namespace {

bool StatOf(const std::string& path, struct stat& st) { return !path.empty() && ::stat(path.c_str(), &st) == 0; }

}  // namespace

bool PathExists(const std::string& path)
{
    struct stat st {};
    return StatOf(path, st);
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return StatOf(path, st) && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    return StatOf(path, st) && S_ISREG(st.st_mode);
}

namespace {

bool Status(const std::string& path, int flags, PathStatus& out)
{
    struct statx sx {};
    if (::statx(AT_FDCWD, path.c_str(), flags, STATX_TYPE | STATX_MODE | STATX_UID | STATX_INO | STATX_SIZE | STATX_MNT_ID | STATX_MTIME | STATX_NLINK, &sx) != 0) return false;
    out.mode = sx.stx_mode;
    out.uid = sx.stx_uid;
    // Joined into one number so that it compares with an st_dev from stat.
    out.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    out.inode = sx.stx_ino;
    out.size = sx.stx_size;
    // A clear mask bit means the field was not filled in; two zeros therefore do not prove the
    // same mount.
    out.mountId = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
    out.mtimeSec = sx.stx_mtime.tv_sec;
    out.mtimeNsec = sx.stx_mtime.tv_nsec;
    out.links = sx.stx_nlink;
    return true;
}

}  // namespace

bool StatusOf(const std::string& path, PathStatus& out) { return Status(path, 0, out); }
bool EntryStatusOf(const std::string& path, PathStatus& out) { return Status(path, AT_SYMLINK_NOFOLLOW, out); }

bool EntryExists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool SetPermissions(const std::string& path, uint32_t mode) { return ::chmod(path.c_str(), static_cast<mode_t>(mode)) == 0; }

bool MayRun(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }
bool MayChangeEntriesOf(const std::string& folder) { return ::access(folder.c_str(), W_OK | X_OK) == 0; }

bool IsRunnableFile(const std::string& path)
{
    struct stat st {};
    // X_OK on a folder means the right to search it, so the type test has to come before MayRun.
    return StatOf(path, st) && S_ISREG(st.st_mode) && (st.st_mode & 0111) && MayRun(path);
}

bool PathExists(const std::u16string& path) { return PathExists(Utf16ToUtf8(path)); }
bool IsFolder(const std::u16string& path) { return IsFolder(Utf16ToUtf8(path)); }
bool IsRegularFile(const std::u16string& path) { return IsRegularFile(Utf16ToUtf8(path)); }

}  // namespace platform
