/*
 * Checks directory change notifications from end to end: real file operations in two folders, the
 * kernel's inotify reports, and the messages that reach a window. A registration ties a window
 * message to a path; the message carries a ticket, which the receiving window exchanges for the
 * notification and records with its arrival time. Tests first let the events of their own
 * preparation arrive and clear the record, then act, pump messages until the expected ones are in,
 * and often pump a little longer to catch surplus ones. The last test compares two drive lists
 * without any window.
 */
#include "platform/fs/change_notify.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "support/test_util.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace platform;
using Clock = std::chrono::steady_clock;

// Passed with every registration here, so registrations differ only in message, path and flags.
constexpr uint32_t kAll = 0x231FF;

// A window that takes each notification posted to it for the registration its message names.
class Receiver : public Window {
public:
    struct Got {
        UINT msg;
        ChangeNotification n;
        Clock::time_point at;
    };

    // Give each message one id only: WindowProc stops at the first refused ticket, so a second id
    // under the same message would never be tried for it.
    void Map(UINT msg, uint32_t id) { ids_.emplace_back(msg, id); }

    // wParam is the ticket and lParam the event. A message without a mapping is ignored and its
    // ticket is left untaken, which one test relies on.
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        for (const auto& [m, id] : ids_) {
            if (m != msg) continue;
            ChangeNotification n;
            // Taking needs both the registration's id and the ticket; a mismatch is counted rather
            // than failed here, so that a test can assert on the number.
            if (!ChangeNotifyTake(id, wParam, n)) {
                ++refused;
                return 0;
            }
            EXPECT_EQ(static_cast<uint32_t>(lParam), n.event);
            got.push_back({msg, std::move(n), Clock::now()});
        }
        return 0;
    }

    size_t Count(UINT msg, uint32_t event) const
    {
        size_t c = 0;
        // The comparison yields 0 or 1, so the sum is the number of matches.
        for (const Got& g : got) c += g.msg == msg && g.n.event == event;
        return c;
    }
    // Keeps the order of arrival, so comparing with a literal list checks order, paths and the
    // absence of extra notifications at once.
    std::vector<std::tuple<uint32_t, std::string, std::string>> Of(UINT msg) const
    {
        std::vector<std::tuple<uint32_t, std::string, std::string>> out;
        for (const Got& g : got)
            if (g.msg == msg) out.emplace_back(g.n.event, g.n.path, g.n.newPath);
        return out;
    }

    std::vector<Got> got;
    int refused = 0;

private:
    std::vector<std::pair<UINT, uint32_t>> ids_;
};

// Kernel watches of this process, counted from /proc (every inotify instance).
size_t KernelWatches()
{
    size_t n = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/fdinfo")) {
        std::ifstream in(e.path());
        // The kernel prints one such line per watch in the fdinfo of an inotify descriptor. rfind
        // with position 0 tests for the prefix only.
        for (std::string line; std::getline(in, line);) n += line.rfind("inotify wd:", 0) == 0;
    }
    return n;
}

// Makes the file or empties an existing one. Its ASSERT leaves only this helper, so the calling
// test goes on after a failure.
void Touch(const fs::path& p)
{
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << p;
    ::close(fd);
}

// Waits a little longer than the slowest coalescing, so a notification that should not come would.
void Settle()
{
    // The condition is never true, so messages are pumped for the full time: three times the quiet
    // period.
    twk_test::PumpUntil([] { return false; }, std::chrono::milliseconds(kUpdateDirQuietMs * 3));
}

class ChangeNotify : public twk_test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        fs::create_directory(dir() / "a");
        fs::create_directory(dir() / "b");
        a_ = (dir() / "a").string();
        b_ = (dir() / "b").string();
    }
    void TearDown() override
    {
        // Registrations end before the base class tears down its folder. Ids that a test
        // registered directly must be in ids_ to be covered.
        for (uint32_t id : ids_) ChangeNotifyDeregister(id);
        TempDirTest::TearDown();
    }
    // Maps the message before the test pumps, so that the first notification already finds its id.
    // A failed registration is reported here, yet 0 is still returned.
    uint32_t Register(UINT msg, const std::string& path, uint32_t flags = 0)
    {
        const uint32_t id = ChangeNotifyRegister(window_.GetHandle(), msg, path, kAll, flags);
        EXPECT_NE(id, 0u) << path;
        window_.Map(msg, id);
        ids_.push_back(id);
        return id;
    }

    Receiver window_;
    std::string a_, b_;
    std::vector<uint32_t> ids_;
};

