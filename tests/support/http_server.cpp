/*
 * Answers HTTP requests on the loopback interface from a table of scripted answers. The
 * constructor opens a wake pipe and a listening socket, then starts one thread, which accepts a
 * connection, reads the request head, sends the matching answer and closes the connection before
 * it accepts the next, so a slow answer holds up later clients. The answer table and the request
 * counts are shared with the calling threads under the mutex. Stopping sets a flag and writes one
 * byte to the pipe; nothing reads that byte, so each later poll on the pipe also returns at once.
 */
#include "support/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace twk_test {

namespace {

bool SendAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a connection the client has closed into an error return;
        // otherwise SIGPIPE would end the whole test process.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        // An interrupted call also returns -1, so this test must come before the failure test
        // below.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool SendAll(int fd, const std::string& text) { return SendAll(fd, text.data(), text.size()); }

const char* Reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

}  // namespace

HttpTestServer::HttpTestServer()
{
    // A failure in any step leaves listen_ at -1 and starts no thread, which callers see as
    // Started() being false.
    if (::pipe2(wake_, O_CLOEXEC) != 0) return;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname then writes the real one into addr.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return;
    }
    // Set before the thread starts, because Serve reads listen_ without the mutex.
    listen_ = fd;
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

HttpTestServer::~HttpTestServer()
{
    // Joins the thread first: it polls the pipe, so the pipe's ends must stay open until it has
    // ended.
    Stop();
    for (int& fd : wake_)
        if (fd >= 0) ::close(fd);
}

std::string HttpTestServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpTestServer::Set(const std::string& path, HttpAnswer answer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[path] = std::move(answer);
}

int HttpTestServer::Requests(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = requests_.find(path);
    return it == requests_.end() ? 0 : it->second;
}

void HttpTestServer::Stop()
{
    // Only the first call does the work, so the destructor may follow an explicit Stop.
    if (stop_.exchange(true)) return;
    if (wake_[1] >= 0) {
        const char b = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_[1], &b, 1);
    }
    if (thread_.joinable()) thread_.join();
    // Closed after the join, since Serve may be polling or accepting on this descriptor until
    // then.
    if (listen_ >= 0) ::close(listen_);
    listen_ = -1;
}

void HttpTestServer::Serve()
{
    while (!stop_) {
        pollfd fds[2] = {{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Tested before the listener, so a stop wins over a connection that is already waiting.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        Answer(fd);
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
}

void HttpTestServer::Answer(int fd)
{
    // Read the request head; the path is the second word of the first line.
    std::string head;
    char buffer[4096];
    // Reads until the blank line that ends the head, or until 65536 bytes have come. The 10 s
    // limit below applies to each wait for more data, not to the head as a whole.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, 10000) <= 0 || fds[1].revents) return;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        head.append(buffer, static_cast<size_t>(n));
    }
    const size_t a = head.find(' ');
    // For "GET /a HTTP/1.1", a is 3 and b is 6, so the path is "/a". A missing first space is
    // passed on as npos, because npos + 1 would wrap to 0 and restart the search.
    const size_t b = a == std::string::npos ? a : head.find(' ', a + 1);
    if (b == std::string::npos) return;
    const std::string path = head.substr(a + 1, b - a - 1);

    HttpAnswer answer;
    {
        // The answer is copied out under the lock and sent without it, so Set and Requests do not
        // wait for a stalled or trickled body. The count rises before the lookup, so paths
        // answered with 404 are counted too.
        std::lock_guard<std::mutex> lock(mutex_);
        ++requests_[path];
        const auto it = answers_.find(path);
        if (it == answers_.end()) {
            answer.status = 404;
            answer.body = "<html><body>Not Found</body></html>";
        } else {
            answer = it->second;
        }
    }

    int file = -1;
    int64_t size = static_cast<int64_t>(answer.body.size());
    if (!answer.bodyFile.empty()) {
        file = ::open(answer.bodyFile.c_str(), O_RDONLY | O_CLOEXEC);
        // The client gets a closed connection and no status line, though the request has been
        // counted.
        if (file < 0) return;
        size = ::lseek(file, 0, SEEK_END);
        ::lseek(file, 0, SEEK_SET);
    }
    std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " " + Reason(answer.status) + "\r\n";
    out += "Connection: close\r\n";
    // Chunked coding takes precedence over both length settings, and noLength over announced. An
    // announced length of 0 is sent as given; only a negative one means the true size.
    if (answer.chunked) out += "Transfer-Encoding: chunked\r\n";
    else if (!answer.noLength) out += "Content-Length: " + std::to_string(answer.announced >= 0 ? answer.announced : size) + "\r\n";
    for (const std::string& line : answer.headers) out += line + "\r\n";
    out += "\r\n";
    bool ok = SendAll(fd, out);
    if (ok && answer.stall.count() > 0) {
        // Ends early when the test stops the server or the client gives up.
        pollfd fds[2] = {{wake_[0], POLLIN, 0}, {fd, POLLRDHUP, 0}};
        ::poll(fds, 2, static_cast<int>(answer.stall.count()));
    }
    // Each chunk is its size in hex, the data and a line end: a full 65536-byte block starts with
    // "10000". A piece of zero bytes would read as the end of the body, so the callers below pass
    // only non-empty ones.
    auto sendPiece = [&](const char* data, size_t n) {
        if (!answer.chunked) return SendAll(fd, data, n);
        char length[32];
        std::snprintf(length, sizeof length, "%zx\r\n", n);
        return SendAll(fd, length) && SendAll(fd, data, n) && SendAll(fd, "\r\n", 2);
    };
    if (file >= 0) {
        std::vector<char> block(1 << 16);
        while (ok && !stop_) {
            const ssize_t n = ::read(file, block.data(), block.size());
            if (n <= 0) break;
            ok = sendPiece(block.data(), static_cast<size_t>(n));
        }
        ::close(file);
    } else if (ok && answer.trickle.count() > 0) {
        for (size_t i = 0; ok && !stop_ && i < answer.body.size(); ++i) {
            ok = sendPiece(answer.body.data() + i, 1);
            pollfd fds[2] = {{wake_[0], POLLIN, 0}, {fd, POLLRDHUP, 0}};
            // Zero means the delay ran out and the next byte is due; anything else is a stop, a
            // client that left or a poll error, and ends the body.
            if (ok && ::poll(fds, 2, static_cast<int>(answer.trickle.count())) != 0) break;
        }
    } else if (ok && !answer.body.empty()) {
        ok = sendPiece(answer.body.data(), answer.body.size());
    }
    // The zero-sized chunk marks the end of a chunked body.
    if (ok && answer.chunked) SendAll(fd, "0\r\n\r\n", 5);
}

}  // namespace twk_test
