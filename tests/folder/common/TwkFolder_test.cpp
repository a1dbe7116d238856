/*
 * Checks the rules of the common folder class: item ids and look-ups, refusal of equal items,
 * events, enumeration, closing and the failing defaults. A test makes a fake folder, connects a
 * listener, adds items directly or through an enumerator on another thread, then compares the
 * recorded events with what the look-ups return. Ownership is by reference count: makers and
 * look-ups hand out references, and the tests give them back before they end. The fixture attaches
 * a task manager before the folder is made and detaches it after the test. A first enumeration
 * that has not ended accepts equal items, so tests about refusals end it first.
 */
#include "folder/common/TwkFolder.h"

#include "support/fake_folder.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkNumbering.h"
#include "core/tasks/TwkTaskManager.h"
#include "core/tasks/TwkXQueryInfoJob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

namespace {

using twk_test::FakeEnumerator;
using twk_test::FakeFolder;
using twk_test::FakeItem;

struct Seen {
    uint32_t code;
    uint32_t id;
};

// Records the folder's events and lets a test wait for one of them.
class EventLog {
public:
    // The listener captures this and is not disconnected again, so the log must outlive the
    // folder's last event. The tests release the folder while the log is still in scope.
    explicit EventLog(FakeFolder* folder)
    {
        folder->Connect([this](uint32_t code, void* payload) {
            uint32_t id = UINT32_MAX;
            // The payload is read as a folder event only for the item codes. The end event of
            // EndFirstEnumeration carries null, so reading it for other codes would follow a null
            // pointer; those entries keep UINT32_MAX as their id.
            if (code >= twk::cEventFolderCreateItem && code <= twk::cEventFolderUpdateItem)
                id = static_cast<twk::TwkFolderEvent*>(payload)->itemId;
            std::lock_guard guard(lock_);
            seen_.push_back({code, id});
            changed_.notify_all();
        });
    }
    // Counts what is in the log since the last Take, including events that came before the call,
    // so an early event is not missed. times is a total, not a number of further events. Gives
    // false after 30 seconds.
    bool WaitFor(uint32_t code, size_t times = 1)
    {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(30), [&] { return CountLocked(code) >= times; });
    }
    size_t Count(uint32_t code)
    {
        std::lock_guard guard(lock_);
        return CountLocked(code);
    }
    // Empties the log while handing it over, so later Count and WaitFor calls start from zero.
    std::vector<Seen> Take()
    {
        std::lock_guard guard(lock_);
        return std::exchange(seen_, {});
    }

private:
    // The caller must hold lock_. The mutex is not recursive, so taking it here would block the
    // callers, which already own it.
    size_t CountLocked(uint32_t code) const
    {
        return std::count_if(seen_.begin(), seen_.end(), [code](const Seen& s) { return s.code == code; });
    }
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Seen> seen_;
};

// A started task manager attached as the program's, without pool threads unless asked: pool jobs
// then stay queued, which is what the closing tests look at.
class FolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager_.Start(0);
        twk::AttachTaskManager(&manager_);
    }
    void TearDown() override
    {
        // The manager is ended while it is still attached, so code that runs during Term can still
        // reach it as the program's.
        manager_.Term();
        twk::AttachTaskManager(nullptr);
    }
    static std::u16string NameOf(twk::TwkXItem* item)
    {
        // The cast holds just for items made by FakeItem; null gives a readable text so that a
        // failed look-up shows up in the test's message.
        return item ? static_cast<FakeItem*>(item)->Name() : u"(null)";
    }
    // Ends the first enumeration without running one.
    static void EndFirstEnumeration(FakeFolder* folder)
    {
        folder->GetEventReceiver()->SendEvent(twk::cEventFolderEndEnum, nullptr);
    }
    // The folder takes its own reference in AddItem and this one is dropped, so an accepted item
    // lives by the folder alone and a refused one goes away here.
    static void Add(FakeFolder* folder, const std::u16string& name)
    {
        FakeItem* item = FakeItem::Make(name);
        folder->AddItem(item);
        item->Release();
    }

    twk::TwkTaskManager manager_;
};

