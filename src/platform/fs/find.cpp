#include "platform/fs/find.h"

#include "platform/base/win_types.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

namespace platform {

namespace {

constexpr int64_t kUnixEpochAsFileTime = 116444736000000000LL;

int64_t ToFileTime(int64_t sec, uint32_t nsec) { return sec * 10000000LL + nsec / 100 + kUnixEpochAsFileTime; }

bool Matches(const std::string& wildcard, const char* name)
{
    if (wildcard == "*" || wildcard == "*.*") return true;
    return ::fnmatch(wildcard.c_str(), name, FNM_CASEFOLD) == 0;
}

}  // namespace

bool StatEntry(int dirFd, const std::string& name, FindData& data)
{
    struct statx sx {};
    if (::statx(dirFd, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
    uint32_t attrs = 0;
    if (S_ISDIR(sx.stx_mode)) attrs |= FILE_ATTRIBUTE_DIRECTORY;
    if (S_ISLNK(sx.stx_mode)) attrs |= FILE_ATTRIBUTE_REPARSE_POINT;
    else if (!(sx.stx_mode & S_IWUSR)) attrs |= FILE_ATTRIBUTE_READONLY;
    if (name.size() > 1 && name[0] == '.' && name != "..") attrs |= FILE_ATTRIBUTE_HIDDEN;
    if (attrs == 0) attrs = FILE_ATTRIBUTE_NORMAL;
    data.name = name;
    data.attributes = attrs;
    data.size = S_ISDIR(sx.stx_mode) ? 0 : sx.stx_size;
    data.writeTime = ToFileTime(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    data.accessTime = ToFileTime(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
    data.creationTime = (sx.stx_mask & STATX_BTIME) ? ToFileTime(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec)
                                                     : data.writeTime;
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
    if (Next(out)) return true;
    Close();
    return false;
}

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

void DirSearch::Close()
{
    if (dir_) ::closedir(dir_);
    dir_ = nullptr;
}

}  // namespace platform
