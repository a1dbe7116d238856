/*
 * Exercises the file-system folder and its items against real entries in a temporary directory. A
 * folder made from an "fs:" address yields an enumerator job; running it raises events and fills
 * the folder with items, whose values are then compared with what stat, readdir or a separate read
 * of the same path gives. Items, folders, jobs and factories are reference counted, so the tests
 * release what they are handed, and folders that have listed items are mostly closed before their
 * last release. The later tests change the disk through the folder (copy, move, create, rename,
 * delete) and check both the returned code and what is left on disk. Those run with HOME and
 * XDG_DATA_HOME pointing into the temporary directory, so that trashed files land there.
 */
#include "folder/fs/TwkFsFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <condition_variable>
#include <map>
#include <random>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "folder/fs/TwkFsFactories.h"
#include "folder/fs/TwkFsFolderItem.h"
#include "platform/shell/mime.h"
#include "platform/shell/namespace.h"
#include "platform/text/utf.h"
#include "support/test_util.h"
#include "core/base/TwkCodes.h"
#include "core/base/TwkAppLink.h"
#include "core/items/TwkModuleServer.h"
#include "core/tasks/TwkTaskManager.h"
#include "core/items/TwkQueryInfo.h"
#include "core/tasks/TwkJobBase.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using twk::TwkFsFolder;
using twk::TwkFsFolderItem;

// Carries path bytes into the UTF-16 form the items use. Tests with names such as "bad\xff"
// convert back and hand the result to stat, so the conversion has to be reversible even for bytes
// that are not UTF-8.
std::u16string W(const std::string& bytes) { return platform::Utf8ToUtf16(bytes); }

// A value the item does not hold comes back as "(none)", which keeps it apart from a value that is
// held but empty, such as the extension of "readme".
std::u16string Text(twk::TwkXItem* item, const char16_t* name)
{
    libqz::qzValue v;
    return item->GetInfo(name, v) ? std::u16string(v.WideStringView()) : u"(none)";
}

// A missing value gives UINT64_MAX rather than 0, because 0 is a real answer here: folders and
// empty files have size 0.
uint64_t UInt(twk::TwkXItem* item, const char16_t* name)
{
    libqz::qzValue v;
    return item->GetInfo(name, v) ? v.ToUInt64() : UINT64_MAX;
}

// Times are held as blobs of 8 bytes, lowest byte first. The loop starts at byte 7 and shifts each
// lower byte in below it, so the bytes 01 02 00 00 00 00 00 00 give 0x0201, which is 513. A
// missing value or a blob of another size gives -1, which no time used in these tests equals.
int64_t Time(twk::TwkXItem* item, const char16_t* name)
{
    libqz::qzValue v;
    if (!item->GetInfo(name, v) || v.GetSize() != 8) return -1;
    uint64_t t = 0;
    for (int i = 7; i >= 0; --i) t = (t << 8) | v.GetBlob()[i];
    return static_cast<int64_t>(t);
}

// Turns a Unix time into a Win32 file time: 100-nanosecond ticks counted from 1601, which lies
// 11644473600 seconds before 1970. For 0 s and 250 ns the result is 116444736000000000 + 2; the
// division drops what is below one tick, so expected values lose the same precision as a file time
// does.
int64_t FileTimeOf(const struct timespec& ts) { return (ts.tv_sec + 11644473600LL) * 10000000LL + ts.tv_nsec / 100; }

// Runs the folder's enumerator on this thread and records the events it raises.
struct Listing {
    // Event codes in the order they were raised; tests look at the first, the last and the number
    // of each.
    std::vector<uint32_t> codes;
    HRESULT jobResult = S_OK;
    // What the job's Run returned: the tests expect 0 for a listing that went through and -1 for
    // one that could not read its folder.
    int answer = 0;
};

// Runs the job synchronously, so when this returns the folder holds its items and the listing is
// complete. With the default SIZE_MAX the count of added items never reaches the limit and nothing
// is cancelled.
Listing Enumerate(TwkFsFolder* folder, size_t cancelAfter = SIZE_MAX)
{
    Listing listing;
    std::mutex lock;
    twk::TwkXJob* job = folder->CreateItemEnumerator();
    size_t added = 0;
    // Connected before Run, or the begin event would be missed. The handler refers to locals of
    // this function, and therefore has to be disconnected before they go out of scope.
    const auto handle = folder->Connect([&](uint32_t code, void*) {
        std::lock_guard guard(lock);
        listing.codes.push_back(code);
        // The counter moves for create events alone, since the left side of the && is tested
        // first. With cancelAfter 10 the tenth create event calls Cancel from inside the handler,
        // while Run is still on the stack.
        if (code == twk::cEventFolderCreateItem && ++added == cancelAfter) job->Cancel();
    });
    listing.answer = job->Run();
    // The result is read before the job's reference is given up below.
    listing.jobResult = job->GetResult();
    folder->Disconnect(handle);
    job->Release();
    return listing;
}

size_t CountOf(const Listing& l, uint32_t code) { return std::count(l.codes.begin(), l.codes.end(), code); }

// Gives each test an empty directory of its own. Paths are kept as bytes in root_ and turned into
// UTF-16 at the point of use, so that the same string serves both the system calls and the
// addresses.
class FsFolderTest : public twk_test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        root_ = dir().string();
    }
    // The caller owns the returned reference. A failed Make is reported with EXPECT because ASSERT
    // can only be used in functions that return nothing.
    TwkFsFolder* Open(const std::string& path)
    {
        TwkFsFolder* folder = TwkFsFolder::Make(u"fs:" + W(path));
        EXPECT_NE(folder, nullptr) << path;
        return folder;
    }
    // The listed item whose name is the given bytes (one reference), or null.
    static twk::TwkXItem* Find(TwkFsFolder* folder, const std::string& name)
    {
        for (uint32_t i = 0; i < folder->GetItemCount(); ++i) {
            twk::TwkXItem* item = folder->GetItemByIndex(i);
            // GetItemByIndex hands out a reference for each call. The match keeps its reference
            // and passes it to the caller, who must release it; every item passed over is released
            // here.
            if (Text(item, u"File.Name") == W(name)) return item;
            item->Release();
        }
        return nullptr;
    }
    std::string root_;
};

