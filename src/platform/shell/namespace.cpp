/*
 * Translates between item-id lists, file-system paths and shown names, and lists what a folder
 * holds. Locate parses a list into root, mount and names, and nearly everything starts from it;
 * PathOf then gives the path, and ListFromPath goes the other way. A Folder appends relative ids
 * to its own absolute list and uses the same free functions, so answers come from the disk at the
 * time of the call. Malformed lists give E_INVALIDARG, while a well-formed list whose entry is
 * gone gives the file-not-found code.
 */
#include "platform/shell/namespace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/fs/path_kind.h"
#include "platform/shell/drives.h"
#include "platform/shell/trash.h"
#include "platform/shell/xdg.h"
#include "platform/text/utf.h"

namespace platform::shell {

namespace {

const HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

std::string_view AsChars(const ClassId& id) { return {reinterpret_cast<const char*>(id.data()), id.size()}; }

// Lists under these two roots carry a mount root id before any name; Trash and Home go straight to
// names.
bool RootHasMount(VirtualRoot r) { return r == VirtualRoot::Computer || r == VirtualRoot::Network; }

std::string JoinPath(std::string base, const std::vector<std::string>& names)
{
    for (const std::string& n : names) {
        // Adds a slash only where one is missing: "/" and "home" give "/home", not "//home". With
        // no names the base comes back unchanged.
        if (base.empty() || base.back() != '/') base.push_back('/');
        base += n;
    }
    return base;
}

// Lexically normalised components of an absolute path ("." dropped, ".." pops).
std::optional<std::vector<std::string>> Components(std::string_view path)
{
    // Works on the text alone: "/a/./b/../c" gives a and c, and ".." at the top stays there. A
    // ".." after a symbolic link drops the link's name instead of going to the parent of its
    // target.
    if (path.empty() || path[0] != '/') return std::nullopt;
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos < path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(pos, end - pos);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            // A longer name could not pass the id validation later.
            if (part.size() > kMaxNameBytes) return std::nullopt;
            parts.emplace_back(part);
        }
        pos = end + 1;
    }
    return parts;
}

bool Exists(const std::string& path)
{
    struct stat st {};
    // lstat does not follow links, so a link whose target is gone still exists as an entry.
    return ::lstat(path.c_str(), &st) == 0;
}

std::string NameId(const std::string& fullPath, const std::string& name)
{
    // The kind is read from the disk, so the entry should exist when its id is made.
    return MakeId(IsFolder(fullPath) ? IdKind::Directory : IdKind::File, name);
}

// The path where the names of a location start (home, the trash files folder, the mount).
std::optional<std::string> NameBase(const Location& loc)
{
    // The desktop has no root and thus no single base path.
    if (!loc.root) return std::nullopt;
    switch (*loc.root) {
    case VirtualRoot::Home: return HomeDir();
    // Trashed items lie in the "files" folder of the trash directory, so names count from there.
    case VirtualRoot::Trash: return HomeTrashDir() + "/files";
    case VirtualRoot::Computer:
    case VirtualRoot::Network:
        if (loc.mount.empty()) return std::nullopt;
        return loc.mount;
    }
    return std::nullopt;
}

constexpr uint32_t kFileSystemItem =
    SFGAO_FILESYSTEM | SFGAO_CANCOPY | SFGAO_CANMOVE | SFGAO_CANLINK | SFGAO_CANRENAME | SFGAO_CANDELETE;

// The status of `name` in the folder open as dirFd, the entry itself (a link is not followed); for
// a link also whether it leads to a folder. False when the entry is gone.
bool StatEntryAt(int dirFd, const char* name, struct statx& sx, bool& isFolder)
{
    // AT_NO_AUTOMOUNT keeps a mere listing from triggering mounts, and the mask asks only for type
    // and mode. An absolute name makes dirFd irrelevant, which lets AttributesOf use this too.
    if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_MODE, &sx) != 0) return false;
    isFolder = S_ISDIR(sx.stx_mode);
    if (S_ISLNK(sx.stx_mode)) {
        // A link to a folder is browsed like one: only links pay a second look-up.
        struct stat target {};
        // Flags of 0 follow the link; a dangling one fails here and stays a plain item that is no
        // folder.
        isFolder = ::fstatat(dirFd, name, &target, 0) == 0 && S_ISDIR(target.st_mode);
    }
    return true;
}

