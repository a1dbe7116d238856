// The view server's model under the cases that break it: where the sorted insertion puts each
// arrival, which list an item lands in, removal of an item the sort job has not placed yet, the
// lists' invariant while every thread works at once, the announcements of one enumeration and of
// one re-sort, and real directories of thousands of files.

#include <QCoreApplication>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "folder/fs/TwkFsFolder.h"
#include "info/provider/TwkStandardColumnProvider.h"
#include "platform/text/utf.h"
#include "platform/text/wildcard.h"
#include "support/fake_folder.h"
#include "support/named_item.h"
#include "support/test_util.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/items/TwkColumnProviderServer.h"
#include "core/tasks/TwkMsgWnd.h"
#include "core/items/TwkItemBase.h"
#include "core/items/TwkQueryInfo.h"
#include "core/sys/TwkQueryInfoServer.h"
#include "core/sys/TwkSys.h"
#include "core/tasks/TwkTaskManager.h"
#include "ui/view/TwkViewServer.h"

using namespace std::chrono_literals;
using twk::TwkViewServer;

namespace {

// Holds every query of a gated item's size until opened.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool open = true;
    int waiting = 0;

    void Pass()
    {
        std::unique_lock g(lock);
        ++waiting;
        changed.notify_all();
        changed.wait(g, [&] { return open; });
        --waiting;
    }
    void Set(bool isOpen)
    {
        std::lock_guard g(lock);
        open = isOpen;
        changed.notify_all();
    }
    int Waiting()
    {
        std::lock_guard g(lock);
        return waiting;
    }
};

// Answers "Name", "Size" and "Private.IsFolder". Sizes below 0 are not found (-1) or fail to be read
// (-2); a gated item's size waits at its gate.
class ModelItem : public libqz::qzObjectRoot<ModelItem, twk_test::NamedItem> {
public:
    static constexpr libqz::qzGuid kId{0x2F4B9A10, 0x7C3E, 0x4D21, {0x8A, 0x55, 0x0B, 0x6E, 0x91, 0x3C, 0xD2, 0x7F}};
    static ModelItem* Make(std::u16string name, int32_t size, bool folder = false, Gate* gate = nullptr)
    {
        ModelItem* item = QZ_NEW(ModelItem);
        item->name_ = std::move(name);
        item->size_ = size;
        item->folder_ = folder;
        item->gate_ = gate;
        return item;
    }
    HRESULT OnQueryInfo(twk::TwkQueryInfoArgs& args) override
    {
        if (args.name == u"Name") {
            args.value.SetWideString(name_);
            return S_OK;
        }
        if (args.name == u"Size") {
            if (gate_) gate_->Pass();
            if (size_ == -1) return TWK_E_QUERYINFO_NOTFOUND;
            if (size_ == -2) return E_FAIL;
            args.value.SetInt32(size_);
            return S_OK;
        }
        if (args.name == u"Private.IsFolder") {
            args.value.SetBool(folder_);
            return S_OK;
        }
        return TWK_E_QUERYINFO_NOTFOUND;
    }
    int32_t Size() const { return size_; }

private:
    int32_t size_ = 0;
    bool folder_ = false;
    Gate* gate_ = nullptr;
};

struct Recorder {
    std::mutex lock;
    std::vector<uint32_t> codes;

    void Add(uint32_t code)
    {
        std::lock_guard g(lock);
        codes.push_back(code);
    }
    size_t Count(uint32_t code)
    {
        std::lock_guard g(lock);
        return std::count(codes.begin(), codes.end(), code);
    }
    void Clear()
    {
        std::lock_guard g(lock);
        codes.clear();
    }
};

// A server ready for a folder, with the plain order of values standing in for the column providers.
std::unique_ptr<TwkViewServer> MakeServer(twk::TwkXFolder* folder, bool sortMix)
{
    auto server = std::make_unique<TwkViewServer>();
    server->Attach();
    server->SetSortMix(sortMix);
    server->SetCompare([](const std::u16string&, const libqz::qzValue& a, const libqz::qzValue& b) {
        return libqz::qzValue::Compare(a, b);
    });
    server->SetFolder(folder);
    return server;
}

// A fake folder wired to a view server as a tab wires them.
class Model {
public:
    explicit Model(bool sortMix = false)
    {
        folder = twk_test::FakeFolder::Make(u"fake:model");
        server = MakeServer(folder, sortMix);
        server->SetFilterTextSource([this] {
            std::lock_guard g(textLock);
            return filterText;
        });
        server->Connect([this](uint32_t c, void*) { recorder.Add(c); });
        connection = folder->GetConnectable()->Connect([this](uint32_t c, void* d) { server->OnFolderEvent(c, d); });
    }
    ~Model()
    {
        folder->GetConnectable()->Disconnect(connection);
        server.reset();
        folder->Close();
        folder->Release();
        for (ModelItem* item : items) item->Release();
    }

    ModelItem* Add(std::u16string name, int32_t size, bool isFolder = false, Gate* gate = nullptr)
    {
        ModelItem* item = ModelItem::Make(std::move(name), size, isFolder, gate);
        items.push_back(item);
        folder->AddItem(item);
        return item;
    }
    void SetFilter(std::u16string text)
    {
        std::lock_guard g(textLock);
        filterText = std::move(text);
    }
    bool WaitComplete(std::chrono::milliseconds timeout = 60s)
    {
        return twk_test::PumpUntil(
            [&] { return !server->HasPendingItem() && server->GetPendingSortItemCount() == 0; }, timeout);
    }
    std::vector<std::u16string> Names(const std::vector<uint32_t>& ids)
    {
        std::vector<std::u16string> names;
        for (uint32_t id : ids) {
            twk::TwkXItem* item = folder->GetItemById(id);
            std::u16string key = u"?";
            if (item) item->GetCompareKey(key), item->Release();
            names.push_back(key);
        }
        return names;
    }
    std::vector<std::u16string> ListNames(int n) { return Names(server->SnapshotList(n)); }
    std::vector<std::u16string> Shown()
    {
        std::vector<uint32_t> ids;
        server->GetItemIds(ids);
        return Names(ids);
    }

