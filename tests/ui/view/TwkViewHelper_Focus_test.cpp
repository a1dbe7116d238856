// The view helper on a real view window under the offscreen platform: the delayed focus report,
// the tab chooser, and key strokes from real Qt key events through the key router.

#include <QAction>
#include <QMainWindow>
#include <QTest>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/key_router.h"
#include "platform/ui/view_window.h"
#include "core/base/TwkCodes.h"
#include "core/base/TwkCommandMap.h"
#include "core/settings/TwkKeyMap.h"
#include "core/items/TwkModuleServer.h"
#include "ui/view/TwkViewHelper.h"
#include "ui/view/view_helper_fixture.h"

using namespace std::chrono_literals;

namespace {

using twk::TwkViewHelper;
using twk_test::TabFixture;

// An item view as far as the helper needs one: keys to the helper first, timer ticks to its focus
// timer, and the focused position answered on 906.
class HelperView : public platform::ui::View {
public:
    explicit HelperView(QWidget* parent = nullptr) : platform::ui::View(parent)
    {
        // The helper reaches its window and timer through this pointer, so it is set before
        // anything can schedule a report.
        helper.view = this;
        // The helper asks for the focus through its signal and reads the answer from its own two
        // fields. The slot fills both on each query, with id 0 meaning no focused item. The signal
        // is part of the member helper, so the captured this does not outlive the view.
        helper.signal.Connect([this](uint32_t code, void*) {
            if (code != twk::cEventViewHelperQueryFocus) return;
            helper.hasFocusItem = focusId != 0;
            helper.focusItemId = focusId;
        });
    }
    bool PreTranslateKey(const platform::KeyMessage& key) override
    {
        return helper.HandleKeyboardMsg(key.message, key.vk, key.modifiers);
    }

    TwkViewHelper helper;
    uint32_t focusId = 0;
    // The helper's bool result is dropped here; a test that wants it calls helper.OnTimer
    // directly.
    void OnTimer(uintptr_t id) override { helper.OnTimer(id); }
};

// Records the focus reports a window receives: the name of the item, or "" for none.
class FrameRecorder : public platform::Window {
public:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == twk::TwkMsgFocusItemChanged) {
            // lParam holds the address of an item pointer, not the item itself. The inner pointer
            // may be null, which is logged as a bare "frame:". The item is only read here and not
            // released.
            twk::TwkXItem* item = *reinterpret_cast<twk::TwkXItem**>(lParam);
            std::u16string name;
            if (item) item->GetCompareKey(name);
            log->push_back(u"frame:" + name);
            times.push_back(std::chrono::steady_clock::now());
        }
        return 0;
    }
    // Not owned, and used without a null check, so it must be set before the first focus report.
    // The fixture points it at the same log the pane broadcaster writes to, which makes the order
    // of the two reports visible.
    std::vector<std::u16string>* log = nullptr;
    std::vector<std::chrono::steady_clock::time_point> times;
};

class ViewHelperFocusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tab.Add(u"a", 1);
        tab.Add(u"b", 2);
        tab.Add(u"c", 3);
        view.helper.document = &tab.document;
        view.helper.viewServer = tab.server.get();
        // The log is connected before the helper is given the frame's handle, because the window
        // procedure writes through it unchecked.
        frame.log = &log;
        view.helper.frameWindow = frame.GetHandle();
        // The broadcaster is static and its lambda captures this fixture, so TearDown has to clear
        // it before the fixture goes.
        TwkViewHelper::SetPaneBroadcaster([this](UINT msg, LPARAM lParam) {
            ASSERT_EQ(msg, twk::TwkMsgFocusItemChanged);
            twk::TwkXItem* item = *reinterpret_cast<twk::TwkXItem**>(lParam);
            std::u16string name;
            if (item) item->GetCompareKey(name);
            log.push_back(u"panes:" + name);
        });
    }
    void TearDown() override { TwkViewHelper::SetPaneBroadcaster({}); }

    // Declared before the view and so destroyed after it: the helper points at this fixture's
    // document and view server.
    TabFixture tab;
    HelperView view;
    FrameRecorder frame;
    std::vector<std::u16string> log;
};

