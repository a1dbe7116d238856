/*
 * Answers a version only for the running program's own file: Open compares device and inode with
 * /proc/self/exe, so a link or another spelling of the path matches too.
 */
#include "tool/TwkFileVersionInfo.h"

#include <sys/stat.h>

#include "platform/text/utf.h"

#ifndef TWK_PROGRAM_VERSION
#error "TWK_PROGRAM_VERSION is set by the build from the project version"
#endif

namespace twk {

namespace {

constexpr char16_t kVersion[] = u"" TWK_PROGRAM_VERSION;

}  // namespace

const char16_t* TwkFileVersionInfo::ProgramVersion() { return kVersion; }

bool TwkFileVersionInfo::Open(const std::u16string& path)
{
    // Cleared first, so a failed Open leaves no earlier version behind.
    version_.clear();
    struct stat file {}, self {};
    if (path.empty() || ::stat(platform::Utf16ToUtf8(path).c_str(), &file) != 0 || ::stat("/proc/self/exe", &self) != 0)
        return false;
    if (file.st_dev != self.st_dev || file.st_ino != self.st_ino) return false;
    version_ = kVersion;
    return true;
}

}  // namespace twk
