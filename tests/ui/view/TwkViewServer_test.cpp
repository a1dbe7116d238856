// The view server over a fake folder: filtering and sorting on the server's own threads, the
// throttled announcements, the posted view events and standing by while a pass runs.

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_folder.h"
#include "support/named_item.h"
#include "support/test_util.h"
#include "core/base/TwkCodes.h"
#include "core/base/TwkDisposer.h"
#include "core/base/TwkEventLock.h"
#include "core/items/TwkItemBase.h"
#include "core/items/TwkQueryInfo.h"
#include "info/provider/TwkStandardColumnProvider.h"
#include "core/items/TwkColumnProviderServer.h"
#include "ui/view/TwkViewServer.h"

using namespace std::chrono_literals;
using twk::TwkViewServer;

namespace {

// An item answering "Name", "Size", "Private.IsFolder" and "Slow.Value"; the slow value stays
// pending until Ready is set, and every query of it can be made to take a while.
class ViewItem : public libqz::qzObjectRoot<ViewItem, twk_test::NamedItem> {
public:
    static constexpr libqz::qzGuid kId{0x6B1D0C2E, 0x19A4, 0x4E77, {0x90, 0x3B, 0x51, 0xC2, 0x7E, 0x08, 0xD4, 0x66}};
    static ViewItem* Make(std::u16string name, int32_t size, bool folder = false)
    {
        ViewItem* item = QZ_NEW(ViewItem);
        item->name_ = std::move(name);
        item->size_ = size;
        item->folder_ = folder;
        return item;
    }
    HRESULT OnQueryInfo(twk::TwkQueryInfoArgs& args) override
    {
        if (args.name == u"Name") {
            args.value.SetWideString(name_);
            return S_OK;
        }
        if (args.name == u"Size") {
            args.value.SetInt32(size_);
            return S_OK;
        }
        if (args.name == u"File.Size") {
            args.value.SetUInt64(static_cast<uint64_t>(size_));
            return S_OK;
        }
        if (args.name == u"Private.IsFolder") {
            args.value.SetBool(folder_);
            return S_OK;
        }
        if (args.name == u"Slow.Value") {
            ++slowQueries;
            if (delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
            if (!ready) return TWK_E_QUERYINFO_JOB;
            args.value.SetInt32(1);
            return S_OK;
        }
        return TWK_E_QUERYINFO_NOTFOUND;
    }

    std::atomic<bool> ready{true};
    std::atomic<int> delayMs{0};
    std::atomic<int> slowQueries{0};

private:
    int32_t size_ = 0;
    bool folder_ = false;
};

struct Recorder {
    std::mutex lock;
    std::vector<uint32_t> codes;
    std::vector<std::pair<uint32_t, uintptr_t>> withData;
    std::atomic<bool> offUiThread{false};

    void operator()(uint32_t code, void* data)
    {
        if (code >= 607 && code <= 612 && QThread::currentThread() != QCoreApplication::instance()->thread())
            offUiThread = true;
        std::lock_guard g(lock);
        codes.push_back(code);
        withData.emplace_back(code, reinterpret_cast<uintptr_t>(data));
    }
    size_t Count(uint32_t code)
    {
        std::lock_guard g(lock);
        return std::count(codes.begin(), codes.end(), code);
    }
    uint32_t Last()
    {
        std::lock_guard g(lock);
        return codes.empty() ? 0 : codes.back();
    }
    void Clear()
    {
        std::lock_guard g(lock);
        codes.clear();
        withData.clear();
    }
};

class ViewServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = twk_test::FakeFolder::Make(u"fake:view");
        server = std::make_unique<TwkViewServer>();
        server->Attach();
        server->SetSortMix(false);
        // The plain order of values stands in for the column providers.
        server->SetCompare([](const std::u16string&, const libqz::qzValue& a, const libqz::qzValue& b) {
            return libqz::qzValue::Compare(a, b);
        });
        server->SetFolder(folder);
        server->SetFilterTextSource([this] { return filterText; });
        server->Connect([this](uint32_t c, void* d) { recorder(c, d); });
        folderConnection =
            folder->GetConnectable()->Connect([this](uint32_t c, void* d) { server->OnFolderEvent(c, d); });
    }
    void TearDown() override
    {
        folder->GetConnectable()->Disconnect(folderConnection);
        server.reset();
        folder->Close();
        folder->Release();
    }