// A query-info job stand-in: only its tag and identity matter here.
class TagJob : public libqz::qzObjectRootHelper<twk::TwkXQueryInfoJob> {
public:
    uint32_t GetItemId() override { return 0; }
    std::u16string GetName() override { return u"Fake.Value"; }
    HRESULT SetItem(twk::TwkXItem*) override { return S_OK; }
};

TEST_F(FolderTest, EnumerationGivesAscendingIdsAndRaisesItsEventsInOrder)
{
    FakeFolder* folder = FakeFolder::Make();
    EventLog events(folder);
    folder->SetNames({u"a", u"b", u"c"});
    folder->BeginEnumerate();
    // The enumerator works on its own thread. Its end event is the last one expected, so the log
    // is complete once it is there.
    ASSERT_TRUE(events.WaitFor(twk::cEventFolderEndEnum));

    const std::vector<Seen> seen = events.Take();
    // 300 is the begin, 302 a created item and 301 the end. UINT32_MAX is what the log stores for
    // an event without an item.
    const std::vector<std::pair<uint32_t, uint32_t>> want = {
        {300, UINT32_MAX}, {302, 0}, {302, 1}, {302, 2}, {301, UINT32_MAX}};
    ASSERT_EQ(seen.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(seen[i].code, want[i].first) << i;
        EXPECT_EQ(seen[i].id, want[i].second) << i;
    }
    ASSERT_EQ(folder->GetItemCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        // Both look-ups give a counted reference to the same object. With the folder's own one
        // that makes the 3 expected below, and each of the two needs its Release.
        twk::TwkXItem* byIndex = folder->GetItemByIndex(i);
        twk::TwkXItem* byId = folder->GetItemById(i);
        ASSERT_NE(byIndex, nullptr);
        EXPECT_EQ(byIndex, byId);
        EXPECT_EQ(byIndex->GetItemId(), i);
        EXPECT_EQ(NameOf(byIndex), std::u16string(1, static_cast<char16_t>(u'a' + i)));
        libqz::qzValue connection;
        EXPECT_TRUE(byIndex->GetInfo(u"Private.Connection", connection));
        EXPECT_EQ(static_cast<FakeItem*>(byIndex)->RefCount(), 3);  // the folder's and ours
        byIndex->Release();
        byId->Release();
    }
    // An index equal to the count is the first one out of range, and with ids 0 to 2 given out, 3
    // is the first unknown id. Both answer null.
    EXPECT_EQ(folder->GetItemByIndex(folder->GetItemCount()), nullptr);
    EXPECT_EQ(folder->GetItemById(3), nullptr);
    EXPECT_FALSE(folder->IsFirstEnumeration());
    folder->Close();
    EXPECT_EQ(folder->GetItemCount(), 0u);
    folder->Release();
}

TEST_F(FolderTest, EqualItemsAreRefusedOnlyAfterTheFirstEnumerationEnded)
{
    FakeFolder* folder = FakeFolder::Make();
    EventLog events(folder);
    Add(folder, u"a");
    Add(folder, u"a");  // the first listing takes everything
    EXPECT_EQ(folder->GetItemCount(), 2u);
    EXPECT_EQ(events.Count(twk::cEventFolderCreateItem), 2u);

    EndFirstEnumeration(folder);
    Add(folder, u"a");
    EXPECT_EQ(folder->GetItemCount(), 2u);
    EXPECT_EQ(events.Count(twk::cEventFolderCreateItem), 2u);  // refused without an event
    Add(folder, u"b");
    EXPECT_EQ(folder->GetItemCount(), 3u);

    // A second enumeration adds only what is new; what vanished stays.
    folder->SetNames({u"b", u"c", u"a"});
    // Drops the three create events from above, so that the size check below sees the second
    // enumeration alone.
    events.Take();
    folder->BeginEnumerate();
    ASSERT_TRUE(events.WaitFor(twk::cEventFolderEndEnum));
    const std::vector<Seen> seen = events.Take();
    // Begin, one create and end: "b" and "a" are refused as equal. The two "a" took ids 0 and 1
    // and "b" took 2, which leaves 3 for "c".
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].code, twk::cEventFolderCreateItem);
    EXPECT_EQ(seen[1].id, 3u);  // "c": the ids of the refused items were not used
    ASSERT_EQ(folder->GetItemCount(), 4u);
    twk::TwkXItem* last = folder->GetItemByIndex(3);
    EXPECT_EQ(NameOf(last), u"c");
    last->Release();
    folder->Close();
    folder->Release();
}