TEST_F(FsFolderTest, ListingGivesOneItemPerEntryWithTheValuesStatGives)
{
    // Each entry stands for a rule about names or kinds: no dot at all, two dots (the extension is
    // "gz", not "tar.gz"), a leading dot that starts no extension, a folder whose dot starts none
    // either, a link to a folder, a program, and a name with a byte that is not UTF-8.
    WriteFile("readme", "hello");
    WriteFile("archive.tar.gz", std::string(70000, 'x'));
    WriteFile(".bashrc", "");
    fs::create_directory(dir() / "photos.2020");
    fs::create_directory_symlink(dir() / "photos.2020", dir() / "linked");
    const fs::path script = WriteFile("run.sh", "#!/bin/sh\n");
    ::chmod(script.c_str(), 0755);
    const std::string odd = std::string("bad\xff") + "name.txt";  // not UTF-8
    WriteFile(odd, "12");

    TwkFsFolder* folder = Open(root_);
    const Listing listing = Enumerate(folder);
    EXPECT_EQ(listing.answer, 0);
    ASSERT_FALSE(listing.codes.empty());
    EXPECT_EQ(listing.codes.front(), twk::cEventFolderBeginEnum);
    EXPECT_EQ(listing.codes.back(), twk::cEventFolderEndEnum);
    // Seven entries were made; "." and ".." must not appear as items.
    EXPECT_EQ(CountOf(listing, twk::cEventFolderCreateItem), 7u);
    ASSERT_EQ(folder->GetItemCount(), 7u);

    // Expected answers for one entry. The link to a folder has both flags set, because it answers
    // as its target and is still marked as a link.
    struct Want {
        std::string name;
        std::u16string ext;
        bool folder;
        bool link;
    };
    // clang-format off
    const std::vector<Want> wants = {{"readme", u"", false, false},       {"archive.tar.gz", u"gz", false, false},
                                     {".bashrc", u"", false, false},      {"photos.2020", u"", true, false},
                                     {"linked", u"", true, true},         {"run.sh", u"sh", false, false},
                                     {odd, u"txt", false, false}};
    // clang-format on
    for (const Want& want : wants) {
        SCOPED_TRACE(want.name);
        twk::TwkXItem* item = Find(folder, want.name);
        ASSERT_NE(item, nullptr);
        const std::string path = root_ + "/" + want.name;
        EXPECT_EQ(Text(item, u"File.ParseName"), W(path));
        EXPECT_EQ(Text(item, u"File.NameExt"), want.ext);
        EXPECT_EQ(Text(item, u"Private.Address"), u"fs:" + W(path));
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);  // a link: its target's values
        // A folder's size is reported as 0, although stat gives the directory itself a size of its
        // own on many file systems.
        EXPECT_EQ(UInt(item, u"File.Size"), want.folder ? 0u : static_cast<uint64_t>(st.st_size));
        EXPECT_EQ(Time(item, u"File.LastWriteTime"), FileTimeOf(st.st_mtim));
        EXPECT_EQ(Time(item, u"File.LastAccessTime"), FileTimeOf(st.st_atim));
        EXPECT_EQ(Time(item, u"Date"), FileTimeOf(st.st_mtim));
        // Bits are tested one by one instead of comparing the whole number: "linked" must carry
        // the directory and the reparse-point bit together, and ".bashrc" is hidden by its leading
        // dot.
        const uint64_t attributes = UInt(item, u"File.Attribute");
        EXPECT_EQ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0, want.folder);
        EXPECT_EQ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0, want.link);
        EXPECT_EQ((attributes & FILE_ATTRIBUTE_HIDDEN) != 0, want.name[0] == '.');
        const uint64_t shell = UInt(item, u"File.Attribute2");
        EXPECT_EQ((shell & platform::shell::SFGAO_FOLDER) != 0, want.folder);
        EXPECT_EQ((shell & platform::shell::SFGAO_LINK) != 0, want.link);
        EXPECT_EQ((shell & 0x400000) != 0, !want.folder);                       // stream
        EXPECT_EQ((shell & 0x100) != 0, want.folder || want.name == "run.sh");  // drop target
        EXPECT_TRUE(shell & platform::shell::SFGAO_CANRENAME);                  // the folder is ours
        libqz::qzValue blob;
        ASSERT_TRUE(item->GetInfo(u"File.FindData", blob));
        // The search record is a Win32 find-data structure, whose wide form takes 592 bytes.
        EXPECT_EQ(blob.GetSize(), 592u);
        // The listing's item-id list is the one the namespace makes for the path.
        const auto list = platform::shell::ListFromPath(path);
        ASSERT_TRUE(list.has_value());
        // A second item for the same path, filled without any folder. Both routes must end in the
        // same id lists, shell attributes and size, or an entry would look different depending on
        // how it was reached.
        TwkFsFolderItem* lookedUp = TwkFsFolderItem::Make(W(path));
        TwkFsFolderItem::ReadItem(nullptr, lookedUp, TwkFsFolderItem::kStandardGroups);
        EXPECT_EQ(Text(item, u"File.FullItemIdList"), Text(lookedUp, u"File.FullItemIdList"));
        EXPECT_EQ(Text(item, u"File.ItemIdList"), Text(lookedUp, u"File.ItemIdList"));
        EXPECT_EQ(UInt(item, u"File.Attribute2"), UInt(lookedUp, u"File.Attribute2"));
        EXPECT_EQ(UInt(item, u"File.Size"), UInt(lookedUp, u"File.Size"));
        lookedUp->Release();
        // The flag stored beside the value must be present and equal to 1; a present flag with
        // another number fails too.
        int32_t final = 0;
        EXPECT_TRUE(item->GetProperty(u"File.Size", final) && final == 1);
        item->Release();
    }
    // Close comes before the last release, since listed items hold a connection to their folder
    // (Private.Connection) that closing cuts.
    folder->Close();
    folder->Release();
}

