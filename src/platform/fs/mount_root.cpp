/*
 * Asks statx whether the path is a folder carrying the kernel's mount-root attribute; "/" is
 * answered without a call.
 */
#include "platform/fs/mount_root.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "platform/text/utf.h"

namespace platform {

bool IsFileSystemRoot(std::u16string_view path)
{
    if (path.empty()) return false;
    std::string bytes = Utf16ToUtf8(path);
    while (bytes.size() > 1 && bytes.back() == '/') bytes.pop_back();
    if (bytes == "/") return true;
    struct statx st {};
    if (statx(AT_FDCWD, bytes.c_str(), AT_NO_AUTOMOUNT, STATX_TYPE, &st) != 0) return false;
    // A kernel that does not report the attribute leaves its mask bit clear, and the answer is
    // then false.
    return S_ISDIR(st.stx_mode) && (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
           (st.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

}  // namespace platform
