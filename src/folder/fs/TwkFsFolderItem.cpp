#include "folder/fs/TwkFsFolderItem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "libqz/qzBase64.h"
#include "libqz/qzProfiler.h"
#include "platform/shell/drives.h"
#include "platform/shell/item_id.h"
#include "platform/shell/mime.h"
#include "platform/shell/namespace.h"
#include "platform/shell/shortcut.h"
#include "platform/text/utf.h"
#include "tool/TwkAppLink.h"
#include "tool/TwkCodes.h"
#include "tool/TwkQueryInfo.h"
#include "tool/TwkSys.h"
#include "util/TwkUtil_Address.h"
#include "util/TwkUtil_Item.h"

namespace twk {

namespace {

#define TWK_LOG_FAILURE() LogMsg(u"error:file[%s] line[%d]", std::u16string(u"folder/fs/TwkFsFolderItem"), __LINE__)

namespace sh = platform::shell;

constexpr uint32_t kDropTarget = 0x100;
constexpr uint32_t kStream = 0x400000;

// The last component of a "/" path ("/" for the root itself).
std::u16string_view LastComponent(std::u16string_view path)
{
    while (path.size() > 1 && path.back() == u'/') path.remove_suffix(1);
    if (path == u"/") return path;
    const size_t slash = path.rfind(u'/');
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

// The extension of a file name without its point: from the last point, none for a name whose only
// point leads it (".bashrc" is a hidden name, not an extension).
std::u16string_view NameExtension(std::u16string_view name)
{
    const size_t dot = name.rfind(u'.');
    if (dot == std::u16string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

std::u16string TextOf(const libqz::qzValue& v) { return std::u16string(v.WideStringView()); }

libqz::qzValue WideValue(std::u16string_view text)
{
    libqz::qzValue v;
    v.SetWideString(text);
    return v;
}

libqz::qzValue UIntValue(uint32_t n)
{
    libqz::qzValue v;
    v.SetUInt32(n);
    return v;
}

libqz::qzValue FileTimeValue(int64_t ticks)
{
    uint8_t bytes[8];
    const uint64_t t = static_cast<uint64_t>(ticks);
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(t >> (8 * i));
    libqz::qzValue v;
    v.SetBlob(bytes, 8);
    return v;
}

// Writes the value unless the item holds the name already.
void SetIfMissing(TwkXItem* item, const std::u16string& name, const libqz::qzValue& value)
{
    if (!item->HasInfo(name)) item->SetInfo(name, value);
}

std::u16string ListText(std::string_view listBytes)
{
    std::string bytes(listBytes);
    bytes.append(2, '\0');  // the terminator belongs to the stored text
    std::u16string text;
    libqz::qzBase64Encode(bytes.size(), text, reinterpret_cast<const uint8_t*>(bytes.data()));
    return text;
}

// Whether the user may remove or rename entries of a folder (write and search rights, and the
// sticky rule: only owners of the entry or the folder, or the super-user).
bool MayChangeEntry(bool parentWritable, bool parentSticky, uint32_t parentUid, uint32_t entryUid)
{
    if (!parentWritable) return false;
    if (!parentSticky) return true;
    const uid_t me = ::geteuid();
    return me == 0 || me == entryUid || me == parentUid;
}

// The emulated shell attributes of an entry.
uint32_t ShellAttributes(const platform::FindData& record, const std::string& path, bool mayChange)
{
    uint32_t a = sh::SFGAO_FILESYSTEM | sh::SFGAO_CANCOPY | sh::SFGAO_CANLINK;
    if (mayChange) a |= sh::SFGAO_CANMOVE | sh::SFGAO_CANRENAME | sh::SFGAO_CANDELETE;
    if (record.attributes & FILE_ATTRIBUTE_REPARSE_POINT) a |= sh::SFGAO_LINK;
    if (record.attributes & FILE_ATTRIBUTE_READONLY) a |= sh::SFGAO_READONLY;
    if (record.attributes & FILE_ATTRIBUTE_HIDDEN) a |= sh::SFGAO_HIDDEN;
    if (S_ISDIR(record.mode)) {
        a |= sh::SFGAO_FOLDER | sh::SFGAO_FILESYSANCESTOR | kDropTarget;
    } else if (S_ISREG(record.mode)) {
        a |= kStream;
        // Programs and scripts take dropped files as arguments.
        if ((record.mode & 0111) && ::access(path.c_str(), X_OK) == 0) a |= kDropTarget;
    }
    return a;
}

// Looks the parent folder of path up for MayChangeEntry.
void ParentRights(const std::string& path, bool& writable, bool& sticky, uint32_t& uid)
{
    std::string parent = path;
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    const size_t slash = parent.rfind('/');
    parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : parent.substr(0, slash));
    struct stat st {};
    writable = ::access(parent.c_str(), W_OK | X_OK) == 0 && ::stat(parent.c_str(), &st) == 0;
    sticky = writable && (st.st_mode & S_ISVTX);
    uid = st.st_uid;
}

// One status call on a whole path, links described by their target; the name is the last part.
bool StatPath(const std::string& path, const std::u16string& name16, platform::FindData& record)
{
    if (!platform::StatEntryThroughLink(AT_FDCWD, path, record)) return false;
    record.name = platform::Utf16ToUtf8(name16);
    // StatEntryThroughLink judged "hidden" by the whole path; the name decides.
    record.attributes &= ~FILE_ATTRIBUTE_HIDDEN;
    if (record.name.size() > 1 && record.name[0] == '.' && record.name != "..") {
        record.attributes |= FILE_ATTRIBUTE_HIDDEN;
        record.attributes &= ~FILE_ATTRIBUTE_NORMAL;
    }
    return true;
}

// A number the item holds, else asked at once (the providers may make it).
bool HeldOrQueriedUInt(TwkXItem* item, const std::u16string& name, uint32_t& out)
{
    libqz::qzValue held;
    if (item->GetInfo(name, held)) {
        out = held.ToUInt32();
        return true;
    }
    TwkQueryInfo query;
    return query.QueryInfoImmediate(name, item) && query.GetUInt(out);
}

void FlagFinal(TwkXItem* item, uint32_t groups, bool withNameExt, bool withIdLists)
{
    if (groups & TwkFsFolderItem::kGroupName) item->SetProperty(u"File.Name", 1);
    if (groups & TwkFsFolderItem::kGroupParseName) item->SetProperty(u"File.ParseName", 1);
    if (groups & TwkFsFolderItem::kGroupDisplayName) item->SetProperty(u"File.DisplayName", 1);
    if (groups & TwkFsFolderItem::kGroupTypeName) item->SetProperty(u"File.TypeName", 1);
    if (groups & TwkFsFolderItem::kGroupAttributes) item->SetProperty(u"File.Attribute2", 1);
    if (groups & TwkFsFolderItem::kGroupFindData) {
        for (const char16_t* n : {u"File.Size", u"File.Attribute", u"File.CreationTime", u"File.LastAccessTime",
                                  u"File.LastWriteTime", u"File.AlternateFileName"})
            item->SetProperty(n, 1);
        if (withNameExt) item->SetProperty(u"File.NameExt", 1);
    }
    if (withIdLists && (groups & TwkFsFolderItem::kGroupItemIdList)) {
        item->SetProperty(u"File.ItemIdList", 1);
        item->SetProperty(u"File.FullItemIdList", 1);
    }
    if (groups & TwkFsFolderItem::kGroupAddress) item->SetProperty(u"Private.Address", 1);
}

}  // namespace

TwkFsFolderItem* TwkFsFolderItem::Make(const std::u16string& parseName)
{
    TwkFsFolderItem* item = QZ_NEW(TwkFsFolderItem);
    if (item && !parseName.empty()) item->SetInfo(u"File.ParseName", WideValue(parseName));
    return item;
}

TwkFsFolderItem::ListingContext TwkFsFolderItem::MakeListingContext(const std::string& folderPath)
{
    ListingContext context;
    if (auto list = sh::ListFromPath(folderPath)) context.folderList = std::move(*list);
    struct statx sx {};
    if (::statx(AT_FDCWD, folderPath.c_str(), 0, STATX_MODE | STATX_UID | STATX_MNT_ID, &sx) == 0) {
        context.mountId = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
        context.parentSticky = (sx.stx_mode & S_ISVTX) != 0;
        context.parentUid = sx.stx_uid;
    }
    context.parentWritable = ::access(folderPath.c_str(), W_OK | X_OK) == 0;
    // A list is only made from the folder's when each entry's mount can be told apart.
    if (context.mountId == 0) context.folderList.clear();
    return context;
}

void TwkFsFolderItem::ReadItem(const platform::FindData* record, TwkXItem* item, uint32_t groups,
                               const ListingContext* context)
{
    if (!item) return;
    libqz::qzProfileScope probe("TwkFsFolderItem.ReadItem");
    libqz::qzValue value;
    if (!item->GetInfo(u"File.ParseName", value) || value.GetKind() != libqz::qzValue::kWideString) {
        TWK_LOG_FAILURE();
        return;
    }
    const std::u16string parseName = TextOf(value);
    const std::string path = platform::Utf16ToUtf8(parseName);
    const std::u16string name16(LastComponent(parseName));

    if (groups & kGroupName) groups |= kGroupFindData;
    if (groups & kGroupFindData) groups |= kGroupAttributes;

    // The record: the listing's, else a stored one, else one status call.
    platform::FindData own;
    bool haveRecord = record != nullptr;
    if (!haveRecord && (groups & (kGroupFindData | kGroupAttributes | kGroupItemIdList))) {
        libqz::qzValue blob;
        if (item->GetInfo(u"File.FindData", blob) && blob.GetKind() == libqz::qzValue::kBlob &&
            platform::FromWin32FindData(blob.GetBlob(), blob.GetSize(), own) && StatPath(path, name16, own)) {
            // The blob gives size and times; the status call gives what the blob cannot hold (type,
            // owner, mount). A stored record whose entry is gone is read as gone.
            platform::FromWin32FindData(blob.GetBlob(), blob.GetSize(), own);
            haveRecord = true;
        } else {
            haveRecord = StatPath(path, name16, own);
        }
        if (haveRecord) record = &own;
    }

    if ((groups & kGroupDisplayName) && !item->HasInfo(u"File.DisplayName"))
        item->SetInfo(u"File.DisplayName", WideValue(name16));
    if ((groups & kGroupTypeName) && !item->HasInfo(u"File.TypeName")) {
        const bool folder = record && S_ISDIR(record->mode);
        const sh::MimeInfo mime =
            folder ? sh::MimeInfoForType("inode/directory") : sh::MimeInfoForName(platform::Utf16ToUtf8(name16));
        item->SetInfo(u"File.TypeName", WideValue(mime.comment));
    }
    if ((groups & kGroupAttributes) && !item->HasInfo(u"File.Attribute2")) {
        uint32_t attributes = sh::SFGAO_FILESYSTEM;
        if (record) {
            bool writable = false, sticky = false;
            uint32_t parentUid = 0;
            if (context) {
                writable = context->parentWritable, sticky = context->parentSticky, parentUid = context->parentUid;
            } else {
                ParentRights(path, writable, sticky, parentUid);
            }
            attributes = ShellAttributes(*record, path, MayChangeEntry(writable, sticky, parentUid, record->uid));
        }
        item->SetInfo(u"File.Attribute2", UIntValue(attributes));
    }

    if ((groups & kGroupFindData) && !record) {
        // Everything here lies in the file system: a path that cannot be looked at ends the read.
        TWK_LOG_FAILURE();
        return;
    }

    if (groups & kGroupName) SetIfMissing(item, u"File.Name", WideValue(record ? name16 : std::u16string()));

    if (groups & kGroupFindData) {
        const bool folder = (record->attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        SetIfMissing(item, u"File.NameExt", WideValue(folder ? std::u16string_view() : NameExtension(name16)));
        if (!item->HasInfo(u"File.Size")) {
            item->SetInfo(u"File.SizeLow", UIntValue(static_cast<uint32_t>(record->size)));
            item->SetInfo(u"File.SizeHigh", UIntValue(static_cast<uint32_t>(record->size >> 32)));
            libqz::qzValue size;
            size.SetUInt64(record->size);
            item->SetInfo(u"File.Size", size);
        }
        SetIfMissing(item, u"File.Attribute", UIntValue(record->attributes));
        SetIfMissing(item, u"File.CreationTime", FileTimeValue(record->creationTime));
        SetIfMissing(item, u"File.LastAccessTime", FileTimeValue(record->accessTime));
        SetIfMissing(item, u"File.LastWriteTime", FileTimeValue(record->writeTime));
        SetIfMissing(item, u"File.AlternateFileName", WideValue(u""));
    }

    if ((groups & kGroupItemIdList) && (!item->HasInfo(u"File.FullItemIdList") || !item->HasInfo(u"File.ItemIdList"))) {
        std::optional<std::string> list;
        std::string lastId;
        if (context && !context->folderList.empty() && record && record->mountId == context->mountId) {
            // An entry on its folder's mount: the folder's list and one id, no look-up.
            const bool folder = S_ISDIR(record->mode);
            lastId = sh::MakeId(folder ? sh::IdKind::Directory : sh::IdKind::File, platform::Utf16ToUtf8(name16));
            list = context->folderList + lastId;
        } else if ((list = sh::ListFromPath(path))) {
            if (auto ids = sh::SplitIds(*list); ids && !ids->empty()) lastId = std::string(ids->back().bytes);
        }
        if (list && !lastId.empty()) {
            item->SetInfo(u"File.FullItemIdList", WideValue(ListText(*list)));
            item->SetInfo(u"File.ItemIdList", WideValue(ListText(lastId)));
        } else {
            item->SetInfo(u"File.FullItemIdList", libqz::qzValue());
            item->SetInfo(u"File.ItemIdList", libqz::qzValue());
        }
    }

    if (item->GetInfo(u"File.Name", value) && !TextOf(value).empty()) SetIfMissing(item, u"Name", value);
    if (item->GetInfo(u"File.LastWriteTime", value) && value.GetKind() == libqz::qzValue::kBlob && value.GetSize() == 8)
        SetIfMissing(item, u"Date", value);
    if (groups & kGroupAddress) SetIfMissing(item, u"Private.Address", WideValue(util::AppendAddressField(u"fs", parseName)));

    FlagFinal(item, groups, true, true);
}

void TwkFsFolderItem::ReadItemFromIdList(TwkXItem* item, uint32_t groups)
{
    if (!item) return;
    libqz::qzValue value;
    if (!item->GetInfo(u"File.FullItemIdList", value) || TextOf(value).empty()) {
        TWK_LOG_FAILURE();
        return;
    }
    sh::PIDL list = util::StringToItemIdList(TextOf(value));
    if (!list) {
        TWK_LOG_FAILURE();
        return;
    }
    const std::string bytes(sh::ListBytes(list));
    sh::FreeList(list);
    if (!item->HasInfo(u"File.ItemIdList")) {
        if (auto ids = sh::SplitIds(bytes); ids && !ids->empty())
            item->SetInfo(u"File.ItemIdList", WideValue(ListText(ids->back().bytes)));
    }
    if (!item->HasInfo(u"File.ParseName")) {
        const auto path = sh::FileSystemPath(bytes);
        if (!path) {
            // A virtual place: its parsing name is what the namespace calls it.
            if (auto name = sh::DisplayNameOf(bytes, sh::SHGDN_FORPARSING)) item->SetInfo(u"File.ParseName", WideValue(*name));
            TWK_LOG_FAILURE();
            return;
        }
        item->SetInfo(u"File.ParseName", WideValue(platform::Utf8ToUtf16(*path)));
    }
    ReadItem(nullptr, item, groups & ~kGroupAddress);
    if ((groups & kGroupAddress) && !item->HasInfo(u"Private.Address"))
        item->SetInfo(u"Private.Address", WideValue(util::AppendAddressField(u"itemidlist", TextOf(value))));
    FlagFinal(item, groups & kGroupAddress, false, false);
}

// ---- the kind's own answers

HRESULT TwkFsFolderItem::OnQueryInfo(TwkQueryInfoArgs& args)
{
    args.AddLog(u"TwkFsFolderItem.OnQueryInfo");
    if (args.name.rfind(u"Private", 0) != 0) {
        args.AddLog(u"TwkFsFolderItem.OnQueryInfo [cTwkResultQueryInfoNotFound]");
        return TWK_E_QUERYINFO_NOTFOUND;
    }
    return OnQueryInfo_Private(args);
}

HRESULT TwkFsFolderItem::OnQueryInfo_Private(TwkQueryInfoArgs& args)
{
    args.AddLog(u"TwkFsFolderItem.OnQueryInfo_Private");
    const std::u16string& name = args.name;
    const auto propertyIsOne = [this](const std::u16string& property) {
        int32_t v = 0;
        return GetProperty(property, v) && v == 1;
    };
    const auto good = [&](bool answer) {
        args.value.SetBool(answer);
        args.AddLog(u"TwkFsFolderItem.OnQueryInfo: [Good] qname[%s]", name);
        return S_OK;
    };
    if (name == u"Private.Date") return util::queryinfo::PrivateDate(u"File.LastWriteTime", args);
    static const std::pair<const char16_t*, uint32_t> kCan[] = {
        {u"Private.CanCopy", 0x1},   {u"Private.CanMove", 0x2},     {u"Private.CanLink", 0x4},
        {u"Private.CanRename", 0x10}, {u"Private.CanDelete", 0x20}, {u"Private.DropTarget", 0x100}};
    for (const auto& [n, mask] : kCan)
        if (name == n) return util::queryinfo::PrivateCanXXX(args, mask);
    if (name == u"Private.DropAcceptable" || name == u"Private.DropCopyable" || name == u"Private.Executable") {
        ComputeDropFlags();
        return good(propertyIsOne(name.substr(8)));
    }
    if (name == u"Private.IsFolder") {
        ComputeFolderFlag();
        return good(propertyIsOne(u"IsFolder"));
    }
    if (name == u"Private.Browsable") {
        ComputeBrowsableFlag();
        return good(propertyIsOne(u"Browsable"));
    }
    if (name == u"Private.LocalName" || name == u"Private.LocalName.Temp") {
        // The file itself is local: its path is the answer, no copy is made.
        if (GetInfo(u"File.ParseName", args.value) && args.value.GetKind() == libqz::qzValue::kWideString) {
            args.AddLog(u"TwkFsFolderItem.OnQueryInfo: [Good] qname[Private.LocalName]");
            return S_OK;
        }
        TwkQueryInfo query;
        query.flags = args.flags;
        if (!query.QueryInfo(u"File.ParseName", this)) {
            args.AddLog(u"TwkFsFolderItem.OnQueryInfo: [Bad] qname[Private.LocalName] result[%08X]",
                        static_cast<uint32_t>(query.result));
            return query.result;
        }
        args.value = query.value;
        args.AddLog(u"TwkFsFolderItem.OnQueryInfo: [Good] qname[Private.LocalName]");
        return S_OK;
    }
    args.AddLog(u"TwkFsFolderItem.OnQueryInfo: [NotFound] qname[%s]", name);
    return TWK_E_QUERYINFO_NOTFOUND;
}

void TwkFsFolderItem::ComputeFolderFlag()
{
    if (HasProperty(u"IsFolder")) return;
    SetProperty(u"IsFolder", 0);
    uint32_t attributes = 0;
    if (HeldOrQueriedUInt(this, u"File.Attribute", attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetProperty(u"IsFolder", 1);
        return;
    }
    if (HeldOrQueriedUInt(this, u"File.Attribute2", attributes) &&
        ((attributes & sh::SFGAO_FILESYSANCESTOR) || ((attributes & sh::SFGAO_FOLDER) && !(attributes & kStream))))
        SetProperty(u"IsFolder", 1);
}

void TwkFsFolderItem::ComputeBrowsableFlag()
{
    if (HasProperty(u"Browsable")) return;
    SetProperty(u"Browsable", 0);
    ComputeFolderFlag();
    int32_t folder = 0;
    if (GetProperty(u"IsFolder", folder) && folder == 1) SetProperty(u"Browsable", 1);
}

void TwkFsFolderItem::ComputeDropFlags()
{
    if (HasProperty(u"DropAcceptable")) return;
    SetProperty(u"DropAcceptable", 0);
    libqz::qzValue value;
    const std::u16string parseName = GetInfo(u"File.ParseName", value) ? TextOf(value) : std::u16string();
    if (parseName == kTrashParseName) {
        SetProperty(u"DropAcceptable", 1);
        return;
    }
    if (!HasInfo(u"File.FullItemIdList")) {
        TwkQueryInfo fullList(TwkQueryInfo::ConstructAndPeek, this, u"File.FullItemIdList");
        if (fullList.result < 0) return;
    }
    if (TwkSys* sys = CoreSys()) {
        const int32_t csidl = util::GetSpecialFolderCsidl(this, sys->csidlTable);
        if (csidl == sh::CSIDL_DESKTOP || csidl == sh::CSIDL_PERSONAL || csidl == sh::CSIDL_DRIVES) {
            SetProperty(u"DropAcceptable", 1);
            SetProperty(u"DropCopyable", 1);
            return;
        }
    }
    uint32_t attributes = 0;
    if (!HeldOrQueriedUInt(this, u"File.Attribute2", attributes) || !(attributes & kDropTarget))
        return;
    if (!(attributes & sh::SFGAO_FILESYSTEM) || parseName.empty()) return;
    const std::string path = platform::Utf16ToUtf8(parseName);
    ComputeFolderFlag();
    int32_t folder = 0;
    if (GetProperty(u"IsFolder", folder) && folder == 1) {
        // The drive rule: where a drop lands decides between moving and copying first.
        switch (sh::GetDriveType(path)) {
        case sh::DRIVE_REMOVABLE:
        case sh::DRIVE_REMOTE:
        case sh::DRIVE_RAMDISK:
            SetProperty(u"DropAcceptable", 1);
            SetProperty(u"DropCopyFirst", 1);
            break;
        case sh::DRIVE_FIXED:
            SetProperty(u"DropAcceptable", 1);
            break;
        default:
            break;
        }
        return;
    }
    // A program (or a link to one) takes dropped files as its arguments.
    std::string target = path;
    if (attributes & sh::SFGAO_LINK) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved)) target = resolved;
    }
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) && ::access(target.c_str(), X_OK) == 0) {
        SetProperty(u"DropAcceptable", 1);
        SetProperty(u"Executable", 1);
    }
}

