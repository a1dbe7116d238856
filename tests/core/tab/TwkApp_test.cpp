// The application core in one process: the log facade's routing, its limits under load, and the
// order of the shut-down.

#include "core/tab/TwkApp.h"

#include "platform/text/utf.h"
#include "support/test_util.h"
#include "core/base/TwkAppLink.h"
#include "core/sys/TwkSys.h"
#include "core/tasks/job_test_util.h"

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The UTF-16LE log split into its lines, each without the "[date tid:...] " header.
std::vector<std::string> LogLines(const fs::path& path)
{
    // Bytes are paired low byte first, and `i + 1 < size` drops an odd byte at the end. Only text
    // ended by "\r\n" becomes a line, so a half-written last line is not returned.
    const std::string bytes = twk_test::ReadFile(path);
    std::u16string wide;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    const std::string text = platform::Utf16ToUtf8(wide);
    std::vector<std::string> lines;
    for (size_t pos = 0, end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2) {
        std::string line = text.substr(pos, end - pos);
        // The first "] " ends the header, so a later "] " inside the message is kept.
        const size_t body = line.find("] ");
        lines.push_back(body == std::string::npos ? line : line.substr(body + 2));
    }
    return lines;
}

// Gives each test its own home, temporary and log folder. The tests call Init themselves, which
// lets them look at the state before it too.
class TwkAppTest : public twk_test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        for (const char* sub : {"home", "tmp", "log"}) fs::create_directories(dir() / sub);
        // Under the XDG rules these variables win over the defaults below HOME, so values
        // inherited from the session would lead out of the test folder.
        for (const char* name : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            env_.Unset(name);
        env_.Set("HOME", (dir() / "home").string());
        env_.Set("TMPDIR", (dir() / "tmp").string());
        app_.SetLogFolder(platform::Utf8ToUtf16((dir() / "log").string() + "/"));
    }
    void TearDown() override
    {
        // Comes before the base class's tear-down because the log lies in that class's folder.
        // Tests that have already called Term get here a second time, so Term has to bear a
        // repeated call.
        app_.Term();
        TempDirTest::TearDown();
    }
    fs::path LogPath() const { return dir() / "log" / "Tarnwick2.log"; }

    twk_test::ScopedEnv env_;
    twk::TwkApp app_;
};

TEST_F(TwkAppTest, FacadeRoutesByPrefixToFileAndPane)
{
    twk::LogMsg(u"error:before the log is open");
    EXPECT_FALSE(fs::exists(LogPath()));
    ASSERT_TRUE(app_.Init());

    struct Case {
        const char16_t* text;
        const char* file;      // expected line, or null for none
        const char16_t* pane;  // expected pane text, or null for none
    };
    // A prefix is matched without regard to case and written in lower case. "error:" and "step:"
    // put the text with its prefix into the file, "log:" puts what follows it into the pane, and
    // "debug:" is only stripped. Thus "error:log:x3" reaches both places, while "x6" and
    // "debug:x7" reach neither.
    const Case cases[] = {
        {u"ERROR:x1", "error:x1", nullptr},
        {u"debug:log:x2", nullptr, u"x2"},
        {u"error:log:x3", "error:log:x3", u"x3"},
        {u"step:x4", "step:x4", nullptr},
        {u"Step:x5", "step:x5", nullptr},
        {u"x6", nullptr, nullptr},
        {u"debug:x7", nullptr, nullptr},
        {u"log:x8", nullptr, u"x8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.text));
        // Counting the lines before and after shows that a message wrote exactly one line or none,
        // whatever the earlier cases left in the file. The pane needs no such count, because
        // TakeAll empties it in each round.
        const size_t before = fs::exists(LogPath()) ? LogLines(LogPath()).size() : 0;
        twk::LogMsg(c.text);
        const auto lines = fs::exists(LogPath()) ? LogLines(LogPath()) : std::vector<std::string>();
        if (c.file) {
            ASSERT_EQ(lines.size(), before + 1);
            EXPECT_EQ(lines.back(), c.file);
        } else {
            EXPECT_EQ(lines.size(), before);
        }
        const auto pane = app_.LogPaneQueue().TakeAll();
        if (c.pane) {
            ASSERT_EQ(pane.size(), 1u);
            EXPECT_EQ(pane[0], c.pane);
        } else {
            EXPECT_TRUE(pane.empty());
        }
    }
    // "error" then "step" writes the file twice: whole, and behind both prefixes.
    twk::LogMsg(u"error:step:x9");
    const auto lines = LogLines(LogPath());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "error:step:x9");
    EXPECT_EQ(lines.back(), "step:x9");

    // Outside text is an argument, never the format.
    twk::LogMsg(u"error:file[%s]", std::u16string(u"%s%n%d"));
    EXPECT_EQ(LogLines(LogPath()).back(), "error:file[%s%n%d]");

    app_.Term();
    twk::LogMsg(u"error:after the log was closed");
    // The last line is still the one from before Term, so the late message was dropped.
    EXPECT_EQ(LogLines(LogPath()).back(), "error:file[%s%n%d]");
}

