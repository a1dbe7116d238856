#include "folder/fs/TwkFsFolderItem.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <tuple>

#include "libqz/qzBase64.h"
#include "libqz/qzProfiler.h"
#include "libqz/qzValueOf.h"
#include "platform/fs/path_kind.h"
#include "platform/fs/path_parts.h"
#include "platform/shell/drives.h"
#include "platform/shell/item_id.h"
#include "platform/shell/mime.h"
#include "platform/shell/namespace.h"
#include "platform/shell/shortcut.h"
#include "platform/text/utf.h"
#include "platform/process/process.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/items/TwkQueryInfo.h"
#include "core/sys/TwkSys.h"
#include "core/sys/TwkUtil_Address.h"
#include "core/sys/TwkUtil_Item.h"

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

// Appends the wide form of a name's bytes (the lossless mapping): most names are plain ASCII,
// widened unit by unit.
void AppendWide(std::u16string& out, std::string_view bytes)
{
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        const size_t at = out.size();
        out.resize(at + bytes.size());
        std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<ptrdiff_t>(at));
    } else
        out += platform::Utf8ToUtf16(bytes);
}

std::u16string TextOf(const libqz::qzValue& v) { return std::u16string(v.WideStringView()); }

libqz::qzValue FileTimeValue(int64_t ticks)
{
    uint8_t bytes[8];
    const uint64_t t = static_cast<uint64_t>(ticks);
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(t >> (8 * i));
    libqz::qzValue v;
    v.SetBlob(bytes, 8);
    return v;
}

// The value for a number, text or file time: the one in *recent when that is equal (shared, no new
// body), else a new one, kept in *recent for the next entry. recent may be null.
libqz::qzValue Shared(libqz::qzValue* recent, uint32_t n)
{
    if (recent && recent->GetKind() == libqz::qzValue::kUInt32 && recent->ToUInt32() == n) return *recent;
    libqz::qzValue v = libqz::qzUInt32Value(n);
    if (recent) *recent = v;
    return v;
}

libqz::qzValue Shared(libqz::qzValue* recent, uint64_t n)
{
    if (recent && recent->GetKind() == libqz::qzValue::kUInt64 && recent->ToUInt64() == n) return *recent;
    libqz::qzValue v;
    v.SetUInt64(n);
    if (recent) *recent = v;
    return v;
}

libqz::qzValue SharedText(libqz::qzValue* recent, std::u16string_view text)
{
    if (recent && recent->GetKind() == libqz::qzValue::kWideString && recent->WideStringView() == text) return *recent;
    libqz::qzValue v = libqz::qzWideValue(text);
    if (recent) *recent = v;
    return v;
}

libqz::qzValue SharedTime(libqz::qzValue* recent, int64_t ticks)
{
    if (recent && recent->GetKind() == libqz::qzValue::kBlob && recent->GetSize() == 8) {
        const uint8_t* b = recent->GetBlob();
        uint64_t held = 0;
        for (int i = 0; i < 8; ++i) held |= static_cast<uint64_t>(b[i]) << (8 * i);
        if (held == static_cast<uint64_t>(ticks)) return *recent;
    }
    libqz::qzValue v = FileTimeValue(ticks);
    if (recent) *recent = v;
    return v;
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
    const uid_t me = platform::process::EffectiveUserId();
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
    if (record.IsDirectory()) {
        a |= sh::SFGAO_FOLDER | sh::SFGAO_FILESYSANCESTOR | kDropTarget;
    } else if (record.IsRegular()) {
        a |= kStream;
        // Programs and scripts take dropped files as arguments.
        if ((record.mode & platform::kModeAnyExecute) && platform::MayRun(path)) a |= kDropTarget;
    }
    return a;
}

// Looks the parent folder of path up for MayChangeEntry.
void ParentRights(const std::string& path, bool& writable, bool& sticky, uint32_t& uid)
{
    std::string_view trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
    const std::string parent = platform::ParentFolder(trimmed);
    platform::PathStatus st;
    writable = platform::MayChangeEntriesOf(parent) && platform::StatusOf(parent, st);
    sticky = writable && (st.mode & platform::kModeSticky);
    uid = st.uid;
}