// The listing writes each fresh item in one batch and hands equal values from entry to entry; an
// item read alone by its path must end with exactly the same values and flags (the listing adds
// its search record and its folder's connection).
TEST_F(FsFolderTest, AListedItemHoldsWhatAReadByItsPathGives)
{
    WriteFile("b.txt", "1");
    WriteFile("a.txt", "22");  // same extension, other size
    WriteFile("c.TXT", "22");  // other extension, same size
    WriteFile("noext", "");
    WriteFile(".hidden", "");
    fs::create_directory(dir() / "sub.dir");
    fs::create_directory_symlink(dir() / "sub.dir", dir() / "link");
    // A link whose target does not exist is still an entry and counts towards the nine below.
    // There are no target values to take for it, so it checks that both reads fall back in the
    // same way.
    fs::create_symlink(dir() / "missing", dir() / "dangling");
    const fs::path script = WriteFile("x.sh", "#!/bin/sh\n");
    ::chmod(script.c_str(), 0755);
    ::chmod((dir() / "b.txt").c_str(), 0444);
    // Distinct times on one entry, so times are not all shared.
    const struct timespec times[2] = {{1000000000, 5}, {1200000000, 7}};
    ::utimensat(AT_FDCWD, (dir() / "a.txt").c_str(), times, 0);

    TwkFsFolder* folder = Open(root_);
    ASSERT_EQ(Enumerate(folder).answer, 0);
    ASSERT_EQ(folder->GetItemCount(), 9u);
    for (uint32_t i = 0; i < folder->GetItemCount(); ++i) {
        twk::TwkXItem* item = folder->GetItemByIndex(i);
        const std::u16string path = Text(item, u"File.ParseName");
        SCOPED_TRACE(platform::Utf16ToUtf8(path));
        TwkFsFolderItem* alone = TwkFsFolderItem::Make(path);
        TwkFsFolderItem::ReadItem(nullptr, alone, TwkFsFolderItem::kStandardGroups);
        std::vector<std::u16string> listed, read;
        item->GetInfoName(u"*", listed);
        alone->GetInfoName(u"*", read);
        // These two names exist on the listed item alone, so they are taken out before the lists
        // are compared. The comparison that follows is exact, order included.
        std::erase_if(listed, [](const std::u16string& n) { return n == u"File.FindData" || n == u"Private.Connection"; });
        EXPECT_EQ(listed, read);
        // Reading a link (its target) moves the link's own access time between the two reads.
        const bool link = (UInt(item, u"File.Attribute") & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        for (const std::u16string& name : read) {
            if (link && name == u"File.LastAccessTime") continue;
            libqz::qzValue a, b;
            // Presence is compared first: a value held by one item and missing on the other is a
            // failure in its own right, and the contents are compared when both have it.
            const bool hasA = item->GetInfo(name, a), hasB = alone->GetInfo(name, b);
            EXPECT_EQ(hasA, hasB) << platform::Utf16ToUtf8(name);
            if (hasA && hasB)
                EXPECT_TRUE(a.GetKind() == b.GetKind() && a.GetSize() == b.GetSize() && libqz::qzValue::Compare(a, b) == 0)
                    << platform::Utf16ToUtf8(name);
        }
        listed.clear();
        read.clear();
        item->GetPropertyName(u"*", listed);
        alone->GetPropertyName(u"*", read);
        EXPECT_EQ(listed, read);
        for (const std::u16string& name : read) {
            // Different starting numbers, so two outputs that were never written cannot pass as
            // equal.
            int32_t a = -1, b = -2;
            EXPECT_TRUE(item->GetProperty(name, a) && alone->GetProperty(name, b) && a == b) << platform::Utf16ToUtf8(name);
        }
        alone->Release();
        item->Release();
    }
    folder->Close();
    folder->Release();
}

// A listed item makes most of its values from its entry's record when asked. Over many entries
// of every kind, each listed item must answer every name exactly as an item read alone by its path
// (the same kind and bytes, the same held names and flags), in any order of asking, from several
// threads at once, and after values were replaced or removed.
TEST_F(FsFolderTest, ListedValuesMadeWhenAskedEqualAFullReadOverManyEntries)
{
    // A fixed seed, so that a failure can be met again with the same random sequence.
    std::mt19937 random(20261217);
    // Gives an index from 0 to n - 1; n must not be 0.
    const auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    const std::vector<std::string> stems = {"a", "Readme", "archive.tar", "photo", ".hidden", "x y", "\xC3\xA9t\xC3\xA9",
                                            "bad\xFF", "\xE6\x97\xA5\xE6\x9C\xAC", "..dots", "v1.2.3", "UPPER"};
    const std::vector<std::string> extensions = {"", ".txt", ".TXT", ".gz", ".", ".jpeg", ".sh"};
    constexpr int kEntries = 400;
    for (int i = 0; i < kEntries; ++i) {
        // The running number between stem and extension keeps the names distinct, for example
        // "photo12.txt" or "v1.2.312.gz". A repeated name would leave fewer than kEntries items
        // and fail the count below.
        const std::string name = stems[pick(stems.size())] + std::to_string(i) + extensions[pick(extensions.size())];
        const fs::path path = dir() / name;
        // Cases 0, 1 and 2 each take about a sixth of the entries: folders, dangling links and
        // links to folders. The remaining half become regular files of up to 2999 bytes with
        // varying modes.
        switch (pick(6)) {
        case 0:
            fs::create_directory(path);
            break;
        case 1:
            fs::create_symlink(dir() / ("missing" + std::to_string(i)), path);
            break;
        case 2:
            // This link points back at the folder being listed. It must come out as one item, as
            // the count below has room for the 400 entries and no more.
            fs::create_directory_symlink(dir(), path);
            break;
        default: {
            WriteFile(name, std::string(pick(3000), 'z'));
            ::chmod(path.c_str(), pick(3) == 0 ? 0755 : (pick(2) ? 0444 : 0644));
            // Seconds run from 900000000 to 1299999999, with random nanoseconds, so the cut to
            // 100-nanosecond ticks is exercised. About half the files get these times; the others
            // keep those of their creation and are likely to share values with their neighbours.
            const struct timespec times[2] = {{static_cast<time_t>(900000000 + pick(400000000)), static_cast<long>(pick(999999999))},
                                              {static_cast<time_t>(900000000 + pick(400000000)), static_cast<long>(pick(999999999))}};
            if (pick(2)) ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
            break;
        }
        }
    }

    TwkFsFolder* folder = Open(root_);
    ASSERT_EQ(Enumerate(folder).answer, 0);
    ASSERT_EQ(folder->GetItemCount(), static_cast<uint32_t>(kEntries));
    // The two lists and paths run in parallel: index i is the same entry in all three. Each
    // pointer holds a reference that is given up in the loop at the end of the test.
    std::vector<twk::TwkXItem*> listed, alone;
    std::vector<std::string> paths;
    for (uint32_t i = 0; i < folder->GetItemCount(); ++i) {
        twk::TwkXItem* item = folder->GetItemByIndex(i);
        listed.push_back(item);
        paths.push_back(platform::Utf16ToUtf8(Text(item, u"File.ParseName")));
        // The explicit full read, with the listing's record as the stored blob (as a listing made it).
        TwkFsFolderItem* read = TwkFsFolderItem::Make(Text(item, u"File.ParseName"));
        TwkFsFolderItem::ReadItem(nullptr, read, TwkFsFolderItem::kStandardGroups);
        alone.push_back(read);
    }

    // Compare alone is not relied on for blobs; their bytes are checked as well. The sizes are
    // known to match by the time memcmp runs, because the && chain stops earlier when they differ.
    const auto same = [](const libqz::qzValue& a, const libqz::qzValue& b) {
        return a.GetKind() == b.GetKind() && a.GetSize() == b.GetSize() && libqz::qzValue::Compare(a, b) == 0 &&
               (a.GetKind() != libqz::qzValue::kBlob || std::memcmp(a.GetBlob(), b.GetBlob(), a.GetSize()) == 0);
    };
    // Besides the held names the list has ones that may well not be found: an unknown one, one in
    // another case and one cut short. What matters for them is that the listed item and the fully
    // read one give the same answer.
    const std::vector<std::u16string> asked = {
        u"File.Name", u"File.ParseName", u"File.DisplayName", u"File.Attribute2", u"File.NameExt", u"File.SizeLow",
        u"File.SizeHigh", u"File.Size", u"File.Attribute", u"File.CreationTime", u"File.LastAccessTime",
        u"File.LastWriteTime", u"File.AlternateFileName", u"File.FullItemIdList", u"File.ItemIdList", u"Name",
        u"Date", u"Private.Address", u"File.TypeName", u"File.Missing", u"file.name", u"Nam"};
    // Checks item i against its full read: names, flags, and every value asked in a random order.
    const auto check = [&](size_t i, std::mt19937& order, bool unchanged) {
        twk::TwkXItem* a = listed[i];
        twk::TwkXItem* b = alone[i];
        const std::string& trace = paths[i];
        std::vector<std::u16string> namesA, namesB;
        a->GetInfoName(u"*", namesA);
        b->GetInfoName(u"*", namesB);
        std::erase_if(namesA, [](const std::u16string& n) { return n == u"File.FindData" || n == u"Private.Connection"; });
        EXPECT_EQ(namesA, namesB) << trace;
        namesA.clear();
        namesB.clear();
        // A pattern with wildcards inside the name, not just "*", must pick the same names from
        // both items, whether or not their values have been asked for yet.
        a->GetInfoName(u"File.?ize*", namesA);
        b->GetInfoName(u"File.?ize*", namesB);
        EXPECT_EQ(namesA, namesB) << trace;
        namesA.clear();
        namesB.clear();
        a->GetPropertyName(u"*", namesA);
        b->GetPropertyName(u"*", namesB);
        EXPECT_EQ(namesA, namesB) << trace;
        // Reading a link (its target) moves the link's own access time between reads.
        struct stat st {};
        // lstat looks at the entry itself. stat would follow the link and report the target's
        // kind, so the exception for access times would never apply.
        const bool link = ::lstat(paths[i].c_str(), &st) == 0 && S_ISLNK(st.st_mode);
        // Shuffles a copy, because asked is shared by all the reader threads and must stay as it
        // is. The order matters for the test: a value made on request must not depend on which
        // other value was asked for first.
        std::vector<std::u16string> names = asked;
        std::shuffle(names.begin(), names.end(), order);
        for (const std::u16string& name : names) {
            if (link && name == u"File.LastAccessTime") continue;
            libqz::qzValue va, vb;
            // Both outputs start with the same number, so they can be compared after a miss too:
            // the two items must treat the caller's value alike when they have nothing to give.
            va.SetUInt32(99);
            vb.SetUInt32(99);
            const bool hasA = a->GetInfo(name, va), hasB = b->GetInfo(name, vb);
            // Asked after GetInfo, so this also shows that having made a value does not change
            // whether the item says it holds it.
            EXPECT_EQ(a->HasInfo(name), b->HasInfo(name)) << trace << " " << platform::Utf16ToUtf8(name);
            EXPECT_EQ(hasA, hasB) << trace << " " << platform::Utf16ToUtf8(name);
            EXPECT_TRUE(same(va, vb)) << trace << " " << platform::Utf16ToUtf8(name);
            int32_t fa = -1, fb = -2;
            const bool flagA = a->GetProperty(name, fa), flagB = b->GetProperty(name, fb);
            EXPECT_EQ(flagA, flagB) << trace << " " << platform::Utf16ToUtf8(name);
            if (flagA && flagB) EXPECT_EQ(fa, fb) << trace << " " << platform::Utf16ToUtf8(name);
        }
        // After a replacement File.Size may be a string or gone, and the search record would no
        // longer agree with it. The comparison with the record therefore applies to untouched
        // items alone.
        if (!unchanged) return;
        // The listing's search record: the entry's size, attributes, times and name.
        libqz::qzValue blob;
        platform::FindData record;
        ASSERT_TRUE(a->GetInfo(u"File.FindData", blob)) << trace;
        ASSERT_EQ(blob.GetSize(), sizeof(platform::Win32FindData)) << trace;
        ASSERT_TRUE(platform::FromWin32FindData(blob.GetBlob(), blob.GetSize(), record));
        EXPECT_EQ(record.size, UInt(b, u"File.Size")) << trace;
        EXPECT_EQ(record.attributes, UInt(b, u"File.Attribute")) << trace;
        EXPECT_EQ(record.writeTime, Time(b, u"File.LastWriteTime")) << trace;
        EXPECT_EQ(record.creationTime, Time(b, u"File.CreationTime")) << trace;
        platform::Win32FindData raw;
        // Copied into a real structure before its fields are read, since the blob's bytes need not
        // be aligned for one. The name is then read up to its terminating zero.
        std::memcpy(&raw, blob.GetBlob(), sizeof raw);
        EXPECT_EQ(std::u16string(raw.name), Text(b, u"File.Name")) << trace;
    };

    std::vector<size_t> order(listed.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    // The first pass: single-threaded, in random order, so that for many items these are the first
    // questions asked after the listing.
    for (size_t i : order) check(i, random, true);

    // Several threads reading the same items at once get the same answers.
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&, t] {
            // A generator per thread, seeded 0 to 3. std::mt19937 changes its state on every call
            // without locking, so sharing the outer one would be a data race.
            std::mt19937 own(static_cast<uint32_t>(t));
            // 7 and 400 have no common factor, so the formula visits each item exactly once per
            // thread, from different starting points: thread 1 goes 101, 108, 115 and so on,
            // thread 3 starts at 303. The threads thus meet on the same items at different
            // moments.
            for (size_t i = 0; i < listed.size(); ++i) check((i * 7 + t * 101) % listed.size(), own, true);
        });
    // All readers must be done before the next part starts, because that part writes to the same
    // items.
    for (std::thread& r : readers) r.join();

    // Replaced and removed values and flags leave the rest as they were, on both alike.
    for (size_t i : order) {
        // One randomly picked name per item gets one of four changes. The same change goes to both
        // items, so they must still agree afterwards, on the changed name as well as on all the
        // others.
        const std::u16string& name = asked[pick(asked.size())];
        switch (pick(4)) {
        case 0: {
            libqz::qzValue v;
            // A string is stored whatever the name held before, so a number such as File.Size
            // changes its kind. The listed item must then return the replacement and not make the
            // value from its record again.
            v.SetWideString(u"replaced");
            listed[i]->SetInfo(name, v);
            alone[i]->SetInfo(name, v);
            break;
        }
        case 1:
            listed[i]->ClearInfo(name);
            alone[i]->ClearInfo(name);
            break;
        case 2:
            listed[i]->ClearProperty(name);
            alone[i]->ClearProperty(name);
            break;
        default:
            // A number other than the 1 seen on a freshly read size, so a flag that was made anew
            // instead of kept would show.
            listed[i]->SetProperty(name, 5);
            alone[i]->SetProperty(name, 5);
            break;
        }
        check(i, random, false);
    }
    // A listed item read again by its path (as a first query does) keeps answering as its full read.
    for (size_t i = 0; i < listed.size(); i += 13) {
        // Every thirteenth item, 31 of the 400, is read again after the changes above. Both items
        // get the same read, so values that were replaced or removed must end up alike.
        TwkFsFolderItem::ReadItem(nullptr, listed[i], TwkFsFolderItem::kStandardGroups);
        TwkFsFolderItem::ReadItem(nullptr, alone[i], TwkFsFolderItem::kStandardGroups);
        check(i, random, false);
    }
    for (size_t i = 0; i < listed.size(); ++i) {
        listed[i]->Release();
        alone[i]->Release();
    }
    folder->Close();
    folder->Release();
}

