/*
 * Runs real shell children through RunAndWait and checks how an ending is reported, what the child
 * receives and inherits, and what a time-out does to the processes it started. The outcome decides
 * which result field holds the number: exitCode, signal or error. What happened inside a child
 * comes back through files in the test's temporary folder.
 */
#include "platform/process/process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "support/test_util.h"

namespace {

using platform::process::RunAndWait;
using Outcome = platform::process::RunResult::Outcome;
using namespace std::chrono_literals;

using RunAndWaitTest = twk_test::TempDirTest;

TEST_F(RunAndWaitTest, EndsAreReportedAsTheyHappened)
{
    const struct {
        const char* what;
        std::string program;
        std::vector<std::string> args;
        Outcome outcome;
        int code;
    } cases[] = {
        {"exit 0", "/bin/sh", {"-c", "exit 0"}, Outcome::kExited, 0},
        {"exit 9", "/bin/sh", {"-c", "exit 9"}, Outcome::kExited, 9},
        {"killed by a signal", "/bin/sh", {"-c", "kill -TERM $$"}, Outcome::kSignalled, 15},
        {"missing program", (dir() / "missing").string(), {}, Outcome::kNotStarted, ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = RunAndWait(c.program, c.args, 60s);
        EXPECT_EQ(r.outcome, c.outcome);
        // The expected outcome picks the field: "exit 9" compares exitCode with 9, the TERM case
        // compares signal with 15, the missing program compares error with ENOENT.
        const int code = c.outcome == Outcome::kExited ? r.exitCode : c.outcome == Outcome::kSignalled ? r.signal
                                                                                                       : r.error;
        EXPECT_EQ(code, c.code);
    }
}

TEST_F(RunAndWaitTest, ArgumentsArriveWholeAndNothingOfOursIsInherited)
{
    // A descriptor of ours without close-on-exec must not reach the child.
    const int leaked = ::open("/dev/null", O_RDONLY);
    // Numbers 0 to 2 are standard streams, which the child has anyway, so finding one there would
    // prove nothing.
    ASSERT_GE(leaked, 3);
    const auto out = dir() / "out.txt";
    // The word after the script becomes $0, so the arguments under test start at $1. A bar follows
    // each printed one, so a split argument would show. The final exit hides the status of a
    // failed test -e.
    const std::string script =
        "printf '%s|' \"$1\" \"$2\" > \"$3\"; readlink /proc/$$/fd/0 >> \"$3\"; "
        "test -e /proc/$$/fd/" +
        std::to_string(leaked) + " && echo leaked >> \"$3\"; exit 0";
    const auto r = RunAndWait("/bin/sh", {"-c", script, "sh", "a \"quoted\" name; rm -rf x", "-o", out.string()}, 60s);
    ::close(leaked);
    ASSERT_EQ(r.outcome, Outcome::kExited);
    EXPECT_EQ(twk_test::ReadFile(out), "a \"quoted\" name; rm -rf x|-o|/dev/null\n");
}

TEST_F(RunAndWaitTest, AProgramStillRunningAtTheTimeOutIsKilledWithItsGroup)
{
    const auto pidFile = dir() / "pid";
    const auto start = std::chrono::steady_clock::now();
    // With no name given, the pid file itself is $0. The wait keeps the shell alive beside its
    // sleep, well past the 5s limit.
    const auto r = RunAndWait("/bin/sh", {"-c", "sleep 300 & echo $! > \"$0\"; wait", pidFile.string()}, 5s);
    EXPECT_EQ(r.outcome, Outcome::kTimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
    // The leading "0" turns an empty file into 0, so the assertion below reports it instead of
    // stol throwing.
    const pid_t child = static_cast<pid_t>(std::stol("0" + twk_test::ReadFile(pidFile)));
    ASSERT_GT(child, 0);
    // The grandchild went with the group; its new parent reaps it.
    EXPECT_TRUE(twk_test::PumpUntil(
        [&] {
            // A dead process is either gone from /proc or a zombie, whose state follows the
            // bracketed name, as in "(sleep) Z".
            const std::string stat = twk_test::ReadFile("/proc/" + std::to_string(child) + "/stat");
            return stat.empty() || stat.find(") Z") != std::string::npos;
        },
        30s));
}

}  // namespace
