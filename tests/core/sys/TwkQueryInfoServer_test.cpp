/*
 * Follows a question about a named value of an item along its road: a stored value, then the
 * cache, then a provider whose job computes it. A property on the item records progress, 0 while a
 * job runs and 1 when it is done, and it is this property that keeps a second ask from starting
 * the same work. The tests check the result code, the trace lines left in the query record, the
 * item's properties and how many jobs were made. A last test checks which provider the slot table
 * picks for a name and who owns the references.
 */
#include "core/sys/TwkQueryInfoServer.h"

#include "libqz/qzRefPtr.h"
#include "core/items/TwkItemInfoProviderServer.h"
#include "core/tasks/TwkTaskManager.h"
#include "core/tasks/job_test_util.h"
#include "core/items/test_item.h"
#include "core/items/test_query_info.h"
#include "core/sys/TwkUtil_Item.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <thread>

namespace {

using twk::TwkQueryInfo;
using twk_test::FakeProvider;
using twk_test::InstalledServer;
using twk_test::TestItem;

// The codes differ in what the asker may expect: kJob means a job is needed and, unless it was a
// peek, has been queued; kRunning that an earlier ask started it; kNotFound that no provider takes
// the name; kIncomplete that a cache read or a parked job is still under way.
constexpr HRESULT kJob = TWK_E_QUERYINFO_JOB;
constexpr HRESULT kRunning = TWK_E_QUERYINFO_JOBRUNNING;
constexpr HRESULT kNotFound = TWK_E_QUERYINFO_NOTFOUND;
constexpr HRESULT kIncomplete = TWK_E_QUERYINFO_INCOMPLETE;

// The line must match as a whole, not as a part, so item id and quoting count as well.
bool HasLine(const TwkQueryInfo& q, std::u16string_view line)
{
    return std::find(q.log.begin(), q.log.end(), line) != q.log.end();
}

// A task manager without pool threads: pushed jobs stay queued for the test to look at.
struct IdlePool {
    IdlePool() { tasks.Start(0); }
    ~IdlePool() { tasks.Term(); }
    twk::TwkTaskManager tasks;
};

TEST(TwkQueryInfoServer, RoadTableOfAnswersAndTraceLines)
{
    libqz::qzRefPtr<FakeProvider> hash(FakeProvider::Make(u"File.Hash.Md5"));
    InstalledServer road({hash.get()});
    libqz::qzRefPtr<TestItem> item(TestItem::Make(9));
    item->SetInfo(u"File.Size", twk_test::IntValue(12));
    // An empty value is stored on purpose: the name is known but has nothing to give, which
    // answers E_FAIL and not kNotFound.
    item->SetInfo(u"File.Gone", libqz::qzValue());

    // No item: only the one line.
    {
        TwkQueryInfo q;
        EXPECT_EQ(road.server.QueryInfo(q), E_INVALIDARG);
        EXPECT_EQ(q.log, std::vector<std::u16string>{u"TwkQueryInfoServer.QueryInfo: [BadArguments]"});
    }
    struct Case {
        const char16_t* name;
        uint32_t flags;
        HRESULT code;
        const char16_t* line;
    };
    // The one provider takes File.Hash.Md5, so the shorter name and the lower-case spelling both
    // end as NotFound: names are matched whole and by case.
    const Case cases[] = {
        {u"File.Size", 1, S_OK, u"TwkQueryInfoServer.QueryInfo: [Good] itemId[9] name[File.Size]"},
        {u"File.Gone", 1, E_FAIL, u"TwkQueryInfoServer.QueryInfo: [Bad] itemId[9] name['File.Gone']"},
        {u"File.Hash", 1, kNotFound, u"TwkQueryInfoServer.QueryInfo: [NotFound(#2)] itemId[9] name[File.Hash]"},
        {u"file.hash.md5", 1, kNotFound, u"TwkQueryInfoServer.QueryInfo: [NotFound(#2)] itemId[9] name[file.hash.md5]"},
        // A peek: the job is needed but not made.
        {u"File.Hash.Md5", 0, kJob, u"TwkQueryInfoServer.QueryInfo_Job: [Job(NotCreate|Immediate)] itemId[9] name['File.Hash.Md5']"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        // The server itself: the test item would answer stored values on its own.
        TwkQueryInfo q;
        q.SetItem(item.get());
        q.name = c.name;
        q.flags = c.flags;
        EXPECT_EQ(road.server.QueryInfo(q), c.code);
        EXPECT_TRUE(HasLine(q, c.line));
        EXPECT_EQ(q.GetJob(), nullptr);
    }
    // The peek must leave no trace: no job was made and no state property was set, or a later real
    // query would take the value for running.
    EXPECT_EQ(hash->created.load(), 0);
    EXPECT_FALSE(item->HasProperty(u"File.Hash.Md5"));
    TwkQueryInfo peek(TwkQueryInfo::ConstructAndPeek, item.get(), u"File.Hash.Md5");
    EXPECT_TRUE(peek.IsPending());
    EXPECT_EQ(peek.GetProvider(), hash.get());
}

TEST(TwkQueryInfoServer, JobsQueuedRunHereOrRefused)
{
    libqz::qzRefPtr<FakeProvider> hash(FakeProvider::Make(u"File.Hash.Md5"));
    hash->jobValue = twk_test::WideValue(u"d41d8cd9");
    InstalledServer road({hash.get()});
    IdlePool pool;
    // Without a task manager there would be no queue to put the job in; the last part of the
    // parking test covers that situation.
    road.server.SetTaskManager(&pool.tasks);

    // Flags 1: queued, state 0, the record holds the job; the next ask sees it running.
    {
        libqz::qzRefPtr<TestItem> item(TestItem::Make(3));
        TwkQueryInfo q(TwkQueryInfo::ConstructAndQuery, item.get(), u"File.Hash.Md5");
        EXPECT_EQ(q.result, kJob);
        ASSERT_NE(q.GetJob(), nullptr);
        EXPECT_EQ(pool.tasks.GetQueuedJobs(), std::vector<twk::TwkXJob*>{q.GetJob()});
        // The 0 is set when the job is queued, not when it starts. That is what lets the next ask
        // answer kRunning while no thread has touched the job.
        EXPECT_EQ(twk::util::GetPropertyInt(item.get(), u"File.Hash.Md5"), 0);
        EXPECT_TRUE(HasLine(q, u"TwkQueryInfoServer.QueryInfo_Job: CreateJob (3,File.Hash.Md5)"));
        EXPECT_TRUE(HasLine(q, u"TwkQueryInfoServer.QueryInfo_Job: [Job] itemId[3] name['File.Hash.Md5']"));
        TwkQueryInfo again(TwkQueryInfo::ConstructAndQuery, item.get(), u"File.Hash.Md5");
        EXPECT_EQ(again.result, kRunning);
        EXPECT_TRUE(HasLine(again, u"TwkQueryInfoServer.QueryInfo_Main: name[File.Hash.Md5] state[JobRunning]"));
        EXPECT_EQ(hash->created.load(), 1);
        // Empties the queue so that the next block can check that an immediate query adds nothing
        // to it.
        pool.tasks.RemoveJob([](twk::TwkXJob*) { return true; });
    }
    // Flag 8: the value is computed within the call.
    {
        libqz::qzRefPtr<TestItem> item(TestItem::Make(4));
        TwkQueryInfo q;
        // The job runs on the calling thread: its value is there on return, the record holds no
        // job, the queue stays empty and the state goes straight to 1.
        ASSERT_TRUE(q.QueryInfoImmediate(u"File.Hash.Md5", item.get()));
        EXPECT_EQ(q.result, S_OK);
        q.GetStringResult();
        EXPECT_EQ(q.stringResult, u"d41d8cd9");
        EXPECT_EQ(q.GetJob(), nullptr);
        EXPECT_TRUE(pool.tasks.GetQueuedJobs().empty());
        EXPECT_EQ(twk::util::GetPropertyInt(item.get(), u"File.Hash.Md5"), 1);
    }
    // No job can be made: E_FAIL, and the state is given back so a later query tries again.
    {
        hash->failCreate = true;
        libqz::qzRefPtr<TestItem> item(TestItem::Make(5));
        TwkQueryInfo q(TwkQueryInfo::ConstructAndQuery, item.get(), u"File.Hash.Md5");
        EXPECT_EQ(q.result, E_FAIL);
        EXPECT_TRUE(HasLine(q, u"TwkQueryInfoServer.QueryInfo_Job: [Bad(job == NULL)] itemId[5] name['File.Hash.Md5']"));
        // Were the property left at 0, each later query would answer kRunning for a job that does
        // not exist.
        EXPECT_FALSE(item->HasProperty(u"File.Hash.Md5"));
        hash->failCreate = false;
        TwkQueryInfo retry;
        EXPECT_TRUE(retry.QueryInfoImmediate(u"File.Hash.Md5", item.get()));
    }
    // Counts the fake jobs still alive, so a reference leaked by the queue, the record or the
    // immediate run would show here.
    EXPECT_EQ(twk_test::g_liveFakeJobs.load(), 0);
}

TEST(TwkQueryInfoServer, AnImmediateJobThatParksIsHandedToTheParkedList)
{
    // The second argument makes the provider take the names below File.Exif. They share one state
    // property, File.Exif, so asking for FNumber sets the state of the whole group.
    libqz::qzRefPtr<FakeProvider> exif(FakeProvider::Make(u"File.Exif", {u"File.Exif"}));
    exif->jobValue = twk_test::IntValue(28);
    exif->parkRounds = 1;
    InstalledServer road({exif.get()});
    twk::TwkTaskManager tasks;
    // One real worker is needed here, since the parked job has to be resumed by somebody other
    // than the caller.
    tasks.Start(1);
    road.server.SetTaskManager(&tasks);
    libqz::qzRefPtr<TestItem> item(TestItem::Make());

    TwkQueryInfo q;
    // An immediate query does not wait for a job that parks: it returns false with kIncomplete,
    // and the job lives on with the task manager.
    EXPECT_FALSE(q.QueryInfoImmediate(u"File.Exif.FNumber", item.get()));
    EXPECT_EQ(q.result, kIncomplete);
    // The parked job resumes on the pool and stores the value: nothing is left stuck at 0.
    EXPECT_TRUE(twk_test::WaitFor([&] { return twk::util::GetPropertyInt(item.get(), u"File.Exif") == 1; }));
    TwkQueryInfo later;
    EXPECT_TRUE(later.QueryInfoWait(item.get(), u"File.Exif.FNumber"));
    // The later query used the value that the resumed job stored, so no second job was made.
    EXPECT_EQ(exif->created.load(), 1);
    tasks.Term();

    // Without a pool the state is given back instead.
    road.server.SetTaskManager(nullptr);
    libqz::qzRefPtr<TestItem> other(TestItem::Make());
    TwkQueryInfo alone;
    EXPECT_FALSE(alone.QueryInfoImmediate(u"File.Exif.FNumber", other.get()));
    EXPECT_EQ(alone.result, kIncomplete);
    // With nobody to resume the parked job, the state property is removed, which lets a later
    // query start again.
    EXPECT_FALSE(other->HasProperty(u"File.Exif"));
}

TEST(TwkQueryInfoServer, EightThreadsAskingAtOnceMakeOneJob)
{
    libqz::qzRefPtr<FakeProvider> hash(FakeProvider::Make(u"File.Hash.Sha1"));
    InstalledServer road({hash.get()});
    IdlePool pool;
    road.server.SetTaskManager(&pool.tasks);
    for (int round = 0; round < 20; ++round) {
        libqz::qzRefPtr<TestItem> item(TestItem::Make());
        // The barrier holds all eight threads until the last arrives, so their queries overlap as
        // closely as possible.
        std::barrier start(8);
        std::atomic<int> queued{0}, running{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&] {
                start.arrive_and_wait();
                TwkQueryInfo q(TwkQueryInfo::ConstructAndQuery, item.get(), u"File.Hash.Sha1");
                if (q.result == kJob) ++queued;
                if (q.result == kRunning) ++running;
            });
        for (auto& t : threads) t.join();
        // Looking at the state and claiming it must be one atomic step on the item. If two threads
        // both saw it unset, two jobs would be queued.
        ASSERT_EQ(queued.load(), 1) << "round " << round;
        // The other seven must see the claim of the winner, even if its job is not in the queue
        // yet.
        EXPECT_EQ(running.load(), 7);
        EXPECT_EQ(pool.tasks.GetQueuedJobs().size(), 1u);
        // The next round expects a queue of exactly one, so this round's job has to leave.
        pool.tasks.RemoveJob([](twk::TwkXJob*) { return true; });
    }
    // One job for each of the twenty rounds.
    EXPECT_EQ(hash->created.load(), 20);
}

// The cache branch: a read job that finds the value in the cache and marks the read done.
class CacheRoad : public ::testing::Test {
protected:
    // The server is built from thumb.get(), so thumb must stay declared before road: members are
    // initialized in the order of their declaration.
    CacheRoad() : thumb(FakeProvider::Make(u"File.Thumb", {u"File.Thumb"})), road({thumb.get()})
    {
        thumb->cacheName = u"File.Thumb";
        thumb->cacheKey = u"0.0.1.2024/01/02 03:04:05";
        thumb->jobValue = twk_test::IntValue(1);
        road.server.SetTaskManager(&pool.tasks);
        // The creator is registered for the whole process and captures this fixture, so the
        // destructor has to unregister it before the members go.
        twk::TwkQueryInfoServer::RegisterReadCacheJobCreator(
            [this](twk::TwkXItem* item, const std::u16string& address, const std::u16string& cacheName,
                   const std::u16string& cacheKey) -> twk::TwkXJob* {
                ++reads;
                readArgs = address + u"|" + cacheName + u"|" + cacheKey;
                // The read job brings the value 3, while the provider's own job would give 1, so a
                // test can tell from the number which road answered.
                auto* job = QZ_NEW(twk_test::StoreJob, item, u"File.Thumb.Count", cacheName + u".ReadCache",
                                   twk_test::IntValue(3));
                // Marks the value itself as present, as a real cache hit would; other names below
                // File.Thumb stay unmarked and count as misses.
                job->work = [item] { item->SetProperty(u"File.Thumb.Count", 1); };
                return job;
            });
    }
    ~CacheRoad() override
    {
        twk::TwkQueryInfoServer::RegisterReadCacheJobCreator({});
        pool.tasks.RemoveJob([](twk::TwkXJob*) { return true; });
    }

