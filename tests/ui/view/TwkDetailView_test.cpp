// The details view as a real widget under the offscreen platform, over a real view server: column
// sets and widths, header clicks and the sort arrow, the display handler with pending values,
// reloads that keep the scroll position and the selection, selection counting, the double click
// below the rows, drag scrolling and the drop background; and a real file-system folder of 10,000
// files shown through it.

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QMouseEvent>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "folder/fs/TwkFsFolder.h"
#include "info/provider/TwkInfoProviders.h"
#include "info/provider/TwkStandardColumnProvider.h"
#include "ui/job/TwkFileOperationLaunch.h"
#include "platform/clipboard/transfer.h"
#include "libqz/qzFormat.h"
#include "core/tab/CTwkDoc.h"
#include "platform/clipboard/formats.h"
#include "platform/shell/mime.h"
#include "platform/text/utf.h"
#include "platform/ui/key_router.h"
#include "platform/ui/shell_open.h"
#include "platform/ui/ui_seam.h"
#include "platform/window/keys.h"
#include "support/fake_folder.h"
#include "support/named_item.h"
#include "support/test_util.h"
#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/base/TwkEventLock.h"
#include "core/settings/TwkColumnSetServer.h"
#include "core/items/TwkItemBase.h"
#include "core/items/TwkQueryInfo.h"
#include "core/sys/TwkQueryInfoServer.h"
#include "core/sys/TwkSys.h"
#include "core/tasks/TwkTaskManager.h"
#include "core/sys/TwkUtil_Config.h"
#include "ui/view/TwkDetailView.h"
#include "ui/job/TwkFileOperationLaunch.h"
#include "ui/view/TwkViewServer.h"
#include "ui/view/TwkXCmdBarHost.h"
#include "ui/view/fake_cmd_bars.h"

using namespace std::chrono_literals;
using twk::TwkDetailView;

namespace {

// Theme entries, expected values and the pixels that Count reads are all packed through this one
// function, so comparing two of them does not depend on how COLORREF orders its bytes.
constexpr COLORREF Rgb(int r, int g, int b) { return twk::util::MakeColor(r, g, b); }

// Real mouse input as the window system delivers it: press and release, or press, release, double
// click and release.
void Mouse(QWidget* widget, QEvent::Type type, const QPoint& at, Qt::KeyboardModifiers modifiers)
{
    // Qt reports the buttons as they stand after the event. A release therefore carries none,
    // while a press, a double click and the moves of the drag test still hold the left button, and
    // only a move with a button held can grow into a drag.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton, held, modifiers);
    // sendEvent calls the widget's handlers before it returns. The event can therefore live on the
    // stack, and a test may check the effect of a click on its next line, except for work the view
    // or the server puts off.
    QApplication::sendEvent(widget, &event);
}
void Click(QWidget* widget, const QPoint& at, Qt::KeyboardModifiers modifiers = {})
{
    Mouse(widget, QEvent::MouseButtonPress, at, modifiers);
    Mouse(widget, QEvent::MouseButtonRelease, at, modifiers);
}
void DoubleClick(QWidget* widget, const QPoint& at)
{
    // Qt delivers the second press of a double click as the double-click event itself. The widget
    // therefore first sees one full click, which already moves the focus and the selection to that
    // place, and only then the double click and its release.
    Click(widget, at);
    Mouse(widget, QEvent::MouseButtonDblClick, at, {});
    Mouse(widget, QEvent::MouseButtonRelease, at, {});
}

// An item with a name and a size; the size stays pending until it is made ready.
class DetailItem : public libqz::qzObjectRoot<DetailItem, twk_test::NamedItem> {
public:
    static constexpr libqz::qzGuid kId{0x3E5A7C10, 0x44B2, 0x4D0F, {0x8A, 0x61, 0x27, 0xC9, 0x5E, 0x13, 0xB0, 0x4D}};
    // The caller gets one reference. The fixtures keep it in owned and give it back in TearDown;
    // an item handed to SetFolderItem is released by the test straight after.
    static DetailItem* Make(std::u16string name, int32_t size, bool pending = false)
    {
        DetailItem* item = QZ_NEW(DetailItem);
        item->name_ = std::move(name);
        libqz::qzValue value;
        value.SetWideString(item->name_);
        // The same text is stored under all three keys because the tests sort by more than one of
        // them: header clicks use File.Name, the random test sorts by Name.
        for (const char16_t* key : {u"File.Name", u"File.DisplayName", u"Name"}) item->SetInfo(key, value);
        // An item named item0001 gets the address fake:view/item0001, the exact string that the
        // job and drag tests expect among their sources.
        value.SetWideString(u"fake:view/" + item->name_);
        item->SetInfo(u"Private.Address", value);
        // With pending set, the size argument is ignored and File.Size stays without a value until
        // a test calls SetSize.
        if (!pending) item->SetSize(size);
        return item;
    }
    // The size is widened to an unsigned 64-bit value, so it must not be negative: -1 would be
    // stored as 18446744073709551615. A test that fills in a pending size raises the update event
    // itself afterwards.
    void SetSize(int32_t size)
    {
        libqz::qzValue value;
        value.SetUInt64(static_cast<uint64_t>(size));
        SetInfo(u"File.Size", value);
    }
    // There are three outcomes. A stored value is returned with S_OK. A missing File.Size answers
    // that a job is still fetching it, which the view draws as the waiting sign. Any other missing
    // key is reported as not found, so the view has nothing to wait for.
    HRESULT OnQueryInfo(twk::TwkQueryInfoArgs& args) override
    {
        if (GetInfo(args.name, args.value)) return S_OK;
        if (args.name == u"File.Size") return TWK_E_QUERYINFO_JOB;
        return TWK_E_QUERYINFO_NOTFOUND;
    }
};

// The program core as the view reads it: the standard columns, column sets, themes and settings.
class CoreFixture : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so the column sets and themes put into sys here
    // start afresh every time. The attached pointer refers to this object, which is why TearDown
    // detaches it before the fixture is destroyed.
    void SetUp() override
    {
        twk::AttachCore(&sys, nullptr);
        twk::TwkStandardColumnProvider* provider = twk::TwkStandardColumnProvider::Make();
        sys.columnProviders.AddProvider(provider);
        // The fixture keeps no reference of its own: it gives back the one from Make as soon as
        // the provider is in the list.
        provider->Release();
        sys.themes = std::make_unique<twk::TwkThemeServer>(sys.Folders());
        AddSet(u"basic", u"File.Name File.Size");
        // Unknown.Key is there on purpose. No provider knows it, so a view that loads this set
        // shows three columns, not four, and the width tests can check that the gap does not shift
        // the saved widths.
        AddSet(u"wide", u"File.Name Unknown.Key File.LastWriteTime File.Size");
        // The map is a count followed by entries numbered from 0, so the 2 covers map.0 and map.1.
        // Through it the fake folder's views load the basic set and the file-system views load the
        // wide one; a test that adds an entry has to raise the count too.
        twk::util::SetConfigInt(u"twk.detail.view.columnset.map.count", 2);
        twk::util::SetConfigString(u"twk.detail.view.columnset.map.0.scheme", u"fake");
        twk::util::SetConfigString(u"twk.detail.view.columnset.map.0.columnset", u"basic");
        twk::util::SetConfigString(u"twk.detail.view.columnset.map.1.scheme", u"fs");
        twk::util::SetConfigString(u"twk.detail.view.columnset.map.1.columnset", u"wide");
        twk::SetLogSink([this](const std::u16string& text) { log.push_back(text); });
    }
    void TearDown() override
    {
        // These hooks are global and hold lambdas that capture the fixture or a test's locals.
        // Clearing them here keeps the next test from calling into objects that are gone.
        twk::SetLogSink({});
        platform::ui::SetMenuRunner({});
        TwkDetailView::SetManageColumnSetsRunner({});
        twk::AttachCore(nullptr, nullptr);
    }
    void AddSet(const std::u16string& name, const std::u16string& keys)
    {
        // The columns are one string of keys separated by spaces, and their order is the order on
        // screen: "File.Name File.Size" puts the size in section 1.
        auto set = std::make_shared<twk::TwkColumnSet>();
        set->name = name;
        set->columns = keys;
        sys.columnSets.Append(set);
    }
    void Theme(const std::u16string& name, COLORREF back)
    {
        twk::TwkThemeEntry entry;
        entry.name = name;
        entry.back = back;
        sys.themes->SetEntry(entry);
    }
    // Returns the keys of the columns that were really created, in display order, so a key that
    // was skipped for want of a provider shows up as a shorter list.
    std::vector<std::u16string> Keys(const TwkDetailView& view)
    {
        std::vector<std::u16string> keys;
        for (const auto& c : view.Columns()) keys.push_back(c.key);
        return keys;
    }

    twk::TwkSys sys;
    // What the log sink received, oldest first. Tests read the last line or search all of them,
    // and clear the list before the step they want to observe.
    std::vector<std::u16string> log;
};

// A view over a real view server and a real tab document, shown in a window of its own.
class ViewHarness {
public:
    // The folder is only borrowed: no reference is taken, so the fixture must destroy the harness
    // before it releases the folder. The parts are linked from the bottom up, server to folder,
    // document to both, view to document, because each one reads the one before it.
    explicit ViewHarness(twk::TwkXFolder* folder) : folder_(folder)
    {
        server = std::make_unique<twk::TwkViewServer>();
        server->Attach();
        server->SetSortMix(false);
        server->SetFolder(folder);
        // The frame relays the folder's events to the server; here the test does.
        connection_ = folder->GetConnectable()->Connect([this](uint32_t c, void* d) { server->OnFolderEvent(c, d); });
        doc.SetFolder(folder);
        doc.SetViewServer(server.get());
        view = std::make_unique<TwkDetailView>();
        view->SetDocument(&doc);
        // The fixed size bounds the number of visible rows. The paging test counts on a page of 3
        // to 19 rows, and the drag tests count on free background below a handful of rows.
        view->resize(600, 400);
        view->show();
        // This comes last, when document, server and folder are all reachable. The command test
        // starts its second view in the same order, and after this call the tab's command names
        // run on that second view.
        view->OnInitialUpdate();
    }
    ~ViewHarness()
    {
        // Teardown runs against the build order. The view goes while the server and the document
        // it uses still exist, and the relay is cut before the server goes, because its lambda
        // calls server.
        view.reset();
        folder_->GetConnectable()->Disconnect(connection_);
        server.reset();
        // The document outlives this body as a member, so it is told to let go of the folder,
        // which the fixture may release as soon as the harness is gone.
        doc.SetFolder(nullptr);
    }

    std::unique_ptr<twk::TwkViewServer> server;
    twk::CTwkDoc doc;
    std::unique_ptr<TwkDetailView> view;

private:
    twk::TwkXFolder* folder_;
    // Kept so that the destructor can cut the relay. The connected lambda captures this harness
    // and must not be called after it.
    libqz::qzSignal::Handle connection_ = nullptr;
};

// The harness over a fake folder whose items the test adds.
class DetailViewTest : public CoreFixture {
protected:
    // The base set-up has to run first: the harness starts a view at once, and that view picks its
    // column set from the map written there.
    void SetUp() override
    {
        CoreFixture::SetUp();
        folder = twk_test::FakeFolder::Make(u"fake:view");
        harness = std::make_unique<ViewHarness>(folder);
        server = harness->server.get();
        view = harness->view.get();
    }
    void TearDown() override
    {
        // The order matters: the harness borrows the folder, so it goes first, then the folder
        // gives up its reference, then the items lose theirs. The core is detached last, since a
        // view can still read settings and themes while it is being destroyed.
        harness.reset();
        folder->Release();
        for (DetailItem* item : owned) item->Release();
        CoreFixture::TearDown();
    }
    // Adds the items as an enumeration does and waits until the view shows all of them.
    void Enumerate(const std::vector<DetailItem*>& items)
    {
        server->OnFolderEvent(twk::cEventFolderBeginEnum, nullptr);
        for (DetailItem* item : items) folder->AddItem(item);
        server->OnFolderEvent(twk::cEventFolderEndEnum, nullptr);
        // The total is the folder's own count and not items.size(), so a second call on a folder
        // that already holds items still waits for every row.
        const size_t total = folder->GetItemCount();
        // Server and view are both checked because they fill at different times: the server may
        // hold all items before the view has reloaded its ids. A timeout here ends only this
        // helper; the test is marked as failed, but its body goes on.
        ASSERT_TRUE(twk_test::PumpUntil(
            [&] { return !server->HasPendingItem() && view->ItemIds().size() == total && server->GetItemCount() == total; },
            30s));
    }
    // The numbers are padded to four digits and the sizes grow with them, so sorting by name and
    // by size gives the same order: 30 items run from item0000 with 1000 to item0029 with 1029.
    // Every item is also put into owned, which releases it in TearDown.
    std::vector<DetailItem*> Items(int n, const char16_t* prefix = u"item")
    {
        std::vector<DetailItem*> items;
        for (int i = 0; i < n; ++i) {
            items.push_back(DetailItem::Make(libqz::qzFormat(u"%s%04d", prefix, i), 1000 + i));
            owned.push_back(items.back());
        }
        return items;
    }
    // Column 0 is File.Name in each of the column sets the tests use, so the first column's text
    // is the item's name.
    std::u16string NameAt(int row) { return view->GetDispText(row, 0); }
    QImage Grab()
    {
        // repaint draws at once instead of queueing an update, so the picture shows the present
        // state without running the event loop. Tests index the image with visualRect coordinates,
        // which fits at a device pixel ratio of 1.
        view->viewport()->repaint();
        return view->viewport()->grab().toImage();
    }
    // Counts the pixels of exactly this colour. The area is clipped to the image first, so a row
    // partly outside the viewport is read only where it exists and an area fully outside gives 0.
    // Blended pixels at the edges of letters do not match, which is why callers compare with a low
    // threshold and not with an exact figure.
    static int Count(const QImage& image, const QRect& area, COLORREF color)
    {
        int n = 0;
        for (int y = std::max(0, area.y()); y < std::min(image.height(), area.y() + area.height()); ++y)
            for (int x = std::max(0, area.x()); x < std::min(image.width(), area.x() + area.width()); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The comparison binds tighter than the addition, so each matching pixel adds 1
                // and any other adds 0.
                n += Rgb(c.red(), c.green(), c.blue()) == color;
            }
        return n;
    }

