/*
 * Runs the cache-read job against a real cache database in a temporary folder and checks what it
 * leaves on a test item. Rows go in through Store, which closes and reopens the cache so that they
 * are on disk, and Read then runs one job on the calling thread and hands back the item. The tests
 * look at two things under the same name: the info value and an integer property. A property of 1
 * without a value is a known absence, while no property means nothing was learned. The
 * ".ReadCache" property of the family tells that the read has ended.
 */
#include "info/query/TwkQueryInfoReadCacheJob.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "libqz/qzRefPtr.h"
#include "platform/text/utf.h"
#include "support/test_util.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/items/test_item.h"
#include "core/settings/TwkCacheServer.h"
#include "core/sys/TwkUtil_Address.h"
#include "core/sys/TwkUtil_Item.h"

namespace {

using libqz::qzValue;
using twk_test::TestItem;
using twk_test::WideValue;

constexpr const char16_t* kAddress = u"fs:/photos/a.jpg";

class ReadCacheJobTest : public twk_test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        cache = std::make_unique<twk::TwkCacheServer>(platform::Utf8ToUtf16(dir().string()));
        // The long interval keeps the cache's own timed writing out of the way, so rows reach the
        // database when Store closes it.
        cache->SetWakeInterval(600000);
        ASSERT_TRUE(cache->Open());
    }
    // Stores the rows (written when the cache closes) and opens it again.
    void Store(const std::vector<std::tuple<std::u16string, std::u16string, qzValue>>& rows,
               const std::u16string& address = kAddress)
    {
        // Req takes value, key, address and name in that order, unlike the rows here. The last
        // three are all strings, so the compiler would accept them swapped.
        for (const auto& [qname, key, value] : rows) cache->Req(value, key, address, qname, false);
        ASSERT_TRUE(cache->Close());
        ASSERT_TRUE(cache->Open());
    }
    libqz::qzRefPtr<TestItem> Read(const std::u16string& cacheName, const std::u16string& key,
                                   const std::u16string& address = kAddress)
    {
        libqz::qzRefPtr<TestItem> item(TestItem::Make());
        libqz::qzRefPtr<twk::TwkQueryInfoReadCacheJob> job(
            QZ_NEW(twk::TwkQueryInfoReadCacheJob, cache.get(), address, cacheName, key));
        job->SetItem(item.get());
        // The result is 0 even when no row matches or the cache is closed. A cancelled job is the
        // case that returns -1, so that test builds its own job.
        EXPECT_EQ(job->DoJob(), 0);
        return item;
    }
    static std::u16string Text(TestItem* item, const std::u16string& name)
    {
        qzValue v;
        return item->GetInfo(name, v) ? std::u16string(v.WideStringView()) : u"<none>";
    }

    std::unique_ptr<twk::TwkCacheServer> cache;
};

TEST_F(ReadCacheJobTest, OnlyRowsOfTheItemsKeyAreKnown)
{
    Store({
        {u"File.Exif.raw.Make", u"k1", WideValue(u"Canon")},
        {u"File.Exif.raw.Model", u"k1", qzValue()},             // computed and found absent
        {u"File.Exif.raw.Software", u"k0", WideValue(u"old")},  // of the file before it changed
        {u"File.Thumb.Count", u"k1", WideValue(u"other family")},
    });
    // The family name and the key both have to match: Software falls out by its key k0,
    // File.Thumb.Count by its name.
    libqz::qzRefPtr<TestItem> item = Read(u"File.Exif", u"k1");
    struct Row {
        const char16_t* name;
        const char16_t* value;  // "<none>": no value
        int32_t state;          // -1: no property
    };
    // clang-format off
    const Row rows[] = {
        {u"File.Exif.raw.Make",     u"Canon",  1},
        {u"File.Exif.raw.Model",    u"<none>", 1},
        {u"File.Exif.raw.Software", u"<none>", -1},
        {u"File.Thumb.Count",       u"<none>", -1},
        {u"File.Exif",              u"<none>", 1},
        {u"File.Exif.ReadCache",    u"<none>", 1},
    };
    // clang-format on
    for (const Row& r : rows) {
        EXPECT_EQ(Text(item.get(), r.name), r.value) << platform::Utf16ToUtf8(r.name);
        // GetPropertyInt gives -1 for a missing property. That separates Model (no value, 1) from
        // Software (no value, -1), which the text alone cannot do.
        EXPECT_EQ(twk::util::GetPropertyInt(item.get(), r.name), r.state) << platform::Utf16ToUtf8(r.name);
    }
    EXPECT_FALSE(item->HasProperty(u"Private.QueryInfo.ReadCache"));
}

