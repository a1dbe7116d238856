// The picture views' interaction as real widgets over a real view server: mouse selection scripts,
// focus and page moves, the selection commands, the quick and incremental search, the selection
// mask, the wheel, the zoom slider, drag scrolling and the command names both kinds bind.

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <set>

#include "core/settings/TwkKeyMap.h"
#include "fake_cmd_bars.h"
#include "picture_fixture.h"
#include "platform/clipboard/formats.h"
#include "platform/text/utf.h"
#include "ui/job/TwkFileOperationLaunch.h"
#include "platform/ui/ui_seam.h"
#include "ui/view/TwkXCmdBarHost.h"

namespace {

using namespace twk_picture_test;

// Drives one picture view with real mouse events and named commands, and reads the result back
// from the view and its helper. A test calls Open first, then acts, then compares Selected,
// FlaggedFocus and the view's own indexes. The core passed in must outlive it, since only a
// reference is kept.
template <class View>
class Interaction {
public:
    explicit Interaction(PictureCore& core) : core_(core) { tab.view->SetCmdBarHost(&bars); }

    // n items named by the pattern, shown in a window of the size.
    void Open(int n, QSize size = QSize(800, 600), const char16_t* pattern = u"pic%03d.jpg")
    {
        // The pattern takes the running index, so n = 3 gives pic000.jpg to pic002.jpg. The zero
        // padding keeps the names in index order when compared as text.
        std::vector<PictureItem*> items;
        for (int i = 0; i < n; ++i) items.push_back(Item(libqz::qzFormat(pattern, i)));
        Open(items, size);
    }
    void Open(const std::vector<PictureItem*>& items, QSize size = QSize(800, 600))
    {
        // A failed assertion leaves only this function, not the calling test, so the test would
        // run on with a view that was never shown. The paint at the end lets the tests begin from
        // a view that has been drawn once.
        ASSERT_TRUE(tab.Enumerate(items));
        tab.Show(size);
        tab.Paint();
    }
    PictureItem* Item(std::u16string name)
    {
        // The tests hold plain pointers to the items; the fixture keeps its own list of them in
        // owned, which some tests walk to add information.
        PictureItem* item = core_.Item(std::move(name));
        item->SetNoThumb();
        return item;
    }
    View& view() { return *tab.view; }
    QWidget* port() { return tab.view->viewport(); }
    // Halfway across the cell and 10 pixels below its top. It is worked out from the view's
    // current cell origin and size, so take the point again after a scroll or a zoom instead of
    // keeping an old one.
    QPoint At(int position) { return view().CellOrigin(position) + QPoint(view().CellSize().width() / 2, 10); }

