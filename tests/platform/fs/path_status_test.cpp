/*
 * Checks the path helpers that report status, rights, resolved paths and folder contents, and
 * those that remove entries or copy their modes and times. Each test builds files, folders, links
 * or fifos in a temporary folder and compares the answers with direct system calls,
 * std::filesystem or a table. A recurring theme is whether a call follows a link or describes the
 * link itself. Where errno is part of the contract, it is cleared before the call and read
 * straight afterwards, so that the value must come from that call.
 */
#include "platform/fs/copy_move.h"
#include "platform/fs/file.h"
#include "platform/fs/find.h"
#include "platform/fs/path_kind.h"
#include "platform/fs/path_parts.h"
#include "platform/fs/temp_folder.h"

#include "support/test_util.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;

class PathStatusTest : public twk_test::TempDirTest {
protected:
    std::string P(const std::string& name) const { return (dir() / name).string(); }
    // The separate chmod is what makes the mode exact, because rights given at creation would be
    // reduced by the umask.
    std::string File(const std::string& name, mode_t mode) const
    {
        const std::string p = WriteFile(name, "#!/bin/sh\n").string();
        ::chmod(p.c_str(), mode);
        return p;
    }
};

}  // namespace

TEST_F(PathStatusTest, StatusFollowsLinksAndEntryStatusDescribesTheLinkItself)
{
    fs::create_directory(dir() / "sub");
    ::chmod(P("sub").c_str(), 01777);
    fs::create_directory_symlink(dir() / "sub", dir() / "link");
    fs::create_symlink(dir() / "missing", dir() / "dangling");

    struct stat st {};
    // The system's own answer for the folder is the reference: the status through the link must
    // match it, while the link's own status must differ in inode.
    ASSERT_EQ(::stat(P("sub").c_str(), &st), 0);
    platform::PathStatus through, itself;
    ASSERT_TRUE(platform::StatusOf(P("link"), through));
    EXPECT_TRUE(S_ISDIR(through.mode));
    EXPECT_EQ(through.mode, st.st_mode);  // the sticky bit comes along
    EXPECT_EQ(through.uid, st.st_uid);
    EXPECT_EQ(through.device, st.st_dev);
    EXPECT_EQ(through.inode, st.st_ino);
    ASSERT_TRUE(platform::EntryStatusOf(P("link"), itself));
    EXPECT_TRUE(S_ISLNK(itself.mode));
    EXPECT_EQ(itself.device, st.st_dev);
    EXPECT_NE(itself.inode, st.st_ino);          // the link is a file of its own
    EXPECT_EQ(itself.mountId, through.mountId);  // one file system

    // A link whose target is gone is an entry, but has no status through it.
    EXPECT_FALSE(platform::StatusOf(P("dangling"), through));
    // Asking about the link itself still works, so a caller that has to clean up a dangling link
    // can find it.
    EXPECT_TRUE(platform::EntryStatusOf(P("dangling"), itself));
    EXPECT_TRUE(platform::EntryExists(P("dangling")));
    errno = 0;
    EXPECT_FALSE(platform::EntryExists(P("missing")));
    EXPECT_EQ(errno, ENOENT);  // callers tell "gone" from other failures by it
    EXPECT_FALSE(platform::EntryStatusOf(P("missing"), itself));
    EXPECT_FALSE(platform::StatusOf("", through));
}

TEST_F(PathStatusTest, RunnableFilesAndRights)
{
    const std::string program = File("program", 0755);
    const std::string text = File("text", 0644);
    fs::create_directory(dir() / "folder");
    fs::create_symlink(program, dir() / "to-program");
    fs::create_symlink(text, dir() / "to-text");
    const struct {
        std::string path;
        bool runnable;
    } cases[] = {
        {program, true},
        {text, false},
        {P("folder"), false},
        {P("to-program"), true},
        {P("to-text"), false},
        {P("missing"), false},
    };
    // Links are judged by their target, so to-program counts and to-text does not. A folder
    // normally has execute bits too, where they mean the right to enter it, so testing the bits
    // alone would wrongly accept it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(platform::IsRunnableFile(c.path), c.runnable);
    }
    EXPECT_TRUE(platform::MayRun(program));
    EXPECT_FALSE(platform::MayRun(text));  // no execute bit: not even the super-user may run it
    EXPECT_FALSE(platform::MayRun(P("missing")));
    EXPECT_TRUE(platform::MayChangeEntriesOf(dir().string()));
    EXPECT_FALSE(platform::MayChangeEntriesOf(P("missing")));
}

