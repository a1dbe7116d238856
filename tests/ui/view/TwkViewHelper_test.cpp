// The view helper: key strokes turned into commands, and the item lists built from the selection
// kept on the items over the view server's shown list.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/base/TwkAppLink.h"
#include "core/base/TwkCommandMap.h"
#include "core/settings/TwkKeyHandler.h"
#include "core/settings/TwkKeyMap.h"
#include "ui/view/TwkItemFilter.h"
#include "ui/view/TwkViewHelper.h"
#include "ui/view/view_helper_fixture.h"

namespace {

using twk::TwkViewHelper;
using twk_test::TabFixture;

// Win32 keyboard message numbers: WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN and WM_SYSKEYUP. Windows
// sends the SYS pair while Alt is held, so the Alt steps below use those.
constexpr UINT kDown = 256, kUp = 257, kSysDown = 260, kSysUp = 261;
constexpr uint32_t kCtrl = libqz::qzKeySequence::kCtrl;
constexpr uint32_t kAlt = libqz::qzKeySequence::kAlt;

// ---- Keys

class ViewHelperKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // C-c is bound in both maps and v, g, t and C-x C-f in one map each, so the entry left in
        // ran shows which map answered.
        Bind(viewKeys, u"view.copy", u"C-c");
        Bind(viewKeys, u"view.only", u"v");
        Bind(globalKeys, u"global.copy", u"C-c");  // shadowed by the view map
        Bind(globalKeys, u"global.g", u"g");
        Bind(globalKeys, u"global.open", u"C-x C-f");
        Bind(globalKeys, u"tool.x", u"t");
        // tool.x is registered here, among the global commands and with the external program
        // runner. The "view:", "global:" or "program:" prefix in ran tells which of the three was
        // asked first.
        for (const char16_t* name : {u"view.copy", u"view.only", u"tool.x"})
            server.commandMap.Register(name, [this, name] { ran.push_back(u"view:" + std::u16string(name)); });
        for (const char16_t* name : {u"global.copy", u"global.g", u"global.open", u"tool.x"})
            globalCommands.Register(name, [this, name] { ran.push_back(u"global:" + std::u16string(name)); });
        bindings.viewKeyMap = &viewKeys;
        bindings.globalKeyMap = &globalKeys;
        bindings.globalCommands = &globalCommands;
        bindings.pending = &pending;
        // Answering false for other names lets the key go on to the command maps; true means the
        // command has been run here.
        bindings.runExternalProgram = [this](const std::u16string& name) {
            if (name != u"tool.x") return false;
            ran.push_back(u"program:" + name);
            return true;
        };
        // The bindings are static to TwkViewHelper and point into this fixture, so TearDown must
        // reset them before the fixture's members are destroyed.
        TwkViewHelper::SetKeyBindings(&bindings);
        helper.viewServer = &server;
    }
    void TearDown() override { TwkViewHelper::SetKeyBindings(nullptr); }

    // A failed ASSERT returns from Bind alone: the binding is then missing, and SetUp carries on
    // with the next one.
    static void Bind(twk::TwkKeyMap& map, const std::u16string& command, const std::u16string& keys)
    {
        libqz::qzKeySequence sequence;
        ASSERT_TRUE(libqz::qzKeySequence::Parse(keys, sequence));
        map.Insert(command, sequence);
    }

    twk::TwkKeyMap viewKeys, globalKeys;
    twk::TwkCommandMap globalCommands;
    twk::TwkPendingKeys pending;
    twk::TwkViewKeyBindings bindings;
    twk::TwkViewServer server;
    TwkViewHelper helper;
    std::vector<std::u16string> ran;
};

// The steps share one pending sequence and run in order, so a step can depend on the strokes
// before it: C-f runs global.open only because C-x was left pending two steps earlier. The key-up
// between them must not disturb that stroke.
TEST_F(ViewHelperKeysTest, KeyScript)
{
    struct Step {
        const char* what;
        UINT message;
        uint32_t vk;
        // Modifiers as they stand once the message has taken effect: kCtrl when Ctrl goes down, 0
        // when it comes up.
        uint32_t held;
        bool consumed;
        std::vector<std::u16string> ran;  // what ran at this step
    } script[] = {
        {"Ctrl down alone", kDown, 17, kCtrl, false, {}},
        {"Ctrl up alone", kUp, 17, 0, false, {}},
        {"Ctrl down", kDown, 17, kCtrl, false, {}},
        {"Ctrl+C: the view map before the global one", kDown, 'C', kCtrl, true, {u"view:view.copy"}},
        {"key-up after a command", kUp, 'C', kCtrl, true, {}},
        {"Ctrl up", kUp, 17, 0, false, {}},
        {"bound only in the global map", kDown, 'G', 0, true, {u"global:global.g"}},
        {"bound only in the view map", kDown, 'V', 0, true, {u"view:view.only"}},
        {"an external program's command first", kDown, 'T', 0, true, {u"program:tool.x"}},
        {"first stroke of two", kDown, 'X', kCtrl, true, {}},
        {"key-up inside a sequence", kUp, 'X', kCtrl, true, {}},
        {"second stroke", kDown, 'F', kCtrl, true, {u"global:global.open"}},
        {"unbound key", kDown, 'Q', 0, true, {}},
        {"unbound key's release", kUp, 'Q', 0, true, {}},
        {"Alt down", kSysDown, 18, kAlt, false, {}},
        {"Alt up without a drop", kSysUp, 18, 0, false, {}},
        {"another message", 258 /* WM_CHAR */, 'g', 0, false, {}},
    };
    for (const Step& step : script) {
        SCOPED_TRACE(step.what);
        // Emptied at each step, so a command that runs one step late or twice fails at the step
        // where it happens.
        ran.clear();
        EXPECT_EQ(helper.HandleKeyboardMsg(step.message, step.vk, step.held), step.consumed);
        EXPECT_EQ(ran, step.ran);
    }
    EXPECT_EQ(pending.sequence.count_, 0u) << "the unbound key emptied the sequence";
}

