/*
 * Checks which icon name the small-icon index of an item id list leads to, and that two text files
 * share one index. Each case builds a list from bytes, asks for its index and turns the index back
 * into a name through the shared image list. Real files and a folder are created in the fixture's
 * temporary directory first, because the lists are made from their paths.
 */
#include "core/sys/TwkUtil_Address.h"

#include "platform/shell/mime.h"
#include "platform/shell/namespace.h"
#include "support/test_util.h"
#include "core/settings/TwkIconServer.h"

#include <gtest/gtest.h>

namespace {

class ItemIdIconTest : public twk_test::TempDirTest {
protected:
    // The icon name behind the index the list gets, or "<none>".
    static std::u16string IconOf(const std::string& bytes)
    {
        const platform::shell::PIDL list = platform::shell::AllocList(bytes);
        const int32_t index = twk::util::GetItemIdListSmallIcon(list);
        platform::shell::FreeList(list);
        // A negative index means no icon was found, so it must not reach NameAt.
        return index < 0 ? u"<none>" : twk::TwkSysImageList::Instance().NameAt(index);
    }
};

TEST_F(ItemIdIconTest, IconNameByPlace)
{
    using platform::shell::RootList;
    using platform::shell::VirtualRoot;
    WriteFile("notes.txt", "hello");
    WriteFile("photo.png", "");
    std::filesystem::create_directory(dir() / "sub.d");
    const auto listOf = [&](const char* name) { return *platform::shell::ListFromPath((dir() / name).string()); };
    const auto root = platform::shell::ListFromPath("/");
    ASSERT_TRUE(root);
    struct Case {
        const char* what;
        std::string list;
        std::u16string icon;
    };
    // The malformed list needs the explicit length 5: its second byte is zero, and a plain literal
    // would end there.
    const Case cases[] = {
        {"desktop", "", u"user-desktop"},
        {"computer", RootList(VirtualRoot::Computer), u"computer"},
        {"trash", RootList(VirtualRoot::Trash), u"user-trash"},
        {"network", RootList(VirtualRoot::Network), u"network-workgroup"},
        {"home", RootList(VirtualRoot::Home), u"user-home"},
        {"root file system", *root, u"drive-harddisk-system"},
        {"folder with a point", listOf("sub.d"), u"folder"},
        {"text file", listOf("notes.txt"), platform::shell::MimeInfoForName("notes.txt").iconName},
        {"image file", listOf("photo.png"), platform::shell::MimeInfoForName("photo.png").iconName},
        {"malformed", std::string("\x05\x00\x09zz", 5), u"<none>"},
    };
    for (const auto& c : cases) EXPECT_EQ(IconOf(c.list), c.icon) << c.what;
    // The file rows above take their expected names from the MIME lookup, so they would pass even
    // if both types shared one icon. This check rules that out.
    EXPECT_NE(IconOf(listOf("notes.txt")), IconOf(listOf("photo.png")));
    EXPECT_EQ(twk::util::GetItemIdListSmallIcon(nullptr), -1);
}

TEST_F(ItemIdIconTest, OneIndexPerIconName)
{
    WriteFile("a.txt", "");
    WriteFile("b.txt", "");
    const auto a = platform::shell::AllocList(*platform::shell::ListFromPath((dir() / "a.txt").string()));
    const auto b = platform::shell::AllocList(*platform::shell::ListFromPath((dir() / "b.txt").string()));
    const int32_t ia = twk::util::GetItemIdListSmallIcon(a);
    EXPECT_GE(ia, 0);
    EXPECT_EQ(ia, twk::util::GetItemIdListSmallIcon(b));
    EXPECT_EQ(ia, twk::util::GetItemIdListSmallIcon(a));
    platform::shell::FreeList(a);
    platform::shell::FreeList(b);
}

}  // namespace
