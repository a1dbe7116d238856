#pragma once
// Helpers over items and folders: typed reads of their values and properties, the two families of
// internal information ("Private.Date"-like texts and "Private.Can*" flags), writing an item's
// computed values to the cache, diagnostic dumps, extension matching and the special folder an
// item is.
//
// The readers answer an absent value with false, the empty text or -1 (a null object counts as
// absent); only QueryInfoInt throws. QueryInfoInt/String/Bool run a needed job at once on the
// calling thread and so block it for the job's whole run: not for the UI thread on large files.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/win_types.h"

namespace twk {
class TwkCacheServer;
class TwkCsidlTable;
class TwkQueryInfoArgs;
class TwkXFolder;
class TwkXItem;
class TwkXQueryInfoJob;
}  // namespace twk

namespace twk::util {

// The value of the name (an item's or a folder's information): the boolean when it is one, else false.
bool GetPropertyBool(TwkXFolder* folder, const std::u16string& name);
bool GetPropertyBool(TwkXItem* item, const std::u16string& name);
// The text when the value is a wide string, else "".
std::u16string GetPropertyString(TwkXFolder* folder, const std::u16string& name);
std::u16string GetPropertyString(TwkXItem* item, const std::u16string& name);
// The folder's "NameForParse" when it names an existing file or folder, else "".
std::u16string GetExistingParsePath(TwkXFolder* folder);

// The item's integer property, or -1 (also for a property holding -1).
int32_t GetPropertyInt(TwkXItem* item, const std::u16string& name);
bool PropertyEquals(TwkXItem* item, const std::u16string& name, int32_t value);

// Queries with a needed job run at once. QueryInfoInt throws twk::TwkException unless the query
// succeeds with a number; the others give "" / false for anything but a text / a boolean.
int32_t QueryInfoInt(TwkXItem* item, const std::u16string& name);
std::u16string QueryInfoString(TwkXItem* item, const std::u16string& name);
bool QueryInfoBool(TwkXItem* item, const std::u16string& name);
// The item's text information asked with the query flags: 0 only peeks (no job is made for a
// missing value), TWK_QUERYINFO_FLAG_IMMEDIATE runs a needed job at once. Nothing for a null item
// or a failed query; "" for a value that is no text.
std::optional<std::u16string> QueryInfoText(TwkXItem* item, const std::u16string& name, uint32_t flags = 0);

// The CSIDL number of the special folder the item is (its "File.FullItemIdList" compared with the
// table's lists in the table's order), or -1.
int32_t GetSpecialFolderCsidl(TwkXItem* item, const TwkCsidlTable& table);

// prefix + "." + the item's information of that name (read from the item, else peeked); "" and an
// error line when there is no text.
std::u16string MakeCacheKey(TwkXItem* item, std::u16string_view prefix, const std::u16string& infoName);

// Hands (code, the job's item id, the job's name, the job) to the item's event face; the job is
// held meanwhile. Nothing when either is null.
void NotifyQueryInfoDone(uint32_t code, TwkXQueryInfoJob* job, TwkXItem* item);

// Queues every cacheable value of the item (property X + ".Cacheable" at 0) with the cache, keyed
// by the nearest X-prefix's ".CacheKey" information, under the item's "Private.Address"; each
// queued value's flag becomes 1 so that it is written once. Nothing for a null item or cache.
void UpdateCache(TwkXItem* item, TwkCacheServer* cache);

// Debug lines of every information (with its kind and value) and every property of the item.
void DumpInfo(TwkXItem* item);
void DumpProperty(TwkXItem* item);

// True when the path's extension equals, ignoring ASCII case, one entry of the list split at the
// separator. With withoutDot the entries are written without the leading point ("mp3;ogg"). A
// path without extension matches nothing, even an empty entry.
bool MatchExt(std::u16string_view list, std::u16string_view path, char16_t separator, bool withoutDot);

}  // namespace twk::util

namespace twk::util::queryinfo {

// The item's FILETIME information `sourceName` (8-byte blob or 64-bit number, UTC) as local time
// "YYYY/MM/DD hh:mm:ss" into the record's value. 0x1802 without item, 0x80001003 when the item
// lacks the information, E_FAIL when it cannot be read or is no time.
HRESULT PrivateDate(const std::u16string& sourceName, TwkQueryInfoArgs& args);
// The boolean ("File.Attribute2" AND mask) != 0 into the record's value; 0x1802 without item, the
// attribute query's failure code (E_FAIL for a value that is no number) otherwise.
HRESULT PrivateCanXXX(TwkQueryInfoArgs& args, uint32_t mask);

}  // namespace twk::util::queryinfo