TEST_F(FolderTest, RemovalsKeepLookupsByIdAndPositionRight)
{
    FakeFolder* folder = FakeFolder::Make();
    EventLog events(folder);
    // Names are distinct by digit and length: 0 gives "n0", 10 gives "n0x" and 599 gives "n9" with
    // 59 x. The ids run from 0 to 599 in the order of adding.
    for (int i = 0; i < 600; ++i) Add(folder, u"n" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) + std::u16string(i / 10, u'x'));
    // Takes the first id, the last one, one near the start and two neighbours in the middle, in
    // mixed order, so positions and ids drift apart by different amounts along the list.
    for (uint32_t id : {0u, 5u, 299u, 599u, 300u}) folder->RemoveItem(id);
    EXPECT_EQ(events.Count(twk::cEventFolderDeleteItem), 5u);
    folder->RemoveItem(5);     // no longer held
    folder->RemoveItem(9999);  // never held
    EXPECT_EQ(events.Count(twk::cEventFolderDeleteItem), 5u);
    ASSERT_EQ(folder->GetItemCount(), 595u);

    uint32_t previous = 0;
    for (uint32_t index = 0; index < folder->GetItemCount(); ++index) {
        twk::TwkXItem* item = folder->GetItemByIndex(index);
        ASSERT_NE(item, nullptr);
        const uint32_t id = item->GetItemId();
        // Positions must stay in ascending id order after removals. The first position has no
        // predecessor, so it is exempt.
        EXPECT_TRUE(index == 0 || id > previous);
        previous = id;
        twk::TwkXItem* again = folder->GetItemById(id);
        EXPECT_EQ(again, item);
        again->Release();
        item->Release();
    }
    for (uint32_t id : {0u, 5u, 299u, 300u, 599u}) EXPECT_EQ(folder->GetItemById(id), nullptr) << id;

    // OnDeleteItem tells the listeners but keeps the item.
    twk::TwkXItem* item = folder->GetItemById(7);
    folder->OnDeleteItem(item);
    EXPECT_EQ(events.Count(twk::cEventFolderDeleteItem), 6u);
    EXPECT_EQ(folder->GetItemCount(), 595u);
    item->Release();
    folder->Release();
}

TEST_F(FolderTest, ItemEventsBecomeFolderEventsUntilTheItemIsDisconnected)
{
    FakeFolder* folder = FakeFolder::Make();
    EventLog events(folder);
    FakeItem* item = FakeItem::Make(u"a");
    folder->AddItem(item);
    events.Take();

    TagJob* job = QZ_NEW(TagJob);
    // One record serves several notifications. Its code field stays at finish while begin is sent,
    // and is changed only before the new-job notification.
    twk::TwkQueryInfoNotification record{twk::cEventItemQueryInfoFinish, item->GetItemId(), u"Fake.Value", job};
    item->Notify(twk::cEventItemQueryInfoBegin, &record);
    item->Notify(twk::cEventItemQueryInfoFinish, &record);
    // An update carries the id itself in the pointer, not the address of a record. The first item
    // has id 0, so this is the same null that is sent again after the disconnect.
    item->Notify(twk::cEventItemUpdate, reinterpret_cast<void*>(static_cast<uintptr_t>(item->GetItemId())));
    record.code = twk::cEventItemQueryInfoNewJob;
    item->Notify(twk::cEventItemQueryInfoNewJob, &record);
    // The tag is an untyped pointer, so both sides must convert to TwkXFolder first. Another base
    // of the same object may have a different address and the comparison would fail.
    EXPECT_EQ(job->GetTag(), static_cast<void*>(static_cast<twk::TwkXFolder*>(folder)));

    std::vector<Seen> seen = events.Take();
    // Four notifications leave two folder events, both updates of this item. The new-job
    // notification shows in the job's tag instead.
    ASSERT_EQ(seen.size(), 2u);
    for (const Seen& s : seen) {
        EXPECT_EQ(s.code, twk::cEventFolderUpdateItem);
        EXPECT_EQ(s.id, item->GetItemId());
    }

    // Cuts the way from the item to the folder without removing the item. The update below must
    // therefore leave the log empty, although the item is still held.
    folder->DisconnectItem(item);
    item->Notify(twk::cEventItemUpdate, nullptr);
    EXPECT_TRUE(events.Take().empty());
    libqz::qzValue connection;
    EXPECT_TRUE(item->GetInfo(u"Private.Connection", connection));  // the information stays
    job->Release();
    item->Release();
    folder->Release();
}