// ---- identity

int TwkFsFolderItem::Compare(TwkXItem* other)
{
    if (!other) return 1;
    const auto compareTexts = [](const std::u16string& a, const std::u16string& b) {
        const int c = a.compare(b);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    };
    libqz::qzValue mine, theirs;
    if (GetInfo(u"File.ParseName", mine) && other->GetInfo(u"File.ParseName", theirs))
        return compareTexts(TextOf(mine), TextOf(theirs));
    if (GetInfo(u"File.FullItemIdList", mine) && other->GetInfo(u"File.FullItemIdList", theirs))
        return compareTexts(TextOf(mine), TextOf(theirs));
    return TwkItemBase::Compare(other);
}

bool TwkFsFolderItem::GetCompareKey(std::u16string& key)
{
    // Only the parse name keys the duplicate test; items without one are compared one by one.
    libqz::qzValue value;
    if (!GetInfo(u"File.ParseName", value)) return false;
    key = TextOf(value);
    return true;
}

void TwkFsFolderItem::DoInitialize()
{
    libqz::qzProfileScope probe("DoInitialize");
    if (HasInfo(u"File.FullItemIdList") && !HasInfo(u"File.ParseName")) ReadItemFromIdList(this, kStandardGroups);
    else if (HasInfo(u"File.ParseName")) ReadItem(nullptr, this, kStandardGroups);
}

}  // namespace twk