    libqz::qzRefPtr<FakeProvider> thumb;
    InstalledServer road;
    IdlePool pool;
    std::atomic<int> reads{0};
    std::u16string readArgs;
};

TEST_F(CacheRoad, APeekQueuesTheCacheReadAndReadCacheGoesFromZeroToOne)
{
    libqz::qzRefPtr<TestItem> item(TestItem::Make(2));
    item->Answer(u"Private.Address", S_OK, twk_test::WideValue(u"fs:/photos/a.jpg"));

    TwkQueryInfo q(TwkQueryInfo::ConstructAndPeek, item.get(), u"File.Thumb.Count");
    // Unlike a provider job, which a peek does not create, the cache read is queued even for a
    // peek, and the answer is kIncomplete.
    EXPECT_EQ(q.result, kIncomplete);
    EXPECT_EQ(twk::util::GetPropertyInt(item.get(), u"File.Thumb.ReadCache"), 0);
    // The key is kept on the item next to the read state.
    EXPECT_EQ(twk::util::GetPropertyString(item.get(), u"File.Thumb.CacheKey"), u"0.0.1.2024/01/02 03:04:05");
    EXPECT_EQ(readArgs, u"fs:/photos/a.jpg|File.Thumb|0.0.1.2024/01/02 03:04:05");
    EXPECT_TRUE(HasLine(q, u"TwkQueryInfoServer.QueryInfo_Job: name[File.Thumb.Count] state[CacheCheck]"));
    EXPECT_TRUE(HasLine(q, u"TwkQueryInfoServer.QueryInfo_Job: [Incomplete(CacheRequest)] itemId[2] name['File.Thumb.Count']"));
    ASSERT_NE(q.GetJob(), nullptr);
    EXPECT_EQ(thumb->created.load(), 0);

    // While the read runs every ask answers "cache checking".
    TwkQueryInfo during(TwkQueryInfo::ConstructAndQuery, item.get(), u"File.Thumb.0");
    // Another name gets the same answer, because the read state belongs to the cache name
    // File.Thumb and not to the single value. No second read starts.
    EXPECT_EQ(during.result, kIncomplete);
    EXPECT_TRUE(HasLine(during, u"TwkQueryInfoServer.QueryInfo_Cache: [Incomplete] cache checking."));
    EXPECT_EQ(reads.load(), 1);

    // The pool has no threads, so the test runs the job itself and decides the moment when the
    // state goes from 0 to 1.
    q.GetJob()->Run();
    EXPECT_EQ(twk::util::GetPropertyInt(item.get(), u"File.Thumb.ReadCache"), 1);
    TwkQueryInfo hit(TwkQueryInfo::ConstructAndQuery, item.get(), u"File.Thumb.Count");
    EXPECT_EQ(hit.result, S_OK);
    // A miss goes on to the provider and its job.
    TwkQueryInfo miss(TwkQueryInfo::ConstructAndQuery, item.get(), u"File.Thumb.1");
    // The read is done and did not bring File.Thumb.1. With ReadCache at 1 the cache is not asked
    // again, so the provider's job is queued.
    EXPECT_EQ(miss.result, kJob);
    EXPECT_EQ(reads.load(), 1);
}

TEST_F(CacheRoad, FlagEightReadsTheCacheHereAndGoesOn)
{
    libqz::qzRefPtr<TestItem> item(TestItem::Make(2));
    item->Answer(u"Private.Address", S_OK, twk_test::WideValue(u"fs:/photos/a.jpg"));
    TwkQueryInfo q;
    EXPECT_TRUE(q.QueryInfoImmediate(u"File.Thumb.Count", item.get()));
    uint32_t n = 0;
    EXPECT_TRUE(q.GetUInt(n));
    // 3 is the cached value; the provider's job would have given 1.
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(twk::util::GetPropertyInt(item.get(), u"File.Thumb.ReadCache"), 1);
    EXPECT_EQ(q.GetProvider(), thumb.get());
    EXPECT_EQ(thumb->RefCount(), 3);  // the server's list, the fixture, this record: nothing leaked
    EXPECT_TRUE(pool.tasks.GetQueuedJobs().empty());
}

TEST_F(CacheRoad, NoCacheReadWhenSwitchedOffOrWithoutAddressKeyOrName)
{
    struct Case {
        const char* what;
        std::function<void(TestItem*)> setUp;
        uint32_t flags;
        HRESULT code;
        const char16_t* line;
    };
    // Each case takes away one condition of the cache read. Five then go on to the provider's job;
    // in the last a job already holds File.Thumb at 0, so the answer is kIncomplete. A null line
    // means that no trace line is checked.
    const Case cases[] = {
        {"cache off", [this](TestItem*) { road.cacheEnable = false; }, 1, kJob, nullptr},
        {"flag 2", [](TestItem*) {}, 1 | twk::TWK_QUERYINFO_FLAG_NOCACHE, kJob, nullptr},
        {"no address", [](TestItem* i) { i->Answer(u"Private.Address", kNotFound); }, 1, kJob,
         u"TwkQueryInfoServer.QueryInfo_Cache: [False] Private.Address is empty."},
        {"no key", [this](TestItem*) { thumb->cacheKey.clear(); }, 1, kJob,
         u"TwkQueryInfoServer.QueryInfo_Cache: [False] cache key is empty."},
        {"no cache name", [this](TestItem*) { thumb->cacheName.clear(); }, 1, kJob, nullptr},
        {"job running", [](TestItem* i) { i->SetProperty(u"File.Thumb", 0); }, 1, kIncomplete,
         u"TwkQueryInfoServer.QueryInfo_Cache: [Incomplete] queryinfo job running."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A case may switch off the cache or clear the key or name in the shared fixture, so all
        // three are restored before each round.
        road.cacheEnable = true;
        thumb->cacheName = u"File.Thumb";
        thumb->cacheKey = u"k";
        libqz::qzRefPtr<TestItem> item(TestItem::Make());
        item->Answer(u"Private.Address", S_OK, twk_test::WideValue(u"fs:/a"));
        // Runs after the defaults and after the address answer, so what the case changes wins.
        c.setUp(item.get());
        TwkQueryInfo q;
        q.QueryInfoWithFlags(u"File.Thumb.Count", c.flags, item.get());
        EXPECT_EQ(q.result, c.code);
        if (c.line) {
            EXPECT_TRUE(HasLine(q, c.line));
        }
        // A skipped read must not leave its marker behind, or later queries would believe the
        // cache had been checked or was being read.
        EXPECT_FALSE(item->HasProperty(u"File.Thumb.ReadCache"));
        pool.tasks.RemoveJob([](twk::TwkXJob*) { return true; });
    }
    EXPECT_EQ(reads.load(), 0);
}

// One provider per slot, taking the names its slot takes.
class SlotProvider : public libqz::qzObjectRoot<SlotProvider, twk::TwkXItemInfoProvider> {
public:
    static constexpr libqz::qzGuid kId{0x11D4A0C2, 0x5E3B, 0x4A70, {0x8C, 0x21, 0x0B, 0x6E, 0x93, 0x47, 0xD5, 0x18}};
    explicit SlotProvider(twk::TwkItemInfoProviderKind kind) : kind_(kind) {}
    // The decision is left to the slot's own rule, so the test measures the real table and its
    // order, not rules of its own.
    bool CanHandle(twk::TwkQueryInfoArgs& args) override { return twk::ItemInfoProviderSlot(kind_).Accepts(args.name); }
    twk::TwkXJob* CreateJob(twk::TwkXItem*, twk::TwkQueryInfoArgs&) override { return nullptr; }
    HRESULT QueryInfo(twk::TwkQueryInfoArgs&) override { return kJob; }
    // The slot's name serves as identity: it is how the lookup below tells which provider it was
    // given.
    std::u16string GetName() override { return std::u16string(twk::ItemInfoProviderSlot(kind_).name); }
    std::u16string GetCacheKey(twk::TwkXItem*, twk::TwkQueryInfoArgs&) override { return {}; }

private:
    twk::TwkItemInfoProviderKind kind_;
};

TEST(TwkItemInfoProviderServer, LookupOrderFollowsTheSlotTable)
{
    std::vector<SlotProvider*> made;
    for (size_t k = 0; k < twk::kItemInfoProviderKindCount; ++k)
        twk::TwkItemInfoProviderServer::RegisterCreator(static_cast<twk::TwkItemInfoProviderKind>(k), [k, &made] {
            auto* p = QZ_NEW(SlotProvider, static_cast<twk::TwkItemInfoProviderKind>(k));
            // Kept without a reference of its own; the server's list keeps these objects alive
            // until the test takes references near the end.
            made.push_back(p);
            return p;
        });
    // A slot without a creator is simply missing.
    twk::TwkItemInfoProviderServer::RegisterCreator(twk::TwkItemInfoProviderKind::Tag, {});
    auto* server = QZ_NEW(twk::TwkItemInfoProviderServer);
    server->Init();
    // The creators capture the local list by reference and would outlive it, so they are
    // unregistered as soon as Init has used them.
    for (size_t k = 0; k < twk::kItemInfoProviderKindCount; ++k)
        twk::TwkItemInfoProviderServer::RegisterCreator(static_cast<twk::TwkItemInfoProviderKind>(k), {});
    // The Tag slot had no creator and is left out; the other slots must still be there.
    ASSERT_EQ(server->Count(), 17u);

    struct Case {
        const char16_t* name;
        const char16_t* provider;  // null: none
    };
    // The table mixes whole names and prefixes: File.Thumb.3 reaches File.Thumb, but
    // File.SysIconOverlay2 reaches nobody because that slot takes the exact name. File.Tag finds
    // nothing because its slot was left without a creator.
    const Case cases[] = {
        {u"File.SizeLow", u"File.Standard"},
        {u"Name", u"File.Standard"},
        {u"Date.ymd", u"File.Standard"},
        {u"File.Attribute2", u"File.Standard"},
        {u"File.Thumb.3", u"File.Thumb"},
        {u"File.Exif.GPS.Latitude.String", u"File.Exif"},
        {u"File.Hash.Md5", u"File.Hash.Md5"},
        {u"File.Hash.Sha512", u"File.Hash.Sha512"},
        {u"File.IsDir", u"Attribute"},
        {u"File.IsDrive", u"Attribute"},
        {u"SmileVideo.Thumb.title", u"SmileVideo.Thumb"},
        {u"File.SysIconOverlay", u"File.SysIconOverlay"},
        {u"File.SysIconOverlay2", nullptr},
        {u"File.Hash", nullptr},
        {u"file.hash.md5", nullptr},
        {u"File.Tag", nullptr},
    };
    for (const Case& c : cases) {
        twk::TwkQueryInfo q;
        q.name = c.name;
        twk::TwkXItemInfoProvider* p = server->FindProvider(q);
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        if (!c.provider) {
            EXPECT_EQ(p, nullptr);
            continue;
        }
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetName(), c.provider);
        // FindProvider hands out a reference of its own, which the Release below returns; without
        // it the count would grow with each find.
        EXPECT_EQ(static_cast<SlotProvider*>(p)->RefCount(), 2);  // the list's and this find's
        p->Release();
    }
    // The server's end gives back every provider.
    for (SlotProvider* p : made) p->AddRef();
    // The extra references just taken keep the providers valid past this call. If the server gave
    // up its own, each final Release reaches 0; a leaked reference would leave more.
    server->Release();
    for (SlotProvider* p : made) EXPECT_EQ(p->Release(), 0);
}

}  // namespace