TEST_F(FolderTest, CloseWaitsForTheEnumeratorAndTakesOnlyItsQueuedJobsOff)
{
    FakeFolder* folder = FakeFolder::Make();
    EventLog events(folder);
    std::atomic<bool> blocked{false};
    FakeEnumerator* running = nullptr;
    folder->SetNames({u"a", u"b", u"c"});
    // Runs on the enumerator's thread after an added item. Stopping at index 1 leaves "a" and "b"
    // added and "c" outstanding.
    folder->SetAfterItem([&](FakeEnumerator& e, size_t index) {
        if (index != 1) return;
        e.AddRef();  // the task lets go of it once it ran
        // The pointer is written before the atomic flag is set. The test thread reads it after it
        // has seen the flag, so it gets the finished value.
        running = &e;
        blocked = true;
        e.WaitForCancel(60000);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // still busy after the cancel
    });
    folder->BeginEnumerate();
    // The second create event may arrive before the hook is entered, so the test waits for the
    // event and then for the flag as well.
    ASSERT_TRUE(events.WaitFor(twk::cEventFolderCreateItem, 2));
    while (!blocked) std::this_thread::yield();

    // Pool jobs stay queued (the pool has no threads): two of the folder's, one of someone else.
    TagJob* mine1 = QZ_NEW(TagJob);
    TagJob* mine2 = QZ_NEW(TagJob);
    TagJob* other = QZ_NEW(TagJob);
    // Close finds the folder's jobs by this tag, so it has to be the TwkXFolder pointer. The
    // foreign job gets some other address, which must not match.
    mine1->SetTag(static_cast<twk::TwkXFolder*>(folder));
    mine2->SetTag(static_cast<twk::TwkXFolder*>(folder));
    other->SetTag(&events);
    // The test keeps its own references, so all three pointers stay valid after Close has taken
    // two of the jobs off the queue.
    for (TagJob* job : {mine1, mine2, other}) manager_.PushJobToQueue(job, 0);
    folder->Close();
    EXPECT_TRUE(running->ended);  // Close returned after the enumerator's end
    // The cancel came after "b", so "c" was not added. The end event is still raised, once, for
    // the cancelled run.
    EXPECT_EQ(running->added.load(), 2u);
    running->Release();
    EXPECT_EQ(folder->GetItemCount(), 0u);
    EXPECT_EQ(events.Count(twk::cEventFolderEndEnum), 1u);
    const std::vector<twk::TwkXJob*> queued = manager_.GetQueuedJobs();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0], static_cast<twk::TwkXJob*>(other));

    folder->Release();
    for (TagJob* job : {mine1, mine2, other}) job->Release();
}

