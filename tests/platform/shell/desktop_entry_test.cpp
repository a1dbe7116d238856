// Desktop entries: reading them, finding the applications of a MIME type in a private set of
// application folders, and Exec lines expanded into argument vectors and started without a shell.

#include "platform/shell/desktop_entry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/text/utf.h"
#include "support/argv_recorder.h"
#include "support/test_util.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::shell;
using Lines = std::vector<std::vector<std::string>>;

// Gives each test its own data, system and config folders and points the XDG variables at them, so
// that the entries and associations it writes decide the results, not those of the user running
// it.
class DesktopEntries : public twk_test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // Made canonical because Ids compares paths as text: a temporary folder reached through a
        // symbolic link could otherwise fail to match the resolved path of an entry.
        root_ = fs::canonical(dir());
        apps_ = root_ / "data" / "applications";
        fs::create_directories(apps_);
        fs::create_directories(root_ / "system" / "applications");
        fs::create_directories(root_ / "config");
        env_.Set("XDG_DATA_HOME", (root_ / "data").string());
        // The system's folder stays last: the MIME database (type parents) lives there.
        env_.Set("XDG_DATA_DIRS", (root_ / "system").string() + ":/usr/share");
        env_.Set("XDG_CONFIG_HOME", (root_ / "config").string());
        // Makes the localised name predictable: Name[ja_JP] is preferred to Name[ja], and that to
        // the plain Name.
        env_.Set("LC_ALL", "ja_JP.UTF-8");
    }
    // Wraps the body between a comment and a second group that has its own Name and Exec. A reader
    // that ran on past the main group would pick up "Not this" and "nothing", so every test using
    // this helper also covers where the group ends.
    void Entry(const fs::path& file, const std::string& body)
    {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "# a comment\n[Desktop Entry]\n"
                            << body << "\n[Desktop Action x]\nName=Not this\nExec=nothing\n";
    }
    // The ids of the test's own entries, in order (the system's applications are left out).
    std::vector<std::string> Ids(const std::vector<DesktopEntry>& entries) const
    {
        std::vector<std::string> ids;
        // Keeps an entry when its file path begins with root_. Applications installed under
        // /usr/share are searched too and would make the expected lists depend on the machine.
        for (const auto& e : entries)
            if (e.file.compare(0, root_.string().size(), root_.string()) == 0) ids.push_back(e.id);
        return ids;
    }

    fs::path root_, apps_;
    twk_test::ScopedEnv env_;
};

TEST_F(DesktopEntries, ReadsTheMainGroupWithItsLocalisedNameAndEscapes)
{
    // The file holds viewer\s--x, and \s is the escape for a space, hence "viewer --x %F" below.
    // The semicolon that ends MimeType must not produce an empty third type.
    Entry(apps_ / "viewer.desktop",
          "Type=Application\nName=Viewer\nName[ja]=ビューア\nName[ja_JP]=ビューアJP\nExec=viewer\\s--x %F\n"
          "Icon=viewer-icon\nMimeType=text/plain;image/png;\nNoDisplay=true\nTerminal=false");
    const auto e = ReadDesktopEntry((apps_ / "viewer.desktop").string());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->id, "viewer.desktop");
    EXPECT_EQ(e->name, u"ビューアJP");
    EXPECT_EQ(e->exec, "viewer --x %F");
    EXPECT_EQ(e->icon, "viewer-icon");
    EXPECT_EQ(e->mimeTypes, (std::vector<std::string>{"text/plain", "image/png"}));
    EXPECT_TRUE(e->noDisplay);
    EXPECT_FALSE(e->terminal);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is read.
    std::ofstream(root_ / "plain.txt") << "Name=x\n";
    EXPECT_FALSE(ReadDesktopEntry((root_ / "plain.txt").string())) << "no [Desktop Entry] group";
    EXPECT_FALSE(ReadDesktopEntry((root_ / "missing.desktop").string()));
}

TEST_F(DesktopEntries, ExecLinesBecomeArgumentVectors)
{
    const std::string a = "/d/a b.txt";
    // Holds a closing quote, an option, a separator and two command substitutions. Pasted into a
    // command line it would fall apart; here it must remain one argument, byte for byte.
    const std::string hostile = "/d/x\" --output \"/home/u/.profile; $(touch p) `id`.txt";
    // The expected value has one inner list per process to start: %f with two files gives two
    // processes, %F gives one with both files. An empty outer list means that nothing can be
    // started, because a quote is left open or no program name remains, as with "%f" and no files.
    struct Case {
        const char* exec;
        std::vector<std::string> files;
        Lines expected;
    } cases[] = {
        {"prog %f", {a, hostile}, {{"prog", a}, {"prog", hostile}}},
        {"prog --x %F", {a, hostile}, {{"prog", "--x", a, hostile}}},
        {"prog %F", {}, {{"prog"}}},
        {"prog %u", {a}, {{"prog", "file:///d/a%20b.txt"}}},
        {"\"/opt/my prog\" \"--name=a\\\"b\\\\c\\$d\\`e\" %U", {a}, {{"/opt/my prog", "--name=a\"b\\c$d`e", "file:///d/a%20b.txt"}}},
        {"prog %i --c=%c %k 100%% %d %D %n %N %v %m", {}, {{"prog", "--icon", "ic", "--c=App", "/e/app.desktop", "100%"}}},
        {"prog --file=%f", {a}, {{"prog", "--file=" + a}}},
        {"prog", {a}, {{"prog"}}},
        {"  prog   x  ", {}, {{"prog", "x"}}},
        {"prog \"unterminated", {a}, {}},
        {"", {a}, {}},
        {"%f", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exec);
        // Icon, name and file feed %i, %c and %k. %i becomes two arguments, "--icon" and "ic",
        // while %d, %D, %n, %N, %v and %m disappear without leaving empty arguments. A line with
        // no field code, such as "prog", drops the file it was given.
        DesktopEntry e;
        e.exec = c.exec;
        e.icon = "ic";
        e.name = u"App";
        e.file = "/e/app.desktop";
        EXPECT_EQ(ExpandExec(e, c.files), c.expected);
    }
}