TEST_F(ViewHelperKeysTest, FifthStrokeRestartsTheSequence)
{
    // Four strokes are put straight into the sequence, past the key handling. G must then be
    // matched as the first stroke of a new sequence: appended to A B D E it would match no
    // binding, and global.g would not run.
    for (uint32_t vk : {'A', 'B', 'D', 'E'}) pending.sequence.Add(vk, 0);
    ASSERT_EQ(pending.sequence.count_, 4u);
    EXPECT_TRUE(helper.HandleKeyboardMsg(kDown, 'G', 0));
    EXPECT_EQ(ran, std::vector<std::u16string>{u"global:global.g"});
    EXPECT_EQ(pending.sequence.count_, 0u);
}

TEST_F(ViewHelperKeysTest, AltReleaseAfterAnAltDropIsSwallowedOnce)
{
    // The flag covers one release. The first Alt up is consumed and sets it back to 0, so the
    // second passes through as usual. Alt going down is not consumed in either case and leaves the
    // flag alone.
    helper.swallowAltUp = 1;
    EXPECT_FALSE(helper.HandleKeyboardMsg(kSysDown, 18, kAlt));
    EXPECT_TRUE(helper.HandleKeyboardMsg(kSysUp, 18, 0));
    EXPECT_EQ(helper.swallowAltUp, 0);
    EXPECT_FALSE(helper.HandleKeyboardMsg(kSysDown, 18, kAlt));
    EXPECT_FALSE(helper.HandleKeyboardMsg(kSysUp, 18, 0));
    // Alt+key strokes themselves are consumed.
    EXPECT_TRUE(helper.HandleKeyboardMsg(kSysDown, 'G', kAlt));
    // g is bound without a modifier, and Alt+G counts as a different stroke.
    EXPECT_TRUE(ran.empty()) << "Alt+G is not bound";
}

TEST_F(ViewHelperKeysTest, SequenceIsSharedBetweenViews)
{
    // Both helpers use the one pending sequence in the static bindings, so the C-x left by the
    // first is completed by C-f in the second.
    TwkViewHelper other;
    other.viewServer = &server;
    EXPECT_TRUE(helper.HandleKeyboardMsg(kDown, 'X', kCtrl));
    EXPECT_TRUE(other.HandleKeyboardMsg(kDown, 'F', kCtrl));
    EXPECT_EQ(ran, std::vector<std::u16string>{u"global:global.open"});
}

TEST_F(ViewHelperKeysTest, ViewBindingWithoutAViewServerRunsNothingButIsConsumed)
{
    // The match for v is still found in the view map, but its command is registered on the view
    // server, so without one there is nothing to run.
    helper.viewServer = nullptr;
    EXPECT_TRUE(helper.HandleKeyboardMsg(kDown, 'V', 0));
    EXPECT_TRUE(ran.empty());
}

// ---- Selection and item lists

class ViewHelperSelectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Sizes rise with the names, so a filter on $.Size > 15 hides a alone. Only b may not be
        // copied, and a and d have no address.
        tab.Add(u"a", 10);
        tab.Add(u"b", 20, /*canCopy*/ false, u"fs:/t/b");
        tab.Add(u"c", 30, true, u"fs:/t/c");
        tab.Add(u"d", 40, true);
        tab.Add(u"e", 50, true, u"fs:/t/e");
        ASSERT_TRUE(tab.Show());
        ASSERT_EQ(tab.server->GetItemCount(), 5u);
        helper.document = &tab.document;
        helper.viewServer = tab.server.get();
    }
    // Names come back in the order of the ids, so comparisons check the shown order as well as the
    // membership.
    std::vector<std::u16string> Selected()
    {
        std::vector<uint32_t> ids;
        helper.GetSelectedIds(ids);
        return tab.Names(ids);
    }
    std::vector<std::u16string> Copyable()
    {
        std::vector<uint32_t> ids;
        helper.GetSelectedCopyableIds(ids);
        return tab.Names(ids);
    }

    // Declared before helper, which points into it, so it is destroyed after helper.
    TabFixture tab;
    TwkViewHelper helper;
};