    // 300, one 302 per item, 301: an enumeration as the enumerator raises it.
    std::vector<ViewItem*> Enumerate(const std::vector<ViewItem*>& items)
    {
        server->OnFolderEvent(twk::cEventFolderBeginEnum, nullptr);
        for (ViewItem* item : items) folder->AddItem(item);
        server->OnFolderEvent(twk::cEventFolderEndEnum, nullptr);
        return items;
    }
    bool WaitComplete()
    {
        return twk_test::PumpUntil([&] { return !server->HasPendingItem() && server->GetPendingSortItemCount() == 0; },
                                   20s);
    }
    std::vector<std::u16string> ShownNames()
    {
        std::vector<std::u16string> names;
        for (uint32_t i = 0; i < server->GetItemCount(); ++i) {
            twk::TwkXItem* item = server->GetItem(i);
            std::u16string key;
            if (item) item->GetCompareKey(key), item->Release();
            names.push_back(key);
        }
        return names;
    }

    twk_test::FakeFolder* folder = nullptr;
    std::unique_ptr<TwkViewServer> server;
    Recorder recorder;
    std::u16string filterText;
    libqz::qzSignal::Handle folderConnection = nullptr;
    std::vector<ViewItem*> owned;

    // The program's own column provider orders the sort values instead of the plain order.
    void UseStandardColumnProvider(twk::TwkColumnProviderServer& providers)
    {
        twk::TwkStandardColumnProvider* standard = twk::TwkStandardColumnProvider::Make();
        providers.AddProvider(standard);
        standard->Release();
        server->SetCompare(nullptr);
        server->SetColumnProviders(&providers);
    }

    ViewItem* Item(std::u16string name, int32_t size, bool isFolder = false)
    {
        ViewItem* item = ViewItem::Make(std::move(name), size, isFolder);
        owned.push_back(item);
        return item;
    }

public:
    ~ViewServerTest() override
    {
        for (ViewItem* item : owned) item->Release();
    }
};