TEST_F(FsFolderTest, BackgroundListingOfManyEntriesMatchesStat)
{
    constexpr int kCount = 3000;
    // Sizes run from 0 to 96 and then repeat, so neighbouring files differ and a value handed to
    // the wrong item would be noticed.
    for (int i = 0; i < kCount; ++i) WriteFile("f" + std::to_string(i), std::string(i % 97, 'x'));
    twk::TwkTaskManager manager;
    manager.Start(0);
    // Started and attached before BeginEnumerate, which is given no manager of its own. At the end
    // the order is reversed: the folder goes first, then the workers are ended, then the manager
    // is detached.
    twk::AttachTaskManager(&manager);
    TwkFsFolder* folder = Open(root_);
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::thread::id enumeratorThread;
    const auto handle = folder->Connect([&](uint32_t code, void*) {
        std::lock_guard guard(lock);
        // Remembers which thread adds items, to prove below that the listing did not run on the
        // caller's thread.
        if (code == twk::cEventFolderCreateItem) enumeratorThread = std::this_thread::get_id();
        if (code == twk::cEventFolderEndEnum) {
            // Set under the same lock the waiting side holds while testing it, so the end event
            // cannot slip in between that test and the wait.
            done = true;
            ended.notify_all();
        }
    });
    folder->BeginEnumerate();
    {
        std::unique_lock guard(lock);
        // The predicate covers a listing that ended before the wait began: done is already true
        // and the wait returns at once. The limit turns a listing that never ends into a failure
        // instead of a hang.
        ASSERT_TRUE(ended.wait_for(guard, std::chrono::seconds(120), [&] { return done; }));
        EXPECT_NE(enumeratorThread, std::this_thread::get_id());
    }
    // The handler uses the mutex and flags on this stack, so it is cut off as soon as the end was
    // seen.
    folder->Disconnect(handle);
    ASSERT_EQ(folder->GetItemCount(), static_cast<uint32_t>(kCount));
    // A sample of 31 items. The index is the place in the listing, not the number in the file's
    // name, so the path is taken from the item before stat is asked.
    for (uint32_t i = 0; i < folder->GetItemCount(); i += 97) {
        twk::TwkXItem* item = folder->GetItemByIndex(i);
        const std::string path = platform::Utf16ToUtf8(Text(item, u"File.ParseName"));
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
        EXPECT_EQ(UInt(item, u"File.Size"), static_cast<uint64_t>(st.st_size)) << path;
        EXPECT_EQ(Time(item, u"File.LastWriteTime"), FileTimeOf(st.st_mtim)) << path;
        // Compared as a whole number: a plain visible file carries the normal attribute and no
        // other bit.
        EXPECT_EQ(UInt(item, u"File.Attribute"), static_cast<uint64_t>(FILE_ATTRIBUTE_NORMAL)) << path;
        item->Release();
    }
    folder->Close();
    folder->Release();
    manager.Term();
    twk::AttachTaskManager(nullptr);
}

TEST_F(FsFolderTest, EmptyFolderRaisesBeginAndEndOnly)
{
    TwkFsFolder* folder = Open(root_);
    const Listing listing = Enumerate(folder);
    EXPECT_EQ(listing.answer, 0);
    // The complete sequence is compared, so an empty folder must still announce both its start and
    // its end, once each and in that order.
    EXPECT_EQ(listing.codes, (std::vector<uint32_t>{twk::cEventFolderBeginEnum, twk::cEventFolderEndEnum}));
    folder->Release();
}

TEST_F(FsFolderTest, FolderThatCannotBeReadFailsInsteadOfListingEmpty)
{
    const fs::path gone = dir() / "gone";
    fs::create_directory(gone);
    // The address is valid when the folder object is made; what lies at the path is changed only
    // afterwards, so the failure has to come from the listing itself.
    TwkFsFolder* folder = Open(gone.string());
    // The folder turned into a file between the factory and the listing.
    fs::remove(gone);
    WriteFile("gone", "now a file");
    const Listing listing = Enumerate(folder);
    // The failure must show in both the return value and the job's result. The end event is still
    // raised, so a listener that waits for it is not left waiting.
    EXPECT_EQ(listing.answer, -1);
    EXPECT_TRUE(FAILED(listing.jobResult));
    EXPECT_EQ(CountOf(listing, twk::cEventFolderCreateItem), 0u);
    EXPECT_EQ(listing.codes.back(), twk::cEventFolderEndEnum);
    folder->Release();
}

TEST_F(FsFolderTest, CancelStopsAfterTheEntryBeingAddedAndKeepsTheItems)
{
    for (int i = 0; i < 200; ++i) WriteFile("f" + std::to_string(i), "");
    TwkFsFolder* folder = Open(root_);
    // The tenth create event cancels the job. Its item counts as added and stays, so the folder
    // ends with exactly 10 of the 200 entries, and the end event still comes last.
    const Listing listing = Enumerate(folder, 10);
    EXPECT_EQ(CountOf(listing, twk::cEventFolderCreateItem), 10u);
    EXPECT_EQ(folder->GetItemCount(), 10u);
    EXPECT_EQ(listing.codes.back(), twk::cEventFolderEndEnum);
    folder->Release();
}

