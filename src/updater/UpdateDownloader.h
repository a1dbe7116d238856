#pragma once
// Fetching the update information and the program files, and the MD5 digest that judges them.
//
// Every operation is one GET on the calling thread (never the dialog's). The update information
// must announce its length (a missing Content-Length fails with 12150, as it always has) and may be
// at most kMaxInfoBytes; files are streamed to disk. Error statuses, bodies shorter than announced
// and stalled transfers are failures; a cancel flag set by the dialog ends a transfer at once.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace libtwk_xml {
class XmlTag;
}

namespace updater {

inline constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)";
inline constexpr uint64_t kMaxInfoBytes = 4 * 1024 * 1024;

// Limits of every download of the process: set from the settings when a run starts (tests shorten
// them).
struct DownloadLimits {
    std::chrono::milliseconds connect{30000};
    std::chrono::seconds stall{60};
    // The whole download, from the connection to the last byte.
    std::chrono::milliseconds total{600000};
    // The largest file taken when the update information gives no size.
    uint64_t maxFileBytes = uint64_t(512) << 20;
};
void SetDownloadLimits(const DownloadLimits& limits);
DownloadLimits GetDownloadLimits();

class UpdateDownloader {
public:
    // The flag ends a running transfer when it becomes true (null: no cancel).
    explicit UpdateDownloader(const std::atomic<bool>* cancel = nullptr) : cancel_(cancel) {}

    // The announced length of the address (-1 when none), read from the answer's headers only.
    uint32_t QuerySize(const std::u16string& url, int64_t& size);
    // The whole body, which must announce its length and be at most maxBytes.
    uint32_t ReadToMemory(std::string& bytes, const std::u16string& url, uint64_t maxBytes = kMaxInfoBytes);
    // The body into a file created anew at path; at most size bytes when the size is known (>= 0),
    // else at most the limits' largest file.
    uint32_t DownloadToFile(const std::u16string& path, const std::u16string& url, int64_t size = -1);

    uint32_t LastError() const { return lastError_; }
    // Why the last operation failed, for the user and the log (empty after a success).
    const std::string& LastReason() const { return lastReason_; }

private:
    uint32_t Report(uint32_t error, const std::string& message, const std::u16string& url);

    const std::atomic<bool>* cancel_;
    uint32_t lastError_ = 0;
    std::string lastReason_;
};

// The update information's bytes, or nothing on any failure (why, when given, says what failed).
std::optional<std::string> DownloadToMemory(const std::u16string& url, const std::atomic<bool>* cancel = nullptr,
                                            std::string* why = nullptr);
// The update information as a tree, or null when it cannot be fetched or is not well-formed.
std::unique_ptr<libtwk_xml::XmlTag> DownloadXml(const std::u16string& url, const std::atomic<bool>* cancel = nullptr,
                                                std::string* why = nullptr);
// A whole XML file as a tree, or null when it cannot be read or is not well-formed.
std::unique_ptr<libtwk_xml::XmlTag> LoadWellFormedXmlFile(const std::u16string& path);

// The file's MD5 digest as 32 lower-case hexadecimal digits; empty when it cannot be read whole.
std::u16string GetFileMd5(const std::u16string& path);

}  // namespace updater
