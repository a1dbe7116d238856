/*
 * Checks the shell namespace: how item lists are made from paths and parsed names, taken apart
 * again, and described by folders. A path becomes a list through ListFromPath or the desktop's
 * ParseDisplayName; Locate splits the list into a virtual root, a mount and names, and
 * FileSystemPath or GetDisplayNameOf leads back to the path. Lists are strings that can be joined,
 * so a child's id appended to its folder's list names the child from the desktop down. The tests
 * create real files below root() and home(), because parsing a path looks at the disk, while
 * Locate accepts well-formed lists of names that were never created.
 */
#include "platform/shell/namespace.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include <sys/stat.h>

#include "platform/shell/trash.h"
#include "platform/shell/xdg.h"
#include "platform/text/utf.h"
#include "shell_env.h"

namespace {

using namespace platform::shell;
namespace fs = std::filesystem;

// The private home matters here: special folders and the desktop's contents are looked up below
// HOME, so with the user's own home the results would differ from machine to machine.
class ShellNamespace : public twk_test::ShellEnvTest {};

TEST_F(ShellNamespace, PathsRoundTripThroughLists)
{
    fs::create_directories(root() / "dir" / "sub");
    std::ofstream(root() / "dir" / "file.txt") << "x";
    std::ofstream(root() / "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt") << "x";
    // The bytes FF and FE never occur in UTF-8. The name still has to survive the trip to UTF-16
    // and back in the loop below, so the conversions must keep bytes that are not text.
    std::ofstream(root() / "bad\xFF\xFEname") << "x";
    const std::string paths[] = {
        (root() / "dir").string(),
        (root() / "dir" / "file.txt").string(),
        (root() / "dir" / "sub").string(),
        (root() / "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt").string(),
        (root() / "bad\xFF\xFEname").string(),
        "/",
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        const auto list = ListFromPath(path);
        ASSERT_TRUE(list);
        EXPECT_EQ(FileSystemPath(*list), path);
        const auto loc = Locate(*list);
        ASSERT_TRUE(loc);
        EXPECT_EQ(loc->root, VirtualRoot::Computer);
        // This holds for "/" as well: a list below Computer names its mount even when no names
        // follow it.
        EXPECT_FALSE(loc->mount.empty());
        // The same item through the desktop's parser and its parsing name.
        std::string parsed;
        ASSERT_EQ(Folder::Desktop()->ParseDisplayName(platform::Utf8ToUtf16(path), parsed), S_OK);
        // Both routes must give the same bytes, since lists are compared as plain strings
        // throughout these tests.
        EXPECT_EQ(parsed, *list);
        std::u16string name;
        ASSERT_EQ(Folder::Desktop()->GetDisplayNameOf(parsed, SHGDN_FORPARSING, name), S_OK);
        EXPECT_EQ(platform::Utf16ToUtf8(name), path);
    }
    // Files and folders get their kinds; "." and ".." are resolved by text.
    const auto file = Locate(*ListFromPath((root() / "dir" / "." / "sub" / ".." / "file.txt").string()));
    ASSERT_TRUE(file);
    // The path was root/dir/./sub/../file.txt; "." drops out and ".." takes "sub" with it, which
    // leaves dir/file.txt.
    EXPECT_TRUE(file->lastIsFile);
    EXPECT_EQ(file->names.back(), "file.txt");
    // A path gets a list only if something exists there, since the kind of its last id depends on
    // what is found.
    EXPECT_FALSE(ListFromPath((root() / "missing").string()));
    EXPECT_FALSE(ListFromPath("relative/path"));
}

TEST_F(ShellNamespace, MountRootsAreTheDeepestMountPoint)
{
    // /proc is mounted on every Linux system this runs on.
    const auto loc = Locate(*ListFromPath("/proc/self"));
    ASSERT_TRUE(loc);
    EXPECT_EQ(loc->mount, "/proc");
    // Only the part below the mount point is kept as names, so "/proc/self" splits into "/proc"
    // and "self". The link "self" stays as written and is not replaced by the process folder it
    // points to.
    EXPECT_EQ(loc->names, std::vector<std::string>{"self"});
    const auto rootLoc = Locate(*ListFromPath("/proc"));
    EXPECT_EQ(rootLoc->mount, "/proc");
    // The mount point itself has nothing below it to name; "proc" must not also appear as a name
    // under the mount "/".
    EXPECT_TRUE(rootLoc->names.empty());
    EXPECT_EQ(FileSystemPath(*ListFromPath("/proc")), "/proc");
}

TEST_F(ShellNamespace, VirtualRootsParseAndName)
{
    const auto desktop = Folder::Desktop();
    // Home is left out because it does stand for a path, and the loop ends by expecting none. It
    // is checked separately below.
    for (VirtualRoot r : {VirtualRoot::Computer, VirtualRoot::Trash, VirtualRoot::Network}) {
        std::u16string parsing;
        ASSERT_EQ(desktop->GetDisplayNameOf(RootList(r), SHGDN_FORPARSING, parsing), S_OK);
        EXPECT_EQ(parsing.substr(0, 3), u"::{");
        std::string list;
        ASSERT_EQ(desktop->ParseDisplayName(parsing, list), S_OK);
        EXPECT_EQ(list, RootList(r));
        EXPECT_FALSE(FileSystemPath(list));
    }
    std::u16string name;
    desktop->GetDisplayNameOf("", SHGDN_NORMAL, name);
    EXPECT_EQ(name, u"デスクトップ");
    desktop->GetDisplayNameOf(RootList(VirtualRoot::Trash), SHGDN_NORMAL, name);
    EXPECT_EQ(name, u"ごみ箱");
    // The home root is the home folder and below it lie its files.
    EXPECT_EQ(FileSystemPath(RootList(VirtualRoot::Home)), home().string());
    fs::create_directories(home() / "Docs");
    std::shared_ptr<const Folder> homeFolder;
    ASSERT_EQ(desktop->BindToObject(RootList(VirtualRoot::Home), homeFolder), S_OK);
    std::string rel;
    ASSERT_EQ(homeFolder->ParseDisplayName(u"Docs", rel), S_OK);
    // ParseDisplayName answers relative to the folder it is called on, so the folder's own list
    // has to go in front before the result can be used from the desktop.
    EXPECT_EQ(FileSystemPath(homeFolder->List() + rel), (home() / "Docs").string());
    std::string empty;
    ASSERT_EQ(desktop->ParseDisplayName(u"", empty), S_OK);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(desktop->ParseDisplayName(u"::{00000000-0000-0000-0000-000000000000}", empty), E_INVALIDARG);
}

TEST_F(ShellNamespace, FoldersBindParseAndEnumerate)
{
    fs::create_directories(root() / "a" / "b");
    std::ofstream(root() / "a" / "f.txt") << "x";
    std::ofstream(root() / "a" / ".hidden") << "x";
    std::shared_ptr<const Folder> folder;
    ASSERT_EQ(Folder::Desktop()->BindToObject(*ListFromPath((root() / "a").string()), folder), S_OK);

    std::vector<std::string> children;
    ASSERT_EQ(folder->EnumObjects(children), S_OK);
    // Hidden entries are listed too; leaving them out is up to the caller, who can tell them by
    // SFGAO_HIDDEN.
    ASSERT_EQ(children.size(), 3u);
    std::vector<std::string> names;
    for (const auto& c : children) {
        std::u16string n;
        ASSERT_EQ(folder->GetDisplayNameOf(c, SHGDN_NORMAL, n), S_OK);
        names.push_back(platform::Utf16ToUtf8(n));
    }
    // Sorted so that the comparison does not depend on the order in which the folder lists its
    // children.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "b", "f.txt"}));

    std::string rel;
    ASSERT_EQ(folder->ParseDisplayName(u"b", rel), S_OK);
    uint32_t attrs = 0;
    ASSERT_EQ(folder->GetAttributesOf(rel, attrs), S_OK);
    EXPECT_TRUE(attrs & SFGAO_FOLDER);
    EXPECT_TRUE(attrs & SFGAO_FILESYSTEM);
    ASSERT_EQ(folder->ParseDisplayName(u".hidden", rel), S_OK);
    ASSERT_EQ(folder->GetAttributesOf(rel, attrs), S_OK);
    EXPECT_TRUE(attrs & SFGAO_HIDDEN);
    EXPECT_FALSE(attrs & SFGAO_FOLDER);
    std::shared_ptr<const Folder> notFolder;
    // Here rel is the file ".hidden". Its list is well formed but names no folder, so the result
    // is E_FAIL and not the E_INVALIDARG given for a malformed list.
    EXPECT_EQ(folder->BindToObject(rel, notFolder), E_FAIL);
    EXPECT_EQ(folder->ParseDisplayName(u"missing", rel), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    // "../a" would lead back to this same existing folder, so it is refused for its form and not
    // because nothing is there.
    EXPECT_EQ(folder->ParseDisplayName(u"../a", rel), E_INVALIDARG);

    std::vector<std::string> roots;
    ASSERT_EQ(Folder::Desktop()->EnumObjects(roots), S_OK);
    // Just the four places appear, because this home has no Desktop folder whose contents would
    // follow them.
    EXPECT_EQ(roots, (std::vector<std::string>{RootList(VirtualRoot::Home), RootList(VirtualRoot::Computer),
                                               RootList(VirtualRoot::Network), RootList(VirtualRoot::Trash)}));
}

TEST_F(ShellNamespace, ListingWithAttributesAgreesWithAskingEachChild)
{
    // Every kind of entry a listing meets; the one-pass listing must give the kinds and attributes
    // that the plain listing and a look-up per child give.
    const fs::path d = root() / "kinds";
    fs::create_directories(d / "dir");
    fs::create_directories(d / ".hiddendir");
    std::ofstream(d / "file.txt") << "x";
    std::ofstream(d / "readonly.txt") << "x";
    fs::permissions(d / "readonly.txt", fs::perms::owner_write, fs::perm_options::remove);
    fs::create_directory_symlink(d / "dir", d / "link-to-dir");
    fs::create_symlink(d / "file.txt", d / "link-to-file");
    fs::create_symlink(d / "missing", d / "dangling");
    // A fifo is neither a regular file nor a folder. Opening one for reading normally waits for a
    // writer, so kinds and attributes have to be found without opening the entry.
    ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0600), 0);
    std::shared_ptr<const Folder> folder;
    ASSERT_EQ(Folder::Desktop()->BindToObject(*ListFromPath(d.string()), folder), S_OK);

