/*
 * Reads audio tags and video stream descriptions through the libraries held by TwkSys and stores
 * them on the item. Both jobs first obtain a local path, then the item's name, and open the file
 * only if the name's extension is in kExtensions. The audio job hands the path to ReadTags and
 * afterwards marks its whole list of names; the video job stores a single value under GetName and
 * leaves the marking to DoJob.
 */
#include "info/query/TwkQueryInfoMediaJobs.h"

#include "libqz/qzValueOf.h"
#include "platform/text/utf.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/items/TwkQueryInfo.h"
#include "core/sys/TwkSys.h"
#include "core/items/TwkXItem.h"
#include "core/sys/TwkUtil_Item.h"

#include <optional>

namespace twk {

namespace {

constexpr const char16_t* kSourceName = u"query_info/TwkQueryInfoMediaJobs";

}  // namespace

void TwkQueryInfoID3TagJob::OnMain()
{
    SetResult(S_OK);
    TwkXItem* item = GetItem();
    if (!item) {
        SetResult(TWK_JOB_NO_ITEM);
        return;
    }
    std::u16string localPath;
    const HRESULT localResult = QueryNestedText(u"Private.LocalName.Temp", localPath);
    if (IsParked()) return;
    if (localResult < 0) {
        LogMsg(u"debug:TwkQueryinfoID3TagJob.OnMain: Private.LocalName is invalid.");
        SetResult(E_FAIL);
        return;
    }
    std::u16string itemName;
    // The code is ignored on purpose: a failed query leaves the name empty for the extension test,
    // and only a pending one stops the run.
    QueryNestedText(u"File.Name", itemName);
    if (IsParked()) return;

    if (util::MatchExt(kExtensions, itemName, u';', true)) {
        ReadTags(localPath);
    } else {
        LogMsg(u"debug:TwkQueryinfoID3TagJob.OnMain: Not match extension. [%s]", localPath);
    }

    // Done whatever was found, so the names are not asked again.
    const TwkSys* sys = CoreSys();
    // Read once before the loop, so all the names of one run get the same cache treatment even if
    // the setting changes meanwhile.
    const bool cacheable = sys && sys->cacheId3.load();
    // Runs after ReadTags, so the values are on the item before their names count as done. It is
    // skipped when the job parks or has no local path.
    for (const char16_t* n : kNames) {
        const std::u16string done(n);
        item->SetProperty(done, 1);
        if (cacheable) item->SetProperty(done + u".Cacheable", 0);
    }
}

void TwkQueryInfoID3TagJob::ReadTags(const std::u16string& localPath)
{
    TwkSys* sys = CoreSys();
    // Null without the core services or when no reader can be made; ReadTags then stores nothing,
    // but OnMain still marks the names done.
    std::unique_ptr<platform::audio::TagReader> reader = sys ? sys->audioTagDll.CreateReader() : nullptr;
    if (!reader) {
        LogMsg(u"error:file[%s] line[%d]", std::u16string(kSourceName), __LINE__);
        return;
    }
    if (!reader->Open(platform::Utf16ToUtf8(localPath))) {
        LogMsg(u"error:file[%s] line[%d]", std::u16string(kSourceName), __LINE__);
        return;
    }
    TwkXItem* item = GetItem();
    auto number = [&](const char16_t* valueName, uint32_t n) { item->SetInfo(valueName, libqz::qzUInt32Value(n)); };
    auto text = [&](const char16_t* valueName, const std::optional<std::u16string>& t) {
        // An absent tag stores nothing, while a tag that is present but empty is stored as empty
        // text.
        if (!t) return;
        libqz::qzValue v;
        v.SetWideString(*t);
        item->SetInfo(valueName, v);
    };
    // The stream's figures are 0 when unknown (a file the reader opens but finds no audio in):
    // those are not stored, so no cell shows a 0 that nobody measured.
    auto figure = [&](const char16_t* valueName, uint32_t n) {
        // Two channels are stored as 2; a 0 leaves the name without a value, though OnMain still
        // marks it done.
        if (n != 0) number(valueName, n);
    };
    figure(u"File.ID3.Channels", reader->Channels());
    figure(u"File.ID3.BitRate", reader->BitRate());
    figure(u"File.ID3.SampleRate", reader->SampleRate());
    figure(u"File.ID3.Length", reader->Length());
    text(u"File.ID3.Title", reader->Title());
    text(u"File.ID3.Album", reader->Album());
    text(u"File.ID3.Artist", reader->Artist());
    text(u"File.ID3.Comment", reader->Comment());
    text(u"File.ID3.Genre", reader->Genre());
    // Year and track go through number and not figure, so a 0 from the reader is stored.
    number(u"File.ID3.Year", reader->Year());
    number(u"File.ID3.Track", reader->Track());
    reader->Close();
}

void TwkQueryInfoVideoCodecJob::OnMain()
{
    SetResult(S_OK);
    if (!GetItem()) {
        SetResult(TWK_JOB_NO_ITEM);
        return;
    }
    std::u16string localPath;
    const HRESULT localResult = QueryNestedText(u"Private.LocalName.Temp", localPath);
    if (IsParked()) return;
    if (localResult < 0) {
        // Without a file the probe answers "missing"; the job still ends normally otherwise.
        LogMsg(u"debug:TwkQueryInfoVideoCodecJob.OnMain: [NotFound]");
        // The run goes on with an empty path, and E_FAIL stays the job's result unless the next
        // query parks it.
        SetResult(E_FAIL);
        localPath.clear();
    }
    std::u16string itemName;
    QueryNestedText(u"File.Name", itemName);
    if (IsParked()) return;
    if (!util::MatchExt(kExtensions, itemName, u';', true)) return;

    const TwkSys* sys = CoreSys();
    std::u16string text;
    // The null test comes first, which also makes the use of sys below valid. A failed probe or an
    // empty description stores no value and leaves the result as it was.
    if (!sys || sys->videoInfoDll.GetCodecText(localPath, text) != TwkVideoInfoDll::kOk || text.empty()) return;
    libqz::qzValue v;
    v.SetWideString(text);
    // The cache setting is read only when there is a text to store, so a missing description is
    // not marked for the cache.
    StoreValue(GetName(), v, false, sys->cacheVideoCodec.load());
}

}  // namespace twk