// The attributes of a file-system item from its one status.
uint32_t FileSystemAttributes(const struct statx& sx, bool isFolder, std::string_view name)
{
    uint32_t a = kFileSystemItem;
    if (S_ISLNK(sx.stx_mode)) a |= SFGAO_LINK;
    if (isFolder) a |= SFGAO_FOLDER | SFGAO_FILESYSANCESTOR;
    // Taken from the owner's write bit of the entry itself, not from what this process may do; for
    // a link it is the link's own mode.
    if (!(sx.stx_mode & S_IWUSR)) a |= SFGAO_READONLY;
    if (!name.empty() && name[0] == '.') a |= SFGAO_HIDDEN;
    return a;
}

// The kind of a listed entry from the type readdir gives; only links and file systems that give no
// type are asked (following the link).
bool ListedEntryIsFolder(int dirFd, const dirent& e)
{
    // Most entries are settled by d_type without a system call.
    if (e.d_type == DT_DIR) return true;
    if (e.d_type != DT_LNK && e.d_type != DT_UNKNOWN) return false;
    struct stat st {};
    return ::fstatat(dirFd, e.d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

// The path of a file-system location; none for the virtual ones.
std::optional<std::string> PathOf(const Location& loc)
{
    // No base means the desktop, or Computer or Network without a mount.
    const auto base = NameBase(loc);
    if (!base) return std::nullopt;
    // The Trash itself is virtual; what lies in it has a path.
    if (*loc.root == VirtualRoot::Trash && loc.names.empty()) return std::nullopt;
    return JoinPath(*base, loc.names);
}

std::u16string RootDisplayName(VirtualRoot r)
{
    switch (r) {
    case VirtualRoot::Computer: return u"マイ コンピュータ";
    case VirtualRoot::Trash: return u"ごみ箱";
    case VirtualRoot::Network: return u"マイ ネットワーク";
    case VirtualRoot::Home: {
        const std::string home = HomeDir();
        // The last component names the home folder: "/home/me" shows "me". A home of "/" has
        // nothing after the slash and is shown whole.
        const size_t slash = home.rfind('/');
        return Utf8ToUtf16(slash == std::string::npos || slash + 1 == home.size() ? home : home.substr(slash + 1));
    }
    }
    return {};
}

}  // namespace

std::string RootList(VirtualRoot root) { return MakeRootId(root); }

std::optional<Location> Locate(std::string_view list)
{
    const auto ids = SplitIds(list);
    if (!ids) return std::nullopt;
    // For [Computer]["/home"][Directory "a"][File "b"] the result has mount "/home", names a and
    // b, and lastIsFile set.
    Location loc;
    // An empty list is valid and leaves the root unset, which is how the desktop is recognised
    // everywhere below.
    if (ids->empty()) return loc;
    const IdView& first = (*ids)[0];
    if (first.kind != IdKind::VirtualRoot) return std::nullopt;
    // Always finds a root: SplitIds has already refused unknown class ids, so the dereference
    // below holds.
    loc.root = VirtualRootFromClassId(first.payload);
    size_t i = 1;
    // A list of the root alone is valid too and leaves the mount empty.
    if (RootHasMount(*loc.root) && i < ids->size()) {
        if ((*ids)[i].kind != IdKind::MountRoot) return std::nullopt;
        loc.mount = std::string((*ids)[i].payload);
        ++i;
    }
    for (; i < ids->size(); ++i) {
        const IdView& id = (*ids)[i];
        const bool last = i + 1 == ids->size();
        // A File may only stand last, as nothing can lie beneath it. A second virtual root or
        // mount root is refused here as well.
        if (id.kind == IdKind::Directory || (last && id.kind == IdKind::File)) {
            loc.names.emplace_back(id.payload);
            loc.lastIsFile = id.kind == IdKind::File;
        } else {
            return std::nullopt;
        }
    }
    return loc;
}

std::optional<std::string> FileSystemPath(std::string_view list)
{
    const auto loc = Locate(list);
    if (!loc) return std::nullopt;
    return PathOf(*loc);
}

std::optional<std::string> ListFromPath(std::string_view path)
{
    const auto parts = Components(path);
    if (!parts) return std::nullopt;
    const std::string normal = JoinPath("/", *parts);
    // Checked on the normalised path, before the mount table is read.
    if (!Exists(normal)) return std::nullopt;
    std::string mount = MountPointOf(normal, ReadMountTable());
    std::string list = RootList(VirtualRoot::Computer);
    // How many leading components the mount id already covers. For "/home/a/b.txt" on a mount at
    // "/home" this is 1, so only a and b.txt get ids; the mount's own path gets none.
    size_t skip = 0;
    if (mount != "/") {
        const auto mountParts = Components(mount);
        // A mount that is not an absolute path is replaced by "/", and all components then become
        // names.
        if (!mountParts) mount = "/";
        else skip = mountParts->size();
    }
    list += MakeId(IdKind::MountRoot, mount);
    std::string sofar = mount;
    for (size_t i = skip; i < parts->size(); ++i) {
        sofar = JoinPath(sofar, {(*parts)[i]});
        const bool last = i + 1 == parts->size();
        // Only the last component is asked for its kind: the whole path exists, so whatever comes
        // before must be a folder.
        list += last ? NameId(sofar, (*parts)[i]) : MakeId(IdKind::Directory, (*parts)[i]);
    }
    // Keeps to the limit of ValidateFraming; a longer list could be made but not read back.
    if (list.size() > kMaxListBytes) return std::nullopt;
    return list;
}

std::optional<std::u16string> DisplayNameOf(std::string_view list, uint32_t flags)
{
    const auto loc = Locate(list);
    if (!loc) return std::nullopt;
    const bool parsing = (flags & SHGDN_FORPARSING) != 0;
    const bool inFolder = (flags & SHGDN_INFOLDER) != 0;
    // The desktop's parsing name is empty, and ParseDisplayName turns an empty text back into the
    // desktop.
    if (!loc->root) return parsing ? std::u16string() : std::u16string(u"デスクトップ");
    if (loc->names.empty() && loc->mount.empty()) {
        // Home has a real path for its full parsing name; asked relative to its folder it gets the
        // class id form like the other roots.
        if (parsing && *loc->root == VirtualRoot::Home && !inFolder) return Utf8ToUtf16(HomeDir());
        // The desktop's ParseDisplayName reads this "::{...}" form back into the root.
        if (parsing) return u"::" + Utf8ToUtf16(VirtualRootGuidText(*loc->root));
        return RootDisplayName(*loc->root);
    }
    if (loc->names.empty()) return Utf8ToUtf16(loc->mount);  // a mount root is named by its path
    // The path cannot be missing here: names exist, and Locate accepts names under Computer and
    // Network only after a mount.
    if (!inFolder && (parsing || (flags & SHGDN_FORADDRESSBAR))) return Utf8ToUtf16(*FileSystemPath(list));
    if (!parsing && *loc->root == VirtualRoot::Trash && loc->names.size() == 1) {
        // A trashed item is shown by the name it had.
        if (const auto entry = ReadTrashEntry(HomeTrashDir(), loc->names.front())) {
            const std::string& original = entry->originalPath;
            // Without a slash, rfind gives npos, npos + 1 wraps to 0, and the whole text is used.
            return Utf8ToUtf16(original.substr(original.rfind('/') + 1));
        }
    }
    return Utf8ToUtf16(loc->names.back());
}

std::optional<uint32_t> AttributesOf(std::string_view list)
{
    // Malformed and vanished both end as no value; callers that must tell them apart call Locate
    // first.
    const auto loc = Locate(list);
    if (!loc) return std::nullopt;
    const auto path = PathOf(*loc);
    // Places without a path are taken as folders with subfolders, without any look at their
    // content.
    if (!path) return SFGAO_FOLDER | SFGAO_HASSUBFOLDER | (loc->root ? 0u : SFGAO_FILESYSANCESTOR);
    struct statx sx {};
    bool isFolder = false;
    if (!StatEntryAt(AT_FDCWD, path->c_str(), sx, isFolder)) return std::nullopt;
    // The top of a location passes no name, so it is never marked hidden, even when its path has a
    // dot name.
    uint32_t a = FileSystemAttributes(sx, isFolder, loc->names.empty() ? std::string_view() : loc->names.back());
    // The drive type is looked up only for the top of a location, not for each item below it.
    if (loc->names.empty() && GetDriveType(*path) == DRIVE_REMOVABLE) a |= SFGAO_REMOVABLE;
    return a;
}

// The empty list is the desktop, the start of the namespace.
std::shared_ptr<const Folder> Folder::Desktop() { return std::make_shared<const Folder>(std::string()); }

HRESULT Folder::BindToObject(std::string_view relative, std::shared_ptr<const Folder>& out) const
{
    // Lists are kept without terminators, so joining the bytes gives a valid absolute list.
    std::string list = list_ + std::string(relative);
    if (!Locate(list)) return E_INVALIDARG;
    const auto attrs = AttributesOf(list);
    if (!attrs) return kNotFound;
    // The entry exists but is no folder, so there is nothing to bind to.
    if (!(*attrs & SFGAO_FOLDER)) return E_FAIL;
    // Set only on success; the failures above leave the caller's pointer as it was.
    out = std::make_shared<const Folder>(std::move(list));
    return S_OK;
}

HRESULT Folder::GetDisplayNameOf(std::string_view relative, uint32_t flags, std::u16string& out) const
{
    // An empty relative list names this folder itself.
    const auto name = DisplayNameOf(list_ + std::string(relative), flags);
    if (!name) return E_INVALIDARG;
    out = *name;
    return S_OK;
}

HRESULT Folder::GetAttributesOf(std::string_view relative, uint32_t& attributes) const
{
    const std::string list = list_ + std::string(relative);
    if (!Locate(list)) return E_INVALIDARG;
    const auto attrs = AttributesOf(list);
    if (!attrs) return kNotFound;
    attributes = *attrs;
    return S_OK;
}

HRESULT Folder::ParseDisplayName(std::u16string_view name, std::string& relative) const
{
    // The meaning of the text depends on where the folder lies: the desktop takes roots and
    // absolute paths, Computer without a mount takes absolute paths, and a folder with a path
    // takes relative ones. The output is written only on success.
    const auto loc = Locate(list_);
    if (!loc) return E_INVALIDARG;
    const std::string text = Utf16ToUtf8(name);
    if (!loc->root) {
        // The desktop parses "" (itself), "::{class id}" of a virtual root and absolute paths.
        if (text.empty()) {
            relative.clear();
            return S_OK;
        }
        if (text.compare(0, 2, "::") == 0) {
            const auto root = VirtualRootFromGuidText(std::string_view(text).substr(2));
            if (!root) return E_INVALIDARG;
            relative = RootList(*root);
            return S_OK;
        }
        if (text[0] != '/') return E_INVALIDARG;
        const auto list = ListFromPath(text);
        if (!list) return kNotFound;
        relative = *list;
        return S_OK;
    }
    if (*loc->root == VirtualRoot::Computer && loc->mount.empty() && !text.empty() && text[0] == '/') {
        const auto list = ListFromPath(text);
        if (!list) return kNotFound;
        // Drops the 19 bytes of the Computer id (3 of header, 16 of class id), since this folder's
        // list already starts with it; what is left begins with the mount root id.
        relative = list->substr(RootList(VirtualRoot::Computer).size());
        return S_OK;
    }
    // Inside a file-system folder: a relative path, one id per component.
    const auto base = NameBase(*loc);
    // Also reached by Network without a mount, and by Computer without a mount for text that is no
    // absolute path; both lack a base and are refused.
    if (!base || text.empty() || text[0] == '/' || loc->lastIsFile) return E_INVALIDARG;
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('/', pos);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(pos, end - pos);
        // Dot components are refused, not resolved, because a relative list can only lead
        // downwards.
        if (part == "." || part == ".." || part.size() > kMaxNameBytes) return E_INVALIDARG;
        // Repeated and trailing slashes are dropped: "a//b/" gives a and b.
        if (!part.empty()) parts.push_back(std::move(part));
        pos = end + 1;
    }
    if (parts.empty()) return E_INVALIDARG;
    std::string rel;
    std::string sofar = JoinPath(*base, loc->names);
    for (size_t i = 0; i < parts.size(); ++i) {
        sofar = JoinPath(sofar, {parts[i]});
        // Checked level by level, so NameId below asks only about entries that were just found.
        if (!Exists(sofar)) return kNotFound;
        rel += i + 1 == parts.size() ? NameId(sofar, parts[i]) : MakeId(IdKind::Directory, parts[i]);
    }
    relative = std::move(rel);
    return S_OK;
}

