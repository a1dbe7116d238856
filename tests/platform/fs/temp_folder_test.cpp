/*
 * Checks on a real directory tree how run folders, unique files and the cache folder are made, and
 * how trees and single entries are deleted. Most of the platform calls take UTF-16 paths, so the
 * fixture converts in both directions and the assertions compare std::filesystem paths.
 * Environment variables decide where folders land and are set before the call that reads them. The
 * deletion tests keep a folder of user data beside the tree, link to it from inside, and read it
 * back afterwards.
 */
#include "platform/fs/temp_folder.h"

#include "platform/text/utf.h"
#include "support/test_util.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

class TempFolderTest : public twk_test::TempDirTest {
protected:
    std::u16string Wide(const fs::path& p) const { return Utf8ToUtf16(p.string()); }
    fs::path Path(const std::u16string& p) const { return fs::path(Utf16ToUtf8(p)); }
};

TEST_F(TempFolderTest, RunFolderIsPrivateAndPrefersAnExistingConfiguredParent)
{
    twk_test::ScopedEnv env;
    fs::create_directories(dir() / "sys");
    fs::create_directories(dir() / "mine");
    // Both candidate parents exist, so the first result shows that the configured one is preferred
    // and was not merely the last choice left.
    env.Set("TMPDIR", (dir() / "sys").string());

    const fs::path inMine = Path(platform::MakeRunFolder(Wide(dir() / "mine")));
    EXPECT_EQ(inMine.parent_path(), dir() / "mine");
    // rfind with position 0 can match only at the start, so this is a prefix test. The next line
    // leaves 9 - 3 = 6 characters to tell one folder from another.
    EXPECT_EQ(inMine.filename().string().rfind("Tar", 0), 0u);
    EXPECT_EQ(inMine.filename().string().size(), 9u);
    struct stat st {};
    ASSERT_EQ(::stat(inMine.c_str(), &st), 0);
    // The mask keeps the set-id and sticky bits too, so a folder carrying one of those fails as
    // well.
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // A configured parent that does not exist, and none: the system's temporary folder.
    EXPECT_EQ(Path(platform::MakeRunFolder(Wide(dir() / "missing"))).parent_path(), dir() / "sys");
    const fs::path a = Path(platform::MakeRunFolder());
    const fs::path b = Path(platform::MakeRunFolder());
    EXPECT_EQ(a.parent_path(), dir() / "sys");
    EXPECT_NE(a, b);
    // The fallback must not create the missing parent on its way.
    EXPECT_FALSE(fs::exists(dir() / "missing"));
}

TEST_F(TempFolderTest, FallsBackThroughTheParentsAndToTheUserCache)
{
    twk_test::ScopedEnv env;
    env.Set("XDG_CACHE_HOME", (dir() / "cache").string());
    const std::u16string cache = platform::UserCacheFolder();
    EXPECT_EQ(Path(cache), dir() / "cache/tarnwick software/Tarnwick2");
    // Nothing here made "cache" beforehand, so the call has to create the whole chain of folders.
    EXPECT_TRUE(fs::is_directory(Path(cache)));

    fs::create_directories(dir() / "second");
    // Parents are tried in order; the empty and the missing one are passed over.
    EXPECT_EQ(Path(platform::MakeRunFolderIn({u"", Wide(dir() / "none"), Wide(dir() / "second")})).parent_path(),
              dir() / "second");
    // With no usable parent the result is empty: this variant does not fall back to the system's
    // folder.
    EXPECT_TRUE(platform::MakeRunFolderIn({u"", Wide(dir() / "none")}).empty());

    env.Set("TMPDIR", "relative/tmp");  // ignored like every relative XDG-style value
    EXPECT_EQ(platform::SystemTempFolder(), u"/tmp");
}

