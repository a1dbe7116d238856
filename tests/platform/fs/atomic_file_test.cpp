/*
 * Checks platform::AtomicFile, which replaces a file in one step, and platform::KeepCopy against
 * real files in a temporary folder. A test opens the target, writes, commits, and then compares
 * the target's content, and mostly the folder's listing too, with what should be there. Failures
 * come from static hooks at the rename and the folder sync, from a real file size limit, and from
 * a child process that ends just before the rename. The hooks belong to the whole process, so they
 * are cleared after use.
 */
#include "platform/fs/atomic_file.h"

#include "support/test_util.h"

#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public twk_test::TempDirTest {
protected:
    void TearDown() override
    {
        // The hooks are static, so one left set would act on the files of later tests too; an
        // empty function clears it.
        platform::AtomicFile::SetBeforeRenameHook({});
        platform::AtomicFile::SetFolderSyncHook({});
        TempDirTest::TearDown();
    }
    // Names in the folder, so a test sees leftovers of the temporary.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir())) names.push_back(e.path().filename().string());
        // directory_iterator gives no fixed order; sorting makes the result comparable with a
        // literal list.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string target() const { return (dir() / "settings.xml").string(); }
};

TEST_F(AtomicFileTest, PublishesWholeContentAndKeepsModeOfReplacedFile)
{
    WriteFile("settings.xml", "old");
    ASSERT_EQ(::chmod(target().c_str(), 0640), 0);

    platform::AtomicFile file;
    ASSERT_TRUE(file.Open(target()));
    EXPECT_EQ(twk_test::ReadFile(target()), "old") << "nothing reaches the target before Commit";
    ASSERT_TRUE(file.Write("new "));
    ASSERT_TRUE(file.Write("content"));
    ASSERT_TRUE(file.Commit());

    EXPECT_EQ(twk_test::ReadFile(target()), "new content");
    struct stat st {};
    ASSERT_EQ(::stat(target().c_str(), &st), 0);
    // The mask drops the file type bits of st_mode, which would otherwise make the comparison with
    // 0640 fail.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Names(), std::vector<std::string>{"settings.xml"});
}

TEST_F(AtomicFileTest, LinkStaysALinkAndItsTargetIsReplaced)
{
    fs::create_directory(dir() / "real");
    WriteFile("real/settings.xml", "old");
    fs::create_symlink(dir() / "real" / "settings.xml", target());
    platform::AtomicFile file;
    ASSERT_TRUE(file.Open(target()));
    ASSERT_TRUE(file.Write("new"));
    ASSERT_TRUE(file.Commit());
    EXPECT_TRUE(fs::is_symlink(target()));
    EXPECT_EQ(twk_test::ReadFile(dir() / "real" / "settings.xml"), "new");
    EXPECT_EQ(Names(), std::vector<std::string>({"real", "settings.xml"}));

    // A copy kept through the link holds the content, not the link.
    ASSERT_EQ(platform::KeepCopy(target(), ".bad"), target() + ".bad");
    // The object is used a second time after its Commit; && stops at the first step that fails.
    ASSERT_TRUE(file.Open(target()) && file.Write("newer") && file.Commit());
    EXPECT_FALSE(fs::is_symlink(target() + ".bad"));
    EXPECT_EQ(twk_test::ReadFile(target() + ".bad"), "new");
}

