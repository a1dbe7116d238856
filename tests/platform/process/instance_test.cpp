/*
 * Tests how a running copy of the program takes messages from later ones: a lock file marks it as
 * running, a local socket carries the message, and one answer byte comes back. Some tests run a
 * helper as a separate process; others hold an InstanceServer here, where messages arrive while
 * PumpUntil runs the event loop, so a blocking sender needs its own process or thread.
 * SetPeerCheck replaces the user check for this whole process, and the fixture puts the default
 * back. The Process tests cover process listing, starting programs and the address-space limit.
 */
#include "platform/process/instance.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLocalSocket>
#include <QProcess>

#include <optional>
#include <thread>

#include "platform/process/process.h"
#include "platform/text/utf.h"
#include "support/helper_process.h"
#include "support/test_util.h"

namespace {

using namespace platform::process;
namespace fs = std::filesystem;

class Instance : public twk_test::TempDirTest {
protected:
    void TearDown() override
    {
        // TearDown also runs after a failed ASSERT, so a replaced check cannot leak into the next
        // test.
        SetPeerCheck({});
        TempDirTest::TearDown();
    }
    // Puts the test folder in second place: {"send", "/tmp"} becomes send, folder, /tmp. The list
    // needs at least one element for that.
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
    // Without this wait the second copy could look for the socket before it exists.
    ASSERT_TRUE(twk_test::StartUntilReady(first, program, Args({"serve"})));
    // The socket is for its user only.
    struct stat st {};
    ASSERT_EQ(::stat((dir() / InstanceName()).c_str(), &st), 0);
    // Only the bits for group and others are tested; the owner's are left open.
    EXPECT_EQ(st.st_mode & 077, 0u);

    QProcess second;
    // The path is not ASCII, so it has to survive the way through UTF-16 and back unchanged.
    second.start(QString::fromStdString(program.string()), Args({"send", "/home/ユーザー/資料"}));
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.readAllStandardOutput().toStdString(), "sent\n");

    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_EQ(first.readAllStandardOutput().toStdString(), "got 32803 /home/ユーザー/資料\n");
}

TEST_F(Instance, ADeepFolderStillHandsOver)
{
    // No runtime folder and a long home path: folder/name does not fit a socket address.
    const fs::path deep = dir() / std::string(60, 'h') / std::string(60, 'o') / "tarnwick2";
    fs::create_directories(deep);
    // A Linux socket address holds 108 bytes including the closing zero, which leaves 107 for the
    // path. The parts added to dir() alone take 1 + 60 + 1 + 60 + 1 + 9 = 132.
    ASSERT_GT((deep / InstanceName()).string().size(), 107u);
    const std::string socket = InstanceSocketPath(deep.string(), InstanceName());
    ASSERT_FALSE(socket.empty());
    EXPECT_LT(socket.size(), 108u);
    // Server and sender each work out the path for themselves, so the same folder must give the
    // same answer every time, and another folder a different one.
    EXPECT_EQ(socket, InstanceSocketPath(deep.string(), InstanceName()));
    EXPECT_NE(socket, InstanceSocketPath((dir() / std::string(120, 'x')).string(), InstanceName()));
    // A path that fits is used as it is.
    EXPECT_EQ(InstanceSocketPath(dir().string(), InstanceName()), (dir() / InstanceName()).string());
    // Its folder is the user's alone.
    struct stat st {};
    // lstat does not follow links, so a link standing in for the folder would fail the check
    // below.
    ASSERT_EQ(::lstat(fs::path(socket).parent_path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::getuid());
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const auto program = twk_test::CopyHelper(dir(), "first-copy");
    QProcess first;
    // The deep folder is passed directly, since Args would insert the short one.
    ASSERT_TRUE(twk_test::StartUntilReady(first, program, {"serve", QString::fromStdString(deep.string())}));
    QProcess second;
    second.start(QString::fromStdString(program.string()), {"send", QString::fromStdString(deep.string()), "/srv/資料"});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.readAllStandardOutput().toStdString(), "sent\n");
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.readAllStandardOutput().toStdString(), "got 32803 /srv/資料\n");
}