TEST_F(FolderTest, AnItemThatOutlivesItsClosedFolderReachesNothing)
{
    FakeFolder* folder = FakeFolder::Make();
    FakeItem* held = FakeItem::Make(u"a");  // as a running query-info job holds its item
    folder->AddItem(held);
    folder->Close();
    // Making the item gives one reference and adding it a second. Close gives the folder's back,
    // which leaves the test's.
    EXPECT_EQ(held->RefCount(), 1);
    EXPECT_EQ(folder->Release(), 0);  // freed: no enumerator kept it

    TagJob* job = QZ_NEW(TagJob);
    twk::TwkQueryInfoNotification record{twk::cEventItemQueryInfoFinish, held->GetItemId(), u"Fake.Value", job};
    // The folder's memory is gone by now, so these calls depend on Close having disconnected the
    // item. A connection left behind would lead to the freed folder.
    held->Notify(twk::cEventItemQueryInfoFinish, &record);
    held->Notify(twk::cEventItemQueryInfoNewJob, &record);
    held->Notify(twk::cEventItemUpdate, nullptr);
    // A folder that still listened would have put itself in as the tag at the new-job
    // notification.
    EXPECT_EQ(job->GetTag(), nullptr);
    job->Release();
    held->Release();
}

TEST_F(FolderTest, EqualItemsAddedFromTwoThreadsAtOnceAreHeldOnce)
{
    FakeFolder* folder = FakeFolder::Make();
    EndFirstEnumeration(folder);
    constexpr int kRounds = 300;
    // Counts arrivals over the whole test and is not reset. Together with round it forms a gate
    // that lets both adders into AddItem at nearly the same moment.
    std::atomic<int> ready{0};
    // Starts below the first round number, so that neither thread passes the gate of round 0
    // before the main thread opens it.
    std::atomic<int> round{-1};
    auto adder = [&] {
        for (int r = 0; r < kRounds; ++r) {
            ++ready;
            while (round.load() < r) std::this_thread::yield();
            // Both threads build the same name in a round, and another one in the next: round 0
            // gives "sameA", round 26 "sameA." and round 27 "sameB.".
            Add(folder, u"same" + std::u16string(1, static_cast<char16_t>(u'A' + r % 26)) + std::u16string(r / 26, u'.'));
        }
    };
    std::thread t1(adder), t2(adder);
    // Opens round r after both threads have arrived, which is 2 arrivals for round 0, 4 for round
    // 1 and so on.
    for (int r = 0; r < kRounds; ++r) {
        while (ready.load() < 2 * (r + 1)) std::this_thread::yield();
        round = r;
    }
    t1.join();
    t2.join();
    // 600 adds in 300 rounds leave one item a round. A test for equality separate from the
    // insertion would let some pairs through and give more.
    EXPECT_EQ(folder->GetItemCount(), static_cast<uint32_t>(kRounds));
    folder->Release();
}

TEST_F(FolderTest, ReadersAndAReceiverThatReadsBackRunBesideALargeEnumeration)
{
    FakeFolder* folder = FakeFolder::Make();
    std::vector<std::u16string> names;
    // One differing character makes the names distinct. The last one is 0x4E00 + 9999 = 0x750F,
    // still below the surrogate range, so each name is valid text.
    for (int i = 0; i < 10000; ++i) names.push_back(u"item" + std::u16string(1, static_cast<char16_t>(0x4E00 + i)));
    folder->SetNames(names);

    std::atomic<int> foundInHandler{0};
    std::atomic<bool> done{false};
    folder->Connect([&](uint32_t code, void* payload) {
        if (code == twk::cEventFolderCreateItem) {
            // Raised on the enumerator's thread; the folder may be read from inside the handler.
            twk::TwkXItem* item = folder->GetItemById(static_cast<twk::TwkFolderEvent*>(payload)->itemId);
            if (item) {
                // Must reach the full 10000: an item has to be in the folder before its create
                // event is raised, and no lock may be held that the look-up needs.
                ++foundInHandler;
                item->Release();
            }
        } else if (code == twk::cEventFolderEndEnum) {
            done = true;
        }
    });
    // Nothing is removed during this test, so ids and positions are equal and n can be checked for
    // both kinds of look-up. A count read earlier also stays a valid bound, because the folder
    // only grows.
    auto reader = [&](bool byId) {
        uint32_t seen = 0;
        while (!done) {
            const uint32_t count = folder->GetItemCount();
            // Before the first item arrives there is nothing to pick, and the remainder below
            // would divide by zero.
            if (count == 0) continue;
            const uint32_t n = seen++ % count;
            twk::TwkXItem* item = byId ? folder->GetItemById(n) : folder->GetItemByIndex(n);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->GetItemId(), n);
            libqz::qzValue name;
            EXPECT_TRUE(item->GetInfo(u"File.Name", name));
            item->Release();
        }
    };
    folder->BeginEnumerate();
    std::thread r1(reader, true), r2(reader, false);
    // The readers stop when the end event sets done, so joining them also waits for the
    // enumeration.
    r1.join();
    r2.join();
    EXPECT_EQ(foundInHandler.load(), 10000);
    EXPECT_EQ(folder->GetItemCount(), 10000u);
    folder->Close();
    folder->Release();
}

