// The view server's posted events under load: a worker raising thousands of folder events in a
// random mix (items added through the folder, deletions, renames, updates, whole-folder updates)
// gets exactly the matching view events on the user-interface thread, in the order it raised them.

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_folder.h"
#include "support/test_util.h"
#include "core/base/TwkCodes.h"
#include "ui/view/TwkViewServer.h"

namespace {

using namespace std::chrono_literals;
using Event = std::pair<uint32_t, uintptr_t>;

TEST(ViewServerPosts, ARandomStormOfFolderEventsArrivesCompleteAndInOrder)
{
    twk_test::FakeFolder* folder = twk_test::FakeFolder::Make(u"fake:posts");
    auto server = std::make_unique<twk::TwkViewServer>();
    server->Attach();
    // A clock that stands still: no forced whole-folder update besides the ones raised here.
    server->SetClock([] { return 1000u; });
    server->SetFolder(folder);
    std::mutex lock;
    std::vector<Event> seen;
    std::atomic<bool> offUiThread{false};
    server->Connect([&](uint32_t code, void* data) {
        // The range test comes before the thread test, so codes outside the compared range are
        // dropped and may arrive on any thread without setting offUiThread.
        if (code < twk::cEventViewCreateItem || code > twk::cEventViewUpdateFolder) return;
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) offUiThread = true;
        std::lock_guard g(lock);
        // The data pointer is kept as a plain number and never followed: it holds the item id, or
        // 0 for the two whole-list kinds.
        seen.emplace_back(code, reinterpret_cast<uintptr_t>(data));
    });
    const auto connection =
        folder->GetConnectable()->Connect([&](uint32_t c, void* d) { server->OnFolderEvent(c, d); });

    // Raised during an enumeration, so the jobs' results announce nothing by themselves.
    server->OnFolderEvent(twk::cEventFolderBeginEnum, nullptr);
    // Filled by the worker without the lock. The main thread may read it only after seeing done
    // set, since a push_back can move the storage.
    std::vector<Event> expected;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        // The fixed seed repeats the same choice of events on each run; only the thread timing
        // varies.
        std::mt19937 random(20261217u);
        std::vector<uint32_t> ids;
        for (int i = 0; i < 12000; ++i) {
            const unsigned roll = random() % 100;
            // Rolls 0 to 69 add an item, about 8400 of the 12000 rounds. The empty test makes the
            // first round an add, so the modulo below never divides by zero.
            if (roll < 70 || ids.empty()) {
                std::u16string name = u"i";
                for (char c : std::to_string(i)) name.push_back(static_cast<char16_t>(c));
                twk_test::FakeItem* item = twk_test::FakeItem::Make(name);
                folder->AddItem(item);  // 302 through the folder's signal
                ids.push_back(item->GetItemId());
                expected.emplace_back(twk::cEventViewCreateItem, ids.back());
                item->Release();
                continue;
            }
            // Ids are never taken out of the list, so one may be renamed or updated after its
            // deletion, or deleted twice. These events go straight to the server, not through the
            // folder, and each still counts as one expected view event.
            const uint32_t id = ids[random() % ids.size()];
            // Lives on the stack for this round only, while delivery may come later, so what
            // arrives has to be the id itself.
            twk::TwkFolderEvent event{folder, id};
            struct Kind {
                uint32_t folderCode, viewCode;
                bool withId;
            };
            static const Kind kinds[] = {{twk::cEventFolderDeleteItem, twk::cEventViewDeleteItem, true},
                                         {twk::cEventFolderRenameItem, twk::cEventViewRenameItem, true},
                                         {twk::cEventFolderUpdateItem, twk::cEventViewUpdateItem, true},
                                         {twk::cEventFolderUpdateItems, twk::cEventViewUpdateItems, false},
                                         {twk::cEventFolderUpdateFolder, twk::cEventViewUpdateFolder, false}};
            const Kind& kind = kinds[random() % 5];
            server->OnFolderEvent(kind.folderCode, kind.withId ? &event : nullptr);
            expected.emplace_back(kind.viewCode, kind.withId ? id : 0);
            // Only rolls 98 and 99 pause, for 0 to 1999 microseconds, which mixes bursts with
            // short gaps.
            if (roll > 97) std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
        }
        done = true;
    });
    const auto count = [&] {
        std::lock_guard g(lock);
        return seen.size();
    };
    // Testing done first keeps expected.size() from being read while the worker still appends.
    // Surplus events also satisfy this wait.
    ASSERT_TRUE(twk_test::PumpUntil([&] { return done && count() >= expected.size(); }, 120s));
    worker.join();
    // The condition never holds, so this simply pumps for 50 ms, letting any surplus event arrive
    // and fail the size check below.
    twk_test::PumpUntil([] { return false; }, 50ms);
    EXPECT_FALSE(offUiThread.load());
    {
        std::lock_guard g(lock);
        ASSERT_EQ(seen.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(seen[i], expected[i]) << "event " << i << " of " << expected.size();
    }

    // The connected lambda uses server by reference, so it is disconnected before the server is
    // destroyed.
    folder->GetConnectable()->Disconnect(connection);
    server.reset();
    folder->Close();
    folder->Release();
}

}  // namespace
