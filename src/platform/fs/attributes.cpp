/*
 * Turns an entry's mode, name and one extended attribute into attribute bits and back, and
 * converts 100-nanosecond times to the system's own. Reading builds the bits from lstat and the
 * stored number. Writing starts from such a reading, works out which bits differ, and then touches
 * only the mode, the extended attribute or both. No state is kept between calls.
 */
#include "platform/fs/attributes.h"

#include "platform/base/win_types.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>

namespace platform {

namespace {

constexpr int64_t kUnixEpochAsFileTime = 116444736000000000LL;
constexpr uint32_t kReadOnly = FILE_ATTRIBUTE_READONLY;

// Trailing slashes go first, so "/a/.b/" is judged by ".b" and is hidden, while "." and ".." are
// not.
bool HiddenName(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return name.size() > 1 && name[0] == '.' && name != "..";
}

// The stored bits; 0 when none are stored or the file system keeps no user attributes.
uint32_t StoredBits(const std::string& path)
{
    // Holds 15 characters and the terminator; a longer value makes the call fail and counts as
    // nothing stored.
    char text[16] = {};
    const ssize_t n = ::lgetxattr(path.c_str(), kStoredAttributesName, text, sizeof(text) - 1);
    if (n <= 0) return 0;
    text[n] = '\0';
    return static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) & kStoredAttributeBits;
}

timespec ToTimespec(int64_t fileTime)
{
    const int64_t units = fileTime - kUnixEpochAsFileTime;
    int64_t sec = units / 10000000LL;
    int64_t rest = units % 10000000LL;
    // Division rounds toward zero, but the nanoseconds must not be negative: one unit before 1970
    // gives sec 0 and rest -1, which become -1 and 9999999, that is 999999900 ns.
    if (rest < 0) {
        rest += 10000000LL;
        --sec;
    }
    return timespec{static_cast<time_t>(sec), static_cast<long>(rest * 100)};
}

}  // namespace

bool ReadEntryAttributes(const std::string& path, uint32_t& out)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    uint32_t bits = 0;
    if (S_ISDIR(st.st_mode)) bits |= FILE_ATTRIBUTE_DIRECTORY;
    if (S_ISLNK(st.st_mode)) bits |= FILE_ATTRIBUTE_REPARSE_POINT;
    else if (!(st.st_mode & S_IWUSR)) bits |= kReadOnly;
    if (HiddenName(path)) bits |= FILE_ATTRIBUTE_HIDDEN;
    if (!S_ISLNK(st.st_mode)) bits |= StoredBits(path);
    out = bits;
    return true;
}

int WriteEntryAttributes(const std::string& path, uint32_t value, uint32_t mask)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno;
    uint32_t current = 0;
    if (!ReadEntryAttributes(path, current)) return errno;
    // With current 0x21, value 0 and mask 0x01, wanted is 0x20 and changed is 0x01: only the
    // read-only bit is to be written.
    const uint32_t wanted = (value & mask) | (current & ~mask);
    const uint32_t changed = wanted ^ current;
    // Everything but read-only and the stored bits is what the entry is, not something to set.
    if (changed & ~(kReadOnly | kStoredAttributeBits)) return kAttributeNotRepresentable;
    if (changed == 0) return 0;
    // Comes after the test for no change, so a request that a link already meets still succeeds.
    if (S_ISLNK(st.st_mode)) return EOPNOTSUPP;

    const auto writeStored = [&]() -> int {
        const uint32_t stored = wanted & kStoredAttributeBits;
        if (stored == 0) {
            // ENODATA means the attribute is already absent, which is the state wanted.
            if (::lremovexattr(path.c_str(), kStoredAttributesName) != 0 && errno != ENODATA) return errno;
            return 0;
        }
        const std::string text = std::to_string(stored);
        if (::lsetxattr(path.c_str(), kStoredAttributesName, text.data(), text.size(), 0) != 0) return errno;
        return 0;
    };
    const auto writeMode = [&]() -> int {
        // Mode 0644 becomes 0444 when read-only is set; clearing it on 0444 gives 0644, as only
        // the owner's write bit returns.
        const mode_t mode = (wanted & kReadOnly) ? (st.st_mode & 07777 & ~mode_t(0222)) : ((st.st_mode & 07777) | S_IWUSR);
        if (::fchmodat(AT_FDCWD, path.c_str(), mode, AT_SYMLINK_NOFOLLOW) != 0) return errno;
        return 0;
    };
    // A file may refuse its user attributes once it is read-only: those are written while it is
    // still writable, and after it became writable.
    const bool storedChange = (changed & kStoredAttributeBits) != 0;
    const bool modeChange = (changed & kReadOnly) != 0;
    if (modeChange && !(wanted & kReadOnly)) {
        if (const int err = writeMode()) return err;
        return storedChange ? writeStored() : 0;
    }
    if (storedChange)
        if (const int err = writeStored()) return err;
    return modeChange ? writeMode() : 0;
}

bool SetEntryTimes(const std::string& path, int64_t accessFileTime, int64_t writeFileTime)
{
    const timespec times[2] = {ToTimespec(accessFileTime), ToTimespec(writeFileTime)};
    return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

int64_t FileTimeNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 10000000LL + now.tv_nsec / 100 + kUnixEpochAsFileTime;
}

}  // namespace platform
