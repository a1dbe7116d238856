/*
 * Runs the HTTP download functions against a loopback server inside the test process and checks
 * the error code and the body or file that result. A test registers answers by path on server_,
 * then requests them through HttpGetToMemory or HttpGetToFile, with HttpOptions carrying the
 * length rule, byte cap, stall limit and cancel flag. Failures come back in the result's error
 * field, where 0 is success.
 */
#include "platform/net/http.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/http_server.h"
#include "support/test_util.h"

namespace {

using namespace platform::net;
using twk_test::HttpAnswer;
using twk_test::HttpTestServer;

// gtest builds a new fixture object for each test, so answers registered in one test do not reach
// another.
class HttpTest : public twk_test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // The loopback server is reached directly, whatever proxy the machine names.
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            env_.Unset(name);
        // A fatal failure in SetUp keeps the test body from running against a server that is not
        // there.
        ASSERT_TRUE(server_.Started());
    }
    static HttpAnswer Body(std::string body)
    {
        HttpAnswer a;
        a.body = std::move(body);
        return a;
    }
    twk_test::ScopedEnv env_;
    HttpTestServer server_;
};

TEST_F(HttpTest, AnswersAreJudgedByStatusLengthAndCap)
{
    const std::string doc = "<updateInfo><version>1.2</version></updateInfo>";
    server_.Set("/plain", Body(doc));
    HttpAnswer chunked = Body(doc);
    chunked.chunked = true;
    server_.Set("/chunked", chunked);
    HttpAnswer unsized = Body(doc);
    unsized.noLength = true;
    server_.Set("/unsized", unsized);
    HttpAnswer shortBody = Body("<updateInfo>");
    // The 12 bytes sent fall short of the 4000 announced. 4000 is under the cap of 4096, so the
    // early end is what gets reported, not the size.
    shortBody.announced = 4000;
    server_.Set("/short", shortBody);
    HttpAnswer missing = Body("<html>gone</html>");
    missing.status = 404;
    server_.Set("/missing", missing);
    HttpAnswer huge = Body("x");
    // The single byte sent would fit the cap, so the refusal has to come from the announced
    // length.
    huge.announced = INT64_MAX;
    server_.Set("/huge", huge);
    server_.Set("/big", Body(std::string(5000, 'b')));
    // No length is known in advance here, so the cap can be noticed only by counting the bytes as
    // they arrive.
    HttpAnswer bigChunked = Body(std::string(5000, 'b'));
    bigChunked.chunked = true;
    server_.Set("/bigchunked", bigChunked);
    server_.Set("/empty", Body(""));

    struct Case {
        const char* path;
        bool requireLength;
        uint64_t cap;
        uint32_t error;
        std::string body;
    } cases[] = {
        {"/plain", true, 4096, 0, doc},
        {"/chunked", false, 4096, 0, doc},
        {"/chunked", true, 4096, kErrorHeaderNotFound, ""},
        {"/unsized", true, 4096, kErrorHeaderNotFound, ""},
        {"/unsized", false, 4096, 0, doc},
        {"/short", true, 4096, kErrorConnectionAborted, ""},
        {"/missing", false, 4096, kErrorInvalidServerResponse, ""},
        {"/huge", true, 4096, kErrorNotEnoughMemory, ""},
        {"/big", true, 4096, kErrorNotEnoughMemory, ""},
        {"/bigchunked", false, 4096, kErrorNotEnoughMemory, ""},
        {"/empty", true, 4096, 0, ""},
        {"/nothing-here", false, 0, kErrorInvalidServerResponse, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        HttpOptions options;
        options.requireLength = c.requireLength;
        options.maxBytes = c.cap;
        // The old content shows that a success replaces the string instead of appending to it, and
        // that a failure empties it.
        std::string body = "stale";
        const HttpResult r = HttpGetToMemory(server_.Url(c.path), options, body);
        EXPECT_EQ(r.error, c.error) << r.message;
        EXPECT_EQ(body, c.body);
    }
}

TEST_F(HttpTest, OnlyWebAddressesAreFollowed)
{
    HttpAnswer toFile;
    toFile.status = 302;
    toFile.headers = {"Location: file:///etc/passwd"};
    server_.Set("/to-file", toFile);
    HttpAnswer toHere;
    toHere.status = 302;
    toHere.headers = {"Location: /target"};
    server_.Set("/to-here", toHere);
    server_.Set("/target", Body("arrived"));

    std::string body;
    EXPECT_EQ(HttpGetToMemory("file:///etc/passwd", {}, body).error, kErrorUnrecognizedScheme);
    EXPECT_TRUE(body.empty());
    // The port belongs to a running server, so the scheme is what gets refused and not a failed
    // connection.
    EXPECT_EQ(HttpGetToMemory("ftp://127.0.0.1:" + std::to_string(server_.Port()) + "/x", {}, body).error,
              kErrorUnrecognizedScheme);
    EXPECT_NE(HttpGetToMemory(server_.Url("/to-file"), {}, body).error, 0u);
    EXPECT_TRUE(body.empty());
    const HttpResult r = HttpGetToMemory(server_.Url("/to-here"), {}, body);
    EXPECT_EQ(r.error, 0u) << r.message;
    EXPECT_EQ(body, "arrived");
}

TEST_F(HttpTest, NoServerAndStalledServerEndWithTheirCodes)
{
    // Starting and stopping a server yields a port where nothing listens any more, so the
    // connection is refused at once.
    HttpTestServer closed;
    const std::string url = closed.Url("/x");
    closed.Stop();
    std::string body;
    EXPECT_EQ(HttpGetToMemory(url, {}, body).error, kErrorCannotConnect);

    HttpAnswer stalled = Body("late");
    stalled.stall = std::chrono::minutes(5);
    server_.Set("/stall", stalled);
    HttpOptions options;
    options.stallTimeout = std::chrono::seconds(2);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(HttpGetToMemory(server_.Url("/stall"), options, body).error, kErrorTimeout);
    // A wide margin over the 2 second limit for slow machines, yet far below the 5 minutes of the
    // stall.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));

    // A cancel from another thread ends the same stall.
    std::atomic<bool> cancel{false};
    // The stall limit is now far away, so only the cancel after 300 ms can end the request this
    // soon.
    options.stallTimeout = std::chrono::seconds(600);
    options.cancel = &cancel;
    std::thread canceller([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel = true;
    });
    EXPECT_EQ(HttpGetToMemory(server_.Url("/stall"), options, body).error, kErrorOperationCancelled);
    // The thread refers to the local flag, and destroying a std::thread that was not joined ends
    // the program.
    canceller.join();
    server_.Stop();
}

TEST_F(HttpTest, FilesAreWrittenWholeAndHeadersCanBeReadAlone)
{
    server_.Set("/empty", Body(""));
    std::string content;
    // 7 and 251 share no factor, so the pattern repeats every 251 bytes, out of step with
    // power-of-two buffers: a lost, doubled or swapped block would show. Zero bytes occur too.
    for (int i = 0; i < 300000; ++i) content.push_back(static_cast<char>(i * 7 % 251));
    HttpAnswer chunked = Body(content);
    chunked.chunked = true;
    server_.Set("/data", chunked);
    server_.Set("/sized", Body(content));

    const std::string empty = (dir() / "empty.bin").string();
    EXPECT_EQ(HttpGetToFile(server_.Url("/empty"), {}, empty).error, 0u);
    // An empty body still has to leave a file behind.
    ASSERT_TRUE(std::filesystem::exists(empty));
    EXPECT_EQ(std::filesystem::file_size(empty), 0u);

    const std::string data = (dir() / "data.bin").string();
    const HttpResult r = HttpGetToFile(server_.Url("/data"), {}, data);
    EXPECT_EQ(r.error, 0u) << r.message;
    std::ifstream in(data, std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(got, content);

    // The missing parent folder is not created; the download fails instead.
    EXPECT_NE(HttpGetToFile(server_.Url("/sized"), {}, (dir() / "no-folder" / "x").string()).error, 0u);

    HttpOptions headers;
    // The announced length is still filled in when the body is not fetched.
    headers.headersOnly = true;
    std::string body;
    const HttpResult h = HttpGetToMemory(server_.Url("/sized"), headers, body);
    EXPECT_EQ(h.error, 0u) << h.message;
    EXPECT_EQ(h.contentLength, static_cast<int64_t>(content.size()));
    EXPECT_EQ(h.status, 200);
    EXPECT_TRUE(body.empty());
}

}  // namespace