    std::vector<std::string> plain, listed;
    std::vector<uint32_t> attrs;
    ASSERT_EQ(folder->EnumObjects(plain), S_OK);
    ASSERT_EQ(folder->EnumObjects(listed, &attrs), S_OK);
    // The order must match as well as the contents, because attrs is matched to the children by
    // index.
    ASSERT_EQ(listed, plain);
    ASSERT_EQ(attrs.size(), listed.size());
    std::map<std::string, uint32_t> byName;
    for (size_t i = 0; i < listed.size(); ++i) {
        uint32_t one = 0;
        ASSERT_EQ(folder->GetAttributesOf(listed[i], one), S_OK);
        EXPECT_EQ(attrs[i], one) << i;
        std::u16string name;
        ASSERT_EQ(folder->GetDisplayNameOf(listed[i], SHGDN_NORMAL, name), S_OK);
        byName[platform::Utf16ToUtf8(name)] = attrs[i];
        // The id's kind says folder exactly when the attributes do.
        EXPECT_EQ(Locate(folder->List() + listed[i])->lastIsFile, !(attrs[i] & SFGAO_FOLDER)) << i;
    }
    // One for each entry made above. Two children with the same display name would share a key and
    // make the count fall short.
    ASSERT_EQ(byName.size(), 8u);
    // The checks below mask the attributes with the bits they are about, so other bits may be set
    // without failing them. A folder must carry both of these.
    const uint32_t folderBits = SFGAO_FOLDER | SFGAO_FILESYSANCESTOR;
    EXPECT_EQ(byName["dir"] & (folderBits | SFGAO_LINK | SFGAO_HIDDEN), folderBits);
    EXPECT_EQ(byName[".hiddendir"] & (folderBits | SFGAO_HIDDEN), folderBits | SFGAO_HIDDEN);
    EXPECT_EQ(byName["file.txt"] & (SFGAO_FOLDER | SFGAO_READONLY | SFGAO_LINK), 0u);
    EXPECT_TRUE(byName["readonly.txt"] & SFGAO_READONLY);
    // A link to a folder counts as a folder and a link at once, so it can be entered like the
    // folder it points to.
    EXPECT_EQ(byName["link-to-dir"] & (folderBits | SFGAO_LINK), folderBits | SFGAO_LINK);
    EXPECT_EQ(byName["link-to-file"] & (SFGAO_FOLDER | SFGAO_LINK), SFGAO_LINK);
    // With no target to ask, a dangling link is treated like a link to a file: it is listed, but
    // it is not a folder.
    EXPECT_EQ(byName["dangling"] & (SFGAO_FOLDER | SFGAO_LINK), SFGAO_LINK);
    EXPECT_EQ(byName["fifo"] & SFGAO_FOLDER, 0u);
    for (const auto& [name, a] : byName) EXPECT_TRUE(a & SFGAO_FILESYSTEM) << name;

