// The shell's "open" and the program launcher: programs start by argument vector in their working
// directory, and programs or application entries from elsewhere start only after a yes.

#include "platform/ui/shell_open.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QString>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/ui/ui_seam.h"
#include "support/argv_recorder.h"
#include "support/test_util.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::shell;

class ShellOpen : public twk_test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        root_ = fs::canonical(dir());
        platform::ui::SetMessageBoxRunner([this](QWidget*, const QString& text, const QString&, UINT style) {
            asked_.push_back(text);
            styles_.push_back(style);
            return answer_;
        });
    }
    void TearDown() override
    {
        platform::ui::SetMessageBoxRunner({});
        TempDirTest::TearDown();
    }

    fs::path root_;
    int answer_ = IDNO;
    std::vector<QString> asked_;
    std::vector<UINT> styles_;
};

TEST_F(ShellOpen, ProgramFilesAreKnownByContentNotByTheExecuteBitAlone)
{
    twk_test::ArgvRecorder script(root_);
    const fs::path text = WriteFile("notes.txt", "just text");
    ::chmod(text.c_str(), 0755);  // as on a FAT stick
    const fs::path elf = root_ / "true-copy";
    fs::copy_file("/bin/true", elf);
    ::chmod(elf.c_str(), 0755);
    const fs::path noBit = WriteFile("script-without-bit", "#!/bin/sh\n");
    EXPECT_TRUE(IsProgramFile(script.Script().string()));
    EXPECT_TRUE(IsProgramFile(elf.string()));
    EXPECT_FALSE(IsProgramFile(text.string()));
    EXPECT_FALSE(IsProgramFile(noBit.string()));
    EXPECT_FALSE(IsProgramFile(root_.string()));
    EXPECT_FALSE(IsProgramFile((root_ / "missing").string()));
}

TEST_F(ShellOpen, FilesFromElsewhere)
{
    EXPECT_TRUE(IsFromElsewhere((root_ / "x").string())) << "the system's temporary folder";
    EXPECT_TRUE(IsFromElsewhere("/tmp/x"));
    EXPECT_FALSE(IsFromElsewhere("/usr/bin/env"));

    // A folder outside the temporary ones: the build tree the tests run in, or the home folder when
    // the tree itself was checked out below a temporary folder.
    fs::path base = fs::current_path();
    if (IsFromElsewhere(base.string()) && std::getenv("HOME")) base = std::getenv("HOME");
    if (IsFromElsewhere(base.string())) GTEST_SKIP() << "neither the build tree nor the home folder is outside the temporary folders";
    const fs::path mine = base / ("shell-open-" + std::to_string(::getpid()));
    fs::create_directories(mine);
    std::ofstream(mine / "plain") << "x";
    std::ofstream(mine / "downloaded") << "x";
    EXPECT_FALSE(IsFromElsewhere((mine / "plain").string()));
    if (::setxattr((mine / "downloaded").c_str(), "user.xdg.origin.url", "https://example.org/x", 21, 0) == 0) {
        EXPECT_TRUE(IsFromElsewhere((mine / "downloaded").string())) << "the download origin browsers record";
    }
    AddFolderFromElsewhere(mine.string());
    EXPECT_TRUE(IsFromElsewhere((mine / "plain").string())) << "the program's temporary folder, registered";
    fs::remove_all(mine);
}

