/*
 * Describes directory entries in Windows terms, from statx results, and converts them to and from
 * a fixed stored record. DirSearch splits a pattern into folder and wildcard, filters the names it
 * reads and looks up just the matches, relative to the open folder. DirReader hands out bare names
 * and leaves look-ups to its caller. Both own their directory stream, and opening again closes the
 * previous one.
 */
#include "platform/fs/find.h"

#include "platform/base/win_types.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace platform {

// The header gives the value as a plain number; a platform where AT_FDCWD differs fails to compile
// here instead of resolving names wrongly.
static_assert(kWorkingFolderFd == AT_FDCWD);

namespace {

constexpr int64_t kUnixEpochAsFileTime = 116444736000000000LL;

// Second 1 with 250 ns gives 10000000 + 2 + the epoch offset; the remainder below 100 ns is
// dropped. Times before 1970 work too, as `nsec` counts forward from a negative `sec`.
int64_t ToFileTime(int64_t sec, uint32_t nsec) { return sec * 10000000LL + nsec / 100 + kUnixEpochAsFileTime; }

bool Matches(const std::string& wildcard, const char* name)
{
    // fnmatch would demand a dot for "*.*" and miss a name such as "Makefile".
    if (wildcard == "*" || wildcard == "*.*") return true;
    // FNM_PERIOD is not set, so a leading dot is matched like any character: "*.TXT" finds
    // ".notes.txt".
    return ::fnmatch(wildcard.c_str(), name, FNM_CASEFOLD) == 0;
}

}  // namespace

