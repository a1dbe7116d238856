// The shell namespace's folders on a private home: the special folders by name, the computer from
// a mount-table fixture, the desktop with its places and its directory, the Trash with delete and
// restore, and malformed lists refused by every factory and by the folder itself.

#include "folder/fs/TwkItemIdListFolder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "folder/fs/TwkFsFolderItem.h"
#include "folder/fs/TwkItemIdListFactories.h"
#include "libqz/qzRefPtr.h"
#include "platform/shell/drives.h"
#include "platform/shell/item_id.h"
#include "platform/shell/namespace.h"
#include "platform/shell/shell_env.h"
#include "platform/shell/trash.h"
#include "platform/text/utf.h"
#include "core/base/TwkCodes.h"
#include "core/items/TwkXFolder.h"
#include "core/tasks/TwkJobBase.h"
#include "core/items/TwkXItem.h"
#include "core/sys/TwkUtil_Address.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
namespace sh = platform::shell;
using libqz::qzAdopt;
using libqz::qzRefPtr;
using twk::TwkItemIdListFolder;

std::u16string W(const std::string& bytes) { return platform::Utf8ToUtf16(bytes); }
std::string N(std::u16string_view text) { return platform::Utf16ToUtf8(text); }

// A property that is missing or is not a wide string reads as "(none)", so a failed lookup shows
// up as a readable mismatch instead of ending the test.
std::u16string Text(twk::TwkXItem* item, const char16_t* name)
{
    libqz::qzValue v;
    return item->GetInfo(name, v) && v.GetKind() == libqz::qzValue::kWideString ? std::u16string(v.WideStringView()) : u"(none)";
}

std::u16string Info(twk::TwkXFolder* folder, const char16_t* name)
{
    libqz::qzValue v;
    return folder->GetInfo(name, v) && v.GetKind() == libqz::qzValue::kWideString ? std::u16string(v.WideStringView()) : u"(none)";
}

std::u16string AddressOfList(const std::string& bytes) { return twk::ItemIdListAddress(bytes); }

// Runs the folder's enumerator on this thread; the held items' values afterwards.
struct Listing {
    int answer = 0;
    std::vector<std::u16string> parseNames, displayNames;
};

// Run is called directly, on this thread, so the folder already holds its items when the loop
// reads them by index. parseNames and displayNames grow together and share their indexes. The
// items stay in the folder afterwards, which is what lets Find and GetItemCount work even where
// the returned listing is dropped.
Listing Enumerate(twk::TwkXFolder* folder)
{
    Listing listing;
    auto job = qzAdopt(folder->CreateItemEnumerator());
    listing.answer = job->Run();
    for (uint32_t i = 0; i < folder->GetItemCount(); ++i) {
        auto item = qzAdopt(folder->GetItemByIndex(i));
        listing.parseNames.push_back(Text(item.get(), u"File.ParseName"));
        listing.displayNames.push_back(Text(item.get(), u"File.DisplayName"));
    }
    return listing;
}

// The held item whose display name is the text, or null.
qzRefPtr<twk::TwkXItem> Find(twk::TwkXFolder* folder, std::u16string_view displayName)
{
    // The first match in index order wins, so the text has to be unique in the folder. The Trash
    // test, with two entries shown as a.txt, looks its items up by path instead.
    for (uint32_t i = 0; i < folder->GetItemCount(); ++i) {
        auto item = qzAdopt(folder->GetItemByIndex(i));
        if (Text(item.get(), u"File.DisplayName") == displayName) return item;
    }
    return nullptr;
}