TEST_F(ViewServerTest, EnumerationAnnouncesOnceAndShowsFoldersFirstInNameOrder)
{
    std::vector<ViewItem*> items;
    const int n = 500;
    for (int i = 0; i < n; ++i) {
        std::u16string s = u"f" + std::u16string(1, static_cast<char16_t>(u'a' + (i * 7) % 26)) +
                           std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + std::u16string(1, u'0' + i % 10) +
                           std::u16string(1, u'0' + (i / 10) % 10) + std::u16string(1, u'0' + (i / 100) % 10);
        items.push_back(Item(s, i, i % 5 == 0));
    }
    server->FilterItems();  // no text: every item passes
    recorder.Clear();
    Enumerate(items);
    ASSERT_TRUE(WaitComplete());
    ASSERT_TRUE(twk_test::PumpUntil([&] { return recorder.Count(twk::cEventViewCreateItem) == size_t(n); }, 20s));
    ASSERT_TRUE(twk_test::PumpUntil([&] { return recorder.Count(twk::cEventViewUpdateFolder) >= 1; }, 20s));
    EXPECT_EQ(recorder.Count(twk::cEventViewServerPending), 1u);
    EXPECT_FALSE(recorder.offUiThread.load());
    {
        // The server events end with completion, then an update. The last update may still be on
        // its way (it rebuilds the shown list between the two), so it is waited for. The enumerator's
        // own update at the end of the enumeration can come between the sort thread's completion
        // and that thread's update (it found the sort still pending a moment before), so what is
        // checked is a completion after the pending announcement, nothing pending after it, and an
        // update last.
        const auto serverEvents = [&] {
            std::lock_guard g(recorder.lock);
            std::vector<uint32_t> server5xx;
            for (uint32_t c : recorder.codes)
                if (c >= 503 && c <= 505) server5xx.push_back(c);
            return server5xx;
        };
        const auto endsCompleteThenUpdate = [](const std::vector<uint32_t>& events) {
            const auto complete = std::find(events.rbegin(), events.rend(), twk::cEventViewServerComplete);
            const auto pending = std::find(events.rbegin(), events.rend(), twk::cEventViewServerPending);
            return !events.empty() && events.back() == twk::cEventViewServerUpdate && complete != events.rend() &&
                   complete < pending;
        };
        twk_test::PumpUntil([&] { return endsCompleteThenUpdate(serverEvents()); }, 20s);
        const std::vector<uint32_t> events = serverEvents();
        EXPECT_TRUE(endsCompleteThenUpdate(events)) << ::testing::PrintToString(events);
    }
    server->BuildItems();
    ASSERT_EQ(server->GetItemCount(), uint32_t(n));
    std::vector<std::u16string> folders, files;
    for (int i = 0; i < n; ++i) {
        std::u16string key;
        items[i]->GetCompareKey(key);
        (i % 5 == 0 ? folders : files).push_back(key);
    }
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    std::vector<std::u16string> expected = folders;
    expected.insert(expected.end(), files.begin(), files.end());
    EXPECT_EQ(ShownNames(), expected);

    // Descending reverses each group; folders stay first.
    server->SortItems(u"Name", false);
    ASSERT_TRUE(WaitComplete());
    server->BuildItems();
    std::reverse(folders.begin(), folders.end());
    std::reverse(files.begin(), files.end());
    expected = folders;
    expected.insert(expected.end(), files.begin(), files.end());
    EXPECT_EQ(ShownNames(), expected);
}

TEST_F(ViewServerTest, RejectedItemsStayCountedAcrossASortChange)
{
    std::vector<ViewItem*> items;
    for (int i = 0; i < 10; ++i) items.push_back(Item(u"n" + std::u16string(1, u'0' + (9 - i)), i == 3 ? 1 : 100 + i));
    Enumerate(items);
    filterText = u"$.Size > 50";
    server->FilterItems();
    ASSERT_TRUE(WaitComplete());
    server->BuildItems();
    EXPECT_EQ(server->GetItemCount(), 9u);
    recorder.Clear();
    server->SortItems(u"Size", true);
    EXPECT_EQ(recorder.Count(twk::cEventViewSortChanged), 1u);
    ASSERT_TRUE(WaitComplete());
    ASSERT_TRUE(twk_test::PumpUntil([&] { return recorder.Count(twk::cEventViewUpdateFolder) >= 1; }, 20s));
    EXPECT_EQ(server->GetItemCount(), 9u);
    EXPECT_EQ(recorder.Last() == twk::cEventViewUpdateFolder || recorder.Count(twk::cEventViewServerComplete) > 0,
              true);
    EXPECT_GE(recorder.Count(twk::cEventViewServerComplete), 1u);
    // Size order, the rejected item missing.
    std::vector<std::u16string> expected;
    for (int i = 0; i < 10; ++i)
        if (i != 3) expected.push_back(u"n" + std::u16string(1, u'0' + (9 - i)));
    EXPECT_EQ(ShownNames(), expected);

    // The same key and direction again changes nothing.
    recorder.Clear();
    server->SortItems(u"Size", true);
    EXPECT_EQ(recorder.Count(twk::cEventViewSortChanged), 0u);
}