    void Press(QPoint at, Qt::KeyboardModifiers held = {}) { QTest::mousePress(port(), Qt::LeftButton, held, at); }
    void Release(QPoint at, Qt::KeyboardModifiers held = {}) { QTest::mouseRelease(port(), Qt::LeftButton, held, at); }
    // Built by hand because QTest::mouseMove cannot say which buttons are held, and a drag needs
    // that. sendEvent delivers at once, so the view has handled the move when this returns.
    void Move(QPoint at, Qt::MouseButtons buttons = {})
    {
        QMouseEvent move(QEvent::MouseMove, at, port()->mapToGlobal(at), Qt::NoButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(port(), &move);
    }
    // Goes through the server's command map, as a bound key or menu would, and does not report an
    // unknown name. CardFocusMovesAndTheCommandsEachKindBinds relies on that for left and right.
    void Run(const char16_t* command) { tab.server->commandMap.Invoke(command); }

    // Asks about the positions one by one and does not use selectedCount, so a test can check the
    // helper's running count against this set.
    std::set<int> Selected()
    {
        std::set<int> selected;
        for (uint32_t p = 0; p < tab.server->GetItemCount(); ++p)
            if (view().Helper().IsSelectedAt(p)) selected.insert(static_cast<int>(p));
        return selected;
    }
    // The one position whose item carries the focus flag, -1 for none, -2 for several.
    int FlaggedFocus()
    {
        // The first flag found replaces -1 by its position, a second one gives -2, and further
        // ones keep it there. Flags on 2 and 5 give -1, then 2, then -2.
        int found = -1;
        for (uint32_t p = 0; p < tab.server->GetItemCount(); ++p)
            if (view().Helper().IsFocusedAt(p)) found = found == -1 ? static_cast<int>(p) : -2;
        return found;
    }
    // The focus is kept twice, as a flag on the item and as an index in the view, and both must
    // agree. The old flags go first, or FlaggedFocus would find two; -1 leaves no flag and no
    // index.
    void SetFocus(int position)
    {
        for (uint32_t p = 0; p < tab.server->GetItemCount(); ++p) view().Helper().SetFocusAt(p, false);
        if (position >= 0) view().Helper().SetFocusAt(static_cast<uint32_t>(position), true);
        view().SetFocusIndex(position);
    }

    // The bars outlive the view, as the main frame does.
    twk_test::FakeCmdBars bars;
    PictureTab<View> tab;

private:
    PictureCore& core_;
};

// The fixture is itself the core, which is why the tests pass *this to Interaction.
class PictureInputTest : public PictureCore {};

// ---- Mouse scripts

struct Step {
    // The fields after held are the state expected once this step is done, not the state before
    // it.
    char action;  // 'c' click, 'p' press, 'r' release on the position (-1: empty space), 'h' hover
    int position;
    Qt::KeyboardModifiers held;
    std::set<int> selected;
    int focus;
    int anchor;
};

struct Script {
    const char* what;
    std::vector<Step> steps;
    // The hover is compared once, after the last step. -1 is a real answer, no item hovered, so
    // the mark for not checked has to be another number.
    int hoverAfter = -2;  // -2: not checked
};

// Plays the scripts one after another, each on a fresh view with six items, so no selection,
// anchor or hover carries over. The steps within a script do build on each other.
template <class View>
void RunScripts(PictureCore& core, const std::vector<Script>& scripts)
{
    for (const Script& script : scripts) {
        Interaction<View> x(core);
        x.Open(6);
        // Near the lower left corner, below the six items. The assertion guards the window size
        // and cell height: were an item to reach this point, the empty-space steps would click it.
        const QPoint empty(5, x.port()->height() - 5);
        ASSERT_EQ(x.view().HitTest(empty), -1);
        int stepNo = 0;
        for (const Step& step : script.steps) {
            const QPoint at = step.position < 0 ? empty : x.At(step.position);
            switch (step.action) {
            // A click is a press and a release on the same point with no move between them, so it
            // never turns into a drag.
            case 'c': x.Press(at, step.held), x.Release(at, step.held); break;
            case 'p': x.Press(at, step.held); break;
            case 'r': x.Release(at, step.held); break;
            case 'h': x.Move(at); break;
            }
            EXPECT_EQ(x.Selected(), step.selected) << script.what << " step " << stepNo;
            // The view's index and the item flag are compared with the same number, because a
            // change that updates one and forgets the other would pass a single check.
            EXPECT_EQ(x.view().FocusIndex(), step.focus) << script.what << " step " << stepNo;
            EXPECT_EQ(x.FlaggedFocus(), step.focus) << script.what << " step " << stepNo;
            EXPECT_EQ(x.view().AnchorIndex(), step.anchor) << script.what << " step " << stepNo;
            // The count is kept step by step and could drift from the flags, for instance when an
            // item already selected is counted again.
            EXPECT_EQ(x.view().Helper().selectedCount, step.selected.size()) << script.what << " step " << stepNo;
            ++stepNo;
        }
        if (script.hoverAfter != -2) EXPECT_EQ(x.view().HoverIndex(), script.hoverAfter) << script.what;
    }
}

const Qt::KeyboardModifiers kNone{};
const Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
const Qt::KeyboardModifiers kShift = Qt::ShiftModifier;

// What both kinds do alike.
std::vector<Script> CommonScripts()
{
    // A plain or Ctrl click moves the anchor to the clicked item, while a Shift click leaves it
    // and selects the range from it, replacing the earlier range. With the anchor on 3, Shift on 5
    // gives 3 to 5, and Shift on 1 then gives 1 to 3, not 1 to 5.
    return {
        {"a press on one of three selected keeps them until the release",
         {{'c', 1, kNone, {1}, 1, 1},
          {'c', 2, kCtrl, {1, 2}, 2, 2},
          {'c', 3, kCtrl, {1, 2, 3}, 3, 3},
          {'p', 2, kNone, {1, 2, 3}, 2, 2},
          {'r', 2, kNone, {2}, 2, 2}}},
        {"Ctrl adds without collapsing",
         {{'c', 4, kNone, {4}, 4, 4}, {'c', 0, kCtrl, {0, 4}, 0, 0}}},
        {"Shift without an anchor is a plain click",
         {{'c', 3, kShift, {3}, 3, 3}, {'c', 5, kShift, {3, 4, 5}, 5, 3}, {'c', 1, kShift, {1, 2, 3}, 1, 3}}},
        {"a plain press on an unselected item replaces the selection at once",
         {{'c', 0, kNone, {0}, 0, 0}, {'c', 1, kCtrl, {0, 1}, 1, 1}, {'p', 4, kNone, {4}, 4, 4}, {'r', 4, kNone, {4}, 4, 4}}},
    };
}

TEST_F(PictureInputTest, MouseScriptsOfTheGrid)
{
    std::vector<Script> scripts = CommonScripts();
    // The hover step comes before the click on empty space so that there is a hover to clear; it
    // changes neither the selection nor the focus.
    scripts.push_back({"empty space clears selection, focus, hover and anchor",
                       {{'c', 2, kNone, {2}, 2, 2}, {'c', 4, kCtrl, {2, 4}, 4, 4}, {'h', 1, kNone, {2, 4}, 4, 4}, {'c', -1, kNone, {}, -1, -1}},
                       -1});
    RunScripts<twk::TwkThumbView>(*this, scripts);
}

TEST_F(PictureInputTest, MouseScriptsOfTheCards)
{
    std::vector<Script> scripts = CommonScripts();
    scripts.push_back({"empty space clears selection and anchor, focus and hover stay",
                       {{'c', 2, kNone, {2}, 2, 2}, {'c', 4, kCtrl, {2, 4}, 4, 4}, {'h', 1, kNone, {2, 4}, 4, 4}, {'c', -1, kNone, {}, 4, -1}},
                       -1});
    // The card view keeps the hover it had, but the pointer on empty space hovers nothing: the
    // release there is no move, so the hover of step 3 stays.
    scripts.back().hoverAfter = 1;
    RunScripts<twk::TwkMixView>(*this, scripts);
}

TEST_F(PictureInputTest, APressThatMovesDragsTheSelectionAndTheReleaseKeepsIt)
{
    // A press on a selected item leaves the choice open: a release collapses the selection to it,
    // a move beyond the drag distance drags the whole selection. This test takes the second way,
    // the common scripts the first.
    Interaction<twk::TwkThumbView> x(*this);
    x.Open(6);
    // What a drag carries: the items' addresses.
    for (PictureItem* item : owned) {
        libqz::qzValue address;
        address.SetWideString(u"fake:pictures/" + item->Name());
        item->SetInfo(u"Private.Address", address);
    }
    std::vector<int> dragged;
    // The runner stands in for the drag's own event loop, which would wait for a real pointer. It
    // notes how many items are selected while the drag runs and answers as if the drop had copied
    // them.
    platform::ui::SetDragRunner([&](QDrag&, Qt::DropActions, Qt::DropAction) {
        dragged.push_back(static_cast<int>(x.Selected().size()));
        return Qt::CopyAction;
    });
    x.Press(x.At(1)), x.Release(x.At(1));
    x.Press(x.At(3), kCtrl), x.Release(x.At(3), kCtrl);
    // Items 1 and 3 are selected by now. This plain press on 1 must not drop 3, or the drag would
    // carry one item instead of two.
    x.Press(x.At(1));
    // Within the drag distance nothing starts.
    x.Move(x.At(1) + QPoint(1, 0), Qt::LeftButton);
    EXPECT_TRUE(dragged.empty());
    x.Move(x.At(1) + QPoint(QApplication::startDragDistance() + 5, 0), Qt::LeftButton);
    ASSERT_EQ(dragged, std::vector<int>{2}) << "both selected items are dragged";
    // The runner has returned inside the move, so the press is over before the button goes up. The
    // release below therefore finds no press to finish and leaves both items selected.
    EXPECT_FALSE(x.view().PressFlags().left) << "the drag's end clears the press";
    x.Release(x.At(1) + QPoint(20, 0));
    EXPECT_EQ(x.Selected(), (std::set<int>{1, 3})) << "no collapse after a drag";

    // A press off the items drags nothing.
    x.Press(QPoint(5, x.port()->height() - 5));
    x.Move(QPoint(60, x.port()->height() - 5), Qt::LeftButton);
    // Still the one drag from before: the move was long enough, but its press had no item under
    // it.
    EXPECT_EQ(dragged.size(), 1u);
    x.Release(QPoint(60, x.port()->height() - 5));

    // A right-button drag is marked as one while it runs (its drop asks what to do).
    std::vector<uint32_t> rightDrags;
    // This replaces the first runner, so the right-button drag is not added to dragged. The flag
    // is read inside the runner because it is set only while the drag runs; the checks below
    // expect 1 there and 0 afterwards.
    platform::ui::SetDragRunner([&](QDrag&, Qt::DropActions, Qt::DropAction) {
        rightDrags.push_back(x.view().Helper().rightDrag);
        return Qt::IgnoreAction;
    });
    x.Press(x.At(3)), x.Release(x.At(3));
    QTest::mousePress(x.port(), Qt::RightButton, {}, x.At(3));
    x.Move(x.At(3) + QPoint(QApplication::startDragDistance() + 5, 0), Qt::RightButton);
    QTest::mouseRelease(x.port(), Qt::RightButton, {}, x.At(3));
    EXPECT_EQ(rightDrags, std::vector<uint32_t>{1});
    EXPECT_EQ(x.view().Helper().rightDrag, 0u);
    // The runner holds references to locals of this test, so it has to be removed before they go.
    platform::ui::SetDragRunner({});
}

// ---- Focus and page moves

struct Move {
    // One command run from a given focus. A from of -1 means no focus, and the cases show that a
    // step then goes to 0, whatever its direction.
    const char16_t* command;
    int from;
    int to;
};

TEST_F(PictureInputTest, GridFocusMoves)
{
    Interaction<twk::TwkThumbView> x(*this);
    x.Open(10);
    // The column count comes from the real viewport, so the expected positions are written in
    // terms of it. The table needs three columns or more, since position 2 must lie in the first
    // row. With four columns, up from 5 goes to 1, up from 2 stops at 0, and down from 8 would be
    // 12 and stops at 9.
    const int c = x.view().Columns();
    ASSERT_GE(c, 3);
    const int n = 10;
    // clang-format off
    const Move moves[] = {
        {u"up", -1, 0}, {u"up", 0, 0}, {u"up", 2, 0}, {u"up", c + 1, 1},
        {u"down", -1, 0}, {u"down", 1, 1 + c}, {u"down", n - 2, n - 1}, {u"down", n - 1, n - 1},
        {u"left", -1, 0}, {u"left", 0, 0}, {u"left", 3, 2},
        {u"right", -1, 0}, {u"right", 2, 3}, {u"right", n - 1, n - 1},
        {u"goto-first", 5, 0}, {u"goto-first", -1, 0}, {u"goto-last", 2, n - 1}, {u"goto-last", -1, n - 1},
    };
    // clang-format on
    for (const Move& m : moves) {
        // The focus is set anew for each case, so the order of the table does not matter.
        x.SetFocus(m.from);
        x.Run(m.command);
        EXPECT_EQ(x.view().FocusIndex(), m.to) << platform::Utf16ToUtf8(m.command) << " from " << m.from;
        EXPECT_EQ(x.FlaggedFocus(), m.to) << platform::Utf16ToUtf8(m.command) << " from " << m.from;
    }
}

TEST_F(PictureInputTest, CardFocusMovesAndTheCommandsEachKindBinds)
{
    Interaction<twk::TwkMixView> x(*this);
    x.Open(10);
    const int n = 10;
    // clang-format off
    const Move moves[] = {
        {u"up", -1, 0}, {u"up", 0, 0}, {u"up", 3, 2},
        {u"down", -1, 0}, {u"down", 2, 3}, {u"down", n - 1, n - 1},
        {u"goto-first", 4, 0}, {u"goto-last", 4, n - 1},
        // The cards have no left and right.
        {u"left", 3, 3}, {u"right", 3, 3},
    };
    // clang-format on
    for (const Move& m : moves) {
        x.SetFocus(m.from);
        x.Run(m.command);
        EXPECT_EQ(x.view().FocusIndex(), m.to) << platform::Utf16ToUtf8(m.command) << " from " << m.from;
    }

    // The names are read while the view lives, because the last loop needs them after it is gone.
    const std::vector<std::u16string> cards = x.view().CommandNames();
    Interaction<twk::TwkThumbView> grid(*this);
    const std::vector<std::u16string> cells = grid.view().CommandNames();
    // The two counts differ by the four sideways commands checked below. Adding a command to both
    // kinds means raising both numbers.
    EXPECT_EQ(cells.size(), 46u);
    EXPECT_EQ(cards.size(), 42u);
    EXPECT_EQ(cells.front(), u"cut");
    EXPECT_EQ(cells.back(), u"view-zoom");
    for (const char16_t* gridOnly : {u"left", u"right", u"selection-left", u"selection-right"}) {
        EXPECT_NE(std::find(cells.begin(), cells.end(), gridOnly), cells.end());
        EXPECT_EQ(std::find(cards.begin(), cards.end(), gridOnly), cards.end());
        EXPECT_FALSE(x.tab.server->commandMap.Find(gridOnly));
    }
    for (const std::u16string& name : cards) EXPECT_TRUE(x.tab.server->commandMap.Find(name)) << platform::Utf16ToUtf8(name);
    // The view takes exactly its names along when it goes.
    x.tab.view.reset();
    for (const std::u16string& name : cards) EXPECT_FALSE(x.tab.server->commandMap.Find(name)) << platform::Utf16ToUtf8(name);
}

TEST_F(PictureInputTest, MovesInAnEmptyListDoNothing)
{
    // Without items there is no position 0 to go to, so the rule that a step from no focus lands
    // on 0 must not apply here.
    Interaction<twk::TwkThumbView> x(*this);
    x.Open(0);
    for (const char16_t* command : {u"up", u"down", u"left", u"right", u"next-page", u"prev-page", u"goto-first", u"goto-last",
                                    u"selection-down", u"select-item", u"toggle-item-selection"}) {
        x.Run(command);
        EXPECT_EQ(x.view().FocusIndex(), -1) << platform::Utf16ToUtf8(command);
    }
}

// Checks page moves at the top, in the middle and at the end of a list of n items. It expects a
// list several pages long; the assertions on the scroll range stop it early when n is too small
// for the window.
template <class View>
void PageMoves(Interaction<View>& x, int n)
{
    View& view = x.view();
    const int cell = view.CellSize().height();
    // Only rows that fit whole are counted, so a row cut off at the bottom does not belong to the
    // page. With four columns and three whole rows a page is 12 positions.
    const int rows = view.viewport()->height() / cell;
    const int page = view.Columns() == 1 ? rows : (view.viewport()->width() / view.CellSize().width()) * rows;
    ASSERT_GT(page, 0);
    const int most = view.verticalScrollBar()->maximum();
    // The middle part scrolls to one page and then one page further. With less room the scroll bar
    // would stop it short and the exact comparison would fail.
    ASSERT_GT(most, 2 * rows * cell);

    // Near the top: the focus stops at 0 and the scroll position at 0.
    view.ScrollToPosition(QPoint(0, cell / 2));
    // Half a page from the start is less than a page move, and the scroll position is half a cell
    // down, so both would go below zero unless limited.
    x.SetFocus(page / 2);
    x.Run(u"prev-page");
    EXPECT_EQ(view.FocusIndex(), 0);
    EXPECT_EQ(view.GetScrollPosition().y(), 0);

    // In the middle, the focus on the screen: a page down and up again.
    const int start = (page / view.Columns()) * cell;
    ASSERT_LE(start + rows * cell, most);
    view.ScrollToPosition(QPoint(0, start));
    // With a page of 12 in four columns, row 3 is at the top and the focus is on 13. A page down
    // gives 25 and scrolls three rows; a page up brings both back exactly.
    x.SetFocus(page + 1);
    x.Run(u"next-page");
    EXPECT_EQ(view.FocusIndex(), 2 * page + 1);
    EXPECT_EQ(view.GetScrollPosition().y(), start + rows * cell);
    x.Run(u"prev-page");
    EXPECT_EQ(view.FocusIndex(), page + 1);
    EXPECT_EQ(view.GetScrollPosition().y(), start);

    // Near the end: the focus stops at the last position.
    x.SetFocus(n - 2);
    // A page from n - 2 would pass the end. The focus stops at the last item and the scroll
    // position at the bar's maximum, not at a whole number of rows.
    x.Run(u"next-page");
    EXPECT_EQ(view.FocusIndex(), n - 1);
    EXPECT_EQ(view.GetScrollPosition().y(), most);

    // Without a focus a page move is a one-step move.
    x.SetFocus(-1);
    x.Run(u"next-page");
    EXPECT_EQ(view.FocusIndex(), 0);
}

TEST_F(PictureInputTest, PageMovesOfTheGridAndTheCards)
{
    {
        Interaction<twk::TwkThumbView> x(*this);
        x.Open(100);
        PageMoves(x, 100);
    }
    Interaction<twk::TwkMixView> x(*this);
    // Fewer items are enough here, since each card takes a row of its own.
    x.Open(60);
    PageMoves(x, 60);
}

TEST_F(PictureInputTest, SelectionCommands)
{
    Interaction<twk::TwkThumbView> x(*this);
    x.Open(10);
    const int c = x.view().Columns();
    x.SetFocus(1);
    x.Run(u"select-item");
    EXPECT_EQ(x.Selected(), (std::set<int>{1}));
    x.Run(u"select-item");
    EXPECT_EQ(x.view().Helper().selectedCount, 1u) << "selecting a selected item counts nothing";
    // Selects everything from the old focus to the new one, both included, not just the two ends.
    // With four columns the focus goes from 1 to 5 and the selection is 1 to 5.
    x.Run(u"selection-down");
    EXPECT_EQ(x.view().FocusIndex(), 1 + c);
    std::set<int> expected;
    for (int p = 1; p <= 1 + c; ++p) expected.insert(p);
    EXPECT_EQ(x.Selected(), expected);
    EXPECT_EQ(x.view().Helper().selectedCount, expected.size());
    x.Run(u"selection-right");
    expected.insert(2 + c);
    EXPECT_EQ(x.Selected(), expected);
    // Acts on the focused item, which the step to the right has just selected, so the toggle takes
    // it out again and leaves the focus in place.
    x.Run(u"toggle-item-selection");
    expected.erase(2 + c);
    EXPECT_EQ(x.Selected(), expected);
    x.Run(u"unselect-item");
    expected.erase(2 + c);
    EXPECT_EQ(x.Selected(), expected) << "unselecting an unselected item changes nothing";
    x.Run(u"select-all-items");
    EXPECT_EQ(x.Selected().size(), 10u);
    EXPECT_EQ(x.view().Helper().selectedCount, 10u);
    x.Run(u"unselect-all-items");
    EXPECT_TRUE(x.Selected().empty());
    EXPECT_EQ(x.view().Helper().selectedCount, 0u);

    // Selection up from no focus: the focus comes to 0 and nothing above it is selected.
    x.SetFocus(-1);
    x.Run(u"selection-up");
    EXPECT_EQ(x.view().FocusIndex(), 0);
    EXPECT_TRUE(x.Selected().empty());
    // The selection is empty at this point, so what is found afterwards comes from this move
    // alone: with four columns, from 6 up to 2, positions 2 to 6.
    x.SetFocus(2 + c);
    x.Run(u"selection-up");
    EXPECT_EQ(x.view().FocusIndex(), 2);
    expected.clear();
    for (int p = 2; p <= 2 + c; ++p) expected.insert(p);
    EXPECT_EQ(x.Selected(), expected);
}

// ---- Search and mask

TEST_F(PictureInputTest, QuickAndIncrementalSearchWithTheMissAndTheRestart)
{
    Interaction<twk::TwkThumbView> x(*this);
    std::vector<PictureItem*> items;
    // The names around the two matches do not contain the text searched for. The 40 items behind
    // them give the list enough length to bring the match's row to the top of the window.
    for (int i = 0; i < 20; ++i) items.push_back(x.Item(libqz::qzFormat(u"a%03d.jpg", i)));
    PictureItem* first = x.Item(u"m-apple.jpg");
    PictureItem* second = x.Item(u"m-apricot.jpg");
    items.push_back(first), items.push_back(second);
    for (int i = 0; i < 40; ++i) items.push_back(x.Item(libqz::qzFormat(u"z%03d.jpg", i)));
    x.Open(items);
    // Positions are asked for instead of assumed, because the view's order need not be the order
    // of insertion. The two matches must be neighbours for the steps below to have nothing between
    // them.
    const int p1 = x.tab.Position(first), p2 = x.tab.Position(second);
    ASSERT_EQ(p2, p1 + 1);
    const int cell = x.view().CellSize().height();
    const std::u16string miss = u"最後まで検索しましたが、見つかりませんでした";

    // The text sits inside the names, after the first letter, so the search must look beyond the
    // start of a name.
    x.bars.bar.text = u"-ap";
    x.Run(u"qsearch");
    ASSERT_EQ(x.bars.bar.kind, twk::TwkSearchBarValues::kQuick);
    x.bars.Raise(twk::kCmdBarQuickSearch);
    EXPECT_EQ(x.view().FocusIndex(), p1);
    EXPECT_EQ(x.FlaggedFocus(), p1);
    EXPECT_EQ(x.bars.status, u"");
    EXPECT_EQ(x.view().GetScrollPosition().y(), (p1 / x.view().Columns()) * cell) << "the match's row at the top";
    x.Run(u"search-next");
    EXPECT_EQ(x.view().FocusIndex(), p2);
    // The bar's own button and the search-next command take the same path. The search goes on
    // behind the focus, finds nothing after the second match, and writes the message without
    // wrapping round at once.
    x.bars.Raise(twk::kCmdBarFindNext);
    EXPECT_EQ(x.view().FocusIndex(), p2) << "a miss moves nothing";
    EXPECT_EQ(x.bars.status, miss);
    x.Run(u"search-next");
    EXPECT_EQ(x.view().FocusIndex(), p1) << "after a miss the search starts at the first position";
    EXPECT_EQ(x.bars.status, u"");

    // The incremental search tests its match again; a changed text starts at the first position.
    x.bars.bar.text = u"-ap";
    x.Run(u"isearch");
    ASSERT_EQ(x.bars.bar.kind, twk::TwkSearchBarValues::kIncremental);
    // Moves the focus off the old match, so that reaching the first match again is the work of the
    // search.
    x.SetFocus(0);
    x.bars.Raise(twk::kCmdBarIncrementalChanged);
    EXPECT_EQ(x.view().FocusIndex(), p1);
    x.bars.Raise(twk::kCmdBarFindNext);
    EXPECT_EQ(x.view().FocusIndex(), p1);
    // One more letter rules out the first match, whose name goes on with another p, and leaves the
    // second.
    x.bars.bar.text = u"-apr";
    x.bars.Raise(twk::kCmdBarIncrementalChanged);
    EXPECT_EQ(x.view().FocusIndex(), p2);
    x.bars.bar.text = u"none such";
    x.bars.Raise(twk::kCmdBarIncrementalChanged);
    EXPECT_EQ(x.view().FocusIndex(), p2);
    EXPECT_EQ(x.bars.status, miss);

    // Closing the bar empties the search: search-next then does nothing.
    x.bars.Close();
    x.SetFocus(3);
    x.Run(u"search-next");
    EXPECT_EQ(x.view().FocusIndex(), 3);
}

TEST_F(PictureInputTest, TheMaskSelectsExactlyTheMatchingShownItems)
{
    Interaction<twk::TwkMixView> x(*this);
    std::vector<PictureItem*> items;
    for (const char16_t* name : {u"a.jpg", u"b.png", u"c.JPG", u"d.jpg.txt", u"e.jpg"}) items.push_back(x.Item(name));
    x.Open(items);
    // This item does not match the mask used below, so its absence from the result shows that the
    // mask replaces the selection instead of adding to it. The name d.jpg.txt shows that the
    // pattern must fit the whole name.
    x.view().Helper().SelectAt(static_cast<uint32_t>(x.tab.Position(items[1])));
    x.Run(u"selection-mask");
    ASSERT_TRUE(x.bars.input.shown);
    EXPECT_EQ(x.bars.label, u"mask");
    EXPECT_EQ(x.bars.input.tag, 0u);
    x.bars.input.text = u"*.jpg";
    x.bars.Raise(twk::kCmdBarInputDone);
    std::set<int> expected;
    for (PictureItem* item : {items[0], items[2], items[4]}) expected.insert(x.tab.Position(item));
    EXPECT_EQ(x.Selected(), expected) << "the earlier selection goes; the wildcard ignores case as the shell's does";
    EXPECT_EQ(x.view().Helper().selectedCount, 3u);

    // Another question's answer, or an empty mask, selects nothing.
    x.bars.input.tag = 7;
    x.bars.input.text = u"*.png";
    x.bars.Raise(twk::kCmdBarInputDone);
    EXPECT_EQ(x.Selected(), expected);
    x.bars.input.tag = 0;
    x.bars.input.text.clear();
    x.bars.Raise(twk::kCmdBarInputDone);
    EXPECT_EQ(x.Selected(), expected);
}

// ---- Wheel, zoom, focus and drag scrolling

TEST_F(PictureInputTest, OneWheelNotchScrollsOneStep)
{
    Interaction<twk::TwkMixView> x(*this);
    x.Open(40);
    const int card = x.view().CellSize().height();
    const int most = x.view().verticalScrollBar()->maximum();
    // Sends one wheel event and returns the new scroll position. 120 is one notch in Qt's units,
    // and a negative delta scrolls down.
    const auto wheel = [&](int delta) {
        QWheelEvent event(QPointF(10, 10), x.port()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(x.port(), &event);
        return x.view().GetScrollPosition().y();
    };
    EXPECT_EQ(wheel(-120), card);
    EXPECT_EQ(wheel(-240), 3 * card);
    EXPECT_EQ(wheel(-60), 3 * card) << "less than a notch scrolls nothing";
    // The half notch before this one is not carried over: had the 60 been kept, this notch would
    // have come to only half a step and moved nothing.
    EXPECT_EQ(wheel(120), 2 * card);
    EXPECT_EQ(wheel(1200), 0);
    EXPECT_EQ(wheel(-120 * 100), most) << "limited to the content less the client";
}

TEST_F(PictureInputTest, TheZoomSliderOffersOneToTwentyAndTwentyDoublesTheThumbnail)
{
    Interaction<twk::TwkThumbView> x(*this);
    x.Open(10);
    // The side at the starting zoom of 10, against which the other zooms are measured: 20 gives
    // twice this, 1 a tenth.
    const int side = x.view().Cell().thumbSide;
    x.Run(u"view-zoom");
    ASSERT_TRUE(x.bars.slide.shown);
    EXPECT_EQ(x.bars.slideSetup.label, u"zoom");
    EXPECT_EQ(x.bars.slideSetup.minimum, 1);
    EXPECT_EQ(x.bars.slideSetup.maximum, 20);
    EXPECT_EQ(x.bars.slideSetup.position, 10);
    EXPECT_EQ(x.bars.slideSetup.ticks, (std::vector<int32_t>{1, 10, 20}));
    x.bars.slide.position = 20;
    x.bars.Raise(twk::kCmdBarSlide);
    EXPECT_EQ(x.view().Zoom(), 20);
    EXPECT_EQ(x.view().Cell().thumbSide, 2 * side);
    x.bars.slide.position = 1;
    x.bars.Raise(twk::kCmdBarSlide);
    EXPECT_EQ(x.view().Cell().thumbSide, side / 10);
    // The view opens the slider again at its zoom.
    x.Run(u"view-zoom");
    EXPECT_EQ(x.bars.slideSetup.position, 1);
    // A view that goes while its bar is shown hears the bar no more.
    ASSERT_EQ(x.bars.receivers.size(), 1u);
    x.tab.view.reset();
    EXPECT_TRUE(x.bars.receivers.empty());
}

TEST_F(PictureInputTest, TakingOrLosingTheFocusDropsAPartlyTypedKeySequence)
{
    Interaction<twk::TwkThumbView> x(*this);
    x.Open(3);
    twk::TwkPendingKeys pending;
    twk::TwkViewKeyBindings bindings;
    bindings.pending = &pending;
    // The bindings are shared by the views through a static pointer, while these two objects are
    // locals. The pointer must be set back to null before the test ends.
    twk::TwkViewHelper::SetKeyBindings(&bindings);
    for (QEvent::Type type : {QEvent::FocusIn, QEvent::FocusOut}) {
        // One key counted stands for a sequence begun but not finished. It is put back for each of
        // the two events, since the first one clears it.
        pending.sequence.count_ = 1;
        QFocusEvent event(type, Qt::OtherFocusReason);
        QApplication::sendEvent(&x.view(), &event);
        EXPECT_EQ(pending.sequence.count_, 0u);
    }
    twk::TwkViewHelper::SetKeyBindings(nullptr);
}

TEST_F(PictureInputTest, DragScrollingPacesItsLinesNearTheEdges)
{
    Interaction<twk::TwkThumbView> x(*this);
    x.Open(100);
    twk::TwkThumbView& view = x.view();
    // Five pixels above the lower edge, well inside the bottom zone whatever height the viewport
    // gets.
    const int bottom = x.port()->height() - 5;
    const int line = view.verticalScrollBar()->singleStep();
    struct Call {
        int y;
        uint32_t now;
        DWORD answer;
        int scrollDelta;
    };
    // Far enough from the top that a line up has room to scroll, so that the calls below are
    // decided by zone and time alone.
    view.ScrollToPosition(QPoint(0, 300));
    // clang-format off
    const Call calls[] = {
        {10, 1000, 0, 0},                     // entering the top zone only notes the time
        {10, 1050, 0, 0},                     // too soon
        {10, 1101, DROPEFFECT_SCROLL, -1},    // a line up
        {10, 1150, 0, 0},
        {200, 1300, 0, 0},                    // outside both zones: the time is forgotten
        {bottom, 1301, 0, 0},                 // so the bottom zone starts anew
        {bottom, 1402, DROPEFFECT_SCROLL, 1}, // a line down
    };
    // clang-format on
    for (const Call& call : calls) {
        const int before = view.GetScrollPosition().y();
        EXPECT_EQ(view.OnDragScroll(QPoint(50, call.y), call.now), call.answer) << call.now;
        EXPECT_EQ(view.GetScrollPosition().y() - before, call.scrollDelta * line) << call.now;
    }
    // At the top the top zone does not scroll.
    view.ScrollToPosition(QPoint(0, 0));
    // Clears the remembered time so that the first call notes it and the second comes long after
    // the wait. It is then the scroll position alone that holds the view back.
    view.Helper().lastScrollTime = 0;
    EXPECT_EQ(view.OnDragScroll(QPoint(50, 10), 5000), 0u);
    EXPECT_EQ(view.OnDragScroll(QPoint(50, 10), 6000), 0u);
    EXPECT_EQ(view.GetScrollPosition().y(), 0);
}

// ---- The item commands: the view helper's, as the details view runs them

TEST_F(PictureInputTest, ItemCommandsRunTheHelpersOperationsOnTheSelection)
{
    Interaction<twk::TwkThumbView> x(*this);
    x.Open(5);
    // The helper's operations read an item's address and its copy and move permissions from this
    // information, so the items get all three before any command runs.
    for (PictureItem* item : owned) {
        libqz::qzValue value;
        value.SetWideString(u"fake:pictures/" + item->Name());
        item->SetInfo(u"Private.Address", value);
        value.SetBool(true);
        item->SetInfo(u"Private.CanCopy", value);
        item->SetInfo(u"Private.CanMove", value);
    }
    // Selects with the mouse as a user would: the first click is plain, the others hold Ctrl. An
    // empty list just clears the selection.
    const auto select = [&](const std::vector<int>& positions) {
        x.Run(u"unselect-all-items");
        for (size_t i = 0; i < positions.size(); ++i) {
            const QPoint at = x.At(positions[i]);
            x.Press(at, i ? kCtrl : kNone), x.Release(at, i ? kCtrl : kNone);
        }
    };
    std::vector<std::pair<std::u16string, std::u16string>> asked;  // prompt, text
    // Notes the question and answers with no text, as a cancelled dialog does, so the item keeps
    // its name and the test goes on with unchanged items.
    platform::ui::SetTextAsker([&](QWidget*, const QString&, const QString& prompt, const QString& text) -> std::optional<QString> {
        asked.emplace_back(prompt.toStdU16String(), text.toStdU16String());
        return std::nullopt;
    });
    std::vector<size_t> batches;
    twk::TwkViewHelper::SetRenameItemsDialog([&](QWidget*, const std::vector<uint32_t>& ids, twk::TwkXFolder*) { batches.push_back(ids.size()); });
    // The message box runner reads answer by reference, so changing the variable later changes
    // what the next box returns.
    int boxes = 0, answer = IDNO;
    platform::ui::SetMessageBoxRunner([&](QWidget*, const QString&, const QString&, UINT) {
        ++boxes;
        return answer;
    });
    std::vector<twk::TwkFileOperationRequest> launched;
    // Records the request and reports success without touching any file.
    twk::TwkViewHelper::SetFileOperationLauncher([&](const twk::TwkFileOperationRequest& request) {
        launched.push_back(request);
        return true;
    });

    // One selected item is renamed in the name dialog, several in the batch rename.
    select({2});
    x.Run(u"rename-item");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, u"名前の変更");
    EXPECT_EQ(asked[0].second, u"pic002.jpg");
    select({0, 1, 3});
    x.Run(u"rename-item");
    // Both commands end in the batch dialog when three items are selected, hence two entries of 3.
    x.Run(u"rename-items");
    EXPECT_EQ(batches, (std::vector<size_t>{3, 3}));
    x.Run(u"unselect-all-items");
    x.Run(u"rename-items");
    EXPECT_EQ(batches.size(), 2u) << "nothing selected, nothing renamed";

    // Copy and cut put the selection on the clipboard with their effect; paste hands it over.
    select({1, 4});
    x.Run(u"copy");
    EXPECT_EQ(x.view().Helper().GetPreferredDropEffect(), 1u);
    x.Run(u"cut");
    EXPECT_EQ(x.view().Helper().GetPreferredDropEffect(), 2u);
    // Replaces what cut left on the clipboard with two file addresses, so the paste does not
    // depend on the test's made-up ones. The clipboard takes ownership of the object, so it is not
    // deleted here.
    auto* data = new QMimeData;
    data->setData(platform::clipboard::kUriListMimeType, QByteArray("file:///tmp/a.txt\r\nfile:///tmp/b.txt\r\n"));
    // The effect is stored as four bytes, lowest first, and has the value found after copy above.
    // That makes the paste a copy and not a move.
    const char effect[4] = {1, 0, 0, 0};
    data->setData(platform::clipboard::kPreferredDropEffectMimeType, QByteArray(effect, 4));
    QGuiApplication::clipboard()->setMimeData(data);
    x.Run(u"paste");
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].kind, twk::TwkFileOperationKind::Copy);
    EXPECT_EQ(launched[0].sources.size(), 2u);
    QGuiApplication::clipboard()->clear();