    twk_test::FakeFolder* folder = nullptr;
    std::unique_ptr<TwkViewServer> server;
    Recorder recorder;
    std::mutex textLock;
    std::u16string filterText;
    libqz::qzSignal::Handle connection = nullptr;
    std::vector<ModelItem*> items;
};

std::u16string N(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

std::vector<std::u16string> Reversed(std::vector<std::u16string> v)
{
    std::reverse(v.begin(), v.end());
    return v;
}

// Items arrive one by one in the order given (the filter and sort jobs keep the order of their
// queues); each lands by its value, and equal values by name, wherever it arrived.
TEST(ViewServerModelTest, SortedListsPlaceEveryArrivalByValueThenName)
{
    struct Case {
        const char* what;
        std::vector<int32_t> sizes;       // item i is named "i<i>"
        std::vector<int> ascendingOrder;  // arrival indices as placed
    };
    const std::vector<Case> cases = {
        {"a single item", {7}, {0}},
        {"a new minimum", {5, 3}, {1, 0}},
        {"a new maximum", {5, 7}, {0, 1}},
        {"minimums below a longer list", {4, 6, 8, 2, 1}, {4, 3, 0, 1, 2}},
        {"maximums above a longer list", {4, 2, 6, 8, 9}, {1, 0, 2, 3, 4}},
        {"between two", {1, 9, 5}, {0, 2, 1}},
        {"equal values by name", {5, 5}, {0, 1}},
        {"three equal values", {5, 5, 5}, {0, 1, 2}},
        {"an equal value in the middle", {1, 2, 3, 2}, {0, 1, 3, 2}},
        {"equal values at both ends", {2, 1, 3, 1, 3}, {1, 3, 0, 2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Model m;
        m.server->SortItems(u"Size", true);
        m.server->FilterItems();  // an empty folder: from here items arrive one by one
        m.server->OnFolderEvent(twk::cEventFolderBeginEnum, nullptr);
        for (size_t i = 0; i < c.sizes.size(); ++i) m.Add(N("i" + std::to_string(i)), c.sizes[i]);
        m.server->OnFolderEvent(twk::cEventFolderEndEnum, nullptr);
        ASSERT_TRUE(m.WaitComplete());
        std::vector<std::u16string> expected;
        for (int i : c.ascendingOrder) expected.push_back(N("i" + std::to_string(i)));
        EXPECT_EQ(m.ListNames(0), expected);
        m.server->BuildItems();
        EXPECT_EQ(m.Shown(), expected);

        // Descending re-queues the passed items in the same order; the shown list is the reverse.
        m.server->SortItems(u"Size", false);
        ASSERT_TRUE(m.WaitComplete());
        m.server->BuildItems();
        EXPECT_EQ(m.ListNames(0), expected);
        EXPECT_EQ(m.Shown(), Reversed(expected));
    }
}

// The expected sorted list: by size, equal sizes by name (no name differs from another only in
// letter case here).
std::vector<std::u16string> BySizeThenName(const std::vector<std::pair<int32_t, std::u16string>>& entries)
{
    auto sorted = entries;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::u16string> names;
    for (const auto& e : sorted) names.push_back(e.second);
    return names;
}

// Many equal sizes: 3,000 items arrive in the folder's order and the sorted list holds them by size
// and equal sizes by name; a change of direction gives the same list, shown the other way round.
TEST(ViewServerModelTest, ManyEqualValuesAreOrderedByName)
{
    std::mt19937 rng(1905);
    Model m;
    std::vector<std::pair<int32_t, std::u16string>> entries;
    for (int i = 0; i < 3000; ++i) {
        const int32_t size = static_cast<int32_t>(rng() % (i < 1500 ? 7 : 400));
        entries.emplace_back(size, N("i" + std::to_string(i)));
        m.Add(entries.back().second, size);
    }
    const std::vector<std::u16string> expected = BySizeThenName(entries);
    m.server->SortItems(u"Size", true);
    m.server->FilterItems();
    ASSERT_TRUE(m.WaitComplete());
    EXPECT_EQ(m.ListNames(0), expected);
    m.server->SortItems(u"Size", false);
    ASSERT_TRUE(m.WaitComplete());
    EXPECT_EQ(m.ListNames(0), expected);
    m.server->BuildItems();
    EXPECT_EQ(m.Shown(), Reversed(expected));
}

// Placed entries are ordered into the sorted lists whenever a list is read: readers that build the
// shown list and copy the lists at any moment of a pass and of a re-sort change nothing of where
// each item ends up. Afterwards a third of the items goes, and a re-sort places the rest by size
// and equal sizes by name.
TEST(ViewServerModelTest, ReadingTheListsDuringASortLeavesEveryItemInItsPlace)
{
    std::mt19937 rng(2611);
    Model m;
    std::vector<int32_t> sizes;
    std::vector<ModelItem*> added;
    for (int i = 0; i < 4000; ++i) {
        sizes.push_back(static_cast<int32_t>(rng() % (i % 2 ? 5 : 300)));
        added.push_back(m.Add(N("r" + std::to_string(i)), sizes.back()));
    }
    auto expectedOf = [&](const std::vector<bool>& gone) {
        std::vector<std::pair<int32_t, std::u16string>> entries;
        for (size_t i = 0; i < sizes.size(); ++i)
            if (!gone[i]) entries.emplace_back(sizes[i], N("r" + std::to_string(i)));
        return BySizeThenName(entries);
    };
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        std::mt19937 pick(7);
        while (!stop) {
            switch (pick() % 3) {
            case 0: m.server->BuildItems(); break;
            case 1: (void)m.server->SnapshotList(static_cast<int>(pick() % 2)); break;
            default: (void)m.server->SnapshotLists(); break;
            }
            ++reads;
            std::this_thread::sleep_for(std::chrono::microseconds(pick() % 500));
        }
    });
    m.server->SortItems(u"Size", true);
    m.server->FilterItems();
    ASSERT_TRUE(m.WaitComplete());
    EXPECT_EQ(m.ListNames(0), expectedOf(std::vector<bool>(sizes.size(), false)));

    std::vector<bool> gone(sizes.size(), false);
    for (size_t i = 0; i < sizes.size(); ++i) {
        if (rng() % 3 != 0) continue;
        gone[i] = true;
        m.folder->RemoveItem(added[i]->GetItemId());
    }
    m.server->SortItems(u"Name", true);
    ASSERT_TRUE(m.WaitComplete());
    m.server->SortItems(u"Size", false);
    ASSERT_TRUE(m.WaitComplete());
    stop = true;
    reader.join();
    EXPECT_GT(reads.load(), 0);
    const std::vector<std::u16string> expected = expectedOf(gone);
    EXPECT_EQ(m.ListNames(0), expected);
    m.server->BuildItems();
    EXPECT_EQ(m.Shown(), Reversed(expected));
    EXPECT_EQ(m.server->GetUnsettledCount(), 0u);
}

// Items arrive and go while a sort of thousands of them runs, with many equal values and readers
// in between: in the end the sorted list holds exactly the folder's items, by size and equal sizes
// by name.
TEST(ViewServerModelTest, ItemsComingAndGoingDuringASortEndInOrder)
{
    std::mt19937 rng(2612);
    Model m;
    std::vector<ModelItem*> present;
    for (int i = 0; i < 3000; ++i) present.push_back(m.Add(N("s" + std::to_string(i)), static_cast<int32_t>(rng() % 20)));
    m.server->SortItems(u"Size", true);
    m.server->FilterItems();
    ASSERT_TRUE(m.WaitComplete());
    for (int round = 0; round < 3; ++round) {
        m.server->SortItems(round % 2 ? u"Size" : u"Name", round != 1);
        for (int op = 0; op < 600; ++op) {
            const unsigned what = rng() % 4;
            if (what == 0 && !present.empty()) {
                const size_t at = rng() % present.size();
                m.folder->RemoveItem(present[at]->GetItemId());
                present.erase(present.begin() + static_cast<std::ptrdiff_t>(at));
            } else if (what == 1) {
                present.push_back(m.Add(N("t" + std::to_string(round) + "_" + std::to_string(op)),
                                        static_cast<int32_t>(rng() % 20)));
            } else if (what == 2) {
                m.server->BuildItems();
            } else {
                (void)m.server->SnapshotList(0);
            }
        }
        ASSERT_TRUE(m.WaitComplete());
    }
    m.server->SortItems(u"Size", true);
    ASSERT_TRUE(m.WaitComplete());
    std::vector<uint32_t> list = m.server->SnapshotList(0);
    for (uint32_t id : list) {
        auto it = std::find_if(present.begin(), present.end(), [&](ModelItem* item) { return item->GetItemId() == id; });
        ASSERT_NE(it, present.end()) << "list 0 holds an item the folder let go of";
    }
    std::vector<std::pair<int32_t, std::u16string>> entries;
    for (ModelItem* item : present) {
        std::u16string name;
        item->GetCompareKey(name);
        entries.emplace_back(item->Size(), name);
    }
    EXPECT_EQ(m.Names(list), BySizeThenName(entries));
    std::vector<uint32_t> ids = list, presentIds;
    for (ModelItem* item : present) presentIds.push_back(item->GetItemId());
    std::sort(ids.begin(), ids.end());
    std::sort(presentIds.begin(), presentIds.end());
    EXPECT_EQ(ids, presentIds);
}

// Which list each kind of item lands in, with mixed sorting on and off, and the shown order built
// from those lists in both directions.
TEST(ViewServerModelTest, SortMixDecidesTheListsAndTheShownOrder)
{
    struct Case {
        bool mix;
        std::vector<std::vector<std::u16string>> lists;  // 0 sortable items, 1 folders, 2 and 3 unsortable
        std::vector<std::u16string> ascending;
        std::vector<std::u16string> descending;
    };
    // Arrival order and sizes: -1 is not found, -2 fails to be read; both are unsortable, and like
    // equal values ordered by name.
    const std::vector<std::tuple<std::u16string, int32_t, bool>> arrivals = {
        {u"dir1", 3, true},
        {u"file1", 4, false},
        {u"dir3", -1, true},
        {u"file3", -1, false},
        {u"dir2", 1, true},
        {u"file2", 2, false},
        {u"dir4", -2, true},
        {u"file4", -2, false},
    };
    const std::vector<Case> cases = {
        {false,
         {{u"file2", u"file1"}, {u"dir2", u"dir1"}, {u"file3", u"file4"}, {u"dir3", u"dir4"}},
         {u"dir2", u"dir1", u"dir3", u"dir4", u"file2", u"file1", u"file3", u"file4"},
         {u"dir1", u"dir2", u"dir4", u"dir3", u"file1", u"file2", u"file4", u"file3"}},
        {true,
         {{u"dir2", u"file2", u"dir1", u"file1"}, {}, {u"dir3", u"dir4", u"file3", u"file4"}, {}},
         {u"dir2", u"file2", u"dir1", u"file1", u"dir3", u"dir4", u"file3", u"file4"},
         {u"file1", u"dir1", u"file2", u"dir2", u"file4", u"file3", u"dir4", u"dir3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mix ? "mixed" : "folders apart");
        Model m(c.mix);
        m.server->SortItems(u"Size", true);
        m.server->FilterItems();
        m.server->OnFolderEvent(twk::cEventFolderBeginEnum, nullptr);
        for (const auto& [name, size, isFolder] : arrivals) m.Add(name, size, isFolder);
        m.server->OnFolderEvent(twk::cEventFolderEndEnum, nullptr);
        ASSERT_TRUE(m.WaitComplete());
        for (int n = 0; n < 4; ++n) EXPECT_EQ(m.ListNames(n), c.lists[n]) << "list " << n;
        m.server->BuildItems();
        EXPECT_EQ(m.Shown(), c.ascending);
        m.server->SortItems(u"Size", false);
        ASSERT_TRUE(m.WaitComplete());
        m.server->BuildItems();
        EXPECT_EQ(m.Shown(), c.descending);
    }
}

// An item deleted while it waits for the sort (queued, or being read by the sort job) leaves every
// list, and the counts still reach the folder's so the view completes.
TEST(ViewServerModelTest, RemovingItemsWaitingForTheSortLeavesNoTraceAndTheViewCompletes)
{
    Gate gate;
    gate.Set(false);
    Model m;
    m.server->SortItems(u"Size", true);
    m.server->FilterItems();
    m.server->OnFolderEvent(twk::cEventFolderBeginEnum, nullptr);
    ModelItem* placed = m.Add(u"placed", 0);
    ModelItem* reading = m.Add(u"reading", 5, false, &gate);
    ModelItem* queued = m.Add(u"queued", 6);
    m.Add(u"kept", 7);
    m.server->OnFolderEvent(twk::cEventFolderEndEnum, nullptr);
    // "placed" is shown; the sort job holds "reading"; "queued" and "kept" wait behind it.
    ASSERT_TRUE(twk_test::PumpUntil(
        [&] { return gate.Waiting() == 1 && m.server->SnapshotList(7).size() == 3 && m.server->GetFilteredCount() == 4; },
        60s));
    m.server->BuildItems();
    ASSERT_EQ(m.Shown(), std::vector<std::u16string>{u"placed"});
    EXPECT_EQ(m.ListNames(0), std::vector<std::u16string>{u"placed"});
    EXPECT_EQ(m.server->SnapshotList(4).size(), 4u);

    for (ModelItem* item : {placed, reading, queued}) m.folder->RemoveItem(item->GetItemId());
    const auto lists = m.server->SnapshotLists();
    for (int n = 0; n <= 8; ++n)
        for (ModelItem* item : {placed, reading, queued})
            EXPECT_EQ(std::count(lists[n].begin(), lists[n].end(), item->GetItemId()), 0)
                << "list " << n << " still holds " << platform::Utf16ToUtf8(item->Name());
    EXPECT_EQ(m.Names(lists[7]), std::vector<std::u16string>{u"kept"});
    EXPECT_EQ(m.Names(lists[4]), std::vector<std::u16string>{u"kept"});
    EXPECT_EQ(m.server->GetFilteredCount(), 1u);
    EXPECT_EQ(m.server->GetSortedCount(), 0u);
    EXPECT_TRUE(m.server->HasPendingItem());

    // The sort job's results for the removed items are dropped; the last item completes the view.
    gate.Set(true);
    ASSERT_TRUE(m.WaitComplete());
    ASSERT_TRUE(twk_test::PumpUntil([&] { return m.recorder.Count(twk::cEventViewServerComplete) >= 1; }, 60s));
    m.server->BuildItems();
    EXPECT_EQ(m.Shown(), std::vector<std::u16string>{u"kept"});
    EXPECT_EQ(m.server->GetSortedCount(), 1u);
    EXPECT_EQ(m.server->GetFilteredCount(), 1u);
    EXPECT_TRUE(m.server->SnapshotList(7).empty());
}

// A sort change reads every item's value as one batch on the sort job's thread: while the batch
// waits for one slow value, the user-interface thread reads the whole shown list as it was, and
// items removed meanwhile (already read or not) are left out when the sorted lists are put in place.
TEST(ViewServerModelTest, ItemsRemovedWhileAReSortReadsThemAreLeftOutAndTheShownListStaysReadable)
{
    Gate gate;
    Model m;
    constexpr int kItems = 200;
    std::vector<ModelItem*> items;
    m.server->FilterItems();
    m.server->OnFolderEvent(twk::cEventFolderBeginEnum, nullptr);
    for (int i = 0; i < kItems; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "r%03d", (i * 73) % kItems);
        items.push_back(m.Add(N(name), (i * 37) % 50, false, i == 100 ? &gate : nullptr));
    }
    m.server->OnFolderEvent(twk::cEventFolderEndEnum, nullptr);
    ASSERT_TRUE(m.WaitComplete());
    ASSERT_TRUE(twk_test::PumpUntil([&] { return m.server->GetItemCount() == uint32_t(kItems); }, 60s));
    // The listing's own announcements delivered.
    twk_test::PumpUntil([] { return false; }, 300ms);
    m.server->BuildItems();
    const std::vector<std::u16string> byName = m.Shown();
    ASSERT_TRUE(std::is_sorted(byName.begin(), byName.end()));

    gate.Set(false);
    m.recorder.Clear();
    m.server->SortItems(u"Size", true);
    ASSERT_TRUE(twk_test::PumpUntil([&] { return gate.Waiting() == 1; }, 60s));
    EXPECT_EQ(m.Shown(), byName);
    EXPECT_TRUE(m.server->HasPendingItem());
    const std::set<ModelItem*> removed{items[3], items[50], items[150]};
    for (ModelItem* item : removed) m.folder->RemoveItem(item->GetItemId());
    EXPECT_EQ(m.server->GetItemCount(), uint32_t(kItems - 3));

    gate.Set(true);
    ASSERT_TRUE(m.WaitComplete());
    ASSERT_TRUE(twk_test::PumpUntil([&] { return m.recorder.Count(twk::cEventViewUpdateFolder) >= 1; }, 60s));
    std::vector<std::pair<int32_t, std::u16string>> kept;
    for (ModelItem* item : items)
        if (!removed.count(item)) kept.emplace_back(item->Size(), item->Name());
    std::sort(kept.begin(), kept.end());
    std::vector<std::u16string> expected;
    for (const auto& k : kept) expected.push_back(k.second);
    EXPECT_EQ(m.Shown(), expected);
    const auto lists = m.server->SnapshotLists();
    EXPECT_EQ(m.Names(lists[0]), expected);
    EXPECT_TRUE(lists[7].empty());
    EXPECT_EQ(lists[4].size(), size_t(kItems - 3));
    EXPECT_EQ(m.server->GetSortedCount(), uint32_t(kItems - 3));
    twk_test::PumpUntil([] { return false; }, 200ms);
    EXPECT_EQ(m.recorder.Count(twk::cEventViewUpdateFolder), 1u);
}

// Every id the server has seen is in exactly one of 6, 5, 7 or 0-3, and list 4 holds exactly the ids
// of 7 and 0-3: checked on whole snapshots while an enumerator adds items, another thread deletes
// them, the filter and sort jobs decide them and the user changes the sort.
TEST(ViewServerModelTest, ListInvariantHoldsWhileEveryThreadWorks)
{
    Model m;
    m.SetFilter(u"$.Size > 10");
    m.server->SortItems(u"Size", true);
    m.server->FilterItems();

    constexpr int kItems = 4000;
    std::mutex addedLock;
    std::vector<uint32_t> added;
    std::atomic<bool> enumerated{false};
    std::atomic<int> removedCount{0};
    std::atomic<bool> resorted{false};
    std::vector<ModelItem*> made;
    for (int i = 0; i < kItems; ++i) {
        made.push_back(ModelItem::Make(N("m" + std::to_string(i)), static_cast<int32_t>((i * 7919) % 100)));
        m.items.push_back(made.back());
    }
    std::thread enumerator([&] {
        m.server->OnFolderEvent(twk::cEventFolderBeginEnum, nullptr);
        for (ModelItem* item : made) {
            m.folder->AddItem(item);  // raises 302 on this thread
            std::lock_guard g(addedLock);
            added.push_back(item->GetItemId());
        }
        m.server->OnFolderEvent(twk::cEventFolderEndEnum, nullptr);
        enumerated = true;
    });
    std::thread remover([&] {
        std::mt19937 random(26);
        // Runs on until the user's sort change has happened, so that change meets a busy remover.
        while (!enumerated || removedCount < kItems / 4 || !resorted) {
            uint32_t id = 0;
            {
                std::lock_guard g(addedLock);
                if (added.size() > 1) {
                    const size_t at = random() % added.size();
                    id = added[at];
                    added.erase(added.begin() + static_cast<std::ptrdiff_t>(at));
                }
            }
            if (id) {
                m.folder->RemoveItem(id);  // raises 303 on this thread
                ++removedCount;
            }
            std::this_thread::yield();
        }
    });

    auto check = [&](const std::vector<std::vector<uint32_t>>& lists) {
        std::map<uint32_t, int> homes;
        for (int n : {0, 1, 2, 3, 5, 6, 7})
            for (uint32_t id : lists[n]) ++homes[id];
        for (const auto& [id, count] : homes)
            if (count != 1) return ::testing::AssertionFailure() << "id " << id << " is in " << count << " lists";
        std::multiset<uint32_t> sortSide;
        for (int n : {0, 1, 2, 3, 7}) sortSide.insert(lists[n].begin(), lists[n].end());
        const std::multiset<uint32_t> passed(lists[4].begin(), lists[4].end());
        if (sortSide != passed)
            return ::testing::AssertionFailure() << "list 4 holds " << passed.size() << " ids, 7 and 0-3 hold "
                                                 << sortSide.size();
        return ::testing::AssertionSuccess();
    };
    int snapshots = 0;
    // A broken invariant ends the checks, not the test, so the threads are still joined.
    ::testing::AssertionResult holds = ::testing::AssertionSuccess();
    while (!enumerated || removedCount < kItems / 4 || !resorted) {
        if (holds) holds = check(m.server->SnapshotLists());
        ++snapshots;
        if (!resorted && removedCount > kItems / 8) {
            // A sort change from the user-interface thread while the others run.
            m.server->SortItems(u"Size", false);
            resorted = true;
        }
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(1ms);
    }
    enumerator.join();
    remover.join();
    ASSERT_TRUE(holds);
    ASSERT_TRUE(m.WaitComplete(120s));
    const auto lists = m.server->SnapshotLists();
    EXPECT_TRUE(check(lists));
    EXPECT_GT(snapshots, 0);

    // At rest: the lists hold exactly the folder's items, and the counts agree with the folder.
    const uint32_t remaining = m.folder->GetItemCount();
    EXPECT_EQ(remaining, static_cast<uint32_t>(kItems - removedCount));
    EXPECT_TRUE(lists[6].empty());
    EXPECT_TRUE(lists[7].empty());
    std::set<uint32_t> inFolder;
    std::vector<int32_t> passedSizes;
    for (uint32_t i = 0; i < remaining; ++i) {
        twk::TwkXItem* item = m.folder->GetItemByIndex(i);
        inFolder.insert(item->GetItemId());
        auto* mine = dynamic_cast<ModelItem*>(item);
        ASSERT_NE(mine, nullptr);
        if (mine->Size() > 10) passedSizes.push_back(mine->Size());
        item->Release();
    }
    std::set<uint32_t> seen;
    for (int n : {0, 1, 2, 3, 5}) seen.insert(lists[n].begin(), lists[n].end());
    EXPECT_EQ(seen, inFolder);
    EXPECT_EQ(lists[4].size(), passedSizes.size());
    EXPECT_EQ(m.server->GetFilteredCount(), remaining);
    EXPECT_EQ(m.server->GetSortedCount(), remaining);

    // The shown list: the passed items, by size, descending.
    m.server->BuildItems();
    std::vector<uint32_t> shown;
    m.server->GetItemIds(shown);
    std::vector<int32_t> shownSizes;
    for (uint32_t id : shown) {
        twk::TwkXItem* item = m.folder->GetItemById(id);
        ASSERT_NE(item, nullptr);
        auto* mine = dynamic_cast<ModelItem*>(item);
        ASSERT_NE(mine, nullptr);
        shownSizes.push_back(mine->Size());
        item->Release();
    }
    std::sort(passedSizes.rbegin(), passedSizes.rend());
    EXPECT_EQ(shownSizes, passedSizes);
}

// One enumeration whose items are decided after its end: 503 once at its start, one 32822 (view event
// 612) for its end, and once the jobs catch up 504, 505 and one more 32822 for the complete list. On
// a clock that does not move, nothing is announced while work is pending.
TEST(ViewServerModelTest, AnEnumerationAnnouncesItsEndOnceAndItsCompletionOnce)
{
    Gate gate;
    Model m;
    m.server->SetClock([] { return 1000u; });
    m.server->SortItems(u"Size", true);
    m.server->FilterItems();
    twk_test::PumpUntil([] { return false; }, 50ms);
    m.recorder.Clear();

    gate.Set(false);
    constexpr int kItems = 300;
    m.server->OnFolderEvent(twk::cEventFolderBeginEnum, nullptr);
    for (int i = 0; i < kItems; ++i) m.Add(N("e" + std::to_string(i)), (i * 31) % 97, false, i == 0 ? &gate : nullptr);
    m.server->OnFolderEvent(twk::cEventFolderEndEnum, nullptr);
    // The enumeration's own end: one 32822 while the sort job still holds the first item.
    ASSERT_TRUE(twk_test::PumpUntil([&] { return m.recorder.Count(twk::cEventViewCreateItem) == size_t(kItems); }, 60s));
    ASSERT_TRUE(twk_test::PumpUntil([&] { return m.recorder.Count(twk::cEventViewUpdateFolder) == 1; }, 60s));
    ASSERT_TRUE(twk_test::PumpUntil([&] { return gate.Waiting() == 1; }, 60s));
    twk_test::PumpUntil([] { return false; }, 200ms);
    EXPECT_EQ(m.recorder.Count(twk::cEventViewUpdateFolder), 1u);
    EXPECT_EQ(m.recorder.Count(twk::cEventViewServerComplete), 0u);
    EXPECT_EQ(m.recorder.Count(twk::cEventViewServerUpdate), 1u);  // the end's own 505

    gate.Set(true);
    ASSERT_TRUE(m.WaitComplete());
    ASSERT_TRUE(twk_test::PumpUntil([&] { return m.recorder.Count(twk::cEventViewUpdateFolder) == 2; }, 60s));
    twk_test::PumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(m.recorder.Count(twk::cEventViewServerPending), 1u);
    EXPECT_EQ(m.recorder.Count(twk::cEventViewCreateItem), size_t(kItems));
    EXPECT_EQ(m.recorder.Count(twk::cEventViewUpdateFolder), 2u);
    EXPECT_EQ(m.recorder.Count(twk::cEventViewServerComplete), 1u);
    EXPECT_EQ(m.recorder.Count(twk::cEventViewServerUpdate), 2u);
    {
        // Completion, then its update, are the last server events.
        std::lock_guard g(m.recorder.lock);
        std::vector<uint32_t> last;
        for (uint32_t c : m.recorder.codes)
            if (c >= 503 && c <= 505) last.push_back(c);
        ASSERT_GE(last.size(), 2u);
        EXPECT_EQ(std::vector<uint32_t>(last.end() - 2, last.end()),
                  (std::vector<uint32_t>{twk::cEventViewServerComplete, twk::cEventViewServerUpdate}));
    }
    EXPECT_EQ(m.server->GetItemCount(), uint32_t(kItems));
}

// A real directory through the file-system folder, its enumerator and the view server: every entry
// is filtered and sorted, folders first, in name order both ways.
class FsViewServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        twk::AttachCore(&sys, nullptr);
        root = std::filesystem::path(::testing::TempDir()) /
               ("view-server-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        manager.Start(0);
        twk::AttachTaskManager(&manager);
        sys.queryInfoServer.Init();
        twk::TwkQueryInfoServer::Install(&sys.queryInfoServer);
    }
    void TearDown() override
    {
        if (folder) {
            folder->GetConnectable()->Disconnect(connection);
            server.reset();
            folder->Close();
            folder->Release();
        }
        twk::TwkQueryInfoServer::Install(nullptr);
        manager.Term();
        twk::AttachTaskManager(nullptr);
        std::filesystem::remove_all(root);
        twk::AttachCore(nullptr, nullptr);
    }
    std::vector<std::u16string> Shown()
    {
        std::vector<uint32_t> ids;
        server->GetItemIds(ids);
        std::vector<std::u16string> names;
        for (uint32_t id : ids) {
            twk::TwkXItem* item = folder->GetItemById(id);
            twk::TwkQueryInfo name;
            names.push_back(item && name.QueryInfo(u"Name", item) ? std::u16string(name.value.WideStringView())
                                                                  : u"?");
            if (item) item->Release();
        }
        return names;
    }

    twk::TwkSys sys;
    std::filesystem::path root;
    twk::TwkTaskManager manager;
    twk::TwkFsFolder* folder = nullptr;
    std::unique_ptr<TwkViewServer> server;
    libqz::qzSignal::Handle connection = nullptr;
    std::u16string filterText;
};

TEST_F(FsViewServerTest, TenThousandFilesAreFilteredAndShownInNameOrder)
{
    constexpr int kFiles = 10000;
    std::vector<std::u16string> dirs, files;
    for (int i = 0; i < 20; ++i) {
        const std::string name = "d" + std::to_string(100 + i * 37 % 20);
        std::filesystem::create_directory(root / name);
        dirs.push_back(N(name));
    }
    for (int i = 0; i < kFiles; ++i) {
        // Scrambled, so the directory's own order is not the sorted one.
        const std::string name = "f" + std::to_string((static_cast<uint64_t>(i) * 2654435761u) % 1000003);
        std::ofstream(root / name) << i;
        files.push_back(N(name));
    }
    std::sort(dirs.begin(), dirs.end());
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    ASSERT_EQ(files.size(), size_t(kFiles));

    folder = twk::TwkFsFolder::Make(u"fs:" + platform::Utf8ToUtf16(root.string()));
    ASSERT_NE(folder, nullptr);
    server = MakeServer(folder, false);
    server->SetFilterTextSource([this] { return filterText; });
    connection = folder->GetConnectable()->Connect([this](uint32_t c, void* d) { server->OnFolderEvent(c, d); });
    server->FilterItems();
    folder->BeginEnumerate();
    const auto done = [&](size_t count) {
        return twk_test::PumpUntil(
            [&] {
                return folder->GetItemCount() == count && !server->HasPendingItem() &&
                       server->GetPendingSortItemCount() == 0;
            },
            300s);
    };
    ASSERT_TRUE(done(kFiles + dirs.size()));
    server->BuildItems();
    std::vector<std::u16string> expected = dirs;
    expected.insert(expected.end(), files.begin(), files.end());
    EXPECT_EQ(Shown(), expected);

    // A filter: only names ending in 7, still folders first in name order.
    filterText = u"$.Name LIKE \"*7\"";
    server->FilterItems();
    ASSERT_TRUE(done(kFiles + dirs.size()));
    server->BuildItems();
    expected.clear();
    for (const auto* group : {&dirs, &files})
        for (const auto& name : *group)
            if (name.back() == u'7') expected.push_back(name);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Shown(), expected);

    // Descending: each group reversed, folders still first.
    server->SortItems(u"Name", false);
    ASSERT_TRUE(done(kFiles + dirs.size()));
    server->BuildItems();
    std::vector<std::u16string> dirs7, files7;
    for (const auto& name : expected) (name[0] == u'd' ? dirs7 : files7).push_back(name);
    std::vector<std::u16string> descending = Reversed(dirs7);
    for (const auto& name : Reversed(files7)) descending.push_back(name);
    EXPECT_EQ(Shown(), descending);
}

