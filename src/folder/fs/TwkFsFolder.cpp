#include "folder/fs/TwkFsFolder.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#include "folder/fs/TwkFsFolderItem.h"
#include "folder/fs/TwkFsFolderItemEnumerator.h"
#include "libqz/qzRefPtr.h"
#include "libqz/qzWipe.h"
#include "libqz/qzValueOf.h"
#include "platform/base/win_error.h"
#include "platform/fs/change_notify.h"
#include "platform/fs/copy_move.h"
#include "platform/fs/file.h"
#include "platform/fs/find.h"
#include "platform/fs/path_kind.h"
#include "platform/fs/temp_folder.h"
#include "platform/shell/trash.h"
#include "platform/text/utf.h"
#include "core/base/TwkAppLink.h"
#include "core/items/TwkQueryInfo.h"
#include "core/sys/TwkUtil_Address.h"
#include "core/sys/TwkUtil_File.h"
#include "core/sys/TwkUtil_Item.h"

namespace twk {

namespace {

constexpr uint32_t kShcneRenameFolder = 0x20000;

std::atomic<void (*)(const std::string&, const std::string&)> g_beforeRename{nullptr};

// The parent of a "/" path without its trailing "/"; false for the root and for a bare name.
bool ParentPath(const std::u16string& path, std::u16string& parent)
{
    if (path.size() <= 1) return false;
    const size_t slash = path.rfind(u'/');
    if (slash == std::u16string::npos) return false;
    parent = slash == 0 ? u"/" : path.substr(0, slash);
    return true;
}

// The item's path through a query that runs what it needs at once.
bool ItemPath(TwkXItem* item, std::u16string& path)
{
    // The reader stores it: asking the providers is only for items read elsewhere.
    libqz::qzValue held;
    if (item->GetInfo(u"File.ParseName", held) && held.GetKind() == libqz::qzValue::kWideString) {
        path.assign(held.WideStringView());
        return !path.empty();
    }
    TwkQueryInfo query;
    if (!query.QueryInfoImmediate(u"File.ParseName", item) || !query.GetString(path) || path.empty()) return false;
    return true;
}

}  // namespace

TwkFsFolder* TwkFsFolder::Make(const std::u16string& address)
{
    auto folder = libqz::qzAdopt(QZ_NEW(TwkFsFolder));
    if (folder && FAILED(folder->SetAddress(address))) return nullptr;
    return folder.Detach();  // the creator's reference
}

TwkFsFolder::~TwkFsFolder() { DisableChangeNotify(); }

void TwkFsFolder::Close()
{
    DisableChangeNotify();
    TwkFolder::Close();
}

void TwkFsFolder::SetBeforeRenameHook(void (*hook)(const std::string&, const std::string&)) { g_beforeRename.store(hook); }

bool TwkFsFolder::IsValidEntryName(std::u16string_view name)
{
    return !name.empty() && name != u"." && name != u".." && name.find(u'/') == std::u16string_view::npos &&
           name.find(u'\0') == std::u16string_view::npos;
}

HRESULT TwkFsFolder::OnSetAddress()
{
    std::u16string scheme, field1, field2;
    util::SplitAddress3(GetAddress(), scheme, field1, field2);
    while (field1.size() > 1 && field1.back() == u'/') field1.pop_back();
    // Only whole absolute paths the system can take: a cut path would name another place.
    if (field1.empty() || field1[0] != u'/' || platform::Utf16ToUtf8(field1).size() >= PATH_MAX) return E_FAIL;
    path_ = std::move(field1);
    return S_OK;
}

bool TwkFsFolder::ChildPath(std::u16string_view name, std::string& out) const
{
    if (!IsValidEntryName(name) || path_.empty() || path_[0] != u'/') return false;
    const std::string bytes = platform::Utf16ToUtf8(name);
    if (bytes.size() > NAME_MAX) return false;
    out = platform::Utf16ToUtf8(path_);
    if (out.back() != '/') out += '/';
    out += bytes;
    return out.size() < PATH_MAX;
}

bool TwkFsFolder::SubPath(std::u16string_view name, std::string& out) const
{
    // Each step one plain name; every folder above the last step must already be a real folder of
    // this tree (a link there could lead anywhere).
    if (path_.empty() || path_[0] != u'/') return false;
    std::string path = platform::Utf16ToUtf8(path_);
    size_t pos = 0;
    for (;;) {
        const size_t slash = name.find(u'/', pos);
        const std::u16string_view step = name.substr(pos, slash == std::u16string_view::npos ? name.npos : slash - pos);
        if (!IsValidEntryName(step)) return false;
        const std::string bytes = platform::Utf16ToUtf8(step);
        if (bytes.size() > NAME_MAX) return false;
        if (path.back() != '/') path += '/';
        path += bytes;
        if (path.size() >= PATH_MAX) return false;
        if (slash == std::u16string_view::npos) break;
        platform::PathStatus st;
        if (!platform::EntryStatusOf(path, st) || !st.IsDirectory()) return false;
        pos = slash + 1;
    }
    out = std::move(path);
    return true;
}

TwkXJob* TwkFsFolder::CreateItemEnumerator() { return TwkFsFolderItemEnumerator::Make(this); }

bool TwkFsFolder::GetInfo(const std::u16string& name, libqz::qzValue& value)
{
    if (name == u"CanCopyTo" || name == u"CanMoveTo" || name == u"CanCreateItem" || name == u"CanRenameItem" ||
        name == u"CanDeleteItem") {
        value = libqz::qzBoolValue(true);
        return true;
    }
    if (name == u"NameInFolder" || name == u"NameForParseInFolder") {
        const bool display = name == u"NameInFolder";
        auto item = libqz::qzAdopt(TwkFsFolderItem::Make(path_));
        if (!item) return false;
        TwkFsFolderItem::ReadItem(nullptr, item.get(), display ? TwkFsFolderItem::kGroupDisplayName : TwkFsFolderItem::kGroupName);
        return item->GetInfo(display ? u"File.DisplayName" : u"File.Name", value);
    }
    if (name == u"NameForParse" || name == u"NameForAddress") {
        value = libqz::qzWideValue(path_);
        return true;
    }
    if (name == u"Address") {
        value = libqz::qzWideValue(GetAddress());
        return true;
    }
    if (name == u"ParentAddress") {
        std::u16string parent;
        if (!ParentPath(path_, parent)) return false;
        value = libqz::qzWideValue(util::MakeAddress(u"fs", parent));
        return true;
    }
    return false;
}

bool TwkFsFolder::GetAddressParts(TwkAddressParts& parts)
{
    // "/" first, then one step per component: ("/", fs:/), ("data", fs:/data), ...
    std::u16string sofar = u"/";
    parts.emplace_back(u"/", util::MakeAddress(u"fs", sofar));
    size_t pos = 1;
    while (pos < path_.size()) {
        size_t end = path_.find(u'/', pos);
        if (end == std::u16string::npos) end = path_.size();
        if (end > pos) {
            const std::u16string component = path_.substr(pos, end - pos);
            if (sofar.back() != u'/') sofar += u'/';
            sofar += component;
            parts.emplace_back(component, util::MakeAddress(u"fs", sofar));
        }
        pos = end + 1;
    }
    return true;
}

// ---- copy and move

HRESULT TwkFsFolder::Transfer(HRESULT& result, const std::u16string& source, const std::u16string& targetName,
                              uint32_t conflictFlags, bool move)
{
    const std::string from = platform::Utf16ToUtf8(source);
    // What is looked at here is handed on, so that the copy does not look again.
    platform::CopySeen seen;
    if (source.empty() || !platform::SeeSource(from, seen)) return result = TWK_E_NO_SUCH_INFO;
    std::string target;
    if (!SubPath(targetName, target)) {
        LogMsg(u"error:TwkFsFolder.%s: refused target name[%s]", std::u16string(move ? u"MoveTo" : u"CopyTo"), targetName);
        return result = E_FAIL;
    }
    uint32_t extra = 0;
    std::u16string destination = platform::Utf8ToUtf16(target);
    platform::PathStatus st;
    if (!platform::EntryStatusOf(target, st)) {
        // Missing from a folder the sub-path check found real (a plain name's folder is this one,
        // which may itself be missing and is then made by the copy).
        seen.destinationAbsent = errno == ENOENT && targetName.find(u'/') != std::u16string::npos;
    } else {
        const uint32_t rule = ResolveConflictFlags(conflictFlags);
        if (rule == TWK_CONFLICT_ASK) return result = TWK_E_EXISTS;
        if (rule == TWK_CONFLICT_SKIP) return result = S_OK;
        if (rule == TWK_CONFLICT_RENAME) extra = platform::FOF_RENAMEONCOLLISION;
        // Overwriting a folder merges into it: the engine takes an existing folder as the place to
        // copy into, so the folder of this one is the destination when the names agree.
        if (rule == TWK_CONFLICT_OVERWRITE && st.IsDirectory()) {
            std::string trimmed = from;
            while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
            const std::string sourceName = trimmed.substr(trimmed.rfind('/') + 1);
            const std::string targetLeaf = target.substr(target.rfind('/') + 1);
            if (sourceName != targetLeaf) return result = E_FAIL;
            destination = platform::Utf8ToUtf16(target.substr(0, std::max<size_t>(target.rfind('/'), 1)));
        }
    }
    result = move ? file_util::Move(source, destination, extra, &seen) : file_util::Copy(source, destination, extra, &seen);
    return result;
}

HRESULT TwkFsFolder::CopyTo(HRESULT& result, const std::u16string& source, const std::u16string& targetName,
                            uint32_t conflictFlags)
{
    return Transfer(result, source, targetName, conflictFlags, false);
}

HRESULT TwkFsFolder::MoveTo(HRESULT& result, const std::u16string& source, const std::u16string& targetName,
                            uint32_t conflictFlags)
{
    return Transfer(result, source, targetName, conflictFlags, true);
}

// ---- create, rename, delete

HRESULT TwkFsFolder::CreateItem(HRESULT& result, const std::u16string& name, const TwkCreateItemArgs& args)
{
    std::string target;
    if (!SubPath(name, target)) {
        LogMsg(u"error:TwkFsFolder.CreateItem: refused name[%s]", name);
        return result = E_FAIL;
    }
    file_util::CreateOptions options;
    options.folder = (args.flags & TwkCreateItemArgs::kDirectory) != 0;
    options.fromTemplate = !options.folder && (args.flags & TwkCreateItemArgs::kCopyTemplate);
    options.fill = (args.flags & (TwkCreateItemArgs::kFillByte | TwkCreateItemArgs::kFillRandom)) != 0;
    options.randomFill = !(args.flags & TwkCreateItemArgs::kFillByte) && (args.flags & TwkCreateItemArgs::kFillRandom);
    options.fillByte = args.fillByte;
    options.allowExisting = (args.flags & TwkCreateItemArgs::kAllowExisting) != 0;
    options.setAttributes = (args.flags & TwkCreateItemArgs::kApplyAttributes) != 0;
    options.attributes = args.attributes;
    options.templatePath = args.templatePath;
    options.size = args.Size();
    options.notifyShell = true;
    result = file_util::CreateItem(platform::Utf8ToUtf16(target), options);
    if (FAILED(result) && result != TWK_E_EXISTS && result != E_ABORT) result = E_FAIL;
    return result;
}

void TwkFsFolder::ReloadItem(TwkXItem* item, const std::u16string& newName)
{
    std::string path;
    if (!item || !ChildPath(newName, path)) return;
    ClearItemForReload(item);
    item->SetInfo(u"File.ParseName", libqz::qzWideValue(platform::Utf8ToUtf16(path)));
    void* face = nullptr;
    if (item->QueryInterface(TwkXFsFolderItem::kId, &face) == S_OK && face) {
        const libqz::qzRefPtr<TwkXItem> faceRef(item);  // the reference the face came with
        TwkFsFolderItem::ReadItem(nullptr, item, TwkFsFolderItem::kStandardGroups);
    }
}

void TwkFsFolder::ClearItemForReload(TwkXItem* item)
{
    // The folder's link to the item lives among its values and must outlive the clearing, or the
    // item could never be cut from the folder's events again.
    libqz::qzValue connection;
    const bool connected = item->GetInfo(u"Private.Connection", connection);
    // A file that another program writes is re-read again and again: the user's selection and
    // focus on it must not vanish each time.
    int32_t select = 0, focus = 0;
    const bool selected = item->GetProperty(u"Private.Select", select);
    const bool focused = item->GetProperty(u"Private.Focus", focus);
    item->ClearInfo();
    item->ClearProperty();
    if (connected) item->SetInfo(u"Private.Connection", connection);
    if (selected) item->SetProperty(u"Private.Select", select);
    if (focused) item->SetProperty(u"Private.Focus", focus);
}

HRESULT TwkFsFolder::RenameItem(HRESULT& result, uint32_t itemId, const std::u16string& newName)
{
    auto item = libqz::qzAdopt(GetItemById(itemId));
    if (!item) return result = E_FAIL;
    std::u16string oldPath;
    std::string newPath;
    if (!ItemPath(item.get(), oldPath) || !ChildPath(newName, newPath)) return result = E_FAIL;
    const std::string from = platform::Utf16ToUtf8(oldPath);
    if (!platform::EntryExists(from)) return result = E_FAIL;
    if (platform::EntryExists(newPath)) return result = TWK_E_EXISTS;
    if (auto hook = g_beforeRename.load()) hook(from, newPath);
    // Never replaces: a target made since the test above stays and the rename fails.
    if (!platform::RenameNoReplace(from, newPath)) {
        const int err = errno;
        const uint32_t code = platform::Win32ErrorFromErrno(err);
        LogMsg(u"TwkFsItem.Rename : MoveFile failed. GetLastError[%08X(%s)]", code,
               platform::Utf8ToUtf16(std::strerror(err)));
        return result = err == EEXIST ? TWK_E_EXISTS : E_FAIL;
    }
    ReloadItem(item.get(), newName);
    UpdateItemKey(item.get());
    const bool folder = util::QueryInfoBool(item.get(), u"Private.IsFolder");
    platform::AnnounceChange(folder ? kShcneRenameFolder : platform::SHCNE_RENAMEITEM, from, newPath);
    return result = S_OK;
}

HRESULT TwkFsFolder::DeleteItem(HRESULT& result, uint32_t itemId, uint32_t deleteFlags)
{
    auto item = libqz::qzAdopt(GetItemById(itemId));
    if (!item) return result = E_FAIL;
    std::u16string path;
    const bool havePath = ItemPath(item.get(), path);
    item.Reset();
    if (!havePath) return result = E_FAIL;

    if (deleteFlags & TWK_DELETE_ERASE_MASK) return DeleteTree(result, path, deleteFlags);

    const std::string bytes = platform::Utf16ToUtf8(path);
    platform::PathStatus st;
    if (!platform::EntryStatusOf(bytes, st)) return result = E_FAIL;
    bool ok;
    if (deleteFlags & TWK_DELETE_RECYCLE) {
        // A file that cannot go to the Trash stays: never deleted for good instead.
        ok = platform::shell::MoveToTrash(bytes);
    } else {
        ok = platform::RemoveEntry(bytes);
    }
    if (!ok) {
        const int err = errno;
        LogMsg(u"TwkFsFolder[%08X].Delete(Recycle) failed.", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)));
        LogMsg(u"error:TwkFsFolder.DeleteItem: path[%s] %s", path, platform::Utf8ToUtf16(std::strerror(err)));
        return result = E_FAIL;
    }
    platform::AnnounceChange(st.IsDirectory() ? platform::SHCNE_RMDIR : platform::SHCNE_DELETE, bytes);
    return result = S_OK;
}