TEST_F(ShellOpen, ProgramsFromElsewhereStartOnlyAfterAYes)
{
    twk_test::ArgvRecorder recorder(root_);
    const std::string hostile = "a b\"; $(touch pwned) `id`";
    // No: nothing starts.
    EXPECT_FALSE(StartProgram(recorder.Script().string(), {hostile}, "/"));
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_TRUE(asked_[0].contains(QString::fromStdString(recorder.Script().string())));
    EXPECT_TRUE(asked_[0].endsWith(QStringLiteral(u"実行しますか？")));
    EXPECT_EQ(styles_[0] & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
    EXPECT_TRUE(styles_[0] & MB_DEFBUTTON2) << "No is the default answer";
    ASSERT_FALSE(recorder.Wait(std::chrono::milliseconds(300)));

    // Yes: the argument vector and the working directory as given.
    answer_ = IDYES;
    EXPECT_TRUE(StartProgram(recorder.Script().string(), {hostile, "", "-x"}, "/"));
    const auto argv = recorder.Wait();
    ASSERT_TRUE(argv);
    EXPECT_EQ(*argv, (std::vector<std::string>{"/", hostile, "", "-x"}));
    EXPECT_FALSE(fs::exists(fs::path("/") / "pwned"));

    // A start that fails is reported.
    asked_.clear();
    EXPECT_FALSE(StartProgram("/nonexistent/program", {}, "/"));
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_TRUE(asked_[0].endsWith(QStringLiteral(u"を開けませんでした。")));
}

TEST_F(ShellOpen, OpenStartsProgramsAndApplicationEntriesAfterAYes)
{
    twk_test::ArgvRecorder recorder(root_);
    fs::create_directories(root_ / "work");
    answer_ = IDYES;
    EXPECT_TRUE(OpenItem(recorder.Script().string(), (root_ / "work").string()));
    auto argv = recorder.Wait();
    ASSERT_TRUE(argv);
    EXPECT_EQ(*argv, (std::vector<std::string>{(root_ / "work").string()}));
    EXPECT_EQ(asked_.size(), 1u);

    // An application entry found in a download folder: asked for, then its own Exec line runs.
    recorder.Reset();
    asked_.clear();
    answer_ = IDNO;
    const fs::path entry = WriteFile("run.desktop", "[Desktop Entry]\nType=Application\nName=Run\nExec=\"" +
                                                        recorder.Script().string() + "\" --from-entry %F\n");
    EXPECT_FALSE(OpenItem(entry.string(), (root_ / "work").string()));
    EXPECT_EQ(asked_.size(), 1u);
    EXPECT_FALSE(recorder.Wait(std::chrono::milliseconds(300)));
    answer_ = IDYES;
    EXPECT_TRUE(OpenItem(entry.string(), (root_ / "work").string()));
    argv = recorder.Wait();
    ASSERT_TRUE(argv);
    EXPECT_EQ(*argv, (std::vector<std::string>{(root_ / "work").string(), "--from-entry"}));

    // Something that is not there is reported, not opened.
    asked_.clear();
    EXPECT_FALSE(OpenItem((root_ / "missing.txt").string(), "/"));
    EXPECT_EQ(asked_.size(), 1u);
}

// A document the desktop's handler cannot open is reported with the reason, not only "could not".
TEST_F(ShellOpen, ADocumentThatCannotBeOpenedIsReportedWithTheReason)
{
    const fs::path doc = WriteFile("notes.txt", "plain text\n");
    twk_test::ScopedEnv env;
    env.Set("XDG_DATA_HOME", (root_ / "data").string());
    // The system's MIME database, without the system's applications.
    fs::create_directories(root_ / "system");
    fs::create_directory_symlink("/usr/share/mime", root_ / "system" / "mime");
    env.Set("XDG_DATA_DIRS", (root_ / "system").string());
    env.Set("XDG_CONFIG_HOME", (root_ / "config").string());
    env.Set("XDG_CONFIG_DIRS", (root_ / "config-system").string());

    // No application for its type: said before anything is started.
    EXPECT_FALSE(OpenItem(doc.string(), root_.string()));
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_TRUE(asked_[0].contains(QStringLiteral(u"を開けませんでした。"))) << asked_[0].toStdString();
    EXPECT_TRUE(asked_[0].contains(QStringLiteral("text/plain"))) << asked_[0].toStdString();

    // An application is registered, but the desktop's handler program is missing.
    fs::create_directories(root_ / "data" / "applications");
    WriteFile("data/applications/viewer.desktop",
              "[Desktop Entry]\nType=Application\nName=Viewer\nExec=/bin/true %f\nMimeType=text/plain;\n");
    fs::create_directories(root_ / "empty-path");
    env.Set("PATH", (root_ / "empty-path").string());
    asked_.clear();
    EXPECT_FALSE(OpenItem(doc.string(), root_.string()));
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_TRUE(asked_[0].contains(QStringLiteral("xdg-open"))) << asked_[0].toStdString();
}

TEST_F(ShellOpen, TheOpenerSeamTakesEveryOpen)
{
    std::vector<std::pair<std::string, std::string>> opened;
    SetItemOpener([&](const std::string& target, const std::string& dir) {
        opened.emplace_back(target, dir);
        return true;
    });
    EXPECT_TRUE(platform::shell::ShellOpen("/x/y.txt", "/x"));
    SetItemOpener({});
    EXPECT_EQ(opened, (std::vector<std::pair<std::string, std::string>>{{"/x/y.txt", "/x"}}));
}

}  // namespace