    // A delete the user declines leaves the selection; one that goes ahead clears it.
    select({1, 2});
    x.Run(u"delete-item");
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(x.Selected(), (std::set<int>{1, 2}));
    answer = IDYES;
    // Recycling asks as well, and this time the answer is yes. The count is checked along with the
    // flags because the operation has to reset both.
    x.Run(u"recycle-item");
    EXPECT_EQ(boxes, 2);
    EXPECT_TRUE(x.Selected().empty());
    EXPECT_EQ(x.view().Helper().selectedCount, 0u);
    x.Run(u"delete-item");
    EXPECT_EQ(boxes, 2) << "nothing selected: nothing asked";

    // These hooks are shared beyond this test and refer to its locals, so they are taken out
    // before it ends.
    twk::TwkViewHelper::SetFileOperationLauncher({});
    platform::ui::SetMessageBoxRunner({});
    twk::TwkViewHelper::SetRenameItemsDialog({});
    platform::ui::SetTextAsker({});
}

// ---- Hover and the focused item

TEST_F(PictureInputTest, TheCardsDrawTheTwoHoveredCardsAloneTheGridItselfAgain)
{
    {
        Interaction<twk::TwkMixView> x(*this);
        x.Open(5);
        x.Move(x.At(1));
        // Painting first settles what the earlier hover left to draw, so that the redraws seen
        // next belong to the second move.
        x.tab.Paint();
        const std::vector<int> drawn = x.tab.Drawn([&] { x.Move(x.At(2)); });
        EXPECT_EQ(drawn, (std::vector<int>{1, 2}));
        EXPECT_EQ(x.view().HoverIndex(), 2);
        // The two cards were drawn on their own, and no redraw of the whole view is waiting. The
        // grid below does the opposite: it marks itself for drawing again.
        EXPECT_FALSE(x.view().RedrawPending());
    }
    Interaction<twk::TwkThumbView> x(*this);
    x.Open(5);
    x.Move(x.At(1));
    x.tab.Paint();
    x.Move(x.At(2));
    EXPECT_EQ(x.view().HoverIndex(), 2);
    EXPECT_TRUE(x.view().RedrawPending());
}

TEST_F(PictureInputTest, TheFocusedItemIsWhatTheViewAnswersForItsFocus)
{
    Interaction<twk::TwkMixView> x(*this);
    x.Open(4);
    const auto focused = [&] {
        // The view writes the item through the pointer passed in the message and hands over a
        // reference, which is released once the id is read. The id is widened to 64 bits so that
        // -1 can stand for no item.
        twk::TwkXItem* item = nullptr;
        x.view().Send(twk::TwkMsgGetFocusItem, 0, reinterpret_cast<LPARAM>(&item));
        const int64_t id = item ? int64_t{item->GetItemId()} : -1;
        if (item) item->Release();
        return id;
    };
    EXPECT_EQ(focused(), -1) << "no focus, no item";
    x.Press(x.At(2)), x.Release(x.At(2));
    EXPECT_EQ(focused(), int64_t{x.tab.server->GetItemId(2)});
    // The answer must follow a keyboard move as well as a click, so the same question is asked
    // again one card further down.
    x.Run(u"down");
    EXPECT_EQ(focused(), int64_t{x.tab.server->GetItemId(3)});
}

}  // namespace