TEST_F(Instance, AMessageArrivingInPiecesIsTakenWhole)
{
    InstanceLock lock;
    ASSERT_TRUE(lock.Acquire(dir().string(), InstanceName(), 1));
    InstanceServer server;
    ASSERT_TRUE(server.Listen(dir().string(), InstanceName()));
    std::vector<std::pair<uint32_t, std::u16string>> received;
    QObject::connect(&server, &InstanceServer::MessageReceived,
                     [&](uint32_t message, const std::u16string& text) { received.emplace_back(message, text); });

    const std::u16string text = u"/home/ユーザー/資料";
    QByteArray bytes;
    // The header is two 32-bit numbers, low byte first: the message, then the text's length in
    // bytes. 32803 is 0x8023 and goes out as 23 80 00 00; the 13 UTF-16 units of the text give 26.
    for (const uint32_t v : {32803u, static_cast<uint32_t>(text.size() * 2)})
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    platform::AppendUtf16Le(bytes, text);
    QLocalSocket client;
    client.connectToServer(QString::fromStdString(server.SocketPath()));
    ASSERT_TRUE(client.waitForConnected(5000));
    // Cut inside the header and inside a character; the server reads each piece on its own.
    const std::pair<int, int> pieces[] = {{0, 5}, {5, 11}, {11, static_cast<int>(bytes.size())}};
    // The cut at 5 falls inside the length field, bytes 4 to 7. The cut at 11 is 3 bytes into the
    // text, in the middle of its second unit.
    for (const auto& [from, to] : pieces) {
        client.write(bytes.mid(from, to - from));
        ASSERT_TRUE(client.waitForBytesWritten(5000));
        // For the first two pieces the full 200 ms should pass, which gives the server time to
        // read each part and wrongly report it.
        twk_test::PumpUntil([&] { return !received.empty(); }, std::chrono::milliseconds(200));
        if (to < bytes.size()) {
            EXPECT_TRUE(received.empty());
        }
    }
    ASSERT_TRUE(twk_test::PumpUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, (std::vector<std::pair<uint32_t, std::u16string>>{{32803u, text}}));
    // Client and server share this thread, so the loop has to let the server write its answer as
    // well as let the client see it.
    ASSERT_TRUE(twk_test::PumpUntil([&] { return client.bytesAvailable() > 0 || client.waitForReadyRead(10); }));
    EXPECT_EQ(client.read(1), QByteArray("\x01", 1));
}