TEST_F(PathStatusTest, ResolvedPathFollowsEveryLinkAndStep)
{
    fs::create_directories(dir() / "a" / "b");
    fs::create_directory_symlink(dir() / "a" / "b", dir() / "to-b");
    fs::create_symlink(dir() / "to-b", dir() / "to-to-b");
    // The expected value is made canonical as well, since the temporary folder may itself be
    // reached through a link and a plain joined path would then not match.
    const std::string real = fs::canonical(dir() / "a" / "b").string();
    // Two links have to be followed here: to-to-b leads to to-b, which leads to a/b.
    EXPECT_EQ(platform::ResolvedPath(P("to-to-b")), real);
    EXPECT_EQ(platform::ResolvedPath(P("a/./b/../b")), real);
    // Failure is reported as an empty string, even when everything but the last step exists.
    EXPECT_EQ(platform::ResolvedPath(P("to-b/missing")), "");
    EXPECT_EQ(platform::ResolvedPath(P("missing")), "");
}

TEST_F(PathStatusTest, DirReaderGivesEachNameOnceWithoutTheDotEntries)
{
    std::set<std::string> made;
    for (int i = 0; i < 300; ++i) made.insert(WriteFile("f" + std::to_string(i), "").filename().string());
    // An ordinary name that merely starts with two dots. A reader that skipped names by their
    // first characters instead of comparing the whole name would lose it, and .hidden likewise.
    fs::create_directory(dir() / "..x");
    made.insert("..x");
    made.insert(".hidden");
    WriteFile(".hidden", "");

    platform::DirReader reader;
    ASSERT_TRUE(reader.Open(dir().string()));
    std::set<std::string> seen;
    while (const char* n = reader.Next()) {
        // The insert copies the name into the set and tells whether it was new. The comparison of
        // sets after the loop could not notice a name given twice.
        EXPECT_TRUE(seen.insert(n).second) << n;
        // The descriptor answers look-ups relative to the folder.
        struct stat st {};
        EXPECT_EQ(::fstatat(reader.Fd(), n, &st, AT_SYMLINK_NOFOLLOW), 0) << n;
    }
    // Next returns null both at the end and on failure, so the error value is what shows that the
    // listing is complete.
    EXPECT_EQ(reader.Error(), 0);
    EXPECT_EQ(seen, made);
    // Reading past the end keeps giving null, as does a reader whose Open failed, so a loop over
    // Next needs no extra check.
    EXPECT_EQ(reader.Next(), nullptr);
    reader.Close();
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.Fd(), -1);

    errno = 0;
    EXPECT_FALSE(reader.Open(P("missing")));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(reader.Next(), nullptr);
}

TEST_F(PathStatusTest, RemovalOfFilesAndEmptyFoldersAndTheSourcesOwnStatus)
{
    fs::create_directories(dir() / "full" / "inner");
    fs::create_directory(dir() / "empty");
    // The folder still holds "inner"; the call must refuse and leave the content alone rather than
    // delete downwards.
    EXPECT_FALSE(platform::RemoveEmptyFolder(P("full")));
    EXPECT_TRUE(fs::exists(dir() / "full" / "inner"));
    EXPECT_TRUE(platform::RemoveEmptyFolder(P("empty")));
    EXPECT_FALSE(fs::exists(dir() / "empty"));

    const std::string file = WriteFile("file", "x").string();
    fs::create_directory_symlink(dir() / "full", dir() / "to-full");
    errno = 0;
    EXPECT_FALSE(platform::RemoveFile(P("full")));  // a folder is never removed as a file
    // Linux reports EISDIR when unlink is used on a folder.
    EXPECT_EQ(errno, EISDIR);
    EXPECT_TRUE(platform::RemoveFile(P("to-full")));  // the link goes, its folder stays
    EXPECT_TRUE(fs::exists(dir() / "full" / "inner"));
    EXPECT_TRUE(platform::RemoveFile(file));
    EXPECT_FALSE(fs::exists(file));

    fs::create_directory_symlink(dir() / "full", dir() / "link");
    platform::CopySeen seen;
    ASSERT_TRUE(platform::SeeSource(P("link"), seen));
    // Had the link been followed, the mode would say folder, because the target is one.
    EXPECT_TRUE(S_ISLNK(seen.source.st_mode));
    EXPECT_FALSE(platform::SeeSource(P("missing"), seen));
}