class ItemIdListFolderTest : public twk_test::ShellEnvTest {
protected:
    qzRefPtr<twk::TwkXFolder> OpenCsidl(const std::u16string& address)
    {
        auto factory = qzAdopt(QZ_NEW(twk::TwkCsidlFolderFactory));
        // CanHandle is expected to accept even the names that Create turns down, since the refused
        // cases run through here too: the prefix decides who handles an address, the name decides
        // whether a folder comes out.
        EXPECT_TRUE(factory->CanHandle(address));
        return qzAdopt(factory->Create(address));
    }
    qzRefPtr<twk::TwkXFolder> OpenList(const std::string& bytes)
    {
        return qzAdopt(static_cast<twk::TwkXFolder*>(TwkItemIdListFolder::Make(AddressOfList(bytes))));
    }
    // Builds the list of a directory below home: the Home root, then one Directory id per name.
    // {"a", "b"} gives home/a/b and an empty vector gives home itself. No terminator is added, and
    // a caller that wants a file at the end appends its File id.
    std::string HomeList(const std::vector<std::string>& names)
    {
        std::string list = sh::RootList(sh::VirtualRoot::Home);
        for (size_t i = 0; i < names.size(); ++i) list += sh::MakeId(sh::IdKind::Directory, names[i]);
        return list;
    }
};