TEST_F(ChangeNotify, EachRegistrationHearsOnlyItsOwnDirectory)
{
    Register(1, a_);
    Register(2, b_);
    Touch(dir() / "a/x.txt");
    Touch(dir() / "b/x.txt");
    Settle();
    // Drops the reports of the two files just made; only the changes below are to be compared.
    window_.got.clear();

    // Another process renames in a and deletes in b.
    const std::string cmd = "mv '" + a_ + "/x.txt' '" + a_ + "/y.txt' && rm '" + b_ + "/x.txt'";
    // Taken before the command starts, so the bound at the end includes the time to run the shell,
    // mv and rm.
    const auto start = Clock::now();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_TRUE(twk_test::PumpUntil([&] { return window_.got.size() >= 2; }));
    Settle();
    using V = std::vector<std::tuple<uint32_t, std::string, std::string>>;
    EXPECT_EQ(window_.Of(1), (V{{SHCNE_RENAMEITEM, a_ + "/x.txt", a_ + "/y.txt"}}));
    EXPECT_EQ(window_.Of(2), (V{{SHCNE_DELETE, b_ + "/x.txt", ""}}));
    EXPECT_EQ(window_.refused, 0);
    // Renames and deletions are not held back (generous bound for a loaded machine).
    EXPECT_LT(window_.got.front().at - start, std::chrono::seconds(2));
}

TEST_F(ChangeNotify, TicketsAnswerOnlyTheirRegistration)
{
    const uint32_t ra = Register(1, a_);
    // Registered directly instead of through Register, because that would map message 2 and the
    // window would take the tickets itself.
    const uint32_t rb = ChangeNotifyRegister(window_.GetHandle(), 2, b_, kAll);
    ASSERT_NE(rb, 0u);
    ids_.push_back(rb);
    // Message 2 is not mapped: its tickets stay with b until someone with b's id takes them.
    Touch(dir() / "b/z");
    ::unlink((dir() / "b/z").c_str());
    Settle();
    EXPECT_TRUE(window_.got.empty());
    ChangeNotification n;
    bool anyForA = false;
    // The test does not know the numbers of b's tickets, so it tries 1 to 99999 with a's id; each
    // one must be refused.
    for (WPARAM t = 1; t < 100000; ++t) anyForA = anyForA || ChangeNotifyTake(ra, t, n);
    EXPECT_FALSE(anyForA);
}

TEST_F(ChangeNotify, MovesBetweenWatchedDirectoriesPairUp)
{
    Register(1, a_);
    Register(2, b_);
    // The same folder as message 2 but with another flag, so both ways of reporting an arrival are
    // seen for the same moves.
    Register(3, b_, kChangeNotifyCreatesAsUpdateDir);
    Touch(dir() / "a/m");
    fs::create_directory(dir() / "a/sub");
    Settle();
    window_.got.clear();

    fs::rename(dir() / "a/m", dir() / "b/m");
    fs::rename(dir() / "a/sub", dir() / "b/sub2");
    fs::rename(dir() / "b/sub2", dir() / "elsewhere");  // leaves for an unwatched place: a removal
    // The folded directory update is held back to collect creations, so it is waited for along
    // with the three direct notifications of message 2.
    ASSERT_TRUE(twk_test::PumpUntil([&] { return window_.Count(3, SHCNE_UPDATEDIR) == 1 && window_.Of(2).size() == 3; }));
    Settle();
    using V = std::vector<std::tuple<uint32_t, std::string, std::string>>;
    EXPECT_EQ(window_.Of(1), (V{{SHCNE_RENAMEITEM, a_ + "/m", b_ + "/m"}, {SHCNE_RENAMEFOLDER, a_ + "/sub", b_ + "/sub2"}}));
    // Both ends of a move hear it as one rename with both paths. For the last move only b is
    // watched, so it has no new path to give and appears as a removal.
    EXPECT_EQ(window_.Of(2), (V{{SHCNE_RENAMEITEM, a_ + "/m", b_ + "/m"},
                                {SHCNE_RENAMEFOLDER, a_ + "/sub", b_ + "/sub2"},
                                {SHCNE_RMDIR, b_ + "/sub2", ""}}));
    // Entries moved in are creations there, folded into one reading of the directory.
    EXPECT_EQ(window_.Of(3), (V{{SHCNE_RMDIR, b_ + "/sub2", ""}, {SHCNE_UPDATEDIR, b_, ""}}));
}

