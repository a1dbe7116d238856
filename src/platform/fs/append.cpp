/*
 * Appends a buffer to a file through O_APPEND, so that a write lands at the end of the file as it
 * is then, whatever other writers have added.
 */
#include "platform/fs/append.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

bool AppendToFile(const std::string& path, const void* data, size_t size)
{
    if (path.empty()) return false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const auto* p = static_cast<const char*>(data);
    size_t left = size;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        // Interrupted before taking bytes, the same write is repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        left -= static_cast<size_t>(n);
    }
    ::close(fd);
    return left == 0;
}

}  // namespace platform
