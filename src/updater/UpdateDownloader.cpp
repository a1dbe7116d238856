#include "updater/UpdateDownloader.h"

#include <mutex>

#include "libqz/qzDigest.h"
#include "libqz/qzString.h"
#include "platform/base/debug_output.h"
#include "platform/net/http.h"
#include "platform/text/utf.h"
#include "xml/XmlReader.h"
#include "xml/XmlTag.h"

namespace updater {

namespace {

std::mutex g_limitsMutex;
DownloadLimits g_limits;

platform::net::HttpOptions Options(const std::atomic<bool>* cancel)
{
    platform::net::HttpOptions options;
    const DownloadLimits limits = GetDownloadLimits();
    options.userAgent = kUserAgent;
    options.connectTimeout = limits.connect;
    options.stallTimeout = limits.stall;
    options.cancel = cancel;
    return options;
}

uint32_t Report(const platform::net::HttpResult& result, const std::u16string& url)
{
    if (!result.ok())
        platform::DebugOutput("download failed: " + platform::Utf16ToUtf8(url) + " (" + std::to_string(result.error) +
                              ", " + result.message + ")\n");
    return result.error;
}

}  // namespace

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
    size = result.ok() ? result.contentLength : -1;
    return lastError_ = Report(result, url);
}

uint32_t UpdateDownloader::ReadToMemory(std::string& bytes, const std::u16string& url, uint64_t maxBytes)
{
    platform::net::HttpOptions options = Options(cancel_);
    options.requireLength = true;
    options.maxBytes = maxBytes;
    return lastError_ = Report(platform::net::HttpGetToMemory(platform::Utf16ToUtf8(url), options, bytes), url);
}

uint32_t UpdateDownloader::DownloadToFile(const std::u16string& path, const std::u16string& url)
{
    return lastError_ = Report(
               platform::net::HttpGetToFile(platform::Utf16ToUtf8(url), Options(cancel_), platform::Utf16ToUtf8(path)), url);
}

std::optional<std::string> DownloadToMemory(const std::u16string& url, const std::atomic<bool>* cancel)
{
    std::string bytes;
    if (url.empty() || UpdateDownloader(cancel).ReadToMemory(bytes, url) != 0) return std::nullopt;
    return bytes;
}

std::unique_ptr<libtwk_xml::XmlTag> DownloadXml(const std::u16string& url, const std::atomic<bool>* cancel)
{
    const std::optional<std::string> bytes = DownloadToMemory(url, cancel);
    if (!bytes) return nullptr;
    libtwk_xml::XmlLoader loader;
    std::unique_ptr<libtwk_xml::XmlTag> tree = loader.LoadMemory(bytes->data(), bytes->size());
    return loader.WellFormed() ? std::move(tree) : nullptr;
}

std::unique_ptr<libtwk_xml::XmlTag> LoadWellFormedXmlFile(const std::u16string& path)
{
    libtwk_xml::XmlLoader loader;
    std::unique_ptr<libtwk_xml::XmlTag> tree = loader.Load(path);
    return tree && loader.WellFormed() ? std::move(tree) : nullptr;
}

std::u16string GetFileMd5(const std::u16string& path) { return libqz::qzAsciiToWide(libqz::qzFileMd5(path)); }

}  // namespace updater
