// The "itemidlist:" factories on real folders: places that are folders open as the folder of their
// list (with the path of the file system where they have one), their items are read from the list,
// and files and foreign texts are refused.

#include "folder/fs/TwkItemIdListFactories.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "folder/fs/TwkFsFactories.h"
#include "folder/fs/TwkFsFolder.h"
#include "platform/shell/item_id.h"
#include "platform/shell/namespace.h"
#include "platform/text/utf.h"
#include "support/test_util.h"
#include "core/items/TwkModuleServer.h"
#include "core/items/TwkXFolder.h"
#include "core/items/TwkXItem.h"
#include "core/sys/TwkUtil_Address.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
namespace sh = platform::shell;

// The narrow path text is taken as UTF-8, which is what the conversion expects.
std::u16string W(const fs::path& p) { return platform::Utf8ToUtf16(p.string()); }

// Reads one value of an item as text. A value that is missing and one of another kind both give
// "(none)", so a failed read shows up in the EXPECT_EQ output and not as an empty string.
std::u16string Text(twk::TwkXItem* item, const char16_t* name)
{
    libqz::qzValue v;
    return item->GetInfo(name, v) && v.GetKind() == libqz::qzValue::kWideString ? std::u16string(v.WideStringView())
                                                                                : u"(none)";
}

// The "itemidlist:" address of list bytes (terminator added).
std::u16string AddressOfList(const std::string& bytes)
{
    // The list is owned here and freed only after its text has been built; the address returned is
    // a string of its own.
    sh::PIDL list = sh::AllocList(bytes);
    std::u16string address = twk::util::AppendAddressField(u"itemidlist", twk::util::ItemIdListToString(list));
    sh::FreeList(list);
    return address;
}

// Starts from a path where AddressOfList starts from raw bytes, so it serves entries of the file
// system, while the virtual roots need the other one.
std::u16string AddressOf(const fs::path& p)
{
    return twk::util::AppendAddressField(u"itemidlist", twk::util::PathToItemIdListString(W(p)));
}

class ItemIdListFactoriesTest : public twk_test::TempDirTest {
protected:
    void SetUp() override
    {
        // The base goes first because every path below is built on dir().
        TempDirTest::SetUp();
        fs::create_directory(dir() / "sub");
        std::ofstream(dir() / "sub" / "file.txt") << "12345";
        std::ofstream(dir() / "file.zip") << "PK";
        // A link to a folder, to check that it opens as a folder just as its target does.
        fs::create_directory_symlink(dir() / "sub", dir() / "link");
    }
};

TEST_F(ItemIdListFactoriesTest, FoldersOfTheNamespaceOpenByTheirListWithThePathTheyHave)
{
    twk::TwkItemIdListFolderFactory* folders = QZ_NEW(twk::TwkItemIdListFolderFactory);
    const std::u16string sub = AddressOf(dir() / "sub");
    // Must stop here on an empty address: the case that takes off the last four characters
    // computes sub.size() - 4 unsigned, which would wrap round for an empty string and no longer
    // test a shortened list.
    ASSERT_FALSE(sub.empty());
    std::string computer = sh::RootList(sh::VirtualRoot::Computer);
    struct Case {
        std::u16string address;
        bool taken;
    };
    const Case cases[] = {
        {sub, true},
        {AddressOf(dir() / "link"), true},
        {AddressOf(dir() / "file.zip"), false},  // a file: left to the archive kind
        {AddressOf(dir() / "sub" / "file.txt"), false},
        {u"itemidlist:AAA=", true},  // the desktop, the computer and the Trash have no path
        {AddressOfList(computer), true},
        {AddressOfList(sh::RootList(sh::VirtualRoot::Trash)), true},
        {u"itemidlist:", false},
        {u"itemidlist:!!!!", false},
        {sub.substr(0, sub.size() - 4), false},  // cut short
        {u"fs:" + W(dir() / "sub"), false},
        {u" " + sub, false},
    };
    // The address is printed on failure, since the loop gives the same line for each case.
    for (const Case& c : cases) EXPECT_EQ(folders->CanHandle(c.address), c.taken) << platform::Utf16ToUtf8(c.address);

    twk::TwkXFolder* folder = folders->Create(sub);
    ASSERT_NE(folder, nullptr);
    libqz::qzValue v;
    ASSERT_TRUE(folder->GetInfo(u"NameForParse", v));
    EXPECT_EQ(std::u16string(v.WideStringView()), W(dir() / "sub"));
    // The address comes back exactly as it was passed to Create, so it can be stored and opened
    // again.
    ASSERT_TRUE(folder->GetInfo(u"Address", v));
    EXPECT_EQ(std::u16string(v.WideStringView()), sub);
    folder->Release();
    folder = folders->Create(u"itemidlist:AAA=");
    ASSERT_NE(folder, nullptr);
    // Only the return value counts here: v is reused and was last filled by the reads from the
    // first folder.
    EXPECT_FALSE(folder->GetInfo(u"NameForParse", v));
    folder->Release();
    // Create refuses a foreign address by itself with null, without a CanHandle call before it.
    EXPECT_EQ(folders->Create(u"ftp:host"), nullptr);
    folders->Release();
}