TEST_F(ChangeNotify, UpdatesOfAFileBeingWrittenEndWithItsLastState)
{
    Register(1, a_);
    const fs::path file = dir() / "a/download";
    Touch(file);
    Settle();
    window_.got.clear();

    Clock::time_point lastWrite;
    for (int chunk = 0; chunk < 50; ++chunk) {
        // Opened and closed for every chunk, so each of the 50 writes is a finished change of its
        // own. The pauses add up to at least 100 ms.
        const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "0123456789", 10), 10);
        ::close(fd);
        lastWrite = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Any update may arrive during the writing; only one received after the last write proves that
    // the final state was announced.
    ASSERT_TRUE(twk_test::PumpUntil([&] { return !window_.got.empty() && window_.got.back().at > lastWrite; }));
    Settle();
    const size_t updates = window_.Count(1, SHCNE_UPDATEITEM);
    EXPECT_EQ(updates, window_.got.size());
    EXPECT_GE(updates, 1u);
    EXPECT_LT(updates, 50u);  // merged, yet the last one came after the last write
    EXPECT_GT(window_.got.back().at, lastWrite);

    // A later change of the same file is delivered again.
    window_.got.clear();
    // The temporary stream is closed at the end of this statement, which flushes the text to the
    // file.
    std::ofstream(file, std::ios::app) << "more";
    ASSERT_TRUE(twk_test::PumpUntil([&] { return window_.Count(1, SHCNE_UPDATEITEM) >= 1; }));
}

TEST_F(ChangeNotify, ABurstOfCreationsBecomesOneDirectoryUpdate)
{
    Register(1, a_, kChangeNotifyCreatesAsUpdateDir);
    Register(2, a_);
    EXPECT_EQ(ChangeNotifyWatchCount(), 1u);  // one kernel watch for both
    // Another process copies 1000 files in.
    fs::create_directory(dir() / "src");
    for (int i = 0; i < 1000; ++i) Touch(dir() / "src" / ("f" + std::to_string(i)));
    // The trailing /. copies the content of src, so the files land directly in a. Folder src
    // itself lies outside both watched folders, and making its files causes no notification.
    const std::string cmd = "cp -r '" + (dir() / "src").string() + "/.' '" + a_ + "/'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // Message 2 has no folding flag and must get every one of the 1000 creations, while message 1
    // needs just one directory update.
    ASSERT_TRUE(twk_test::PumpUntil([&] { return window_.Count(1, SHCNE_UPDATEDIR) >= 1 && window_.Count(2, SHCNE_CREATE) == 1000; },
                                    std::chrono::seconds(20)));
    Settle();
    EXPECT_EQ(window_.Count(1, SHCNE_CREATE), 0u);
    for (const auto& g : window_.got) EXPECT_FALSE(g.n.eventsLost);
    // One in practice; the latest-delivery cap could split a very slow copy.
    EXPECT_LE(window_.Count(1, SHCNE_UPDATEDIR), 3u);
    EXPECT_EQ(window_.Count(2, SHCNE_UPDATEDIR), 0u);
}

