#pragma once
// Drives: the real file systems of the mount table, with the drive types the program knows.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::shell {

enum DriveType : uint32_t {
    DRIVE_UNKNOWN = 0,
    DRIVE_NO_ROOT_DIR = 1,
    DRIVE_REMOVABLE = 2,
    DRIVE_FIXED = 3,
    DRIVE_REMOTE = 4,
    DRIVE_CDROM = 5,
    DRIVE_RAMDISK = 6,
};

// One line of /proc/self/mountinfo, octal escapes undone.
struct MountEntry {
    unsigned major = 0;
    unsigned minor = 0;
    std::string root;  // the mounted subtree of the file system ("/" unless a bind mount)
    std::string mountPoint;
    std::string fsType;
    std::string source;
};

struct Drive {
    std::string mountPoint;
    std::string fsType;
    std::string source;
    DriveType type = DRIVE_UNKNOWN;
};

// Parses mountinfo text; malformed lines are skipped.
std::vector<MountEntry> ParseMountInfo(std::string_view text);
// The process's mount table (empty when it cannot be read).
std::vector<MountEntry> ReadMountTable();
// While a text is set, ReadMountTable (and so everything that lists drives or finds mount roots)
// parses it instead of the process's table (tests hand in their fixtures this way); std::nullopt
// goes back to the process's table.
void SetMountTableText(std::optional<std::string> text);

bool IsPseudoFileSystem(std::string_view fsType);
bool IsRemoteFileSystem(std::string_view fsType);

// The drives in table order: pseudo file systems, system mounts below /proc, /sys, /dev and /run
// (except removable media under /run/media), the images of snap packages (squashfs below /snap),
// the layers of containers (overlay anywhere but "/") and repeated mounts of one device are skipped.
// sysfsRoot is where the block devices' "removable" flags are read ("/sys" outside tests).
std::vector<Drive> ListDrives(const std::vector<MountEntry>& table, const std::string& sysfsRoot = "/sys");
std::vector<Drive> ListDrives();

// The deepest mount point of the table that contains the absolute path ("/" at least).
std::string MountPointOf(std::string_view path, const std::vector<MountEntry>& table);
// Type of the drive holding the path; DRIVE_NO_ROOT_DIR when the path does not exist.
DriveType GetDriveType(const std::string& path);

// The space and volume figures of the file system holding a path (statvfs).
struct DriveSpace {
    uint64_t freeBytesAvailable = 0;  // free to the running user
    uint64_t totalBytes = 0;
    uint64_t totalFreeBytes = 0;      // free, the part kept for the super-user included
    uint32_t serialNumber = 0;        // the low bits of the file system id
    uint32_t maxComponentLength = 0;  // the longest name in bytes
    uint32_t fileSystemFlags = 0;     // the mount flags (ST_RDONLY, ST_NOSUID, ...)
};
// False when the path cannot be looked at.
bool DriveSpaceOf(const std::string& path, DriveSpace& out);

// Mounted network shares (cifs, smb3, nfs, nfs4, sshfs, gvfs), in table order.
std::vector<MountEntry> NetworkMounts(const std::vector<MountEntry>& table);
// True when the path lies on NFS, CIFS, SMB or a FUSE file system (statfs type).
bool IsNetworkPath(const std::string& path);

}  // namespace platform::shell
