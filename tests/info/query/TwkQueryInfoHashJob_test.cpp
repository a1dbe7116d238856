/*
 * Checks how file digests are computed and recorded on an item, from the query down to the job.
 * The fixture attaches a core and installs a server with five hash providers; an item answers the
 * request for its local file with a path the test picks, and the query then runs the job at once.
 * What the job leaves is read back from the item: the digest as info under the hash name, a
 * property of the same name set to 1 when done, and a .Cacheable property. One test builds jobs by
 * hand to reach an unknown name, cancelling and a missing name.
 */
#include "info/query/TwkQueryInfoHashJob.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "info/provider/TwkItemHashInfoProvider.h"
#include "libqz/qzRefPtr.h"
#include "info/query/provider_needs.h"
#include "platform/text/utf.h"
#include "support/test_util.h"
#include "support/tool_util.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/base/TwkPropertyMap.h"
#include "core/items/TwkQueryInfo.h"
#include "core/sys/TwkSys.h"
#include "core/items/test_item.h"
#include "core/items/test_query_info.h"
#include "core/sys/TwkUtil_Item.h"

namespace {

namespace fs = std::filesystem;
using twk::TwkQueryInfo;
using twk_test::InstalledServer;
using twk_test::TestItem;

// The order is shared: providers_ and the digests rows of the known-digest test use the same
// positions, so index 1 is File.Hash.Md5 in all three. A name inserted in the middle shifts them.
constexpr const char16_t* kNames[] = {u"File.Hash.Crc32", u"File.Hash.Md5", u"File.Hash.Sha1", u"File.Hash.Sha256",
                                      u"File.Hash.Sha512"};

// The five hash providers on a query-info server, over items whose local file the test chooses;
// the core's cache switch is the test's.
class HashJobTest : public twk_test::TempDirTest {
protected:
    // The core is attached before a provider or the server exists, and the server comes last
    // because it is built from the finished list. That list holds plain pointers; the references
    // in providers_ keep the objects alive.
    void SetUp() override
    {
        TempDirTest::SetUp();
        twk::AttachCore(&sys_, &state_);
        std::vector<twk::TwkXItemInfoProvider*> list;
        for (const char16_t* name : kNames) {
            providers_.push_back(std::make_unique<libqz::qzRefPtr<twk::TwkItemHashInfoProvider>>(
                QZ_NEW(twk::TwkItemHashInfoProvider, std::u16string(name))));
            list.push_back(providers_.back()->get());
        }
        road_ = std::make_unique<InstalledServer>(list);
    }
    // Undoes SetUp in reverse: the server goes before the providers it was given, and the core is
    // detached once both are gone.
    void TearDown() override
    {
        road_.reset();
        providers_.clear();
        twk::AttachCore(nullptr, nullptr);
        TempDirTest::TearDown();
    }

    // Gives a bare pointer that callers put in a qzRefPtr at once. The path is not checked here,
    // so it may name a missing file, a folder or a device.
    static TestItem* Item(const fs::path& file, uint32_t id = 7)
    {
        TestItem* item = TestItem::Make(id);
        item->Answer(u"Private.LocalName.Temp", S_OK, twk_test::WideValue(platform::Utf8ToUtf16(file.string())));
        return item;
    }

    // The digest as the view would get it with the job run here; "" when the query failed.
    static std::string Hash(TestItem* item, const char16_t* name, HRESULT* result = nullptr)
    {
        TwkQueryInfo q;
        q.QueryInfoImmediate(name, item);
        // Copied before the early return, so a caller that gets an empty text can still tell which
        // failure it was.
        if (result) *result = q.result;
        std::u16string text;
        if (q.result < 0 || !q.GetString(text)) return {};
        return platform::Utf16ToUtf8(text);
    }