// A large folder is read ahead of the items being made: the items still come in the order the
// directory gives its entries, one per entry, and a cancel stops after the item being added
// whether it comes early, at the hand-over to reading ahead, or late.
TEST_F(FsFolderTest, ALargeFolderListsInDirectoryOrderAndStopsWhereCancelled)
{
    constexpr size_t kCount = 5000;
    for (size_t i = 0; i < kCount; ++i) WriteFile("e" + std::to_string(i), std::string(i % 5, 'q'));
    std::vector<std::u16string> order;
    // Reads the directory without the folder's code to learn the order the system gives. Nothing
    // is written to it afterwards, so the listings below are expected to follow the same order.
    DIR* d = ::opendir(root_.c_str());
    ASSERT_NE(d, nullptr);
    while (const dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) order.push_back(W(e->d_name));
    ::closedir(d);
    ASSERT_EQ(order.size(), kCount);

    TwkFsFolder* folder = Open(root_);
    const Listing whole = Enumerate(folder);
    EXPECT_EQ(whole.answer, 0);
    EXPECT_EQ(CountOf(whole, twk::cEventFolderCreateItem), kCount);
    ASSERT_EQ(folder->GetItemCount(), kCount);
    for (uint32_t i = 0; i < kCount; ++i) {
        twk::TwkXItem* item = folder->GetItemByIndex(i);
        ASSERT_EQ(Text(item, u"File.Name"), order[i]) << i;
        // The size is worked out again from the name: "e4321" gives 4321 % 5 = 1. That ties the
        // value to its own entry, so items with swapped records would fail even if the names came
        // in the right order.
        EXPECT_EQ(UInt(item, u"File.Size"), std::stoul(platform::Utf16ToUtf8(order[i]).substr(1)) % 5) << i;
        item->Release();
    }
    folder->Close();
    folder->Release();

    // 1023, 1024 and 1025 lie on both sides of one round number, 3001 is well inside the listing,
    // and 4999 leaves a single entry that must not be added.
    for (size_t cancelAfter : {size_t{1023}, size_t{1024}, size_t{1025}, size_t{3001}, kCount - 1}) {
        TwkFsFolder* cancelled = Open(root_);
        const Listing listing = Enumerate(cancelled, cancelAfter);
        EXPECT_EQ(CountOf(listing, twk::cEventFolderCreateItem), cancelAfter);
        ASSERT_EQ(cancelled->GetItemCount(), cancelAfter);
        // Indexes start at 0, so after a cancel at 1024 the last item is number 1023, and it must
        // be the 1024th entry of the directory.
        twk::TwkXItem* last = cancelled->GetItemByIndex(static_cast<uint32_t>(cancelAfter - 1));
        EXPECT_EQ(Text(last, u"File.Name"), order[cancelAfter - 1]);
        last->Release();
        EXPECT_EQ(listing.codes.back(), twk::cEventFolderEndEnum);
        cancelled->Close();
        cancelled->Release();
    }
}

TEST_F(FsFolderTest, ReEnumerationAddsOnlyNewEntries)
{
    WriteFile("a", "");
    TwkFsFolder* folder = Open(root_);
    Enumerate(folder);
    WriteFile("b", "");
    const Listing again = Enumerate(folder);
    // "a" is already held from the first listing and raises no second create event; just "b" does.
    // Other tests rely on this when they list a folder again to find an id.
    EXPECT_EQ(CountOf(again, twk::cEventFolderCreateItem), 1u);
    EXPECT_EQ(folder->GetItemCount(), 2u);
    folder->Release();
}

TEST_F(FsFolderTest, FactoriesTakeFoldersThroughLinksAndLeaveFilesToOtherKinds)
{
    fs::create_directory(dir() / "sub");
    WriteFile("file.zip", "PK");
    fs::create_directory_symlink(dir() / "sub", dir() / "link");
    twk::TwkFsFolderFactory* folders = QZ_NEW(twk::TwkFsFolderFactory);
    // Whether the folder factory takes an address depends on what is on disk: a folder or a link
    // to one is accepted, a regular file is left for another factory, and a missing path, another
    // scheme or an empty path is refused.
    const std::vector<std::pair<std::string, bool>> cases = {
        // clang-format off
        {"fs:" + root_ + "/sub", true},       {"fs:" + root_ + "/link", true},  {"fs:" + root_ + "/file.zip", false},
        {"fs:" + root_ + "/missing", false}, {"ftp:" + root_ + "/sub", false}, {"fs:", false},
        {"fs:.", false}};  // a relative path would be taken from the process's working folder
    // clang-format on
    for (const auto& [address, want] : cases) EXPECT_EQ(folders->CanHandle(W(address)), want) << address;
    twk::TwkXFolder* folder = folders->Create(W("fs:" + root_ + "/sub"));
    ASSERT_NE(folder, nullptr);
    libqz::qzValue v;
    ASSERT_TRUE(folder->GetInfo(u"NameForParse", v));
    EXPECT_EQ(std::u16string(v.WideStringView()), W(root_ + "/sub"));
    folder->Release();
    // Create checks the address itself and gives null for a foreign scheme, even when CanHandle
    // was not asked first.
    EXPECT_EQ(folders->Create(u"ftp:host"), nullptr);
    folders->Release();

    twk::TwkFsItemFactory* items = QZ_NEW(twk::TwkFsItemFactory);
    // The item factory goes by the scheme here: nothing in the test makes /x, yet the address is
    // accepted. A path that does not exist is turned down later, when Create returns null.
    EXPECT_TRUE(items->CanHandle(u"fs:/x"));
    EXPECT_FALSE(items->CanHandle(u"archive:/x"));
    twk::TwkXItem* item = items->Create(W("fs:" + root_ + "/file.zip"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(Text(item, u"File.Name"), u"file.zip");
    // The item arrives with its values already read; the size is the 2 bytes of "PK".
    EXPECT_EQ(UInt(item, u"File.Size"), 2u);
    EXPECT_GT(Time(item, u"File.LastWriteTime"), 0);
    item->Release();
    EXPECT_EQ(items->Create(W("fs:" + root_ + "/missing")), nullptr);
    EXPECT_EQ(items->Create(u"fs:."), nullptr);
    // A path longer than the system takes is refused, never cut.
    EXPECT_EQ(items->Create(u"fs:/" + std::u16string(5000, u'a')), nullptr);
    items->Release();
}

TEST_F(FsFolderTest, RegistrationPutsTheFactoriesFirstInTheirRegistries)
{
    // Done before either server's Init, so the factories are known by the time the servers are set
    // up and asked.
    twk::RegisterFsFolderKind();
    fs::create_directory(dir() / "sub");
    twk::TwkFolderFactoryServer folders;
    folders.Init();
    twk::TwkXFolderFactory* f = folders.FindFactory(W("fs:" + root_ + "/sub"));
    ASSERT_NE(f, nullptr);
    // The cast proves that the factory found is the file-system one and not just some factory that
    // accepts the address. FindFactory returns a reference, which is released below.
    EXPECT_NE(dynamic_cast<twk::TwkFsFolderFactory*>(f), nullptr);
    f->Release();
    folders.Term();
    twk::TwkItemFactoryServer items;
    items.Init();
    twk::TwkXItemFactory* i = items.FindFactory(u"fs:/");
    ASSERT_NE(i, nullptr);
    i->Release();
    items.Term();
}

TEST_F(FsFolderTest, CompareIsByParseNameWhateverTheIds)
{
    TwkFsFolderItem* a = TwkFsFolderItem::Make(u"/data/a");
    TwkFsFolderItem* b = TwkFsFolderItem::Make(u"/data/a");
    TwkFsFolderItem* c = TwkFsFolderItem::Make(u"/data/A");
    // Different ids on equal paths, to show that the id has no part in the comparison.
    a->SetItemId(1);
    b->SetItemId(2);
    EXPECT_EQ(a->Compare(b), 0);
    // Paths that differ only in case are different entries. The next check asks for opposite
    // results when the two sides are swapped, which sorting depends on.
    EXPECT_NE(a->Compare(c), 0);
    EXPECT_EQ(a->Compare(c), -c->Compare(a));
    a->Release();
    b->Release();
    c->Release();
}

// The standard provider asks a file-system item for a group of values through its face; the face
// it gets must be a real one (a wrong object here is a call through the wrong table).
TEST_F(FsFolderTest, TheItemsFaceReadsAGroupByPathOrByListAndHoldsOneReferenceOnTheItem)
{
    WriteFile("data.bin", "12345");
    TwkFsFolderItem* byPath = TwkFsFolderItem::Make(W(root_ + "/data.bin"));
    twk::TwkXItem* asItem = byPath;
    void* face = nullptr;
    ASSERT_EQ(asItem->QueryInterface(twk::TwkXFsFolderItem::kId, &face), S_OK);
    // The face is a base-class part of the item and may lie at another address than the item
    // itself, so the expected pointer is made with a cast instead of comparing with byPath
    // directly.
    ASSERT_EQ(face, static_cast<twk::TwkXFsFolderItem*>(byPath));
    EXPECT_EQ(byPath->RefCount(), 2);
    // Making an item reads nothing from disk; the values arrive with the ReadItem call that
    // follows.
    EXPECT_FALSE(byPath->HasInfo(u"File.Size"));
    EXPECT_TRUE(static_cast<twk::TwkXFsFolderItem*>(face)->ReadItem(twk::fs_item_group::kFindData));
    EXPECT_EQ(UInt(byPath, u"File.Size"), 5u);
    // Gives up the reference from Make. The one obtained through QueryInterface keeps the item
    // alive, which is why byPath and face may still be used until the release at the end.
    asItem->Release();
    EXPECT_EQ(byPath->RefCount(), 1);

    libqz::qzValue list;
    ASSERT_TRUE(static_cast<twk::TwkXFsFolderItem*>(face)->ReadItem(twk::fs_item_group::kItemIdList));
    ASSERT_TRUE(byPath->GetInfo(u"File.FullItemIdList", list));
    TwkFsFolderItem* byList = TwkFsFolderItem::Make();
    ASSERT_EQ(byList->QueryInterface(twk::TwkXFsFolderItem::kId, &face), S_OK);
    EXPECT_FALSE(static_cast<twk::TwkXFsFolderItem*>(face)->ReadItemFromIdList(twk::fs_item_group::kFindData));  // no list yet
    // With the list set, the item can find its file although it was never given a path; the same
    // call failed one step earlier.
    byList->SetInfo(u"File.FullItemIdList", list);
    EXPECT_TRUE(static_cast<twk::TwkXFsFolderItem*>(face)->ReadItemFromIdList(twk::fs_item_group::kFindData));
    EXPECT_EQ(UInt(byList, u"File.Size"), 5u);
    // Two releases for two references: one from Make and one from QueryInterface.
    byList->Release();
    byList->Release();
    byPath->Release();
}

TEST_F(FsFolderTest, InitialisingReadsByPathOrByListAndLogsAMissingPath)
{
    WriteFile("data.bin", "12345");
    std::vector<std::u16string> log;
    std::mutex logLock;
    // The sink writes to locals of this test, so it must be taken back before they are gone. Until
    // then the test uses EXPECT alone, which never returns early and so cannot leave the sink
    // installed.
    twk::SetLogSink([&](const std::u16string& text) {
        std::lock_guard guard(logLock);
        log.push_back(text);
    });
    TwkFsFolderItem* missing = TwkFsFolderItem::Make(W(root_ + "/missing"));
    missing->DoInitialize();
    EXPECT_FALSE(missing->HasInfo(u"File.Size"));
    EXPECT_FALSE(missing->HasInfo(u"File.LastWriteTime"));
    // rfind with start position 0 can match at the very beginning only, so this asks whether a
    // logged line starts with the prefix.
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::u16string& l) { return l.rfind(u"error:file[", 0) == 0; }));
    twk::SetLogSink(nullptr);
    missing->Release();

    TwkFsFolderItem* byPath = TwkFsFolderItem::Make(W(root_ + "/data.bin"));
    byPath->DoInitialize();
    TwkFsFolderItem* byList = TwkFsFolderItem::Make();
    libqz::qzValue list;
    ASSERT_TRUE(byPath->GetInfo(u"File.FullItemIdList", list));
    byList->SetInfo(u"File.FullItemIdList", list);
    byList->DoInitialize();
    EXPECT_EQ(Text(byList, u"File.ParseName"), W(root_ + "/data.bin"));
    EXPECT_EQ(UInt(byList, u"File.Size"), 5u);
    EXPECT_EQ(Text(byList, u"File.ItemIdList"), Text(byPath, u"File.ItemIdList"));
    // Being read by its list gives the item a path for File.ParseName, but its address stays in
    // the form it was made from: the scheme for id lists followed by the list.
    EXPECT_EQ(Text(byList, u"Private.Address"), u"itemidlist:" + std::u16string(list.WideStringView()));
    byPath->Release();
    byList->Release();
}