TEST_F(ViewHelperFocusTest, RapidChangesGiveOneReportAfterTheLast)
{
    std::chrono::steady_clock::time_point last;
    // The three changes come about 100 ms apart with a 500 ms timer. If a later call did not
    // restart the timer, the report would come 500 ms after the first change, only about 300 ms
    // after the last, and miss the 400 ms bound below.
    for (size_t n = 0; n < 3; ++n) {
        view.focusId = tab.Id(n);
        view.helper.ScheduleFocusReport();
        last = std::chrono::steady_clock::now();
        EXPECT_EQ(view.helper.focusTimer, TwkViewHelper::kFocusTimerId);
        EXPECT_EQ(view.TimerInterval(TwkViewHelper::kFocusTimerId), 500);
        QTest::qWait(100);
    }
    ASSERT_TRUE(twk_test::PumpUntil([&] { return !log.empty(); }, 10s));
    EXPECT_GE(frame.times.at(0) - last, 400ms);  // Qt may fire a coarse timer a little early
    // The extra wait is longer than one full interval, so a second report from a timer left
    // running would reach the log before it is compared.
    QTest::qWait(700);
    EXPECT_EQ(log, (std::vector<std::u16string>{u"panes:c", u"frame:c"}));
    EXPECT_EQ(view.helper.focusTimer, 0u);
    EXPECT_EQ(view.TimerInterval(TwkViewHelper::kFocusTimerId), -1);
    EXPECT_FALSE(view.helper.OnTimer(TwkViewHelper::kFocusTimerId)) << "no focus timer pending";
}

TEST_F(ViewHelperFocusTest, FocusItemIsNullWithoutFocusOrWhenTheItemIsGone)
{
    EXPECT_EQ(view.helper.GetFocusItem(), nullptr);
    // Reports at once, without the timer. Having no focused item is still reported, with a null
    // item, so both receivers log an empty name.
    view.helper.NotifyFocusChanged();
    EXPECT_EQ(log, (std::vector<std::u16string>{u"panes:", u"frame:"}));

    view.focusId = tab.Id(1);
    // The returned item carries a reference for the caller, hence the Release below.
    twk::TwkXItem* item = view.helper.GetFocusItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item, static_cast<twk::TwkXItem*>(tab.items[1]));
    item->Release();

    // With small ids the sum plus 100 is larger than each of the three, so it matches no item of
    // the tab.
    view.focusId = tab.Id(0) + tab.Id(1) + tab.Id(2) + 100;
    EXPECT_EQ(view.helper.GetFocusItem(), nullptr);
    twk::CTwkDoc empty;
    view.focusId = tab.Id(1);
    // The id is a real one of the fixture's tab, but the lookup goes through the helper's
    // document, and this one has no such item.
    view.helper.document = &empty;
    EXPECT_EQ(view.helper.GetFocusItem(), nullptr);
}

// Makes a fake-kind folder for addresses beginning "fake:".
class FakeFolderFactory : public libqz::qzObjectRoot<FakeFolderFactory, twk::TwkXFolderFactory> {
public:
    static constexpr libqz::qzGuid kId{0x0C5B2A91, 0x7E3D, 0x4A62, {0x9B, 0x14, 0x2F, 0x8E, 0x61, 0xD0, 0x35, 0xA7}};
    // rfind with start 0 can only match at the beginning, so this is a prefix test that does not
    // search the rest of the address.
    bool CanHandle(const std::u16string& address) override { return address.rfind(u"fake:", 0) == 0; }
    twk::TwkXFolder* Create(const std::u16string& address) override { return twk_test::FakeFolder::Make(address); }
};