TEST_F(Instance, SocketIsTheUsersOnlyReplacesAStaleOneAndGoesWithItsServer)
{
    const fs::path socket = dir() / InstanceName();
    // Binding a socket to a path that already exists fails, so Listen has to clear the leftover
    // first.
    WriteFile(InstanceName(), "left by a copy that ended");
    {
        InstanceServer server;
        ASSERT_TRUE(server.Listen(dir().string(), InstanceName()));
        EXPECT_EQ(server.SocketPath(), socket.string());
        struct stat st {};
        ASSERT_EQ(::lstat(socket.c_str(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        // A connection that never sends stays harmless: the server still takes the next message.
        pid_t pid = 0;
        ASSERT_TRUE(ProbeInstance(socket.string(), &pid));
        // The server lives in this process, so the pid at the other end is our own.
        EXPECT_EQ(pid, ::getpid());
        std::optional<uint8_t> answer;
        // AskInstance blocks until the answer comes, and the server can answer only while this
        // thread pumps events. On one thread the two would wait for each other.
        std::thread sender([&] { answer = AskInstance(socket.string(), 7, u"x", std::chrono::milliseconds(10000)); });
        std::u16string got;
        QObject::connect(&server, &InstanceServer::MessageReceived, [&](uint32_t, const std::u16string& text) { got = text; });
        EXPECT_TRUE(twk_test::PumpUntil([&] { return !got.empty(); }));
        // Joining first makes it correct to read the answer, which the other thread writes.
        sender.join();
        EXPECT_EQ(got, u"x");
        EXPECT_EQ(answer, uint8_t(1));
    }
    // The server was destroyed at the end of the block, and its socket file must have gone with
    // it.
    EXPECT_FALSE(fs::exists(fs::symlink_status(socket)));
    EXPECT_FALSE(InstanceServer().Listen("", InstanceName()));
}

TEST_F(Instance, LockIsExclusiveAndFreedWithItsHolder)
{
    InstanceLock a, b;
    ASSERT_TRUE(a.Acquire(dir().string(), "lock", 1));
    // Both locks are in one process, so exclusion must work between lock objects. Classic fcntl
    // record locks belong to the process and would not conflict here.
    EXPECT_FALSE(b.Acquire(dir().string(), "lock", 2, std::chrono::milliseconds(10)));
    a.Release();
    EXPECT_TRUE(b.Acquire(dir().string(), "lock", 1));
    EXPECT_FALSE(InstanceLock().Acquire("", "lock", 1));
    // Held by another is told apart from a lock file that cannot be made.
    EXPECT_EQ(a.Error(), 0);
    InstanceLock c;
    EXPECT_FALSE(c.Acquire(dir().string(), "lock", 1));
    EXPECT_EQ(c.Error(), 0);
    // A folder in the place of the lock file makes it impossible to open for locking, which must
    // show as an error, unlike the 0 for a lock that is merely taken.
    fs::create_directory(dir() / "blocked.lock");
    EXPECT_FALSE(c.Acquire(dir().string(), "blocked", 1));
    EXPECT_NE(c.Error(), 0);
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
    // The sender runs as the same user, so its uid can never equal the uid + 1 that the check
    // accepts.
    QProcess sender;
    sender.start(QString::fromStdString((twk_test::BinFolder() / "twk_instance_helper").string()),
                 Args({"send", "/etc/passwd"}));
    // Waiting inside QProcess would leave the server unserved, so the process state is polled
    // while events run.
    ASSERT_TRUE(twk_test::PumpUntil([&] { return sender.state() == QProcess::NotRunning; }, std::chrono::seconds(8)));
    EXPECT_EQ(sender.exitCode(), 4);
    EXPECT_EQ(received, 0);

    // The same user is accepted.
    SetPeerCheck({});
    QProcess again;
    again.start(QString::fromStdString((twk_test::BinFolder() / "twk_instance_helper").string()), Args({"send", "/tmp"}));
    ASSERT_TRUE(twk_test::PumpUntil([&] { return again.state() == QProcess::NotRunning; }, std::chrono::seconds(8)));
    EXPECT_EQ(again.exitCode(), 0);
    // The counter spans both senders, so 1 means that only the second message arrived.
    EXPECT_EQ(received, 1);
}

TEST_F(Instance, SenderRefusesAServerOfAnotherUser)
{
    // Not named like the program, so a search for running copies elsewhere never meets it.
    const auto program = twk_test::CopyHelper(dir(), "first-copy");
    QProcess first;
    ASSERT_TRUE(twk_test::StartUntilReady(first, program, Args({"serve"})));
    // This changes the check in the test process alone; the helper keeps its own, so the refusal
    // comes from the sending side.
    SetPeerCheck([](uid_t) { return false; });
    EXPECT_FALSE(SendToInstance((dir() / InstanceName()).string(), 32803, u"/tmp", std::chrono::milliseconds(2000)));
    pid_t pid = 0;
    EXPECT_FALSE(ProbeInstance((dir() / InstanceName()).string(), &pid));
    SetPeerCheck({});
    ASSERT_TRUE(ProbeInstance((dir() / InstanceName()).string(), &pid));
    EXPECT_EQ(pid, first.processId());
    // No message got through, so the helper is still serving and has to be ended.
    first.kill();
    first.waitForFinished(2000);
    EXPECT_FALSE(SendToInstance((dir() / "nobody").string(), 32803, u"/tmp", std::chrono::milliseconds(500)));
}

TEST_F(Instance, SharedLocksAreSeenAndAnswersCarryTheirByte)
{
    InstanceLock a, b, exclusive;
    EXPECT_FALSE(LockHeld(dir().string(), "running"));  // never made
    ASSERT_TRUE(a.AcquireShared(dir().string(), "running"));
    ASSERT_TRUE(b.AcquireShared(dir().string(), "running"));
    EXPECT_TRUE(LockHeld(dir().string(), "running"));
    // A shared holder keeps an exclusive one out.
    EXPECT_FALSE(exclusive.Acquire(dir().string(), "running", 1));
    a.Release();
    // The lock counts as held until the last shared holder lets go.
    EXPECT_TRUE(LockHeld(dir().string(), "running"));
    b.Release();
    EXPECT_FALSE(LockHeld(dir().string(), "running"));

    // A running copy answers a close request by its window title.
    twk_test::ScopedEnv env;
    // Set before the helper starts, because it inherits the environment and both sides derive the
    // folder from it.
    env.Set("XDG_RUNTIME_DIR", dir().string());
    const auto program = twk_test::CopyHelper(dir(), "first-copy");
    QProcess first;
    ASSERT_TRUE(twk_test::StartUntilReady(first, program, {"window", "C:/ - Tarnwick2", "close"}));
    const std::string socket = InstanceSocketPath(InstanceFolder(), InstanceName());
    EXPECT_TRUE(LockHeld(InstanceFolder(), InstanceName()));
    // "Other" does not occur in the title and leaves the copy running, as the next message shows.
    // "Tarnwick2" is accepted although the title is longer, so the whole title need not be given.
    EXPECT_EQ(AskInstance(socket, kInstanceCloseRequest, u"Other", std::chrono::milliseconds(5000)), kAnswerNoWindow);
    EXPECT_TRUE(SendToInstance(socket, 32803, u"/tmp", std::chrono::milliseconds(5000)));
    EXPECT_EQ(AskInstance(socket, kInstanceCloseRequest, u"Tarnwick2", std::chrono::milliseconds(5000)), kAnswerClosing);
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_FALSE(LockHeld(InstanceFolder(), InstanceName()));
    // With the copy gone there is no answer at all, which is distinct from an answer byte that
    // declines.
    EXPECT_EQ(AskInstance(socket, kInstanceCloseRequest, u"Tarnwick2", std::chrono::milliseconds(500)), std::nullopt);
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
    // A fallback below the home directory then lands in the test folder and not in the real home.
    env.Set("HOME", (dir() / "home").string());
    env.Unset("XDG_DATA_HOME");
    EXPECT_NE(InstanceFolder(), folder);
}

TEST(Process, ListsOwnProcessAndStartsByArgumentVector)
{
    const auto ids = ListProcessIds();
    // binary_search needs ascending order, so the list has to be sorted as well as complete.
    EXPECT_TRUE(std::binary_search(ids.begin(), ids.end(), CurrentProcessId()));
    EXPECT_EQ(ExecutablePath(CurrentProcessId()), fs::read_symlink("/proc/self/exe").string());
    EXPECT_FALSE(ExecutablePath(0));
    // A program that cannot be started must be reported, even though it would run detached.
    EXPECT_FALSE(StartDetached("/nonexistent/program", {}));
}

// The address-space limit only ever goes down, the hard limit with it. Run in a child, since a
// lowered hard limit cannot be raised again.
TEST(Process, AddressSpaceLimitOnlyGoesDown)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        constexpr rlim_t kGiB = rlim_t(1) << 30;
        const rlimit start{64 * kGiB, RLIM_INFINITY};
        rlimit now{};
        int failures = 0;
        // Each check has its own bit, so the exit status tells which ones failed: 10 means 2 and
        // 8. All six add up to 63, clear of the codes 100 and 101 for a failed setup.
        const auto expect = [&](rlim_t soft, rlim_t hard, int bit) {
            if (::getrlimit(RLIMIT_AS, &now) != 0 || now.rlim_cur != soft || now.rlim_max != hard) failures |= bit;
        };
        // _exit skips the exit handlers and the flushing of output buffers copied from the parent,
        // which would otherwise run twice.
        if (::setrlimit(RLIMIT_AS, &start) != 0) ::_exit(100);
        if (!LowerAddressSpaceLimit(32 * kGiB)) failures |= 1;
        expect(32 * kGiB, 32 * kGiB, 2);  // both limits lowered
        if (!LowerAddressSpaceLimit(48 * kGiB)) failures |= 4;
        expect(32 * kGiB, 32 * kGiB, 8);  // a higher wish leaves the lower limit
        const rlimit softer{16 * kGiB, 32 * kGiB};
        if (::setrlimit(RLIMIT_AS, &softer) != 0) ::_exit(101);
        // 24 lies between the soft limit of 16 and the hard limit of 32, so the two must be
        // treated separately.
        if (!LowerAddressSpaceLimit(24 * kGiB)) failures |= 16;
        expect(16 * kGiB, 24 * kGiB, 32);  // the lower soft limit stays, the hard one comes down
        ::_exit(failures);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code means something only after a normal exit, not after death by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