TEST_F(ItemIdListFolderTest, SpecialFoldersOpenByNameAndTakeTheirListsAddress)
{
    fs::create_directories(home() / "Docs");
    // Documents is the one place configured and created here, so CSIDL_PERSONAL and
    // CSIDL_MYDOCUMENTS both lead to Docs, while CSIDL_MYMUSIC, refused below, has no directory to
    // open.
    WriteUserDirs("XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    auto personal = OpenCsidl(u"csidl:CSIDL_PERSONAL");
    auto mine = OpenCsidl(u"csidl:CSIDL_MYDOCUMENTS");
    ASSERT_TRUE(personal && mine);
    EXPECT_EQ(Info(personal.get(), u"NameForParse"), W((home() / "Docs").string()));
    const std::u16string address = Info(personal.get(), u"Address");
    EXPECT_EQ(address, AddressOfList(*sh::ListFromPath((home() / "Docs").string())));
    EXPECT_EQ(Info(mine.get(), u"Address"), address);
    // "itemidlist:" is 11 characters long, so cutting them off leaves the bare Base64 text that
    // FullItemIdList carries.
    EXPECT_EQ(Info(personal.get(), u"FullItemIdList"), address.substr(11));

    // Names are exact and whole; places without a counterpart here, or missing, give nothing.
    for (const char16_t* refused : {u"csidl:csidl_personal", u"csidl:CSIDL_DRIVES:x", u"csidl:CSIDL_PRINTERS",
                                    u"csidl:CSIDL_MYMUSIC", u"csidl:", u"csidl:CSIDL_UNKNOWN"})
        EXPECT_FALSE(OpenCsidl(refused)) << N(refused);
    auto factory = qzAdopt(QZ_NEW(twk::TwkCsidlFolderFactory));
    EXPECT_FALSE(factory->CanHandle(u"fs:/"));
    EXPECT_FALSE(factory->CanHandle(u" csidl:CSIDL_DRIVES"));

    // The item factory ends the name at the next field.
    auto items = qzAdopt(QZ_NEW(twk::TwkCsidlItemFactory));
    // The folder factory refused CSIDL_DRIVES with a trailing ":x" above; the item factory takes
    // the part up to the colon and ignores "more".
    auto item = qzAdopt(items->Create(u"csidl:CSIDL_PERSONAL:more"));
    ASSERT_TRUE(item);
    EXPECT_EQ(Text(item.get(), u"File.ParseName"), W((home() / "Docs").string()));
    EXPECT_EQ(Text(item.get(), u"File.Name"), u"Docs");
    EXPECT_FALSE(qzAdopt(items->Create(u"csidl:CSIDL_NOPE")));
    EXPECT_FALSE(qzAdopt(items->Create(u"csidl:")));
}

TEST_F(ItemIdListFolderTest, TheComputerListsLocalDrivesThenNetworkDrivesOnceEach)
{
    for (const char* d : {"disk", "disk2", "bind", "share", "nfs"}) fs::create_directories(root() / d);
    const std::string r = root().string();
    // clang-format off
    const std::string table =
        "20 1 0:50 / " + r + "/share rw - cifs //server/share rw\n"
        "21 1 0:20 / /proc rw - proc proc rw\n"
        "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "23 22 8:2 / " + r + "/disk rw - ext4 /dev/sda2 rw\n"
        "24 22 8:2 /sub " + r + "/bind rw - ext4 /dev/sda2 rw\n"
        "25 22 0:51 / " + r + "/nfs rw - nfs4 host:/export rw\n"
        "27 22 8:3 / " + r + "/disk2 rw - xfs /dev/sda3 rw\n";
    // clang-format on
    sh::SetMountTableText(table);
    auto folder = OpenCsidl(u"csidl:CSIDL_DRIVES");
    ASSERT_TRUE(folder);
    EXPECT_EQ(Info(folder.get(), u"Address"), AddressOfList(sh::RootList(sh::VirtualRoot::Computer)));
    EXPECT_EQ(Info(folder.get(), u"NameForParse"), u"(none)");  // no path
    const Listing listing = Enumerate(folder.get());
    // The enumeration has read the table by now, so the fixture text is withdrawn before the
    // checks. Left in place, it would also reach tests that run later in this process.
    sh::SetMountTableText(std::nullopt);
    EXPECT_EQ(listing.answer, 0);
    // Local file systems come first and network ones after, both groups in table order: share
    // opens the table yet follows disk2 here. proc is left out as no drive, and bind is left out
    // because it shows /sub of device 8:2, which disk already stands for.
    const std::vector<std::u16string> want = {u"/", W(r + "/disk"), W(r + "/disk2"), W(r + "/share"), W(r + "/nfs")};
    EXPECT_EQ(listing.parseNames, want);
    EXPECT_EQ(listing.displayNames, want);
    // A drive is named by its root and carries its list relative to the computer.
    auto root = Find(folder.get(), u"/");
    ASSERT_TRUE(root);
    EXPECT_EQ(Text(root.get(), u"File.Name"), u"/");
    EXPECT_EQ(Text(root.get(), u"File.ItemIdList"), twk::ItemIdListText(sh::MakeId(sh::IdKind::MountRoot, "/")));
    // Drives are never deleted.
    HRESULT hr = S_OK;
    // The item stands for the real root directory of the machine running the test, so the refusal
    // has to come before anything on disk is touched.
    EXPECT_EQ(folder->DeleteItem(hr, root->GetItemId(), 0), E_FAIL);
    EXPECT_TRUE(fs::exists("/"));
}

TEST_F(ItemIdListFolderTest, TheDesktopListsItsPlacesAndItsDirectoryWithoutHiddenEntries)
{
    fs::create_directories(home() / "Desktop" / "project");
    std::ofstream(home() / "Desktop" / "note.txt") << "x";
    std::ofstream(home() / "Desktop" / ".hidden") << "x";
    auto factory = qzAdopt(QZ_NEW(twk::TwkItemIdListFolderFactory));
    ASSERT_TRUE(factory->CanHandle(u"itemidlist:AAA="));
    auto desktop = qzAdopt(factory->Create(u"itemidlist:AAA="));
    ASSERT_TRUE(desktop);
    twk::TwkAddressParts parts;
    ASSERT_TRUE(desktop->GetAddressParts(parts));
    // The desktop is the top of the namespace: its path is one part, itself, and it has no
    // ParentAddress.
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].second, u"itemidlist:AAA=");
    libqz::qzValue none;
    EXPECT_FALSE(desktop->GetInfo(u"ParentAddress", none));

    const Listing listing = Enumerate(desktop.get());
    EXPECT_EQ(listing.answer, 0);
    // The places come first, home under its directory's own name, and then the entries of Desktop
    // without .hidden. note.txt stands before project, so directories are not put ahead of files.
    const std::vector<std::u16string> want = {W(home().filename().string()), u"マイ コンピュータ", u"マイ ネットワーク", u"ごみ箱", u"note.txt", u"project"};
    EXPECT_EQ(listing.displayNames, want);
    // The places open by the address their items carry.
    auto computer = Find(desktop.get(), u"マイ コンピュータ");
    ASSERT_TRUE(computer);
    EXPECT_EQ(Text(computer.get(), u"Private.Address"), AddressOfList(sh::RootList(sh::VirtualRoot::Computer)));
    EXPECT_EQ(Text(computer.get(), u"File.ParseName"), W("::" + sh::VirtualRootGuidText(sh::VirtualRoot::Computer)));
    auto note = Find(desktop.get(), u"note.txt");
    ASSERT_TRUE(note);
    EXPECT_EQ(Text(note.get(), u"File.ParseName"), W((home() / "Desktop" / "note.txt").string()));
}

