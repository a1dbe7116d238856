/*
 * Performs blocking HTTP GETs through a libcurl that is opened at the first call. HttpGet sets up
 * one transfer handle and a Transfer on its own stack, which the libcurl callbacks receive as
 * their user pointer. OnWrite has the answer judged once by CheckAnswer before it passes a piece
 * of the body to the sink, and OnProgress polls the cancel flag. A callback that ends the transfer
 * leaves its reason in Transfer::stop, which takes precedence over libcurl's own code. The memory
 * and file variants are HttpGet with a sink of their own.
 */
#include "platform/net/http.h"

// The calls go through a table of the library's functions, where the checking macros would take
// the table's member calls for their own.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cerrno>
#include <memory>

#include "platform/base/win_error.h"
#include "platform/fs/file.h"
#include "platform/image_plugin/shared_object.h"

namespace platform::net {

namespace {

// libcurl (and the TLS and Kerberos libraries behind it) is opened on the first transfer instead of
// being linked: its loading would otherwise be paid by every start of the program, before its window.
// clang-format off
#define TWK_CURL_FUNCTIONS(X)                                                                                          \
    X(curl_global_init) X(curl_easy_init) X(curl_easy_cleanup) X(curl_easy_setopt) X(curl_easy_getinfo)                \
    X(curl_easy_perform) X(curl_easy_strerror)
// clang-format on

struct CurlLibrary {
    // Expands to one function pointer per listed name, typed from the declarations in curl.h. A
    // name added to the list can be called through the table, but a library that lacks it then
    // makes the whole table null.
    TWK_CURL_FUNCTIONS(TWK_LIBRARY_MEMBER)
};

// The opened and initialised library, or null when it cannot be opened. Any thread.
const CurlLibrary* Curl()
{
    // A function-local static is initialised once even when several threads arrive together, so
    // curl_global_init runs once. A failure is kept too: later calls get null without another try.
    static const CurlLibrary* const library = [] {
        const CurlLibrary* curl = image_plugin::KeptTable<CurlLibrary>(
            "libcurl.so.4", [](const image_plugin::SharedObject& so, CurlLibrary& t) {
                bool all = true;
                TWK_CURL_FUNCTIONS(TWK_LIBRARY_BIND)
                return all;
            });
        if (curl && curl->curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) curl = nullptr;
        return curl;
    }();
    return library;
}

// Folds libcurl's codes into the fewer numbers callers know. It is consulted only when no callback
// gave a reason of its own.
uint32_t ErrorFromCurl(CURLcode code)
{
    switch (code) {
    case CURLE_OK: return 0;
    case CURLE_UNSUPPORTED_PROTOCOL: return kErrorUnrecognizedScheme;
    case CURLE_URL_MALFORMAT: return kErrorInvalidUrl;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST: return kErrorNameNotResolved;
    case CURLE_COULDNT_CONNECT: return kErrorCannotConnect;
    case CURLE_OPERATION_TIMEDOUT: return kErrorTimeout;
    case CURLE_ABORTED_BY_CALLBACK: return kErrorOperationCancelled;
    // libcurl reports a body shorter than its announced length this way.
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING: return kErrorConnectionAborted;
    case CURLE_SEND_ERROR: return kErrorConnectionReset;
    case CURLE_TOO_MANY_REDIRECTS: return kErrorRedirectFailed;
    case CURLE_OUT_OF_MEMORY:
    case CURLE_FILESIZE_EXCEEDED: return kErrorNotEnoughMemory;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING: return kErrorInvalidServerResponse;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR: return kErrorSecureFailure;
    default: return kErrorInternal;
    }
}

struct CurlDeleter {
    // Curl() cannot be null here: a handle to clean up can only have come from its table.
    void operator()(CURL* curl) const { Curl()->curl_easy_cleanup(curl); }
};

// What the callbacks share with the call.
struct Transfer {
    CURL* curl = nullptr;
    const HttpOptions* options = nullptr;
    const HttpSink* sink = nullptr;
    HttpResult* result = nullptr;
    bool checked = false;      // the answer's status and length have been judged
    uint32_t stop = 0;         // why a callback ended the transfer
    bool headersDone = false;  // headersOnly: stopped on purpose
};

// Judges the answer once its headers are in: status, announced length, cap.
bool CheckAnswer(Transfer& t)
{
    // OnWrite asks for every piece, so later calls just repeat the first verdict.
    if (t.checked) return t.stop == 0;
    t.checked = true;
    Curl()->curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &t.result->status);
    curl_off_t length = -1;
    // libcurl gives -1 for an unknown length; a failed query is made to look the same.
    if (Curl()->curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
    t.result->contentLength = length;
    // Ordered by precedence: a 404 without a length is reported as a bad status, not as a missing
    // header.
    if (t.result->status < 200 || t.result->status > 299) {
        t.stop = kErrorInvalidServerResponse;
        t.result->message = "HTTP status " + std::to_string(t.result->status);
    } else if (t.options->requireLength && length < 0) {
        t.stop = kErrorHeaderNotFound;
        t.result->message = "no Content-Length";
    } else if (t.options->maxBytes > 0 && length > 0 && static_cast<uint64_t>(length) > t.options->maxBytes) {
        t.stop = kErrorNotEnoughMemory;
        t.result->message = "announced length above the cap";
    } else if (t.options->headersOnly) {
        // Not an error, so stop stays 0. The false result makes OnWrite abort the transfer, and
        // HttpGet reads this flag to count that abort as success.
        t.headersDone = true;
    }
    return t.stop == 0 && !t.headersDone;
}

size_t OnWrite(char* data, size_t size, size_t count, void* user)
{
    Transfer& t = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (!CheckAnswer(t)) return CURL_WRITEFUNC_ERROR;
    // The announced length may be absent, so the running total is checked as well. With a cap of
    // 100 and 90 bytes taken, a piece of 20 is refused whole and never reaches the sink.
    if (t.options->maxBytes > 0 && t.result->bytes + bytes > t.options->maxBytes) {
        t.stop = kErrorNotEnoughMemory;
        t.result->message = "body above the cap";
        return CURL_WRITEFUNC_ERROR;
    }
    if (bytes > 0 && t.sink && *t.sink && !(*t.sink)(data, bytes)) {
        t.stop = kErrorInternal;
        t.result->message = "the receiver refused the data";
        return CURL_WRITEFUNC_ERROR;
    }
    // Counted only after the sink accepted the piece, so a refused piece is not in the total.
    t.result->bytes += bytes;
    return bytes;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const Transfer& t = *static_cast<const Transfer*>(user);
    // A non-zero return makes libcurl end with CURLE_ABORTED_BY_CALLBACK, which ErrorFromCurl
    // turns into kErrorOperationCancelled; stop stays 0.
    return t.options->cancel && t.options->cancel->load() ? 1 : 0;
}

}  // namespace

HttpResult HttpGet(const std::string& url, const HttpOptions& options, const HttpSink& sink)
{
    HttpResult result;
    const CurlLibrary* const lib = Curl();
    if (!lib) {
        result.error = kErrorInternal;
        result.message = "libcurl.so.4 cannot be opened";
        return result;
    }
    std::unique_ptr<CURL, CurlDeleter> curl(lib->curl_easy_init());
    if (!curl) {
        result.error = kErrorInternal;
        result.message = "no transfer handle";
        return result;
    }
    Transfer t;
    t.curl = curl.get();
    t.options = &options;
    t.sink = &sink;
    t.result = &result;
    // Starts zeroed, so an empty first character later means libcurl wrote no text of its own.
    char errorText[CURL_ERROR_SIZE] = {};

    CURL* c = curl.get();
    lib->curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    lib->curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    lib->curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // curl_easy_setopt is variadic and reads numeric options as long, hence the L suffixes and the
    // casts below.
    lib->curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    lib->curl_easy_setopt(c, CURLOPT_MAXREDIRS, options.maxRedirects);
    lib->curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // time-outs must not raise signals in a threaded program
    lib->curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeout.count()));
    // The pair means bytes per second over a span of seconds: with the default 60, a transfer
    // slower than 1 byte per second for 60 seconds ends as a time-out.
    lib->curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    lib->curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stallTimeout.count()));
    if (options.totalTimeout.count() > 0)
        lib->curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.totalTimeout.count()));
    if (!options.userAgent.empty()) lib->curl_easy_setopt(c, CURLOPT_USERAGENT, options.userAgent.c_str());
    lib->curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    lib->curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnWrite);
    lib->curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    lib->curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    lib->curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    // libcurl leaves progress calls off by default; without this line OnProgress would not run and
    // the cancel flag would have no effect.
    lib->curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

    const CURLcode code = lib->curl_easy_perform(c);
    // A headersOnly stop comes back from libcurl as a write error, so headersDone has to be tested
    // beside the code.
    if (code == CURLE_OK || (t.headersDone && t.stop == 0)) {
        CheckAnswer(t);  // an empty body never reaches the write callback
        result.error = t.stop;
        return result;
    }
    // When a callback stopped the transfer, libcurl only knows that writing failed; the recorded
    // reason and message are the exact ones.
    if (t.stop != 0) {
        result.error = t.stop;
    } else {
        result.error = ErrorFromCurl(code);
        result.message = errorText[0] ? errorText : lib->curl_easy_strerror(code);
    }
    // Still 0 when the transfer failed before a body piece arrived; an answer that did come in
    // still gives its status.
    if (result.status == 0) lib->curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
    return result;
}

