/*
 * Tells whether a path leads to the running executable and, only then, hands out the version
 * compiled into it.
 */
#include "core/base/TwkFileVersionInfo.h"

#include "platform/fs/path_kind.h"
#include "platform/text/utf.h"

#ifndef TWK_PROGRAM_VERSION
#error "TWK_PROGRAM_VERSION is set by the build from the project version"
#endif

namespace twk {

namespace {

// An unprefixed literal from the build takes the u of the empty one before it, giving UTF-16 text.
constexpr char16_t kVersion[] = u"" TWK_PROGRAM_VERSION;

}  // namespace

const char16_t* TwkFileVersionInfo::ProgramVersion() { return kVersion; }

bool TwkFileVersionInfo::Open(const std::u16string& path)
{
    version_.clear();
    platform::PathStatus file, self;
    if (path.empty() || !platform::StatusOf(platform::Utf16ToUtf8(path), file) || !platform::StatusOf("/proc/self/exe", self))
        return false;
    if (file.device != self.device || file.inode != self.inode) return false;
    version_ = kVersion;
    return true;
}

}  // namespace twk