TEST_F(TempFolderTest, RemoveTreeRemovesOnlyTheTreeAndNeverFollowsLinks)
{
    const fs::path outside = dir() / "outside";
    fs::create_directories(outside / "deep");
    WriteFile("outside/keep.txt", "user data");
    WriteFile("outside/deep/keep2.txt", "user data");

    const fs::path run = dir() / "run";
    fs::create_directories(run / "thumb/a/b");
    fs::create_directories(run / "icon");
    WriteFile("run/thumb/a/b/x.jpg", "x");
    WriteFile("run/file.txt", "y");
    // A recursive delete that followed this link would empty the outside folder.
    fs::create_directory_symlink(outside, run / "icon/link-to-outside");
    fs::create_symlink(outside / "keep.txt", run / "thumb/file-link");

    EXPECT_TRUE(platform::RemoveTree(Wide(run)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(run)));
    EXPECT_EQ(twk_test::ReadFile(outside / "keep.txt"), "user data");
    EXPECT_EQ(twk_test::ReadFile(outside / "deep/keep2.txt"), "user data");

    // Gone already: done. A link or a file given as the tree: refused, nothing touched.
    EXPECT_TRUE(platform::RemoveTree(Wide(run)));
    fs::create_directory_symlink(outside, dir() / "tree-link");
    EXPECT_FALSE(platform::RemoveTree(Wide(dir() / "tree-link")));
    EXPECT_FALSE(platform::RemoveTree(Wide(outside / "keep.txt")));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
    EXPECT_FALSE(platform::RemoveTree(u""));
}

TEST_F(TempFolderTest, RemoveEntryDeletesFilesLinksAndTreesOfAnyOwnerWithoutFollowingLinks)
{
    const fs::path outside = dir() / "outside";
    fs::create_directories(outside);
    WriteFile("outside/keep.txt", "user data");
    fs::create_directories(dir() / "tree/a");
    WriteFile("tree/a/x", "x");
    fs::create_directory_symlink(outside, dir() / "tree/a/link");
    // Giving a folder away takes root, so for an ordinary user the tree stays the caller's own.
    if (::geteuid() == 0) ::chown((dir() / "tree/a").c_str(), 65534, 65534);  // someone else's folder
    fs::create_directory_symlink(outside, dir() / "toplink");
    WriteFile("file", "f");

    // Here a link or a plain file is accepted, where RemoveTree refuses it.
    for (const char* name : {"tree", "toplink", "file"}) {
        EXPECT_TRUE(platform::RemoveEntry((dir() / name).string())) << name;
        // symlink_status looks at the entry itself, so even a link left dangling would count as
        // still there.
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir() / name))) << name;
    }
    EXPECT_EQ(twk_test::ReadFile(outside / "keep.txt"), "user data");
    // A missing entry is a failure here, while RemoveTree reports success for it.
    EXPECT_FALSE(platform::RemoveEntry((dir() / "missing").string()));
    EXPECT_FALSE(platform::RemoveEntry("/"));
}

TEST_F(TempFolderTest, UniqueFilesAreMadeExclusivelyInTheFolder)
{
    const std::u16string a = platform::MakeUniqueFile(Wide(dir()), "Twk");
    const std::u16string b = platform::MakeUniqueFile(Wide(dir()), "Twk");
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    EXPECT_EQ(Path(a).parent_path(), dir());
    EXPECT_EQ(Path(a).filename().string().rfind("Twk", 0), 0u);
    // file_size throws for a missing file, so this also shows that the file was really created.
    EXPECT_EQ(fs::file_size(Path(a)), 0u);
    EXPECT_TRUE(platform::MakeUniqueFile(Wide(dir() / "none"), "Twk").empty());
    EXPECT_TRUE(platform::EnsureFolder(Wide(dir() / "sub")));
    EXPECT_TRUE(platform::EnsureFolder(Wide(dir() / "sub")));
    EXPECT_FALSE(platform::EnsureFolder(a));  // a file is not a folder
}

}  // namespace
