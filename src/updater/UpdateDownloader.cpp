/*
 * Runs HTTP transfers to memory or to a file, and turns update information into an XML tree. Each
 * transfer builds its options from the process-wide limits, which a mutex guards, and passes its
 * outcome through Report, which keeps the error number and the reason in the downloader. The free
 * functions at the end build on this: DownloadXml calls DownloadToMemory, which uses a short-lived
 * UpdateDownloader, and a failure comes back as an empty result with the reason copied to the
 * caller.
 */
#include "updater/UpdateDownloader.h"

#include <algorithm>
#include <mutex>

#include "libqz/qzDigest.h"
#include "libqz/qzString.h"
#include "platform/net/http.h"
#include "platform/text/utf.h"
#include "updater/UpdaterLog.h"
#include "xml/XmlReader.h"
#include "xml/XmlTag.h"

namespace updater {

namespace {

// Guards g_limits. Readers take a copy under the lock, so a transfer keeps one consistent set of
// limits even if another thread sets new ones meanwhile.
std::mutex g_limitsMutex;
DownloadLimits g_limits;

platform::net::HttpOptions Options(const std::atomic<bool>* cancel)
{
    platform::net::HttpOptions options;
    const DownloadLimits limits = GetDownloadLimits();
    options.userAgent = kUserAgent;
    options.connectTimeout = limits.connect;
    options.stallTimeout = limits.stall;
    options.totalTimeout = limits.total;
    options.cancel = cancel;
    return options;
}

}  // namespace

// Returns the error it was given, so an operation can end with "return Report(...)". The old
// reason is cleared first, so a success leaves none behind. Error 12150 with no message ends in
// "(エラー 12150)"; a message would follow the number after a comma.
uint32_t UpdateDownloader::Report(uint32_t error, const std::string& message, const std::u16string& url)
{
    lastError_ = error;
    lastReason_.clear();
    if (error == 0) return 0;
    if (error == platform::net::kErrorOperationCancelled) {
        lastReason_ = "中止しました: " + platform::Utf16ToUtf8(url);
    } else {
        lastReason_ = "ダウンロードできませんでした: " + platform::Utf16ToUtf8(url) + " (エラー " + std::to_string(error) +
                      (message.empty() ? std::string() : ", " + message) + ")";
    }
    Log(lastReason_);
    return error;
}

void SetDownloadLimits(const DownloadLimits& limits)
{
    std::lock_guard<std::mutex> lock(g_limitsMutex);
    g_limits = limits;
}

DownloadLimits GetDownloadLimits()
{
    std::lock_guard<std::mutex> lock(g_limitsMutex);
    return g_limits;
}

uint32_t UpdateDownloader::QuerySize(const std::u16string& url, int64_t& size)
{
    platform::net::HttpOptions options = Options(cancel_);
    options.headersOnly = true;
    options.requireLength = true;
    std::string ignored;
    const platform::net::HttpResult result = platform::net::HttpGetToMemory(platform::Utf16ToUtf8(url), options, ignored);
    // A failed request also gives -1, so the return value is what tells a failure from an answer
    // without a length.
    size = result.ok() ? result.contentLength : -1;
    return Report(result.error, result.message, url);
}

uint32_t UpdateDownloader::ReadToMemory(std::string& bytes, const std::u16string& url, uint64_t maxBytes)
{
    platform::net::HttpOptions options = Options(cancel_);
    options.requireLength = true;
    options.maxBytes = maxBytes;
    const platform::net::HttpResult result = platform::net::HttpGetToMemory(platform::Utf16ToUtf8(url), options, bytes);
    return Report(result.error, result.message, url);
}

// The size becomes the byte cap: 5000 allows 5000 bytes, and -1 allows maxFileBytes, by default
// 512 << 20 = 536870912. Unlike the memory reads, this does not require an announced length.
uint32_t UpdateDownloader::DownloadToFile(const std::u16string& path, const std::u16string& url, int64_t size)
{
    platform::net::HttpOptions options = Options(cancel_);
    // A cap of 0 would mean none: an empty file may take one byte, which its digest then refuses.
    options.maxBytes = size >= 0 ? std::max<uint64_t>(static_cast<uint64_t>(size), 1) : GetDownloadLimits().maxFileBytes;
    const platform::net::HttpResult result =
        platform::net::HttpGetToFile(platform::Utf16ToUtf8(url), options, platform::Utf16ToUtf8(path));
    return Report(result.error, result.message, url);
}

std::optional<std::string> DownloadToMemory(const std::u16string& url, const std::atomic<bool>* cancel, std::string* why)
{
    std::string bytes;
    if (url.empty()) {
        if (why) *why = "更新情報のアドレス (URL) が設定されていません";
        return std::nullopt;
    }
    UpdateDownloader downloader(cancel);
    if (downloader.ReadToMemory(bytes, url) != 0) {
        if (why) *why = downloader.LastReason();
        return std::nullopt;
    }
    return bytes;
}

std::unique_ptr<libtwk_xml::XmlTag> DownloadXml(const std::u16string& url, const std::atomic<bool>* cancel, std::string* why)
{
    const std::optional<std::string> bytes = DownloadToMemory(url, cancel, why);
    if (!bytes) return nullptr;
    libtwk_xml::XmlLoader loader;
    std::unique_ptr<libtwk_xml::XmlTag> tree = loader.LoadMemory(bytes->data(), bytes->size());
    // The loader's verdict is asked apart from the tree it returns; a tree from text that is not
    // well-formed is dropped here.
    if (loader.WellFormed()) return tree;
    const std::string reason = "更新情報が XML として読めません: " + platform::Utf16ToUtf8(url);
    Log(reason);
    if (why) *why = reason;
    return nullptr;
}

std::unique_ptr<libtwk_xml::XmlTag> LoadWellFormedXmlFile(const std::u16string& path)
{
    libtwk_xml::XmlLoader loader;
    std::unique_ptr<libtwk_xml::XmlTag> tree = loader.Load(path);
    // The move is required: a conditional expression would otherwise copy the pointer, which
    // unique_ptr forbids.
    return tree && loader.WellFormed() ? std::move(tree) : nullptr;
}

std::u16string GetFileMd5(const std::u16string& path) { return libqz::qzAsciiToWide(libqz::qzFileMd5(path)); }

}  // namespace updater
