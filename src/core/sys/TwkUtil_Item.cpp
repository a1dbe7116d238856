/*
 * Reads typed values from items and folders, derives keys, flags and date texts from them, and
 * passes finished values on to the cache. There are two ways to a value: the direct readers take
 * what the object already holds, while the query helpers go through a TwkQueryInfo, whose flags
 * decide whether a missing value may start a job. UpdateCache joins both: it walks the item's
 * cacheable flags, finds a key and the address for each value and queues it once. The queryinfo
 * functions at the end answer into the caller's argument record and report by result code.
 */
#include "core/sys/TwkUtil_Item.h"

#include <cstring>
#include <vector>

#include "libqz/qzFormat.h"
#include "libqz/qzProfiler.h"
#include "libqz/qzRefPtr.h"
#include "libqz/qzValue.h"
#include "platform/fs/path_kind.h"
#include "platform/shell/item_id.h"
#include "platform/text/utf.h"
#include "platform/time/filetime.h"
#include "core/base/TwkAppLink.h"
#include "core/settings/TwkCacheServer.h"
#include "core/base/TwkCodes.h"
#include "core/base/TwkCsidlTable.h"
#include "core/base/TwkException.h"
#include "core/items/TwkQueryInfo.h"
#include "core/items/TwkXItem.h"
#include "core/tasks/TwkXQueryInfoJob.h"
#include "core/sys/TwkUtil_Address.h"
#include "core/base/TwkUtil_DateTime.h"
#include "core/base/TwkUtil_Path.h"

