/*
 * Checks where the program keeps its data, state and log, and how it finds its own folder. The
 * data and state paths come from XDG variables with a fallback below HOME, so the tests steer them
 * by changing the environment and pointing it into a temporary directory. LogFolder builds on both
 * sides: it takes the program's folder if that is writable, then the state folder, and returns an
 * empty string when neither works. Paths are UTF-16 and are converted for comparison.
 */
#include "platform/fs/app_folders.h"

#include "platform/text/utf.h"
#include "support/test_util.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Saves the variables that decide the folders and restores them afterwards. The environment
// belongs to the whole process, so a value left behind would change the result of later tests.
class AppFoldersTest : public twk_test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
            const char* v = std::getenv(name);
            // The value is copied at once, because a later setenv may invalidate the pointer that
            // getenv returned.
            saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
        TempDirTest::TearDown();
    }

private:
    // An empty optional stands for a variable that was not set. It must be removed again on
    // restore, since setting it to "" would leave a different state.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(AppFoldersTest, DataFolderFollowsXdgRulesAndMakesPrivateLevels)
{
    // The user name is the last level of the data path, whereas the state path in the next test
    // stops at Tarnwick2.
    const std::string user = platform::Utf16ToUtf8(platform::UserName());
    ASSERT_FALSE(user.empty());
    const std::string homeBase = (dir() / "home" / ".local" / "share").string();
    setenv("HOME", (dir() / "home").c_str(), 1);
    // Unset, relative and empty XDG_DATA_HOME all fall back to ~/.local/share.
    for (const char* xdg : {static_cast<const char*>(nullptr), "relative/ignored", ""}) {
        SCOPED_TRACE(xdg ? xdg : "(unset)");
        if (xdg) setenv("XDG_DATA_HOME", xdg, 1);
        else unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(platform::Utf16ToUtf8(platform::DataFolder(false)), homeBase + "/tarnwick software/Tarnwick2/" + user);
    }
    const std::string xdg = (dir() / "xdg").string();
    // The slash at the end of the variable must not appear twice in the result.
    setenv("XDG_DATA_HOME", (xdg + "/").c_str(), 1);
    const std::string made = platform::Utf16ToUtf8(platform::DataFolder(true));
    EXPECT_EQ(made, xdg + "/tarnwick software/Tarnwick2/" + user);
    ASSERT_TRUE(fs::is_directory(made));
    struct stat st {};
    // The upper level is checked here, not the last one: each folder made on the way must be
    // closed to others, or they could look into the tree. The mask drops the file type bits.
    ASSERT_EQ(::stat((xdg + "/tarnwick software").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A level that is a file cannot become a folder: the start must learn it.
    setenv("XDG_DATA_HOME", (dir() / "blocked").c_str(), 1);
    WriteFile("blocked/tarnwick software", "not a folder");
    EXPECT_EQ(platform::DataFolder(true), u"");
}

TEST_F(AppFoldersTest, LogGoesBesideTheProgramOnlyWhenThatFolderIsWritable)
{
    setenv("HOME", (dir() / "home").c_str(), 1);
    unsetenv("XDG_STATE_HOME");
    const std::string stateDefault = (dir() / "home/.local/state/tarnwick software/Tarnwick2").string();
    EXPECT_EQ(platform::Utf16ToUtf8(platform::StateFolder(false)), stateDefault);

    const fs::path writable = dir() / "prog";
    fs::create_directories(writable);
    const std::u16string programFolder = platform::Utf8ToUtf16(writable.string() + "/");
    EXPECT_EQ(platform::LogFolder(programFolder), programFolder);

    // A folder the program cannot write to (here: one that is gone, which also holds when the tests
    // run with rights that ignore folder modes): the log moves to the private state folder.
    const std::u16string unusable = platform::Utf8ToUtf16((dir() / "gone").string() + "/");
    setenv("XDG_STATE_HOME", (dir() / "state").c_str(), 1);
    // The result ends in a slash although StateFolder returns none, so a caller can append the
    // file name in both cases.
    EXPECT_EQ(platform::Utf16ToUtf8(platform::LogFolder(unusable)), (dir() / "state/tarnwick software/Tarnwick2/").string());
    struct stat st {};
    ASSERT_EQ(::stat((dir() / "state/tarnwick software/Tarnwick2").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Root may write regardless of the folder's mode, so for root this folder would count as
    // writable and the check would fail.
    if (::geteuid() != 0) {
        const fs::path installed = dir() / "installed";
        fs::create_directories(installed);
        fs::permissions(installed, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_NE(platform::LogFolder(platform::Utf8ToUtf16(installed.string() + "/")), platform::Utf8ToUtf16(installed.string() + "/"));
        fs::permissions(installed, fs::perms::owner_all);
    }

    // Neither usable: empty, and the lines are dropped rather than written somewhere unexpected.
    WriteFile("blocked", "a file, not a folder");
    // The variable now names a plain file, so no folder can be made below it, and the program's
    // folder is missing as well.
    setenv("XDG_STATE_HOME", (dir() / "blocked").c_str(), 1);
    EXPECT_EQ(platform::LogFolder(unusable), u"");
}

TEST_F(AppFoldersTest, ProgramFolderHoldsTheRunningProgram)
{
    const std::u16string folder = platform::ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), u'/');
    // The C library takes this name from the way the program was started, so the test relies on
    // being run under its real file name.
    EXPECT_TRUE(fs::exists(platform::Utf16ToUtf8(folder) + program_invocation_short_name));
    EXPECT_EQ(platform::ProgramPath(), folder + platform::Utf8ToUtf16(program_invocation_short_name));
}

TEST(AppFolders, JoinPathAddsOneSeparator)
{
    EXPECT_EQ(platform::JoinPath(u"/a/b", u"f.xml"), u"/a/b/f.xml");
    EXPECT_EQ(platform::JoinPath(u"/a/b/", u"f.xml"), u"/a/b/f.xml");
    // An empty folder gives the bare name; a slash in front would turn it into a path at the root.
    EXPECT_EQ(platform::JoinPath(u"", u"f.xml"), u"f.xml");
}

}  // namespace