    twk_test::FakeFolder* folder = nullptr;
    std::unique_ptr<ViewHarness> harness;
    // This pointer and the one below are shortcuts into the harness and own nothing. They dangle
    // once the harness drops its objects, so a test that destroys the view early sets view to null
    // itself.
    twk::TwkViewServer* server = nullptr;
    TwkDetailView* view = nullptr;
    // One reference for each item, in order of creation. The drag test relies on that order when
    // it takes owned[0] as item0000.
    std::vector<DetailItem*> owned;
};

// The set is chosen by the text before the colon of the address. A scheme without a map entry
// gives an empty name, and the second half shows what loading that empty name does: the view keeps
// the two columns it already had.
TEST_F(CoreFixture, ColumnSetsByScheme)
{
    EXPECT_EQ(TwkDetailView::GetColulmnSetNameByAddress(u"fake:x"), u"basic");
    EXPECT_EQ(TwkDetailView::GetColulmnSetNameByAddress(u"fs:/tmp"), u"wide");
    EXPECT_EQ(TwkDetailView::GetColulmnSetNameByAddress(u"FS:/tmp"), u"");  // exact, case-sensitive
    EXPECT_EQ(TwkDetailView::GetColulmnSetNameByAddress(u"ftp://host/"), u"");

    TwkDetailView view;
    view.LoadColumnSet(u"basic");
    EXPECT_EQ(Keys(view), (std::vector<std::u16string>{u"File.Name", u"File.Size"}));
    // An unknown set is logged and the columns stay.
    view.LoadColumnSet(u"");
    EXPECT_EQ(Keys(view).size(), 2u);
    // Guards the next line, because back() has no defined result on an empty vector.
    ASSERT_FALSE(log.empty());
    // The brackets hold the requested set name, which is empty here. The text is compared letter
    // by letter, so rewording the message in the view has to be followed by a change here.
    EXPECT_EQ(log.back(), u"error:log:TwkDetailView.LoadColumnSet: [] column set is not exists.");
}

TEST_F(CoreFixture, ColumnWidthsAreRestoredAndSavedByColumn)
{
    struct Case {
        const char16_t* saved;
        std::vector<int> widths;  // of File.Name, File.LastWriteTime, File.Size
    };
    // Unknown.Key has no provider and no column: the widths after it stay with their own columns.
    const Case cases[] = {
        {u"", {100, 100, 100}},
        {u"250,80,60", {250, 80, 60}},
        {u"0,abc,-1", {100, 100, 100}},
        {u"7", {7, 100, 100}},
        {u"12x, 90", {12, 90, 100}},
    };
    // A part is used when it starts with a positive number: "12x" reads as 12 and " 90" as 90. For
    // "0", "abc", "-1" and for parts that are not there the column keeps its plain width of 100,
    // so "7" gives 7, 100, 100.
    for (const Case& c : cases) {
        twk::util::SetConfigString(u"twk.detail.view.columnset.width.wide", c.saved);
        // Each case needs a view of its own. A view that already shows the set ignores another
        // request for it and would keep the widths of the case before.
        TwkDetailView view;
        view.LoadColumnSet(u"wide");
        ASSERT_EQ(Keys(view), (std::vector<std::u16string>{u"File.Name", u"File.LastWriteTime", u"File.Size"}));
        std::vector<int> widths;
        for (int i = 0; i < 3; ++i) widths.push_back(view.header()->sectionSize(i));
        EXPECT_EQ(widths, c.widths) << platform::Utf16ToUtf8(c.saved);
    }

    TwkDetailView view;
    view.LoadColumnSet(u"wide");
    view.header()->resizeSection(1, 140);
    view.LoadColumnSet(u"wide");  // the current set: nothing, not even saving
    // The setting still holds the text of the last loop case. Had the second load saved anything,
    // it would read "12,140,100" by now.
    EXPECT_EQ(twk::util::GetConfigString(u"twk.detail.view.columnset.width.wide", u""), u"12x, 90");
    view.LoadColumnSet(u"basic");  // leaving the set saves its widths
    // Widths are written as plain numbers in column order, so the loose text "12x, 90" comes back
    // clean: 12 as read, 140 from the resize, and 100 for the size column that had no part of its
    // own.
    EXPECT_EQ(twk::util::GetConfigString(u"twk.detail.view.columnset.width.wide", u""), u"12,140,100");
    view.header()->resizeSection(0, 33);
    // Closing the view is the second way widths get saved, and it writes under the set that is
    // loaded now. The size column was not touched, so its 100 is saved along with the 33.
    view.Send(twk::TwkMsgCloseView, 0, 0);
    EXPECT_EQ(twk::util::GetConfigString(u"twk.detail.view.columnset.width.basic", u""), u"33,100");

    // With the setting at 0, both ways of saving are tried, the close message and the change to
    // another set. The 44 must not reach the settings through either, so the old "33,100" stays.
    twk::util::SetConfigInt(u"twk.detail.view.save_column_width", 0);
    view.header()->resizeSection(0, 44);
    view.Send(twk::TwkMsgCloseView, 0, 0);
    view.LoadColumnSet(u"wide");
    EXPECT_EQ(twk::util::GetConfigString(u"twk.detail.view.columnset.width.basic", u""), u"33,100");
}

TEST_F(CoreFixture, HeaderMenuLoadsASetOrRunsTheManageDialog)
{
    TwkDetailView view;
    view.LoadColumnSet(u"basic");
    std::vector<QString> offered;
    int choose = 1;  // position among the actions
    // The runner takes the place of opening the menu, which would wait for a user. It notes the
    // entries and hands back the action to be treated as chosen; since choose is captured by
    // reference, the test can pick another entry for the second round.
    platform::ui::SetMenuRunner([&](QMenu& menu, const QPoint&) -> QAction* {
        offered.clear();
        for (QAction* a : menu.actions()) offered.push_back(a->isSeparator() ? QStringLiteral("-") : a->text());
        return menu.actions().at(choose);
    });
    view.ShowColumnSetMenu(QPoint(0, 0));
    EXPECT_EQ(offered, (std::vector<QString>{"basic", "wide", "-", "編集..."}));
    EXPECT_EQ(view.ColumnSetName(), u"wide");

    int managed = 0;
    TwkDetailView::SetManageColumnSetsRunner([&](QWidget*) { ++managed; });
    // The separator is an action too and takes position 2, so the entry that runs the manage
    // dialog is at 3.
    choose = 3;
    view.ShowColumnSetMenu(QPoint(0, 0));
    EXPECT_EQ(managed, 1);
    // Running the dialog alone loads nothing: the set chosen before stays.
    EXPECT_EQ(view.ColumnSetName(), u"wide");
}

TEST_F(DetailViewTest, HeaderClicksSortAndTheArrowFollowsTheServer)
{
    Enumerate(Items(30));
    ASSERT_EQ(view->ColumnSetName(), u"basic");
    QHeaderView* head = view->header();
    struct Step {
        int section;
        Qt::SortOrder order;
        const char16_t* first;
    };
    // A click on the sorted column turns the direction, a click on another column starts
    // ascending. Both keys rank these items alike, so item0000 leads every ascending step and
    // item0029 every descending one, whichever column was clicked.
    const Step steps[] = {
        {1, Qt::AscendingOrder, u"item0000"},
        {1, Qt::DescendingOrder, u"item0029"},
        {1, Qt::AscendingOrder, u"item0000"},
        {0, Qt::AscendingOrder, u"item0000"},
        {0, Qt::DescendingOrder, u"item0029"},
    };
    for (const Step& s : steps) {
        // The click goes to the header's viewport, which is what receives its mouse events. Twenty
        // pixels into the section keeps clear of the border, where a press would begin a resize.
        Click(head->viewport(), QPoint(head->sectionViewportPosition(s.section) + 20, head->height() / 2));
        // The arrow and the server's sort state are checked straight after the click, without
        // running the event loop. Only the new row order is allowed to take time, hence the wait
        // at the end of the step.
        EXPECT_EQ(head->sortIndicatorSection(), s.section);
        EXPECT_EQ(head->sortIndicatorOrder(), s.order);
        EXPECT_EQ(server->GetSortKey(), s.section == 1 ? u"File.Size" : u"File.Name");
        EXPECT_EQ(server->IsAscending(), s.order == Qt::AscendingOrder);
        ASSERT_TRUE(twk_test::PumpUntil([&] { return NameAt(0) == s.first; }, 20s)) << platform::Utf16ToUtf8(s.first);
    }
    // A sort started elsewhere moves the arrow (616); a key without a column takes it away.
    server->SortItems(u"File.Size", false);
    // There is no pumping in between: the arrow has to have moved by the time SortItems returns.
    EXPECT_EQ(head->sortIndicatorSection(), 1);
    EXPECT_EQ(head->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(view->SortColumn(), 1);
    server->SortItems(u"File.LastWriteTime", true);
    // The basic set has no column for the write time. The list is then sorted by something it does
    // not show, and both the view and its header answer -1 for no column.
    EXPECT_EQ(view->SortColumn(), -1);
    EXPECT_EQ(head->sortIndicatorSection(), -1);
}

TEST_F(DetailViewTest, PendingValueShowsTheWaitingSignUntilItsUpdate)
{
    std::vector<DetailItem*> items = Items(3);
    DetailItem* slow = DetailItem::Make(u"item0001x", 0, true);
    owned.push_back(slow);
    // Inserted between item0001 and item0002, where its name belongs in text order as well.
    items.insert(items.begin() + 2, slow);
    Enumerate(items);
    // The row is looked up by item id, so the test does not depend on where the sort put the item.
    const int row = static_cast<int>(std::find(view->ItemIds().begin(), view->ItemIds().end(), slow->GetItemId()) -
                                     view->ItemIds().begin());
    // Four items fill rows 0 to 3. If the id were missing, the search would end at 4, and this
    // stops the test before it asks for a row that is not there.
    ASSERT_LT(row, 4);
    EXPECT_EQ(view->GetDispText(row, 1), u"\u2026");
    EXPECT_EQ(view->GetDispText(row, 0), u"item0001x");
    const QRect sizeCell = view->visualRect(view->ListModel().index(row, 1));
    QImage image = Grab();
    // The sign is recognised by its own colour inside the size cell. The same cell of a row whose
    // size is known must have no pixel of that colour, so the colour cannot come from the ordinary
    // drawing of the column.
    EXPECT_GT(Count(image, sizeCell, twk::kWaitingSignColor), 30);
    EXPECT_EQ(Count(image, view->visualRect(view->ListModel().index(row == 0 ? 1 : 0, 1)), twk::kWaitingSignColor), 0);

    slow->SetSize(77);
    // The value's arrival reaches the view as 610 through the folder and the server.
    folder->RaiseFolderEvent(twk::cEventFolderUpdateItem, slow->GetItemId());
    // This waits for the painted cell and not just for the text, since the repaint can come later
    // than the value. Each turn takes a new picture, and the condition holds once no pixel of the
    // sign is left.
    ASSERT_TRUE(twk_test::PumpUntil([&] {
        return Count(view->viewport()->grab().toImage(), sizeCell, twk::kWaitingSignColor) == 0;
    },
                                    10s));
    EXPECT_EQ(view->GetDispText(row, 1), u"77");
}

TEST_F(DetailViewTest, DriveRowsDrawTheCapacityBarFromTheLookup)
{
    std::vector<DetailItem*> items = Items(2);
    libqz::qzValue value;
    value.SetBool(true);
    // These two values make the row a drive: the flag turns the bar on, and File.ParseName is the
    // path that the space lookup will be asked for.
    items[1]->SetInfo(u"File.IsDrive", value);
    value.SetWideString(u"/mnt/disk");
    items[1]->SetInfo(u"File.ParseName", value);
    Enumerate(items);
    twk::TwkThemeEntry bar;
    bar.name = u"bar.size.view.detail";
    bar.fore = Rgb(0, 0, 250);
    bar.back = Rgb(250, 0, 0);
    sys.themes->SetEntry(bar);
    // A white row background keeps both bar colours out of the rest of the cell, so each blue or
    // red pixel counted there belongs to the bar.
    Theme(u"item.view", Rgb(255, 255, 255));
    std::vector<std::u16string> asked;
    bool known = true;
    // 500 of 1000 splits the bar in the middle, so both its colours cover enough pixels to be
    // counted. The numbers are filled in even when known is false, which makes the last part of
    // the test show that the return value decides, not the numbers.
    view->SetDriveSpaceLookup([&](const std::u16string& path, uint64_t& total, uint64_t& free) {
        asked.push_back(path);
        total = 1000;
        free = 500;
        return known;
    });
    // There are just two rows, so if the drive is not in row 0 it is in row 1, and 1 - driveRow is
    // the plain file.
    const int driveRow = view->ItemIds()[0] == items[1]->GetItemId() ? 0 : 1;
    const QRect driveCell = view->visualRect(view->ListModel().index(driveRow, 1));
    const QRect fileCell = view->visualRect(view->ListModel().index(1 - driveRow, 1));
    QImage image = Grab();
    EXPECT_GT(Count(image, driveCell, Rgb(0, 0, 250)), 20);
    EXPECT_GT(Count(image, driveCell, Rgb(250, 0, 0)), 20);
    EXPECT_EQ(Count(image, fileCell, Rgb(0, 0, 250)), 0);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), u"/mnt/disk");

    known = false;  // figures not there (yet): the plain size text
    image = Grab();
    EXPECT_EQ(Count(image, driveCell, Rgb(250, 0, 0)), 0);
}