namespace twk::util {

namespace {

// Folds A to Z only and leaves every other character as it is, so the result does not depend on
// the locale; accented capitals stay different from their small forms.
char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b)
{
    // Equal length is also what keeps the index within b in the loop below.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

}  // namespace

// Splits the list in place without copying. For the list "mp3;ogg", the separator ';' and the
// extension ".OGG" with withoutDot, the extension becomes "OGG"; "mp3" at 0 to 3 fails and "ogg"
// at 4 to 7 matches.
bool MatchExt(std::u16string_view list, std::u16string_view path, char16_t separator, bool withoutDot)
{
    std::u16string_view ext = FindExtension(path);
    if (ext.empty()) return false;
    if (withoutDot) ext.remove_prefix(1);
    size_t start = 0;
    // The bound includes list.size() so that an empty entry after a trailing separator is compared
    // too; substr accepts that position. After the last entry start is size + 1, which ends the
    // loop.
    while (start <= list.size()) {
        size_t end = list.find(separator, start);
        if (end == std::u16string_view::npos) end = list.size();
        if (EqualsIgnoringAsciiCase(list.substr(start, end - start), ext)) return true;
        start = end + 1;
    }
    return false;
}

// ---- values of items and folders

namespace {

#define TWK_LOG_FAILURE() LogMsg(u"error:file[%s] line[%d]", platform::Utf8ToUtf16(__FILE__), __LINE__)

// A template because folders and items are separate types that offer the same GetInfo. A null
// object reads as an absent value, which gives the readers built on it their null handling.
template <class Component>
bool ReadValue(Component* component, const std::u16string& name, libqz::qzValue& value)
{
    return component && component->GetInfo(name, value);
}

template <class Component>
bool ReadBool(Component* component, const std::u16string& name)
{
    libqz::qzValue value;
    // The kind is checked before the conversion, so a number other than zero does not pass for
    // true.
    return ReadValue(component, name, value) && value.GetKind() == libqz::qzValue::kBool && value.ToBool();
}

template <class Component>
std::u16string ReadString(Component* component, const std::u16string& name)
{
    libqz::qzValue value;
    if (!ReadValue(component, name, value) || value.GetKind() != libqz::qzValue::kWideString) return {};
    // Copied into a string because the view points into the local value, which is gone after the
    // return.
    return std::u16string(value.WideStringView());
}

// The name without its last dotted part; "" when it has none.
std::u16string_view WithoutLastPart(std::u16string_view name)
{
    const size_t dot = name.rfind(u'.');
    return dot == std::u16string_view::npos ? std::u16string_view() : name.substr(0, dot);
}

}  // namespace

bool GetPropertyBool(TwkXFolder* folder, const std::u16string& name) { return ReadBool(folder, name); }
bool GetPropertyBool(TwkXItem* item, const std::u16string& name) { return ReadBool(item, name); }
std::u16string GetPropertyString(TwkXFolder* folder, const std::u16string& name) { return ReadString(folder, name); }
std::u16string GetPropertyString(TwkXItem* item, const std::u16string& name) { return ReadString(item, name); }

std::u16string GetExistingParsePath(TwkXFolder* folder)
{
    std::u16string path = GetPropertyString(folder, u"NameForParse");
    // A missing name arrives here as the empty text, and either branch then returns the empty
    // text.
    return platform::PathExists(path) ? path : std::u16string();
}

int32_t GetPropertyInt(TwkXItem* item, const std::u16string& name)
{
    int32_t value = -1;
    if (!item || !item->HasProperty(name) || !item->GetProperty(name, value)) return -1;
    return value;
}

// Unlike a comparison with GetPropertyInt, this tells a stored -1 from a missing property: asking
// for -1 is true only when the item really holds it.
bool PropertyEquals(TwkXItem* item, const std::u16string& name, int32_t value)
{
    int32_t stored = 0;
    return item && item->HasProperty(name) && item->GetProperty(name, stored) && stored == value;
}

int32_t QueryInfoInt(TwkXItem* item, const std::u16string& name)
{
    TwkQueryInfo query;
    int32_t value = 0;
    // Any integer can be a real answer, so no return value is left to mean failure; hence the
    // exception, also for a null item.
    if (!item || !query.QueryInfoImmediate(name, item) || !query.GetInt(value)) throw TwkException();
    return value;
}

std::u16string QueryInfoString(TwkXItem* item, const std::u16string& name)
{
    // Folds a failed query and an empty text into the same result; a caller that must tell them
    // apart needs QueryInfoText.
    return QueryInfoText(item, name, TWK_QUERYINFO_FLAG_IMMEDIATE).value_or(std::u16string());
}

std::optional<std::u16string> QueryInfoText(TwkXItem* item, const std::u16string& name, uint32_t flags)
{
    TwkQueryInfo query;
    std::u16string text;
    if (!item || !query.QueryInfoWithFlags(name, flags, item) || !query.GetString(text)) return std::nullopt;
    return text;
}

bool QueryInfoBool(TwkXItem* item, const std::u16string& name)
{
    TwkQueryInfo query;
    // The order matters: GetBoolResult has to succeed before boolResult is read. A value that is
    // no boolean thus gives false, the same as a real false.
    return item && query.QueryInfoImmediate(name, item) && query.GetBoolResult() && query.boolResult;
}

// The query only peeks, so -1 can also mean that the item's list is not known yet. When two
// numbers share one list, the first in kCsidls wins.
int32_t GetSpecialFolderCsidl(TwkXItem* item, const TwkCsidlTable& table)
{
    // The absolute list: comparable with the special folders' absolute lists.
    const std::optional<std::u16string> text = QueryInfoText(item, u"File.FullItemIdList");
    if (!text || text->empty()) return -1;
    const platform::shell::PIDL list = StringToItemIdList(*text);
    if (!list) return -1;
    int32_t found = -1;
    for (const int csidl : TwkCsidlTable::kCsidls) {
        const std::string* special = table.Get(csidl);
        if (special && *special == platform::shell::ListBytes(list)) {
            // Leaves the loop instead of returning, so that the list is freed below on both
            // outcomes.
            found = csidl;
            break;
        }
    }
    platform::shell::FreeList(list);
    return found;
}

// Joins the parts with a point: prefix "thumb" and the text "abc" give "thumb.abc". An empty
// result means failure, because a successful key contains at least the point.
std::u16string MakeCacheKey(TwkXItem* item, std::u16string_view prefix, const std::u16string& infoName)
{
    if (!item) {
        TWK_LOG_FAILURE();
        return {};
    }
    libqz::qzValue value;
    if (item->HasInfo(infoName)) {
        // A value the item claims to have but cannot deliver is an error; the query is not tried
        // as a second source.
        if (!item->GetInfo(infoName, value)) {
            TWK_LOG_FAILURE();
            return {};
        }
    } else {
        TwkQueryInfo query;
        // Flag 0 starts no job, so building a key does not wait for a value that has yet to be
        // computed.
        if (!query.QueryInfoWithFlags(infoName, 0, item)) {
            TWK_LOG_FAILURE();
            return {};
        }
        value = query.value;
    }
    if (value.GetKind() != libqz::qzValue::kWideString) {
        TWK_LOG_FAILURE();
        return {};
    }
    std::u16string key(prefix);
    key += u'.';
    key += value.WideStringView();
    return key;
}

void NotifyQueryInfoDone(uint32_t code, TwkXQueryInfoJob* job, TwkXItem* item)
{
    if (!job || !item) return;
    trait::TwkEventReceiver* receiver = item->GetEventReceiver();
    if (!receiver) return;
    // The payload carries the bare job pointer, and a receiver may drop the last other reference
    // while it handles the event. This reference keeps the job alive until SendEvent has returned.
    const libqz::qzRefPtr<TwkXQueryInfoJob> held = libqz::qzShare(job);
    // Lives on the stack for the length of the call, so a receiver must copy what it wants to
    // keep.
    TwkQueryInfoNotification payload{code, job->GetItemId(), job->GetName(), job};
    receiver->SendEvent(code, &payload);
}

// ---- cache

void UpdateCache(TwkXItem* item, TwkCacheServer* cache)
{
    if (!item || !cache) return;
    libqz::qzProfileScope profile("util.UpdateCache");
    static constexpr std::u16string_view kCacheable = u".Cacheable";

    // The names are collected before the loop, which itself changes these properties through
    // SetProperty.
    std::vector<std::u16string> flagNames;
    item->GetPropertyName(u"*.Cacheable", flagNames);
    bool haveAddress = false;
    std::u16string address;
    for (const auto& flagName : flagNames) {
        // Starts at 1 so that only a flag really read as 0 goes on. 0 means waiting to be queued;
        // any other number is passed over.
        int32_t flag = 1;
        if (!item->GetProperty(flagName, flag) || flag != 0) continue;
        // The value's name is the flag's name without the suffix: "File.Info.Cacheable" stands for
        // "File.Info".
        const std::u16string name(flagName.substr(0, flagName.size() - kCacheable.size()));
        libqz::qzValue value;
        // A value that is not there yet keeps its flag at 0, so a later call tries it again.
        if (!item->GetInfo(name, value)) continue;

        // The address is the same for all values of the item, so it is asked for once, and only
        // when there is a value to store. Without it the whole call ends; nothing has been queued
        // at that point.
        if (!haveAddress) {
            TwkQueryInfo query;
            if (!query.QueryInfoWithFlags(u"Private.Address", 0, item)) {
                TWK_LOG_FAILURE();
                return;
            }
            query.GetString(address);
            address = CacheAddress(address);  // never a password in the cache
            haveAddress = true;
        }

        // The nearest dotted prefix of the name that carries a cache key decides it.
        libqz::qzValue key;
        bool keyFound = false;
        // For "A.B.C" this tries "A.B.C.CacheKey", "A.B.CacheKey" and "A.CacheKey", then stops at
        // the empty prefix. The first one present ends the search, even if reading it fails.
        for (std::u16string_view prefix = name; !prefix.empty(); prefix = WithoutLastPart(prefix)) {
            const std::u16string keyName = std::u16string(prefix) + u".CacheKey";
            if (item->HasInfo(keyName)) {
                keyFound = item->GetInfo(keyName, key);
                break;
            }
        }
        // Without a text key the value is skipped with its flag still 0, so it stays a candidate
        // for the next call.
        if (!keyFound || key.GetKind() != libqz::qzValue::kWideString) continue;

        // Only the presence of this information counts, not its value. Its name is built on the
        // full flag name, as in "File.Info.Cacheable.Cache".
        const bool update = item->HasInfo(flagName + u".Cache");
        cache->Req(value, std::u16string(key.WideStringView()), address, name, update);
        // Queued once: the next finished job of the item must not queue the same value again.
        item->SetProperty(flagName, 1);
    }
}

// ---- diagnosis

void DumpInfo(TwkXItem* item)
{
    if (!item) return;
    // Read once so that the opening and closing lines carry the same number and can be paired in
    // the log.
    const uint32_t id = item->GetItemId();
    LogMsg(u"debug:<DumpInfo item[%08X]>", id);
    std::vector<std::u16string> names;
    item->GetInfoName(u"*", names);
    for (const auto& name : names) {
        libqz::qzValue v;
        // The names were listed beforehand, so one whose value can no longer be read is left out.
        if (!item->GetInfo(name, v)) continue;
        std::u16string line;
        switch (v.GetKind()) {
        case libqz::qzValue::kInt8: line = libqz::qzFormat(u"  name[%s] type[VT_S8] value[%d]", name, v.ToInt32()); break;
        case libqz::qzValue::kUInt8: line = libqz::qzFormat(u"  name[%s] type[VT_U8] value[%u]", name, v.ToUInt32()); break;
        case libqz::qzValue::kInt16: line = libqz::qzFormat(u"  name[%s] type[VT_S16] value[%d]", name, v.ToInt32()); break;
        case libqz::qzValue::kUInt16: line = libqz::qzFormat(u"  name[%s] type[VT_U16] value[%u]", name, v.ToUInt32()); break;
        case libqz::qzValue::kInt32: line = libqz::qzFormat(u"  name[%s] type[VT_S32] value[%d]", name, v.ToInt32()); break;
        case libqz::qzValue::kUInt32: line = libqz::qzFormat(u"  name[%s] type[VT_U32] value[%u]", name, v.ToUInt32()); break;
        case libqz::qzValue::kFloat: line = libqz::qzFormat(u"  name[%s] type[VT_F32] value[%f]", name, v.ToDouble()); break;
        // Read as unsigned and cast back, which keeps all 64 bits: -1 travels as the largest
        // unsigned number and prints as -1 again.
        case libqz::qzValue::kInt64: line = libqz::qzFormat(u"  name[%s] type[VT_S64] value[%I64d]", name, static_cast<int64_t>(v.ToUInt64())); break;
        case libqz::qzValue::kUInt64: line = libqz::qzFormat(u"  name[%s] type[VT_U64] value[%I64u]", name, v.ToUInt64()); break;
        case libqz::qzValue::kDouble: line = libqz::qzFormat(u"  name[%s] type[VT_F64] value[%lf]", name, v.ToDouble()); break;
        // Narrow strings are listed with their type but without their text.
        case libqz::qzValue::kString: line = libqz::qzFormat(u"  name[%s] type[VT_STR]", name); break;
        case libqz::qzValue::kWideString: line = libqz::qzFormat(u"  name[%s] type[VT_WSTR] value[%s]", name, v.WideStringView()); break;
        case libqz::qzValue::kBool: line = libqz::qzFormat(u"  name[%s] type[VT_BOOL] value[%s]", name, v.ToBool() ? u"true" : u"false"); break;
        case libqz::qzValue::kBlob: line = libqz::qzFormat(u"  name[%s] type[VT_DATA] size[%u]", name, v.GetSize()); break;
        // Skips the log call below, so a kind without a case leaves no empty line.
        default: continue;
        }
        // The line is passed as an argument and not as the format, so percent signs in a name or
        // value are printed as they are.
        LogMsg(u"debug:%s", line);
    }
    LogMsg(u"debug:</DumpInfo item[%08X]>", id);
}

void DumpProperty(TwkXItem* item)
{
    if (!item) return;
    const uint32_t id = item->GetItemId();
    LogMsg(u"debug:<DumpProperty item[%08X]>", id);
    std::vector<std::u16string> names;
    item->GetPropertyName(u"*", names);
    for (const auto& name : names) {
        int32_t value = 0;
        if (item->GetProperty(name, value)) LogMsg(u"debug:  name[%s] prop[%d]", name, value);
    }
    LogMsg(u"debug:</DumpProperty item[%08X]>", id);
}

}  // namespace twk::util

