#include "ui/view/TwkViewCtrlBar.h"

#include "bar_test_util.h"
#include "platform/ui/ui_seam.h"
#include "support/fake_folder.h"
#include "support/test_util.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/base/TwkEventLock.h"
#include "core/base/TwkPropertySchema.h"
#include "core/sys/TwkSys.h"
#include "ui/base/TwkMenuBuilder.h"
#include "ui/controls/TwkIconButton.h"
#include "ui/view/TwkViewServer.h"

#include <QApplication>
#include <QMenu>
#include <QProgressBar>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

using twk::TwkViewCtrlBar;

class FakeViewFactory : public libqz::qzObjectRoot<FakeViewFactory, twk::TwkXViewFactory> {
public:
    static constexpr libqz::qzGuid kId{0x7A31C0DE, 0x4411, 0x4A2B, {9, 8, 7, 6, 5, 4, 3, 2}};
    explicit FakeViewFactory(std::u16string name) : name_(std::move(name)) {}
    bool SupportsAddress(const std::u16string&) override { return true; }
    const twk::TwkViewClass& GetViewClass() override { return class_; }
    std::u16string GetName() override { return name_; }

private:
    std::u16string name_;
    twk::TwkViewClass class_;
};

// Answers a menu with the action that carries the id (searched through sub-menus too) and keeps
// the texts of the top level.
struct MenuAnswer {
    int id = 0;
    std::vector<std::pair<QString, int>> shown;
    bool lockChecked = false;

    static QAction* Find(QMenu& menu, int id)
    {
        for (QAction* action : menu.actions()) {
            if (action->menu()) {
                if (QAction* found = Find(*action->menu(), id)) return found;
            } else if (twk::MenuCommandId(action) == id) {
                return action;
            }
        }
        return nullptr;
    }
    void Install()
    {
        platform::ui::SetMenuRunner([this](QMenu& menu, const QPoint&) -> QAction* {
            shown.clear();
            for (QAction* action : menu.actions())
                if (!action->isSeparator()) shown.emplace_back(action->text(), twk::MenuCommandId(action));
            if (QAction* first = menu.actions().value(0)) lockChecked = first->isChecked();
            return Find(menu, id);
        });
    }
    ~MenuAnswer() { platform::ui::SetMenuRunner({}); }
};

class TwkViewCtrlBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = twk_test::FakeFolder::Make(u"fake:ctrl");
        for (const char16_t* name : {u"a", u"b", u"c"}) {
            auto* item = twk_test::FakeItem::Make(name);
            folder_->AddItem(item);
            item->Release();
        }
        server_ = std::make_unique<twk::TwkViewServer>();
        server_->Attach();
        server_->SetFolder(folder_);
        host_.folder = folder_;
        host_.server = server_.get();
        bar_ = std::make_unique<TwkViewCtrlBar>();
        bar_->SetHost(&host_);
        bar_->SetTheme(&theme_);
        bar_->resize(640, 30);
        bar_->OnInitialUpdate();
    }
    void TearDown() override
    {
        bar_.reset();
        server_.reset();
        folder_->Close();
        folder_->Release();
    }
    // A real click on the button of the command.
    void ClickButton(int command)
    {
        bar_->show();
        twk_test::Click(bar_->Button(command), QPoint(5, 5));
    }
    // Raises on the server's signal as its threads do: under the global event lock.
    void Raise(uint32_t code, void* payload = nullptr) { twk::RaiseLocked(server_->GetSignal(), code, payload); }
    static void Drain()
    {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }

    twk_test::FakeFolder* folder_ = nullptr;
    std::unique_ptr<twk::TwkViewServer> server_;
    twk_test::RecordingBarHost host_;
    twk_test::FixedTheme theme_;
    std::unique_ptr<TwkViewCtrlBar> bar_;
};