TEST_F(ChangeNotify, AnOverflowedKernelQueueBecomesADirectoryUpdate)
{
    Register(1, a_);
    Register(2, b_);
    // While the reader is held nothing drains the kernel's queue, so it can be filled on purpose.
    ChangeNotifyHoldReader(true);
    // Two events per file (created, closed after writing): more than the kernel's queue takes.
    int queued = 16384;
    if (std::ifstream in("/proc/sys/fs/inotify/max_queued_events"); in) in >> queued;
    // With the default of 16384 this makes 8192 + 100 = 8292 files and 16584 events, 200 more than
    // fit. Both names and limit follow the value read from /proc.
    for (int i = 0; i < queued / 2 + 100; ++i) Touch(dir() / "a" / std::to_string(i));
    ChangeNotifyHoldReader(false);
    // The kernel's overflow report names no watch, so nobody can tell whose events are missing: b
    // must be updated too, although nothing was touched there.
    ASSERT_TRUE(twk_test::PumpUntil([&] { return window_.Count(1, SHCNE_UPDATEDIR) >= 1 && window_.Count(2, SHCNE_UPDATEDIR) >= 1; },
                                    std::chrono::seconds(30)));
    // Removals may be among what was lost: the receivers are told.
    for (const auto& g : window_.got)
        if (g.n.event == SHCNE_UPDATEDIR) EXPECT_TRUE(g.n.eventsLost);
}

TEST_F(ChangeNotify, WatchesAreReleasedWithTheirRegistrations)
{
    // A baseline, since the process may hold inotify watches of its own before this test
    // registers.
    const size_t before = KernelWatches();
    const uint32_t keep = Register(1, a_);
    for (int i = 0; i < 1000; ++i) {
        // Odd rounds join the watch that keep already holds on a, and even rounds create and
        // release one on b. A leak in either way of counting shows in the totals below.
        const uint32_t id = ChangeNotifyRegister(window_.GetHandle(), 2, i % 2 ? a_ : b_, kAll);
        ASSERT_NE(id, 0u);
        ASSERT_TRUE(ChangeNotifyDeregister(id));
    }
    EXPECT_EQ(ChangeNotifyWatchCount(), 1u);
    EXPECT_EQ(KernelWatches(), before + 1);
    EXPECT_TRUE(ChangeNotifyIsWatching(keep));
    Touch(dir() / "a/still");
    EXPECT_TRUE(twk_test::PumpUntil([&] { return window_.Count(1, SHCNE_CREATE) == 1; }));
    EXPECT_FALSE(ChangeNotifyDeregister(123456789));
    // A folder that does not exist gives id 0, the value that marks a failed registration.
    EXPECT_EQ(ChangeNotifyRegister(window_.GetHandle(), 2, (dir() / "missing").string(), kAll), 0u);

    // A removed directory ends its kernel watch; the registration stays until deregistered.
    fs::remove(dir() / "a/still");
    // fs::remove deletes only empty folders, hence the file goes first.
    fs::remove(dir() / "a");
    EXPECT_TRUE(twk_test::PumpUntil([&] { return !ChangeNotifyIsWatching(keep); }));
    EXPECT_EQ(ChangeNotifyWatchCount(), 0u);
    EXPECT_EQ(KernelWatches(), before);
}

TEST_F(ChangeNotify, OwnAnnouncementsReachTheDirectoryOfTheEntry)
{
    Register(1, a_);
    Register(2, b_);
    // With the drives flag and no path, this registration hears of drives and not of changes in a
    // or b.
    Register(3, "", kChangeNotifyDrives);
    std::vector<uint32_t> heard;
    // The listener is called for each announcement whatever its path, so it hears all five while
    // the window gets four.
    const int listener = AddChangeListener([&](uint32_t e, const std::string&, const std::string&) { heard.push_back(e); });
    AnnounceChange(SHCNE_DELETE, a_ + "/gone");
    AnnounceChange(SHCNE_RENAMEITEM, b_ + "/old", b_ + "/new");
    // The slash at the end must not matter: the update goes to the registration of b and is
    // delivered with the path without it.
    AnnounceChange(SHCNE_UPDATEDIR, b_ + "/");
    AnnounceChange(SHCNE_DRIVEADD, "/media/stick");
    // No registration covers this folder, so the window gets nothing; it only adds the fifth call
    // to the listener.
    AnnounceChange(SHCNE_DELETE, (dir() / "other/x").string());
    RemoveChangeListener(listener);
    ASSERT_TRUE(twk_test::PumpUntil([&] { return window_.got.size() >= 4; }));
    Settle();
    using V = std::vector<std::tuple<uint32_t, std::string, std::string>>;
    EXPECT_EQ(window_.Of(1), (V{{SHCNE_DELETE, a_ + "/gone", ""}}));
    EXPECT_EQ(window_.Of(2), (V{{SHCNE_RENAMEITEM, b_ + "/old", b_ + "/new"}, {SHCNE_UPDATEDIR, b_, ""}}));
    EXPECT_EQ(window_.Of(3), (V{{SHCNE_DRIVEADD, "/media/stick", ""}}));
    EXPECT_EQ(heard.size(), 5u);
}

