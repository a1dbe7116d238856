#pragma once
// HTTP downloads over libcurl, in place of the Windows internet client.
//
// One call is one GET. Only http and https are accepted, for the first address and for every
// redirect. Each call has explicit time-outs (libcurl has none of its own), an optional size cap and
// an optional cancel flag, and it blocks the calling thread: never call it on the UI thread.
// Failures are reported with the Windows internet error numbers the callers keep; a status other
// than 2xx and a body shorter than announced are failures, never content.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace platform::net {

// The internet error numbers of the results (their documented values).
inline constexpr uint32_t kErrorNotEnoughMemory = 8;  // a body larger than the caller's cap
inline constexpr uint32_t kErrorTimeout = 12002;
inline constexpr uint32_t kErrorInternal = 12004;
inline constexpr uint32_t kErrorInvalidUrl = 12005;
inline constexpr uint32_t kErrorUnrecognizedScheme = 12006;
inline constexpr uint32_t kErrorNameNotResolved = 12007;
inline constexpr uint32_t kErrorOperationCancelled = 12017;
inline constexpr uint32_t kErrorCannotConnect = 12029;
inline constexpr uint32_t kErrorConnectionAborted = 12030;  // also a body shorter than announced
inline constexpr uint32_t kErrorConnectionReset = 12031;
inline constexpr uint32_t kErrorHeaderNotFound = 12150;         // no Content-Length where one is required
inline constexpr uint32_t kErrorInvalidServerResponse = 12152;  // also a status other than 2xx
inline constexpr uint32_t kErrorRedirectFailed = 12156;
inline constexpr uint32_t kErrorSecureFailure = 12175;

struct HttpOptions {
    std::string userAgent;
    std::chrono::milliseconds connectTimeout{30000};
    // The transfer ends with kErrorTimeout when less than one byte arrives in this time.
    std::chrono::seconds stallTimeout{60};
    // The whole transfer, connection included, ends with kErrorTimeout after this long (0: no
    // overall limit), however steadily the bytes trickle in.
    std::chrono::milliseconds totalTimeout{0};
    // Largest body taken (0: no cap); a larger announced length fails before the body is read.
    uint64_t maxBytes = 0;
    // Fail with kErrorHeaderNotFound when the answer carries no Content-Length.
    bool requireLength = false;
    // Stop once the headers are in (the body is not read); the result still has the status and the
    // announced length.
    bool headersOnly = false;
    // Set from another thread to end the transfer with kErrorOperationCancelled (within about a
    // second).
    const std::atomic<bool>* cancel = nullptr;
    long maxRedirects = 10;
};

struct HttpResult {
    uint32_t error = 0;          // 0 on success
    long status = 0;             // of the last answer, 0 when none came
    int64_t contentLength = -1;  // announced length, -1 when the answer had none
    uint64_t bytes = 0;          // body bytes handed to the sink
    std::string message;         // why it failed, for the log
    bool ok() const { return error == 0; }
};

// Receives the body in pieces; returning false ends the transfer with kErrorInternal (the wrappers
// below put their own file error in its place).
using HttpSink = std::function<bool(const char* data, size_t size)>;

HttpResult HttpGet(const std::string& url, const HttpOptions& options, const HttpSink& sink);

// The whole body in memory. On failure body is empty.
HttpResult HttpGetToMemory(const std::string& url, const HttpOptions& options, std::string& body);

// The body into a file created anew at path (an existing file is replaced; mode 0644 before the
// umask). A file that cannot be created or written gives its Windows file error number; the file
// is then left as far as it was written (callers verify what they keep by its digest).
HttpResult HttpGetToFile(const std::string& url, const HttpOptions& options, const std::string& path);

}  // namespace platform::net
