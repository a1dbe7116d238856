/*
 * Computes one digest of an item's local file and stores it as text on the item. OnMain gets the
 * path through a nested query, Digest picks the algorithm by the job's name, and an empty digest
 * is the single sign for every kind of failure.
 */
#include "info/query/TwkQueryInfoHashJob.h"

#include "libqz/qzDigest.h"
#include "libqz/qzProfiler.h"
#include "libqz/qzString.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/items/TwkQueryInfo.h"
#include "core/sys/TwkSys.h"

namespace twk {

namespace {

constexpr const char16_t* kSourceName = u"query_info/TwkQueryInfoHashJob";

}  // namespace

std::string TwkQueryInfoHashJob::Digest(const std::u16string& name, const std::u16string& path,
                                        const std::function<bool()>& stop)
{
    // Names are matched exactly, case included; one outside the five falls through to the empty
    // text.
    if (name == u"File.Hash.Crc32") return libqz::qzFileCrc32(path, stop);
    if (name == u"File.Hash.Md5") return libqz::qzFileMd5(path, stop);
    if (name == u"File.Hash.Sha1") return libqz::qzFileSha1(path, stop);
    if (name == u"File.Hash.Sha256") return libqz::qzFileSha2(path, 256, stop);
    if (name == u"File.Hash.Sha512") return libqz::qzFileSha2(path, 512, stop);
    return {};
}

void TwkQueryInfoHashJob::OnMain()
{
    SetResult(S_OK);
    if (!GetItem() || name_.empty()) {
        SetResult(TWK_JOB_NO_ITEM);
        return;
    }
    libqz::qzProfileScope profile("TwkQueryInfoHashJob");

    std::u16string path;
    const HRESULT localResult = QueryNestedText(u"Private.LocalName.Temp", path);
    // Must precede the test of the path, or waiting for the local copy would count as failure.
    if (IsParked()) return;
    if (localResult < 0 || path.empty()) {
        SetResult(E_FAIL);
        return;
    }

    // Hands the job's cancel state to the digest as its stop test.
    const std::string digest = Digest(name_, path, [this] { return IsCancelled(); });
    if (digest.empty()) {
        // A cancel also leaves the digest empty but is no error, so it is not logged.
        if (!IsCancelled()) LogMsg(u"error:file[%s] line[%d]", std::u16string(kSourceName), __LINE__);
        SetResult(E_FAIL);
        return;
    }
    const TwkSys* sys = CoreSys();
    libqz::qzValue value;
    value.SetWideString(libqz::qzAsciiToWide(digest));
    // Without a system object caching counts as switched on.
    StoreValue(name_, value, true, sys ? sys->cacheHash.load() : true);
}

}  // namespace twk