TEST_F(TwkViewCtrlBarTest, AStormOfCreatedItemsRefreshesOncePerSecond)
{
    for (int second = 1; second <= 2; ++second) {
        std::thread worker([this] {
            for (uintptr_t id = 1; id <= 10000; ++id) Raise(twk::cEventViewCreateItem, reinterpret_cast<void*>(id));
        });
        worker.join();
        Drain();
        // One timer for the whole storm. On a slow machine the real second may already have passed
        // while the posts were handled; then it is not sent again.
        EXPECT_EQ(bar_->TimerStarts(), static_cast<uint32_t>(second));
        if (bar_->IsTimerRunning()) {
            EXPECT_EQ(bar_->TimerInterval(TwkViewCtrlBar::kRefreshTimer), 1000);
            EXPECT_EQ(bar_->RefreshCount(), static_cast<uint32_t>(second - 1));
            bar_->OnTimer(TwkViewCtrlBar::kRefreshTimer);
        }
        EXPECT_FALSE(bar_->IsTimerRunning());
        EXPECT_EQ(bar_->TimerInterval(TwkViewCtrlBar::kRefreshTimer), -1);
        Drain();
        EXPECT_EQ(bar_->RefreshCount(), static_cast<uint32_t>(second));
    }
    EXPECT_EQ(bar_->TagTexts().at(0), u"item : 0");
    EXPECT_EQ(bar_->TagTexts().at(1), u"total : 3");
    // Another timer's tick is not the refresh timer's.
    bar_->OnTimer(7);
    Drain();
    EXPECT_EQ(bar_->RefreshCount(), 2u);
}

// The same storm raised on the bar's own thread (as the server's message window does): the items
// that come while the refresh timer runs, or while its start is on the way, are absorbed, and the
// first item after the timer fired starts it again.
TEST_F(TwkViewCtrlBarTest, ItemsOnTheBarsThreadAreAbsorbedUntilTheTimerFires)
{
    for (int round = 1; round <= 3; ++round) {
        for (uintptr_t id = 1; id <= 5000; ++id) {
            Raise(id % 3 ? twk::cEventViewCreateItem : twk::cEventViewDeleteItem, reinterpret_cast<void*>(id));
            if (id == 2500) Drain();  // half of them while the timer runs
        }
        Drain();
        EXPECT_EQ(bar_->TimerStarts(), static_cast<uint32_t>(round));
        ASSERT_TRUE(bar_->IsTimerRunning());
        bar_->OnTimer(TwkViewCtrlBar::kRefreshTimer);
        Drain();
        EXPECT_FALSE(bar_->IsTimerRunning());
        EXPECT_EQ(bar_->RefreshCount(), static_cast<uint32_t>(round));
    }
}

TEST_F(TwkViewCtrlBarTest, MarqueeBetweenPendingAndCompleteFromAWorkerThread)
{
    QProgressBar* progress = bar_->Progress();
    ASSERT_NE(progress, nullptr);
    EXPECT_FALSE(progress->isVisibleTo(bar_.get()));
    EXPECT_EQ(progress->geometry(), QRect(640 - 104, 4, 100, 20));
    EXPECT_EQ(progress->maximum(), 0);  // a marquee

    std::thread([this] { Raise(twk::cEventViewServerPending); }).join();
    EXPECT_TRUE(bar_->IsPending());
    EXPECT_TRUE(twk_test::PumpUntil([&] { return progress->isVisibleTo(bar_.get()); }));
    std::thread([this] { Raise(twk::cEventViewServerComplete); }).join();
    EXPECT_TRUE(twk_test::PumpUntil([&] { return !progress->isVisibleTo(bar_.get()); }));

    // 505 from a worker refreshes through a post.
    std::thread([this] { Raise(twk::cEventViewServerUpdate); }).join();
    EXPECT_TRUE(twk_test::PumpUntil([&] { return bar_->RefreshCount() == 1; }));

    bar_->show();
    bar_->resize(800, 30);
    EXPECT_EQ(progress->geometry(), QRect(800 - 104, 4, 100, 20));
}

TEST_F(TwkViewCtrlBarTest, ClearingZeroesEveryCounterAndTagsShowWhatIsNotZero)
{
    const std::u16string sortBy = u"sortby : " + std::u16string(twk::TwkPropertySchema::Find(u"Name")->title);
    bar_->SetSelectCount(5);
    EXPECT_EQ(bar_->TagTexts(), (std::vector<std::u16string>{u"item : 0", u"total : 0", u"select : 5", sortBy}));
    Raise(twk::cEventViewClearItems);
    EXPECT_EQ(bar_->SelectCount(), 0u);
    EXPECT_EQ(bar_->ShownCount(), 0u);
    EXPECT_EQ(bar_->TotalCount(), 3u);
    EXPECT_EQ(bar_->TagTexts(), (std::vector<std::u16string>{u"item : 0", u"total : 3", sortBy}));

    // Pixels: the tag box in its theme colour, the bar's face elsewhere.
    bar_->show();
    QApplication::processEvents();
    const QImage shot = bar_->grab().toImage();
    const int x = bar_->CountersStart() + 8;
    EXPECT_EQ(shot.pixelColor(x + 2, 15), twk::util::ToQColor(twk_test::FixedTheme::kItemBack));
    EXPECT_EQ(shot.pixelColor(x - 3, 15), bar_->palette().color(QPalette::Button));
    EXPECT_EQ(shot.pixelColor(0, 15), bar_->palette().color(QPalette::Highlight));  // the frame's left edge
}