TEST_F(ItemIdListFactoriesTest, ItemsAreReadFromTheirListAndMissingOrForeignOnesAreRefused)
{
    twk::TwkItemIdListItemFactory* items = QZ_NEW(twk::TwkItemIdListItemFactory);
    // The item factory accepts by the prefix alone, even where the rest is no usable list; the
    // folder factory above already turns down "itemidlist:!!!!" in CanHandle. For items, a bad
    // list is found only in Create.
    EXPECT_TRUE(items->CanHandle(u"itemidlist:x"));
    EXPECT_FALSE(items->CanHandle(u"fs:/x"));

    const std::u16string address = AddressOf(dir() / "sub" / "file.txt");
    twk::TwkXItem* item = items->Create(address);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(Text(item, u"File.Name"), u"file.txt");
    EXPECT_EQ(Text(item, u"File.ParseName"), W(dir() / "sub" / "file.txt"));
    EXPECT_EQ(Text(item, u"Private.Address"), address);
    libqz::qzValue size;
    ASSERT_TRUE(item->GetInfo(u"File.Size", size));
    // SetUp wrote "12345" to the file, hence 5 bytes.
    EXPECT_EQ(size.ToUInt64(), 5u);
    item->Release();

    // A folder can be opened as an item too; being a folder matters only to the folder factory.
    item = items->Create(AddressOf(dir() / "sub"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(Text(item, u"File.Name"), u"sub");
    item->Release();

    // A list of an entry that is gone since it was made.
    std::ofstream(dir() / "gone.txt") << "x";
    // The address has to be made while the file still exists, so that the list names a real entry;
    // the removal then leaves a well-formed address with nothing behind it.
    const std::u16string gone = AddressOf(dir() / "gone.txt");
    fs::remove(dir() / "gone.txt");
    // The literals are wrapped in std::u16string because a braced list in a range-for needs
    // elements of one type.
    for (const std::u16string& refused : {gone, std::u16string(u"itemidlist:"),
                                          std::u16string(u"itemidlist:!!!!"), std::u16string(u"fs:/")})
        EXPECT_EQ(items->Create(refused), nullptr) << platform::Utf16ToUtf8(refused);
    items->Release();
}

TEST_F(ItemIdListFactoriesTest, RegistrationPutsThemAfterTheFileSystemKind)
{
    // Both kinds are registered before the servers are set up, and the file system kind is there
    // to compete for the same addresses.
    twk::RegisterFsFolderKind();
    twk::RegisterItemIdListFolderKind();
    twk::TwkFolderFactoryServer folders;
    folders.Init();
    // FindFactory hands out a reference that the caller releases. The casts check which kind
    // answered, as a non-null result alone would not tell.
    twk::TwkXFolderFactory* f = folders.FindFactory(AddressOf(dir() / "sub"));
    ASSERT_NE(f, nullptr);
    EXPECT_NE(dynamic_cast<twk::TwkItemIdListFolderFactory*>(f), nullptr);
    f->Release();
    f = folders.FindFactory(u"csidl:CSIDL_DRIVES");
    ASSERT_NE(f, nullptr);
    EXPECT_NE(dynamic_cast<twk::TwkCsidlFolderFactory*>(f), nullptr);
    f->Release();
    folders.Term();
    twk::TwkItemFactoryServer items;
    items.Init();
    // The folder factory refuses file.zip because it is a file, yet the same address finds a
    // factory on the item side.
    twk::TwkXItemFactory* i = items.FindFactory(AddressOf(dir() / "file.zip"));
    ASSERT_NE(i, nullptr);
    EXPECT_NE(dynamic_cast<twk::TwkItemIdListItemFactory*>(i), nullptr);
    i->Release();
    items.Term();
    // Creators are registered through static calls and not on the server objects, so they would
    // outlast this test; empty ones take their place for both the folder and the item side.
    twk::TwkFolderFactoryServer::RegisterCreator(twk::TwkFolderFactoryKind::ItemIdList, {});
    twk::TwkItemFactoryServer::RegisterCreator(twk::TwkItemFactoryKind::ItemIdList, {});
    twk::TwkFolderFactoryServer::RegisterCreator(twk::TwkFolderFactoryKind::Csidl, {});
    twk::TwkItemFactoryServer::RegisterCreator(twk::TwkItemFactoryKind::Csidl, {});
}

}  // namespace