TEST_F(FsFolderTest, PrivateFlagsFollowTheEntry)
{
    fs::create_directory(dir() / "sub");
    const fs::path script = WriteFile("tool.sh", "#!/bin/sh\n");
    ::chmod(script.c_str(), 0755);
    WriteFile("plain.txt", "");
    // True only when the query succeeds and its value is true. A refused query and a plain "no"
    // both come back as false.
    const auto ask = [](twk::TwkXItem* item, const char16_t* name) {
        twk::TwkQueryInfoArgs args;
        args.name = name;
        return item->OnQueryInfo(args) == S_OK && args.value.ToBool();
    };
    struct Case {
        std::string name;
        bool folder, executable, dropAcceptable;
    };
    for (const Case& c : {Case{"sub", true, false, true}, Case{"tool.sh", false, true, true}, Case{"plain.txt", false, false, false}}) {
        SCOPED_TRACE(c.name);
        TwkFsFolderItem* item = TwkFsFolderItem::Make(W(root_ + "/" + c.name));
        TwkFsFolderItem::ReadItem(nullptr, item, TwkFsFolderItem::kStandardGroups);
        EXPECT_EQ(ask(item, u"Private.IsFolder"), c.folder);
        EXPECT_EQ(ask(item, u"Private.Browsable"), c.folder);
        EXPECT_EQ(ask(item, u"Private.Executable"), c.executable);
        // A folder's answer depends on the drive it lies on; a file's on whether it is a program.
        if (!c.folder) EXPECT_EQ(ask(item, u"Private.DropAcceptable"), c.dropAcceptable);
        EXPECT_FALSE(ask(item, u"Private.DropCopyable"));
        twk::TwkQueryInfoArgs local;
        local.name = u"Private.LocalName";
        local.SetItem(item);
        EXPECT_EQ(item->OnQueryInfo(local), S_OK);
        EXPECT_EQ(std::u16string(local.value.WideStringView()), W(root_ + "/" + c.name));
        // The query arguments live until the end of this round, longer than the reference released
        // next, so the item is taken out of them first.
        local.SetItem(nullptr);
        item->Release();
    }
    // The Trash is known by its fixed parse name; the item accepts drops without having been read
    // from disk.
    TwkFsFolderItem* trash = TwkFsFolderItem::Make(TwkFsFolderItem::kTrashParseName);
    EXPECT_TRUE(ask(trash, u"Private.DropAcceptable"));
    trash->Release();
}

// The type column's name: a folder (also through a link) is a folder and a file whose name has no
// telling extension is typed by its content, listed or looked up alone; a FIFO is never opened.
TEST_F(FsFolderTest, TypeNamesComeFromWhatTheEntryIs)
{
    fs::create_directory(dir() / "photos");
    fs::create_directory_symlink(dir() / "photos", dir() / "linked");
    WriteFile("notes", "plain words\n");
    WriteFile("empty", "");
    WriteFile("data.txt", "");
    // The content is plain text while the name says PNG. The extension decides, as it does for the
    // empty "data.txt"; content is consulted for "notes" and "empty", which have no extension.
    WriteFile("picture.png", "not a picture at all\n");
    // Opening a FIFO for reading waits until somebody opens it for writing, so code that looked
    // into it would hang the test.
    ASSERT_EQ(::mkfifo((dir() / "pipe").c_str(), 0600), 0);
    // Expected names are fetched for the MIME type instead of being written out, because the
    // wording comes from the system's type descriptions and may differ between machines.
    const auto comment = [](const char* type) { return platform::shell::MimeInfoForType(type).comment; };
    const std::u16string unknown = comment("application/octet-stream");
    const std::pair<std::string, std::u16string> cases[] = {
        {"photos", comment("inode/directory")},
        {"linked", comment("inode/directory")},
        {"notes", comment("text/plain")},
        {"empty", comment("application/x-zerosize")},
        {"data.txt", comment("text/plain")},
        {"picture.png", comment("image/png")},
        {"pipe", comment("inode/fifo")},
    };
    TwkFsFolder* folder = Open(root_);
    Enumerate(folder);
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(expected.empty());
        // Makes sure the case can prove something: if a type had the same description as the
        // unknown type, an entry that was not recognised would pass as well.
        ASSERT_NE(expected, unknown);
        twk::TwkXItem* listed = Find(folder, name);
        ASSERT_NE(listed, nullptr);
        TwkFsFolderItem::ReadItem(nullptr, listed, TwkFsFolderItem::kGroupTypeName);
        EXPECT_EQ(Text(listed, u"File.TypeName"), expected);
        listed->Release();
        TwkFsFolderItem* alone = TwkFsFolderItem::Make(W(root_ + "/" + name));
        // Only the type-name group is asked for, on an item that has nothing but its path, so the
        // read must find out by itself what kind of entry it is.
        TwkFsFolderItem::ReadItem(nullptr, alone, TwkFsFolderItem::kGroupTypeName);
        EXPECT_EQ(Text(alone, u"File.TypeName"), expected);
        alone->Release();
    }
    folder->Close();
    folder->Release();
}

