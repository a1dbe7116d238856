#include "platform/fs/path_kind.h"

#include "platform/text/utf.h"

#include <sys/stat.h>

namespace platform {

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

bool PathExists(const std::u16string& path) { return PathExists(Utf16ToUtf8(path)); }
bool IsFolder(const std::u16string& path) { return IsFolder(Utf16ToUtf8(path)); }
bool IsRegularFile(const std::u16string& path) { return IsRegularFile(Utf16ToUtf8(path)); }

}  // namespace platform