HRESULT TwkFsFolder::DeleteTree(HRESULT& result, const std::u16string& path, uint32_t mode)
{
    const std::string bytes = platform::Utf16ToUtf8(path);
    platform::PathStatus st;
    // Classified without following a link: a link to a folder is removed as a link.
    if (!platform::EntryStatusOf(bytes, st)) return result = E_FAIL;
    if (!st.IsDirectory()) return DeleteFile(result, path, mode);
    platform::DirReader dir;
    if (!dir.Open(bytes)) return result = E_FAIL;
    result = S_OK;
    while (const char* n = dir.Next()) {
        const std::string child = bytes + "/" + n;
        platform::PathStatus cst;
        if (!platform::EntryStatusOf(child, cst) || (cst.IsDirectory() && cst.device != st.device)) {
            // Gone meanwhile, or another file system mounted here: the walk stops.
            result = E_FAIL;
            break;
        }
        const std::u16string child16 = platform::Utf8ToUtf16(child);
        if (cst.IsDirectory()) DeleteTree(result, child16, mode);
        else DeleteFile(result, child16, mode);
        if (FAILED(result)) break;
    }
    if (SUCCEEDED(result) && dir.Error() != 0) result = E_FAIL;
    dir.Close();
    if (FAILED(result)) return result;
    if (!platform::RemoveEmptyFolder(bytes)) return result = E_FAIL;
    platform::AnnounceChange(platform::SHCNE_RMDIR, bytes);
    return result = S_OK;
}