TEST_F(FolderTest, ANewEnumerationStopsTheRunningOne)
{
    FakeFolder* folder = FakeFolder::Make();
    EventLog events(folder);
    folder->SetNames({u"a", u"b"});
    // Holds the first run after "a" until it is cancelled, so the second BeginEnumerate meets an
    // enumerator that is still running.
    folder->SetAfterItem([](FakeEnumerator& e, size_t) { e.WaitForCancel(60000); });
    folder->BeginEnumerate();
    ASSERT_TRUE(events.WaitFor(twk::cEventFolderCreateItem));
    // Without the hook the second run goes through; with it, it would wait for a cancel after its
    // first item too.
    folder->SetAfterItem({});
    folder->BeginEnumerate();  // cancels the first and waits for it, then starts again
    // Two is the total: one end from the cancelled run and one from the run that finishes.
    ASSERT_TRUE(events.WaitFor(twk::cEventFolderEndEnum, 2));
    EXPECT_EQ(folder->EnumeratorCount(), 2);
    EXPECT_EQ(events.Count(twk::cEventFolderBeginEnum), 2u);
    // The cancelled run still ended the first enumeration (301), so the second one adds only "b".
    EXPECT_EQ(folder->GetItemCount(), 2u);
    folder->Close();
    folder->Release();
}

TEST_F(FolderTest, SharedNumberingGivesDistinctIdsAcrossFolders)
{
    twk::TwkNumbering* shared = twk::TwkNumbering::New();
    FakeFolder* a = FakeFolder::Make();
    FakeFolder* b = FakeFolder::Make();
    a->SetNumbering(shared);
    b->SetNumbering(shared);
    // One reference is the creator's and one is held by each folder. After the Release below the
    // folders keep the numbering alive.
    EXPECT_EQ(shared->RefCount(), 3);
    shared->Release();
    // The folders draw from one numbering at the same time, so each gets ids with gaps where the
    // other took some. The look-ups by id below must cope with these gaps.
    std::thread ta([&] { for (int i = 0; i < 2000; ++i) Add(a, u"a" + std::u16string(i, u'.')); });
    std::thread tb([&] { for (int i = 0; i < 2000; ++i) Add(b, u"b" + std::u16string(i, u'.')); });
    ta.join();
    tb.join();
    std::vector<uint32_t> ids;
    for (FakeFolder* f : {a, b})
        for (uint32_t i = 0; i < f->GetItemCount(); ++i) {
            twk::TwkXItem* item = f->GetItemByIndex(i);
            ids.push_back(item->GetItemId());
            twk::TwkXItem* byId = f->GetItemById(item->GetItemId());
            EXPECT_EQ(byId, item);
            byId->Release();
            item->Release();
        }
    // Sorting puts equal ids side by side, so one pass over neighbours finds a number given out
    // twice.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    EXPECT_EQ(ids.size(), 4000u);
    a->Release();
    b->Release();
}