TEST_F(ViewHelperFocusTest, TabChooserGivesTheTabsOwnFolderOrAFolderOfTheAddress)
{
    twk::TwkFolderFactoryServer factories;
    auto* factory = QZ_NEW(FakeFolderFactory);
    factories.Add(factory);
    // The server keeps its own reference from Add, so the one from creation is given back here and
    // the factory still works below.
    factory->Release();
    view.helper.folderFactories = &factories;

    std::optional<twk::TwkTabChoice> answer;
    QWidget* owner = nullptr;
    // The lambda reads answer by reference: each assignment below changes the next reply, and the
    // empty optional stands for Cancel.
    TwkViewHelper::SetTabChooser([&](QWidget* o) {
        owner = o;
        return answer;
    });

    EXPECT_EQ(view.helper.ChooseTargetFolder(), nullptr) << "cancelled";
    EXPECT_EQ(owner, &view);

    answer = twk::TwkTabChoice{&tab.document, {}};
    // The count is taken before the call to show that the tab's own folder comes back with exactly
    // one more reference, which the caller must release.
    const int32_t before = tab.folder->RefCount();
    twk::TwkXFolder* folder = view.helper.ChooseTargetFolder();
    EXPECT_EQ(folder, static_cast<twk::TwkXFolder*>(tab.folder));
    EXPECT_EQ(tab.folder->RefCount(), before + 1);
    folder->Release();

    answer = twk::TwkTabChoice{nullptr, u"fake:elsewhere"};
    folder = view.helper.ChooseTargetFolder();
    ASSERT_NE(folder, nullptr);
    libqz::qzValue address;
    ASSERT_TRUE(folder->GetInfo(u"Address", address));
    EXPECT_EQ(address.WideStringView(), u"fake:elsewhere");
    // This folder was made for the caller and belongs to no tab, so the test closes it as well as
    // releasing it.
    folder->Close();
    folder->Release();

    answer = twk::TwkTabChoice{nullptr, u"nowhere:x"};
    EXPECT_EQ(view.helper.ChooseTargetFolder(), nullptr) << "no factory takes the address";
    // The static chooser refers to locals of this test and must be cleared before they go out of
    // scope.
    TwkViewHelper::SetTabChooser({});
    factories.Term();
}

// ---- Real key events

TEST(ViewHelperKeyEvents, CtrlCFromTheKeyboardRunsTheViewCommandInsteadOfTheWindowShortcut)
{
    platform::ui::KeyRouter::Install();
    twk::TwkKeyMap viewKeys, globalKeys;
    libqz::qzKeySequence copy;
    ASSERT_TRUE(libqz::qzKeySequence::Parse(u"C-c", copy));
    viewKeys.Insert(u"view.copy", copy);
    twk::TwkCommandMap globalCommands;
    twk::TwkPendingKeys pending;
    twk::TwkViewKeyBindings bindings;
    bindings.viewKeyMap = &viewKeys;
    bindings.globalKeyMap = &globalKeys;
    bindings.globalCommands = &globalCommands;
    bindings.pending = &pending;
    // Only the address of the bindings is handed over, and they point at further locals. They are
    // detached again at the end of the test.
    TwkViewHelper::SetKeyBindings(&bindings);

    twk::TwkViewServer server;
    int copies = 0;
    server.commandMap.Register(u"view.copy", [&] { ++copies; });
    // Declared after the server, so the window and the view inside it are destroyed while the
    // helper's view server still exists.
    QMainWindow window;
    int shortcuts = 0;
    auto* action = new QAction(&window);
    // The same stroke as the view's binding, so the two counters show which side received it.
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    QObject::connect(action, &QAction::triggered, [&] { ++shortcuts; });
    window.addAction(action);
    auto* central = new QWidget;
    auto* view = new HelperView(central);
    view->helper.viewServer = &server;
    auto* plain = new QWidget(central);  // outside every view: the window's shortcuts apply
    plain->setFocusPolicy(Qt::StrongFocus);
    window.setCentralWidget(central);
    view->setFocusPolicy(Qt::StrongFocus);
    window.show();
    window.activateWindow();
    view->setFocus();
    ASSERT_TRUE(twk_test::PumpUntil([&] { return view->hasFocus(); }, 5s));

    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(shortcuts, 0);
    // A complete binding leaves no half-typed sequence behind that could join with the next
    // stroke.
    EXPECT_EQ(pending.sequence.count_, 0u);

    // Without the view's binding the stroke is still the view's: no shortcut fires.
    viewKeys.Clear();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(shortcuts, 0);

    // This also proves that the shortcut works at all; without it the zero counts above would mean
    // little.
    QTest::keyClick(plain, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(shortcuts, 1) << "the same stroke outside the view reaches the shortcut";
    TwkViewHelper::SetKeyBindings(nullptr);
}

}  // namespace