TEST_F(TwkAppTest, LongTextsAreCutAndThreadsWriteWholeLines)
{
    ASSERT_TRUE(app_.Init());
    // The limit applies to the whole formatted text, prefixes included. "debug:log:" takes 10
    // characters of it, so kLogTextMax - 10 letters are left for the pane.
    twk::LogMsg(u"debug:log:%s", std::u16string(9000, u'b'));
    const auto pane = app_.LogPaneQueue().TakeAll();
    ASSERT_EQ(pane.size(), 1u);
    EXPECT_EQ(pane[0], std::u16string(twk::TwkApp::kLogTextMax - 10, u'b'));

    // The pane queue keeps the newest texts when nobody drains it.
    for (size_t i = 0; i < twk::TwkLogPaneQueue::kMaxTexts + 5; ++i) twk::LogMsg(u"debug:log:%d", static_cast<int>(i));
    const auto kept = app_.LogPaneQueue().TakeAll();
    ASSERT_EQ(kept.size(), twk::TwkLogPaneQueue::kMaxTexts);
    // Texts "0" to kMaxTexts + 4 were sent, so the five oldest, "0" to "4", had to go.
    EXPECT_EQ(kept.front(), u"5");

    constexpr int kThreads = 8, kPerThread = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            const std::u16string body(200, static_cast<char16_t>(u'a' + t));
            for (int i = 0; i < kPerThread; ++i) twk::LogMsg(u"error:%d:%s", t, body);
        });
    }
    for (auto& th : threads) th.join();
    const auto lines = LogLines(LogPath());
    // 8 threads with 100 messages each make 800 lines; a lost or split line would change the
    // count. The "debug:log:" texts above went to the pane alone and add nothing.
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kPerThread));
    for (const std::string& line : lines) {
        // "error:" is 6 characters, the thread number and its colon 2, the body 200. This holds
        // only while thread numbers have one digit, so kThreads must not exceed 10.
        ASSERT_EQ(line.size(), 6u + 2u + 200u) << line;
        // The digit at index 6 names the writer: '3' demands a body of 'd' only, so text mixed in
        // from another thread is noticed.
        const char letter = static_cast<char>('a' + (line[6] - '0'));
        EXPECT_EQ(line.substr(8), std::string(200, letter)) << line;
    }
}

TEST_F(TwkAppTest, ShutDownEndsTheWorkersBeforeTheSystemAndClosesTheLogLast)
{
    // The same default has to be readable before Init, while running and after Term.
    EXPECT_EQ(app_.GetPropertyInt(u"FolderTree.ExpandInterval"), 1000u);
    ASSERT_TRUE(app_.Init());
    EXPECT_EQ(app_.GetPropertyInt(u"FolderTree.ExpandInterval"), 1000u);
    ASSERT_TRUE(app_.InitSystem());
    ASSERT_TRUE(app_.IsSystemInitialized());

    // An on-demand job still running at shut-down: it must be cancelled and awaited while the
    // core services and the temporary folder still exist.
    std::atomic<bool> sawSystem{false}, sawTemp{false}, started{false};
    const fs::path temp = platform::Utf16ToUtf8(app_.TempFolder());
    // The lambda refers to locals of this test, which works because Term waits for the job. If no
    // cancel comes within 10 seconds, the flags stay false and the test fails instead of hanging.
    twk_test::FnJob* job = twk_test::FnJob::New([&](twk_test::FnJob& self) {
        started = true;
        if (self.WaitForCancel(10000)) {
            sawSystem = twk::CoreSys() != nullptr;
            sawTemp = fs::is_directory(temp / "thumb");
            twk::LogMsg(u"error:job ends");
        }
        return 0;
    });
    app_.TaskManager().PushJobToQueue(job, twk::TwkTaskManager::kPushOndemand);
    job->Release();
    // Without this wait Term could come before the job has started, and the flags would tell
    // nothing about the order.
    ASSERT_TRUE(twk_test::PumpUntil([&] { return started.load(); }));

    app_.Term();
    EXPECT_TRUE(sawSystem);
    EXPECT_TRUE(sawTemp);
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_EQ(twk::CoreSys(), nullptr);
    EXPECT_EQ(app_.GetPropertyInt(u"FolderTree.ExpandInterval"), 1000u);
    // The job's line was written, and nothing after the log was closed.
    const auto lines = LogLines(LogPath());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "error:job ends"), lines.end());
    const size_t count = lines.size();
    twk::LogMsg(u"error:late");
    app_.ErrMsg(u"late box");
    EXPECT_EQ(LogLines(LogPath()).size(), count);
}

TEST_F(TwkAppTest, ErrMsgLogsAndShowsTheText)
{
    ASSERT_TRUE(app_.Init());
    std::vector<std::u16string> shown;
    app_.SetErrorBox([&](const std::u16string& text) { shown.push_back(text); });
    // The "%s" has to come out unchanged in the box and in the log, since the text is no format.
    // Only the log line gets "ErrMsg: " in front.
    app_.ErrMsg(u"Disk full: %s");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], u"Disk full: %s");
    EXPECT_EQ(LogLines(LogPath()).back(), "ErrMsg: Disk full: %s");
}

}  // namespace