// Through the program's own column provider, whose sort keys the server makes once per item: names
// in folded order whatever their letter case (not code-unit order), sizes as numbers across the
// 16-bit steps, and both directions.
TEST_F(ViewServerTest, TheColumnProviderOrdersNamesWithoutCaseAndSizesAsNumbers)
{
    twk::TwkColumnProviderServer providers;
    UseStandardColumnProvider(providers);
    const std::vector<std::pair<std::u16string, int32_t>> rows = {
        {u"b", 70000}, {u"B2", 3}, {u"a10", 65536}, {u"A9", 65535}, {u"\u00C4rger", 1}, {u"\u00E4rger2", 0x7FFFFFFF}, {u"c", 2}};
    std::vector<ViewItem*> items;
    for (const auto& [name, size] : rows) items.push_back(Item(name, size));
    Enumerate(items);
    server->FilterItems();
    ASSERT_TRUE(WaitComplete());
    server->BuildItems();
    EXPECT_EQ(ShownNames(), (std::vector<std::u16string>{u"a10", u"A9", u"b", u"B2", u"c", u"\u00C4rger", u"\u00E4rger2"}));

    const std::vector<std::u16string> bySize = {u"\u00C4rger", u"c", u"B2", u"A9", u"a10", u"b", u"\u00E4rger2"};
    server->SortItems(u"File.Size", true);
    ASSERT_TRUE(WaitComplete());
    server->BuildItems();
    EXPECT_EQ(ShownNames(), bySize);
    server->SortItems(u"File.Size", false);
    ASSERT_TRUE(WaitComplete());
    server->BuildItems();
    EXPECT_EQ(ShownNames(), std::vector<std::u16string>(bySize.rbegin(), bySize.rend()));
    server->SetColumnProviders(nullptr);
}

// Many generated names (digits, both cases, non-ASCII letters, long shared beginnings, names that
// are beginnings of others, lengths around where an entry's key leaves its head) end in the order
// of the column provider's own comparison of the values, both ways and by size as well.
TEST_F(ViewServerTest, GeneratedNamesEndInTheProvidersOrder)
{
    twk::TwkColumnProviderServer providers;
    UseStandardColumnProvider(providers);

    std::mt19937 rng(2612);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    const std::u16string letters = u"aAbBzZ09_ .\u00C4\u00E4\u00DF\u65E5\u672C~";
    const std::u16string stems[] = {u"", u"item", u"ITEM", u"abcdefghijk", u"abcdefghijkl", u"ABCDEFGHIJKLM",
                                    u"photo 2026-12-17 ", u"\u00E4\u00C4\u00E4\u00C4\u00E4\u00C4\u00E4\u00C4\u00E4\u00C4\u00E4\u00C4"};
    std::vector<std::u16string> names;
    std::vector<ViewItem*> items;
    for (int i = 0; i < 1500; ++i) {
        std::u16string name = stems[pick(std::size(stems))];
        for (size_t n = pick(pick(4) == 0 ? 24 : 6); n > 0; --n) name.push_back(letters[pick(letters.size())]);
        if (name.empty()) name = u"x";
        names.push_back(name);
        items.push_back(Item(name, static_cast<int32_t>(pick(4) == 0 ? pick(5) : rng() % 100000)));
    }
    Enumerate(items);
    server->FilterItems();
    ASSERT_TRUE(WaitComplete());

    twk::TwkXColumnProvider* byName = providers.GetSupportProvider(u"Name");
    ASSERT_NE(byName, nullptr);
    const int32_t column = byName->FindColumn(u"Name");
    auto valueOf = [](const std::u16string& name) {
        libqz::qzValue v;
        v.SetWideString(name);
        return v;
    };
    std::vector<std::u16string> want = names;
    std::stable_sort(want.begin(), want.end(), [&](const std::u16string& a, const std::u16string& b) {
        return byName->Compare(column, valueOf(a), valueOf(b)) < 0;
    });
    for (const bool ascending : {true, false}) {
        SCOPED_TRACE(ascending ? "ascending" : "descending");
        server->SortItems(u"Name", ascending);
        ASSERT_TRUE(WaitComplete());
        server->BuildItems();
        std::vector<std::u16string> shown = ShownNames();
        ASSERT_EQ(shown.size(), want.size());
        if (!ascending) std::reverse(shown.begin(), shown.end());
        // Equal names may sit in any order among themselves: each place must hold an equal one.
        for (size_t i = 0; i < want.size(); ++i)
            ASSERT_EQ(byName->Compare(column, valueOf(shown[i]), valueOf(want[i])), 0) << "place " << i;
        server->SortItems(u"File.Size", true);
        ASSERT_TRUE(WaitComplete());
    }
    byName->Release();
    server->SetColumnProviders(nullptr);
}