HttpResult HttpGetToMemory(const std::string& url, const HttpOptions& options, std::string& body)
{
    body.clear();
    HttpResult result = HttpGet(url, options, [&body](const char* data, size_t size) {
        body.append(data, size);
        return true;
    });
    // Pieces appended before the failure are dropped, so a partial body cannot pass for a whole
    // one.
    if (!result.ok()) body.clear();
    return result;
}

HttpResult HttpGetToFile(const std::string& url, const HttpOptions& options, const std::string& path)
{
    File file;
    // The file is created before the request, so a path that cannot be written costs no transfer,
    // while an old file is replaced even if the download then fails.
    if (!file.CreateAlways(path)) {
        HttpResult result;
        result.error = Win32ErrorFromErrno(file.Error());
        result.message = "cannot create " + path;
        return result;
    }
    int writeError = 0;
    HttpResult result = HttpGet(url, options, [&file, &writeError](const char* data, size_t size) {
        if (file.Write(data, size) != static_cast<int64_t>(size)) {
            // A short write may come without an error number; it is then reported as a full disk.
            writeError = file.Error() ? file.Error() : ENOSPC;
            return false;
        }
        return true;
    });
    // HttpGet only saw a sink that refused and set kErrorInternal; the file's own error replaces
    // it.
    if (writeError != 0) {
        result.error = Win32ErrorFromErrno(writeError);
        result.message = "cannot write " + path;
    }
    file.Close();
    return result;
}

}  // namespace platform::net