HRESULT TwkFsFolder::DeleteFile(HRESULT& result, const std::u16string& path, uint32_t mode,
                                const std::function<bool()>& cancelled)
{
    const uint32_t erase = SelectEraseMode(mode);
    if (erase == 0) return result = E_FAIL;
    const std::string bytes = platform::Utf16ToUtf8(path);
    platform::PathStatus st;
    if (!platform::EntryStatusOf(bytes, st)) return result = E_FAIL;
    bool ok = true;
    if (st.IsLink()) {
        // A link holds no data of its own: it goes as itself, its target untouched.
        ok = libqz::qzRenameAndDeleteFile(path);
    } else if (erase == TWK_DELETE_ERASE_3PASS) {
        ok = libqz::qzWipeFile3Pass(path, cancelled);
    } else if (erase == TWK_DELETE_ERASE_7PASS) {
        ok = libqz::qzWipeFile7Pass(path, cancelled);
    } else {
        if (erase == TWK_DELETE_ERASE_ZERO) ok = libqz::qzOverwriteFile(path, 0x00, cancelled);
        else if (erase == TWK_DELETE_ERASE_FF) ok = libqz::qzOverwriteFile(path, 0xFF, cancelled);
        else ok = libqz::qzOverwriteFileRandom(nullptr, path, cancelled);
        ok = ok && libqz::qzRenameAndDeleteFile(path);
    }
    if (!ok) {
        const int err = errno;  // the reason, for the caller
        LogMsg(u"error:TwkFsFolder.DeleteFile: path[%s] failed.", path);
        errno = err;
        return result = E_FAIL;
    }
    return result = S_OK;
}

}  // namespace twk
