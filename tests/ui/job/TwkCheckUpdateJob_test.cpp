// The update check against a real HTTP server on the loopback: what it posts to the main window and
// what it logs for each kind of answer, and that it leaves the network alone without a host.

#include "ui/job/TwkCheckUpdateJob.h"

#include "core/base/TwkAppLink.h"
#include "core/base/TwkFileVersionInfo.h"
#include "core/sys/TwkSys.h"
#include "core/sys/TwkUtil_Config.h"
#include "libqz/qzRefPtr.h"
#include "platform/text/utf.h"
#include "support/command_sink.h"
#include "support/http_server.h"
#include "support/test_util.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace twk;
using twk_test::HttpAnswer;

// Points the job at a local server through the host setting and collects what it logs. A test sets
// the answer for the version path, runs the job through Check, then compares its return value, the
// commands that reached the sink and the logged texts.
class CheckUpdateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A proxy named in the environment could take the request away from the loopback server,
        // so both spellings of each variable are cleared before any job runs.
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            env_.Unset(name);
        AttachCore(&sys_, &state_);
        // The sink takes the lock because the cancel test runs its job on a second thread.
        SetLogSink([this](const std::u16string& text) {
            std::lock_guard lock(logLock_);
            logged_.push_back(text);
        });
        // A fatal failure here ends SetUp and skips the test body, but TearDown still runs.
        ASSERT_TRUE(server_.Started());
        util::SetConfigString(TwkCheckUpdateJob::kHostKey, platform::Utf8ToUtf16(server_.Url("")));
    }
    void TearDown() override
    {
        // The sink captures this and the core was given pointers to members, so both are detached
        // before the fixture is destroyed.
        SetLogSink({});
        AttachCore(nullptr, nullptr);
    }
    static HttpAnswer Answer(std::string body)
    {
        HttpAnswer a;
        a.body = std::move(body);
        return a;
    }
    // The version goes in verbatim, so a trailing blank reaches the job as part of the element's
    // text.
    static std::string VersionFile(const std::string& version)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<tarnwick>\r\n  <version>" + version + "</version>\r\n</tarnwick>\r\n";
    }
    // Runs a job for the sink's window on this thread; its result, and the commands posted.
    int Check(std::vector<WPARAM>& posted)
    {
        twk_test::CommandSink sink;
        auto job = libqz::qzAdopt(static_cast<TwkCheckUpdateJob*>(TwkCheckUpdateJob::Make(sink.GetHandle())));
        const int result = job->Run();
        // The command arrives through the event queue, so the sink is read only after the events
        // are processed. The caller's vector is replaced, not appended to, so commands from an
        // earlier call don't carry over.
        QCoreApplication::processEvents();
        posted = sink.commands;
        return result;
    }
    // Matches a whole logged line exactly; a text that is only part of a line doesn't count.
    bool Logged(const std::u16string& text)
    {
        std::lock_guard lock(logLock_);
        for (const std::u16string& line : logged_)
            if (line == text) return true;
        return false;
    }

    twk_test::ScopedEnv env_;
    TwkSys sys_;
    TwkPropertyMap state_;
    twk_test::HttpTestServer server_;
    std::mutex logLock_;
    std::vector<std::u16string> logged_;
};

