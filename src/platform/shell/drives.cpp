/*
 * Turns the mount table into a list of drives and answers questions about the file system under a
 * path. ReadMountTable takes its text from the kernel or from SetMountTableText, ParseMountInfo
 * makes entries of it, and ListDrives, MountPointOf and NetworkMounts select from the entries they
 * are given. GetDriveType joins these steps for one path. IsNetworkPath and DriveSpaceOf ask the
 * kernel directly, so a text that was set does not affect them. That text, behind a mutex, is the
 * only state kept between calls.
 */
#include "platform/shell/drives.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <utility>

namespace platform::shell {

namespace {

constexpr std::string_view kPseudo[] = {
    "proc",
    "sysfs",
    "devtmpfs",
    "devpts",
    "cgroup",
    "cgroup2",
    "securityfs",
    "pstore",
    "bpf",
    "debugfs",
    "tracefs",
    "configfs",
    "fusectl",
    "mqueue",
    "hugetlbfs",
    "autofs",
    "binfmt_misc",
    "efivarfs",
    "rpc_pipefs",
    "nsfs",
    "selinuxfs",
    "ramfs",
    "fuse.portal",
    "nfsd",
};

constexpr std::string_view kRemote[] = {
    "nfs",
    "nfs4",
    "cifs",
    "smb3",
    "smbfs",
    "ncpfs",
    "afs",
    "9p",
    "fuse.sshfs",
    "fuse.gvfsd-fuse",
    "fuse.rclone",
};

// Narrower than kRemote: a 9p or afs mount is DRIVE_REMOTE, yet NetworkMounts leaves it out.
constexpr std::string_view kNetworkShares[] = {"cifs", "smb3", "smbfs", "nfs", "nfs4", "fuse.sshfs", "fuse.gvfsd-fuse"};

template <size_t N>
bool Contains(const std::string_view (&list)[N], std::string_view v)
{
    return std::find(std::begin(list), std::end(list), v) != std::end(list);
}

// mountinfo escapes blank, tab, newline and backslash as \ooo.
std::string Unescape(std::string_view s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size()) {
            const char a = s[i + 1], b = s[i + 2], c = s[i + 3];
            // The first digit ends at 3 so that the value fits a byte. "\040" gives 0*64 + 4*8 + 0
            // = 32, a blank; a backslash without three such digits after it is copied as it
            // stands.
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out.push_back(static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0')));
                i += 3;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

bool IsBelow(std::string_view path, std::string_view dir)
{
    // The "/" after the prefix keeps "/database" from counting as below "/data". It also means
    // that a dir of "/" does not contain "/home", so callers must handle the root themselves.
    return path == dir || (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/');
}

bool IsSystemMount(std::string_view mountPoint)
{
    // Has to precede the "/run" test: "/run/media/u/STICK" stays a drive, while "/run/user/1000"
    // is a system mount.
    if (IsBelow(mountPoint, "/run/media")) return false;
    return IsBelow(mountPoint, "/proc") || IsBelow(mountPoint, "/sys") || IsBelow(mountPoint, "/dev") ||
           IsBelow(mountPoint, "/run");
}

std::string ReadFirstLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// A partition's flag lives on its parent disk: /sys/dev/block/M:m/../removable.
bool IsRemovableDevice(const std::string& sysfsRoot, unsigned major, unsigned minor)
{
    const std::string dev = sysfsRoot + "/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    // The M:m entry is a symbolic link, so ".." starts from its target: for the partition sda1 it
    // reaches the folder of sda. The first name serves whole disks. A flag that cannot be read
    // gives an empty line and counts as not removable.
    for (const std::string& flag : {dev + "/removable", dev + "/../removable"})
        if (ReadFirstLine(flag) == "1") return true;
    return false;
}

// The file system type decides before the device does, so an optical disc is DRIVE_CDROM even when
// its drive carries the removable flag. Major 0 marks mounts without a block device, which have no
// flag to read.
DriveType TypeOf(const MountEntry& e, const std::string& sysfsRoot)
{
    if (IsRemoteFileSystem(e.fsType)) return DRIVE_REMOTE;
    if (e.fsType == "tmpfs") return DRIVE_RAMDISK;
    if (e.fsType == "iso9660" || e.fsType == "udf") return DRIVE_CDROM;
    if (e.major != 0 && IsRemovableDevice(sysfsRoot, e.major, e.minor)) return DRIVE_REMOVABLE;
    return DRIVE_FIXED;
}

}  // namespace

std::vector<MountEntry> ParseMountInfo(std::string_view text)
{
    std::vector<MountEntry> out;
    std::istringstream in{std::string(text)};
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w;) f.push_back(std::move(w));
        // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
        const auto dash = std::find(f.begin(), f.end(), "-");
        // The optional fields vary in number, so what follows them is found from the lone "-". In
        // "25 1 8:2 / /data rw - ext4 /dev/sda2 rw" six fields precede it, and dash[1] and dash[2]
        // are ext4 and /dev/sda2. The limits keep these and f[2] to f[4] in range.
        if (f.size() < 7 || dash == f.end() || dash - f.begin() < 6 || f.end() - dash < 3) continue;
        MountEntry e;
        const std::string& dev = f[2];
        const size_t colon = dev.find(':');
        if (colon == std::string::npos) continue;
        // std::stoul throws on text that is no number or is out of range; only that line is
        // dropped.
        try {
            e.major = static_cast<unsigned>(std::stoul(dev.substr(0, colon)));
            e.minor = static_cast<unsigned>(std::stoul(dev.substr(colon + 1)));
        } catch (...) {
            continue;
        }
        e.root = Unescape(f[3]);
        e.mountPoint = Unescape(f[4]);
        e.fsType = Unescape(dash[1]);
        e.source = Unescape(dash[2]);
        if (e.mountPoint.empty() || e.mountPoint[0] != '/') continue;
        out.push_back(std::move(e));
    }
    return out;
}

namespace {

std::mutex g_tableTextLock;
std::optional<std::string> g_tableText;

}  // namespace

void SetMountTableText(std::optional<std::string> text)
{
    std::lock_guard guard(g_tableTextLock);
    g_tableText = std::move(text);
}

std::vector<MountEntry> ReadMountTable()
{
    {
        std::lock_guard guard(g_tableTextLock);
        if (g_tableText) return ParseMountInfo(*g_tableText);
    }
    std::ifstream in("/proc/self/mountinfo");
    std::stringstream text;
    text << in.rdbuf();
    return ParseMountInfo(text.str());
}

bool IsPseudoFileSystem(std::string_view fsType) { return Contains(kPseudo, fsType); }
bool IsRemoteFileSystem(std::string_view fsType) { return Contains(kRemote, fsType); }

std::vector<Drive> ListDrives(const std::vector<MountEntry>& table, const std::string& sysfsRoot)
{
    std::vector<Drive> drives;
    // File systems without a block device get a minor of their own under major 0, so two separate
    // tmpfs mounts still count as two devices.
    std::set<std::pair<unsigned, unsigned>> devices;
    std::set<std::string> points;
    for (const MountEntry& e : table) {
        if (IsPseudoFileSystem(e.fsType) || IsSystemMount(e.mountPoint)) continue;
        if ((e.fsType == "squashfs" && IsBelow(e.mountPoint, "/snap")) || (e.fsType == "overlay" && e.mountPoint != "/"))
            continue;
        // A device mounted twice (bind mounts) and a point mounted over are listed once.
        if (!devices.insert({e.major, e.minor}).second) continue;
        if (!points.insert(e.mountPoint).second) continue;
        drives.push_back({e.mountPoint, e.fsType, e.source, TypeOf(e, sysfsRoot)});
    }
    return drives;
}

std::vector<Drive> ListDrives() { return ListDrives(ReadMountTable()); }

std::string MountPointOf(std::string_view path, const std::vector<MountEntry>& table)
{
    // The root is the starting value because IsBelow does not match it for deeper paths. With
    // "/data" and "/data/photos" mounted, "/data/photos/a.jpg" gives the longer one, whatever
    // their order in the table.
    std::string best = "/";
    for (const MountEntry& e : table)
        if (e.mountPoint.size() > best.size() && IsBelow(path, e.mountPoint)) best = e.mountPoint;
    return best;
}

DriveType GetDriveType(const std::string& path)
{
    struct stat st {};
    // Comes first because MountPointOf only compares text and would give a missing path the type
    // of the mount above it.
    if (::stat(path.c_str(), &st) != 0) return DRIVE_NO_ROOT_DIR;
    const auto table = ReadMountTable();
    const std::string point = MountPointOf(path, table);
    // The last entry of a point is the one in effect.
    for (auto it = table.rbegin(); it != table.rend(); ++it)
        if (it->mountPoint == point) return TypeOf(*it, "/sys");
    // Reached when no entry has that point, as with an empty table, where MountPointOf still
    // answers "/".
    return DRIVE_FIXED;
}

std::vector<MountEntry> NetworkMounts(const std::vector<MountEntry>& table)
{
    std::vector<MountEntry> out;
    for (const MountEntry& e : table)
        if (Contains(kNetworkShares, e.fsType)) out.push_back(e);
    return out;
}

bool IsNetworkPath(const std::string& path)
{
    struct statfs sf {};
    if (::statfs(path.c_str(), &sf) != 0) return false;
    switch (static_cast<unsigned long>(sf.f_type)) {
    case 0x6969UL:      // NFS
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x517BUL:      // SMB
    case 0x65735546UL:  // FUSE
        return true;
    default:
        return false;
    }
}

bool DriveSpaceOf(const std::string& path, DriveSpace& out)
{
    struct statvfs vfs {};
    if (::statvfs(path.c_str(), &vfs) != 0) return false;
    // The counts are in units of f_frsize. Widening before the product avoids a 32-bit overflow:
    // 3,000,000 blocks of 4096 bytes make 12,288,000,000.
    out.freeBytesAvailable = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    out.totalBytes = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    out.totalFreeBytes = static_cast<uint64_t>(vfs.f_bfree) * vfs.f_frsize;
    out.serialNumber = static_cast<uint32_t>(vfs.f_fsid);
    out.maxComponentLength = static_cast<uint32_t>(vfs.f_namemax);
    out.fileSystemFlags = static_cast<uint32_t>(vfs.f_flag);
    return true;
}

}  // namespace platform::shell