namespace twk::util::queryinfo {

// Gives three distinct failures: no item, no such information, and information that yields no date
// text. The value in args is set only on success, and nothing is computed here to fill a gap.
HRESULT PrivateDate(const std::u16string& sourceName, TwkQueryInfoArgs& args)
{
    TwkXItem* item = args.GetItem();
    if (!item) {
        args.AddLog(u"twk.util.queryinfo.PrivateDate: [BadParam] qname[%s] name[%s]", args.name, sourceName);
        return TWK_JOB_NO_ITEM;
    }
    if (!item->HasInfo(sourceName)) {
        args.AddLog(u"twk.util.queryinfo.PrivateDate: [NotFound] qname[%s] name[%s]", args.name, sourceName);
        return TWK_E_QUERYINFO_NOTFOUND;
    }
    // The time is read from a blob of at least 8 bytes or a 64-bit number, never past a short blob.
    libqz::qzValue source;
    // Counts steps of 100 nanoseconds since the start of 1601 UTC, as FILETIME does; 10000000 is
    // one second. From a longer blob only the first 8 bytes are taken, copied with memcpy because
    // a blob need not be aligned for a 64-bit read.
    uint64_t ticks = 0;
    bool read = item->GetInfo(sourceName, source);
    if (read && source.GetKind() == libqz::qzValue::kBlob && source.GetSize() >= sizeof(ticks))
        std::memcpy(&ticks, source.GetBlob(), sizeof(ticks));
    else if (read && (source.GetKind() == libqz::qzValue::kUInt64 || source.GetKind() == libqz::qzValue::kInt64))
        ticks = source.ToUInt64();
    else
        read = false;
    // Item times are UTC; the text shows them in local time like every other date of the program.
    const std::u16string text = read ? FormatLocalDateTimeText(platform::TicksToFileTime(ticks)) : std::u16string();
    if (text.empty()) {
        args.AddLog(u"twk.util.queryinfo.PrivateDate: [Bad] qname[%s] name[%s]", args.name, sourceName);
        return E_FAIL;
    }
    args.value.SetWideString(text);
    args.AddLog(u"twk.util.queryinfo.PrivateDate: [Good] qname[%s] name[%s]", args.name, sourceName);
    return S_OK;
}

// The attributes are only peeked at with flag 0, so an item whose attributes are not known yet
// ends in the failure branch instead of starting a job.
HRESULT PrivateCanXXX(TwkQueryInfoArgs& args, uint32_t mask)
{
    TwkXItem* item = args.GetItem();
    if (!item) return TWK_JOB_NO_ITEM;
    TwkQueryInfo query;
    uint32_t attributes = 0;
    if (!query.QueryInfoWithFlags(u"File.Attribute2", 0, item) || !query.GetUInt(attributes)) {
        // A success without a number is no answer either.
        const HRESULT hr = query.result < 0 ? query.result : E_FAIL;
        args.AddLog(u"twk.util.queryinfo.PrivateCanXXX: [Bad] result[%08X] mask[%08X]", static_cast<uint32_t>(hr), mask);
        return hr;
    }
    // One common bit is enough: attributes 0x5 with mask 0x6 share 0x4 and give true, with mask
    // 0x2 they give false. A mask of 0 is always false.
    const bool can = (attributes & mask) != 0;
    args.value.SetBool(can);
    args.AddLog(u"twk.util.queryinfo.PrivateCanXXX: [Good] data[%s]", can ? u"t" : u"n");
    return S_OK;
}

}  // namespace twk::util::queryinfo