TEST_F(ItemIdListFolderTest, AddressPartsRunFromTheDesktopDownAndParentsDropTheLastId)
{
    fs::create_directories(home() / "a" / "b");
    struct Case {
        std::vector<std::string> names;
        std::vector<std::u16string> shown;
    };
    const std::u16string homeName = W(home().filename().string());
    // The rows go from home itself down two levels. For {"a", "b"} the parts are the desktop,
    // home, a and b, and the parent is the list of home/a.
    const Case cases[] = {
        {{}, {u"デスクトップ", homeName}},
        {{"a"}, {u"デスクトップ", homeName, u"a"}},
        {{"a", "b"}, {u"デスクトップ", homeName, u"a", u"b"}},
    };
    for (const Case& c : cases) {
        auto folder = OpenList(HomeList(c.names));
        ASSERT_TRUE(folder);
        twk::TwkAddressParts parts;
        ASSERT_TRUE(folder->GetAddressParts(parts));
        std::vector<std::u16string> shown;
        for (const auto& [name, address] : parts) shown.push_back(name);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(parts.front().second, u"itemidlist:AAA=");
        EXPECT_EQ(parts.back().second, Info(folder.get(), u"Address"));
        std::vector<std::string> up = c.names;
        const std::u16string parent = Info(folder.get(), u"ParentAddress");
        // Home sits directly under the desktop, so dropping its last id leaves the desktop's
        // address.
        if (up.empty()) EXPECT_EQ(parent, u"itemidlist:AAA=");
        else {
            up.pop_back();
            EXPECT_EQ(parent, AddressOfList(HomeList(up)));
        }
    }
}

