// The filter palette: its layout rules (with fixed label sizes), the mouse's selection states, the
// drag data, scrolling, the reload on a filter-store change, and the filter edit taking a drop.

#include "ui/filter/TwkSelectFilterWnd.h"

#include "core/base/TwkAppFolders.h"
#include "core/base/TwkCodes.h"
#include "platform/clipboard/formats.h"
#include "platform/ui/ui_seam.h"
#include "ui/filter/TwkFilterEdit.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using twk::TwkFilterItem;
using twk::TwkSelectFilterWnd;
using twk::TwkViewFilterItem;
using twk::TwkViewFilterItemList;
using twk::util::TwkFilterLayout;

// An item met by the band carries kBanded while the button is down and changes to kSelected on
// release, so an unfinished band can be told from a selection.
constexpr uint32_t kSelected = TwkViewFilterItem::kSelected;
constexpr uint32_t kBanded = TwkViewFilterItem::kBanded;

// Leaves the id at its default. Tests that need ids read them back after the filter was added to a
// store or a list.
TwkFilterItem Filter(std::u16string name, std::u16string query, std::u16string category)
{
    TwkFilterItem f;
    f.name = std::move(name);
    f.query = std::move(query);
    f.category = std::move(category);
    return f;
}

// ---- Layout

struct Size {
    // The label size the fake measurement reports. With single false the label counts as
    // multi-line and takes a line of its own.
    int w, h;
    bool single;
};

// Calls the static layout function directly with made-up label sizes, so neither a window nor a
// font decides the numbers.
TEST(SelectFilterLayoutTest, RowsGapsAndSectionHeights)
{
    // Client width 236: the items' area runs from x 18 to 218 (room 200); header 20, so the first row
    // of an expanded section starts at y 6 + 20 + 6 = 32.
    constexpr int kWidth = 236, kHeader = 20, kFirstRow = 32;
    struct Placed {
        std::u16string name;
        QRect rect;
    };
    // The first two cases stand on both sides of one limit. After an item of width 100 and a gap
    // of 6, the room left is 200 - 106 = 94. A width of 93 joins at x 18 + 106 = 124, while 94
    // wraps to y 32 + 20 + 6 = 58. Fitting thus means strictly smaller than the room.
    const struct {
        const char* what;
        std::vector<std::pair<std::u16string, Size>> items;
        // Rectangles in content coordinates. In the case with the multi-line item, "m" starts at
        // 32 + 20 = 52, right under the row, but "c" starts at 52 + 40 + 6 = 98: the gap is left
        // out above a multi-line item and kept below it.
        std::vector<Placed> expected;
        // Adds up the header, 6 above the first row, the rows with their gaps and 12 at the end.
        // The first case gives 20 + 6 + 20 + 12 = 58. A multi-line item keeps its gap of 6 even
        // when it comes last, so the last case ends with 6 + 12.
        int sectionHeight;
    } kCases[] = {
        {"an item smaller than the room left joins the row",
         {{u"a", {100, 20, true}}, {u"b", {93, 20, true}}},
         {{u"a", {18, kFirstRow, 100, 20}}, {u"b", {124, kFirstRow, 93, 20}}},
         kHeader + 6 + 20 + 12},
        {"an item exactly as wide as the room left starts the next row",
         {{u"a", {100, 20, true}}, {u"b", {94, 20, true}}},
         {{u"a", {18, kFirstRow, 100, 20}}, {u"b", {18, kFirstRow + 26, 94, 20}}},
         kHeader + 6 + 20 + 6 + 20 + 12},
        {"a row is as high as its highest item",
         {{u"a", {50, 30, true}}, {u"b", {50, 20, true}}, {u"c", {150, 20, true}}},
         {{u"a", {18, kFirstRow, 50, 30}}, {u"b", {74, kFirstRow, 50, 20}}, {u"c", {18, kFirstRow + 36, 150, 20}}},
         kHeader + 6 + 30 + 6 + 20 + 12},
        {"a multi-line item comes right below a row, without the gap",
         {{u"a", {100, 20, true}}, {u"m", {200, 40, false}}, {u"c", {50, 20, true}}},
         {{u"a", {18, kFirstRow, 100, 20}}, {u"m", {18, kFirstRow + 20, 200, 40}}, {u"c", {18, kFirstRow + 66, 50, 20}}},
         kHeader + 6 + 20 + 40 + 6 + 20 + 12},
        {"a multi-line item first in its section",
         {{u"m", {200, 40, false}}},
         {{u"m", {18, kFirstRow, 200, 40}}},
         kHeader + 6 + 40 + 6 + 12},
    };
    for (const auto& c : kCases) {
        TwkViewFilterItemList list;
        std::map<std::u16string, Size> sizes;
        // Names must differ within a case, since both the sizes and the placed items are looked up
        // by name.
        for (const auto& [name, size] : c.items) {
            list.AddItem(Filter(name, u"q", u"cat"));
            sizes[name] = size;
        }
        // The section's name equals the category of the filters, which is what puts them into it.
        // The rectangle starts empty and is filled in by the layout.
        std::vector<TwkSelectFilterWnd::Section> sections{{u"cat", {}, true}};
        // The area passed in is the full width of the items' area for each item, not the room left
        // in the row. The measurement therefore returns x 18 even for an item that ends up at x
        // 124; moving it along the row is the layout's work.
        const auto measure = [&](const TwkFilterItem& item, const QRect& area) {
            EXPECT_EQ(area.x(), 18);
            EXPECT_EQ(area.width(), 200);
            const Size s = sizes.at(item.name);
            TwkFilterLayout layout;
            layout.rect = QRect(area.topLeft(), QSize(s.w, s.h));
            layout.singleLine = s.single;
            return layout;
        };
        const int content = TwkSelectFilterWnd::LayoutContent(sections, list, kWidth, kHeader, measure);
        for (const Placed& p : c.expected) {
            // Searches by name, so the test does not depend on the order in which the list keeps
            // its items.
            const auto it = std::find_if(list.Items().begin(), list.Items().end(),
                                         [&](const auto& item) { return item->name == p.name; });
            ASSERT_NE(it, list.Items().end());
            EXPECT_EQ((*it)->rect, p.rect) << c.what << " / " << QString::fromStdU16String(p.name).toStdString();
        }
        EXPECT_EQ(sections[0].rect, QRect(6, 6, kWidth - 12, c.sectionHeight)) << c.what;
        // The content ends where the last section ends: there is a margin of 6 at the top but none
        // below.
        EXPECT_EQ(content, 6 + c.sectionHeight) << c.what;
    }
}