TEST_F(FsFolderTest, FolderInfoAndAddressParts)
{
    fs::create_directories(dir() / "data" / "photos");
    TwkFsFolder* folder = Open(root_ + "/data/photos");
    libqz::qzValue v;
    ASSERT_TRUE(folder->GetInfo(u"ParentAddress", v));
    EXPECT_EQ(std::u16string(v.WideStringView()), W("fs:" + root_ + "/data"));
    ASSERT_TRUE(folder->GetInfo(u"NameInFolder", v));
    EXPECT_EQ(std::u16string(v.WideStringView()), u"photos");
    ASSERT_TRUE(folder->GetInfo(u"CanRenameItem", v));
    EXPECT_TRUE(v.ToBool());
    EXPECT_FALSE(folder->GetInfo(u"Unknown", v));
    twk::TwkAddressParts parts;
    ASSERT_TRUE(folder->GetAddressParts(parts));
    // The temporary directory's depth is not known, so only a lower bound can be given: "/",
    // "data" and "photos". Each part pairs the text to show with the full address up to that
    // point.
    ASSERT_GE(parts.size(), 3u);
    EXPECT_EQ(parts.front(), (std::pair<std::u16string, std::u16string>{u"/", u"fs:/"}));
    EXPECT_EQ(parts.back(), (std::pair<std::u16string, std::u16string>{u"photos", W("fs:" + root_ + "/data/photos")}));
    folder->Release();

    TwkFsFolder* top = Open("/");
    // "/" has nothing above it, so the value is missing instead of empty or pointing to itself,
    // and its address has one part.
    EXPECT_FALSE(top->GetInfo(u"ParentAddress", v));
    twk::TwkAddressParts rootParts;
    top->GetAddressParts(rootParts);
    EXPECT_EQ(rootParts.size(), 1u);
    top->Release();
    TwkFsFolder* sub = Open("/data");
    ASSERT_TRUE(sub->GetInfo(u"ParentAddress", v));
    // Cutting "/data" at its last slash leaves an empty path; the parent must still be "fs:/" and
    // not a bare "fs:", which the folder factory refuses.
    EXPECT_EQ(std::u16string(v.WideStringView()), u"fs:/");
    sub->Release();
}

// ---- operations

class FsFolderOperationTest : public FsFolderTest {
protected:
    void SetUp() override
    {
        // Comes first because it creates the directory and sets root_, which the lines below build
        // on.
        FsFolderTest::SetUp();
        fs::create_directory(dir() / "target");
        fs::create_directory(dir() / "home");
        env_.Set("HOME", (dir() / "home").string());
        // The Trash is looked for under this directory, so the delete tests fill a Trash inside
        // the temporary directory and leave the user's own alone.
        env_.Set("XDG_DATA_HOME", (dir() / "home" / "data").string());
        target_ = root_ + "/target";
    }
    // The id of the listed entry with that name after a fresh listing of the target folder.
    uint32_t IdOf(TwkFsFolder* folder, const std::string& name)
    {
        // Listing again adds just the entries that are new, so ids handed out earlier stay usable.
        // UINT32_MAX stands for an entry that was not found. The item's reference is released
        // here; the id is all the caller needs.
        Enumerate(folder);
        twk::TwkXItem* item = Find(folder, name);
        EXPECT_NE(item, nullptr) << name;
        if (!item) return UINT32_MAX;
        const uint32_t id = item->GetItemId();
        item->Release();
        return id;
    }
    twk_test::ScopedEnv env_;
    std::string target_;
};

TEST_F(FsFolderOperationTest, CopyAndMoveFollowTheConflictTable)
{
    TwkFsFolder* folder = Open(target_);
    // Copy and move must follow the same rules, so one body runs for both; the fate of the source
    // file is the one difference checked.
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "move" : "copy");
        fs::remove_all(target_);
        fs::create_directory(target_);
        const auto run = [&](const std::string& source, const std::string& name, uint32_t flags) {
            // Starts with a number that is neither success nor one of the expected errors, so an
            // operation that forgets to fill in the result is caught by the comparison with its
            // answer.
            HRESULT result = 1;
            const HRESULT answer = move ? folder->MoveTo(result, W(source), W(name), flags)
                                        : folder->CopyTo(result, W(source), W(name), flags);
            EXPECT_EQ(answer, result);
            return result;
        };
        // A missing source is reported before the target is looked at.
        EXPECT_EQ(run(root_ + "/missing", "x", 0), TWK_E_NO_SUCH_INFO);
        // Written anew for each call, since a successful move takes the source away.
        const auto source = [&](const std::string& bytes) { return WriteFile("source", bytes).string(); };
        WriteFile("target/x", "old");
        // An existing "x" without flags is an error. Skip succeeds and leaves the old file; skip
        // together with rename still skips, so the folder keeps one entry; rename alone adds a
        // second entry beside the old one; overwrite replaces the content.
        EXPECT_EQ(run(source("new"), "x", 0), TWK_E_EXISTS);
        EXPECT_EQ(twk_test::ReadFile(target_ + "/x"), "old");
        EXPECT_EQ(run(source("new"), "x", twk::TWK_CONFLICT_SKIP), S_OK);
        EXPECT_EQ(twk_test::ReadFile(target_ + "/x"), "old");
        EXPECT_EQ(run(source("new"), "x", twk::TWK_CONFLICT_SKIP | twk::TWK_CONFLICT_RENAME), S_OK);
        EXPECT_EQ(twk_test::ReadFile(target_ + "/x"), "old");
        EXPECT_EQ(std::distance(fs::directory_iterator(target_), fs::directory_iterator()), 1);
        EXPECT_EQ(run(source("renamed"), "x", twk::TWK_CONFLICT_RENAME), S_OK);
        EXPECT_EQ(twk_test::ReadFile(target_ + "/x"), "old");
        EXPECT_EQ(std::distance(fs::directory_iterator(target_), fs::directory_iterator()), 2);
        EXPECT_EQ(run(source("replaced"), "x", twk::TWK_CONFLICT_OVERWRITE), S_OK);
        EXPECT_EQ(twk_test::ReadFile(target_ + "/x"), "replaced");
        EXPECT_EQ(fs::exists(root_ + "/source"), !move);
        EXPECT_EQ(run(source("fresh"), "y", 0), S_OK);
        EXPECT_EQ(twk_test::ReadFile(target_ + "/y"), "fresh");
        // Names that would leave the folder are refused and nothing is written.
        for (const std::string bad : {"a/b", "..", ".", "", "../escape"})
            EXPECT_EQ(run(source("bad"), bad, twk::TWK_CONFLICT_OVERWRITE), E_FAIL) << bad;
        EXPECT_FALSE(fs::exists(root_ + "/escape"));
        // 300 bytes are more than the 255 that common Linux file systems allow for one name.
        EXPECT_EQ(run(source("long"), std::string(300, 'n'), 0), E_FAIL);
    }
    folder->Release();
}

TEST_F(FsFolderOperationTest, CreateItemMakesFilesAndFoldersAndRefusesBadNames)
{
    TwkFsFolder* folder = Open(target_);
    HRESULT result = 1;
    twk::TwkCreateItemArgs fill;
    fill.flags = twk::TwkCreateItemArgs::kFillByte;
    fill.fillByte = 0x41;
    // Ten bytes of 0x41, so the file reads as ten times the letter A.
    fill.sizeLow = 10;
    EXPECT_EQ(folder->CreateItem(result, u"filled", fill), S_OK);
    EXPECT_EQ(twk_test::ReadFile(target_ + "/filled"), std::string(10, 'A'));
    EXPECT_EQ(folder->CreateItem(result, u"filled", fill), TWK_E_EXISTS);

    twk::TwkCreateItemArgs folderArgs;
    folderArgs.flags = twk::TwkCreateItemArgs::kDirectory;
    EXPECT_EQ(folder->CreateItem(result, u"sub", folderArgs), S_OK);
    EXPECT_TRUE(fs::is_directory(target_ + "/sub"));
    EXPECT_EQ(folder->CreateItem(result, u"sub", folderArgs), TWK_E_EXISTS);

    twk::TwkCreateItemArgs fromTemplate;
    fromTemplate.flags = twk::TwkCreateItemArgs::kCopyTemplate;
    fromTemplate.templatePath = W(WriteFile("template.txt", "template").string());
    EXPECT_EQ(folder->CreateItem(result, u"made.txt", fromTemplate), S_OK);
    EXPECT_EQ(twk_test::ReadFile(target_ + "/made.txt"), "template");

    for (const std::u16string& bad : std::vector<std::u16string>{u"a/b", u"..", u"", std::u16string(5000, u'x')}) {
        EXPECT_EQ(folder->CreateItem(result, bad, fill), E_FAIL);
        EXPECT_EQ(result, E_FAIL);
    }
    // "filled", "sub" and "made.txt" are all there is: neither the repeated creations nor the
    // refused names left anything behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(target_), fs::directory_iterator()), 3);
    folder->Release();
}