// One status call on a whole path, links described by their target; the name is the last part.
bool StatPath(const std::string& path, const std::u16string& name16, platform::FindData& record)
{
    if (!platform::StatEntryThroughLink(platform::kWorkingFolderFd, path, record)) return false;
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

// The names a read stores, looked up once for all items.
enum Value : int {
    vName,
    vParseName,
    vFindData,
    vDisplayName,
    vTypeName,
    vAttribute2,
    vNameExt,
    vSizeLow,
    vSizeHigh,
    vSize,
    vAttribute,
    vCreationTime,
    vLastAccessTime,
    vLastWriteTime,
    vAlternateFileName,
    vFullItemIdList,
    vItemIdList,
    vPlainName,
    vDate,
    vAddress,
    kValueCount
};

// The names, looked up once, and each one's rank in name order (the order an item keeps its maps
// in, so a batch written in that order only appends).
struct ValueNameTable {
    std::array<const std::u16string*, kValueCount> names{};
    std::array<uint8_t, kValueCount> rank{};
};

const ValueNameTable& ValueNames()
{
    static const ValueNameTable table = [] {
        static const char16_t* const texts[kValueCount] = {
            u"File.Name", u"File.ParseName", u"File.FindData", u"File.DisplayName", u"File.TypeName",
            u"File.Attribute2", u"File.NameExt", u"File.SizeLow", u"File.SizeHigh", u"File.Size", u"File.Attribute",
            u"File.CreationTime", u"File.LastAccessTime", u"File.LastWriteTime", u"File.AlternateFileName",
            u"File.FullItemIdList", u"File.ItemIdList", u"Name", u"Date", u"Private.Address"};
        ValueNameTable t;
        for (int i = 0; i < kValueCount; ++i) t.names[i] = TwkItemBase::InternName(texts[i]);
        std::array<int, kValueCount> order{};
        for (int i = 0; i < kValueCount; ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](int a, int b) { return *t.names[a] < *t.names[b]; });
        for (int r = 0; r < kValueCount; ++r) t.rank[order[r]] = static_cast<uint8_t>(r);
        return t;
    }();
    return table;
}

// What one read stores, written in one batch: a read fills a score of values and flags, and on
// our own items the batch takes the item's lock once instead of once per value. What the item held
// when the read began is asked once up front (nothing, for an item the listing just made).
class ValueBatch {
public:
    ValueBatch(TwkXItem* item, bool fresh) : item_(item), base_(dynamic_cast<TwkItemBase*>(item)), table_(ValueNames())
    {
        if (fresh) return;
        if (base_) {
            held_ = base_->HeldInfoMask(std::span(table_.names.data(), kValueCount));
        } else {
            for (int i = 0; i < kValueCount; ++i)
                if (item_->HasInfo(*table_.names[i])) held_ |= Bit(i);
        }
    }

    bool Held(Value v) const { return ((held_ | written_) & Bit(v)) != 0; }
    void Set(Value v, libqz::qzValue value, bool keepHeld = false)
    {
        keys_[count_] = v;
        writes_[count_++] = {table_.names[v], std::move(value), keepHeld};
        written_ |= Bit(v);
    }
    // Writes the value unless the item holds the name already.
    void SetIfMissing(Value v, libqz::qzValue value)
    {
        if (!Held(v)) Set(v, std::move(value), true);
    }
    // As the item's GetInfo, counting what this batch will write.
    bool Get(Value v, libqz::qzValue& out) const
    {
        if (written_ & Bit(v)) {
            for (int i = count_ - 1; i >= 0; --i)
                if (keys_[i] == v) {
                    out = writes_[i].value;
                    return !out.IsEmpty();
                }
        }
        return (held_ & Bit(v)) && item_->GetInfo(*table_.names[v], out);
    }
    void Flag(Value v) { flags_[flagCount_++] = v; }

