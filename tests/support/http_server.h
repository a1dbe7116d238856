#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests: a port chosen by the system, one thread, one
// request per connection, and scripted answers per path, including the answers a real server
// rarely gives on purpose (chunked coding, no length, a body shorter than announced, a stall).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace twk_test {

struct HttpAnswer {
    int status = 200;
    std::string body;
    std::string bodyFile;                  // when set, the body is this file's content (streamed)
    std::vector<std::string> headers;      // extra lines without line end ("Location: /x")
    bool chunked = false;                  // chunked coding, no Content-Length
    bool noLength = false;                 // no Content-Length; the end of the body is the closed connection
    int64_t announced = -1;                // Content-Length to send instead of the true one
    std::chrono::milliseconds stall{0};    // after the headers, wait this long (or until Stop) before the body
    std::chrono::milliseconds trickle{0};  // send the body one byte each this long (until Stop or the client leaves)
};

class HttpTestServer {
public:
    HttpTestServer();
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    bool Started() const { return listen_ >= 0; }
    uint16_t Port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by path (which starts with "/").
    std::string Url(const std::string& path) const;

    void Set(const std::string& path, HttpAnswer answer);
    // How many requests asked for path so far.
    int Requests(const std::string& path) const;
    // Closes the socket and ends the thread (also ends a stall).
    void Stop();

private:
    void Serve();
    void Answer(int fd);

    int listen_ = -1;
    int wake_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::map<std::string, HttpAnswer> answers_;
    std::map<std::string, int> requests_;
    std::thread thread_;
};

}  // namespace twk_test