using Names = std::vector<std::u16string>;

TEST_F(ViewHelperSelectionTest, ListsWalkTheShownListAndLeaveOutHiddenAndNonCopyableItems)
{
    // Position 3 (d) is left out, so the lists must skip an item in the middle.
    for (uint32_t position : {0u, 1u, 2u, 4u}) ASSERT_TRUE(helper.SelectAt(position));
    EXPECT_EQ(Selected(), (Names{u"a", u"b", u"c", u"e"}));
    EXPECT_EQ(Copyable(), (Names{u"a", u"c", u"e"})) << "b may not be copied but stays in the delete list";

    // The view filter hides a; it stays selected on the item but takes part in nothing.
    ASSERT_TRUE(tab.Show(u"$.Size > 15"));
    ASSERT_EQ(tab.server->GetItemCount(), 4u);
    EXPECT_EQ(Selected(), (Names{u"b", u"c", u"e"}));
    EXPECT_EQ(Copyable(), (Names{u"c", u"e"}));
    // Starts at 0, so the 1 expected below can only come from the item.
    int32_t stillSelected = 0;
    EXPECT_TRUE(tab.items[0]->GetProperty(u"Private.Select", stillSelected));
    EXPECT_EQ(stillSelected, 1);

    std::vector<std::u16string> addresses;
    helper.GetSelectedAddresses(addresses);
    // b is listed although it may not be copied: addresses follow the selection, not the copyable
    // list.
    EXPECT_EQ(addresses, (Names{u"fs:/t/b", u"fs:/t/c", u"fs:/t/e"}));

    // Clearing reaches the hidden item too.
    helper.ClearSelection();
    for (auto* item : tab.items) {
        // Starts at 1, so the 0 must be read from the item. d was never selected and has to answer
        // as well.
        int32_t selected = 1;
        EXPECT_TRUE(item->GetProperty(u"Private.Select", selected));
        EXPECT_EQ(selected, 0);
    }
    // With a shown again, an empty selection proves its flag was cleared and not just hidden by
    // the filter.
    ASSERT_TRUE(tab.Show());
    EXPECT_TRUE(Selected().empty());
}

TEST_F(ViewHelperSelectionTest, PositionsPastTheEndAnswerFalseAndChangeNothing)
{
    EXPECT_FALSE(helper.IsSelectedAt(0)) << "never had the property";
    // Five items are shown, so 4 is the last valid position and 5 the first one past the end.
    EXPECT_FALSE(helper.SelectAt(5));
    EXPECT_FALSE(helper.SetFocusAt(5, true));
    EXPECT_FALSE(helper.IsSelectedAt(5));
    EXPECT_TRUE(Selected().empty());
    // Neither asking about an item nor a failed call may create the property.
    for (auto* item : tab.items) EXPECT_FALSE(item->HasProperty(u"Private.Select"));

    EXPECT_TRUE(helper.SetFocusAt(3, true));
    EXPECT_TRUE(helper.IsFocusedAt(3));
    EXPECT_TRUE(helper.SetFocusAt(3, false));
    EXPECT_FALSE(helper.IsFocusedAt(3));
    EXPECT_TRUE(helper.SelectAt(3));
    EXPECT_TRUE(helper.IsSelectedAt(3));

    std::vector<uint32_t> ids;
    // Item d is shown and selected by now, so the empty result comes from the null argument.
    helper.CollectShownIds(nullptr, ids);
    EXPECT_TRUE(ids.empty());
}

}  // namespace

namespace {

// Without bindings of its own the helper goes on with the application's key handling: its global
// map, its commands and its pending sequence, so a sequence begun at the main frame ends in a view.
TEST(ViewHelperCoreKeys, SequenceBegunByTheApplicationEndsInAView)
{
    twk::TwkKeyMap globalKeys;
    libqz::qzKeySequence open;
    ASSERT_TRUE(libqz::qzKeySequence::Parse(u"C-x C-f", open));
    globalKeys.Insert(u"global.open", open);
    twk::TwkCommandMap commands;
    int opened = 0;
    commands.Register(u"global.open", [&] { ++opened; });
    twk::TwkKeyHandler handler(globalKeys, commands);
    handler.SetInitialised(true);
    // The handler is a local, so it is detached at the end. The checks from here on are EXPECTs,
    // which let the test reach that line even when one fails.
    twk::AttachKeyHandler(&handler);

    TwkViewHelper helper;
    // The handler takes the key before the message, the helper the message before the key.
    EXPECT_TRUE(handler.HandleKeyboardMsg('X', kDown, kCtrl));
    EXPECT_TRUE(helper.HandleKeyboardMsg(kDown, 'F', kCtrl));
    EXPECT_EQ(opened, 1);
    // The helper emptied the handler's own sequence, not a copy, so the next stroke at the main
    // frame starts afresh.
    EXPECT_EQ(handler.Pending().sequence.count_, 0u);
    twk::AttachKeyHandler(nullptr);
}

}  // namespace