// A real directory through the program's column provider: a re-sort by size keeps the shown list
// whole until the sorted one replaces it (every count read on the user-interface thread while it
// runs, and at every announcement, is the folder's), files of equal size come in name order in both
// directions, and a file renamed on disk takes its new name's place.
TEST_F(FsViewServerTest, AReSortKeepsTheShownListEqualSizesGoByNameAndARenamePlacesAnew)
{
    constexpr int kFiles = 3000;
    std::vector<std::pair<uint64_t, std::u16string>> bySize;
    for (int i = 0; i < kFiles; ++i) {
        // Scrambled names; five sizes, so most files share their size with hundreds of others.
        const std::string name = "f" + std::to_string((static_cast<uint64_t>(i) * 2654435761u) % 1000003);
        const uint64_t size = static_cast<uint64_t>(i % 5) * 3;
        std::ofstream(root / name) << std::string(size, 'x');
        bySize.emplace_back(size, N(name));
    }
    std::sort(bySize.begin(), bySize.end());
    std::vector<std::u16string> expected;
    for (const auto& e : bySize) expected.push_back(e.second);

    twk::TwkMsgWnd window;
    window.Create(0, twk::kMsgWndIdController);
    twk::TwkColumnProviderServer providers;
    twk::TwkStandardColumnProvider* standard = twk::TwkStandardColumnProvider::Make();
    providers.AddProvider(standard);
    standard->Release();
    folder = twk::TwkFsFolder::Make(u"fs:" + platform::Utf8ToUtf16(root.string()));
    ASSERT_NE(folder, nullptr);
    server = MakeServer(folder, false);
    server->SetCompare(nullptr);
    server->SetColumnProviders(&providers);
    connection = folder->GetConnectable()->Connect([this](uint32_t c, void* d) { server->OnFolderEvent(c, d); });
    ASSERT_TRUE(folder->EnableChangeNotify(&window, twk::cMsgFolderChangeNotifyFirst));
    // Every announcement reads the shown count where it arrives.
    std::mutex lock;
    std::vector<std::pair<uint32_t, uint32_t>> announced;  // event, shown count
    server->Connect([&](uint32_t code, void*) {
        if (code != twk::cEventViewUpdateFolder && (code < 503 || code > 505) && code != twk::cEventViewSortChanged) return;
        const uint32_t count = server->GetItemCount();
        std::lock_guard g(lock);
        announced.emplace_back(code, count);
    });
    const auto updates = [&] {
        std::lock_guard g(lock);
        return std::count_if(announced.begin(), announced.end(),
                             [](const auto& a) { return a.first == twk::cEventViewUpdateFolder; });
    };
    server->FilterItems();
    folder->BeginEnumerate();
    ASSERT_TRUE(twk_test::PumpUntil(
        [&] { return folder->GetItemCount() == kFiles && !server->HasPendingItem() && updates() > 0; }, 300s));
    ASSERT_TRUE(twk_test::PumpUntil([&] { return server->GetItemCount() == kFiles; }, 60s));

    for (const bool ascending : {true, false}) {
        SCOPED_TRACE(ascending ? "ascending" : "descending");
        {
            std::lock_guard g(lock);
            announced.clear();
        }
        server->SortItems(u"File.Size", ascending);
        std::vector<uint32_t> seen;
        ASSERT_TRUE(twk_test::PumpUntil(
            [&] {
                seen.push_back(server->GetItemCount());
                return updates() > 0 && !server->HasPendingItem() && server->GetPendingSortItemCount() == 0;
            },
            300s));
        EXPECT_EQ(std::count(seen.begin(), seen.end(), uint32_t(kFiles)), static_cast<long>(seen.size()));
        {
            std::lock_guard g(lock);
            for (const auto& [code, count] : announced) EXPECT_EQ(count, uint32_t(kFiles)) << "event " << code;
        }
        EXPECT_EQ(Shown(), ascending ? expected : Reversed(expected));
    }

    // By name; then one file renamed by another program goes to its new name's place.
    server->SortItems(u"Name", true);
    ASSERT_TRUE(twk_test::PumpUntil(
        [&] { return !server->HasPendingItem() && server->GetPendingSortItemCount() == 0 && Shown().size() == kFiles; },
        300s));
    std::vector<std::u16string> byName = Shown();
    ASSERT_TRUE(std::is_sorted(byName.begin(), byName.end()));
    const std::u16string last = byName.back();
    ASSERT_EQ(std::system(("mv '" + (root / platform::Utf16ToUtf8(last)).string() + "' '" + (root / "a-renamed").string() +
                           "'")
                              .c_str()),
              0);
    ASSERT_TRUE(twk_test::PumpUntil([&] { return !Shown().empty() && Shown().front() == u"a-renamed"; }, 30s))
        << "the renamed file stays at " << (std::find(Shown().begin(), Shown().end(), u"a-renamed") - Shown().begin());
    byName.pop_back();
    byName.insert(byName.begin(), u"a-renamed");
    EXPECT_EQ(Shown(), byName);
    folder->EnableChangeNotify(false);
}