// With no rows, an expanded section still takes the 6 above and the 12 below, so it is 17 + 18 =
// 35 high. The collapsed one follows at y 41 with its header alone, and the content ends at 58.
TEST(SelectFilterLayoutTest, EmptyExpandedAndCollapsedSections)
{
    constexpr int kHeader = 17;
    TwkViewFilterItemList list;
    list.AddItem(Filter(u"x", u"q", u"closed"));
    std::vector<TwkSelectFilterWnd::Section> sections{{u"empty", {}, true}, {u"closed", {}, false}};
    const auto measure = [](const TwkFilterItem&, const QRect& area) {
        TwkFilterLayout layout;
        layout.rect = QRect(area.topLeft(), QSize(10, 10));
        return layout;
    };
    // A leftover rectangle from an earlier layout. Without it the check below would pass even if
    // the layout never touched the items of collapsed sections.
    list.Items()[0]->rect = QRect(1, 1, 5, 5);
    const int content = TwkSelectFilterWnd::LayoutContent(sections, list, 300, kHeader, measure);
    EXPECT_EQ(sections[0].rect, QRect(6, 6, 288, kHeader + 18)) << "an empty expanded section";
    EXPECT_EQ(sections[1].rect, QRect(6, 6 + kHeader + 18, 288, kHeader)) << "a collapsed section";
    EXPECT_TRUE(list.Items()[0]->rect.isEmpty()) << "items of collapsed sections are never hit";
    EXPECT_EQ(content, 6 + kHeader + 18 + kHeader);
}

// ---- A palette over a store of its own

