#include "platform/process/instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QProcess>

#include "platform/process/process.h"
#include "support/helper_process.h"
#include "support/test_util.h"

namespace {

using namespace platform::process;
namespace fs = std::filesystem;

class Instance : public twk_test::TempDirTest {
protected:
    void TearDown() override
    {
        SetPeerCheck({});
        TempDirTest::TearDown();
    }
    QStringList Args(std::initializer_list<QString> rest)
    {
        QStringList out = rest;
        out.insert(1, QString::fromStdString(dir().string()));
        return out;
    }
};

TEST_F(Instance, SecondCopyHandsItsPathToTheFirst)
{
    // Not named like the program, so a search for running copies elsewhere never meets it.
    const auto program = twk_test::CopyHelper(dir(), "first-copy");
    QProcess first;
    ASSERT_TRUE(twk_test::StartUntilReady(first, program, Args({"serve"})));
    // The socket is for its user only.
    struct stat st {};
    ASSERT_EQ(::stat((dir() / InstanceName()).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);

    QProcess second;
    second.start(QString::fromStdString(program.string()), Args({"send", "/home/ユーザー/資料"}));
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.readAllStandardOutput().toStdString(), "sent\n");

    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_EQ(first.readAllStandardOutput().toStdString(), "got 32803 /home/ユーザー/資料\n");
}

TEST_F(Instance, LockIsExclusiveAndFreedWithItsHolder)
{
    InstanceLock a, b;
    ASSERT_TRUE(a.Acquire(dir().string(), "lock", 1));
    EXPECT_FALSE(b.Acquire(dir().string(), "lock", 2, std::chrono::milliseconds(10)));
    a.Release();
    EXPECT_TRUE(b.Acquire(dir().string(), "lock", 1));
    EXPECT_FALSE(InstanceLock().Acquire("", "lock", 1));
}

TEST_F(Instance, PeerOfAnotherUserIsRefused)
{
    InstanceLock lock;
    ASSERT_TRUE(lock.Acquire(dir().string(), InstanceName(), 1));
    InstanceServer server;
    ASSERT_TRUE(server.Listen(dir().string(), InstanceName()));
    int received = 0;
    QObject::connect(&server, &InstanceServer::MessageReceived, [&](uint32_t, const std::u16string&) { ++received; });

    // A sender run by another user: the check sees a foreign uid and the server drops it.
    SetPeerCheck([](uid_t uid) { return uid == ::getuid() + 1; });
    QProcess sender;
    sender.start(QString::fromStdString((twk_test::BinFolder() / "twk_instance_helper").string()),
                 Args({"send", "/etc/passwd"}));
    ASSERT_TRUE(twk_test::PumpUntil([&] { return sender.state() == QProcess::NotRunning; }, std::chrono::seconds(8)));
    EXPECT_EQ(sender.exitCode(), 4);
    EXPECT_EQ(received, 0);

    // The same user is accepted.
    SetPeerCheck({});
    QProcess again;
    again.start(QString::fromStdString((twk_test::BinFolder() / "twk_instance_helper").string()), Args({"send", "/tmp"}));
    ASSERT_TRUE(twk_test::PumpUntil([&] { return again.state() == QProcess::NotRunning; }, std::chrono::seconds(8)));
    EXPECT_EQ(again.exitCode(), 0);
    EXPECT_EQ(received, 1);
}

TEST_F(Instance, SenderRefusesAServerOfAnotherUser)
{
    // Not named like the program, so a search for running copies elsewhere never meets it.
    const auto program = twk_test::CopyHelper(dir(), "first-copy");
    QProcess first;
    ASSERT_TRUE(twk_test::StartUntilReady(first, program, Args({"serve"})));
    SetPeerCheck([](uid_t) { return false; });
    EXPECT_FALSE(SendToInstance((dir() / InstanceName()).string(), 32803, u"/tmp", std::chrono::milliseconds(2000)));
    pid_t pid = 0;
    EXPECT_FALSE(ProbeInstance((dir() / InstanceName()).string(), &pid));
    SetPeerCheck({});
    ASSERT_TRUE(ProbeInstance((dir() / InstanceName()).string(), &pid));
    EXPECT_EQ(pid, first.processId());
    first.kill();
    first.waitForFinished(2000);
    EXPECT_FALSE(SendToInstance((dir() / "nobody").string(), 32803, u"/tmp", std::chrono::milliseconds(500)));
}

TEST_F(Instance, InstanceFolderIsPrivate)
{
    twk_test::ScopedEnv env;
    env.Set("XDG_RUNTIME_DIR", dir().string());
    const std::string folder = InstanceFolder();
    EXPECT_EQ(folder, (dir() / "tarnwick2").string());
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A folder open to others is not used.
    ::chmod(folder.c_str(), 0777);
    env.Set("HOME", (dir() / "home").string());
    env.Unset("XDG_DATA_HOME");
    EXPECT_NE(InstanceFolder(), folder);
}

TEST(Process, ListsOwnProcessAndStartsByArgumentVector)
{
    const auto ids = ListProcessIds();
    EXPECT_TRUE(std::binary_search(ids.begin(), ids.end(), CurrentProcessId()));
    EXPECT_EQ(ExecutablePath(CurrentProcessId()), fs::read_symlink("/proc/self/exe").string());
    EXPECT_FALSE(ExecutablePath(0));
    EXPECT_FALSE(StartDetached("/nonexistent/program", {}));
}

}  // namespace