TEST_F(TwkViewCtrlBarTest, DirectionImageFollowsTheServer)
{
    twk::TwkIconButton* direction = bar_->Button(TwkViewCtrlBar::kCmdSortDirection);
    ASSERT_NE(direction, nullptr);
    EXPECT_EQ(direction->ImageIndex(), 97);
    // A sort change made anywhere reaches the button through 616.
    server_->SortItems(u"Name", false);
    EXPECT_EQ(direction->ImageIndex(), 98);
    // A real click toggles the server's direction; the image follows.
    bar_->show();
    twk_test::Click(direction, QPoint(5, 5));
    EXPECT_TRUE(server_->IsAscending());
    EXPECT_EQ(direction->ImageIndex(), 97);
}

TEST_F(TwkViewCtrlBarTest, ViewKindMenuLockAndSortPropertyMenu)
{
    twk::TwkSys sys;
    for (const char16_t* name : {u"Details", u"Thumbnails"}) {
        auto* factory = QZ_NEW(FakeViewFactory, name);
        sys.viewFactories.Add(factory);
        factory->Release();
    }
    twk::AttachCore(&sys, nullptr);
    MenuAnswer answer;
    answer.Install();
    bool updated = false;
    server_->SetViewHooks([&] { updated = true; }, [this] { return bar_->IsViewKindLocked(); });

    answer.id = TwkViewCtrlBar::kMenuLock;
    ClickButton(TwkViewCtrlBar::kCmdViewKind);
    EXPECT_EQ(answer.shown, (std::vector<std::pair<QString, int>>{{"ロック", 1}, {"Details", 2}, {"Thumbnails", 3}}));
    EXPECT_FALSE(answer.lockChecked);
    EXPECT_TRUE(bar_->IsViewKindLocked());
    EXPECT_EQ(bar_->Button(TwkViewCtrlBar::kCmdViewKind)->ImageIndex(), 120);

    answer.id = 3;
    ClickButton(TwkViewCtrlBar::kCmdViewKind);
    EXPECT_TRUE(answer.lockChecked);
    EXPECT_EQ(server_->viewName, u"Thumbnails");
    EXPECT_EQ(host_.calls, (std::vector<std::u16string>{u"view"}));

    // Locked: a new folder keeps the kind. Unlocked: the view follows the address again.
    server_->OnFolderEvent(twk::cEventControllerSetFolder, nullptr);
    EXPECT_EQ(server_->viewName, u"Thumbnails");
    EXPECT_FALSE(updated);
    answer.id = TwkViewCtrlBar::kMenuLock;
    ClickButton(TwkViewCtrlBar::kCmdViewKind);
    EXPECT_EQ(bar_->Button(TwkViewCtrlBar::kCmdViewKind)->ImageIndex(), 95);
    server_->OnFolderEvent(twk::cEventControllerSetFolder, nullptr);
    EXPECT_EQ(server_->viewName, u"");
    EXPECT_TRUE(updated);

    // Nothing chosen changes nothing.
    answer.id = 0;
    ClickButton(TwkViewCtrlBar::kCmdViewKind);
    EXPECT_FALSE(bar_->IsViewKindLocked());

    // The sort-property menu: a schema row becomes the sort key, the direction stays.
    const twk::TwkPropertyDefinition* size = twk::TwkPropertySchema::Find(u"File.Size");
    ASSERT_NE(size, nullptr);
    answer.id = size->id;
    ClickButton(TwkViewCtrlBar::kCmdSortProperty);
    EXPECT_EQ(server_->GetSortKey(), u"File.Size");
    EXPECT_TRUE(server_->IsAscending());
    twk::AttachCore(nullptr, nullptr);
}

TEST_F(TwkViewCtrlBarTest, DestroyedWhileAWorkerRaises)
{
    std::atomic<bool> stop{false};
    std::atomic<int> raised{0};
    std::thread worker([&] {
        while (!stop) {
            Raise(twk::cEventViewServerUpdate);
            Raise(twk::cEventViewCreateItem);
            ++raised;
        }
    });
    ASSERT_TRUE(twk_test::PumpUntil([&] { return raised > 100; }));
    bar_.reset();
    const int after = raised;
    ASSERT_TRUE(twk_test::PumpUntil([&] { return raised > after + 100; }));
    stop = true;
    worker.join();
    Drain();  // posts made before the bar went are dropped
}

}  // namespace