HRESULT Folder::EnumObjects(std::vector<std::string>& children) const
{
    return EnumObjects(children, nullptr);
}

HRESULT Folder::EnumObjects(std::vector<std::string>& children, std::vector<uint32_t>* attributes) const
{
    const auto loc = Locate(list_);
    if (!loc) return E_INVALIDARG;
    // Both outputs are emptied first and filled in step, so attributes[i] belongs to children[i].
    children.clear();
    if (attributes) attributes->clear();
    // The few virtual children are asked one by one.
    const auto virtualAttributes = [&] {
        if (!attributes) return;
        // A child that is gone gets 0 instead of being left out, which keeps the two vectors the
        // same length.
        for (const std::string& child : children) attributes->push_back(AttributesOf(list_ + child).value_or(0));
    };
    if (!loc->root) {
        // Fixed order, so the roots come before the desktop folder's entries.
        for (VirtualRoot r : {VirtualRoot::Home, VirtualRoot::Computer, VirtualRoot::Network, VirtualRoot::Trash})
            children.push_back(RootList(r));
        // Then what lies in the desktop folder, each entry by its own list.
        if (const auto desktop = UserDirPath(UserDir::Desktop)) {
            std::vector<std::string> names;
            if (DIR* d = ::opendir(desktop->c_str())) {
                while (const dirent* e = ::readdir(d)) {
                    const char* n = e->d_name;
                    // Skips only "." and ".."; hidden names are kept and marked by their
                    // attributes.
                    if (!(n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))) names.emplace_back(n);
                }
                ::closedir(d);
            }
            std::sort(names.begin(), names.end());
            // These lists are absolute, starting at Computer. They still serve as relative ones
            // because the desktop's own list is empty. An entry removed meanwhile gets no list and
            // is left out.
            for (const std::string& n : names)
                if (auto list = ListFromPath(*desktop + "/" + n)) children.push_back(std::move(*list));
        }
        virtualAttributes();
        return S_OK;
    }
    // At this level the children are mount roots, each a single id with the mount's path.
    if (RootHasMount(*loc->root) && loc->mount.empty()) {
        if (*loc->root == VirtualRoot::Computer) {
            for (const Drive& d : ListDrives()) children.push_back(MakeId(IdKind::MountRoot, d.mountPoint));
        } else {
            for (const MountEntry& m : NetworkMounts(ReadMountTable()))
                children.push_back(MakeId(IdKind::MountRoot, m.mountPoint));
        }
        virtualAttributes();
        return S_OK;
    }
    const auto base = NameBase(*loc);
    // A file has no children, and without a base there is no folder to open.
    if (!base || loc->lastIsFile) return E_FAIL;
    const std::string dir = JoinPath(*base, loc->names);
    DIR* d = ::opendir(dir.c_str());
    // A trash folder that cannot be opened, such as one not yet created, counts as an empty Trash.
    if (!d) return *loc->root == VirtualRoot::Trash && loc->names.empty() ? S_OK : kNotFound;
    // Entries are asked relative to the open folder, and at most once each: the kind comes from
    // readdir where it can, the attributes and the kind from one status when attributes are wanted.
    const int fd = ::dirfd(d);
    // Each id travels with its attributes, so the sort below cannot separate them. The descriptor
    // above belongs to the open directory and is valid only until closedir.
    std::vector<std::pair<std::string, uint32_t>> found;
    while (const dirent* e = ::readdir(d)) {
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        bool isFolder = false;
        uint32_t attrs = 0;
        if (attributes) {
            struct statx sx {};
            if (!StatEntryAt(fd, n, sx, isFolder)) continue;  // removed since readdir saw it
            attrs = FileSystemAttributes(sx, isFolder, n);
        } else {
            isFolder = ListedEntryIsFolder(fd, *e);
        }
        found.emplace_back(MakeId(isFolder ? IdKind::Directory : IdKind::File, n), attrs);
    }
    ::closedir(d);
    // Compares the id bytes, which begin with the low byte of the size, so the order is repeatable
    // but not alphabetical: "b" (size 4) comes before "aa" (size 5). At equal size, folders (kind
    // 3) precede files (kind 4).
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    children.reserve(found.size());
    if (attributes) attributes->reserve(found.size());
    for (auto& [id, attrs] : found) {
        children.push_back(std::move(id));
        if (attributes) attributes->push_back(attrs);
    }
    return S_OK;
}

