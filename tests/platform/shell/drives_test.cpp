/*
 * Feeds fixed mount table text and a made-up sysfs tree to the drive code, so that most results do
 * not depend on the machine. The text is parsed into a table; ListDrives then filters it and gives
 * types, while MountPointOf and NetworkMounts query the same table. The functions called without a
 * table use the system's, or the text set through SetMountTableText. That text is shared state, so
 * a test that sets it has to clear it again.
 */
#include "platform/shell/drives.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/test_util.h"

namespace {

using namespace platform::shell;
namespace fs = std::filesystem;

// Tests address rows by position, so a row added in the middle shifts the indexes 3 to 8 used
// below, and any valid row changes the count of 13. The kernel writes a space in a path as octal
// \040. Fields such as "shared:5 master:2" vary in number, so the type and source can be found
// only by looking for the "-" first.
constexpr const char* kMountInfo =
    "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
    "22 27 0:21 / /sys rw,relatime - sysfs sysfs rw\n"
    "25 23 0:23 / /dev/shm rw,relatime - tmpfs tmpfs rw\n"
    "27 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "28 27 8:1 /srv /mnt/bind rw,relatime - ext4 /dev/sda1 rw\n"
    "29 27 0:40 / /tmp rw - tmpfs tmpfs rw\n"
    "30 27 11:0 / /media/My\\040Disc ro - iso9660 /dev/sr0 ro\n"
    "31 27 8:17 / /media/usb rw shared:5 master:2 - vfat /dev/sdb1 rw\n"
    "32 27 0:50 / /net/share rw - cifs //server/share rw\n"
    "33 27 0:51 / /net/nfs rw - nfs4 host:/export rw\n"
    "34 27 0:52 / /home/u/remote rw - fuse.sshfs u@host: rw\n"
    "35 27 0:53 / /run/user/1000 rw - tmpfs tmpfs rw\n"
    "36 27 8:33 / /run/media/u/stick rw - ext4 /dev/sdc1 rw\n"
    "garbage line\n"
    "37 27 x:y / /bad rw - ext4 /dev/x rw\n";

class Drives : public twk_test::TempDirTest {
protected:
    // Writes the flag where sysfs keeps it, under dev/block/major:minor, but below the temporary
    // folder that the tests pass to ListDrives as the sysfs root.
    void Flag(const std::string& dev, const char* value)
    {
        fs::create_directories(dir() / "dev" / "block" / dev);
        std::ofstream(dir() / "dev" / "block" / dev / "removable") << value << "\n";
    }
};

TEST_F(Drives, MountInfoIsParsedWithEscapes)
{
    const auto table = ParseMountInfo(kMountInfo);
    ASSERT_EQ(table.size(), 13u);  // the two malformed lines are skipped
    EXPECT_EQ(table[3].mountPoint, "/");
    EXPECT_EQ(table[3].major, 8u);
    EXPECT_EQ(table[3].minor, 1u);
    EXPECT_EQ(table[4].root, "/srv");
    EXPECT_EQ(table[6].mountPoint, "/media/My Disc");
    EXPECT_EQ(table[7].fsType, "vfat");  // optional fields before "-" are skipped
    EXPECT_EQ(table[8].source, "//server/share");
}

TEST_F(Drives, DrivesGetTheirTypes)
{
    Flag("8:17", "1");  // a USB stick
    Flag("8:1", "0");
    fs::create_directories(dir() / "dev" / "block" / "sdc" / "sdc1");  // a partition: flag on the disk
    std::ofstream(dir() / "dev" / "block" / "sdc" / "removable") << "1\n";
    // The link matters: 8:33 leads to sdc/sdc1, which has no flag, and the flag lies one level up
    // in sdc. Taking the parent of the link's own path would end in dev/block, where there is
    // none.
    fs::create_directory_symlink(dir() / "dev" / "block" / "sdc" / "sdc1", dir() / "dev" / "block" / "8:33");

    const auto drives = ListDrives(ParseMountInfo(kMountInfo), dir().string());
    std::vector<std::pair<std::string, DriveType>> got;
    for (const auto& d : drives) got.emplace_back(d.mountPoint, d.type);
    // Five of the 13 rows are no drives: /proc, /sys, /dev/shm, /run/user/1000 and the bind mount,
    // whose root is /srv instead of "/". The tmpfs on /tmp stays, so the file system type alone
    // does not decide. Table order is kept.
    const std::vector<std::pair<std::string, DriveType>> want = {
        {"/", DRIVE_FIXED},
        {"/tmp", DRIVE_RAMDISK},
        {"/media/My Disc", DRIVE_CDROM},
        {"/media/usb", DRIVE_REMOVABLE},
        {"/net/share", DRIVE_REMOTE},
        {"/net/nfs", DRIVE_REMOTE},
        {"/home/u/remote", DRIVE_REMOTE},
        {"/run/media/u/stick", DRIVE_REMOVABLE},
    };
    EXPECT_EQ(got, want);
}

TEST_F(Drives, MountPointsAndNetworkShares)
{
    const auto table = ParseMountInfo(kMountInfo);
    // The deepest mount that contains the path wins, compared by whole components: /media/usbx
    // begins with the text /media/usb but lies outside it, so it falls back to "/".
    EXPECT_EQ(MountPointOf("/media/usb/a/b", table), "/media/usb");
    EXPECT_EQ(MountPointOf("/media/usbx", table), "/");
    EXPECT_EQ(MountPointOf("/tmp", table), "/tmp");
    std::vector<std::string> shares;
    for (const auto& m : NetworkMounts(table)) shares.push_back(m.mountPoint);
    EXPECT_EQ(shares, (std::vector<std::string>{"/net/share", "/net/nfs", "/home/u/remote"}));
}

TEST_F(Drives, RealTableHasARootAndLocalPathsAreNotNetwork)
{
    bool root = false;
    for (const auto& d : ListDrives()) root = root || d.mountPoint == "/";
    EXPECT_TRUE(root);
    EXPECT_FALSE(IsNetworkPath(dir().string()));
    // A path that does not exist gets its own answer, not the type of the mount its parent folder
    // is on.
    EXPECT_EQ(GetDriveType((dir() / "missing").string()), DRIVE_NO_ROOT_DIR);
}

TEST_F(Drives, SnapImagesAndContainerLayersAreNoDrives)
{
    // Each pair shares a file system type and differs in mount point: squashfs counts under /media
    // but not under /snap, overlay counts as "/" but not among Docker's layers.
    struct Case {
        const char* line;
        bool drive;
    };
    // clang-format off
    const Case cases[] = {
        {"40 1 7:1 / /snap/core22/1122 ro - squashfs /dev/loop1 ro", false},
        {"41 1 7:2 / /media/live ro - squashfs /dev/loop2 ro", true},
        {"42 1 0:60 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw", false},
        {"43 1 0:61 / / rw - overlay overlay rw", true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ListDrives(ParseMountInfo(std::string(c.line) + "\n"), dir().string()).size(), c.drive ? 1u : 0u);
    }
}

TEST_F(Drives, ATableGivenAsTextStandsForTheSystemsUntilCleared)
{
    SetMountTableText("27 1 8:1 / / rw - ext4 /dev/sda1 rw\n32 27 0:50 / /net/share rw - cifs //s/share rw\n");
    ASSERT_EQ(ReadMountTable().size(), 2u);
    EXPECT_EQ(ReadMountTable()[1].mountPoint, "/net/share");
    EXPECT_EQ(ListDrives().size(), 2u);
    // Without this, later tests in the same process would go on seeing the two rows above instead
    // of the system's table.
    SetMountTableText(std::nullopt);
    bool root = false;
    for (const auto& e : ReadMountTable()) root = root || e.mountPoint == "/";
    EXPECT_TRUE(root);
}

}  // namespace
