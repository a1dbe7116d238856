/*
 * Fills an item's target file from an archive, an FTP server or a web address, then publishes the
 * target's path. Each OnMain first asks the item for its source address, copies the data, and
 * calls StoreTarget only when the copy has succeeded, so the path is not announced for a partial
 * file. Failures are logged and end with E_FAIL. The FTP job depends on a process-wide fetcher,
 * shared under a mutex; the other two work from their own members and the item.
 */
#include "info/query/TwkQueryInfoLocalNameJobs.h"

#include <chrono>
#include <mutex>
#include <string_view>

#include "libqz/qzArcMgr.h"
#include "platform/archiver/archiver_api.h"
#include "platform/fs/file.h"
#include "platform/net/http.h"
#include "platform/text/utf.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/items/TwkXItem.h"
#include "core/sys/TwkUtil_Address.h"

namespace twk {

namespace {

constexpr const char16_t* kArchiveSource = u"query_info/TwkQueryInfoLocalNameArchiveJob";
constexpr const char16_t* kFtpSource = u"query_info/TwkQueryInfoLocalNameFtpJob";
constexpr const char16_t* kSmileVideoSource = u"query_info/TwkQueryInfoLocalNameSmileVideoJob";

// Callers pass __LINE__ themselves, so the log names the place of the failure and not this helper.
void LogFailure(const char16_t* source, int line) { LogMsg(u"error:file[%s] line[%d]", std::u16string(source), line); }

// True when the path inside the archive names something: one component that is not empty.
bool NamesAnEntry(std::u16string_view inner)
{
    // An empty path, "/" and "//" name nothing; "a/b" does.
    return inner.find_first_not_of(u'/') != std::u16string_view::npos;
}

// Failures that another read may not repeat; a missing, unreadable or misnamed entry stays so.
bool WorthRetrying(int result)
{
    return result == platform::archiver::ERROR_CANNOT_READ || result == platform::archiver::ERROR_ARC_FILE_OPEN;
}

// Guards Fetcher(); hold it for each read or replacement of the stored function. As function-local
// statics, both are created on first use, whatever the start-up order.
std::mutex& FetcherMutex()
{
    static std::mutex m;
    return m;
}

TwkFtpFetcher& Fetcher()
{
    static TwkFtpFetcher fetch;
    return fetch;
}

}  // namespace

void TwkQueryInfoLocalNameJob::StoreTarget()
{
    libqz::qzValue value;
    value.SetWideString(target_);
    StoreValue(u"Private.LocalName", value, false, false);
}

// ---- archive entry

void TwkQueryInfoLocalNameArchiveJob::OnMain()
{
    std::u16string address;
    if (QueryNestedText(u"Private.Address", address) < 0) {
        // This check must precede SetResult(E_FAIL), which would overwrite TWK_E_JOB_DEPENDS and
        // make DoJob mark the name done instead of leaving the job parked.
        if (IsParked()) return;
        LogFailure(kArchiveSource, __LINE__);
        SetResult(E_FAIL);
        return;
    }
    std::u16string scheme, archive, inner;
    util::SplitAddress3(address, scheme, archive, inner);
    // -1 covers three cases at once: no archivers, a scheme other than "archive", and an archive
    // name that no archiver takes.
    const int index = archivers_ && scheme == u"archive" ? archivers_->FindArchiver(archive) : -1;
    if (index < 0) {
        LogFailure(kArchiveSource, __LINE__);
        SetResult(E_FAIL);
        return;
    }
    if (!NamesAnEntry(inner)) {
        LogFailure(kArchiveSource, __LINE__);
        SetResult(E_FAIL);
        return;
    }
    // Straight into the item's own file: no shared folder, no file named after the entry.
    int result = platform::archiver::ERROR_CANNOT_READ;
    for (int attempt = 0; attempt < kExtractAttempts && !IsCancelled(); ++attempt) {
        result = archivers_->ExtractEntryToFile(index, archive, inner, GetTarget());
        if (!WorthRetrying(result)) break;
    }
    if (result != platform::archiver::ARC_OK) {
        LogMsg(u"error:TwkArchiveClient.ExtractOne: result[%08X] name[%s]", static_cast<uint32_t>(result), inner);
        LogFailure(kArchiveSource, __LINE__);
        SetResult(E_FAIL);
        return;
    }
    StoreTarget();
}

// ---- FTP file

void TwkQueryInfoLocalNameFtpJob::RegisterFetcher(TwkFtpFetcher fetch)
{
    std::lock_guard lock(FetcherMutex());
    Fetcher() = std::move(fetch);
}

void TwkQueryInfoLocalNameFtpJob::OnMain()
{
    std::u16string address;
    if (QueryNestedText(u"Private.Address", address) < 0) {
        if (IsParked()) return;
        LogFailure(kFtpSource, __LINE__);
        SetResult(E_FAIL);
        return;
    }
    TwkFtpFetcher fetch;
    {
        // Only the copy is made under the lock. The download runs on the copy, so a slow server
        // holds up neither RegisterFetcher nor other jobs.
        std::lock_guard lock(FetcherMutex());
        fetch = Fetcher();
    }
    // Each job fetches once: a failure is final for this item (its state is marked done).
    const TwkFtpFetchResult result = fetch ? fetch(address, GetTarget(), CancelFlag()) : TwkFtpFetchResult::NoConnection;
    // The failing cases look alike, but each logs its own line number, which tells the outcomes
    // apart in the log. Merging them would lose that.
    switch (result) {
    case TwkFtpFetchResult::Done:
        StoreTarget();
        return;
    case TwkFtpFetchResult::BadAddress:
        LogFailure(kFtpSource, __LINE__);
        break;
    case TwkFtpFetchResult::NoEntry:
        LogFailure(kFtpSource, __LINE__);
        break;
    case TwkFtpFetchResult::NoConnection:
        LogFailure(kFtpSource, __LINE__);
        break;
    case TwkFtpFetchResult::Failed:
        LogFailure(kFtpSource, __LINE__);
        break;
    }
    SetResult(E_FAIL);
}

// ---- video-site thumbnail picture

void TwkQueryInfoLocalNameSmileVideoJob::OnMain()
{
    std::u16string url;
    if (QueryNestedText(u"SmileVideo.Thumb.thumbnail_url", url) < 0 || url.empty()) {
        if (IsParked()) return;
        LogFailure(kSmileVideoSource, __LINE__);
        SetResult(E_FAIL);
        return;
    }
    platform::File file;
    // Opened before the transfer, so a target that cannot be written fails without using the
    // network.
    if (!file.CreateAlways(platform::Utf16ToUtf8(GetTarget()))) {
        LogFailure(kSmileVideoSource, __LINE__);
        SetResult(E_FAIL);
        return;
    }
    platform::net::HttpOptions options;
    options.connectTimeout = std::chrono::seconds(30);
    options.stallTimeout = std::chrono::seconds(30);
    // Bounds even a server that keeps sending a little and so never hits the stall limit. The size
    // is limited separately to 10u << 20, or 10485760 bytes.
    options.totalTimeout = std::chrono::minutes(2);
    options.maxBytes = kMaxBytes;
    options.cancel = CancelFlag();
    bool written = true;
    const platform::net::HttpResult got =
        platform::net::HttpGet(platform::Utf16ToUtf8(url), options, [&](const char* data, size_t size) {
            // A short write, say 1000 of 4096 bytes, clears the flag, and the job then fails even
            // if the transfer itself reports success.
            written = file.Write(data, size) == static_cast<int64_t>(size);
            return written;
        });
    // Close is tried last and counts as part of the copy: the path is stored only after the file
    // has closed without error.
    if (!got.ok() || !written || !file.Close()) {
        LogMsg(u"error:TwkQueryInfoLocalNameSmileVideoJob: %s", platform::Utf8ToUtf16(got.message));
        LogFailure(kSmileVideoSource, __LINE__);
        SetResult(E_FAIL);
        return;
    }
    StoreTarget();
    libqz::qzValue name;
    name.SetWideString(GetTarget());
    StoreValue(u"File.Name", name, false, false);
}

}  // namespace twk