class SelectFilterWndTest : public ::testing::Test {
protected:
    // The order counts: the store must be set before the items are loaded, the window needs its
    // size before the layout, and expanding comes last because loading leaves the sections
    // collapsed. Without it the items would have empty rectangles and Centre would give no usable
    // point.
    void SetUp() override
    {
        // Indexes 0 and 1 belong to the first section, 2 and 3 to the second; the tests use these
        // numbers.
        store_.Add(Filter(u"画像", u"type = image", u"種類"));
        store_.Add(Filter(u"動画", u"type = video", u"種類"));
        store_.Add(Filter(u"大", u"size > 100", u"大きさ"));
        store_.Add(Filter(u"小", u"size < 10", u"大きさ"));
        palette_ = std::make_unique<TwkSelectFilterWnd>();
        palette_->SetStore(&store_);
        palette_->LoadItems();
        palette_->resize(300, 400);
        palette_->show();
        QApplication::processEvents();
        palette_->OnMenuCommand(TwkSelectFilterWnd::kMenuExpandAll);
    }
    // The tests' runners refer to their own locals, so they must be gone before another test can
    // call them.
    void TearDown() override
    {
        platform::ui::SetDragRunner({});
        platform::ui::SetMenuRunner({});
    }
    // Item rectangles are in content coordinates while the mouse handlers take points in the
    // viewport, hence the scroll offset is taken off.
    QPoint Centre(int index) const
    {
        return palette_->List().Items()[static_cast<size_t>(index)]->rect.center() - QPoint(0, palette_->ScrollOffset());
    }
    // Masks out other bits, such as those that may follow the mouse, so the comparisons see the
    // selection alone.
    std::vector<uint32_t> Flags() const
    {
        std::vector<uint32_t> flags;
        for (const auto& item : palette_->List().Items()) flags.push_back(item->flags & (kSelected | kBanded));
        return flags;
    }
    // A point right of every item in the first section's first row.
    QPoint Empty() const { return QPoint(290, Centre(0).y()); }

    // Declared before the palette, which holds a pointer to it: members are destroyed in reverse
    // order, so the palette goes first.
    twk::TwkFilterItemServer store_{twk::TwkAppFolders{}};
    std::unique_ptr<TwkSelectFilterWnd> palette_;
};

TEST_F(SelectFilterWndTest, LoadsTheStoresFiltersIntoSectionsByFirstAppearance)
{
    ASSERT_EQ(palette_->List().Items().size(), 4u);
    ASSERT_EQ(palette_->Sections().size(), 2u);
    EXPECT_EQ(palette_->Sections()[0].name, u"種類");
    EXPECT_EQ(palette_->Sections()[1].name, u"大きさ");
    // Holds because the fixture expanded the sections; the second half of the test shows the
    // opposite after a rebuild.
    for (const auto& item : palette_->List().Items()) EXPECT_FALSE(item->rect.isEmpty());
    // Every rebuild collapses every section.
    palette_->Refresh();
    for (const auto& section : palette_->Sections()) EXPECT_FALSE(section.expanded);
    for (const auto& item : palette_->List().Items()) EXPECT_TRUE(item->rect.isEmpty());
}

TEST_F(SelectFilterWndTest, TheMouseSelectsByClickAndBandAndKeepsAMultiSelectionForTheDrag)
{
    // A band from empty space over the two items of the first section: provisional, then final.
    const QPoint start = Empty() - QPoint(0, 12);
    // The press on empty space clears the selection and remembers the point, but it does not start
    // a band yet.
    palette_->OnLButtonDown(0, start);
    EXPECT_FALSE(palette_->HasSelection());
    palette_->OnMouseMove(0, start + QPoint(-5, 2));  // the band begins
    ASSERT_TRUE(palette_->IsBanding());
    // The band now reaches from x 290 to the middle of item 0 and so crosses item 1 on the way.
    // Item 0 is covered in part, which is enough: the band takes what it touches.
    palette_->OnMouseMove(0, QPoint(Centre(0).x(), Centre(0).y() + 1));
    EXPECT_EQ(Flags(), (std::vector<uint32_t>{kBanded, kBanded, 0, 0})) << "met by the band while drawn";
    palette_->OnLButtonUp(0, QPoint(Centre(0).x(), Centre(0).y() + 1));
    EXPECT_EQ(Flags(), (std::vector<uint32_t>{kSelected, kSelected, 0, 0})) << "selected when the band ends";
    EXPECT_TRUE(palette_->HasSelection());

    // Ctrl changes nothing at button down.
    palette_->OnLButtonDown(TwkSelectFilterWnd::kMkControl, Centre(2));
    EXPECT_EQ(Flags(), (std::vector<uint32_t>{kSelected, kSelected, 0, 0}));
    // The release with Ctrl must not reduce the selection either, although the point lies on an
    // unselected item.
    palette_->OnLButtonUp(TwkSelectFilterWnd::kMkControl, Centre(2));
    EXPECT_EQ(Flags(), (std::vector<uint32_t>{kSelected, kSelected, 0, 0}));

    // A press on a selected item keeps the selection; the release leaves that item alone.
    palette_->OnLButtonDown(0, Centre(1));
    EXPECT_EQ(Flags(), (std::vector<uint32_t>{kSelected, kSelected, 0, 0}));
    // The press may have been the start of a drag of both items, so reducing the selection has to
    // wait for the release. Without a drag, item 1 remains and item 0 is dropped.
    palette_->OnLButtonUp(0, Centre(1));
    EXPECT_EQ(Flags(), (std::vector<uint32_t>{0, kSelected, 0, 0}));

    // A press on an unselected item selects it alone; one on empty space selects nothing.
    palette_->OnLButtonDown(0, Centre(3));
    EXPECT_EQ(Flags(), (std::vector<uint32_t>{0, 0, 0, kSelected}));
    palette_->OnLButtonUp(0, Centre(3));
    palette_->OnLButtonDown(0, Empty());
    // The selection is already gone at the press, before any release.
    EXPECT_EQ(Flags(), (std::vector<uint32_t>{0, 0, 0, 0}));
    EXPECT_FALSE(palette_->HasSelection());
    palette_->OnLButtonUp(0, Empty());
}