    // The virtual levels give their attributes too.
    std::vector<std::string> roots;
    std::vector<uint32_t> rootAttrs;
    ASSERT_EQ(Folder::Desktop()->EnumObjects(roots, &rootAttrs), S_OK);
    ASSERT_EQ(rootAttrs.size(), roots.size());
    for (size_t i = 0; i < roots.size(); ++i) EXPECT_EQ(rootAttrs[i], AttributesOf(roots[i]).value_or(0)) << i;
}

TEST_F(ShellNamespace, StructureIsCheckedOnEveryUse)
{
    const std::string computer = RootList(VirtualRoot::Computer);
    const std::string home = RootList(VirtualRoot::Home);
    // MakeId only builds an id; neither "d" nor "f" exists on disk. The cases below therefore test
    // the order of the ids alone.
    const std::string mount = MakeId(IdKind::MountRoot, "/");
    const std::string dir = MakeId(IdKind::Directory, "d");
    const std::string file = MakeId(IdKind::File, "f");
    // The valid lists show the rule: a root comes first, then under Computer exactly one mount,
    // then directories, with a file only at the end. Home takes names directly and has no mount,
    // so computer + mount + dir + file and home + dir + file both pass, while computer + dir
    // fails.
    const struct {
        const char* what;
        std::string list;
        bool valid;
    } cases[] = {
        {"desktop", "", true},
        {"path", computer + mount + dir + file, true},
        {"home file", home + dir + file, true},
        {"names without mount", computer + dir, false},
        {"mount under home", home + mount, false},
        {"file in the middle", computer + mount + file + dir, false},
        {"root in the middle", computer + mount + home, false},
        {"starts with a name", dir, false},
        {"two mounts", computer + mount + mount, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Locate(c.list).has_value(), c.valid);
    }
    std::shared_ptr<const Folder> out;
    // Binding makes the same check itself, so a list that never went through Locate is still
    // refused.
    EXPECT_EQ(Folder::Desktop()->BindToObject(computer + dir, out), E_INVALIDARG);
}