    // The framework builds a new fixture for each test, so switching cacheHash off in one test
    // does not reach the next.
    twk::TwkSys sys_;
    twk::TwkPropertyMap state_;
    std::vector<std::unique_ptr<libqz::qzRefPtr<twk::TwkItemHashInfoProvider>>> providers_;
    std::unique_ptr<InstalledServer> road_;
};

TEST_F(HashJobTest, KnownDigestsAreStoredAsLowerCaseTextMarkedAndCacheable)
{
    const struct {
        const char* file;
        std::string content;
        const char* digests[5];
    } cases[] = {
        // clang-format off
        {"abc", "abc",
         {"c2412435", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d",
          "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
          "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"}},
        {"empty", "",
         {"00000000", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
          "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
          "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"}},
    };
    // clang-format on
    uint32_t id = 1;
    // One item serves all five names, which gives the check for later names its meaning: after
    // File.Hash.Md5 (i = 1) the names at 2, 3 and 4 must still have no info.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        libqz::qzRefPtr<TestItem> item(Item(WriteFile(c.file, c.content), id++));
        // Each instance computes only its own digest, under its own name.
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(platform::Utf16ToUtf8(kNames[i]));
            EXPECT_EQ(Hash(item.get(), kNames[i]), c.digests[i]);
            EXPECT_EQ(twk::util::GetPropertyInt(item.get(), kNames[i]), 1);
            EXPECT_EQ(twk::util::GetPropertyInt(item.get(), std::u16string(kNames[i]) + u".Cacheable"), 0);
            for (int j = i + 1; j < 5; ++j) EXPECT_FALSE(item->HasInfo(kNames[j]));
        }
        EXPECT_FALSE(item->HasProperty(u"File.Hash"));
    }
    // With the hash cache off nothing is offered to it.
    sys_.cacheHash = false;
    // A new item on the same file, so that neither a digest nor a .Cacheable property from an
    // earlier query is on it.
    libqz::qzRefPtr<TestItem> item(Item(dir() / "abc", 50));
    EXPECT_EQ(Hash(item.get(), u"File.Hash.Md5"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_FALSE(item->HasProperty(u"File.Hash.Md5.Cacheable"));
}

TEST_F(HashJobTest, LargerFileMatchesTheSystemTools)
{
    // Several read blocks and a tail that fills none of them.
    std::string bytes((size_t(5) << 20) + 4096 * 3 + 17, '\0');
    // Pseudo-random bytes from a fixed seed, so a failure repeats with the same content. The
    // unsigned product wraps modulo 2^32, and the top byte is taken because the low bits of such a
    // generator repeat after short cycles.
    uint32_t x = 99;
    for (auto& ch : bytes) ch = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
    // The size is 5,242,880 + 12,288 + 17 = 5,255,185 bytes, an odd number and so no multiple of
    // an even block size.
    const fs::path file = WriteFile("big.bin", bytes);
    auto tool = [&](const std::string& program) {
        // The sum tools print the digest first and the file name after it, so the cut at the first
        // blank keeps the digest. Output without a blank stays whole, as find_first_of then gives
        // npos.
        const std::string out = twk_test::RunTool({program, file.string()}).out;
        return out.substr(0, out.find_first_of(" \t\n"));
    };
    libqz::qzRefPtr<TestItem> item(Item(file));
    EXPECT_EQ(Hash(item.get(), u"File.Hash.Md5"), tool("md5sum"));
    EXPECT_EQ(Hash(item.get(), u"File.Hash.Sha1"), tool("sha1sum"));
    EXPECT_EQ(Hash(item.get(), u"File.Hash.Sha256"), tool("sha256sum"));
    EXPECT_EQ(Hash(item.get(), u"File.Hash.Sha512"), tool("sha512sum"));
    const std::string crc = tool("crc32");  // the number itself; ours reads byte-reversed
    // Fatal on purpose: substr throws when its start lies past the end, as it would with empty
    // output.
    ASSERT_EQ(crc.size(), 8u);
    // Puts the four byte pairs in reverse order: the usual CRC-32 of "abc" is 352441c2, which
    // becomes c2 41 24 35, the c2412435 expected in the known-digest test.
    EXPECT_EQ(Hash(item.get(), u"File.Hash.Crc32"), crc.substr(6, 2) + crc.substr(4, 2) + crc.substr(2, 2) + crc.substr(0, 2));
}

TEST_F(HashJobTest, UnreadableFilesGiveNoValueNothingCachedButAreMarkedDone)
{
    const fs::path fifo = dir() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Each path fails for a different reason: nothing there, a folder, a FIFO without a writer,
    // where a plain open for reading blocks, and a device that never reaches an end.
    const fs::path cases[] = {dir() / "missing", dir(), fifo, "/dev/zero"};
    uint32_t id = 1;
    for (const fs::path& path : cases) {
        SCOPED_TRACE(path.string());
        libqz::qzRefPtr<TestItem> item(Item(path, id++));
        // A FIFO or a device must never hold the thread: wait with a limit, and free a stuck open.
        auto pending = std::async(std::launch::async, [&] {
            // Starts as success, so the negative code checked below must come from the query.
            HRESULT result = S_OK;
            const std::string got = Hash(item.get(), u"File.Hash.Md5", &result);
            return std::make_pair(got, result);
        });
        if (pending.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "the hash job hangs";
            // Opening the write end lets a reader blocked in open go on, and closing it gives that
            // reader end of file. With O_NONBLOCK this open fails instead of waiting when no
            // reader is there.
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
        // Waits for the worker, which uses the item by reference; the checks below read the item
        // only after it has finished.
        const auto [got, result] = pending.get();
        EXPECT_EQ(got, "");
        EXPECT_LT(result, 0);
        // The failure must be final: a pending code would mean the query still waits for
        // something.
        EXPECT_FALSE(twk::IsQueryInfoPending(result)) << std::hex << result;
        EXPECT_FALSE(item->HasInfo(u"File.Hash.Md5")) << "a failure is no digest";
        EXPECT_FALSE(item->HasProperty(u"File.Hash.Md5.Cacheable"));
        EXPECT_EQ(twk::util::GetPropertyInt(item.get(), u"File.Hash.Md5"), 1) << "done: not asked again";
    }
}

TEST_F(HashJobTest, JobOutsideTheTableOrCancelledStoresNothing)
{
    const fs::path file = WriteFile("abc", "abc");
    // A name the job has no digest for: no value, the name marked done.
    libqz::qzRefPtr<TestItem> other(Item(file, 1));
    // Built by hand, since no provider on the server carries this name.
    libqz::qzRefPtr<twk::TwkQueryInfoHashJob> job(QZ_NEW(twk::TwkQueryInfoHashJob));
    job->SetName(u"File.Hash.Sha384");
    job->SetItem(other.get());
    EXPECT_EQ(job->GetName(), u"File.Hash.Sha384");
    job->DoJob();
    EXPECT_EQ(job->GetResult(), E_FAIL);
    EXPECT_FALSE(other->HasInfo(u"File.Hash.Sha384"));
    EXPECT_EQ(twk::util::GetPropertyInt(other.get(), u"File.Hash.Sha384"), 1);

    // A cancelled job reads nothing and leaves the name free for a later query.
    libqz::qzRefPtr<TestItem> cancelled(Item(file, 2));
    libqz::qzRefPtr<twk::TwkQueryInfoHashJob> stopped(QZ_NEW(twk::TwkQueryInfoHashJob));
    stopped->SetName(u"File.Hash.Sha256");
    stopped->SetItem(cancelled.get());
    stopped->Cancel();
    // Unlike the unknown name above, which ends with a done mark, a job cancelled before it starts
    // returns -1 and sets none.
    EXPECT_EQ(stopped->DoJob(), -1);
    EXPECT_FALSE(cancelled->HasInfo(u"File.Hash.Sha256"));
    EXPECT_FALSE(cancelled->HasProperty(u"File.Hash.Sha256"));

    // Without a name or an item there is nothing to do.
    libqz::qzRefPtr<twk::TwkQueryInfoHashJob> nameless(QZ_NEW(twk::TwkQueryInfoHashJob));
    nameless->SetItem(cancelled.get());
    nameless->DoJob();
    EXPECT_EQ(nameless->GetResult(), TWK_JOB_NO_ITEM);
}

TEST_F(HashJobTest, ProviderNeedsALocalFileOrAnItemIdList)
{
    // A local copy made by a job of its own, still running for one item.
    libqz::qzRefPtr<twk_test::FakeProvider> copies(twk_test::FakeProvider::Make(u"Private.LocalName.Temp"));
    std::vector<twk::TwkXItemInfoProvider*> list{copies.get()};
    for (auto& p : providers_) list.push_back(p->get());
    // Reset first, because the assignment alone would build the new server while the old one still
    // exists and destroy the old one afterwards.
    road_.reset();
    road_ = std::make_unique<InstalledServer>(list);

    twk_test::ExpectNeedsLocalFileOrItemIdList(u"File.Hash.Md5", u"File.Hash.Md5");
    twk_test::ExpectNeedsLocalFileOrItemIdList(u"File.Hash.Sha1", u"File.Hash.Sha1");

    // A provider refuses a name other than its own; the standard cache key and the name as cache.
    libqz::qzRefPtr<TestItem> copying(TestItem::Make(2));
    twk::TwkItemHashInfoProvider* md5 = providers_[1]->get();
    TwkQueryInfo wrong;
    wrong.name = u"File.Hash.Sha1";
    wrong.SetItem(copying.get());
    EXPECT_FALSE(md5->CanHandle(wrong));
    EXPECT_EQ(md5->QueryInfo(wrong), TWK_E_QUERYINFO_NOTFOUND);
    EXPECT_EQ(md5->GetName(), u"File.Hash.Md5");
    // The cache name follows the query, not the provider: the Md5 provider gives back the Sha1
    // name it was asked about.
    EXPECT_EQ(md5->GetCacheName(wrong), u"File.Hash.Sha1");
    copying->SetInfo(u"Date.string", twk_test::WideValue(u"2009/03/05 17:30:00"));
    // The key ends in the item's Date.string, which therefore has to be set before the call.
    EXPECT_EQ(md5->GetCacheKey(copying.get(), wrong), u"0.0.1.2009/03/05 17:30:00");
}

}  // namespace