TEST_F(SelectFilterWndTest, ADragCarriesTheSelectedIdsInListOrderWithTheirQueriesAndClearsEveryFlag)
{
    // Select items 3 and 1 (list order 1, 3) by a band over the second column, then drag item 3.
    palette_->List().Items()[1]->flags = kSelected;
    palette_->List().Items()[3]->flags = kSelected;
    QByteArray block;
    QString text;
    int drags = 0;
    // Runs in place of the real drag loop. The block and the text are copied out here, because the
    // mime data belongs to the drag and must not be used after it.
    platform::ui::SetDragRunner([&](QDrag& drag, Qt::DropActions supported, Qt::DropAction) {
        ++drags;
        EXPECT_EQ(supported, Qt::CopyAction);
        block = drag.mimeData()->data(QString::fromLatin1(platform::clipboard::kFilterItemsMimeType));
        text = drag.mimeData()->text();
        EXPECT_FALSE(drag.pixmap().isNull());
        return Qt::CopyAction;
    });
    // Item 3 is already selected, so the press keeps item 1 in the selection as well. The move of
    // three pixels then starts a drag, not a band.
    palette_->OnLButtonDown(0, Centre(3));
    palette_->OnMouseMove(0, Centre(3) + QPoint(3, 0));
    ASSERT_EQ(drags, 1);
    const auto ids = TwkViewFilterItemList::ReadDragData(block);
    ASSERT_TRUE(ids);
    // The drag was started on item 3, yet item 1 comes first: list order counts, not the item
    // under the mouse.
    EXPECT_EQ(*ids, (std::vector<int32_t>{palette_->List().Items()[1]->id, palette_->List().Items()[3]->id}));
    // Four bytes for the number of ids and four for each of the two ids: 4 + 2 * 4 = 12.
    EXPECT_EQ(block.size(), 12);
    EXPECT_EQ(text, QStringLiteral("type = video size < 10"));
    // Compares the whole flag word, so a bit that Flags() would mask out must be gone too.
    for (const auto& item : palette_->List().Items()) EXPECT_EQ(item->flags, 0u);
    EXPECT_EQ(palette_->HoverIndex(), -1);
    EXPECT_FALSE(palette_->HasSelection());
}

TEST_F(SelectFilterWndTest, AFilterStoreChangeReloadsTheItems)
{
    store_.Clear();
    store_.Add(Filter(u"新", u"name = x", u"別"));
    // Sends the message by hand, as the palette would get it from the core after a change of the
    // filters.
    palette_->Send(twk::TwkMsgUpdateFilters, 0, 0);
    ASSERT_EQ(palette_->List().Items().size(), 1u);
    // The item must carry the store's id, since a drop looks filters up in the store by that id.
    EXPECT_EQ(palette_->List().Items()[0]->id, store_.Items()[0]->id);
    ASSERT_EQ(palette_->Sections().size(), 1u);
    EXPECT_EQ(palette_->Sections()[0].name, u"別");
}