TEST_F(ItemIdListFolderTest, TheTrashShowsOriginalNamesAndDeletesOrRestoresWholeEntries)
{
    fs::create_directories(root() / "one");
    fs::create_directories(root() / "two");
    std::ofstream(root() / "one" / "a.txt") << "first";
    std::ofstream(root() / "two" / "a.txt") << "second";
    std::ofstream(root() / "two" / "b.txt") << "third";
    std::string first, second, third;
    // Two files of the same name from different directories must be stored under different names.
    // MoveToTrash reports the stored name, and the rest of the test uses it to tell the entries
    // apart.
    ASSERT_TRUE(sh::MoveToTrash((root() / "one" / "a.txt").string(), &first));
    ASSERT_TRUE(sh::MoveToTrash((root() / "two" / "a.txt").string(), &second));
    ASSERT_TRUE(sh::MoveToTrash((root() / "two" / "b.txt").string(), &third));
    ASSERT_NE(first, second);
    const fs::path trash = home() / ".local" / "share" / "Trash";

    auto folder = OpenCsidl(u"csidl:CSIDL_BITBUCKET");
    ASSERT_TRUE(folder);
    EXPECT_EQ(Info(folder.get(), u"Address"), AddressOfList(sh::RootList(sh::VirtualRoot::Trash)));
    const Listing listing = Enumerate(folder.get());
    std::vector<std::u16string> shown = listing.displayNames;
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"a.txt", u"a.txt", u"b.txt"}));

    // Deleting takes the file and its information; the other entries stay.
    const auto itemOf = [&](const std::string& trashed) {
        for (uint32_t i = 0; i < folder->GetItemCount(); ++i) {
            auto item = qzAdopt(folder->GetItemByIndex(i));
            if (Text(item.get(), u"File.ParseName") == W((trash / "files" / trashed).string())) return item;
        }
        // The lambda's return type is deduced, so the not-found result has to be spelled as the
        // same reference type; a plain nullptr would not compile.
        return qzRefPtr<twk::TwkXItem>();
    };
    auto* trashFolder = dynamic_cast<TwkItemIdListFolder*>(folder.get());
    ASSERT_TRUE(trashFolder);
    HRESULT hr = S_OK;
    // The recycle flag makes no difference for an entry that is already in the Trash: the deletion
    // is final, and the file and its .trashinfo both go.
    EXPECT_EQ(folder->DeleteItem(hr, itemOf(second)->GetItemId(), twk::TWK_DELETE_RECYCLE), S_OK);
    EXPECT_FALSE(fs::exists(trash / "files" / second));
    EXPECT_FALSE(fs::exists(trash / "info" / (second + ".trashinfo")));
    EXPECT_EQ(folder->GetItemCount(), 2u);

    // Restoring puts the file back, never over an entry that took its place meanwhile.
    std::ofstream(root() / "two" / "b.txt") << "new";
    // The refusal has to leave both sides alone: the newcomer keeps its contents, and the Trash
    // keeps the file together with its .trashinfo, without which its original place would be lost.
    EXPECT_EQ(trashFolder->RestoreItem(hr, itemOf(third)->GetItemId()), TWK_E_EXISTS);
    EXPECT_EQ(twk_test::ReadFile(root() / "two" / "b.txt"), "new");
    EXPECT_TRUE(fs::exists(trash / "files" / third));
    EXPECT_TRUE(fs::exists(trash / "info" / (third + ".trashinfo")));
    EXPECT_EQ(trashFolder->RestoreItem(hr, itemOf(first)->GetItemId()), S_OK);
    EXPECT_EQ(twk_test::ReadFile(root() / "one" / "a.txt"), "first");
    EXPECT_FALSE(fs::exists(trash / "files" / first));
    EXPECT_FALSE(fs::exists(trash / "info" / (first + ".trashinfo")));
    EXPECT_EQ(folder->GetItemCount(), 1u);
}

