#pragma once
// What a path names. Symbolic links are followed: a configured or typed path may well be a link to
// the folder or file the user means. Narrow paths are bytes as the file system names them.

#include <cstdint>
#include <string>

namespace platform {

bool PathExists(const std::string& path);
bool IsFolder(const std::string& path);
bool IsRegularFile(const std::string& path);

// Wide forms; an empty path names nothing.
bool PathExists(const std::u16string& path);
bool IsFolder(const std::u16string& path);
bool IsRegularFile(const std::u16string& path);

// What an st_mode value says: the kind of entry, and the permission bits the program looks at.
bool IsDirectoryMode(uint32_t mode);
bool IsRegularMode(uint32_t mode);
bool IsLinkMode(uint32_t mode);
inline constexpr uint32_t kModeOwnerWrite = 0200;  // the owner may write ("read-only" without it)
inline constexpr uint32_t kModeAnyExecute = 0111;  // someone may run it
inline constexpr uint32_t kModeSticky = 01000;     // in a folder: only owners remove or rename entries
// The type letter and permission bits as a long listing shows them ("drwxr-x---"); "d" for a
// folder, "l" for a link, "-" for anything else.
std::string ModeText(uint32_t mode);

// What one status call tells of a path.
struct PathStatus {
    uint32_t mode = 0;     // st_mode: the type and the permission bits
    uint32_t uid = 0;      // the owner
    uint64_t device = 0;   // the file system it lies on (st_dev)
    uint64_t inode = 0;    // with device, which file it is
    uint64_t size = 0;     // bytes
    uint64_t mountId = 0;  // the mount it lies on, 0 when the system does not say
    int64_t mtimeSec = 0;  // last change of the data, seconds and nanoseconds
    uint32_t mtimeNsec = 0;
    uint32_t links = 0;  // names the file has (hard links)

    bool IsDirectory() const { return IsDirectoryMode(mode); }
    bool IsRegular() const { return IsRegularMode(mode); }
    bool IsLink() const { return IsLinkMode(mode); }
};
// One status call each: StatusOf follows links, EntryStatusOf describes a link itself. False when
// the path cannot be looked at (errno tells why).
bool StatusOf(const std::string& path, PathStatus& out);
bool EntryStatusOf(const std::string& path, PathStatus& out);
// Whether the entry itself exists (a link whose target is missing does).
bool EntryExists(const std::string& path);

// Sets the permission bits of path (through a link); false with errno set when the system refuses.
bool SetPermissions(const std::string& path, uint32_t mode);

// The running user's rights, as the system's own check answers them (links followed; one call).
bool MayRun(const std::string& path);
// Write and search rights on a folder: entries may be added, removed and renamed in it.
bool MayChangeEntriesOf(const std::string& folder);
// A regular file with an execute bit that the running user may run (links followed): one status
// call, and the rights check only for a file with an execute bit.
bool IsRunnableFile(const std::string& path);

}  // namespace platform