TEST_F(ShellNamespace, SpecialFoldersFollowUserDirs)
{
    const HRESULT notFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    std::string list;
    // Nothing configured and no default folders: not found; virtual ones always exist.
    EXPECT_EQ(GetSpecialFolderLocation(CSIDL_PERSONAL, list), notFound);
    EXPECT_EQ(GetSpecialFolderLocation(CSIDL_MYPICTURES, list), notFound);
    EXPECT_EQ(GetSpecialFolderLocation(6 /* favorites */, list), notFound);
    EXPECT_EQ(GetSpecialFolderLocation(9 /* send to */, list), notFound);
    ASSERT_EQ(GetSpecialFolderLocation(CSIDL_DRIVES, list), S_OK);
    EXPECT_EQ(list, RootList(VirtualRoot::Computer));
    ASSERT_EQ(GetSpecialFolderLocation(CSIDL_DESKTOP, list), S_OK);
    // The desktop is the empty list, the starting point that other lists are relative to.
    EXPECT_TRUE(list.empty());
    ASSERT_EQ(GetSpecialFolderLocation(CSIDL_PROFILE, list), S_OK);
    EXPECT_EQ(FileSystemPath(list), home().string());

    // The English defaults count when they exist.
    fs::create_directories(home() / "Music");
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_MYMUSIC), (home() / "Music").string());

    // Configured (localised) folders win; "$HOME" alone disables one.
    fs::create_directories(home() / "\xE3\x83\x89\xE3\x82\xAD\xE3\x83\xA5\xE3\x83\xA1\xE3\x83\xB3\xE3\x83\x88");
    fs::create_directories(root() / "pics");
    WriteUserDirs(
        "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/\xE3\x83\x89\xE3\x82\xAD\xE3\x83\xA5\xE3\x83\xA1\xE3\x83\xB3\xE3\x83\x88\"\n"
        "XDG_PICTURES_DIR=\"" +
        (root() / "pics").string() + "\"\nXDG_MUSIC_DIR=\"$HOME/\"\n");
    ASSERT_EQ(GetSpecialFolderLocation(CSIDL_PERSONAL, list), S_OK);
    std::u16string name;
    ASSERT_TRUE(DisplayNameOf(list, SHGDN_NORMAL));
    EXPECT_EQ(*DisplayNameOf(list, SHGDN_NORMAL), u"ドキュメント");
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_MYPICTURES), (root() / "pics").string());
    // The Music folder still exists and was found a moment ago, so the entry in the configuration
    // outweighs the default.
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_MYMUSIC), std::nullopt);

    // XDG_CONFIG_HOME moves the configuration.
    fs::create_directories(root() / "cfg");
    env_.Set("XDG_CONFIG_HOME", (root() / "cfg").string());
    // The new folder holds no user-dirs.dirs and the old one is no longer read. With no default
    // pictures folder in this home either, nothing is left to find.
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_MYPICTURES), std::nullopt);
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_APPDATA), (root() / "cfg").string());
}