TEST_F(DetailViewTest, ReloadsKeepTheScrollPositionAndTheSelectedItems)
{
    Enumerate(Items(300));
    view->verticalScrollBar()->setValue(120);
    // The value is read back because the scroll bar clamps to its range. What has to survive the
    // reloads is the position really reached, not the 120 asked for.
    const int scrolled = view->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    // A storm of creations reloads once per turn and keeps the position.
    std::vector<DetailItem*> more = Items(200, u"more");
    server->OnFolderEvent(twk::cEventFolderBeginEnum, nullptr);
    for (DetailItem* item : more) folder->AddItem(item);
    server->OnFolderEvent(twk::cEventFolderEndEnum, nullptr);
    ASSERT_TRUE(twk_test::PumpUntil([&] { return view->ItemIds().size() == 500 && !server->HasPendingItem(); }, 30s));
    EXPECT_EQ(view->verticalScrollBar()->value(), scrolled);

    // Select rows 3-5 and 10, delete the items of rows 4 and 0: the others stay selected.
    auto* sel = view->selectionModel();
    // This is a reference to the view's own list, which changes with each reload. The ids to keep
    // and to delete are therefore copied out before anything is removed.
    const auto& ids = view->ItemIds();
    const uint32_t keep[] = {ids[3], ids[5], ids[10]};
    const uint32_t gone[] = {ids[4], ids[0]};
    sel->select(QItemSelection(view->ListModel().index(3, 0), view->ListModel().index(5, 1)),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    sel->select(view->ListModel().index(10, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The count is by rows and not by cells: rows 3, 4, 5 and 10 make 4, although the first
    // selection spans two columns.
    EXPECT_EQ(view->SelectionCount(), 4);
    // With rows 0 and 4 gone, the items of rows 3, 5 and 10 move up to 2, 3 and 8. The test
    // therefore compares item ids; the old row numbers would name other items.
    for (uint32_t id : gone) folder->RemoveItem(id);
    ASSERT_TRUE(twk_test::PumpUntil([&] { return view->ItemIds().size() == 498; }, 20s));
    std::vector<uint32_t> selected;
    for (const QModelIndex& index : sel->selectedRows()) selected.push_back(view->ItemIds()[index.row()]);
    std::sort(selected.begin(), selected.end());
    std::vector<uint32_t> expected(std::begin(keep), std::end(keep));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(selected, expected);
    EXPECT_EQ(view->SelectionCount(), 3);
    // A row above the visible part has gone, yet the bar's value is the same: what is kept is the
    // scroll position, not the item at the top.
    EXPECT_EQ(view->verticalScrollBar()->value(), scrolled);

    // 613 empties the list.
    view->OnViewEvent(twk::cEventViewClearItems, nullptr);
    EXPECT_EQ(view->ListModel().rowCount(), 0);
    EXPECT_TRUE(view->ItemIds().empty());
}

// A whole-folder update carries the selection over whatever happened meanwhile: after random
// selections, focus moves, flags set on items by others, removals, additions and direction changes,
// the rows selected are exactly those of the items selected before that are still shown, the
// focused item keeps the focus, and only the selected items that are no longer shown keep a flag.
TEST_F(DetailViewTest, WholeFolderUpdatesCarryTheSelectionOverRandomChanges)
{
    Enumerate(Items(400));
    // The seed is fixed and the standard defines this generator's sequence, so the random numbers
    // repeat in every run and a failing round can be run again.
    std::mt19937 random(612u);
    int added = 0;
    // Reads the flag from the item itself and not from the view. GetItemById hands out a reference
    // that has to be released; an unknown id or an item without the property counts as not
    // flagged.
    const auto flagOf = [&](uint32_t id) {
        int32_t flag = 0;
        twk::TwkXItem* item = folder->GetItemById(id);
        const bool set = item && item->GetProperty(u"Private.Select", flag) && flag == 1;
        if (item) item->Release();
        return set;
    };
    const auto settled = [&] { return server->GetPendingItemCount() == 0 && server->GetPendingSortItemCount() == 0; };
    for (int round = 0; round < 40; ++round) {
        // Adds the round number to each failure message below, because the assertions themselves
        // are the same in all 40 rounds.
        SCOPED_TRACE(round);
        // Additions and direction changes, which the shown list takes in its own order.
        if (random() % 3 == 0) {
            // The letter runs from a to z and then starts over, so the first addition is newa0000
            // to newa0002. Names may repeat after 26 additions, which does no harm since all
            // checks go by item id.
            const std::u16string prefix = u"new" + std::u16string(1, static_cast<char16_t>(u'a' + added++ % 26));
            for (DetailItem* item : Items(3, prefix.c_str())) folder->AddItem(item);
        }
        if (random() % 4 == 0) server->SortItems(u"Name", !server->IsAscending());
        ASSERT_TRUE(twk_test::PumpUntil(settled, 20s));
        // The condition is never true, so this just runs the event loop for 5 ms and lets queued
        // reloads arrive now. One that came later could change the rows between taking the
        // baseline and checking it.
        twk_test::PumpUntil([] { return false; }, 5ms);
        // Rebuilding the list and then updating the view brings the two into step, so the ids
        // copied below are a dependable starting point for the round.
        server->BuildItems();
        view->OnViewEvent(twk::cEventViewUpdateFolder, nullptr);
        // A random selection and focus on what the view shows now.
        const std::vector<uint32_t> before = view->ItemIds();
        auto* sel = view->selectionModel();
        sel->clearSelection();
        for (int i = static_cast<int>(random() % 12); i > 0; --i) {
            const int row = static_cast<int>(random() % before.size());
            // A range covers 1 to 4 rows and is cut at the end of the list: with 400 rows, a start
            // at 398 and a draw of 3, min(402, 400) - 1 gives row 399. Ranges may overlap, which
            // is why the selected ids are gathered in a set.
            const int last = std::min<int>(row + 1 + static_cast<int>(random() % 4), static_cast<int>(before.size())) - 1;
            sel->select(QItemSelection(view->ListModel().index(row, 0), view->ListModel().index(last, 0)),
                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        const int focusRow = static_cast<int>(random() % before.size());
        const uint32_t focusId = before[focusRow];
        // NoUpdate moves the focus without touching the selection, so the focused row may or may
        // not be among the selected ones, and both cases come up.
        sel->setCurrentIndex(view->ListModel().index(focusRow, 0), QItemSelectionModel::NoUpdate);
        std::set<uint32_t> selected;
        for (const QModelIndex& index : sel->selectedRows()) selected.insert(before[index.row()]);
        // Flags that others left on items: the update clears them first.
        for (int i = 0; i < 5; ++i) {
            // No null check is needed: this test takes items only out of the server's list, so the
            // folder still knows every id in before.
            twk::TwkXItem* item = folder->GetItemById(before[random() % before.size()]);
            item->SetProperty(u"Private.Select", 1);
            item->Release();
        }
        // Items taken out of the shown list (selected or not; the folder keeps them), then the update
        // in the shown list's new order.
        for (int i = static_cast<int>(random() % 4); i > 0; --i) {
            const uint32_t id = before[random() % before.size()];
            // The focused item is spared because the check after the update needs it to be shown.
            // The same id may be drawn twice; the second removal then has nothing left to take
            // out.
            if (id != focusId) server->RemoveItem(id);
        }
        server->BuildItems();
        view->OnViewEvent(twk::cEventViewUpdateFolder, nullptr);

        const std::vector<uint32_t>& after = view->ItemIds();
        const std::set<uint32_t> shown(after.begin(), after.end());
        // Filled by walking the new rows from the top, so it is in ascending order already, while
        // the rows read from the selection model have to be sorted before the comparison.
        std::vector<int> expected;
        for (size_t row = 0; row < after.size(); ++row)
            if (selected.count(after[row])) expected.push_back(static_cast<int>(row));
        std::vector<int> rows;
        for (const QModelIndex& index : sel->selectedRows()) rows.push_back(index.row());
        std::sort(rows.begin(), rows.end());
        ASSERT_EQ(rows, expected);
        ASSERT_EQ(after[static_cast<size_t>(sel->currentIndex().row())], focusId);
        // The loop covers every item of the folder, including those no longer in the list. A
        // selected item that was taken out must still carry the flag; one that is selected and
        // shown must have lost it, and so must the unselected items that others had flagged.
        for (uint32_t i = 0; i < folder->GetItemCount(); ++i) {
            twk::TwkXItem* item = folder->GetItemByIndex(i);
            const uint32_t id = item->GetItemId();
            item->Release();
            ASSERT_EQ(flagOf(id), selected.count(id) != 0 && !shown.count(id)) << "item " << id;
        }
    }
}

TEST_F(DetailViewTest, SelectionCountingFollowsBulkCommandsAndClicks)
{
    Enumerate(Items(5));
    // Starts at -1, a value no report can carry, so a missing report is not mistaken for a count
    // of 0.
    int reported = -1;
    server->showSelectedCount = [&](uint32_t count) { reported = static_cast<int>(count); };
    view->SelectAllRows();
    EXPECT_EQ(view->SelectionCount(), 5);
    EXPECT_EQ(reported, 5);
    const QRect row2 = view->visualRect(view->ListModel().index(2, 0));
    // A plain click replaces the selection, so five rows become one. The Ctrl-click after it adds
    // a second row and leaves the first selected.
    Click(view->viewport(), row2.center());
    EXPECT_EQ(view->SelectionCount(), 1);
    EXPECT_EQ(reported, 1);
    Click(view->viewport(), view->visualRect(view->ListModel().index(4, 0)).center(), Qt::ControlModifier);
    EXPECT_EQ(view->SelectionCount(), 2);
    view->DeselectAllRows();
    EXPECT_EQ(view->SelectionCount(), 0);
}

TEST_F(DetailViewTest, HelperQueriesAreAnsweredFromTheList)
{
    Enumerate(Items(6));
    twk::TwkViewHelper& helper = view->Helper();
    // The helper asks by filling in its own fields and raising a code; the view writes the answer
    // into other fields before the call returns. The question has to be set before raise, and the
    // answer read before the next one.
    auto raise = [&](uint32_t code) { twk::RaiseLocked(helper.signal, code, nullptr); };
    const QRect row2 = view->visualRect(view->ListModel().index(2, 0));
    helper.hitX = row2.center().x();
    helper.hitY = row2.center().y();
    raise(twk::cEventViewHelperHitTest);
    EXPECT_EQ(helper.hitIndex, 2);
    // A point 40 pixels below the last of six rows still lies in the viewport but on no row, which
    // the view answers with -1.
    helper.hitY = view->visualRect(view->ListModel().index(5, 0)).bottom() + 40;
    raise(twk::cEventViewHelperHitTest);
    EXPECT_EQ(helper.hitIndex, -1);

    view->selectionModel()->select(view->ListModel().index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    helper.queryIndex = 1;
    raise(twk::cEventViewHelperQuerySelected);
    EXPECT_EQ(helper.queryIndexSelected, 1);
    helper.queryIndex = 0;
    raise(twk::cEventViewHelperQuerySelected);
    EXPECT_EQ(helper.queryIndexSelected, 0);

    // A list that took the keyboard focus makes its first row current on its own: start from none.
    view->selectionModel()->clearCurrentIndex();
    raise(twk::cEventViewHelperQueryFocus);
    EXPECT_EQ(helper.hasFocusItem, 0);
    view->selectionModel()->setCurrentIndex(view->ListModel().index(3, 0), QItemSelectionModel::NoUpdate);
    raise(twk::cEventViewHelperQueryFocus);
    EXPECT_EQ(helper.hasFocusItem, 1);
    // The answer names the item by id and not by row, so it keeps its meaning when the rows move.
    EXPECT_EQ(helper.focusItemId, view->ItemIds()[3]);

    helper.dropIndex = 4;
    raise(twk::cEventViewHelperDropHighlight);
    EXPECT_EQ(helper.dropItemId, view->ItemIds()[4]);

    // Keys go to the helper, which consumes them: the list itself never moves.
    platform::ui::KeyRouter::Install();
    view->activateWindow();
    view->setFocus();
    ASSERT_TRUE(twk_test::PumpUntil([&] { return view->hasFocus(); }, 5s));
    // A key press reaches a widget in these three stages, and all of them are sent. If the list
    // handled the key itself, the current row would go from 3 to 4.
    for (int type : {int(QEvent::ShortcutOverride), int(QEvent::KeyPress), int(QEvent::KeyRelease)}) {
        auto key = platform::SynthesizeKey(40, 0, type);  // down
        QApplication::sendEvent(view, key.get());
    }
    EXPECT_EQ(view->currentIndex().row(), 3);
}

TEST_F(DetailViewTest, SelectingARowReportsTheFocusedItemAfterTheDelay)
{
    Enumerate(Items(5));
    std::vector<std::u16string> reported;
    twk::TwkViewHelper::SetPaneBroadcaster([&](UINT message, LPARAM lParam) {
        if (message != twk::TwkMsgFocusItemChanged) return;
        // lParam is either 0 or the address of an item pointer, so it takes two steps to get at
        // the item. A report without an item is recorded as an empty key.
        twk::TwkXItem* item = lParam ? *reinterpret_cast<twk::TwkXItem**>(lParam) : nullptr;
        std::u16string key;
        if (item) item->GetCompareKey(key);
        reported.push_back(key);
    });
    Click(view->viewport(), view->visualRect(view->ListModel().index(2, 0)).center());
    // The click only starts the 500 ms timer, and nothing is reported yet. The test then calls the
    // timer handler directly instead of waiting; afterwards the interval is -1, so the timer runs
    // once for each change.
    EXPECT_EQ(view->TimerInterval(twk::TwkViewHelper::kFocusTimerId), 500);
    EXPECT_TRUE(reported.empty());
    view->OnTimer(twk::TwkViewHelper::kFocusTimerId);
    EXPECT_EQ(reported, std::vector<std::u16string>{NameAt(2)});
    EXPECT_EQ(view->TimerInterval(twk::TwkViewHelper::kFocusTimerId), -1);

    // This message reports the focused item again at once, without going through the delay.
    view->Send(twk::TwkMsgNotifyFocus, 0, 0);
    EXPECT_EQ(reported.size(), 2u);
    twk::TwkXItem* focused = nullptr;
    // The view writes the item into the variable whose address is passed and hands over a
    // reference, which is why the test releases it.
    view->Send(twk::TwkMsgGetFocusItem, 0, reinterpret_cast<LPARAM>(&focused));
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->GetItemId(), view->ItemIds()[2]);
    focused->Release();
    // The broadcaster is global and its lambda writes into a local of this test, so it has to be
    // removed before the test returns.
    twk::TwkViewHelper::SetPaneBroadcaster({});
}

TEST_F(DetailViewTest, DragScrollMovesOneLineAPeriodAndNeverAboveTheTop)
{
    Enumerate(Items(200));
    QScrollBar* bar = view->verticalScrollBar();
    const QPoint top(50, 2);
    EXPECT_EQ(view->DragScrollStep(top, 1000), 0u);  // already at the first row
    const QPoint bottom(50, view->viewport()->height() - 5);
    EXPECT_EQ(view->DragScrollStep(bottom, 1000), 0u);  // the first tick is only recorded
    // More than 100 ticks must have passed since the recorded one: from 1000 on, 1050 and 1100 do
    // nothing and 1101 scrolls. That step becomes the new mark, so 1150 is too early again and
    // 1202 scrolls.
    EXPECT_EQ(view->DragScrollStep(bottom, 1050), 0u);
    EXPECT_EQ(view->DragScrollStep(bottom, 1100), 0u);
    EXPECT_EQ(view->DragScrollStep(bottom, 1101), TwkDetailView::kDropEffectScroll);
    EXPECT_EQ(bar->value(), 1);
    EXPECT_EQ(view->DragScrollStep(bottom, 1150), 0u);
    EXPECT_EQ(view->DragScrollStep(bottom, 1202), TwkDetailView::kDropEffectScroll);
    EXPECT_EQ(bar->value(), 2);
    uint32_t now = 1300;
    // Five steps of 101 ticks are more than the two lines there are to climb. The surplus ones
    // check that the bar stays at 0.
    for (int i = 0; i < 5; ++i, now += 101) view->DragScrollStep(top, now);
    EXPECT_EQ(bar->value(), 0);
    // The middle of the viewport belongs to no scrolling edge, so nothing moves although the
    // waiting time is long over.
    EXPECT_EQ(view->DragScrollStep(QPoint(50, view->viewport()->height() / 2), now + 500), 0u);
}

// Drag events reach the helper: the background of a folder that takes drops shows the copy
// effect for files from another volume, an item that refuses drops shows none, and the drop
// asks with the three-entry menu and starts the chosen job into the tab's folder.
TEST_F(DetailViewTest, DragEventsGoThroughTheHelper)
{
    libqz::qzValue on;
    on.SetBool(true);
    for (const char16_t* cap : {u"CanCopyTo", u"CanMoveTo", u"CanCreateItem"}) folder->SetFolderInfo(cap, on);
    libqz::qzValue target;
    target.SetWideString(u"/home/u/target");
    folder->SetFolderInfo(u"NameForParse", target);
    // This item stands for the folder itself. Its Private.DropAcceptable is what lets the
    // background take a drop; the listed items have no such value and refuse.
    DetailItem* own = DetailItem::Make(u"own", 0);
    own->SetInfo(u"Private.DropAcceptable", on);
    folder->SetFolderItem(own);
    own->Release();
    // In this table /srv/a.txt lies on the volume mounted at / and the target /home/u/target on
    // the one at /home. Source and target are thus on different volumes, which makes copy the
    // effect without a modifier key.
    twk::TwkViewHelper::SetDriveTableSource([] {
        return std::vector<platform::shell::Drive>{{"/", "ext4", "/dev/sda1", platform::shell::DRIVE_FIXED},
                                                   {"/home", "ext4", "/dev/sda2", platform::shell::DRIVE_FIXED}};
    });
    std::vector<twk::TwkFileOperationRequest> launched;
    twk::TwkViewHelper::SetFileOperationLauncher([&](const twk::TwkFileOperationRequest& request) {
        launched.push_back(request);
        return true;
    });
    std::vector<QString> menu;
    platform::ui::SetMenuRunner([&](QMenu& m, const QPoint&) -> QAction* {
        for (QAction* action : m.actions()) menu.push_back(action->text());
        // Picks the second entry, the move. value() returns a null action when the index is out of
        // range, which reads as a dismissed menu.
        return m.actions().value(1);
    });
    Enumerate(Items(3));

    // The drag events below keep only a pointer to this object, so it has to outlive them all.
    QMimeData data;
    data.setData("text/uri-list", "file:///srv/a.txt\r\n");
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    // Three rows do not reach down to this point near the bottom edge, so it lies on free
    // background.
    const QPointF background(50, view->viewport()->height() - 5);
    QDragEnterEvent enter(background.toPoint(), offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent overBackground(background.toPoint(), offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &overBackground);
    EXPECT_TRUE(overBackground.isAccepted());
    EXPECT_EQ(overBackground.dropAction(), Qt::CopyAction);
    EXPECT_EQ(view->Helper().dropOnFolder, 1u);
    QDragMoveEvent withCtrl(background.toPoint(), offered, &data, Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(view->viewport(), &withCtrl);
    // Ctrl turns the copy into a move here, and the source offers moves, so the event is accepted
    // with that action.
    EXPECT_EQ(withCtrl.dropAction(), Qt::MoveAction);
    // A source that allows only copies shows nothing where the helper would move.
    QDragMoveEvent copyOnly(background.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(view->viewport(), &copyOnly);
    EXPECT_FALSE(copyOnly.isAccepted());

    const QPoint firstRow = view->visualRect(view->ListModel().index(0, 0)).center();
    QDragMoveEvent overItem(firstRow, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &overItem);
    EXPECT_FALSE(overItem.isAccepted());  // the items here take no drops
    EXPECT_EQ(view->Helper().dropIndex, 0);

    // The last move left the helper pointing at row 0, which refuses drops. A drop uses the place
    // of the last move, so the pointer goes back to the background first.
    QDragMoveEvent back(background.toPoint(), offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &back);
    QDropEvent drop(background, offered, &data, Qt::LeftButton, Qt::NoModifier);
    drop.setDropAction(Qt::CopyAction);
    QApplication::sendEvent(view->viewport(), &drop);
    EXPECT_EQ(menu, (std::vector<QString>{QStringLiteral(u"ここにコピー"), QStringLiteral(u"ここに移動"),
                                          QStringLiteral(u"ここにショートカット作成")}));
    ASSERT_EQ(launched.size(), 1u);
    // The drop event itself says copy, but the user picked the second menu entry, and that choice
    // decides the job.
    EXPECT_EQ(launched[0].kind, twk::TwkFileOperationKind::Move);
    EXPECT_EQ(launched[0].target, folder);
    EXPECT_EQ(launched[0].sources, std::vector<std::u16string>{u"fs:/srv/a.txt"});
    // The drop ends the drag, so the helper's state is back at its start and the next drag begins
    // fresh.
    EXPECT_EQ(view->Helper().dragEntered, 0u);
    EXPECT_EQ(view->Helper().dropOnFolder, 0u);

    // Dragging a row runs the helper's drag with that row's item, marked as the view's own.
    libqz::qzValue address;
    address.SetWideString(u"fake:view/item0000");
    owned[0]->SetInfo(u"Private.Address", address);
    // Only copying is allowed for this item. That is why the drag below offers copy and nothing
    // else.
    owned[0]->SetInfo(u"Private.CanCopy", on);
    std::vector<std::string> dragged;
    uint32_t ownDuringDrag = 0;
    Qt::DropActions allowed;
    // Replaces the loop that a real drag would run until the button is released. The payload and
    // the own-drag mark are read in here because they belong to the running drag; the mark is back
    // to 0 after it.
    platform::ui::SetDragRunner([&](QDrag& drag, Qt::DropActions actions, Qt::DropAction) {
        dragged.push_back(drag.mimeData()->data("application/x-tarnwick-dropitems").toStdString());
        ownDuringDrag = view->Helper().ownDrag;
        allowed = actions;
        return Qt::IgnoreAction;
    });
    // The first move of (2, 2) stays under Qt's start distance and must not begin a drag; the
    // second, at (60, 60), goes well past it. The payload list then has exactly one entry.
    Mouse(view->viewport(), QEvent::MouseButtonPress, firstRow, {});
    Mouse(view->viewport(), QEvent::MouseMove, firstRow + QPoint(2, 2), {});
    Mouse(view->viewport(), QEvent::MouseMove, firstRow + QPoint(60, 60), {});
    Mouse(view->viewport(), QEvent::MouseButtonRelease, firstRow + QPoint(60, 60), {});
    platform::ui::SetDragRunner({});
    ASSERT_EQ(dragged.size(), 1u);
    std::vector<std::u16string> addresses;
    EXPECT_TRUE(platform::clipboard::ReadDropItemsBlock(dragged[0], addresses));
    EXPECT_EQ(addresses, std::vector<std::u16string>{u"fake:view/item0000"});
    EXPECT_EQ(ownDuringDrag, 1u);
    EXPECT_EQ(allowed, Qt::CopyAction);
    EXPECT_EQ(view->Helper().ownDrag, 0u);

    // A right-button drag is one too; dropped back on the view's background it asks.
    uint32_t rightDuringDrag = 0;
    menu.clear();
    launched.clear();
    platform::ui::SetDragRunner([&](QDrag& drag, Qt::DropActions, Qt::DropAction) {
        rightDuringDrag = view->Helper().rightDrag;
        // The runner drops the data on the same view while the drag is still running, so the
        // helper sees its own drag come back. It must still show the menu and start the chosen
        // job.
        view->Helper().OnDrop(drag.mimeData(), 1, QPoint(), 0);
        return Qt::CopyAction;
    });
    // Mouse sends left-button events only, so this builds the right-button ones. A move names no
    // button as its cause but lists the right one as held, as Qt does for real input.
    const auto right = [&](QEvent::Type type, const QPoint& at) {
        QMouseEvent event(type, QPointF(at), view->viewport()->mapToGlobal(QPointF(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::RightButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
    };
    right(QEvent::MouseButtonPress, firstRow);
    right(QEvent::MouseMove, firstRow + QPoint(40, 40));
    right(QEvent::MouseButtonRelease, firstRow + QPoint(40, 40));
    platform::ui::SetDragRunner({});
    EXPECT_EQ(rightDuringDrag, 1u);
    EXPECT_EQ(view->Helper().rightDrag, 0u);
    EXPECT_EQ(menu.size(), 3u);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].kind, twk::TwkFileOperationKind::Move);
    // The source is the item's own address with the fake scheme, not a file URL as in the drop
    // from outside.
    EXPECT_EQ(launched[0].sources, std::vector<std::u16string>{u"fake:view/item0000"});

    // The folder's own item and both global hooks are taken back. The launcher writes into a local
    // of this test and must not be called after it.
    folder->SetFolderItem(nullptr);
    twk::TwkViewHelper::SetDriveTableSource({});
    twk::TwkViewHelper::SetFileOperationLauncher({});
}

// The real view with a theme like the shipped one (a white base, no row-state entries): the
// selection made by clicks, Shift-clicks and Ctrl-clicks, select-all, the focused row and the drop
// row are seen in the painted pixels.
TEST_F(DetailViewTest, SelectionFocusAndDropRowAreDrawn)
{
    twk::TwkThemeEntry base;
    base.name = u"base";
    base.back = Rgb(255, 255, 255);
    sys.themes->SetEntry(base);
    // The view existed before this theme entry, so it is told to read the theme again.
    view->Send(twk::TwkMsgUpdateTheme, 0, 0);
    Enumerate(Items(6));
    // Highlight is taken below from the active colour group, which applies while the window is
    // active. Without the wait for focus, the rows could be painted in the inactive colour and no
    // pixel would match.
    view->activateWindow();
    view->setFocus();
    ASSERT_TRUE(twk_test::PumpUntil([&] { return view->hasFocus(); }, 5s));
    const QColor hq = view->palette().color(QPalette::Active, QPalette::Highlight);
    const COLORREF highlight = Rgb(hq.red(), hq.green(), hq.blue());
    const auto rowRect = [&](int row) {
        const QRect r = view->visualRect(view->ListModel().index(row, 0));
        // visualRect covers one cell only, so the width is taken from the header to span all
        // columns.
        return QRect(0, r.y(), view->header()->length(), r.height());
    };
    // The rows whose middle lies in the highlight.
    const auto highlighted = [&] {
        const QImage image = Grab();
        std::vector<int> rows;
        for (int row = 0; row < 6; ++row) {
            const QRect r = rowRect(row);
            // The inset of 2 pixels leaves out the frame that a focused row has in the same
            // colour. More than half of what remains must be highlight and not all of it, because
            // the text covers part of the row.
            if (Count(image, r.adjusted(2, 2, -2, -2), highlight) > r.width() * r.height() / 2) rows.push_back(row);
        }
        return rows;
    };
    EXPECT_EQ(highlighted(), std::vector<int>{});
    Click(view->viewport(), rowRect(1).center());
    // Shift extends from the row clicked last, so 1 and 3 select the row between them as well. The
    // Ctrl-click that follows adds row 5 and keeps the others.
    Click(view->viewport(), rowRect(3).center(), Qt::ShiftModifier);
    EXPECT_EQ(highlighted(), (std::vector<int>{1, 2, 3}));
    Click(view->viewport(), rowRect(5).center(), Qt::ControlModifier);
    EXPECT_EQ(highlighted(), (std::vector<int>{1, 2, 3, 5}));
    view->SelectAllRows();
    EXPECT_EQ(highlighted(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    view->DeselectAllRows();
    EXPECT_EQ(highlighted(), std::vector<int>{});

    // The focused row is framed in the highlight; the others are not.
    view->selectionModel()->setCurrentIndex(view->ListModel().index(4, 0), QItemSelectionModel::NoUpdate);
    QImage image = Grab();
    for (int row = 0; row < 6; ++row) {
        const QRect r = rowRect(row);
        // Only the top pixel line of each row is looked at, where the frame runs. The result is
        // compared with row == 4, so the test demands the frame on that row and its absence on the
        // other five.
        EXPECT_EQ(Count(image, QRect(r.x(), r.y(), r.width(), 1), highlight) > r.width() / 2, row == 4) << row;
    }

    // A drag over a row marks it as the drop row.
    QMimeData data;
    data.setData("text/uri-list", "file:///srv/a.txt\r\n");
    const QPoint overRow = rowRect(2).center();
    QDragEnterEvent enter(overRow, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    QDragMoveEvent move(overRow, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    ASSERT_EQ(view->Helper().dropIndex, 2);
    image = Grab();
    // Row 0 is neither selected nor focused, nor under the drag, so it gives the plain background
    // to compare with.
    const QColor plain = image.pixelColor(rowRect(0).center());
    const QColor dropRow = image.pixelColor(rowRect(2).center());
    EXPECT_NE(dropRow, plain);
    EXPECT_GT(Count(image, QRect(0, rowRect(2).y(), rowRect(2).width(), 1), highlight), rowRect(2).width() / 2);
    QDragLeaveEvent leave;
    // When the drag leaves without a drop, the mark has to go, and row 2 must look like row 0 did.
    QApplication::sendEvent(view->viewport(), &leave);
    EXPECT_EQ(Grab().pixelColor(rowRect(2).center()), plain);
}

// Dropping on the list's background asks with a menu; while it is open the list shows its own
// background marked as the drop target, never a black one.
TEST_F(DetailViewTest, BackgroundStaysLightWhileTheDropMenuIsOpen)
{
    twk::TwkThemeEntry base;
    base.name = u"base";
    base.back = Rgb(255, 255, 255);
    sys.themes->SetEntry(base);
    view->Send(twk::TwkMsgUpdateTheme, 0, 0);
    libqz::qzValue on;
    on.SetBool(true);
    for (const char16_t* cap : {u"CanCopyTo", u"CanMoveTo", u"CanCreateItem"}) folder->SetFolderInfo(cap, on);
    libqz::qzValue target;
    target.SetWideString(u"/home/u/target");
    folder->SetFolderInfo(u"NameForParse", target);
    DetailItem* own = DetailItem::Make(u"own", 0);
    own->SetInfo(u"Private.DropAcceptable", on);
    folder->SetFolderItem(own);
    own->Release();
    Enumerate(Items(2));
    const QPoint background(50, view->viewport()->height() - 20);
    std::vector<QColor> seen;
    // The runner is called at the moment the menu would be open, so the picture it takes shows the
    // list in the middle of the drop. Returning no action stands for closing the menu without a
    // choice.
    platform::ui::SetMenuRunner([&](QMenu&, const QPoint&) -> QAction* {
        seen.push_back(Grab().pixelColor(background));
        return nullptr;
    });
    QMimeData data;
    data.setData("text/uri-list", "file:///srv/a.txt\r\n");
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(background, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    QDragMoveEvent move(background, offered, &data, Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(view->viewport(), &move);
    // Makes sure the helper really has the background as its target, without which the drop would
    // not show what is tested here.
    ASSERT_EQ(view->Helper().dropOnFolder, 1u);
    QDropEvent drop(QPointF(background), offered, &data, Qt::LeftButton, Qt::ShiftModifier);
    drop.setDropAction(Qt::CopyAction);
    QApplication::sendEvent(view->viewport(), &drop);
    platform::ui::SetMenuRunner({});
    folder->SetFolderItem(nullptr);
    ASSERT_EQ(seen.size(), 1u);
    // Lightness runs from 0 for black to 255 for white. Above 160 the tinted background still
    // counts as light, and the next check rules out that it was left plain white.
    EXPECT_GT(seen[0].lightness(), 160) << seen[0].name().toStdString();
    EXPECT_NE(seen[0], QColor(255, 255, 255)) << "the background is marked as the target";
    EXPECT_EQ(Grab().pixelColor(background), QColor(255, 255, 255)) << "and back to plain after the drop";
}

TEST_F(CoreFixture, RowHeightAndTheDropBackground)
{
    TwkDetailView view;
    // The height is the line height plus 4, but at least 24. Both forms meet at a line of 20: a
    // line of 17 gives 24, a line of 41 gives 45.
    EXPECT_EQ(view.RowHeight(), view.LineHeight() >= 20 ? view.LineHeight() + 4 : 24);
    twk::TwkFontItem big;
    big.name = u"item.view.detail";
    big.face = u"IPAGothic";
    big.point = 30;
    sys.fonts.Append(big);
    view.Send(twk::TwkMsgUpdateFonts, 0, 0);
    // A point size of 30 is meant to leave the minimum behind; this makes sure that the next check
    // tests the line height and not the fixed 24.
    ASSERT_GE(view.LineHeight(), 20);
    EXPECT_EQ(view.RowHeight(), view.LineHeight() + 4);

    const twk::TwkThemeServer* themes = sys.themes.get();
    // Without drop entries: the list's own background, tinted with the highlight as the target.
    Theme(u"base", Rgb(250, 250, 250));
    // A palette with a known highlight is passed in, so the tint does not depend on the colours of
    // the machine's style.
    QPalette palette;
    palette.setColor(QPalette::Active, QPalette::Highlight, QColor(0, 0, 200));
    EXPECT_EQ(TwkDetailView::DropBackgroundColor(themes, false, palette), Rgb(250, 250, 250));
    EXPECT_EQ(TwkDetailView::DropBackgroundColor(themes, true, palette), twk::DropTargetTint(Rgb(250, 250, 250), palette));
    EXPECT_NE(twk::DropTargetTint(Rgb(250, 250, 250), palette), Rgb(250, 250, 250));
    // From here on the entries are added from the most general to the most special. The earlier
    // ones stay in the theme, so each check shows that the new name is looked up before all those
    // already there.
    Theme(u"base.drop", Rgb(10, 20, 30));
    EXPECT_EQ(TwkDetailView::DropBackgroundColor(themes, true), Rgb(10, 20, 30));
    Theme(u"window.drop", Rgb(40, 50, 60));
    EXPECT_EQ(TwkDetailView::DropBackgroundColor(themes, true), Rgb(40, 50, 60));
    Theme(u"view.window.drop", Rgb(1, 2, 3));
    EXPECT_EQ(TwkDetailView::DropBackgroundColor(themes, true), Rgb(1, 2, 3));
    // The spelling of the theme files: "widow".
    Theme(u"detail.view.widow.drop", Rgb(7, 8, 9));
    // The regular spelling is added as well with a colour of its own. The result stays at 7, 8, 9,
    // so this entry does not override the other spelling.
    Theme(u"detail.view.window.drop", Rgb(99, 99, 99));
    EXPECT_EQ(TwkDetailView::DropBackgroundColor(themes, true), Rgb(7, 8, 9));
    Theme(u"window", Rgb(200, 200, 200));
    // Without a drop target the drop entries play no part. The window entry is used, and it comes
    // before base, which still holds 250.
    EXPECT_EQ(TwkDetailView::DropBackgroundColor(themes, false), Rgb(200, 200, 200));

    Theme(u"window.view.detail", Rgb(5, 6, 7));
    view.Send(twk::TwkMsgUpdateTheme, 0, 0);
    EXPECT_EQ(view.viewport()->palette().color(QPalette::Base), QColor(5, 6, 7));
}

// The harness over a real file-system folder in a directory of the test's own, listed by the
// folder's enumerator through the task manager.
class FsDetailViewTest : public CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        // The process id and the test's name are both part of the directory, so tests that run
        // side by side do not write into each other's files.
        root = std::filesystem::path(::testing::TempDir()) /
               ("detail-view-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a broken-off run with the same process id may have left; stray files would
        // upset the entry counts the tests wait for.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        manager.Start(0);
        twk::AttachTaskManager(&manager);
        // Opening an item goes to the test, never to the desktop.
        platform::shell::SetItemOpener([this](const std::string& target, const std::string&) {
            opened.push_back(target);
            return true;
        });
        // File-system items answer their listed values through the query-info server.
        sys.queryInfoServer.Init();
        twk::TwkQueryInfoServer::Install(&sys.queryInfoServer);
    }
    void TearDown() override
    {
        // The view goes before the folder, as in the fake fixture. The folder is closed while the
        // task manager still runs, because its enumerator works there, and the directory is
        // deleted only when nothing can be listing it. A test that stopped before Open has no
        // folder, hence the check.
        harness.reset();
        if (folder) {
            folder->Close();
            folder->Release();
        }
        platform::shell::SetItemOpener({});
        twk::TwkQueryInfoServer::Install(nullptr);
        manager.Term();
        twk::AttachTaskManager(nullptr);
        std::filesystem::remove_all(root);
        CoreFixture::TearDown();
    }
    void File(const std::filesystem::path& path, size_t size)
    {
        // The temporary stream is closed at the end of the statement, so the file has its full
        // size on disk when the function returns.
        std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    }
    // Opens the directory in a view and waits until every entry is a row.
    void Open(const std::filesystem::path& dir, size_t entries)
    {
        // The reference from Make stays in the member until TearDown. A test calls Open once; a
        // second call would overwrite that reference.
        folder = twk::TwkFsFolder::Make(u"fs:" + platform::Utf8ToUtf16(dir.string()));
        ASSERT_NE(folder, nullptr);
        harness = std::make_unique<ViewHarness>(folder);
        // Listing starts only after the harness has connected to the folder, so no item event goes
        // by unheard.
        folder->BeginEnumerate();
        // The server may hold every item and still be sorting, so the wait covers both queues as
        // well as the view's rows. The long limit is for the folder with 10,000 entries.
        ASSERT_TRUE(twk_test::PumpUntil(
            [&] {
                return harness->view->ItemIds().size() == entries && !harness->server->HasPendingItem() &&
                       harness->server->GetPendingSortItemCount() == 0;
            },
            180s));
    }
    void ClickHeader(int section)
    {
        QHeaderView* head = harness->view->header();
        Click(head->viewport(), QPoint(head->sectionViewportPosition(section) + 20, head->height() / 2));
    }

    std::filesystem::path root;
    twk::TwkTaskManager manager;
    twk::TwkFsFolder* folder = nullptr;
    std::vector<std::string> opened;  // what the opener was given
    std::unique_ptr<ViewHarness> harness;
};

TEST_F(FsDetailViewTest, TenThousandFilesShowInTheSetsColumnsAndSortByHeaderClicks)
{
    constexpr int kFiles = 10000;
    // These are 9,999 files, f10000 to f19998, and the one below makes 10,000. Five digits
    // throughout make text order the same as number order. The sizes run from 1 to 50 and start
    // over, so no file here comes near 5000.
    for (int i = 0; i < kFiles - 1; ++i) File(root / ("f" + std::to_string(10000 + i)), 1 + i % 50);
    // By name this file sorts before all that begin with f, and by size it is the largest. It
    // therefore has to lead both the ascending name order and the descending size order.
    File(root / "big", 5000);
    // -1 stands for no saved width, so the name column is fitted to its texts; 250 belongs to the
    // write time; the size column has no part at all.
    twk::util::SetConfigString(u"twk.detail.view.columnset.width.wide", u"-1,250");
    Theme(u"item.view", Rgb(255, 255, 255));  // black text on white rows
    Open(root, kFiles);
    TwkDetailView& view = *harness->view;
    ASSERT_EQ(view.ColumnSetName(), u"wide");
    ASSERT_EQ(Keys(view), (std::vector<std::u16string>{u"File.Name", u"File.LastWriteTime", u"File.Size"}));
    // No saved width for the names: fitted to them; the saved one is kept.
    const int nameWidth = QFontMetrics(view.RowFont()).horizontalAdvance(QString::fromStdU16String(view.GetDispText(0, 0)));
    // The column must hold the name plus 30 pixels, the same 8 + 22 that the next test counts for
    // column 0. The upper limit makes sure that the width really follows the text.
    EXPECT_GE(view.header()->sectionSize(0), nameWidth + 30);
    EXPECT_LT(view.header()->sectionSize(0), nameWidth + 80);
    EXPECT_EQ(view.header()->sectionSize(1), 250);
    EXPECT_EQ(view.ListModel().rowCount(), kFiles);

    ClickHeader(0);
    ASSERT_TRUE(twk_test::PumpUntil([&] { return view.GetDispText(0, 0) == u"big"; }, 60s));
    EXPECT_EQ(view.GetDispText(1, 0), u"f10000");
    ClickHeader(2);
    // About 200 files have the size 1 and any of them may come first, so the size is checked and
    // not the name.
    ASSERT_TRUE(twk_test::PumpUntil([&] { return view.GetDispText(0, 2) == u"1"; }, 60s));
    ClickHeader(2);
    ASSERT_TRUE(twk_test::PumpUntil([&] { return view.GetDispText(0, 0) == u"big"; }, 60s));
    EXPECT_EQ(view.GetDispText(0, 2), u"5,000");
    EXPECT_EQ(view.header()->sortIndicatorSection(), 2);
    EXPECT_EQ(view.header()->sortIndicatorOrder(), Qt::DescendingOrder);

    // The rows on the screen are drawn: the first row holds more than its background.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
    view.viewport()->repaint();
    const QImage image = view.viewport()->grab().toImage();
    // After scrolling, the top row is no longer row 0, so it is found from a point near the
    // viewport's corner.
    const QRect row = view.visualRect(view.ListModel().index(view.indexAt(QPoint(5, 5)).row(), 0));
    const QColor base = image.pixelColor(row.x() + 60, row.y() + row.height() / 2 - 5);
    int other = 0;
    for (int x = row.x(); x < row.x() + 100; ++x)
        for (int y = row.y(); y < row.y() + row.height(); ++y) other += image.pixelColor(x, y) != base;
    EXPECT_GT(other, 20);
}

// A column without a saved width takes the width of its rows' texts (the dates and type names
// whole); a saved width wins, and a column the user sized keeps its width. Folders and files
// without an extension have the platform's type names.
TEST_F(FsDetailViewTest, ColumnsFitTheirContentUnlessAWidthWasSaved)
{
    // The program's item information providers answer the type names.
    twk::RegisterInfoProviders();
    ASSERT_TRUE(sys.InitItemInfoProviders());
    AddSet(u"typed", u"File.Name File.TypeName File.LastWriteTime File.Size");
    // Changes the fs entry of the map before Open, because the view picks its set when the harness
    // starts it.
    twk::util::SetConfigString(u"twk.detail.view.columnset.map.1.columnset", u"typed");
    // The zeros count as no saved width, so the first three columns are fitted to their content;
    // only the size column has a real width, 150.
    twk::util::SetConfigString(u"twk.detail.view.columnset.width.typed", u"0,0,0,150");
    std::filesystem::create_directory(root / "a folder");
    File(root / "notes", 20);
    File(root / "a-file-with-a-rather-long-name-for-its-column.txt", 3);
    Open(root, 3);
    TwkDetailView& view = *harness->view;
    ASSERT_EQ(Keys(view),
              (std::vector<std::u16string>{u"File.Name", u"File.TypeName", u"File.LastWriteTime", u"File.Size"}));
    const QFontMetrics metrics(view.RowFont());
    for (int c = 0; c < 3; ++c) {
        // What a column needs beside its text: 8 pixels, and 22 more in the first one. A text 200
        // wide thus calls for 230 in column 0 and for 208 in the others.
        const int inset = c == 0 ? 8 + 22 : 8;
        for (int row = 0; row < 3; ++row) {
            const QString text = QString::fromStdU16String(view.GetDispText(row, c));
            // An empty text would fit any column, and the width check would then say nothing.
            ASSERT_FALSE(text.isEmpty()) << c << "," << row;
            EXPECT_LE(metrics.horizontalAdvance(text) + inset, view.header()->sectionSize(c)) << text.toStdString();
        }
    }
    EXPECT_EQ(view.header()->sectionSize(3), 150);

    // The rows may come in any order, so the type is looked up by name. The fallback text cannot
    // equal a type name, so a missing row fails the comparison.
    const auto typeOf = [&](const std::u16string& name) {
        for (int row = 0; row < 3; ++row)
            if (view.GetDispText(row, 0) == name) return view.GetDispText(row, 1);
        return std::u16string(u"(no row)");
    };
    // Compared with what the platform gives for the type, not with fixed words, so the test holds
    // whatever wording the installed type database uses.
    EXPECT_EQ(typeOf(u"a folder"), platform::shell::MimeInfoForType("inode/directory").comment);
    EXPECT_EQ(typeOf(u"notes"), platform::shell::MimeInfoForType("text/plain").comment);

    // Sized by the user: kept through later reloads.
    view.header()->resizeSection(1, 40);
    File(root / "another-file-with-an-even-longer-name-than-the-type-column.bin", 1);
    view.ReloadIds();
    // ReloadIds does its work before it returns, so the width can be checked without running the
    // event loop.
    EXPECT_EQ(view.header()->sectionSize(1), 40);
}

TEST_F(FsDetailViewTest, SearchAndMaskFindRealFilesByName)
{
    for (const char* name : {"data.bin", "notes.txt", "photo.JPG", "readme.md"}) File(root / name, 3);
    Open(root, 4);
    TwkDetailView& view = *harness->view;
    twk_test::FakeCmdBars bars;
    view.SetCmdBarHost(&bars);
    auto rowOf = [&](const std::u16string& name) {
        for (int row = 0; row < view.ListModel().rowCount(); ++row)
            if (view.GetDispText(row, 0) == name) return row;
        return -1;
    };
    // Without this, a missing file would give -1, which is also the row of an invalid current
    // index, and the wait below would succeed without having found anything.
    ASSERT_GE(rowOf(u"readme.md"), 0);
    harness->server->commandMap.Invoke(u"qsearch");
    // The first flag makes the search ignore case, which is how README finds readme.md.
    bars.bar = {twk::TwkSearchBarValues::kQuick, true, false, false, u"README"};
    bars.Raise(twk::kCmdBarQuickSearch);
    // The names may still be coming; a search after they came finds the file.
    ASSERT_TRUE(twk_test::PumpUntil(
        [&] {
            // It is fine to raise this again and again: the search button starts at the first row
            // each time, whereas find next would walk on past the match.
            bars.Raise(twk::kCmdBarQuickSearch);
            return view.currentIndex().row() == rowOf(u"readme.md");
        },
        30s));
    EXPECT_EQ(bars.status, u"");

    harness->server->commandMap.Invoke(u"selection-mask");
    // The semicolon separates two masks, and case is ignored: *.TXT takes notes.txt and *.md takes
    // readme.md, while data.bin and photo.JPG stay unselected.
    bars.input.text = u"*.TXT;*.md";
    bars.Raise(twk::kCmdBarInputDone);
    std::vector<int> rows;
    for (const QModelIndex& index : view.selectionModel()->selectedRows()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    std::vector<int> expected = {rowOf(u"notes.txt"), rowOf(u"readme.md")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rows, expected);
    harness.reset();  // the view goes before the bars it is connected to
}

TEST_F(FsDetailViewTest, DoubleClickBelowTheLastRowBrowsesToTheParent)
{
    const std::filesystem::path child = root / "parent" / "child";
    std::filesystem::create_directories(child);
    for (const char* name : {"a", "b", "c"}) File(child / name, 3);
    Open(child, 3);
    TwkDetailView& view = *harness->view;
    const QRect first = view.visualRect(view.ListModel().index(0, 0));
    // First the opposite case: on a row, the double click opens the file and asks for no new
    // address.
    DoubleClick(view.viewport(), first.center());
    EXPECT_TRUE(harness->doc.GetController().GetPendingAddress().empty());
    ASSERT_EQ(opened.size(), 1u) << "a double click on a file opens it";
    EXPECT_EQ(std::filesystem::path(opened[0]).parent_path(), std::filesystem::canonical(child));
    const QRect last = view.visualRect(view.ListModel().index(2, 0));
    // Thirty pixels under the last of three rows is free background, where the double click means
    // going up one level.
    DoubleClick(view.viewport(), QPoint(20, last.y() + last.height() + 30));
    const std::u16string pending = harness->doc.GetController().GetPendingAddress();
    // The address must contain parent and not child, so it ends one level up. The directory of the
    // test also carries the test's name, but that has Parent with a capital letter and does not
    // satisfy this search.
    EXPECT_NE(pending.find(u"parent"), std::u16string::npos) << platform::Utf16ToUtf8(pending);
    EXPECT_EQ(pending.find(u"child"), std::u16string::npos) << platform::Utf16ToUtf8(pending);
}

// ---- Commands, search and the selection mask, through the tab's command map and the bars.

class DetailCommandTest : public DetailViewTest {
protected:
    void SetUp() override
    {
        DetailViewTest::SetUp();
        view->SetCmdBarHost(&bars);
    }
    // Commands go through the server's map, as they do in the program, so each call also checks
    // that the name is bound.
    void Run(const std::u16string& name) { server->commandMap.Invoke(name); }
    int Focus() const { return view->currentIndex().isValid() ? view->currentIndex().row() : -1; }
    // The selection model returns rows in the order of its ranges, so they are sorted to allow
    // comparison with a written list.
    std::vector<int> Selected() const
    {
        std::vector<int> rows;
        for (const QModelIndex& index : view->selectionModel()->selectedRows()) rows.push_back(index.row());
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // Adds to the present selection and clears nothing. A test that needs an exact selection
    // deselects all rows first.
    void Select(const std::vector<int>& rows)
    {
        for (int row : rows)
            view->selectionModel()->select(view->ListModel().index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    std::vector<DetailItem*> Named(std::initializer_list<const char16_t*> names)
    {
        std::vector<DetailItem*> items;
        for (const char16_t* name : names) {
            items.push_back(DetailItem::Make(name, 1));
            owned.push_back(items.back());
        }
        return items;
    }
    // The rows whose item carries "Private.Select" 1.
    std::vector<int> Flagged()
    {
        std::vector<int> rows;
        // Walks the server's list, whose order is that of the rows, so the indexes can be compared
        // with Selected(). Each item comes with a reference that has to be given back.
        for (uint32_t i = 0; i < server->GetItemCount(); ++i) {
            twk::TwkXItem* item = server->GetItem(i);
            int32_t flag = 0;
            if (item && item->GetProperty(u"Private.Select", flag) && flag == 1) rows.push_back(static_cast<int>(i));
            if (item) item->Release();
        }
        return rows;
    }

    // The view is connected to this object. TearDown destroys the harness while the fixture's
    // members still exist, so the view goes first.
    twk_test::FakeCmdBars bars;
};

TEST_F(DetailCommandTest, TheCommandNamesAreBoundWhileTheViewLivesAndGoWithIt)
{
    const std::vector<std::u16string> expected = {
        u"cut", u"copy", u"paste", u"refresh", u"create-item", u"create-items", u"create-directory",
        u"create-directories", u"delete-item", u"recycle-item", u"shred-item", u"rename-item", u"rename-items",
        u"duplicate-item", u"modify-item-attribute", u"modify-permission", u"touch", u"pack", u"unpack", u"copy-to",
        u"move-to", u"unpack-to", u"execute-item", u"tag", u"isearch", u"qsearch", u"search-next", u"select-item",
        u"unselect-item", u"select-all-items", u"unselect-all-items", u"toggle-item-selection", u"selection-mask",
        u"up", u"down", u"next-page", u"prev-page", u"goto-first", u"goto-last", u"selection-up", u"selection-down",
        u"queryinfo", u"dump-info", u"dump-prop"};
    ASSERT_EQ(TwkDetailView::CommandNames(), expected);
    ASSERT_EQ(expected.size(), 44u);
    for (const auto& name : expected) EXPECT_TRUE(server->commandMap.Find(name)) << platform::Utf16ToUtf8(name);
    // A name that belongs to the tab and not to a view. It is still bound at the end, when the
    // names of both views are gone.
    server->commandMap.Register(u"tab-own", [] {});

    Enumerate(Items(3));
    // A later view of the tab takes the names over; the earlier one going takes none of them away.
    auto later = std::make_unique<TwkDetailView>();
    later->SetDocument(&harness->doc);
    later->resize(600, 400);
    later->SetCmdBarHost(&bars);
    // The earlier view's search bar is still open when it goes.
    Run(u"qsearch");
    ASSERT_EQ(bars.receivers.size(), 1u);
    // From this call on the names run commands on the later view. The earlier one still exists and
    // still listens to the bar it opened.
    later->OnInitialUpdate();
    harness->view.reset();
    // The harness no longer has a view, so this shortcut would point at a destroyed object.
    view = nullptr;
    EXPECT_TRUE(bars.receivers.empty()) << "a view that goes leaves its bar's events";
    bars.bar = {twk::TwkSearchBarValues::kQuick, false, false, false, u"item"};
    // The bar holds a text that would match rows, so a receiver left behind by the destroyed view
    // would be called here and start a search.
    bars.Raise(twk::kCmdBarQuickSearch);
    for (const auto& name : expected) EXPECT_TRUE(server->commandMap.Find(name)) << platform::Utf16ToUtf8(name);
    Run(u"goto-last");
    EXPECT_EQ(later->currentIndex().row(), 2) << "the names reach the later view";

    later.reset();
    for (const auto& name : expected) EXPECT_FALSE(server->commandMap.Find(name)) << platform::Utf16ToUtf8(name);
    EXPECT_TRUE(server->commandMap.Find(u"tab-own")) << "only the view's own names go";
}

TEST_F(DetailCommandTest, FocusAndPageMovesStopAtTheEnds)
{
    // An empty list: nothing moves and nothing breaks.
    for (const char16_t* name : {u"up", u"down", u"next-page", u"prev-page", u"goto-first", u"goto-last",
                                 u"selection-up", u"selection-down", u"select-item", u"toggle-item-selection"})
        Run(name);
    EXPECT_EQ(Focus(), -1);

    Enumerate(Items(40));
    // A page is the number of whole rows that fit: a viewport 370 high with rows of 24 gives 15.
    const int page = view->viewport()->height() / view->visualRect(view->ListModel().index(0, 0)).height();
    // The step table needs these limits: a page must be longer than one row, so that prev-page
    // from row 1 stops at 0, and short enough that 1 + page stays well before row 39.
    ASSERT_GT(page, 2);
    ASSERT_LT(page, 20);
    struct Step {
        const char16_t* command;
        int focus;
    };
    // Each step starts where the one before it ended. next-page from 1 goes to 1 + page and back
    // to 1; a move that would pass row 0 or row 39 stops there.
    const Step steps[] = {
        {u"up", 0},  // without a focused row the first row takes it
        {u"up", 0},
        {u"down", 1},
        {u"next-page", 1 + page},
        {u"prev-page", 1},
        {u"prev-page", 0},
        {u"goto-last", 39},
        {u"down", 39},
        {u"prev-page", 39 - page},
        {u"next-page", 39},
        {u"goto-last", 39},
        {u"up", 38},
        {u"next-page", 39},
        {u"goto-first", 0},
    };
    for (const Step& step : steps) {
        Run(step.command);
        EXPECT_EQ(Focus(), step.focus) << platform::Utf16ToUtf8(step.command);
    }
    EXPECT_TRUE(Selected().empty()) << "moving the focus selects nothing";
    const QRect shown = view->viewport()->rect();
    Run(u"goto-last");
    EXPECT_TRUE(shown.intersects(view->visualRect(view->ListModel().index(39, 0)))) << "the focused row is scrolled into view";

    Run(u"goto-first");
    Run(u"selection-down");
    Run(u"selection-down");
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 2}));
    // The focus goes back to row 1 and all three rows stay selected. The toggle then takes row 1
    // out, unselect-item finds nothing more to do, and the second toggle puts the row back.
    Run(u"selection-up");
    EXPECT_EQ(Focus(), 1);
    Run(u"toggle-item-selection");
    Run(u"unselect-item");
    EXPECT_EQ(Selected(), (std::vector<int>{0, 2}));
    Run(u"toggle-item-selection");
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(view->SelectionCount(), 3);

    // Select-all and deselect-all count once, not per row.
    int reports = 0;
    server->showSelectedCount = [&](uint32_t) { ++reports; };
    Run(u"select-all-items");
    EXPECT_EQ(view->SelectionCount(), 40);
    EXPECT_EQ(reports, 1);
    Run(u"unselect-all-items");
    EXPECT_EQ(view->SelectionCount(), 0);
    EXPECT_EQ(reports, 2);
    EXPECT_TRUE(Selected().empty());
}

TEST_F(DetailCommandTest, SelectionFlagsGoToTheItemsAndBack)
{
    Enumerate(Items(5));
    view->CopySelectionToItems();
    EXPECT_TRUE(Flagged().empty()) << "no selection and no focus";
    // With no focused row, the first down takes row 0 and the second moves to row 1, the row that
    // gets flagged.
    Run(u"down");
    Run(u"down");
    view->CopySelectionToItems();
    EXPECT_EQ(Flagged(), (std::vector<int>{1})) << "the focused item stands in for an empty selection";
    view->Helper().ClearSelection();
    Select({0, 3});
    view->CopySelectionToItems();
    EXPECT_EQ(Flagged(), (std::vector<int>{0, 3})) << "a selection leaves the focused row out";

    // Back: the flags become the selection, and are taken off the items.
    view->Helper().ClearSelection();
    // Flags are set on the items directly, as code outside the view would do it, while the view's
    // own selection is empty.
    for (int row : {2, 4}) {
        twk::TwkXItem* item = server->GetItem(static_cast<uint32_t>(row));
        item->SetProperty(u"Private.Select", 1);
        item->Release();
    }
    view->CopySelectionFromItems();
    EXPECT_EQ(Selected(), (std::vector<int>{2, 4}));
    EXPECT_EQ(view->SelectionCount(), 2);
    EXPECT_TRUE(Flagged().empty());
}

TEST_F(DetailCommandTest, SearchWalk)
{
    Enumerate(Named({u"alpha.txt", u"alphabet.md", u"beta.txt", u"gamma.md", u"gamma.txt"}));
    ASSERT_EQ(NameAt(0), u"alpha.txt");
    ASSERT_EQ(NameAt(4), u"gamma.txt");
    using K = twk::TwkSearchBarValues;
    const std::u16string miss = TwkDetailView::kSearchMissText;
    EXPECT_EQ(miss, u"最後まで検索しましたが、見つかりませんでした");
    // The steps build on each other: focus, search and bar contents carry over from one to the
    // next, and an empty bar means the one before still holds. Moving or removing a step changes
    // what the following ones must expect.
    struct Step {
        const char* what;
        const char16_t* command;                     // run first when set
        std::optional<twk::TwkSearchBarValues> bar;  // what the bar holds from then on
        uint32_t event;
        int focus;
        std::u16string status;
    };
    // For alpha, rows 0 and 1 match: the search finds 0, then 1, then misses and keeps 1, and
    // after the miss starts again at 0. The incremental steps stay on a row as long as it matches:
    // gam and gamma both hold row 3, and only gamma.t moves to row 4.
    const Step steps[] = {
        {"quick search finds the first row", u"qsearch", K{K::kQuick, false, false, false, u"alpha"},
         twk::kCmdBarQuickSearch, 0, u""},
        {"find next moves on", nullptr, {}, twk::kCmdBarFindNext, 1, u""},
        {"a miss keeps the focus and tells", nullptr, {}, twk::kCmdBarFindNext, 1, miss},
        {"after a miss the next search starts at the first row", nullptr, {}, twk::kCmdBarFindNext, 0, u""},
        {"the search button starts at the top again", nullptr, {}, twk::kCmdBarQuickSearch, 0, u""},
        {"32775 searches as the search button", nullptr, K{K::kQuick, false, false, false, u"beta"}, 32775, 2, u""},
        {"incremental search", u"isearch", K{K::kIncremental, false, false, false, u"gam"},
         twk::kCmdBarIncrementalChanged, 3, u""},
        {"a further letter stays on the still-matching row", nullptr,
         K{K::kIncremental, false, false, false, u"gamma"}, twk::kCmdBarIncrementalChanged, 3, u""},
        {"find next in the incremental search tests the row again", nullptr, {}, twk::kCmdBarFindNext, 3, u""},
        {"the next letter moves to the next match", nullptr, K{K::kIncremental, false, false, false, u"gamma.t"},
         twk::kCmdBarIncrementalChanged, 4, u""},
        {"a regex that does not compile does nothing", nullptr, K{K::kIncremental, false, false, true, u"(("},
         twk::kCmdBarIncrementalChanged, 4, u""},
        {"no match in the incremental search", nullptr, K{K::kIncremental, false, false, false, u"zeta"},
         twk::kCmdBarIncrementalChanged, 4, miss},
        {"whole word ignoring case", u"qsearch", K{K::kQuick, true, true, false, u"MD"}, twk::kCmdBarQuickSearch, 1, u""},
        {"a regex moves on", nullptr, K{K::kQuick, false, false, true, u"^[bg].*\\.txt$"}, twk::kCmdBarQuickSearch, 2, u""},
        {"and on", nullptr, {}, twk::kCmdBarFindNext, 4, u""},
    };
    for (const Step& step : steps) {
        if (step.command) Run(step.command);
        if (step.bar) bars.bar = *step.bar;
        // A marker that no search writes. It tells a search that cleared the status from one that
        // did not touch it at all.
        bars.status = u"(untouched)";
        bars.Raise(step.event);
        EXPECT_EQ(Focus(), step.focus) << step.what;
        // The step that must leave the status alone is recognised by the words in its label, so
        // rewording that label changes what is tested.
        const bool noop = std::string(step.what).find("does nothing") != std::string::npos;
        EXPECT_EQ(bars.status, noop ? u"(untouched)" : step.status) << step.what;
    }
    EXPECT_TRUE(Selected().empty()) << "the search moves the focus only";
    // The last match was gamma.txt in row 4. The expression covers the whole name, so it starts at
    // offset 0 and is 9 characters long.
    EXPECT_EQ(view->Search().index, 4u);
    EXPECT_EQ(view->Search().matchOffset, 0u);
    EXPECT_EQ(view->Search().matchLength, 9u);

    // search-next goes on from the last match, not from the focus; closing the bar forgets the
    // search, and search-next does nothing then.
    Run(u"goto-first");
    // The search goes on after row 4, finds nothing more and leaves the focus on row 0. The next
    // call begins at the first row and reaches beta.txt in row 2, the first name that fits the
    // expression.
    Run(u"search-next");
    EXPECT_EQ(Focus(), 0);
    EXPECT_EQ(bars.status, miss);
    Run(u"search-next");
    EXPECT_EQ(Focus(), 2);
    // Once the search is forgotten, the next search-next has nothing to look for, and the focus
    // stays on row 2.
    bars.Close();
    EXPECT_TRUE(view->Search().text.empty());
    EXPECT_FALSE(view->Search().pattern);
    Run(u"search-next");
    EXPECT_EQ(Focus(), 2);
}

TEST_F(DetailCommandTest, SelectionMaskAddsMatchingRowsAndDeselectsNothing)
{
    Enumerate(Named({u"a.TXT", u"b.md", u"c.txt.bak", u"d", u"e.Md", u"f.txt"}));
    Run(u"selection-mask");
    EXPECT_TRUE(bars.input.shown);
    EXPECT_EQ(bars.label, u"mask");
    EXPECT_EQ(bars.input.tag, 0u);
    ASSERT_EQ(bars.receivers.size(), 1u);
    // The mask is added to the rows in before. The tag says which question an answer belongs to;
    // the mask question used 0, so the case with 7 must change nothing.
    struct Case {
        std::u16string mask;
        std::vector<int> before, after;
        uint32_t tag = 0;
    };
    // Case is ignored, and matching rows join the old ones: *.txt;*.md takes 0, 1, 4 and 5, and
    // row 2 stays only because it was selected before. *.* also takes d, which has no dot. In
    // "*.bak; f*" the space after the semicolon is not part of the mask. An empty mask or one that
    // matches nothing leaves the selection alone.
    const Case cases[] = {
        {u"*.txt;*.md", {2}, {0, 1, 2, 4, 5}},
        {u"*.*", {}, {0, 1, 2, 3, 4, 5}},
        {u"?.md", {3}, {1, 3, 4}},
        {u"*.bak; f*", {}, {2, 5}},
        {u"", {0}, {0}},
        {u"x*", {1}, {1}},
        {u"*.*", {}, {}, 7},  // the answer to another question
    };
    for (const Case& c : cases) {
        view->DeselectAllRows();
        Select(c.before);
        bars.input.text = c.mask;
        bars.input.tag = c.tag;
        bars.Raise(twk::kCmdBarInputDone);
        EXPECT_EQ(Selected(), c.after) << platform::Utf16ToUtf8(c.mask);
        EXPECT_EQ(view->SelectionCount(), static_cast<int>(c.after.size())) << platform::Utf16ToUtf8(c.mask);
    }
    // With a search bar shown instead, the event reads no mask.
    view->DeselectAllRows();
    bars.input.text = u"*.*";
    Run(u"qsearch");
    bars.Raise(twk::kCmdBarInputDone);
    EXPECT_TRUE(Selected().empty());
}

TEST_F(DetailCommandTest, FileCommandsStartTheirJobsWithTheSelectedAddresses)
{
    // The manager is a local, so it is stopped and detached at the end of the test, before it goes
    // out of scope.
    twk::TwkTaskManager manager;
    manager.Start(0);
    twk::AttachTaskManager(&manager);
    std::vector<twk::TwkFileOperationRequest> made;
    for (auto kind : {twk::TwkFileOperationKind::Touch, twk::TwkFileOperationKind::Unpack})
        twk::SetFileOperationJobFactory(kind, [&](const twk::TwkFileOperationRequest& request) {
            // The request is noted and no job is returned, so nothing is really touched or
            // unpacked.
            made.push_back(request);
            return nullptr;  // recorded only
        });
    Enumerate(Items(4));
    Run(u"touch");
    EXPECT_TRUE(made.empty()) << "no selection and no focus: nothing to touch";
    Select({1, 3});
    Run(u"touch");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].kind, twk::TwkFileOperationKind::Touch);
    // The order of the sources is not part of what is checked here, so a copy is sorted before the
    // comparison.
    std::vector<std::u16string> sources = made[0].sources;
    std::sort(sources.begin(), sources.end());
    EXPECT_EQ(sources, (std::vector<std::u16string>{u"fake:view/item0001", u"fake:view/item0003"}));
    // The flags of an earlier command do not linger into the next one.
    view->DeselectAllRows();
    // With no focus yet, this takes row 0. If the flags of rows 1 and 3 were still set, those
    // items would turn up in the next request.
    Run(u"down");
    Run(u"unpack");
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[1].sources, (std::vector<std::u16string>{u"fake:view/item0000"})) << "the focused item";
    EXPECT_EQ(made[1].target, folder) << "into the tab's own folder";

    for (auto kind : {twk::TwkFileOperationKind::Touch, twk::TwkFileOperationKind::Unpack})
        twk::SetFileOperationJobFactory(kind, {});
    manager.Term();
    twk::AttachTaskManager(nullptr);
}

TEST_F(DetailCommandTest, DiagnosticCommandsWriteTheFocusedItemToTheLog)
{
    Enumerate(Items(2));
    Run(u"dump-info");
    EXPECT_TRUE(log.empty()) << "no focused row";
    Run(u"down");
    Run(u"dump-info");
    const auto has = [&](const std::u16string& part) {
        return std::any_of(log.begin(), log.end(), [&](const std::u16string& line) { return line.find(part) != std::u16string::npos; });
    };
    EXPECT_TRUE(has(u"item0000"));
    // Cleared so that the File.Size looked for below can only come from the query and not from the
    // dump before it.
    log.clear();
    // Answers the question for the name of a value, which would otherwise wait for a user.
    platform::ui::SetTextAsker([](QWidget*, const QString&, const QString&, const QString&) -> std::optional<QString> {
        return QStringLiteral("File.Size");
    });
    Run(u"queryinfo");
    platform::ui::SetTextAsker({});
    EXPECT_TRUE(has(u"File.Size")) << "the query's trace";
}

TEST_F(DetailCommandTest, ItemCommandsAskThroughTheItemDialogs)
{
    Enumerate(Items(4));
    std::vector<std::pair<std::u16string, std::u16string>> asked;  // prompt, text
    // Notes what was asked and answers as if the user had cancelled, so no item is created or
    // renamed.
    platform::ui::SetTextAsker([&](QWidget*, const QString&, const QString& prompt, const QString& text) -> std::optional<QString> {
        asked.emplace_back(prompt.toStdU16String(), text.toStdU16String());
        return std::nullopt;
    });
    std::vector<std::vector<uint32_t>> batches;
    twk::TwkViewHelper::SetRenameItemsDialog(
        [&](QWidget*, const std::vector<uint32_t>& ids, twk::TwkXFolder*) { batches.push_back(ids); });
    int boxes = 0;
    // Captured by reference, so the test can change the user's answer from no to yes between two
    // commands.
    int answer = IDNO;
    platform::ui::SetMessageBoxRunner([&](QWidget*, const QString&, const QString&, UINT) {
        ++boxes;
        return answer;
    });

    struct Case {
        const char16_t* command;
        std::vector<int> selected;
        size_t batch;                 // ids handed to the batch rename, 0 for none
        std::u16string prompt, text;  // what the one-line dialog asked, empty for none
    };
    // rename-item asks for one name when one row is selected, with the present name filled in, and
    // hands over to the batch dialog when there are more. rename-items uses the batch dialog even
    // for a single row. With nothing selected and no focus, neither dialog opens.
    const Case cases[] = {
        {u"create-item", {}, 0, u"新規ファイルの名前を入力してください", u""},
        {u"create-directory", {}, 0, u"新規フォルダの名前を入力してください", u""},
        {u"rename-item", {2}, 0, u"名前の変更", u"item0002"},
        {u"rename-item", {0, 1, 3}, 3, u"", u""},  // three rows go to the batch rename
        {u"rename-items", {1}, 1, u"", u""},
        {u"rename-items", {}, 0, u"", u""},  // nothing selected, no focus
    };
    for (const Case& c : cases) {
        view->DeselectAllRows();
        Select(c.selected);
        asked.clear();
        batches.clear();
        Run(c.command);
        const std::string what = platform::Utf16ToUtf8(c.command) + " with " + std::to_string(c.selected.size());
        EXPECT_EQ(batches.size(), c.batch ? 1u : 0u) << what;
        if (c.batch && !batches.empty()) EXPECT_EQ(batches[0].size(), c.batch) << what;
        ASSERT_EQ(asked.size(), c.prompt.empty() ? 0u : 1u) << what;
        if (!asked.empty()) EXPECT_EQ(asked[0], std::pair(c.prompt, c.text)) << what;
    }

    // A delete the user cancels leaves the selection; one that goes ahead clears it.
    view->DeselectAllRows();
    Select({1, 2});
    Run(u"delete-item");
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 2}));
    // After the yes, the selection is gone from the view, and the flags that carried it to the
    // items are taken off as well.
    answer = IDYES;
    Run(u"recycle-item");
    EXPECT_EQ(boxes, 2);
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(view->SelectionCount(), 0);
    EXPECT_TRUE(Flagged().empty());

    // The tag dialog opens for the selection, or for the focused item alone.
    int tagDialogs = 0;
    twk::TwkViewHelper::SetTagDialog([&](QWidget*, const std::u16string&) -> std::optional<std::u16string> {
        ++tagDialogs;
        return std::nullopt;
    });
    Run(u"tag");
    EXPECT_EQ(tagDialogs, 0) << "nothing selected and no focus";
    // Focuses row 0 without selecting it; the focused item alone is enough for the dialog to open.
    Run(u"down");
    Run(u"tag");
    EXPECT_EQ(tagDialogs, 1);

    twk::TwkViewHelper::SetTagDialog({});
    platform::ui::SetTextAsker({});
    platform::ui::SetMessageBoxRunner({});
    twk::TwkViewHelper::SetRenameItemsDialog({});
}

TEST_F(DetailCommandTest, ClipboardCommandsCopyOrMoveByThePreferredDropEffect)
{
    std::vector<twk::TwkFileOperationRequest> launched;
    twk::TwkViewHelper::SetFileOperationLauncher([&](const twk::TwkFileOperationRequest& request) {
        launched.push_back(request);
        return true;
    });
    const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) /
                                       ("detail-paste-" + std::to_string(::getpid()) + ".txt");
    // The file really exists, so the address on the clipboard refers to something on disk.
    std::ofstream(file) << "x";
    struct Case {
        uint32_t effect;
        std::optional<twk::TwkFileOperationKind> kind;
    };
    // 1 stands for copy and 2 for move. 3 has both set and counts as copy, and 0 has neither, so
    // nothing is started.
    const Case cases[] = {
        {1, twk::TwkFileOperationKind::Copy},
        {2, twk::TwkFileOperationKind::Move},
        {3, twk::TwkFileOperationKind::Copy},  // copy wins
        {0, std::nullopt},
    };
    for (const Case& c : cases) {
        // setMimeData hands this object over to the clipboard, so the test must not delete it.
        auto* data = new QMimeData;
        data->setData(platform::clipboard::kUriListMimeType, QByteArray::fromStdString("file://" + file.string() + "\r\n"));
        // The effect is a four-byte number with its lowest byte first. The values here go no
        // higher than 3, so the first byte holds all of it.
        const char effect[4] = {static_cast<char>(c.effect), 0, 0, 0};
        data->setData(platform::clipboard::kPreferredDropEffectMimeType, QByteArray(effect, 4));
        QGuiApplication::clipboard()->setMimeData(data);
        launched.clear();
        Run(u"paste");
        ASSERT_EQ(launched.size(), c.kind ? 1u : 0u) << c.effect;
        if (!c.kind) continue;
        EXPECT_EQ(launched[0].kind, *c.kind) << c.effect;
        EXPECT_EQ(launched[0].target, folder) << "into the tab's own folder";
        EXPECT_EQ(launched[0].sources.size(), 1u);
    }
    QGuiApplication::clipboard()->clear();
    Run(u"paste");
    // The list is still empty from the last case, whose effect 0 started nothing, so any entry
    // here would come from this paste.
    EXPECT_TRUE(launched.empty()) << "nothing on the clipboard";

    // Copy and cut put the selection on the clipboard with their effect.
    Enumerate(Items(3));
    // The items are given the right to be copied and moved before the commands run, since copy and
    // cut are both tried on them.
    for (DetailItem* item : owned) {
        libqz::qzValue yes;
        yes.SetBool(true);
        item->SetInfo(u"Private.CanCopy", yes);
        item->SetInfo(u"Private.CanMove", yes);
    }
    Select({0, 2});
    Run(u"copy");
    // These are the same numbers that paste reads above, so a paste after copy would copy and one
    // after cut would move.
    EXPECT_EQ(view->Helper().GetPreferredDropEffect(), 1u);
    Run(u"cut");
    EXPECT_EQ(view->Helper().GetPreferredDropEffect(), 2u);

    std::filesystem::remove(file);
    twk::TwkViewHelper::SetFileOperationLauncher({});
}

}  // namespace