// An item taken out of the folder while it waits for the sort (list 7) leaves lists 7 and 4 at
// once, is never placed when the sort job reaches it, and the server still completes with the rest.
TEST_F(ViewServerTest, RemovingAnItemWaitingForTheSortTakesItOutOfEveryList)
{
    std::vector<ViewItem*> items;
    for (int i = 0; i < 6; ++i) items.push_back(Item(u"w" + std::u16string(1, static_cast<char16_t>(u'0' + i)), i));
    for (ViewItem* item : items) item->delayMs = 150;  // each sort value takes a while
    Enumerate(items);
    server->SortItems(u"Slow.Value", true);
    server->FilterItems();
    ASSERT_TRUE(twk_test::PumpUntil([&] { return server->SnapshotList(7).size() >= 3; }, 20s));
    const uint32_t waiting = server->SnapshotList(7).back();
    folder->RemoveItem(waiting);
    const auto holds = [&](int list) {
        const std::vector<uint32_t> ids = server->SnapshotList(list);
        return std::find(ids.begin(), ids.end(), waiting) != ids.end();
    };
    EXPECT_FALSE(holds(7));
    EXPECT_FALSE(holds(4));
    ASSERT_TRUE(WaitComplete());
    server->BuildItems();
    EXPECT_EQ(server->GetItemCount(), 5u);
    EXPECT_FALSE(holds(8));
    for (int list : {0, 1, 2, 3}) EXPECT_FALSE(holds(list)) << list;
    EXPECT_TRUE(twk_test::PumpUntil([&] { return recorder.Count(twk::cEventViewServerComplete) >= 1; }, 20s));
}

TEST_F(ViewServerTest, ReadingOutsideTheShownListThrowsWithTheDesignedTexts)
{
    Enumerate({Item(u"a", 1), Item(u"b", 2)});
    server->FilterItems();
    ASSERT_TRUE(WaitComplete());
    server->BuildItems();
    ASSERT_EQ(server->GetItemCount(), 2u);
    try {
        server->GetItemId(2);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "TwkViweServer.GetItemId");
    }
    try {
        server->ItemIdToIndex(0xFFFFFF);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "TwkViewServer.ItemIdToIndex");
    }
    EXPECT_EQ(server->GetItem(2), nullptr);
    EXPECT_EQ(server->ItemIdToIndex(server->GetItemId(1)), 1u);
}

TEST_F(ViewServerTest, PendingValuesWaitWithoutSpinningAndAreDecidedWhenTheyArrive)
{
    std::vector<ViewItem*> items;
    for (int i = 0; i < 10; ++i) {
        items.push_back(Item(u"p" + std::u16string(1, u'0' + i), i));
        items.back()->ready = false;
    }
    Enumerate(items);
    filterText = u"$.Slow.Value = 1";
    server->FilterItems();
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(server->GetPendingItemCount(), 10u);
    EXPECT_TRUE(server->HasPendingItem());
    int queries = 0;
    for (ViewItem* item : items) queries += item->slowQueries;
    // A spinning filter thread asks tens of thousands of times in this time.
    EXPECT_LT(queries, 1000);
    for (ViewItem* item : items) item->ready = true;
    ASSERT_TRUE(WaitComplete());
    EXPECT_EQ(server->GetPendingItemCount(), 0u);
    server->BuildItems();
    EXPECT_EQ(server->GetItemCount(), 10u);
}