    void Commit()
    {
        if (!base_) {
            for (int i = 0; i < count_; ++i)
                if (!writes_[i].keepHeld || !item_->HasInfo(*writes_[i].name))
                    item_->SetInfo(*writes_[i].name, writes_[i].value);
            for (int i = 0; i < flagCount_; ++i) item_->SetProperty(*table_.names[flags_[i]], 1);
            return;
        }
        // In name order (a name written twice keeps its order of writing).
        std::array<int, kMaxWrites> order{};
        for (int i = 0; i < count_; ++i) order[i] = i;
        std::stable_sort(order.begin(), order.begin() + count_,
                         [&](int a, int b) { return table_.rank[keys_[a]] < table_.rank[keys_[b]]; });
        std::array<TwkItemBase::InfoWrite, kMaxWrites> sorted;
        for (int i = 0; i < count_; ++i) sorted[i] = std::move(writes_[order[i]]);
        base_->SetInfos(std::span(sorted.data(), static_cast<size_t>(count_)));
        if (flagCount_) {
            std::sort(flags_.begin(), flags_.begin() + flagCount_,
                      [&](Value a, Value b) { return table_.rank[a] < table_.rank[b]; });
            std::array<std::pair<const std::u16string*, int32_t>, kValueCount> flags;
            for (int i = 0; i < flagCount_; ++i) flags[i] = {table_.names[flags_[i]], 1};
            base_->SetProperties(std::span(flags.data(), flagCount_));
        }
    }

private:
    static constexpr int kMaxWrites = kValueCount + 4;
    static uint64_t Bit(int v) { return uint64_t{1} << v; }

    TwkXItem* item_;
    TwkItemBase* base_;
    const ValueNameTable& table_;
    uint64_t held_ = 0;
    uint64_t written_ = 0;
    std::array<TwkItemBase::InfoWrite, kMaxWrites> writes_;
    std::array<Value, kMaxWrites> keys_{};
    int count_ = 0;
    std::array<Value, kValueCount> flags_{};
    int flagCount_ = 0;
};

void FlagFinal(ValueBatch& batch, uint32_t groups, bool withNameExt, bool withIdLists)
{
    if (groups & TwkFsFolderItem::kGroupName) batch.Flag(vName);
    if (groups & TwkFsFolderItem::kGroupParseName) batch.Flag(vParseName);
    if (groups & TwkFsFolderItem::kGroupDisplayName) batch.Flag(vDisplayName);
    if (groups & TwkFsFolderItem::kGroupTypeName) batch.Flag(vTypeName);
    if (groups & TwkFsFolderItem::kGroupAttributes) batch.Flag(vAttribute2);
    if (groups & TwkFsFolderItem::kGroupFindData) {
        for (Value v : {vSize, vAttribute, vCreationTime, vLastAccessTime, vLastWriteTime, vAlternateFileName}) batch.Flag(v);
        if (withNameExt) batch.Flag(vNameExt);
    }
    if (withIdLists && (groups & TwkFsFolderItem::kGroupItemIdList)) {
        batch.Flag(vItemIdList);
        batch.Flag(vFullItemIdList);
    }
    if (groups & TwkFsFolderItem::kGroupAddress) batch.Flag(vAddress);
}

}  // namespace

TwkFsFolderItem* TwkFsFolderItem::Make(const std::u16string& parseName)
{
    TwkFsFolderItem* item = QZ_NEW(TwkFsFolderItem);
    if (item && !parseName.empty()) item->SetInfo(u"File.ParseName", libqz::qzWideValue(parseName));
    return item;
}

HRESULT TwkFsFolderItem::QueryInterface(const libqz::qzGuid& id, void** out)
{
    // The class id is the face's id: the asker casts what it gets to the face.
    if (out && id == TwkXFsFolderItem::kId) {
        *out = static_cast<TwkXFsFolderItem*>(this);
        AddRef();
        return S_OK;
    }
    return qzObjectRoot::QueryInterface(id, out);
}

bool TwkFsFolderItem::ReadItem(uint32_t groups)
{
    if (!HasInfo(u"File.ParseName")) return false;
    ReadItem(nullptr, this, groups);
    return true;
}

bool TwkFsFolderItem::ReadItemFromIdList(uint32_t groups)
{
    if (!HasInfo(u"File.FullItemIdList")) return false;
    ReadItemFromIdList(this, groups);
    return true;
}

