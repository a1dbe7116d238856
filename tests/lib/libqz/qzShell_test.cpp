/*
 * Checks item id lists first as plain bytes and then as the names of real files, folders and
 * shortcuts. Single ids are joined into byte strings and turned into lists, so expected sizes and
 * positions follow from the lengths of the parts. The folder tests go from a path to a list and
 * back to a name, binding a folder to one list so that a child can be parsed relative to it. Raw
 * lists returned by parsing belong to the test, which frees them with std::free.
 */
#include "libqz/qzShell.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/text/utf.h"
#include "support/test_util.h"

namespace {

using namespace libqz;
using platform::shell::IdKind;
using platform::shell::MakeId;
namespace fs = std::filesystem;

// Owns a malloc'd list made from bytes.
struct List {
    // Keep one List per allocation: an implicit copy would free p twice.
    explicit List(const std::string& bytes) : p(platform::shell::AllocList(bytes)) {}
    ~List() { std::free(p); }
    PIDL p;
};

const std::string kA = MakeId(IdKind::Directory, "a");
const std::string kB = MakeId(IdKind::Directory, "bb");
const std::string kC = MakeId(IdKind::File, "c.txt");

TEST(QzItemIdList, ByteLevelOperations)
{
    List abc(kA + kB + kC), ab(kA + kB), empty(""), one(kA);
    // The size counts the ids alone; GetByteSize below adds the two bytes of the terminator.
    EXPECT_EQ(qzGetItemIdListSize(abc.p), kA.size() + kB.size() + kC.size());
    EXPECT_EQ(qzGetItemIdListSize(nullptr), 0u);
    // The last id starts after the first two. An empty list has no id, so there the answer is the
    // start of the list itself.
    EXPECT_EQ(qzFindLastItemId(abc.p), abc.p + kA.size() + kB.size());
    EXPECT_EQ(qzFindLastItemId(empty.p), empty.p);
    EXPECT_EQ(qzFindLastItemId(nullptr), nullptr);

    qzItemIdList list(abc.p);
    EXPECT_EQ(list.GetByteSize(), list.GetSize() + 2);
    ASSERT_TRUE(list.RemoveLast());
    EXPECT_TRUE(qzItemIdListEqual(list.Get(), ab.p));
    qzItemIdList single(one.p);
    ASSERT_TRUE(single.RemoveLast());  // one id: the desktop remains
    EXPECT_EQ(single.GetSize(), 0u);
    // Nothing is left to cut, which is reported as false, just as for a list that holds no
    // pointer.
    EXPECT_FALSE(single.RemoveLast());
    qzItemIdList none;
    EXPECT_FALSE(none.RemoveLast());
}

TEST(QzItemIdList, ConcatReusesItsBuffer)
{
    List a(kA), b(kB), c(kC), empty("");
    qzItemIdList list;
    ASSERT_TRUE(list.SetConcat(empty.p, empty.p));  // both empty: nothing changes
    EXPECT_EQ(list.Get(), nullptr);
    ASSERT_TRUE(list.SetConcat(a.p, empty.p));  // empty child copies the parent
    EXPECT_EQ(platform::shell::ListBytes(list.Get()), kA);
    EXPECT_EQ(list.GetByteSize(), kA.size() + 2);
    // From here GetByteSize reports the capacity of 200, not the length of the content.
    ASSERT_TRUE(list.Reserve(200));
    const PIDL buffer = list.Get();
    ASSERT_TRUE(list.SetConcat(b.p, c.p));
    EXPECT_EQ(list.Get(), buffer);  // fits: same buffer, capacity kept
    EXPECT_EQ(list.GetByteSize(), 200u);
    EXPECT_EQ(platform::shell::ListBytes(list.Get()), kB + kC);
    // The parent may be the list itself.
    ASSERT_TRUE(list.SetConcat(list.Get(), a.p));
    // The list's own bytes stay in front and a's id follows, so the source must survive being the
    // destination too.
    EXPECT_EQ(platform::shell::ListBytes(list.Get()), kB + kC + kA);
    // A null parent counts as empty: the old content is replaced, not extended.
    ASSERT_TRUE(list.SetConcat(nullptr, c.p));
    EXPECT_EQ(platform::shell::ListBytes(list.Get()), kC);
    // Measures the content again, so the reported size drops from 200 to that of one id and the
    // terminator.
    list.UpdateSize();
    EXPECT_EQ(list.GetByteSize(), kC.size() + 2);
    // Detach gives up the pointer and Attach takes it over, so exactly one holder frees it. Attach
    // gets no size and has to measure the list.
    PIDL taken = list.Detach();
    EXPECT_EQ(list.Get(), nullptr);
    qzItemIdList owner;
    owner.Attach(taken);
    EXPECT_EQ(owner.GetByteSize(), kC.size() + 2);
}

TEST(QzItemIdList, EqualityLooksAtTheRightBytes)
{
    std::string other = kA + kB;
    other.back() = 'x';  // same size, one byte differs
    List ab(kA + kB), abx(other), a(kA), ac(kA + kC);
    EXPECT_TRUE(qzItemIdListEqual(ab.p, ab.p));
    EXPECT_FALSE(qzItemIdListEqual(ab.p, abx.p));
    // A list that is merely the beginning of another is not equal to it.
    EXPECT_FALSE(qzItemIdListEqual(ab.p, a.p));
    EXPECT_TRUE(qzItemIdEqual(ab.p, ac.p));  // only the first ids count
    EXPECT_TRUE(qzItemIdEqual(ab.p, abx.p));
    EXPECT_FALSE(qzItemIdEqual(ab.p, nullptr));
    // Two nulls are not equal as ids, since there is no first id to compare, yet they are equal as
    // lists.
    EXPECT_FALSE(qzItemIdEqual(nullptr, nullptr));
    EXPECT_TRUE(qzItemIdListEqual(nullptr, nullptr));
}

class QzShellFolder : public twk_test::TempDirTest {};

TEST_F(QzShellFolder, ParseNameBindAndResultCodes)
{
    // Resolves symbolic links in the temporary path, so that names coming back from the shell can
    // be compared with it as text.
    const fs::path root = fs::canonical(dir());
    fs::create_directories(root / "フォルダ");
    std::ofstream(root / "フォルダ" / "ファイル.txt") << "x";

    qzShellDesktop desktop;
    EXPECT_EQ(desktop.GetLastResult(), S_OK);
    PIDL list = nullptr;
    const std::u16string folderPath = platform::Utf8ToUtf16((root / "フォルダ").string());
    ASSERT_EQ(desktop.ParseDisplayName(folderPath, &list), S_OK);
    std::u16string name;
    // With 0x8000 the name is the full path; with 0, as used for the child below, it is the bare
    // file name.
    ASSERT_EQ(desktop.GetDisplayName(name, list, 0x8000), S_OK);
    EXPECT_EQ(name, folderPath);
    EXPECT_EQ(qzGetItemIdListName(list), folderPath);

    qzShellFolder folder;
    // The folder is not bound to anything yet, so it has no parent to bind from; BindFrom supplies
    // one, and rejects a null one with a different code.
    EXPECT_EQ(folder.BindToFolder(list), E_POINTER);
    EXPECT_EQ(folder.BindFrom(nullptr, list), E_INVALIDARG);
    ASSERT_EQ(folder.BindFrom(desktop.GetFolder(), list), S_OK);
    PIDL child = nullptr;
    // The name is relative to the bound folder, so the child list makes sense only together with
    // it.
    ASSERT_EQ(folder.ParseDisplayName(u"ファイル.txt", &child), S_OK);
    ASSERT_EQ(folder.GetDisplayName(name, child, 0), S_OK);
    EXPECT_EQ(name, u"ファイル.txt");
    EXPECT_EQ(folder.BindToFolder(child), E_FAIL);  // a file is no folder
    EXPECT_EQ(folder.GetLastResult(), E_FAIL);
    std::free(child);
    std::free(list);

    EXPECT_EQ(qzGetItemIdListName(nullptr), u"");
    // This root has no file system path, so its display name is returned instead.
    List computer(platform::shell::RootList(platform::shell::VirtualRoot::Computer));
    EXPECT_EQ(qzGetItemIdListName(computer.p), u"マイ コンピュータ");
}

TEST_F(QzShellFolder, ShortcutsAndPathTests)
{
    const std::u16string target = platform::Utf8ToUtf16((dir() / "gone.txt").string());
    const std::u16string link = platform::Utf8ToUtf16((dir() / "gone.txt へのショートカット.lnk").string());
    std::ofstream(dir() / "gone.txt") << "x";
    ASSERT_TRUE(qzCreateShortcut(target, link));
    // With the target gone, the path can only come from what the shortcut stored.
    fs::remove(dir() / "gone.txt");
    std::u16string stored;
    ASSERT_TRUE(qzResolveShortcut(link, stored));
    EXPECT_EQ(stored, target);
    // A long target is kept whole.
    const std::u16string deep = u"/" + std::u16string(300, u'd') + u"/x";
    const std::u16string deepLink = platform::Utf8ToUtf16((dir() / "deep.lnk").string());
    // The target has 1 + 300 + 2 = 303 characters and does not exist, so neither its length nor
    // its absence may stop the shortcut from being made.
    ASSERT_TRUE(qzCreateShortcut(deep, deepLink));
    ASSERT_TRUE(qzResolveShortcut(deepLink, stored));
    EXPECT_EQ(stored, deep);

    EXPECT_TRUE(qzIsUncPath(u"\\\\server\\share"));
    // A UNC path needs two leading backslashes; one is not enough.
    EXPECT_FALSE(qzIsUncPath(u"\\single"));
    EXPECT_FALSE(qzIsUncPath(u"C:\\dir"));
    EXPECT_FALSE(qzIsUncPath(u""));

    qzNetResourceBuffer buffer;
    EXPECT_TRUE(qzEnumNetResources(nullptr, buffer));
    // count repeats the size of entries as a signed number, so the two must change together;
    // freeing sets it back to 0.
    EXPECT_EQ(buffer.count, static_cast<int32_t>(buffer.entries.size()));
    qzFreeNetResources(buffer);
    EXPECT_EQ(buffer.count, 0);
}

}  // namespace