TEST_F(ViewServerTest, AFilterChangeDuringASlowPassUnderTheEventLockReturnsQuickly)
{
    std::vector<ViewItem*> items;
    for (int i = 0; i < 2000; ++i) {
        std::u16string name = u"s";
        for (char c : std::to_string(i)) name.push_back(static_cast<char16_t>(c));
        ViewItem* item = Item(name, i);
        item->delayMs = 2;
        items.push_back(item);
    }
    Enumerate(items);
    filterText = u"$.Slow.Value = 1";
    server->FilterItems();
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(server->HasPendingItem());
    recorder.Clear();
    filterText = u"$.Size > 1000";
    const auto start = std::chrono::steady_clock::now();
    {
        // The controller raises 615 under the global event lock.
        twk::TwkEventLockGuard guard;
        server->OnFolderEvent(twk::cEventViewUpdateFilter, nullptr);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(recorder.Count(twk::cEventViewClearItems), 1u);
    ASSERT_TRUE(WaitComplete());
    server->BuildItems();
    EXPECT_EQ(server->GetItemCount(), 999u);
}

TEST_F(ViewServerTest, AnnouncementsAreThrottledOnTheClock)
{
    std::atomic<uint32_t> now{1000};
    server->SetClock([&] { return now.load(); });
    server->OnFolderEvent(twk::cEventFolderBeginEnum, nullptr);  // work pending from here
    recorder.Clear();
    server->UpdateFolder();  // first: records the time only
    now = 3900;
    server->UpdateFolder();
    EXPECT_EQ(recorder.Count(twk::cEventViewServerUpdate), 0u);
    now = 4001;
    server->UpdateFolder();  // more than 3000 ms: forced
    EXPECT_EQ(recorder.Count(twk::cEventViewServerUpdate), 1u);
    now = 5000;
    server->UpdateFolder();
    EXPECT_EQ(recorder.Count(twk::cEventViewServerUpdate), 1u);

    // A forced update while a re-sort is requested and work is pending: 505 without 32822.
    server->SortItems(u"Size", true);
    twk_test::PumpUntil([] { return false; }, 100ms);
    recorder.Clear();
    now = 9000;
    server->UpdateFolder();
    EXPECT_EQ(recorder.Count(twk::cEventViewServerUpdate), 1u);
    twk_test::PumpUntil([] { return false; }, 200ms);
    EXPECT_EQ(recorder.Count(twk::cEventViewUpdateFolder), 0u);

    // Once nothing is pending, every update announces.
    server->OnFolderEvent(twk::cEventFolderEndEnum, nullptr);
    recorder.Clear();
    now = 9001;
    server->UpdateFolder();
    EXPECT_EQ(recorder.Count(twk::cEventViewServerComplete), 1u);
    EXPECT_EQ(recorder.Count(twk::cEventViewServerUpdate), 1u);
}

TEST_F(ViewServerTest, PostsFromAWorkerReachTheUiThreadAndStopWithTheServer)
{
    ViewItem* item = Item(u"w", 1);
    folder->AddItem(item);
    const uint32_t id = item->GetItemId();
    std::thread([&] {
        twk::TwkFolderEvent event{folder, id};
        server->OnFolderEvent(twk::cEventFolderUpdateItem, &event);
    }).join();
    ASSERT_TRUE(twk_test::PumpUntil([&] { return recorder.Count(twk::cEventViewUpdateItem) == 1; }));
    EXPECT_FALSE(recorder.offUiThread.load());
    {
        std::lock_guard g(recorder.lock);
        bool found = false;
        for (auto& [code, data] : recorder.withData)
            if (code == twk::cEventViewUpdateItem) found = data == id;
        EXPECT_TRUE(found);
    }
    // Unknown codes go on unchanged, with their data.
    int payload = 7;
    server->OnFolderEvent(999, &payload);
    EXPECT_EQ(recorder.Count(999), 1u);

    // A worker posting while the server (and its window) goes away: nothing is delivered after.
    std::atomic<bool> stop{false};
    TwkViewServer* raw = server.get();
    std::mutex alive;
    std::thread poster([&] {
        while (!stop) {
            std::lock_guard g(alive);
            if (!server) break;
            twk::TwkFolderEvent event{folder, id};
            raw->OnFolderEvent(twk::cEventFolderRenameItem, &event);
        }
    });
    std::this_thread::sleep_for(20ms);
    {
        std::lock_guard g(alive);
        folder->GetConnectable()->Disconnect(folderConnection);
        folderConnection = nullptr;
        server.reset();
    }
    stop = true;
    poster.join();
    recorder.Clear();
    twk_test::PumpUntil([] { return false; }, 200ms);
    EXPECT_EQ(recorder.Count(twk::cEventViewRenameItem), 0u);
}

// A filter change, a sort change and the folder's release hand the old model to the disposer (so a
// large one is not freed on the user-interface thread); the model built afterwards is whole.
TEST_F(ViewServerTest, ChangesHandTheOldModelToTheDisposerAndRebuildItWhole)
{
    struct Row {
        int32_t size;
        bool folder;
    };
    std::map<std::u16string, Row> rows;
    std::vector<ViewItem*> items;
    for (int i = 0; i < 300; ++i) {
        const std::u16string name = u"m" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) +
                                    std::u16string(1, static_cast<char16_t>(u'a' + i / 26));
        const Row row{(i * 37) % 101, i % 7 == 0};
        items.push_back(Item(name, row.size, row.folder));
        std::u16string key;
        items.back()->GetCompareKey(key);
        rows[key] = row;
    }
    Enumerate(items);
    ASSERT_TRUE(WaitComplete());
    twk::TwkDisposer& disposer = twk::TwkDisposer::Instance();
    // Every item shown once, folders first, each group ascending by the key.
    auto shownInOrder = [&](bool bySize) {
        server->BuildItems();
        const std::vector<std::u16string> names = ShownNames();
        if (names.size() != rows.size() || std::set<std::u16string>(names.begin(), names.end()).size() != rows.size())
            return false;
        for (size_t i = 1; i < names.size(); ++i) {
            const Row& a = rows[names[i - 1]];
            const Row& b = rows[names[i]];
            if (a.folder != b.folder) {
                if (!a.folder) return false;
                continue;
            }
            if (bySize ? a.size > b.size : names[i - 1] > names[i]) return false;
        }
        return true;
    };
    ASSERT_TRUE(shownInOrder(false));

    size_t before = disposer.GetDisposedCount();
    server->SortItems(u"Size", true);
    EXPECT_GT(disposer.GetDisposedCount(), before);
    ASSERT_TRUE(WaitComplete());
    EXPECT_TRUE(shownInOrder(true));

    before = disposer.GetDisposedCount();
    server->FilterItems();
    EXPECT_GT(disposer.GetDisposedCount(), before);
    ASSERT_TRUE(WaitComplete());
    EXPECT_TRUE(shownInOrder(true));

    // Removals inside the lists' blocks, then both directions: the shown list is lists 1, 3, 0, 2
    // in their order (each reversed when descending).
    for (int i = 0; i < 300; i += 11) folder->RemoveItem(items[i]->GetItemId());  // raises 303
    for (const bool ascending : {false, true}) {
        server->SortItems(u"Name", ascending);
        ASSERT_TRUE(WaitComplete());
        server->BuildItems();
        const auto lists = server->SnapshotLists();
        std::vector<uint32_t> expected;
        for (int n : {1, 3, 0, 2}) {
            std::vector<uint32_t> list = lists[n];
            if (!ascending) std::reverse(list.begin(), list.end());
            expected.insert(expected.end(), list.begin(), list.end());
        }
        std::vector<uint32_t> shown;
        server->GetItemIds(shown);
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(shown.size(), 300u - 28u);
    }

    before = disposer.GetDisposedCount();
    recorder.Clear();
    server->OnFolderEvent(twk::cEventControllerClearFolder, nullptr);
    EXPECT_GT(disposer.GetDisposedCount(), before);
    EXPECT_EQ(recorder.Count(twk::cEventViewClearItems), 1u);
    for (const auto& list : server->SnapshotLists()) EXPECT_TRUE(list.empty());
    EXPECT_EQ(server->GetFilteredCount(), 0u);
    EXPECT_EQ(server->GetSortedCount(), 0u);
    disposer.Drain();
}

}  // namespace