namespace {

void Describe(const struct statx& sx, const std::string& name, FindData& data)
{
    uint32_t attrs = 0;
    if (S_ISDIR(sx.stx_mode)) attrs |= FILE_ATTRIBUTE_DIRECTORY;
    // Links skip the read-only test, since permission bits on a Linux link say nothing about write
    // access.
    if (S_ISLNK(sx.stx_mode)) attrs |= FILE_ATTRIBUTE_REPARSE_POINT;
    else if (!(sx.stx_mode & S_IWUSR)) attrs |= FILE_ATTRIBUTE_READONLY;
    // "." fails the length test and ".." is excluded by name, while ".git" and "..." count as
    // hidden.
    if (name.size() > 1 && name[0] == '.' && name != "..") attrs |= FILE_ATTRIBUTE_HIDDEN;
    if (attrs == 0) attrs = FILE_ATTRIBUTE_NORMAL;
    data.name = name;
    data.attributes = attrs;
    data.size = S_ISDIR(sx.stx_mode) ? 0 : sx.stx_size;
    data.writeTime = ToFileTime(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    data.accessTime = ToFileTime(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
    // The returned mask, not the requested one, tells whether the file system supplied a birth
    // time.
    data.creationTime = (sx.stx_mask & STATX_BTIME) ? ToFileTime(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec)
                                                    : data.writeTime;
    data.mode = sx.stx_mode;
    data.uid = sx.stx_uid;
    data.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    data.inode = sx.stx_ino;
    data.links = sx.stx_nlink;
}

}  // namespace

// On failure `data` is untouched. On success `mountId` keeps its earlier value, as it is not
// requested here.
bool StatEntry(int dirFd, const std::string& name, FindData& data)
{
    struct statx sx {};
    if (::statx(dirFd, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
    Describe(sx, name, data);
    return true;
}

bool StatEntryThroughLink(int dirFd, const std::string& name, FindData& data)
{
    struct statx sx {};
    if (::statx(dirFd, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME | STATX_MNT_ID, &sx) != 0)
        return false;
    // Taken from the first look-up, so a followed link reports the mount it lies on, not its
    // target's.
    const uint64_t mountId = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
    if (S_ISLNK(sx.stx_mode)) {
        struct statx target {};
        if (::statx(dirFd, name.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &target) == 0) {
            Describe(target, name, data);
            // NORMAL may only stand alone, so it is removed when the link bit joins it. HIDDEN
            // still follows the link's own name.
            data.attributes = (data.attributes & ~FILE_ATTRIBUTE_NORMAL) | FILE_ATTRIBUTE_REPARSE_POINT;
            data.mountId = mountId;
            return true;
        }
    }
    // Reached by entries that are not links and by links whose target cannot be looked up.
    Describe(sx, name, data);
    data.mountId = mountId;
    return true;
}

Win32FindData ToWin32FindData(const FindData& data, std::u16string_view name)
{
    Win32FindData r;
    // Also clears the reserved words, the short name and the tail of the name, which supplies its
    // terminator.
    std::memset(&r, 0, sizeof r);
    r.attributes = data.attributes;
    r.creationLow = static_cast<uint32_t>(data.creationTime);
    // The 1970 epoch, 0x019DB1DED53E8000, is split into high 0x019DB1DE and low 0xD53E8000.
    r.creationHigh = static_cast<uint32_t>(static_cast<uint64_t>(data.creationTime) >> 32);
    r.accessLow = static_cast<uint32_t>(data.accessTime);
    r.accessHigh = static_cast<uint32_t>(static_cast<uint64_t>(data.accessTime) >> 32);
    r.writeLow = static_cast<uint32_t>(data.writeTime);
    r.writeHigh = static_cast<uint32_t>(static_cast<uint64_t>(data.writeTime) >> 32);
    r.sizeLow = static_cast<uint32_t>(data.size);
    r.sizeHigh = static_cast<uint32_t>(data.size >> 32);
    const size_t n = std::min<size_t>(name.size(), 259);
    std::copy_n(name.data(), n, r.name);
    return r;
}

// Fills attributes, times and size only. `mode` keeps its old value, so IsDirectory() and its
// siblings do not reflect the record. Bytes beyond the record are ignored.
bool FromWin32FindData(const void* blob, size_t size, FindData& data)
{
    if (!blob || size < sizeof(Win32FindData)) return false;
    Win32FindData r;
    // Copied out because the blob need not be aligned for the struct.
    std::memcpy(&r, blob, sizeof r);
    const auto join = [](uint32_t low, uint32_t high) { return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low); };
    data.attributes = r.attributes;
    data.creationTime = join(r.creationLow, r.creationHigh);
    data.accessTime = join(r.accessLow, r.accessHigh);
    data.writeTime = join(r.writeLow, r.writeHigh);
    data.size = (static_cast<uint64_t>(r.sizeHigh) << 32) | r.sizeLow;
    return true;
}

bool DirSearch::First(const std::string& pattern, FindData& out)
{
    Close();
    const size_t slash = pattern.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : pattern.substr(0, slash));
    wildcard_ = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    if (wildcard_.empty()) return false;
    dir_ = ::opendir(folder.c_str());
    if (!dir_) return false;
    // The stream stays open only after a first match, so a failed First leaves IsOpen() false.
    if (Next(out)) return true;
    Close();
    return false;
}

// False covers both the end and a read error; the stream stays open until Close, First or the
// destructor.
bool DirSearch::Next(FindData& out)
{
    if (!dir_) return false;
    while (const dirent* e = ::readdir(dir_)) {
        if (!Matches(wildcard_, e->d_name)) continue;
        // An entry removed since readdir saw it is skipped.
        if (StatEntry(::dirfd(dir_), e->d_name, out)) return true;
    }
    return false;
}

bool DirReader::Open(const std::string& folder)
{
    Close();
    error_ = 0;
    dir_ = ::opendir(folder.c_str());
    return dir_ != nullptr;
}

const char* DirReader::Next()
{
    if (!dir_) return nullptr;
    for (;;) {
        // readdir returns null at the end and on failure alike, and only errno separates them, so
        // it must be zero beforehand.
        errno = 0;
        const dirent* e = ::readdir(dir_);
        if (!e) {
            error_ = errno;
            return nullptr;
        }
        const char* n = e->d_name;
        if (!(n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))) return n;
    }
}

// `error_` is kept, so Error() can still be asked after closing. closedir also closes the
// descriptor Fd() returned.
void DirReader::Close()
{
    if (dir_) ::closedir(dir_);
    dir_ = nullptr;
}

void DirSearch::Close()
{
    if (dir_) ::closedir(dir_);
    dir_ = nullptr;
}

}  // namespace platform