TEST(SelectFilterScrollTest, PagesWheelAndSectionJumpsStayWithinTheContent)
{
    twk::TwkFilterItemServer store{twk::TwkAppFolders{}};
    // One filter per category gives 24 sections, so section i holds filter i and the content is
    // much higher than the window.
    for (int i = 0; i < 24; ++i) {
        const std::u16string n = QString::number(i).toStdU16String();
        store.Add(Filter(u"filter " + n, u"q" + n, u"section " + n));
    }
    TwkSelectFilterWnd palette;
    palette.SetStore(&store);
    palette.LoadItems();
    palette.resize(200, 150);
    palette.show();
    QApplication::processEvents();
    palette.OnMenuCommand(TwkSelectFilterWnd::kMenuExpandAll);
    const int client = palette.viewport()->height();
    // The largest offset: the last part of the content then ends exactly at the bottom of the
    // viewport.
    const int max = palette.ContentHeight() - client;
    // The checks need several pages, so that stops at the ends can be told from jumps into the
    // middle.
    ASSERT_GT(max, 3 * client);

    // Page down near the end stops at the last page; page up near the top at 0.
    while (palette.ScrollOffset() < max - client) palette.OnScrollAction(QAbstractSlider::SliderPageStepAdd);
    // At most one viewport height is left after the loop. Two more pages therefore run past the
    // end, where the offset has to stay at max.
    palette.OnScrollAction(QAbstractSlider::SliderPageStepAdd);
    palette.OnScrollAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(palette.ScrollOffset(), max);
    palette.OnScrollAction(QAbstractSlider::SliderToMinimum);
    palette.OnScrollAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(palette.ScrollOffset(), palette.HeaderHeight());
    // The offset is one header height here, less than a page, so an unlimited step would make it
    // negative.
    palette.OnScrollAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(palette.ScrollOffset(), 0);

    // A wheel notch moves twice the header height; upwards it stops at 0.
    palette.OnWheel(-120);
    EXPECT_EQ(palette.ScrollOffset(), 2 * palette.HeaderHeight());
    // Three notches would go back six header heights from an offset of two, so the result has to
    // be cut at 0.
    palette.OnWheel(3 * 120);
    EXPECT_EQ(palette.ScrollOffset(), 0);

    // The menu's jump: a visible section changes nothing, one below comes to the top (at most to
    // the last page), one above too.
    const auto top = [&](int i) { return palette.Sections()[static_cast<size_t>(i)].rect.y(); };
    // A section's command id is the base id plus its index. Section 1 is in view at offset 0, so
    // nothing moves.
    palette.OnMenuCommand(TwkSelectFilterWnd::kMenuFirstSection + 1);
    EXPECT_EQ(palette.ScrollOffset(), 0);
    palette.OnMenuCommand(TwkSelectFilterWnd::kMenuFirstSection + 10);
    EXPECT_EQ(palette.ScrollOffset(), top(10));
    palette.OnMenuCommand(TwkSelectFilterWnd::kMenuFirstSection + 23);
    // Too little content follows the last section for it to reach the top, so the jump ends at the
    // largest offset.
    EXPECT_EQ(palette.ScrollOffset(), max);
    palette.OnMenuCommand(TwkSelectFilterWnd::kMenuFirstSection + 2);
    EXPECT_EQ(palette.ScrollOffset(), top(2));
    // The scroll bar must follow the palette's own offset, or the next drag of its handle would
    // start from a wrong place.
    EXPECT_EQ(palette.verticalScrollBar()->value(), top(2));
    // Closing all goes back to the top.
    palette.OnMenuCommand(TwkSelectFilterWnd::kMenuCollapseAll);
    // The offset was top(2) before, so 0 shows a real reset and not an offset that had never
    // moved.
    EXPECT_EQ(palette.ScrollOffset(), 0);
}

// ---- The filter edit

QMimeData* IdsOnly(const std::vector<int32_t>& ids)
{
    QByteArray block;
    // Writes the value as four bytes with the lowest first, independent of the machine: 258
    // becomes 02 01 00 00. The shifts work on an unsigned value, so negative ids pass through
    // unchanged.
    const auto put = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) block.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    put(static_cast<uint32_t>(ids.size()));
    for (int32_t id : ids) put(static_cast<uint32_t>(id));
    // Sets no text beside the ids, so a receiver has to look the queries up itself. The caller
    // owns the object.
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(platform::clipboard::kFilterItemsMimeType), block);
    return data;
}

// A drag entering the target and dropped there; true when the drop was taken.
bool DropOn(QWidget& target, const QMimeData* data)
{
    // The drop is sent whatever the enter event answered, so the result speaks for the drop event
    // alone. The data stays with the caller.
    QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &enter);
    QDropEvent drop(QPointF(2, 2), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &drop);
    return drop.isAccepted();
}

// Takes over the data and deletes it after the drop. Data owned by a drag or a smart pointer must
// go through DropOn instead.
void Drop(QWidget& target, QMimeData* data)
{
    DropOn(target, data);
    delete data;
}