TEST_F(DesktopEntries, ApplicationsOfATypeInPreferenceOrder)
{
    Entry(apps_ / "zeta.desktop", "Type=Application\nName=Zeta\nExec=zeta %F\nMimeType=text/plain;");
    Entry(apps_ / "alpha.desktop", "Type=Application\nName=Alpha\nExec=alpha %F\nMimeType=text/plain;");
    // A sub-folder joins the id with "-"; the user's folder hides the system's entry of that id.
    Entry(apps_ / "kde" / "edit.desktop", "Type=Application\nName=Edit\nExec=edit %f\nMimeType=text/x-csrc;");
    // Claims text/plain although the user's entry of the same id does not, so it would turn up in
    // the first list below if the hiding failed.
    Entry(root_ / "system" / "applications" / "kde-edit.desktop", "Type=Application\nName=Old\nExec=old %f\nMimeType=text/plain;");
    Entry(root_ / "system" / "applications" / "sys.desktop", "Type=Application\nName=Sys\nExec=sys %f\nMimeType=text/plain;");
    // Left out: hidden, missing TryExec program, no Exec, no application, a broken Exec line.
    Entry(apps_ / "hidden.desktop", "Type=Application\nName=H\nExec=h\nHidden=true\nMimeType=text/plain;");
    Entry(apps_ / "tryexec.desktop", "Type=Application\nName=T\nExec=t\nTryExec=/nonexistent/t\nMimeType=text/plain;");
    Entry(apps_ / "noexec.desktop", "Type=Application\nName=N\nMimeType=text/plain;");
    Entry(apps_ / "link.desktop", "Type=Link\nName=L\nURL=https://example.org\nMimeType=text/plain;");
    Entry(apps_ / "broken.desktop", "Type=Application\nName=B\nExec=b \"x\nMimeType=text/plain;");
    Entry(apps_ / "removed.desktop", "Type=Application\nName=R\nExec=r\nMimeType=text/plain;");
    Entry(apps_ / "png.desktop", "Type=Application\nName=P\nExec=p\nMimeType=image/png;");

    // The three groups act on text/plain alone: zeta moves to the front, png joins although its
    // own MimeType does not name the type, and removed drops out although its MimeType does.
    std::ofstream(root_ / "config" / "mimeapps.list") << "[Default Applications]\ntext/plain=zeta.desktop;\n"
                                                      << "[Added Associations]\ntext/plain=png.desktop;\n"
                                                      << "[Removed Associations]\ntext/plain=removed.desktop;\n";
    // The default comes first, then the added association, then the remaining entries by id,
    // whichever folder holds them. The second list shows that order best: sys from the system
    // folder stands before zeta from the user's, and both removed and zeta are back in their plain
    // places.
    EXPECT_EQ(Ids(ApplicationsForMimeType("text/plain")),
              (std::vector<std::string>{"zeta.desktop", "png.desktop", "alpha.desktop", "sys.desktop"}));
    // A C source is a kind of plain text: its own applications first, then those of its parents.
    EXPECT_EQ(Ids(ApplicationsForMimeType("text/x-csrc")),
              (std::vector<std::string>{"kde-edit.desktop", "alpha.desktop", "removed.desktop", "sys.desktop", "zeta.desktop"}))
        << "the associations of text/plain name that type only";
    EXPECT_TRUE(ApplicationsForMimeType("application/x-nothing-at-all").empty());
}

TEST_F(DesktopEntries, LaunchPassesHostileNamesAsSingleArgumentsInTheEntrysFolder)
{
    twk_test::ArgvRecorder recorder(root_);
    fs::create_directories(root_ / "work");
    // Unlike the names in the expansion test, this one goes through a real process start, so
    // quoting mistakes at either stage would change the recorded arguments.
    const std::string hostile = (root_ / "a b\"; $(touch pwned) `touch pwned2` 'q'.txt").string();
    const std::string plain = (root_ / "c.txt").string();
    DesktopEntry entry;
    entry.type = "Application";
    // The script path is quoted inside the Exec line so that it stays one word even if the
    // temporary folder's path contains a space.
    entry.exec = "\"" + recorder.Script().string() + "\" --open %F";
    entry.path = (root_ / "work").string();
    ASSERT_TRUE(LaunchDesktopEntry(entry, {hostile, plain}, "/"));
    // A successful launch does not say that the program has finished, so its record is waited for.
    // The first element is the folder it ran in, which must be the entry's path and not the "/"
    // passed as fallback.
    const auto argv = recorder.Wait();
    ASSERT_TRUE(argv);
    EXPECT_EQ(*argv, (std::vector<std::string>{(root_ / "work").string(), "--open", hostile, plain}));
    EXPECT_FALSE(fs::exists(root_ / "pwned"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned2"));

    // Two different failures must both reach the caller as false: a program that cannot be
    // started, and an Exec line that expands to no argument vector at all.
    entry.exec = "/nonexistent/program %F";
    EXPECT_FALSE(LaunchDesktopEntry(entry, {plain}));
    entry.exec = "prog \"broken";
    EXPECT_FALSE(LaunchDesktopEntry(entry, {plain}));
}

}  // namespace
