#include "platform/base/win_error.h"

#include <cerrno>
#include <cstring>
#include <iterator>

namespace platform {

namespace {

struct Pair {
    uint32_t code;
    int err;
};

// One row per Windows number; the first row of an errno value is the one it maps back to.
constexpr Pair kTable[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOTDIR},
    {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
    {ERROR_TOO_MANY_OPEN_FILES, ENFILE},
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_ACCESS_DENIED, EPERM},
    {ERROR_INVALID_HANDLE, EBADF},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_NOT_SAME_DEVICE, EXDEV},
    {ERROR_WRITE_PROTECT, EROFS},
    {ERROR_LOCK_VIOLATION, EWOULDBLOCK},
    {ERROR_NOT_SUPPORTED, EOPNOTSUPP},
    {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_INVALID_PARAMETER, EINVAL},
    {ERROR_BROKEN_PIPE, EPIPE},
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_DISK_FULL, EDQUOT},
    {ERROR_INVALID_NAME, EILSEQ},
    {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},
    {ERROR_BUSY, EBUSY},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_DIRECTORY, EISDIR},
    {ERROR_CANT_RESOLVE_FILENAME, ELOOP},
    {ERROR_TIMEOUT, ETIMEDOUT},
    {ERROR_INVALID_FUNCTION, ENOSYS},
};

}  // namespace

uint32_t Win32ErrorFromErrno(int err)
{
    if (err == 0) return ERROR_SUCCESS;
    for (const auto& p : kTable)
        if (p.err == err) return p.code;
    return ERROR_INVALID_FUNCTION;
}

int ErrnoFromWin32Error(uint32_t code)
{
    for (const auto& p : kTable)
        if (p.code == code) return p.err;
    return 0;
}

std::string Win32ErrorText(uint32_t code)
{
    const int err = ErrnoFromWin32Error(code);
    if (code != ERROR_SUCCESS && err == 0) return {};
    char buf[256];
    // The GNU strerror_r returns the text, which may or may not live in buf.
    const char* text = strerror_r(err, buf, sizeof buf);
    return text ? std::string(text) : std::string();
}

}  // namespace platform
