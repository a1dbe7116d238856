#include "info/provider/TwkItemStandardInfoProvider.h"

#include <array>
#include <cstring>

#include "libqz/qzRefPtr.h"
#include "platform/shell/mime.h"
#include "platform/text/utf.h"
#include "platform/time/filetime.h"
#include "core/base/TwkCodes.h"
#include "core/items/TwkItemInfoProviderServer.h"
#include "core/items/TwkQueryInfo.h"
#include "core/base/TwkXFsFolderItem.h"
#include "core/items/TwkXItem.h"
#include "core/base/TwkUtil_Convert.h"
#include "core/base/TwkUtil_DateTime.h"
#include "core/sys/TwkUtil_Item.h"

namespace twk {

namespace {

// Key indexes (the order of the keys in the provider's slot).
enum KeyIndexes {
    kName = 0,
    kDate = 1,
    kFileName = 2,
    kSize = 5,
    kTypeName = 6,
    kCreationTime = 7,
    kLastAccessTime = 8,
    kLastWriteTime = 9,
    kPermission = 16,
    kKeyCount = 17,
};

// The group a file-system item reads for each key. The permission comes from the same stat as the
// find data, so a fresh item can answer it as well.
constexpr std::array<uint32_t, kKeyCount> kReadGroups{
    0,                            // Name
    0,                            // Date
    fs_item_group::kName,         // File.Name
    fs_item_group::kParseName,    // File.ParseName
    fs_item_group::kDisplayName,  // File.DisplayName
    fs_item_group::kFindData,     // File.Size
    fs_item_group::kTypeName,     // File.TypeName
    fs_item_group::kFindData,     // File.CreationTime
    fs_item_group::kFindData,     // File.LastAccessTime
    fs_item_group::kFindData,     // File.LastWriteTime
    fs_item_group::kFindData,     // File.Attribute
    fs_item_group::kAttribute2,   // File.Attribute2
    fs_item_group::kFindData,     // File.NameExt
    fs_item_group::kItemIdList,   // File.FullItemIdList
    fs_item_group::kItemIdList,   // File.ItemIdList
    fs_item_group::kFindData,     // File.FindData
    fs_item_group::kFindData,     // File.Permission
};

const std::vector<std::u16string_view>& Keys()
{
    return ItemInfoProviderSlot(TwkItemInfoProviderKind::Standard).prefixes;
}

// The group to read for a name: that of the longest key it begins with, so that "File.NameExt" and
// "File.Attribute2" (which fall under "File.Name" and "File.Attribute" by the first-key rule) read
// the group that holds them.
uint32_t ReadGroupOf(std::u16string_view name)
{
    const auto& keys = Keys();
    size_t best = keys.size();
    for (size_t i = 0; i < keys.size(); ++i)
        if (name.starts_with(keys[i]) && (best == keys.size() || keys[i].size() > keys[best].size())) best = i;
    return best < keys.size() ? kReadGroups[best] : 0;
}

// Size units after "File.Size." and their display styles.
int32_t SizeStyleOf(std::u16string_view unit)
{
    struct Unit {
        std::u16string_view name;
        int32_t style;
    };
    // clang-format off
    static constexpr Unit kUnits[] = {{u"comma", 1}, {u"auto", 2},  {u"k", 3},     {u"m", 4},
                                      {u"g", 5},     {u"kbyte", 6}, {u"mbyte", 7}, {u"gbyte", 8}};
    // clang-format on
    for (const Unit& u : kUnits)
        if (u.name == unit) return u.style;
    return 0;
}

// The type name the MIME database gives a file name; empty when it knows no type for it.
std::u16string TypeNameOfFileName(std::u16string_view fileName)
{
    const platform::shell::MimeInfo mime = platform::shell::MimeInfoForName(platform::Utf16ToUtf8(fileName));
    if (mime.name.empty() || mime.name == u"application/octet-stream") return {};
    return mime.comment;
}

// For a file-system item (one with a path or an item-id list): asks it to read the group that holds
// the name, through its item-id list when it has one. False for other items.
bool ReadFsGroup(TwkXItem* item, std::u16string_view name)
{
    const bool hasPath = item->HasInfo(u"File.ParseName");
    const bool hasIdList = item->HasInfo(u"File.FullItemIdList");
    if (!hasPath && !hasIdList) return false;
    void* face = nullptr;
    if (item->QueryInterface(TwkXFsFolderItem::kId, &face) == S_OK && face) {
        const libqz::qzRefPtr<TwkXItem> faceRef(item);  // the reference the face came with
        auto* fsItem = static_cast<TwkXFsFolderItem*>(face);
        const uint32_t groups = ReadGroupOf(name);
        if (groups != 0) {
            if (hasIdList)
                fsItem->ReadItemFromIdList(groups);
            else
                fsItem->ReadItem(groups);
        }
    }
    return true;
}

}  // namespace

int TwkItemStandardInfoProvider::KeyIndex(std::u16string_view name)
{
    const auto& keys = Keys();
    for (size_t i = 0; i < keys.size(); ++i)
        if (name.starts_with(keys[i])) return static_cast<int>(i);
    return -1;
}

bool TwkItemStandardInfoProvider::CanHandle(TwkQueryInfoArgs& args) { return KeyIndex(args.name) >= 0; }

HRESULT TwkItemStandardInfoProvider::QueryInfo(TwkQueryInfoArgs& args)
{
    TwkXItem* item = args.GetItem();
    if (!item) {
        args.AddLog(u"TwkItemStandardInfoProvider.QueryInfo: [BadArguments]");
        return E_INVALIDARG;
    }
    const int index = KeyIndex(args.name);
    if (index < 0) {
        args.AddLog(u"TwkItemStandardInfoProvider.QueryInfo: [NotFound#1]");
        return TWK_E_QUERYINFO_NOTFOUND;
    }

    // The derived forms first; 1 means "no variant" and goes on to the stored value.
    switch (index) {
    case kName:
        args.AddLog(u"TwkItemStandardInfoProvider.QueryInfo: [NotFound#2]");
        return TWK_E_NO_SUCH_INFO;
    case kDate:
    case kCreationTime:
    case kLastAccessTime:
    case kLastWriteTime: {
        const HRESULT hr = QueryInfoDateVariant(Keys()[index], args);
        if (hr != 1) return hr;
        break;
    }
    case kSize: {
        const HRESULT hr = QueryInfoSizeVariant(Keys()[index], args);
        if (hr != 1) return hr;
        break;
    }
    case kPermission:
        if (args.name == u"File.Permission.oct") {
            TwkQueryInfo permission(TwkQueryInfo::ConstructAndQuery, item, u"File.Permission");
            uint32_t p = 0;
            if (permission.result >= 0 && permission.GetUInt(p)) {
                args.value.SetWideString(libqz::qzFormat(u"%u%u%u", (p / 64) % 8, (p / 8) % 8, p % 8));
                return S_OK;
            }
        }
        break;
    default:
        break;
    }

    if (ReadFsGroup(item, args.name)) {
        // "File.Size." is the size itself.
        const std::u16string stored = index == kSize && args.name == u"File.Size." ? u"File.Size" : args.name;
        HRESULT hr = TWK_E_QUERYINFO_NOTFOUND;
        if (item->HasInfo(stored)) hr = item->GetInfo(stored, args.value) ? S_OK : E_FAIL;
        args.AddLog(u"TwkItemStandardInfoProvider.QueryInfo: [%08X]", static_cast<uint32_t>(hr));
        return hr;
    }

    if (index == kTypeName) {
        TwkQueryInfo fileName(TwkQueryInfo::ConstructAndPeek, item, u"File.Name");
        if (fileName.result >= 0) {
            std::u16string name;
            const std::u16string typeName = fileName.GetString(name) ? TypeNameOfFileName(name) : std::u16string();
            if (!typeName.empty()) {
                args.AppendLogOf(fileName);
                args.value.SetWideString(typeName);
                return S_OK;
            }
        } else if (fileName.result != TWK_E_NO_SUCH_INFO) {
            args.AppendLogOf(fileName);
            return fileName.result;
        }
        TwkQueryInfo isFolder(TwkQueryInfo::ConstructAndPeek, item, u"Private.IsFolder");
        if (isFolder.GetBoolResult() && isFolder.boolResult) {
            args.AppendLogOf(isFolder);
            args.value.SetWideString(kFolderTypeName);
            return S_OK;
        }
        if (isFolder.result < 0 && isFolder.result != TWK_E_NO_SUCH_INFO) {
            args.AppendLogOf(isFolder);
            return isFolder.result;
        }
    }
    args.AddLog(u"TwkItemStandardInfoProvider.QueryInfo: [NotFound#3]");
    return TWK_E_NO_SUCH_INFO;
}

HRESULT TwkItemStandardInfoProvider::QueryInfoDateVariant(std::u16string_view key, TwkQueryInfoArgs& args)
{
    const std::u16string_view name = args.name;
    if (name.size() <= key.size() || !name.starts_with(key)) return 1;
    const std::u16string_view variant = name.substr(key.size());
    if (variant == u".string") {
        // Only what the item holds, but a file-system item made without its find data reads it first.
        TwkXItem* item = args.GetItem();
        const std::u16string stored(key);
        if (!item->HasInfo(stored)) ReadFsGroup(item, stored);
        const std::u16string text = FormatItemDateText(item, stored);
        if (text.empty()) return TWK_E_NO_SUCH_INFO;
        args.value.SetWideString(text);
        return S_OK;
    }
    if (variant != u".ymd") return 1;

    TwkQueryInfo date(TwkQueryInfo::ConstructAndQuery, args.GetItem(), std::u16string(key));
    if (date.result < 0) {
        args.AppendLogOf(date);
        return date.result;
    }
    // A value too short to hold a time is no time.
    FILETIME ft;
    SYSTEMTIME st;
    if (!util::FileTimeOfBlob(date.value, &ft) || !platform::FileTimeToSystemTime(ft, &st) ||
        !util::StartOfLocalDay(st) || !platform::SystemTimeToFileTime(st, &ft)) {
        return TWK_E_NO_SUCH_INFO;
    }
    const uint64_t ticks = platform::FileTimeToTicks(ft);
    args.value.SetBlob(&ticks, sizeof(ticks));
    return S_OK;
}

HRESULT TwkItemStandardInfoProvider::QueryInfoSizeVariant(std::u16string_view key, TwkQueryInfoArgs& args)
{
    const std::u16string_view name = args.name;
    if (name.size() <= key.size() + 1) return 1;  // "File.Size" and "File.Size." read the size itself
    TwkXItem* item = args.GetItem();
    if (util::QueryInfoBool(item, u"Private.IsFolder")) {
        args.value.SetWideString(kFolderSizeText);
        return S_OK;
    }
    // "File.SizeLow" and "File.SizeHigh" are stored values of their own, not units.
    if (name[key.size()] != u'.') return 1;

    TwkQueryInfo size(TwkQueryInfo::ConstructAndQuery, item, std::u16string(key));
    if (size.result < 0) {
        args.AppendLogOf(size);
        return size.result;
    }
    const int32_t style = SizeStyleOf(name.substr(key.size() + 1));
    const std::u16string text = style ? util::FormatSize(size.value.ToUInt64(), style) : std::u16string();
    if (text.empty()) return TWK_E_NO_SUCH_INFO;
    args.value.SetWideString(text);
    return S_OK;
}

std::u16string TwkItemStandardInfoProvider::FormatItemDateText(TwkXItem* item, const std::u16string& name)
{
    libqz::qzValue value;
    FILETIME ft;
    if (!item || !item->GetInfo(name, value) || !util::FileTimeOfBlob(value, &ft)) return {};
    return util::FormatLocalDateTimeText(ft);
}

}  // namespace twk