// A kind whose compare key can change in place (a rename); the folder is told through UpdateItemKey.
class RenamableItem : public libqz::qzObjectRoot<RenamableItem, twk::TwkItemBase> {
public:
    static constexpr libqz::qzGuid kId{0x6A0C2E51, 0x1D44, 0x4B7A, {0x9E, 0x02, 0x3C, 0x55, 0x81, 0x6F, 0x20, 0xD7}};
    explicit RenamableItem(std::u16string n) : name(std::move(n)) {}
    // Answers just equal (0) or not (1), with no order between different names. Null or an item
    // without a key counts as different.
    int Compare(twk::TwkXItem* other) override
    {
        std::u16string theirs;
        return other && other->GetCompareKey(theirs) && theirs == name ? 0 : 1;
    }
    bool GetCompareKey(std::u16string& key) override
    {
        key = name;
        return true;
    }
    // Public so that a test can rename in place. After changing the name of a held item,
    // UpdateItemKey must be called, or the folder may go on using the old key.
    std::u16string name;
};

TEST_F(FolderTest, ARenamedItemIsFoundUnderItsNewKey)
{
    FakeFolder* folder = FakeFolder::Make();
    EndFirstEnumeration(folder);
    RenamableItem* item = QZ_NEW(RenamableItem, u"old");
    folder->AddItem(item);
    item->name = u"new";
    // Comes after the name has changed, because the folder asks the item for its new key. The
    // probes below are of another class, so they can match by key but not by identity.
    folder->UpdateItemKey(item);
    FakeItem* newer = FakeItem::Make(u"new");
    FakeItem* older = FakeItem::Make(u"old");
    EXPECT_TRUE(folder->Exists(newer));
    EXPECT_FALSE(folder->Exists(older));
    newer->Release();
    older->Release();
    item->Release();
    folder->Release();
}

// The key index is made at the first duplicate test or key look-up, not while a first listing
// adds; whenever it is made, adds, removals, renames and clears before and after must leave every
// look-up as a plain list of (id, key) answers it.
TEST_F(FolderTest, KeyLookUpsAgreeWithAPlainListWhenTheIndexIsMadeLate)
{
    // A fixed seed repeats the same sequence of steps, so the round and step printed by a failure
    // lead back to it.
    std::mt19937 random(99);
    // n must not be zero, which is why the steps that pick from held test for an empty list first.
    const auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    // Just 40 different keys for up to 300 steps, so duplicates, renames onto a used key and
    // successful look-ups are frequent.
    const auto key = [&] { return std::u16string(u"k") + static_cast<char16_t>(u'a' + pick(40)); };
    for (int round = 0; round < 30; ++round) {
        FakeFolder* folder = FakeFolder::Make();
        std::vector<std::pair<uint32_t, RenamableItem*>> held;  // the reference, in id order
        // The first enumeration ends at a random step from 0 to 299, so the index is first needed
        // at different moments, with and without duplicates already held.
        const size_t endAt = pick(300);
        for (size_t step = 0; step < 300; ++step) {
            if (step == endAt) EndFirstEnumeration(folder);
            // Of eight draws three add, one removes, one renames, one may clear and two look up.
            // The clear needs a further 1 in 20, about two in 300 steps, so the list has time to
            // grow.
            switch (pick(8)) {
            case 0:
            case 1:
            case 2: {
                RenamableItem* item = QZ_NEW(RenamableItem, key());
                // Worked out before AddItem, while held does not yet contain the new item;
                // afterwards it would match itself.
                const bool duplicate = std::any_of(held.begin(), held.end(), [&](const auto& h) { return h.second->name == item->name; });
                const uint32_t before = folder->GetItemCount();
                folder->AddItem(item);
                const bool refused = !folder->IsFirstEnumeration() && duplicate;
                ASSERT_EQ(folder->GetItemCount(), before + (refused ? 0 : 1));
                if (!refused) {
                    // held keeps a reference of its own. The pointers must stay usable after the
                    // folder has removed or cleared the items.
                    item->AddRef();
                    held.emplace_back(item->GetItemId(), item);
                }
                item->Release();
                break;
            }
            case 3:
                if (!held.empty()) {
                    const size_t i = pick(held.size());
                    folder->RemoveItem(held[i].first);
                    held[i].second->Release();
                    held.erase(held.begin() + static_cast<long>(i));
                }
                break;
            case 4:
                if (!held.empty()) {
                    RenamableItem* item = held[pick(held.size())].second;
                    // A rename is not refused even if the key is taken, so equal keys can exist
                    // after the first enumeration too. Removing one of them must leave the other
                    // findable.
                    item->name = key();
                    folder->UpdateItemKey(item);
                }
                break;
            case 5:
                if (pick(20) == 0) {
                    folder->ClearItems();
                    for (auto& h : held) h.second->Release();
                    held.clear();
                }
                break;
            default: {
                const std::u16string k = key();
                const bool expected = std::any_of(held.begin(), held.end(), [&](const auto& h) { return h.second->name == k; });
                twk::TwkXItem* found = folder->FindItemByKey(k);
                ASSERT_EQ(found != nullptr, expected) << round << " " << step;
                if (found) {
                    // Compares the key and not the pointer: when several items share a key,
                    // whichever is found is a right answer.
                    EXPECT_EQ(static_cast<RenamableItem*>(found)->name, k);
                    found->Release();
                }
                RenamableItem* probe = QZ_NEW(RenamableItem, k);
                EXPECT_EQ(folder->Exists(probe), expected) << round << " " << step;
                probe->Release();
                break;
            }
            }
        }
        for (auto& h : held) h.second->Release();
        folder->Close();
        folder->Release();
    }
}