TEST_F(ChangeNotify, TheKernelsReportOfAnAnnouncedChangeIsDropped)
{
    Register(1, a_);
    Touch(dir() / "a/f");
    fs::create_directory(dir() / "a/d");
    Settle();
    window_.got.clear();
    // Announced as a file rename although it moves a folder: still the same change.
    ChangeNotifyHoldReader(true);
    // The reader stays held until all steps are done, so every announcement is known before the
    // kernel's report of it is read, whatever the thread timing.
    fs::rename(dir() / "a/f", dir() / "a/g");
    AnnounceChange(SHCNE_RENAMEITEM, a_ + "/f", a_ + "/g");
    fs::rename(dir() / "a/d", dir() / "a/e");
    AnnounceChange(SHCNE_RENAMEITEM, a_ + "/d", a_ + "/e");
    fs::remove(dir() / "a/g");
    AnnounceChange(SHCNE_DELETE, a_ + "/g");
    fs::rename(dir() / "a/e", dir() / "a/d");  // not announced: reported by the kernel
    ChangeNotifyHoldReader(false);
    ASSERT_TRUE(twk_test::PumpUntil([&] { return window_.got.size() >= 4; }));
    Settle();
    using V = std::vector<std::tuple<uint32_t, std::string, std::string>>;
    // The announced folder move keeps the event it was announced with, RENAMEITEM. Only the last
    // move is told by the kernel's report, which knows a folder and gives RENAMEFOLDER. A report
    // that was not dropped would be a fifth entry.
    EXPECT_EQ(window_.Of(1), (V{{SHCNE_RENAMEITEM, a_ + "/f", a_ + "/g"},
                                {SHCNE_RENAMEITEM, a_ + "/d", a_ + "/e"},
                                {SHCNE_DELETE, a_ + "/g", ""},
                                {SHCNE_RENAMEFOLDER, a_ + "/e", a_ + "/d"}}));
}

TEST(ChangeNotifyDrives, DiffGivesRemovalsThenArrivals)
{
    // In the third case /mnt/cd goes and /mnt/cd2 comes: names are compared whole, so a common
    // beginning makes no match. Removals stand first, in the order of the old list.
    const struct {
        std::vector<std::string> before, after;
        std::vector<std::pair<uint32_t, std::string>> want;
    } cases[] = {
        // clang-format off
        {{"/", "/home"}, {"/", "/home"}, {}},
        {{"/"}, {"/", "/media/usb"}, {{SHCNE_DRIVEADD, "/media/usb"}}},
        {{"/", "/media/usb", "/mnt/cd"}, {"/", "/mnt/cd2"},
         {{SHCNE_DRIVEREMOVED, "/media/usb"}, {SHCNE_DRIVEREMOVED, "/mnt/cd"}, {SHCNE_DRIVEADD, "/mnt/cd2"}}},
    };
    // clang-format on
    for (const auto& c : cases) {
        std::vector<std::pair<uint32_t, std::string>> got;
        for (const auto& n : DiffDrives(c.before, c.after)) got.emplace_back(n.event, n.path);
        EXPECT_EQ(got, c.want);
    }
}

}  // namespace