TEST_F(CheckUpdateTest, EachAnswerGivesItsResultLogTextAndNoticeCommand)
{
    const std::string own = platform::Utf16ToUtf8(TwkFileVersionInfo::ProgramVersion());
    ASSERT_FALSE(own.empty());
    HttpAnswer chunked = Answer(VersionFile("9.9.9"));
    chunked.chunked = true;
    HttpAnswer unsized = Answer(VersionFile("9.9.9"));
    unsized.noLength = true;
    // The version alone fills the cap, so the XML around it pushes the body over.
    HttpAnswer oversize = Answer(VersionFile(std::string(TwkCheckUpdateJob::kMaxVersionFileSize, '9')));
    HttpAnswer hugeLength = Answer(VersionFile("9.9.9"));
    hugeLength.announced = INT64_MAX;
    HttpAnswer shortBody = Answer(VersionFile("9.9.9"));
    // The body is 93 bytes, so the connection delivers far less than the 4000 announced.
    shortBody.announced = 4000;
    HttpAnswer missing = Answer("<html>gone</html>");
    missing.status = 404;

    // The notice depends on the version text being different, not newer: 0.9 and the own version
    // with a blank added both give one. A well-formed file without a usable version still returns
    // 0 and differs from success only in its log text.
    struct Case {
        const char* what;
        HttpAnswer answer;
        int result;
        const char16_t* log;  // null: none of the failure texts
        bool notice;
    } cases[] = {
        {"same version", Answer(VersionFile(own)), 0, TwkCheckUpdateJob::kUpToDate, false},
        {"one trailing blank", Answer(VersionFile(own + " ")), 0, nullptr, true},
        {"an older version", Answer(VersionFile("0.9")), 0, nullptr, true},
        {"chunked, no length", chunked, -1, TwkCheckUpdateJob::kNoLength, false},
        {"no length, closed", unsized, -1, TwkCheckUpdateJob::kNoLength, false},
        {"above the cap", oversize, -1, TwkCheckUpdateJob::kNoLength, false},
        {"a length no one can hold", hugeLength, -1, TwkCheckUpdateJob::kNoLength, false},
        {"not found", missing, -1, TwkCheckUpdateJob::kNoLength, false},
        {"shorter than announced", shortBody, -1, TwkCheckUpdateJob::kNoDownload, false},
        {"not XML", Answer("<tarnwick><version>1</tarnwick>"), -1, TwkCheckUpdateJob::kBroken, false},
        {"another root", Answer("<other><version>9.9.9</version></other>"), 0, TwkCheckUpdateJob::kNoVersion, false},
        {"no version element", Answer("<tarnwick><name>x</name></tarnwick>"), 0, TwkCheckUpdateJob::kNoVersion, false},
    };
    // Every text is checked in every case, so a job that logs the right one plus another fails
    // too.
    const std::u16string failures[] = {TwkCheckUpdateJob::kNoLength, TwkCheckUpdateJob::kNoDownload, TwkCheckUpdateJob::kBroken,
                                       TwkCheckUpdateJob::kNoVersion, TwkCheckUpdateJob::kUpToDate};
    for (Case& c : cases) {
        server_.Set(TwkCheckUpdateJob::kVersionPath, c.answer);
        {
            // Clears the lines of the previous case, which would otherwise satisfy or break this
            // one's checks.
            std::lock_guard lock(logLock_);
            logged_.clear();
        }
        std::vector<WPARAM> posted;
        EXPECT_EQ(Check(posted), c.result) << c.what;
        EXPECT_EQ(posted, c.notice ? std::vector<WPARAM>{221} : std::vector<WPARAM>{}) << c.what;
        // The null test comes first because comparing a string with a null pointer is undefined.
        for (const std::u16string& text : failures)
            EXPECT_EQ(Logged(text), c.log && text == c.log) << c.what << ": " << platform::Utf16ToUtf8(text);
    }
}

TEST_F(CheckUpdateTest, WithoutAHostNothingIsAskedAndAnUnreachableHostIsAFailure)
{
    // A version that would raise the notice is on offer, so a request made by mistake would show
    // in the posted commands as well as in the request count.
    server_.Set(TwkCheckUpdateJob::kVersionPath, Answer(VersionFile("9.9.9")));
    util::SetConfigString(TwkCheckUpdateJob::kHostKey, u"");
    std::vector<WPARAM> posted;
    EXPECT_EQ(Check(posted), 0);
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(server_.Requests(TwkCheckUpdateJob::kVersionPath), 0);

    // The host with a closing slash names the same file.
    util::SetConfigString(TwkCheckUpdateJob::kHostKey, platform::Utf8ToUtf16(server_.Url("/")));
    EXPECT_EQ(Check(posted), 0);
    EXPECT_EQ(posted, std::vector<WPARAM>{221});

    // The address is taken while the server still runs, then used once nothing listens there.
    const std::string url = server_.Url("");
    server_.Stop();
    util::SetConfigString(TwkCheckUpdateJob::kHostKey, platform::Utf8ToUtf16(url));
    EXPECT_EQ(Check(posted), -1);
    EXPECT_TRUE(posted.empty());
    EXPECT_TRUE(Logged(TwkCheckUpdateJob::kNoLength));
}

TEST_F(CheckUpdateTest, ACancelEndsARequestTheServerHolds)
{
    HttpAnswer stalled = Answer(VersionFile("9.9.9"));
    // The server's stall and both client timeouts far exceed the 20 seconds allowed below, so only
    // the cancel can end the job in time.
    stalled.stall = std::chrono::minutes(5);
    server_.Set(TwkCheckUpdateJob::kVersionPath, stalled);
    twk_test::CommandSink sink;
    auto job = libqz::qzAdopt(static_cast<TwkCheckUpdateJob*>(TwkCheckUpdateJob::Make(sink.GetHandle())));
    job->Options().stallTimeout = std::chrono::minutes(10);
    job->Options().totalTimeout = std::chrono::minutes(10);
    // Starts at 1, which differs from the 0 and -1 expected of the job, so a change means Run has
    // returned.
    std::atomic<int> result{1};
    std::thread runner([&] { result = job->Run(); });
    // Waits until the server has counted the request, so that the cancel meets one in progress and
    // not a job yet to start.
    ASSERT_TRUE(twk_test::PumpUntil([&] { return server_.Requests(TwkCheckUpdateJob::kVersionPath) == 1; }));
    job->Cancel();
    const bool ended = twk_test::PumpUntil([&] { return result.load() != 1; }, std::chrono::seconds(20));
    if (!ended) server_.Stop();  // let the thread go before the test fails
    // Joined before the checks, since destroying a joinable thread terminates the program and the
    // thread uses job and result by reference.
    runner.join();
    EXPECT_TRUE(ended);
    EXPECT_EQ(result.load(), -1);
}

}  // namespace
