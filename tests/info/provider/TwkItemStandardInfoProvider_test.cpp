/*
 * Drives the standard info provider through an installed server, the way a view would, against
 * real files in a temporary directory and against in-memory items. The fixture pins the time zone
 * to Tokyo and creates one file with a known size, mode and time plus one folder, so the expected
 * sizes, dates and permission texts are fixed. Queries go through Ask or Text, which run the
 * record's QueryInfo and read the result from it; only the last test calls the provider directly.
 * Several tests also count the queries or group reads an item received, so extra lookups fail them
 * even when the answer is right.
 */
#include "info/provider/TwkItemStandardInfoProvider.h"

#include "info/provider/test_fs_item.h"
#include "libqz/qzRefPtr.h"
#include "platform/shell/mime.h"
#include "platform/time/filetime.h"
#include "support/test_util.h"
#include "support/system_time.h"
#include "support/time_zone.h"
#include "core/base/TwkCodes.h"
#include "core/items/TwkQueryInfo.h"
#include "core/items/test_item.h"
#include "core/items/test_query_info.h"
#include "core/base/TwkUtil_Convert.h"
#include "platform/text/utf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using twk::TwkQueryInfo;
using twk_test::BoolValue;
using twk_test::IntValue;
using twk_test::TestFsItem;
using twk_test::TestItem;
using twk_test::WideValue;

// Seconds since 1970 of a UTC calendar time.
int64_t UnixSeconds(int y, int mo, int d, int h, int mi, int s)
{
    // The fields are taken as UTC, so the fixture's Tokyo zone has no effect here.
    const SYSTEMTIME st = twk_test::Fields(y, mo, d, h, mi, s);
    FILETIME ft;
    EXPECT_TRUE(platform::SystemTimeToFileTime(st, &ft));
    // FILETIME counts 100 ns ticks from 1601; dividing gives whole seconds, and the subtraction
    // moves the origin to 1970.
    return static_cast<int64_t>(platform::FileTimeToTicks(ft) / platform::kTicksPerSecond) -
           platform::kFileTimeToUnixSeconds;
}

// Builds a stored time as the items hold it, a blob of ticks. Passing fewer than 8 bytes makes a
// truncated blob that cannot hold a time.
libqz::qzValue TimeBlob(int64_t unixSeconds, uint32_t bytes = 8)
{
    return twk_test::TicksBlob(static_cast<uint64_t>(unixSeconds + platform::kFileTimeToUnixSeconds) * platform::kTicksPerSecond,
                               bytes);
}

// Gives 0 for anything that is not a blob of at least 8 bytes, so a wrong kind of answer shows up
// as a mismatch with the expected ticks instead of a bad read.
uint64_t BlobTicks(const libqz::qzValue& v)
{
    uint64_t ticks = 0;
    if (v.GetKind() == libqz::qzValue::kBlob && v.GetSize() >= 8) std::memcpy(&ticks, v.GetBlob(), 8);
    return ticks;
}

// The inverse of the conversion in UnixSeconds: 0 becomes 116444736000000000, the tick count of
// 1970-01-01.
uint64_t TicksOf(int64_t unixSeconds)
{
    return static_cast<uint64_t>(unixSeconds + platform::kFileTimeToUnixSeconds) * platform::kTicksPerSecond;
}