TEST_F(ShellNamespace, TheDesktopHoldsItsPlacesThenItsDirectoryAndTrashedItemsShowTheirNames)
{
    fs::create_directories(home() / "Desktop" / "dir");
    std::ofstream(home() / "Desktop" / "b.txt") << "x";
    std::vector<std::string> children;
    ASSERT_EQ(Folder::Desktop()->EnumObjects(children), S_OK);
    // The places come first in a fixed order. The directory's entries follow as full lists, equal
    // to what ListFromPath gives, and "b.txt" before "dir" shows that folders are not put first.
    EXPECT_EQ(children, (std::vector<std::string>{RootList(VirtualRoot::Home), RootList(VirtualRoot::Computer),
                                                  RootList(VirtualRoot::Network), RootList(VirtualRoot::Trash),
                                                  *ListFromPath((home() / "Desktop" / "b.txt").string()),
                                                  *ListFromPath((home() / "Desktop" / "dir").string())}));

    // In the Trash an item is shown by the name it had; for the address bar a path is whole.
    fs::create_directories(root() / "w");
    std::ofstream(root() / "w" / "x.txt") << "1";
    std::ofstream(root() / "w2.txt") << "2";
    std::string first, second;
    ASSERT_TRUE(MoveToTrash((root() / "w" / "x.txt").string(), &first));
    // The second file takes the place the first one left, so both are trashed from the same path
    // and the trash has to store them under different names.
    fs::rename(root() / "w2.txt", root() / "w" / "x.txt");
    ASSERT_TRUE(MoveToTrash((root() / "w" / "x.txt").string(), &second));
    ASSERT_NE(first, second);
    for (const std::string& name : {first, second}) {
        const std::string list = RootList(VirtualRoot::Trash) + MakeId(IdKind::File, name);
        EXPECT_EQ(DisplayNameOf(list, SHGDN_NORMAL), u"x.txt");
        // The parsing name leads to the file where it lies now, under its stored name; only that
        // tells the two items apart, as both are shown as "x.txt".
        EXPECT_EQ(DisplayNameOf(list, SHGDN_FORPARSING), platform::Utf8ToUtf16(HomeTrashDir() + "/files/" + name));
    }
    const std::string dirList = *ListFromPath((home() / "Desktop" / "dir").string());
    EXPECT_EQ(DisplayNameOf(dirList, SHGDN_FORADDRESSBAR), platform::Utf8ToUtf16((home() / "Desktop" / "dir").string()));
    // SHGDN_INFOLDER narrows the address bar form from the whole path to the last name. Computer,
    // below, has no path and gives its label instead.
    EXPECT_EQ(DisplayNameOf(dirList, SHGDN_FORADDRESSBAR | SHGDN_INFOLDER), u"dir");
    EXPECT_EQ(DisplayNameOf(RootList(VirtualRoot::Computer), SHGDN_FORADDRESSBAR), u"マイ コンピュータ");

    // The public folder stands for the common documents.
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_COMMON_DOCUMENTS), std::nullopt);
    fs::create_directories(home() / "Public");
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_COMMON_DOCUMENTS), (home() / "Public").string());
}

}  // namespace