TEST_F(PathStatusTest, SizesModesAndTimesAndTheFlushOfAFileSystem)
{
    const std::string source = WriteFile("source", "12345").string();
    platform::PathStatus st;
    ASSERT_TRUE(platform::StatusOf(source, st));
    EXPECT_EQ(st.size, 5u);

    ::chmod(source.c_str(), 0640);
    // The first entry is the access time and the second the modification time. Their seconds and
    // nanoseconds all differ, so swapped times or a dropped fraction would show in the checks
    // below.
    const struct timespec old[2] = {{1000000000, 5}, {1100000000, 7}};
    ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), old, 0), 0);
    fs::create_directory(dir() / "target");
    // A file's mode and times go onto a folder here. With 0640 the folder can no longer be entered
    // by an ordinary user, but its status stays readable, since that needs only rights on the
    // parent.
    ASSERT_TRUE(platform::CopyModeAndTimes(source, P("target")));
    struct stat t {};
    ASSERT_EQ(::stat(P("target").c_str(), &t), 0);
    // The mask drops the type bits, which rightly differ between the file and the folder, and
    // keeps the rights and special bits.
    EXPECT_EQ(t.st_mode & 07777, 0640u);
    EXPECT_EQ(t.st_mtim.tv_sec, 1100000000);
    EXPECT_EQ(t.st_mtim.tv_nsec, 7);
    EXPECT_EQ(t.st_atim.tv_sec, 1000000000);
    EXPECT_FALSE(platform::CopyModeAndTimes(P("missing"), P("target")));

    EXPECT_TRUE(platform::SyncFileSystemOf(dir().string()));
    EXPECT_FALSE(platform::SyncFileSystemOf(P("missing")));
    EXPECT_FALSE(platform::SyncFileSystemOf(source));  // not a folder
}

TEST_F(PathStatusTest, KindsOfEntriesAndTheirModeTextAgreeForStatusAndSearchRecords)
{
    fs::create_directory(dir() / "folder");
    ::chmod(P("folder").c_str(), 01750);
    File("file", 0640);
    File("program", 0755);
    fs::create_symlink(dir() / "folder", dir() / "link");
    ASSERT_EQ(::mkfifo(P("fifo").c_str(), 0600), 0);

    struct Case {
        const char* name;
        bool directory, regular, link;
        const char* text;
    };
    // The three flags need not include a true one: the fifo is neither folder, regular file nor
    // link, and its mode text starts with a dash just like a regular file's.
    const Case cases[] = {
        {"folder", true, false, false, "drwxr-x---"},  // the sticky bit shows no letter
        {"file", false, true, false, "-rw-r-----"},
        {"program", false, true, false, "-rwxr-xr-x"},
        {"link", false, false, true, "lrwxrwxrwx"},
        {"fifo", false, false, false, "-rw-------"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::PathStatus st;
        // The entry's own status is needed here; following the link would report the folder and
        // break the row for "link".
        ASSERT_TRUE(platform::EntryStatusOf(P(c.name), st));
        EXPECT_EQ(st.IsDirectory(), c.directory);
        EXPECT_EQ(st.IsRegular(), c.regular);
        EXPECT_EQ(st.IsLink(), c.link);
        EXPECT_EQ(platform::ModeText(st.mode), c.text);
        // A search record of the entry itself says the same, found from the working folder too.
        platform::FindData data;
        ASSERT_TRUE(platform::StatEntry(platform::kWorkingFolderFd, P(c.name), data));
        EXPECT_EQ(data.IsDirectory(), c.directory);
        EXPECT_EQ(data.IsRegular(), c.regular);
        EXPECT_EQ(data.IsLink(), c.link);
    }
    platform::PathStatus st;
    ASSERT_TRUE(platform::StatusOf(P("folder"), st));
    EXPECT_NE(st.mode & platform::kModeSticky, 0u);
    ASSERT_TRUE(platform::StatusOf(P("file"), st));
    EXPECT_NE(st.mode & platform::kModeOwnerWrite, 0u);
    EXPECT_EQ(st.mode & platform::kModeAnyExecute, 0u);
    ASSERT_TRUE(platform::StatusOf(P("program"), st));
    // Comparing with the whole mask demands each of its bits, whereas a test against zero would
    // pass with a single one. Mode 0755 has execute set for owner, group and others.
    EXPECT_EQ(st.mode & platform::kModeAnyExecute, platform::kModeAnyExecute);
}