class StandardProviderTest : public twk_test::TempDirTest {
protected:
    void SetUp() override
    {
        // The paths below are built from dir(), so the base class is set up first.
        TempDirTest::SetUp();
        // A big sparse file, a folder and a file with a known time and mode.
        file_ = dir() / "data.txt";
        const int fd = ::open(file_.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        // Extends the empty file to 1,234,567 bytes without writing data; the size tests rely on
        // this number.
        ASSERT_EQ(::ftruncate(fd, 1234567), 0);
        ::close(fd);
        // The mode given to open is reduced by the process umask, so the exact bits are set
        // separately.
        ASSERT_EQ(::chmod(file_.c_str(), 0755), 0);
        // Access and write time are both 08:30 UTC, which is 17:30 in Tokyo. They are set after
        // ftruncate because resizing the file updates its write time.
        const timespec times[2] = {{UnixSeconds(2009, 3, 5, 8, 30, 0), 0}, {UnixSeconds(2009, 3, 5, 8, 30, 0), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file_.c_str(), times, 0), 0);
        folder_ = dir() / "Photos";
        std::filesystem::create_directory(folder_);
    }

    // Asks the item the way the views do (flags 1); the answer comes back in the record.
    static HRESULT Ask(twk::TwkXItem* item, const std::u16string& name, TwkQueryInfo& q)
    {
        q.QueryInfo(name, item);
        return q.result;
    }
    // The wide-string answer, or "(failed)".
    static std::u16string Text(twk::TwkXItem* item, const std::u16string& name)
    {
        // A failed query and a successful one of another kind both become "(failed)", so a text
        // comparison also checks code and kind.
        TwkQueryInfo q;
        Ask(item, name, q);
        if (q.result < 0 || q.value.GetKind() != libqz::qzValue::kWideString) return u"(failed)";
        return std::u16string(q.value.WideStringView());
    }

    // Declaration order matters: server_ is built from provider_.get(), so provider_ has to come
    // before it, and on destruction the server goes first while the provider is still held.
    twk_test::ScopedTimeZone zone_{"Asia/Tokyo"};
    libqz::qzRefPtr<twk::TwkItemStandardInfoProvider> provider_{twk::TwkItemStandardInfoProvider::Make()};
    twk_test::InstalledServer server_{{provider_.get()}};
    std::filesystem::path file_;
    std::filesystem::path folder_;
};

TEST_F(StandardProviderTest, SizeVariantsOfFilesAndFolders)
{
    libqz::qzRefPtr<TestItem> file(TestFsItem::Make(file_.string()));
    libqz::qzRefPtr<TestItem> folder(TestFsItem::Make(folder_.string()));
    // 1234567 / 1024 is about 1205.6, shown as 1,206 KB. Where the expected text comes from
    // FormatSize, the case pins only which format number a suffix selects: auto 2, k 3, gbyte 8.
    // Suffixes are case-sensitive, and a folder gives <DIR> even for the plain low half.
    struct Case {
        twk::TwkXItem* item;
        const char16_t* name;
        HRESULT code;
        std::u16string text;  // empty: no text expected
    } cases[] = {
        {file.get(), u"File.Size.kbyte", S_OK, u"1,206 KB"},
        {file.get(), u"File.Size.comma", S_OK, u"1,234,567"},
        {file.get(), u"File.Size.auto", S_OK, twk::util::FormatSize(1234567, 2)},
        {file.get(), u"File.Size.k", S_OK, twk::util::FormatSize(1234567, 3)},
        {file.get(), u"File.Size.gbyte", S_OK, twk::util::FormatSize(1234567, 8)},
        {file.get(), u"File.Size.KBYTE", TWK_E_NO_SUCH_INFO, u""},
        {file.get(), u"File.Size.bogus", TWK_E_NO_SUCH_INFO, u""},
        {folder.get(), u"File.Size.kbyte", S_OK, u"<DIR>"},
        {folder.get(), u"File.SizeLow", S_OK, u"<DIR>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.name));
        TwkQueryInfo q;
        EXPECT_EQ(Ask(c.item, c.name, q), c.code);
        // The failing cases carry no text, so only their code is checked.
        if (!c.text.empty()) {
            EXPECT_EQ(q.value.WideStringView(), c.text);
        }
    }
    // The size itself, with or without the lone point, and the low half are the stored numbers.
    for (const char16_t* name : {u"File.Size", u"File.Size.", u"File.SizeLow"}) {
        SCOPED_TRACE(platform::Utf16ToUtf8(name));
        TwkQueryInfo q;
        EXPECT_EQ(Ask(file.get(), name, q), S_OK);
        EXPECT_EQ(q.value.ToUInt64(), 1234567u);
    }
}

TEST_F(StandardProviderTest, DateVariantsInLocalTime)
{
    libqz::qzRefPtr<TestItem> file(TestFsItem::Make(file_.string()));
    EXPECT_EQ(Text(file.get(), u"File.LastWriteTime.string"), u"2009/03/05 17:30:00");
    {
        TwkQueryInfo ymd;
        ASSERT_EQ(Ask(file.get(), u"File.LastWriteTime.ymd", ymd), S_OK);
        // Midnight in Tokyo is 15:00 UTC of the day before.
        EXPECT_EQ(BlobTicks(ymd.value), TicksOf(UnixSeconds(2009, 3, 4, 15, 0, 0)));
    }
    libqz::qzRefPtr<TestItem> item(TestItem::Make());
    // A UTC time that already falls on the next local day starts that local day.
    item->SetInfo(u"Date", TimeBlob(UnixSeconds(2009, 3, 5, 20, 0, 0)));
    {
        // 20:00 UTC on the 5th is 05:00 on the 6th in Tokyo. That local day began at 15:00 UTC on
        // the 5th, so the day start must be computed in local time; cutting the UTC time to its
        // date would give 00:00 UTC on the 5th.
        TwkQueryInfo ymd;
        ASSERT_EQ(Ask(item.get(), u"Date.ymd", ymd), S_OK);
        EXPECT_EQ(BlobTicks(ymd.value), TicksOf(UnixSeconds(2009, 3, 5, 15, 0, 0)));
        EXPECT_EQ(Text(item.get(), u"Date.string"), u"2009/03/06 05:00:00");
    }
    // A blob too short to hold a time is no time, for either variant.
    item->SetInfo(u"File.CreationTime", TimeBlob(0, 4));
    for (const char16_t* name : {u"File.CreationTime.ymd", u"File.CreationTime.string"}) {
        TwkQueryInfo q;
        EXPECT_EQ(Ask(item.get(), name, q), TWK_E_NO_SUCH_INFO);
    }
    // A time that is not stored answers at once, without asking the item for it.
    const size_t asked = item->FlagsSeen().size();
    TwkQueryInfo missing;
    EXPECT_EQ(Ask(item.get(), u"File.LastAccessTime.string", missing), TWK_E_NO_SUCH_INFO);
    // The one added entry is the outer query itself. A further query for the base time name would
    // make it two.
    EXPECT_EQ(item->FlagsSeen().size(), asked + 1);
}

TEST_F(StandardProviderTest, PermissionNameAndTypeNames)
{
    libqz::qzRefPtr<TestItem> file(TestFsItem::Make(file_.string()));
    EXPECT_EQ(Text(file.get(), u"File.Permission.oct"), u"755");
    // The expected text comes from the same MIME lookup because its wording depends on the system
    // the test runs on.
    EXPECT_EQ(Text(file.get(), u"File.TypeName"), platform::shell::MimeInfoForFile(file_.string()).comment);

    libqz::qzRefPtr<TestItem> item(TestItem::Make());
    // Octal literal: the number 416 has to come out as the digits 640, with no leading zero.
    item->SetInfo(u"File.Permission", IntValue(0640));
    EXPECT_EQ(Text(item.get(), u"File.Permission.oct"), u"640");
    {
        TwkQueryInfo q;
        EXPECT_EQ(Ask(item.get(), u"Name", q), TWK_E_NO_SUCH_INFO);
        EXPECT_EQ(item->FlagsSeen().size(), 2u + 1u);  // the two permission queries and this one
    }

    // Items that are no file-system items: the type name of the file name, else the folder's.
    item->SetInfo(u"File.Name", WideValue(u"notes.txt"));
    // The in-memory item has no file behind it, so the type is looked up from the name alone.
    const std::u16string textType = platform::shell::MimeInfoForName("notes.txt").comment;
    ASSERT_FALSE(textType.empty());
    EXPECT_EQ(Text(item.get(), u"File.TypeName"), textType);

    libqz::qzRefPtr<TestItem> folder(TestItem::Make());
    folder->SetInfo(u"File.Name", WideValue(u"Photos"));
    TwkQueryInfo plain;
    // "Photos" has no extension to go by, so the folder test decides. While Private.IsFolder has
    // no answer the result is NOTFOUND; once it answers true the same item gives the folder name.
    EXPECT_EQ(Ask(folder.get(), u"File.TypeName", plain), TWK_E_QUERYINFO_NOTFOUND);  // no answer to the folder test
    folder->Answer(u"Private.IsFolder", S_OK, BoolValue(true));
    EXPECT_EQ(Text(folder.get(), u"File.TypeName"), u"フォルダ");
}

TEST_F(StandardProviderTest, FreshFsItemReadsTheGroupThatHoldsTheName)
{
    struct Case {
        const char16_t* name;
        uint32_t group;
    } cases[] = {
        {u"File.NameExt", twk::fs_item_group::kFindData},
        {u"File.Attribute2", twk::fs_item_group::kAttribute2},
        {u"File.Name", twk::fs_item_group::kName},
        {u"File.LastWriteTime", twk::fs_item_group::kFindData},
        {u"File.TypeName", twk::fs_item_group::kTypeName},
        {u"File.Permission", twk::fs_item_group::kFindData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.name));
        // A new item for each case, so both counters start from nothing.
        libqz::qzRefPtr<TestFsItem> item(TestFsItem::Make(file_.string()));
        TwkQueryInfo q;
        EXPECT_EQ(Ask(item.get(), c.name, q), S_OK);
        EXPECT_FALSE(q.value.IsEmpty());
        EXPECT_EQ(item->reads.load(), 1);
        // Equality, not a bit test: reading any further group along with the needed one fails the
        // case.
        EXPECT_EQ(item->groupsRead.load(), c.group);
    }
    libqz::qzRefPtr<TestFsItem> item(TestFsItem::Make(file_.string()));
    EXPECT_EQ(Text(item.get(), u"File.NameExt"), u"txt");
    TwkQueryInfo attributes;
    ASSERT_EQ(Ask(item.get(), u"File.Attribute2", attributes), S_OK);
    EXPECT_EQ(attributes.value.ToUInt32() & FILE_ATTRIBUTE_DIRECTORY, 0u);
    // A name the item never holds, after its read.
    TwkQueryInfo none;
    // Unlike an unknown size suffix, which gives TWK_E_NO_SUCH_INFO, this name ends in NOTFOUND.
    EXPECT_EQ(Ask(item.get(), u"File.FindDataX", none), TWK_E_QUERYINFO_NOTFOUND);
}

TEST_F(StandardProviderTest, TakesOnlyItsKeysAndNeedsAnItem)
{
    for (const char16_t* name : {u"Name", u"File.SizeLow", u"File.Attribute2", u"Date.ymd", u"File.Permission.oct"}) {
        TwkQueryInfo q;
        q.name = name;
        EXPECT_TRUE(provider_->CanHandle(q));
    }
    // Key matching is case-sensitive, so file.name is refused although File.Name is a key; an
    // empty name is refused too.
    for (const char16_t* name : {u"File.Thumb", u"file.name", u"Private.IsFolder", u""}) {
        TwkQueryInfo q;
        q.name = name;
        EXPECT_FALSE(provider_->CanHandle(q));
    }
    // A record without an item must be turned down by each entry point in its own way: an error
    // code, a null job or an empty cache name.
    TwkQueryInfo noItem;
    noItem.name = u"File.Name";
    EXPECT_EQ(provider_->QueryInfo(noItem), E_INVALIDARG);
    EXPECT_EQ(provider_->CreateJob(nullptr, noItem), nullptr);
    EXPECT_TRUE(provider_->GetCacheName(noItem).empty());
    EXPECT_EQ(provider_->GetName(), u"File.Standard");
}

}  // namespace