TEST_F(FolderTest, FolderItemWithoutAFactoryIsNullAndLoggedOnce)
{
    std::vector<std::u16string> lines;
    std::mutex linesLock;
    // The sink gets log lines from the whole program, possibly on other threads. It therefore
    // locks, and keeps only the lines of the call under test.
    twk::SetLogSink([&](const std::u16string& t) {
        std::lock_guard guard(linesLock);
        if (t.find(u"GetFolderItem") != std::u16string::npos) lines.push_back(t);
    });
    FakeFolder* folder = FakeFolder::Make(u"fake:x");
    EXPECT_EQ(folder->GetFolderItem(), nullptr);
    EXPECT_EQ(folder->GetFolderItem(), nullptr);
    // The sink refers to local variables, so it is taken off before they go out of scope and
    // before lines is read without the lock.
    twk::SetLogSink(nullptr);
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"TwkFolder.GetFolderItem: Could not found ItemFactory. addr[fake:x]"}));
    folder->Release();
}

TEST_F(FolderTest, DefaultItemOperationsFailAndChangeNothing)
{
    FakeFolder* folder = FakeFolder::Make();
    Add(folder, u"a");
    HRESULT result = S_OK;
    EXPECT_EQ(folder->CopyTo(result, u"/tmp/x", u"x", twk::TWK_CONFLICT_SKIP), E_FAIL);
    EXPECT_EQ(result, E_FAIL);
    // Reset before each call, so that E_FAIL in result proves that this call wrote it and is not
    // left over from the one before.
    result = S_OK;
    EXPECT_EQ(folder->MoveTo(result, u"/tmp/x", u"x", 0), E_FAIL);
    EXPECT_EQ(result, E_FAIL);
    result = S_OK;
    EXPECT_EQ(folder->CreateItem(result, u"x", twk::TwkCreateItemArgs{}), E_FAIL);
    EXPECT_EQ(result, E_FAIL);
    result = S_OK;
    EXPECT_EQ(folder->RenameItem(result, 0, u"y"), E_FAIL);
    EXPECT_EQ(result, E_FAIL);
    result = S_OK;
    EXPECT_EQ(folder->DeleteItem(result, 0, twk::TWK_DELETE_RECYCLE), E_FAIL);
    EXPECT_EQ(result, E_FAIL);
    EXPECT_EQ(folder->GetItemCount(), 1u);
    EXPECT_FALSE(folder->BrowseParent());
    EXPECT_FALSE(folder->BrowseInto(0));
    folder->Release();
}

}  // namespace