TEST_F(SelectFilterWndTest, FilterEditInsertsDroppedQueriesApartAtTheCaret)
{
    twk::TwkFilterEdit edit;
    edit.SetStore(&store_);
    // Ids are given out by the store, so the test reads them instead of assuming numbers.
    const auto id = [&](int i) { return store_.Items()[static_cast<size_t>(i)]->id; };
    // The queries are joined by one blank in drop order, with none next to the brackets. An id
    // that finds no filter adds neither text nor a blank: 999, id(1), -5 gives just the one query.
    const struct {
        const char* what;
        std::vector<int32_t> ids;
        QString expected;
    } kCases[] = {
        {"two ids from the store, in drop order", {id(2), id(0)}, "<size > 100 type = image>"},
        {"unknown ids are skipped", {999, id(1), -5}, "<type = video>"},
        {"nothing known, nothing inserted", {999}, "<>"},
    };
    for (const auto& c : kCases) {
        edit.setText(QStringLiteral("<old>"));
        // The selection is removed even when nothing is inserted, which is why the case with 999
        // alone expects "<>" and not "<old>".
        edit.setSelection(1, 3);  // "old" is replaced
        Drop(edit, IdsOnly(c.ids));
        EXPECT_EQ(edit.text(), c.expected) << c.what;
    }

    // A palette that numbers its own items resolves the ids in its own list, not in the store.
    TwkSelectFilterWnd own;
    own.List().SetOwnNumbering(true);
    own.List().AddItem(Filter(u"own", u"own = 1", u""));
    // From here on the edit resolves ids through this palette. The store is still set, so a lookup
    // there would show as a different text.
    edit.SetPalette(&own);
    edit.setText(QString());
    Drop(edit, IdsOnly({own.List().Items()[0]->id}));
    EXPECT_EQ(edit.text(), QStringLiteral("own = 1"));

    // Data without the filter format is refused.
    edit.setText(QStringLiteral("keep"));
    auto* plain = new QMimeData;
    plain->setText(QStringLiteral("dropped"));
    // A plain line edit would insert dropped text, so the unchanged content shows that the edit
    // turns down what lacks the filter format.
    Drop(edit, plain);
    EXPECT_EQ(edit.text(), QStringLiteral("keep"));
}

TEST_F(SelectFilterWndTest, DraggingTwoFiltersIntoAFilterEditInsertsBothQueries)
{
    twk::TwkFilterEdit edit;
    edit.SetPalette(palette_.get());
    edit.setText(QStringLiteral("a  b"));
    // The caret stands between the two blanks. Both sides are already separated, so the insertion
    // must not add further blanks.
    edit.setCursorPosition(2);
    // Joins the two ends: the palette's drag is delivered to the edit within the mouse move.
    // DropOn is used because the drag owns its data.
    platform::ui::SetDragRunner([&](QDrag& drag, Qt::DropActions, Qt::DropAction) {
        // What reaches the edit is the palette's drag as it stands.
        return DropOn(edit, drag.mimeData()) ? Qt::CopyAction : Qt::IgnoreAction;
    });
    palette_->List().Items()[0]->flags = kSelected;
    palette_->List().Items()[2]->flags = kSelected;
    // The press falls on one of the two selected items, from different sections, so both stay
    // selected for the drag.
    palette_->OnLButtonDown(0, Centre(2));
    palette_->OnMouseMove(0, Centre(2) + QPoint(2, 2));
    EXPECT_EQ(edit.text(), QStringLiteral("a type = image size > 100 b"));

    // The store renumbered while the drag was under way: the texts dropped are the ones dragged,
    // not those of whatever filters now have the ids.
    palette_->List().Items()[1]->flags = kSelected;
    // The finished drag cleared the flags, so item 1 is the sole one selected. Its query is put
    // into the data here, before the store changes.
    auto data = palette_->CreateDragMimeData();
    store_.Clear();
    store_.Add(Filter(u"other", u"other = 1", u""));
    store_.Add(Filter(u"other2", u"other = 2", u""));
    store_.Add(Filter(u"other3", u"other = 3", u""));
    edit.setText(QString());
    // The data carries the query texts along with the ids, and the edit must prefer them to a
    // lookup: "type = video" no longer exists in the store at this point.
    DropOn(edit, data.get());
    EXPECT_EQ(edit.text(), QStringLiteral("type = video"));
}

}  // namespace
