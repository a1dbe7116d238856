#pragma once
// The local-copy jobs: an item that is no local file (an entry of an archive, a file on an FTP
// server, the thumbnail picture of a video of the video site) gets its data copied into a target
// file the item made for it, so that thumbnails, EXIF values, digests and viewers can read it. On
// success the job stores the target's path as "Private.LocalName"; on failure it stores nothing and
// ends with E_FAIL, and the base marks "Private.LocalName" done either way, so nothing waits for a
// copy that will not come and nothing asks for it again.
//
// The target is the item's own, uniquely named file: the data is written into it and nowhere else.
// An archive entry's name or a remote name never becomes a path.

#include <atomic>
#include <functional>
#include <string>

#include "libqz/qzObject.h"
#include "info/query/TwkQueryInfoJobBase.h"
#include "info/query/TwkQueryInfoJobClasses.h"

namespace libqz {
class qzArcMgr;
}

namespace twk {

// What the three jobs share: the target path, set by the item before the job is queued.
class TwkQueryInfoLocalNameJob : public TwkQueryInfoJobBase {
public:
    std::u16string GetName() override
    {
        return std::u16string(QueryInfoJobClass(TwkQueryInfoJobKind::LocalNameArchive).name);
    }
    void SetTarget(std::u16string path) { target_ = std::move(path); }
    const std::u16string& GetTarget() const { return target_; }

protected:
    // "Private.LocalName" = the target.
    void StoreTarget();

private:
    std::u16string target_;
};

// The entry an "archive:" address names ("archive:" archive path ":" the entry's path as the
// archive lists it), written straight from the archive into the target by the archiver that
// handles the archive's name.
class TwkQueryInfoLocalNameArchiveJob
    : public libqz::qzObjectRoot<TwkQueryInfoLocalNameArchiveJob, TwkQueryInfoLocalNameJob> {
public:
    static constexpr libqz::qzGuid kId = QueryInfoJobClass(TwkQueryInfoJobKind::LocalNameArchive).id;
    // Reads that fail are tried this many times in all.
    static constexpr int kExtractAttempts = 3;

    // The archivers are not held; they belong to the core services and outlive every job.
    explicit TwkQueryInfoLocalNameArchiveJob(const libqz::qzArcMgr* archivers) : archivers_(archivers) {}

protected:
    void OnMain() override;

private:
    const libqz::qzArcMgr* archivers_;
};

// The FTP client's part of a local copy, filled in by the FTP folder kind: parse the "ftp:" address,
// connect to its folder and download its entry onto the target.
enum class TwkFtpFetchResult {
    Done,
    BadAddress,    // the address does not parse
    NoEntry,       // it names no entry (no name and no folder to go up from)
    NoConnection,  // the server could not be reached or refused the login
    Failed,        // the download failed
};
using TwkFtpFetcher = std::function<TwkFtpFetchResult(const std::u16string& address, const std::u16string& target,
                                                      const std::atomic<bool>* cancel)>;

// The file an "ftp:" address names, downloaded by the registered fetcher; without one the job
// fails as without a connection.
class TwkQueryInfoLocalNameFtpJob : public libqz::qzObjectRoot<TwkQueryInfoLocalNameFtpJob, TwkQueryInfoLocalNameJob> {
public:
    static constexpr libqz::qzGuid kId = QueryInfoJobClass(TwkQueryInfoJobKind::LocalNameFtp).id;

    // Installs (or with an empty function removes) the fetcher, process-wide.
    static void RegisterFetcher(TwkFtpFetcher fetch);

protected:
    void OnMain() override;
};

// The thumbnail picture of a video of the video site: the address in the item's
// "SmileVideo.Thumb.thumbnail_url", which comes from the site's answer, so only http and https are
// followed (redirects too), the picture may be at most kMaxBytes and the transfer has time-outs.
// Also stores "File.Name" = the target, so that tests by name see the copy's name.
class TwkQueryInfoLocalNameSmileVideoJob
    : public libqz::qzObjectRoot<TwkQueryInfoLocalNameSmileVideoJob, TwkQueryInfoLocalNameJob> {
public:
    static constexpr libqz::qzGuid kId = QueryInfoJobClass(TwkQueryInfoJobKind::LocalNameSmileVideo).id;
    static constexpr uint64_t kMaxBytes = 10u << 20;

protected:
    void OnMain() override;
};

}  // namespace twk
