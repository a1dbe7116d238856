/*
 * Drives archiver modules the way a caller does: LoadModule picks one by DLL name, Bind fills a
 * table of function pointers for a prefix, and the work is done through that table. Commands are
 * plain strings, while reading an archive needs a handle that is opened, searched and then closed.
 * The tests that need files build them in the fixture's temporary directory.
 */
#include "platform/archiver/module.h"

#include "support/test_util.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

using namespace platform::archiver;
namespace fs = std::filesystem;

TEST(ArchiverModule, FoundByDllNameAndBoundByItsPrefixOnly)
{
    struct Case {
        const char* dll;
        const char* prefix;
        bool loads;
    };
    const Case cases[] = {
        {"UNLHA32.dll", "Unlha", true},
        {"unzip32.DLL", "UnZip", true},
        {"CAB32.dll", "Cab", true},
        {"TAR32.dll", "Tar", true},
        {"UNRAR32.dll", "Unrar", true},
        {"7-zip32.dll", "SevenZip", true},
        {"ZIP32J.dll", "Zip", true},
        {"UnGCA32.dll", "UnGCA", false},
        {"Yz1.dll", "Yz1", false},
        {"other.dll", "Other", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dll);
        auto m = LoadModule(c.dll);
        ASSERT_EQ(m != nullptr, c.loads);
        // A row that expects no module has nothing to bind, and going on would use a null pointer.
        if (!m) continue;
        const EntryPoints ep = m->Bind(c.prefix);
        EXPECT_TRUE(ep.Command && ep.OpenArchive && ep.FindFirst && ep.FindNext && ep.GetAttribute && ep.GetRunning);
        // Bind returns a table even for a prefix the module does not answer to, so a caller must
        // test the pointers themselves.
        const EntryPoints wrong = m->Bind("Wrong");
        EXPECT_FALSE(wrong.Command || wrong.OpenArchive || wrong.CheckArchive);
    }
}

class ArchiverModuleTest : public twk_test::TempDirTest {};

// One command at a time per module: while a command runs, GetRunning is true and another command
// is answered with ERROR_ALREADY_RUNNING. A FIFO as the list file holds the first command open.
TEST_F(ArchiverModuleTest, BusyModuleAnswersAlreadyRunning)
{
    auto m = LoadModule("7-zip32.dll");
    ASSERT_TRUE(m);
    const EntryPoints ep = m->Bind("SevenZip");
    const fs::path src = WriteFile("a.txt", "abc");
    const fs::path fifo = dir() / "list";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string first = "a -tzip -r \"" + (dir() / "a.zip").string() + "\" \"@" + fifo.string() + "\"";

    EXPECT_FALSE(ep.GetRunning());
    // The async policy makes the command start now and not at get(). ep and first are captured by
    // reference, which works because they are declared before the future and outlive it.
    auto running = std::async(std::launch::async, [&] { return ep.Command(nullptr, first.c_str(), nullptr, 0); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The other thread needs a moment to start, so the flag is polled; the deadline keeps the
    // polling from going on without end.
    while (!ep.GetRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(ep.GetRunning());
    const std::string second = "x \"" + (dir() / "a.zip").string() + "\" \"" + dir().string() + "\"";
    EXPECT_EQ(ep.Command(nullptr, second.c_str(), nullptr, 0), ERROR_ALREADY_RUNNING);

    // Opening a FIFO for writing waits until a reader has it open, so this meets the command at
    // its list file. The close below gives that reader end of file.
    const int w = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(w, 0);
    const std::string line = "\"" + src.string() + "\"\r\n";
    ASSERT_EQ(::write(w, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ::close(w);
    EXPECT_EQ(running.get(), ARC_OK);
    EXPECT_FALSE(ep.GetRunning());
    EXPECT_TRUE(fs::exists(dir() / "a.zip"));
}

TEST_F(ArchiverModuleTest, FindCallsFillTheEntryRecord)
{
    auto m = LoadModule("UNZIP32.dll");
    const EntryPoints ep = m->Bind("UnZip");
    // A zip with a name longer than the fixed field and a size above 4 GB is not practical here;
    // the long name is.
    const std::string longName = std::string(600, 'n') + ".txt";
    // The cut leaves 200 times n, so the file has no extension.
    const fs::path src = WriteFile(longName.substr(0, 200), "x");  // file names are limited to 255 bytes
    const std::string cmd = "a -tzip \"" + (dir() / "a.zip").string() + "\" \"" + src.string() + "\"";
    ASSERT_EQ(LoadModule("7-zip32.dll")->Bind("SevenZip").Command(nullptr, cmd.c_str(), nullptr, 0), ARC_OK);

    HARC h = ep.OpenArchive(nullptr, (dir() / "a.zip").c_str(), 1);
    ASSERT_NE(h, nullptr);
    IndividualInfo info;
    ASSERT_EQ(ep.FindFirst(h, "*", &info), ARC_OK);
    EXPECT_EQ(info.name, longName.substr(0, 200));
    EXPECT_EQ(info.originalSize, 1u);
    EXPECT_EQ(info.dwOriginalSize, 1u);
    EXPECT_EQ(ep.GetAttribute(h), FA_ARCH);
    char name[8];
    // Eight bytes hold seven characters and the terminator, so the 200-character name comes back
    // as seven n.
    EXPECT_EQ(ep.GetFileName(h, name, sizeof name), -1);  // cut, and says so
    EXPECT_EQ(std::string(name), "nnnnnnn");
    EXPECT_EQ(ep.FindNext(h, &info), ARC_END);
    // A search can be started again on the same handle, and a pattern without a match answers
    // ARC_END, just like the end of the list.
    EXPECT_EQ(ep.FindFirst(h, "nomatch*", &info), ARC_END);
    EXPECT_EQ(ep.CloseArchive(h), ARC_OK);
    EXPECT_EQ(ep.OpenArchive(nullptr, (dir() / "missing.zip").c_str(), 1), nullptr);
}