TEST_F(ItemIdListFolderTest, MalformedListsAreRefusedEverywhere)
{
    fs::create_directories(root() / "dir");
    std::ofstream(root() / "file.zip") << "PK";
    // ListFromPath gives the ids without the closing two-byte terminator. That is why the
    // well-formed case at the end appends two zero bytes and the "unterminated" case uses the list
    // bare.
    const std::string good = *sh::ListFromPath((root() / "dir").string());
    // Raw bytes (terminator included where the case has one) as Base64.
    const auto raw = [](std::string bytes) {
        std::u16string out;
        static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        // Packs three bytes into 24 bits and writes them as four letters of six bits. A short last
        // group of n bytes gives n + 1 letters and "=" for the rest: two zero bytes become "AAA=",
        // the desktop's address used above.
        for (size_t i = 0; i < bytes.size(); i += 3) {
            uint32_t v = 0;
            const size_t n = std::min<size_t>(3, bytes.size() - i);
            // The cast to unsigned char stops a byte of 0x80 or more from being sign-extended over
            // the bytes already shifted in.
            for (size_t k = 0; k < 3; ++k) v = (v << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0);
            for (size_t k = 0; k < 4; ++k) out.push_back(k <= n ? alphabet[(v >> (18 - 6 * k)) & 63] : '=');
        }
        return u"itemidlist:" + out;
    };
    std::string oversized = good;
    // An id opens with a 16-bit size, low byte first, so 0xFF here makes the first id claim at
    // least 255 bytes.
    oversized[0] = static_cast<char>(0xFF);
    std::string zeroSize = std::string("\x00\x00", 2) + good;  // a size of 0 first: the terminator, then junk
    // A size of 2 covers just the size field and leaves the id without contents. The explicit
    // lengths matter: built from a plain literal, the string would end at its first zero byte.
    std::string tiny = std::string("\x02\x00", 2) + std::string("\x00\x00", 2);
    struct Case {
        const char* what;
        std::u16string address;
    };
    // The first two rows fail as text, the middle ones as bytes whose sizes or terminator do not
    // add up. The last two are well formed id by id but describe an impossible place: a drive
    // outside the computer, and a file that has a child.
    const Case cases[] = {
        {"empty", u"itemidlist:"},
        {"not Base64", u"itemidlist:!!!!"},
        {"truncated", raw(good.substr(0, good.size() - 3))},
        {"oversized id", raw(oversized + std::string(2, '\0'))},
        {"junk after the terminator", raw(zeroSize + std::string(2, '\0'))},
        {"id of size 2", raw(tiny)},
        {"unterminated", raw(good)},
        {"mount root at the top", raw(sh::MakeId(sh::IdKind::MountRoot, "/") + std::string(2, '\0'))},
        {"file in the middle", raw(sh::RootList(sh::VirtualRoot::Home) + sh::MakeId(sh::IdKind::File, "x") +
                                   sh::MakeId(sh::IdKind::File, "y") + std::string(2, '\0'))},
    };
    auto folders = qzAdopt(QZ_NEW(twk::TwkItemIdListFolderFactory));
    auto items = qzAdopt(QZ_NEW(twk::TwkItemIdListItemFactory));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(folders->CanHandle(c.address));
        EXPECT_FALSE(qzAdopt(folders->Create(c.address)));
        EXPECT_FALSE(qzAdopt(items->Create(c.address)));
        // Make is called directly as well, so the folder's own check is tested without a factory's
        // check in front of it.
        EXPECT_FALSE(qzAdopt(TwkItemIdListFolder::Make(c.address)));
    }
    // The well-formed list itself is taken, a file's (an archive) is left to the later kinds.
    EXPECT_TRUE(folders->CanHandle(raw(good + std::string(2, '\0'))));
    EXPECT_FALSE(folders->CanHandle(AddressOfList(*sh::ListFromPath((root() / "file.zip").string()))));
    EXPECT_TRUE(qzAdopt(items->Create(AddressOfList(*sh::ListFromPath((root() / "file.zip").string())))));
}

TEST_F(ItemIdListFolderTest, RenamingAnItemReadsItAgainFromItsNewListAndAnnouncesIt)
{
    fs::create_directories(home() / "a");
    std::ofstream(home() / "a" / "old.txt") << "x";
    auto folder = OpenList(HomeList({"a"}));
    ASSERT_TRUE(folder);
    Enumerate(folder.get());
    // The reference is taken before the rename and read again after it, so the later checks prove
    // that this very item was updated, not that a new one took its place.
    auto item = Find(folder.get(), u"old.txt");
    ASSERT_TRUE(item);
    std::vector<uint32_t> codes;
    auto* typed = dynamic_cast<TwkItemIdListFolder*>(folder.get());
    ASSERT_TRUE(typed);
    // The handler writes to codes, which is destroyed before folder is, so it has to be
    // disconnected before the test ends.
    const auto handle = typed->Connect([&](uint32_t code, void*) { codes.push_back(code); });
    HRESULT hr = S_OK;
    EXPECT_EQ(folder->RenameItem(hr, item->GetItemId(), u"new.txt"), S_OK);
    EXPECT_TRUE(fs::exists(home() / "a" / "new.txt"));
    EXPECT_EQ(Text(item.get(), u"File.DisplayName"), u"new.txt");
    // The full list runs through home and a to the file, while ItemIdList, relative to the folder,
    // is the last id alone.
    EXPECT_EQ(Text(item.get(), u"File.FullItemIdList"), twk::ItemIdListText(HomeList({"a"}) + sh::MakeId(sh::IdKind::File, "new.txt")));
    EXPECT_EQ(Text(item.get(), u"File.ItemIdList"), twk::ItemIdListText(sh::MakeId(sh::IdKind::File, "new.txt")));
    EXPECT_NE(std::find(codes.begin(), codes.end(), twk::cEventFolderRenameItem), codes.end());
    typed->Disconnect(handle);
}

}  // namespace