TEST_F(AtomicFileTest, FailuresLeaveThePreviousFileAndNoTemporary)
{
    struct Case {
        const char* what;
        std::function<bool(platform::AtomicFile&)> run;
    };
    // Each run gets an opened file and must return false: the result of Commit, or a plain false
    // where the destructor alone has to clean up.
    const Case cases[] = {
        {"abort", [](platform::AtomicFile& f) { f.Write("x"); f.Abort(); return f.Commit(); }},
        {"destroyed uncommitted", [](platform::AtomicFile& f) { f.Write("x"); return false; }},
        {"failed rename", [](platform::AtomicFile& f) {
             platform::AtomicFile::SetBeforeRenameHook([](const std::string&) { return false; });
             f.Write("x");
             const bool ok = f.Commit();
             // Cleared before returning, so that the next case fails by its own refused write and
             // not by this hook.
             platform::AtomicFile::SetBeforeRenameHook({});
             return ok;
         }},
        {"write refused (file size limit)", [](platform::AtomicFile& f) {
             // A real write error: the kernel refuses bytes beyond RLIMIT_FSIZE with EFBIG.
             rlimit old{};
             getrlimit(RLIMIT_FSIZE, &old);
             // The default action of SIGXFSZ ends the process; with the signal ignored, the write
             // fails with EFBIG instead.
             auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
             rlimit small = old;
             // Only the soft limit goes down, since an unprivileged process could not raise a
             // lowered hard limit again. With 8 bytes allowed, the write of 64 cannot complete.
             small.rlim_cur = 8;
             setrlimit(RLIMIT_FSIZE, &small);
             const bool wrote = f.Write(std::string(64, 'x'));
             setrlimit(RLIMIT_FSIZE, &old);
             std::signal(SIGXFSZ, oldHandler);
             EXPECT_FALSE(wrote);
             EXPECT_EQ(f.Error(), EFBIG);
             return f.Commit();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("settings.xml", "old");
        {
            // The inner block destroys the file before the folder is listed, so the cleanup done
            // by the destructor counts as well.
            platform::AtomicFile file;
            ASSERT_TRUE(file.Open(target()));
            EXPECT_FALSE(c.run(file));
        }
        EXPECT_EQ(twk_test::ReadFile(target()), "old");
        EXPECT_EQ(Names(), std::vector<std::string>{"settings.xml"});
    }
}

TEST_F(AtomicFileTest, FailedFolderSyncIsNoSuccess)
{
    WriteFile("settings.xml", "old");
    std::vector<std::string> synced;
    platform::AtomicFile::SetFolderSyncHook([&](const std::string& folder) {
        synced.push_back(folder);
        // The hook's return value is an errno; Commit must fail with it and Error() must give it
        // back.
        return EIO;
    });
    platform::AtomicFile file;
    ASSERT_TRUE(file.Open(target()));
    ASSERT_TRUE(file.Write("new"));
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(file.Error(), EIO);
    EXPECT_EQ(synced, std::vector<std::string>{dir().string()});
    // The rename happened before: the new content is there, and no temporary is left.
    EXPECT_EQ(twk_test::ReadFile(target()), "new");
    EXPECT_EQ(Names(), std::vector<std::string>{"settings.xml"});
}

TEST_F(AtomicFileTest, KilledBeforeRenameLeavesPreviousFile)
{
    WriteFile("settings.xml", "old");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Set in the child only, so the parent's hook is untouched. _exit runs no destructors,
        // which stands in for a process killed between writing and renaming.
        platform::AtomicFile::SetBeforeRenameHook([](const std::string&) -> bool { _exit(7); });
        platform::AtomicFile file;
        if (file.Open(target()) && file.Write("new")) file.Commit();
        // Reached only if the hook never ran; the parent then sees status 0 instead of 7 and the
        // test fails.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_EQ(twk_test::ReadFile(target()), "old");
}

TEST_F(AtomicFileTest, OpenFailsWhereNoFileCanBeMade)
{
    platform::AtomicFile file;
    EXPECT_FALSE(file.Open((dir() / "missing" / "settings.xml").string()));
    EXPECT_EQ(file.Error(), ENOENT);
    // A folder now has the target's name, so Open must fail, and Write and Commit must refuse a
    // file that is not open.
    fs::create_directory(dir() / "settings.xml");
    EXPECT_FALSE(file.Open(target()));
    EXPECT_FALSE(file.Write("x"));
    EXPECT_FALSE(file.Commit());
}

TEST_F(AtomicFileTest, KeepCopyPreservesContentUnderAFreeName)
{
    WriteFile("settings.xml", "first");
    EXPECT_EQ(platform::KeepCopy(target(), ".bad"), target() + ".bad");
    EXPECT_EQ(twk_test::ReadFile(target()), "first") << "the original stays in place";
    // Publishing over the original does not touch the kept copy.
    platform::AtomicFile file;
    ASSERT_TRUE(file.Open(target()) && file.Write("second") && file.Commit());
    // The name ending in .bad is taken by the first copy, so the next one gets a number.
    EXPECT_EQ(platform::KeepCopy(target(), ".bad"), target() + ".bad.1");
    EXPECT_EQ(twk_test::ReadFile(target() + ".bad"), "first");
    EXPECT_EQ(twk_test::ReadFile(target() + ".bad.1"), "second");
    // With no file to copy, the returned name is empty.
    EXPECT_EQ(platform::KeepCopy((dir() / "missing.xml").string(), ".bad"), "");
}

}  // namespace
