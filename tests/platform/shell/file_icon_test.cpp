/*
 * Checks which icon name a path gets when it is the home folder, the trash or one of the user's
 * named folders, using a temporary home with its own user-dirs file.
 */
#include "platform/shell/file_icon.h"

#include "shell_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

class FileIconTest : public twk_test::ShellEnvTest {};

}  // namespace

TEST_F(FileIconTest, TheUsersOwnFoldersAreKnownWithOrWithoutTrailingSlashes)
{
    fs::create_directories(home() / "Pics" / "sub");
    fs::create_directories(home() / "Music");
    fs::create_directories(home() / ".local/share/Trash/files");
    // The configured value ends in a slash too, so both it and the path asked for need trimming
    // before they compare equal.
    WriteUserDirs("XDG_PICTURES_DIR=\"$HOME/Pics/\"\n");
    const std::string h = home().string();
    struct Case {
        std::string path;
        std::u16string icon;
    };
    // Only the folder itself matches, not what lies inside or above it. "/" and "" check that
    // trimming slashes copes with a path that has nothing else.
    const Case cases[] = {
        {h, u"user-home"},
        {h + "//", u"user-home"},
        {h + "/.local/share/Trash/files/", u"user-trash"},
        {h + "/Pics", u"folder-pictures"},
        {h + "/Pics/", u"folder-pictures"},
        {h + "/Music", u"folder-music"},  // the fallback name, as the file names no music folder
        {h + "/Pics/sub", u""},
        {h + "/Other", u""},
        {root().string(), u""},
        {"/", u""},
        {"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(platform::shell::SpecialFolderIconName(c.path), c.icon);
    }
}