TEST_F(FsFolderOperationTest, RenameKeepsTheIdAndNeverReplaces)
{
    WriteFile("target/old.txt", "data");
    WriteFile("target/taken", "keep");
    TwkFsFolder* folder = Open(target_);
    const uint32_t id = IdOf(folder, "old.txt");
    HRESULT result = 1;
    EXPECT_EQ(folder->RenameItem(result, id, u"taken"), TWK_E_EXISTS);
    EXPECT_EQ(twk_test::ReadFile(target_ + "/taken"), "keep");
    EXPECT_EQ(folder->RenameItem(result, id, u"../out"), E_FAIL);
    // An id that no listed item has fails without touching any file.
    EXPECT_EQ(folder->RenameItem(result, 9999, u"new"), E_FAIL);

    EXPECT_EQ(folder->RenameItem(result, id, u"new.md"), S_OK);
    EXPECT_EQ(twk_test::ReadFile(target_ + "/new.md"), "data");
    // Asked by the id from before the rename: the item is kept and its name, path and extension
    // are updated, so whoever remembers the id still reaches the file.
    twk::TwkXItem* item = folder->GetItemById(id);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(Text(item, u"File.ParseName"), W(target_ + "/new.md"));
    EXPECT_EQ(Text(item, u"File.Name"), u"new.md");
    EXPECT_EQ(Text(item, u"File.NameExt"), u"md");
    libqz::qzValue connection;
    EXPECT_TRUE(item->GetInfo(u"Private.Connection", connection));  // still cut from the folder on close
    item->Release();
    // The renamed item is found under its new name: a listing adds nothing.
    const Listing again = Enumerate(folder);
    EXPECT_EQ(CountOf(again, twk::cEventFolderCreateItem), 0u);

    // A target made by someone else between the test and the rename stays.
    static std::string raceTarget;
    raceTarget = target_ + "/raced";
    // Runs just before the actual rename and creates the target at that moment. A check made
    // earlier cannot see that file, so the rename itself must refuse to replace it. The hook is
    // removed afterwards so that later renames are not affected.
    TwkFsFolder::SetBeforeRenameHook([](const std::string&, const std::string& to) {
        if (to == raceTarget) std::ofstream(to) << "theirs";
    });
    EXPECT_EQ(folder->RenameItem(result, id, u"raced"), TWK_E_EXISTS);
    TwkFsFolder::SetBeforeRenameHook(nullptr);
    EXPECT_EQ(twk_test::ReadFile(raceTarget), "theirs");
    EXPECT_EQ(twk_test::ReadFile(target_ + "/new.md"), "data");
    folder->Release();
}

TEST_F(FsFolderOperationTest, DeleteToTheTrashAndByErasing)
{
    WriteFile("target/trashed.txt", "t");
    WriteFile("target/zeroed", std::string(5000, 'z'));
    WriteFile("target/wiped", "w");
    TwkFsFolder* folder = Open(target_);
    HRESULT result = 1;
    EXPECT_EQ(folder->DeleteItem(result, IdOf(folder, "trashed.txt"), twk::TWK_DELETE_RECYCLE), S_OK);
    const fs::path trash = dir() / "home" / "data" / "Trash";
    EXPECT_FALSE(fs::exists(target_ + "/trashed.txt"));
    EXPECT_EQ(twk_test::ReadFile(trash / "files" / "trashed.txt"), "t");
    // The Trash keeps a small text file for each entry with the original path and the time of
    // deletion, as the freedesktop.org layout asks.
    const std::string info = twk_test::ReadFile(trash / "info" / "trashed.txt.trashinfo");
    EXPECT_NE(info.find("Path="), std::string::npos);
    EXPECT_NE(info.find("DeletionDate="), std::string::npos);

    EXPECT_EQ(folder->DeleteItem(result, IdOf(folder, "zeroed"), 3), S_OK);
    EXPECT_FALSE(fs::exists(target_ + "/zeroed"));
    // An erased file must not turn up in the Trash either; its content is meant to be gone.
    EXPECT_FALSE(fs::exists(trash / "files" / "zeroed"));
    EXPECT_EQ(folder->DeleteItem(result, IdOf(folder, "wiped"), 0x30), S_OK);
    EXPECT_FALSE(fs::exists(target_ + "/wiped"));
    // Only the trashed file and nothing under temporary names is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(target_), fs::directory_iterator()), 0);
    folder->Release();
}

TEST_F(FsFolderOperationTest, ErasingATreeRemovesLinksButNeverWhatTheyPointAt)
{
    WriteFile("outside.txt", "precious");
    fs::create_directory(dir() / "outsidedir");
    WriteFile("outsidedir/inner.txt", "also precious");
    fs::create_directories(target_ + "/tree/deeper");
    WriteFile("target/tree/deeper/f", "ffff");
    fs::create_directory_symlink(dir() / "outsidedir", target_ + "/tree/linkdir");
    fs::create_symlink(dir() / "outside.txt", target_ + "/tree/deeper/linkfile");
    TwkFsFolder* folder = Open(target_);
    HRESULT result = 1;
    EXPECT_EQ(folder->DeleteItem(result, IdOf(folder, "tree"), twk::TWK_DELETE_ERASE_ZERO), S_OK);
    // symlink_status looks at the entry itself. A plain exists follows links and would call a
    // leftover dangling link gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(target_ + "/tree")));
    EXPECT_EQ(twk_test::ReadFile(dir() / "outside.txt"), "precious");
    EXPECT_EQ(twk_test::ReadFile(dir() / "outsidedir" / "inner.txt"), "also precious");

    // A file the erase cannot open for writing stops the walk; the folder stays.
    fs::create_directory(target_ + "/stuck");
    const fs::path locked = WriteFile("target/stuck/locked", "l");
    ::chmod(locked.c_str(), 0444);
    // The file has mode 0444, so opening it for writing fails for an ordinary user; root would be
    // let through. The failure must reach the caller, and the folder above the file must not be
    // removed.
    EXPECT_EQ(folder->DeleteItem(result, IdOf(folder, "stuck"), twk::TWK_DELETE_ERASE_FF), E_FAIL);
    EXPECT_TRUE(fs::exists(target_ + "/stuck"));

    // Without any erase bit and without the Trash the entry goes for good, a link as itself.
    fs::create_directory_symlink(dir() / "outsidedir", target_ + "/plainlink");
    EXPECT_EQ(folder->DeleteItem(result, IdOf(folder, "plainlink"), 0), S_OK);
    EXPECT_FALSE(fs::exists(fs::symlink_status(target_ + "/plainlink")));
    EXPECT_EQ(twk_test::ReadFile(dir() / "outsidedir" / "inner.txt"), "also precious");
    folder->Release();
}

TEST_F(FsFolderOperationTest, NameThatIsNotUtf8IsListedRenamedTrashedAndDeletedAsItself)
{
    const std::string odd = "caf\xe9";  // Latin-1, not UTF-8
    WriteFile("target/" + odd, "bytes");
    WriteFile("target/" + odd + "2", "other");
    TwkFsFolder* folder = Open(target_);
    HRESULT result = 1;
    const std::string renamed = "re\xfe";
    // The new name also has a byte that is not UTF-8. It passes through UTF-16 on its way to the
    // item and must reach the disk as the same byte, which the read by raw path below confirms.
    EXPECT_EQ(folder->RenameItem(result, IdOf(folder, odd), W(renamed)), S_OK);
    EXPECT_EQ(twk_test::ReadFile(target_ + "/" + renamed), "bytes");
    EXPECT_FALSE(fs::exists(target_ + "/" + odd));
    EXPECT_EQ(folder->DeleteItem(result, IdOf(folder, renamed), twk::TWK_DELETE_RECYCLE), S_OK);
    // The Trash keeps the raw bytes of the name as well, so the file is found there under exactly
    // the name it was renamed to.
    EXPECT_EQ(twk_test::ReadFile(dir() / "home" / "data" / "Trash" / "files" / renamed), "bytes");
    EXPECT_EQ(folder->DeleteItem(result, IdOf(folder, odd + "2"), 0), S_OK);
    EXPECT_EQ(std::distance(fs::directory_iterator(target_), fs::directory_iterator()), 0);
    folder->Release();
}

}  // namespace