HRESULT GetSpecialFolderLocation(int csidl, std::string& list)
{
    // The desktop and the virtual roots have no path to go through and are answered directly. The
    // others become canonical lists, so the profile folder comes back below Computer, not as the
    // Home root.
    switch (csidl) {
    case CSIDL_DESKTOP: list.clear(); return S_OK;
    case CSIDL_DRIVES: list = RootList(VirtualRoot::Computer); return S_OK;
    case CSIDL_NETWORK: list = RootList(VirtualRoot::Network); return S_OK;
    case CSIDL_BITBUCKET: list = RootList(VirtualRoot::Trash); return S_OK;
    default: break;
    }
    const auto path = GetSpecialFolderPath(csidl);
    if (!path) return kNotFound;
    const auto made = ListFromPath(*path);
    if (!made) return kNotFound;
    list = *made;
    return S_OK;
}

std::optional<std::string> GetSpecialFolderPath(int csidl)
{
    std::optional<std::string> path;
    // The user folders return at once with whatever UserDirPath gives; the cases that break go on
    // to the folder check at the end.
    switch (csidl) {
    case CSIDL_PERSONAL: return UserDirPath(UserDir::Documents);
    case CSIDL_MYMUSIC: return UserDirPath(UserDir::Music);
    case CSIDL_MYVIDEO: return UserDirPath(UserDir::Videos);
    case CSIDL_MYPICTURES: return UserDirPath(UserDir::Pictures);
    case CSIDL_DESKTOPDIRECTORY: return UserDirPath(UserDir::Desktop);
    case CSIDL_TEMPLATES: return UserDirPath(UserDir::Templates);
    case CSIDL_COMMON_DOCUMENTS: return UserDirPath(UserDir::PublicShare);
    case CSIDL_PROFILE: path = HomeDir(); break;
    case CSIDL_APPDATA: path = ConfigHome(); break;
    case CSIDL_LOCAL_APPDATA: path = DataHome(); break;
    case CSIDL_INTERNET_CACHE: path = CacheHome(); break;
    case CSIDL_FONTS: path = DataHome() + "/fonts"; break;
    default: return std::nullopt;
    }
    // A directory that has not been created, such as a missing fonts folder, gives nothing.
    if (!IsFolder(*path)) return std::nullopt;
    return path;
}

}  // namespace platform::shell