// A re-sort of a real folder by any column, each way, with the program's column provider: every
// row in the column's order (equal values by name regardless of case, then exactly), the shown list
// whole until the sorted one replaces it, and the change announced once (616, 503, then 504 and 505
// once each, and one 612) however far the clock moves while it runs.
TEST_F(FsViewServerTest, AReSortByAnyColumnOrdersEveryRowAndIsAnnouncedOnce)
{
    // Enough files for the batch to read and order them on several threads.
    constexpr int kFiles = 9000;
    struct File {
        std::u16string name, folded, extension;
        uint64_t size;
    };
    std::vector<File> files;
    for (int i = 0; i < kFiles; ++i) {
        const uint64_t k = static_cast<uint64_t>(i) * 2654435761u % 1000003;
        const std::string name = (i % 3 ? "file_" : "IMG_") + std::to_string(k) + (i % 2 ? ".JPG" : ".txt");
        const uint64_t size = (k % 7) * 3;
        std::ofstream(root / name) << std::string(size, 'x');
        const std::u16string wide = N(name);
        files.push_back({wide, platform::FoldTextNoCase(wide), platform::FoldTextNoCase(wide.substr(wide.rfind(u'.') + 1)), size});
    }

    twk::TwkColumnProviderServer providers;
    twk::TwkStandardColumnProvider* standard = twk::TwkStandardColumnProvider::Make();
    providers.AddProvider(standard);
    standard->Release();
    folder = twk::TwkFsFolder::Make(u"fs:" + platform::Utf8ToUtf16(root.string()));
    ASSERT_NE(folder, nullptr);
    server = MakeServer(folder, false);
    server->SetCompare(nullptr);
    server->SetColumnProviders(&providers);
    // Every reading of the clock moves it on by most of a throttle period.
    std::atomic<uint32_t> tick{1};
    server->SetClock([&] { return tick += 700; });
    connection = folder->GetConnectable()->Connect([this](uint32_t c, void* d) { server->OnFolderEvent(c, d); });
    std::mutex lock;
    std::vector<uint32_t> codes;
    std::vector<uint32_t> counts;  // the shown count wherever an event arrives
    server->Connect([&](uint32_t code, void*) {
        if (code != twk::cEventViewUpdateFolder && (code < 503 || code > 505) && code != twk::cEventViewSortChanged) return;
        const uint32_t count = server->GetItemCount();
        std::lock_guard g(lock);
        codes.push_back(code);
        counts.push_back(count);
    });
    const auto count = [&](uint32_t code) {
        std::lock_guard g(lock);
        return std::count(codes.begin(), codes.end(), code);
    };
    server->FilterItems();
    folder->BeginEnumerate();
    ASSERT_TRUE(twk_test::PumpUntil(
        [&] {
            return folder->GetItemCount() == kFiles && !server->HasPendingItem() && server->GetPendingSortItemCount() == 0 &&
                   server->GetItemCount() == kFiles;
        },
        300s));
    // The listing's own announcements delivered.
    twk_test::PumpUntil([] { return false; }, 500ms);

    const auto byName = [](const File& a, const File& b) { return std::tie(a.folded, a.name) < std::tie(b.folded, b.name); };
    struct Case {
        const char16_t* key;
        bool ascending;
        std::function<bool(const File&, const File&)> before;
    };
    const Case cases[] = {
        {u"File.Size", true, [&](const File& a, const File& b) { return a.size != b.size ? a.size < b.size : byName(a, b); }},
        {u"File.Size", false, nullptr},
        {u"Name", true, byName},
        {u"File.NameExt", false,
         [&](const File& a, const File& b) { return a.extension != b.extension ? a.extension < b.extension : byName(a, b); }},
    };
    std::function<bool(const File&, const File&)> before;
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.key) + (c.ascending ? " ascending" : " descending"));
        if (c.before) before = c.before;
        std::vector<File> sorted = files;
        std::sort(sorted.begin(), sorted.end(), before);
        std::vector<std::u16string> expected;
        for (const File& f : sorted) expected.push_back(f.name);
        if (!c.ascending) std::reverse(expected.begin(), expected.end());
        {
            std::lock_guard g(lock);
            codes.clear();
            counts.clear();
        }
        server->SortItems(c.key, c.ascending);
        ASSERT_TRUE(twk_test::PumpUntil(
            [&] {
                return count(twk::cEventViewUpdateFolder) > 0 && !server->HasPendingItem() &&
                       server->GetPendingSortItemCount() == 0;
            },
            300s));
        twk_test::PumpUntil([] { return false; }, 300ms);
        EXPECT_EQ(Shown(), expected);
        std::lock_guard g(lock);
        EXPECT_EQ(std::count(codes.begin(), codes.end(), twk::cEventViewUpdateFolder), 1);
        EXPECT_EQ(std::count(codes.begin(), codes.end(), twk::cEventViewServerComplete), 1);
        EXPECT_EQ(std::count(codes.begin(), codes.end(), twk::cEventViewServerUpdate), 1);
        // Pending is announced for a new key; a change of direction alone reverses the lists at once.
        EXPECT_EQ(std::count(codes.begin(), codes.end(), twk::cEventViewServerPending), c.before ? 1 : 0);
        ASSERT_FALSE(codes.empty());
        EXPECT_EQ(codes.front(), twk::cEventViewSortChanged);
        const auto at = [&](uint32_t code) { return std::find(codes.begin(), codes.end(), code) - codes.begin(); };
        EXPECT_LT(at(twk::cEventViewServerComplete), at(twk::cEventViewServerUpdate));
        for (size_t i = 0; i < counts.size(); ++i) EXPECT_EQ(counts[i], uint32_t(kFiles)) << "event " << codes[i];
    }
    const auto lists = server->SnapshotLists();
    EXPECT_TRUE(lists[7].empty());
    EXPECT_EQ(lists[0].size(), size_t(kFiles));
}

}  // namespace
