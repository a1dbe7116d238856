// The updater against real processes: a stand-in file manager that answers close requests, and the
// built updater program bringing itself up to date through its three stages.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <QProcess>

#include <optional>

#include "platform/process/process.h"
#include "platform/text/utf.h"
#include "support/helper_process.h"
#include "updater/MainProgram.h"
#include "updater_fixture.h"

namespace {

using namespace updater_test;
using updater::CloseResult;

class UpdaterProcessTest : public UpdaterFixture {
protected:
    updater::UpdaterSettings Settings(const char16_t* title) const
    {
        updater::UpdaterSettings s;
        s.application = u"Tarnwick2";  // the process's name differs in case only
        s.title = title;
        s.mutexName = u"Tarnwick2_Oijngeoi";
        return s;
    }
    // The install folder the stand-ins run from.
    std::u16string Folder(const char* sub = "") const { return platform::Utf8ToUtf16((dir() / sub).string()); }
};

TEST_F(UpdaterProcessTest, TheFileManagerIsClosedThroughItsEndpointWithABoundedWait)
{
    const fs::path helper = twk_test::CopyHelper(dir(), "tarnwick2");
    const updater::CloseWait quick{std::chrono::milliseconds(1500), std::chrono::milliseconds(50)};

    EXPECT_EQ(updater::CloseMainProgram(Settings(u"Tarnwick2"), Folder(), quick).result, CloseResult::NothingToClose) << "not running";
    {
        QProcess running;
        ASSERT_TRUE(twk_test::StartUntilReady(running, helper, {"window", "C:/ - Tarnwick2", "close"}));
        // A copy with no window of that title, or one that cannot be asked, still runs: it is left
        // alone and counts as running.
        EXPECT_EQ(updater::CloseMainProgram(Settings(u"Tarnwick3"), Folder(), quick).result, CloseResult::StillRunning);
        EXPECT_EQ(running.state(), QProcess::Running) << "a window with another title is left alone";
        updater::UpdaterSettings noTitle = Settings(u"");
        EXPECT_EQ(updater::CloseMainProgram(noTitle, Folder(), quick).result, CloseResult::StillRunning);
        EXPECT_EQ(running.state(), QProcess::Running);
        EXPECT_EQ(updater::CloseMainProgram(Settings(u"Tarnwick2"), Folder(), {std::chrono::seconds(30), std::chrono::milliseconds(50)}).result,
                  CloseResult::Closed);
        EXPECT_TRUE(running.waitForFinished(10000));
    }
    {
        QProcess declining;
        ASSERT_TRUE(twk_test::StartUntilReady(declining, helper, {"window", "Tarnwick2", "stay"}));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(updater::CloseMainProgram(Settings(u"Tarnwick2"), Folder(), quick).result, CloseResult::StillRunning);
        EXPECT_GE(std::chrono::steady_clock::now() - start, quick.bound);
        declining.kill();
        declining.waitForFinished(10000);
    }
}

TEST_F(UpdaterProcessTest, ACopyThatDoesNotConfirmClosingStillRuns)
{
    const fs::path helper = twk_test::CopyHelper(dir(), "tarnwick2");
    updater::CloseWait quick{std::chrono::milliseconds(1500), std::chrono::milliseconds(50), std::chrono::milliseconds(1000)};
    {  // it holds its lock but is stopped: the request is never answered
        QProcess stopped;
        ASSERT_TRUE(twk_test::StartUntilReady(stopped, helper, {"window", "Tarnwick2", "close"}));
        ::kill(static_cast<pid_t>(stopped.processId()), SIGSTOP);
        const updater::CloseOutcome outcome = updater::CloseMainProgram(Settings(u"Tarnwick2"), Folder(), quick);
        ::kill(static_cast<pid_t>(stopped.processId()), SIGCONT);
        EXPECT_EQ(outcome.result, CloseResult::StillRunning);
        EXPECT_NE(outcome.reason.find("Tarnwick2"), std::string::npos) << outcome.reason;
        stopped.kill();
        stopped.waitForFinished(10000);
    }
    {  // its process lives without lock or endpoint (busy starting, or an older copy)
        const fs::path sleeper = dir() / "bin" / "tarnwick2";
        fs::create_directories(sleeper.parent_path());
        fs::copy_file("/bin/sleep", sleeper);
        QProcess alive;
        alive.start(QString::fromStdString(sleeper.string()), {"60"});
        ASSERT_TRUE(alive.waitForStarted(10000));
        ASSERT_TRUE(twk_test::PumpUntil([&] { return updater::MainProgramRunning(u"Tarnwick2", Folder("bin")); },
                                        std::chrono::seconds(10)));
        EXPECT_EQ(updater::CloseMainProgram(Settings(u"Tarnwick2"), Folder("bin"), quick).result, CloseResult::StillRunning);
        // The same program run from another folder (another installation, a build tree) is not the
        // one being updated.
        EXPECT_FALSE(updater::MainProgramRunning(u"Tarnwick2", Folder()));
        EXPECT_EQ(updater::CloseMainProgram(Settings(u"Tarnwick2"), Folder(), quick).result, CloseResult::NothingToClose);
        alive.kill();
        alive.waitForFinished(10000);
    }
    // Asked to stop while it waits for a copy to end, it stops at once.
    {
        QProcess declining;
        ASSERT_TRUE(twk_test::StartUntilReady(declining, helper, {"window", "Tarnwick2", "stay"}));
        std::atomic<bool> cancel{true};
        updater::CloseWait cancelled{std::chrono::seconds(60), std::chrono::milliseconds(50), std::chrono::milliseconds(1000), &cancel};
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(updater::CloseMainProgram(Settings(u"Tarnwick2"), Folder(), cancelled).result, CloseResult::StillRunning);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        declining.kill();
        declining.waitForFinished(10000);
    }
}

// Ends the processes that run the given program file (the third stage keeps its dialog open).
void EndProcessesOf(const fs::path& program)
{
    for (uint32_t pid : platform::process::ListProcessIds()) {
        const std::optional<std::string> exe = platform::process::ExecutablePath(pid);
        if (exe && fs::path(*exe) == program) ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
}

TEST_F(UpdaterProcessTest, TheUpdaterReplacesItselfThroughItsThreeStages)
{
    const fs::path built = twk_test::BinFolder() / "updater";
    ASSERT_TRUE(fs::exists(built));
    const fs::path installed = install_ / "updater";
    fs::copy_file(built, installed);
    fs::permissions(installed, fs::perms(0755));
    // A new updater: the same program with bytes appended, so it runs and its digest differs.
    const std::string newUpdater = ReadBytes(built) + std::string("appended to make a new version");
    twk_test::HttpAnswer served;
    served.body = newUpdater;
    server_.Set("/updater", served);
    ServeInfo("2.0", {}, "<updater><url>" + server_.Url("/updater") + "</url><md5>" + Md5Hex(newUpdater) + "</md5></updater>");
    std::ofstream(install_ / "Updater.ini") << "[Setting]\r\nURL=" << server_.Url("/info.xml") << "\r\n";
    env_.Set("QT_QPA_PLATFORM", "offscreen");

    QProcess first;
    first.setWorkingDirectory(QString::fromStdString(install_.string()));
    first.start(QString::fromStdString(installed.string()), {});
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(first.waitForFinished(60000)) << "the first stage ends once it has started the new updater";

    const bool done = twk_test::PumpUntil(
        [&] { return ReadBytes(installed) == newUpdater && Leftovers().empty(); }, std::chrono::seconds(90));
    // Give the third stage's clean-up a moment to have finished before the processes go.
    EndProcessesOf(installed);
    ASSERT_TRUE(done);
    EXPECT_EQ(fs::status(installed).permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_EQ(server_.Requests("/updater"), 1);
}

}  // namespace