TwkFsFolderItem::ListingContext TwkFsFolderItem::MakeListingContext(const std::u16string& folder)
{
    ListingContext context;
    const std::string folderPath = platform::Utf16ToUtf8(folder);
    if (auto list = sh::ListFromPath(folderPath)) context.folderList = std::move(*list);
    platform::PathStatus st;
    if (platform::StatusOf(folderPath, st)) {
        context.mountId = st.mountId;
        context.parentSticky = (st.mode & platform::kModeSticky) != 0;
        context.parentUid = st.uid;
    }
    context.parentWritable = platform::MayChangeEntriesOf(folderPath);
    // A list is only made from the folder's when each entry's mount can be told apart.
    if (context.mountId == 0) context.folderList.clear();
    auto shared = std::make_shared<ListedFolder>();
    shared->prefix = !folder.empty() && folder.back() == u'/' ? folder : folder + u'/';
    shared->folderList = context.folderList;
    context.folder = std::move(shared);
    return context;
}

namespace {

// Everything a read stores once its record is known (null: the entry could not be looked at);
// path is the parse name's bytes, name16 its last component.
void FillValues(ValueBatch& batch, const platform::FindData* record, const std::u16string& parseName,
                const std::string& path, const std::u16string& name16, uint32_t groups,
                const TwkFsFolderItem::ListingContext* context)
{
    using Item = TwkFsFolderItem;
    static_assert(std::tuple_size_v<decltype(context->recent)> >= kValueCount);
    const auto recent = [&](Value v) { return context ? &context->recent[v] : nullptr; };
    if ((groups & Item::kGroupDisplayName) && !batch.Held(vDisplayName)) {
        // The same text as the name the batch writes: one body for both.
        libqz::qzValue name;
        if (batch.Get(vName, name) && name.WideStringView() == name16) batch.Set(vDisplayName, name);
        else batch.Set(vDisplayName, libqz::qzWideValue(name16));
    }
    if ((groups & Item::kGroupTypeName) && !batch.Held(vTypeName)) {
        // What the entry is decides before its name: folders and files without a telling
        // extension get their type from the entry itself.
        const sh::MimeInfo mime =
            record ? sh::MimeInfoForEntry(path, record->mode) : sh::MimeInfoForName(platform::Utf16ToUtf8(name16));
        batch.Set(vTypeName, libqz::qzWideValue(mime.comment));
    }
    if ((groups & Item::kGroupAttributes) && !batch.Held(vAttribute2)) {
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
        batch.Set(vAttribute2, Shared(recent(vAttribute2), attributes));
    }

    if ((groups & Item::kGroupFindData) && !record) {
        // Everything here lies in the file system: a path that cannot be looked at ends the read.
        TWK_LOG_FAILURE();
        batch.Commit();
        return;
    }

    if (groups & Item::kGroupName) batch.SetIfMissing(vName, libqz::qzWideValue(record ? name16 : std::u16string()));

    if (groups & Item::kGroupFindData) {
        const bool folder = (record->attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (!batch.Held(vNameExt))
            batch.Set(vNameExt, SharedText(recent(vNameExt), folder ? std::u16string_view() : NameExtension(name16)), true);
        if (!batch.Held(vSize)) {
            batch.Set(vSizeLow, Shared(recent(vSizeLow), static_cast<uint32_t>(record->size)));
            batch.Set(vSizeHigh, Shared(recent(vSizeHigh), static_cast<uint32_t>(record->size >> 32)));
            batch.Set(vSize, Shared(recent(vSize), static_cast<uint64_t>(record->size)));
        }
        if (!batch.Held(vAttribute)) batch.Set(vAttribute, Shared(recent(vAttribute), record->attributes), true);
        // The three times are often equal: one body then.
        const libqz::qzValue written = SharedTime(recent(vLastWriteTime), record->writeTime);
        const auto time = [&](Value v, int64_t ticks) {
            return ticks == record->writeTime ? written : SharedTime(recent(v), ticks);
        };
        if (!batch.Held(vCreationTime)) batch.Set(vCreationTime, time(vCreationTime, record->creationTime), true);
        if (!batch.Held(vLastAccessTime)) batch.Set(vLastAccessTime, time(vLastAccessTime, record->accessTime), true);
        if (!batch.Held(vLastWriteTime)) batch.Set(vLastWriteTime, written, true);
        if (!batch.Held(vAlternateFileName)) batch.Set(vAlternateFileName, SharedText(recent(vAlternateFileName), u""), true);
    }

    if ((groups & Item::kGroupItemIdList) && (!batch.Held(vFullItemIdList) || !batch.Held(vItemIdList))) {
        std::optional<std::string> list;
        std::string lastId;
        if (context && !context->folderList.empty() && record && record->mountId == context->mountId) {
            // An entry on its folder's mount: the folder's list and one id, no look-up.
            const bool folder = record->IsDirectory();
            lastId = sh::MakeId(folder ? sh::IdKind::Directory : sh::IdKind::File, platform::Utf16ToUtf8(name16));
            list = context->folderList + lastId;
        } else if ((list = sh::ListFromPath(path))) {
            if (auto ids = sh::SplitIds(*list); ids && !ids->empty()) lastId = std::string(ids->back().bytes);
        }
        if (list && !lastId.empty()) {
            batch.Set(vFullItemIdList, libqz::qzWideValue(ListText(*list)));
            batch.Set(vItemIdList, libqz::qzWideValue(ListText(lastId)));
        } else {
            batch.Set(vFullItemIdList, libqz::qzValue());
            batch.Set(vItemIdList, libqz::qzValue());
        }
    }

    libqz::qzValue value;
    if (batch.Get(vName, value) && !value.WideStringView().empty()) batch.SetIfMissing(vPlainName, value);
    if (batch.Get(vLastWriteTime, value) && value.GetKind() == libqz::qzValue::kBlob && value.GetSize() == 8)
        batch.SetIfMissing(vDate, value);
    if (groups & Item::kGroupAddress) batch.SetIfMissing(vAddress, libqz::qzWideValue(util::AppendAddressField(u"fs", parseName)));

    FlagFinal(batch, groups, true, true);
    batch.Commit();
}

}  // namespace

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
    if (!haveRecord && (groups & (kGroupFindData | kGroupAttributes | kGroupItemIdList | kGroupTypeName))) {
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

    ValueBatch batch(item, false);
    FillValues(batch, record, parseName, path, name16, groups, context);
}

namespace {

// The values a listed entry makes when asked, in name order (the item base's table), each with
// what it is; and the flags a listing sets, all 1.
struct ListedTable {
    TwkItemBase::DeferredTable table;
    std::array<Value, kValueCount> value{};
};

const ListedTable& ListedValues()
{
    static const ListedTable listed = [] {
        const ValueNameTable& names = ValueNames();
        ListedTable t;
        std::vector<Value> values;
        for (int v = 0; v < kValueCount; ++v)
            if (v != vTypeName) values.push_back(static_cast<Value>(v));  // not a standard group
        std::sort(values.begin(), values.end(), [&](Value a, Value b) { return names.rank[a] < names.rank[b]; });
        for (size_t i = 0; i < values.size(); ++i) {
            t.value[i] = values[i];
            t.table.info.push_back(names.names[values[i]]);
        }
        // What FlagFinal marks for the groups a listing reads.
        std::vector<Value> flagged = {vName, vParseName, vDisplayName, vAttribute2, vSize, vAttribute, vCreationTime,
                                      vLastAccessTime, vLastWriteTime, vAlternateFileName, vNameExt, vItemIdList,
                                      vFullItemIdList, vAddress};
        std::sort(flagged.begin(), flagged.end(), [&](Value a, Value b) { return names.rank[a] < names.rank[b]; });
        for (Value v : flagged) t.table.properties.emplace_back(names.names[v], 1);
        t.table.Seal();
        return t;
    }();
    return listed;
}

}  // namespace

void TwkFsFolderItem::ReadListedItem(platform::FindData&& record, TwkFsFolderItem* item, const ListingContext& context)
{
    if (!item) return;
    static const std::u16string kRoot(u"/");
    const std::u16string& prefix = context.folder ? context.folder->prefix : kRoot;
    if (context.folder && !context.folderList.empty() && record.mountId == context.mountId) {
        // An entry on its folder's mount: every value follows from the record, the folder's path
        // and list, and the shell attributes (which may ask the system whether a program runs).
        const bool program = record.IsRegular() && (record.mode & platform::kModeAnyExecute);
        const std::string path = program ? platform::Utf16ToUtf8(prefix) + record.name : std::string();
        item->listedShellAttributes_ =
            ShellAttributes(record, path, MayChangeEntry(context.parentWritable, context.parentSticky, context.parentUid, record.uid));
        item->listedFolder_ = context.folder;
        item->listed_ = std::move(record);
        const ListedTable& listed = ListedValues();
        item->Defer(&listed.table, ~uint64_t{0}, ~uint64_t{0});
        return;
    }
    const std::u16string name = platform::Utf8ToUtf16(record.name);
    const std::u16string parseName = prefix + name;
    const std::string path = platform::Utf16ToUtf8(prefix) + record.name;
    ValueBatch batch(item, true);
    batch.Set(vName, libqz::qzWideValue(name));
    batch.Set(vParseName, libqz::qzWideValue(parseName));
    const platform::Win32FindData raw = platform::ToWin32FindData(record, name);
    libqz::qzValue blob;
    blob.SetBlob(&raw, sizeof raw);
    batch.Set(vFindData, std::move(blob));
    FillValues(batch, &record, parseName, path, name, kStandardGroups | kGroupFindData | kGroupAttributes, &context);
}

void TwkFsFolderItem::MakeDeferredInfo(int index, libqz::qzValue& value)
{
    const platform::FindData& r = listed_;
    // The texts are put together here before they are copied into their value.
    thread_local std::u16string text;
    const auto name = [&]() -> const std::u16string& {
        text.clear();
        AppendWide(text, r.name);
        return text;
    };
    const auto parseName = [&]() -> const std::u16string& {
        text = listedFolder_->prefix;
        AppendWide(text, r.name);
        return text;
    };
    const auto id = [&] { return sh::MakeId(r.IsDirectory() ? sh::IdKind::Directory : sh::IdKind::File, r.name); };
    switch (ListedValues().value[static_cast<size_t>(index)]) {
    case vName:
    case vPlainName:
    case vDisplayName:
        value.SetWideString(name());
        break;
    case vParseName:
        value.SetWideString(parseName());
        break;
    case vFindData: {
        const platform::Win32FindData raw = platform::ToWin32FindData(r, name());
        value.SetBlob(&raw, sizeof raw);
        break;
    }
    case vAttribute2:
        value.SetUInt32(listedShellAttributes_);
        break;
    case vNameExt:
        value.SetWideString((r.attributes & FILE_ATTRIBUTE_DIRECTORY) ? std::u16string_view() : NameExtension(name()));
        break;
    case vSizeLow:
        value.SetUInt32(static_cast<uint32_t>(r.size));
        break;
    case vSizeHigh:
        value.SetUInt32(static_cast<uint32_t>(r.size >> 32));
        break;
    case vSize:
        value.SetUInt64(r.size);
        break;
    case vAttribute:
        value.SetUInt32(r.attributes);
        break;
    case vCreationTime:
        value = FileTimeValue(r.creationTime);
        break;
    case vLastAccessTime:
        value = FileTimeValue(r.accessTime);
        break;
    case vLastWriteTime:
    case vDate:
        value = FileTimeValue(r.writeTime);
        break;
    case vAlternateFileName:
        value.SetWideString(u"");
        break;
    case vFullItemIdList:
        value.SetWideString(ListText(listedFolder_->folderList + id()));
        break;
    case vItemIdList:
        value.SetWideString(ListText(id()));
        break;
    case vAddress:
        value.SetWideString(util::AppendAddressField(u"fs", parseName()));
        break;
    default:
        break;
    }
}

namespace {

// Reads a place of the namespace that has no path (the desktop, the computer, the network, the
// Trash): its names and attributes are the namespace's, and it is a folder.
void ReadVirtualPlace(TwkXItem* item, const std::string& bytes, const std::u16string& text, uint32_t groups)
{
    const auto parseName = sh::DisplayNameOf(bytes, sh::SHGDN_FORPARSING);
    const auto shown = sh::DisplayNameOf(bytes, sh::SHGDN_NORMAL);
    const auto attributes = sh::AttributesOf(bytes);
    if (!parseName || !shown || !attributes) {
        TWK_LOG_FAILURE();
        return;
    }
    ValueBatch batch(item, false);
    batch.SetIfMissing(vParseName, libqz::qzWideValue(*parseName));
    batch.Flag(vParseName);
    if (groups & (TwkFsFolderItem::kGroupName | TwkFsFolderItem::kGroupFindData)) {
        batch.SetIfMissing(vName, libqz::qzWideValue(*shown));
        batch.SetIfMissing(vAttribute, libqz::qzUInt32Value(FILE_ATTRIBUTE_DIRECTORY));
        batch.Flag(vName);
        batch.Flag(vAttribute);
    }
    if (groups & TwkFsFolderItem::kGroupDisplayName) {
        batch.SetIfMissing(vDisplayName, libqz::qzWideValue(*shown));
        batch.Flag(vDisplayName);
    }
    if (groups & TwkFsFolderItem::kGroupAttributes) {
        batch.SetIfMissing(vAttribute2, libqz::qzUInt32Value(*attributes));
        batch.Flag(vAttribute2);
    }
    if (groups & TwkFsFolderItem::kGroupAddress) {
        batch.SetIfMissing(vAddress, libqz::qzWideValue(util::AppendAddressField(u"itemidlist", text)));
        batch.Flag(vAddress);
    }
    batch.Commit();
}

}  // namespace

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
            item->SetInfo(u"File.ItemIdList", libqz::qzWideValue(ListText(ids->back().bytes)));
    }
    const auto path = sh::FileSystemPath(bytes);
    if (!path) {
        ReadVirtualPlace(item, bytes, TextOf(value), groups);
        return;
    }
    if (!item->HasInfo(u"File.ParseName")) item->SetInfo(u"File.ParseName", libqz::qzWideValue(platform::Utf8ToUtf16(*path)));
    // A drive is shown by its mount point, a place by its own name, a trashed item by the name it had.
    if ((groups & kGroupDisplayName) && !item->HasInfo(u"File.DisplayName")) {
        const auto loc = sh::Locate(bytes);
        if (loc && (loc->names.empty() || (loc->root == sh::VirtualRoot::Trash && loc->names.size() == 1)))
            if (auto shown = sh::DisplayNameOf(bytes, sh::SHGDN_INFOLDER)) item->SetInfo(u"File.DisplayName", libqz::qzWideValue(*shown));
    }
    ReadItem(nullptr, item, groups & ~kGroupAddress);
    if ((groups & kGroupAddress) && !item->HasInfo(u"Private.Address"))
        item->SetInfo(u"Private.Address", libqz::qzWideValue(util::AppendAddressField(u"itemidlist", TextOf(value))));
    ValueBatch flags(item, true);
    FlagFinal(flags, groups & kGroupAddress, false, false);
    flags.Commit();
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
        // clang-format off
        {u"Private.CanCopy", 0x1},   {u"Private.CanMove", 0x2},     {u"Private.CanLink", 0x4},
        {u"Private.CanRename", 0x10}, {u"Private.CanDelete", 0x20}, {u"Private.DropTarget", 0x100}};
    // clang-format on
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
        if (std::string resolved = platform::ResolvedPath(path); !resolved.empty()) target = std::move(resolved);
    }
    if (platform::IsRunnableFile(target)) {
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
    static const std::u16string kParseName(u"File.ParseName");
    if (listedFolder_ && HoldsDeferredInfo(kParseName)) {
        // Made from the record without a value body: every item a listing adds is keyed.
        key = listedFolder_->prefix;
        AppendWide(key, listed_.name);
        return true;
    }
    libqz::qzValue value;
    if (!GetInfo(kParseName, value)) return false;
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