TEST_F(ReadCacheJobTest, StaleRowsAloneLeaveTheFamilyToItsJob)
{
    Store({{u"File.Hash.Md5", u"0.0.1.2024/01/01 00:00:00", WideValue(u"d41d8cd9")}});
    // The two keys differ in the month alone, which is enough for the stored digest not to count.
    libqz::qzRefPtr<TestItem> changed = Read(u"File.Hash.Md5", u"0.0.1.2024/06/01 00:00:00");
    EXPECT_FALSE(changed->HasInfo(u"File.Hash.Md5"));
    EXPECT_FALSE(changed->HasProperty(u"File.Hash.Md5")) << "not a known absence: the digest is computed again";
    EXPECT_EQ(twk::util::GetPropertyInt(changed.get(), u"File.Hash.Md5.ReadCache"), 1);

    libqz::qzRefPtr<TestItem> same = Read(u"File.Hash.Md5", u"0.0.1.2024/01/01 00:00:00");
    EXPECT_EQ(Text(same.get(), u"File.Hash.Md5"), u"d41d8cd9");

    // Nothing in the cache at all, and a cache that cannot be read: the read still ends.
    libqz::qzRefPtr<TestItem> nothing = Read(u"File.ID3", u"k");
    EXPECT_EQ(twk::util::GetPropertyInt(nothing.get(), u"File.ID3.ReadCache"), 1);
    EXPECT_FALSE(nothing->HasProperty(u"File.ID3"));
    cache->Close();
    std::vector<std::u16string> log;
    // The sink writes into a local vector by reference, so it has to be removed before the vector
    // goes out of scope.
    twk::SetLogSink([&](const std::u16string& t) { log.push_back(t); });
    libqz::qzRefPtr<TestItem> closed = Read(u"File.Exif", u"k1");
    twk::SetLogSink({});
    EXPECT_EQ(twk::util::GetPropertyInt(closed.get(), u"File.Exif.ReadCache"), 1);
    EXPECT_FALSE(closed->HasProperty(u"File.Exif"));
}

TEST_F(ReadCacheJobTest, ACancelledReadIsGivenBackForALaterQuery)
{
    Store({{u"File.Exif.raw.Make", u"k1", WideValue(u"Canon")}});
    libqz::qzRefPtr<TestItem> item(TestItem::Make());
    item->SetProperty(u"File.Exif.ReadCache", 0);  // as the query-info server leaves it when it queues the read
    libqz::qzRefPtr<twk::TwkQueryInfoReadCacheJob> job(
        QZ_NEW(twk::TwkQueryInfoReadCacheJob, cache.get(), kAddress, u"File.Exif", u"k1"));
    job->SetItem(item.get());
    // Cancelling before the run makes DoJob return -1 and remove the property instead of setting
    // it to 1, so a later query finds no trace of this read.
    job->Cancel();
    EXPECT_EQ(job->DoJob(), -1);
    EXPECT_FALSE(item->HasProperty(u"File.Exif.ReadCache")) << "not left reading for ever";
}

TEST_F(ReadCacheJobTest, FtpRowsAreKeptWithoutThePassword)
{
    const std::u16string withPassword = u"ftp:host:user:c2VjcmV0LXN0b3JlZA==:21::sjis:/pub/:a.jpg";
    libqz::qzRefPtr<TestItem> item(TestItem::Make());
    item->Answer(u"Private.Address", S_OK, WideValue(withPassword));
    item->SetInfo(u"File.Hash.Md5.CacheKey", WideValue(u"k"));
    item->SetInfo(u"File.Hash.Md5", WideValue(u"0123"));
    // A ".Cacheable" property of 0 marks the value as waiting to be stored; UpdateCache files it
    // under the key held in ".CacheKey".
    item->SetProperty(u"File.Hash.Md5.Cacheable", 0);
    twk::util::UpdateCache(item.get(), cache.get());
    ASSERT_TRUE(cache->Close());
    // The file is searched as raw bytes after Close, when the row has been written, so the
    // password would be found in whichever column it stood.
    EXPECT_EQ(twk_test::ReadFile(dir() / "cache.db").find("c2VjcmV0LXN0b3JlZA"), std::string::npos);
    ASSERT_TRUE(cache->Open());

    // Reading with the full address still finds the row, so the reading side has to reduce the
    // address just as the writing side did.
    libqz::qzRefPtr<TestItem> again = Read(u"File.Hash.Md5", u"k", withPassword);
    EXPECT_EQ(Text(again.get(), u"File.Hash.Md5"), u"0123");
    // The same file with another stored form of the password is the same row.
    libqz::qzRefPtr<TestItem> other = Read(u"File.Hash.Md5", u"k", u"ftp:host:user:*plain:21::sjis:/pub/:a.jpg");
    EXPECT_EQ(Text(other.get(), u"File.Hash.Md5"), u"0123");
    EXPECT_EQ(twk::util::CacheAddress(u"ftp:host:user:*plain:21::sjis:/pub/:a.jpg"),
              u"ftp:host:user::21::sjis:/pub/:a.jpg");
    // An address of another kind passes through unchanged, its escaped colon included.
    EXPECT_EQ(twk::util::CacheAddress(u"fs:/a\\:b"), u"fs:/a\\:b");
}

}  // namespace
