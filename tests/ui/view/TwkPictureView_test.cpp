// The picture views and their drawing helpers under the offscreen platform: thumbnails drawn from
// real JPEG blobs (scaled down, never up, decoded once, refused when oversized or broken), the
// waiting sign while they are made, display templates; the thumbnail grid and the cards as real
// widgets over a real view server, with their cells drawn into the back buffer as the events say.

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/base/TwkUtil_Color.h"
#include "core/base/TwkUtil_Image.h"
#include "core/items/TwkItemBase.h"
#include "core/sys/TwkSys.h"
#include "core/sys/TwkUtil_Config.h"
#include "core/tab/CTwkDoc.h"
#include "info/provider/TwkStandardColumnProvider.h"
#include "libqz/qzFormat.h"
#include "picture_fixture.h"
#include "support/fake_folder.h"
#include "support/named_item.h"
#include "support/test_util.h"
#include "ui/base/TwkUtil_Draw.h"
#include "ui/view/TwkDetailDraw.h"
#include "ui/view/TwkMixView.h"
#include "ui/view/TwkThumbCache.h"
#include "ui/view/TwkThumbView.h"
#include "ui/view/TwkViewHelper.h"
#include "ui/view/TwkViewServer.h"

using namespace std::chrono_literals;

namespace {

using namespace twk_picture_test;

// ---- Drawing helpers

TEST_F(PictureCore, ThumbnailsAreScaledDownToFitCentredAndNeverEnlarged)
{
    struct Case {
        const char* what;
        QSize picture;
        QRect cell;
        QRect drawn;
    };
    // clang-format off
    const Case cases[] = {
        {"wider than the cell", QSize(200, 100), QRect(10, 10, 120, 120), QRect(10, 40, 120, 60)},
        {"taller than the cell", QSize(60, 240), QRect(10, 10, 120, 120), QRect(55, 10, 30, 120)},
        {"smaller: its own size, centred", QSize(60, 40), QRect(10, 10, 120, 120), QRect(40, 50, 60, 40)},
        {"exactly the cell", QSize(120, 120), QRect(0, 0, 120, 120), QRect(0, 0, 120, 120)},
        {"a tiny cell (zoom 1)", QSize(120, 90), QRect(4, 4, 12, 12), QRect(4, 5, 12, 9)},
    };
    // clang-format on
    for (const Case& c : cases) {
        PictureItem* item = Item(u"p");
        item->SetThumb(Blob(c.picture, Qt::darkRed));
        twk::TwkViewHelper helper;
        QImage canvas = White(QSize(200, 200));
        QRect out;
        {
            QPainter painter(&canvas);
            out = helper.DrawThumb(painter, item, c.cell, Rgb(255, 255, 255), 0, true);
        }
        EXPECT_EQ(out, c.cell) << c.what;
        EXPECT_EQ(Extent(canvas, Qt::darkRed), c.drawn) << c.what;
        // The frame lies around the picture, in the "item.thumb" frame colour (white here).
        EXPECT_FALSE(Near(canvas, c.drawn.topLeft() - QPoint(1, 1), Qt::darkRed)) << c.what;
    }
}

TEST_F(PictureCore, PendingThumbnailsShowTheWaitingSignThenThePictureDecodedOnce)
{
    PictureItem* item = Item(u"slow");
    twk::TwkViewHelper helper;
    const QRect cell(20, 8, 120, 120);
    QImage canvas = White(QSize(200, 200));
    {
        QPainter painter(&canvas);
        EXPECT_EQ(helper.DrawThumb(painter, item, cell, Rgb(255, 255, 255), 0, true), QRect(28, 16, 16, 16));
    }
    EXPECT_GT(CountColor(canvas, QRect(28, 16, 16, 16), twk::kWaitingSignColor), 30);
    EXPECT_EQ(CountColor(canvas, QRect(0, 0, 200, 200), twk::kWaitingSignColor),
              CountColor(canvas, QRect(28, 16, 16, 16), twk::kWaitingSignColor));

    item->SetThumb(Blob(QSize(100, 50), Qt::darkBlue));
    for (int paint = 0; paint < 5; ++paint) {
        canvas = White(QSize(200, 200));
        QPainter painter(&canvas);
        helper.DrawThumb(painter, item, cell, Rgb(255, 255, 255), 0, true);
    }
    EXPECT_EQ(Extent(canvas, Qt::darkBlue), QRect(30, 43, 100, 50));
    EXPECT_EQ(CountColor(canvas, canvas.rect(), twk::kWaitingSignColor), 0);
    EXPECT_EQ(helper.ThumbCache().Decodes(), 1u) << "decoded once, not per paint";

    // A thumbnail made again is a new blob: decoded anew.
    item->SetThumb(Blob(QSize(100, 50), Qt::darkGreen));
    canvas = White(QSize(200, 200));
    {
        QPainter painter(&canvas);
        helper.DrawThumb(painter, item, cell, Rgb(255, 255, 255), 0, true);
    }
    EXPECT_EQ(Extent(canvas, Qt::darkGreen), QRect(30, 43, 100, 50));
    EXPECT_EQ(helper.ThumbCache().Decodes(), 2u);
}

TEST_F(PictureCore, BlobsThatCannotBeShownAreRefusedAndTheCellShowsWhatItWouldWithoutOne)
{
    const libqz::qzValue good = Blob(QSize(60, 60), Qt::darkRed);
    const QByteArray jpeg = Jpeg(QSize(60, 60), Qt::darkRed);
    libqz::qzValue truncated;
    truncated.SetBlob(good.GetBlob(), good.GetSize() / 2);  // its length field says more than it holds
    libqz::qzValue garbage = twk::util::MakeThumbBlob(QByteArray(500, '\x5A'), 60, 60);
    libqz::qzValue otherKind = good;
    {
        std::string bytes(reinterpret_cast<const char*>(good.GetBlob()), good.GetSize());
        bytes[0] = 4;  // a stored image list: never written by the thumbnail job
        otherKind.SetBlob(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    // A picture declaring 20000 x 20000 in a few hundred bytes.
    QByteArray huge = jpeg;
    for (int i = 0; i + 8 < huge.size(); ++i)
        if (static_cast<uint8_t>(huge[i]) == 0xFF && static_cast<uint8_t>(huge[i + 1]) == 0xC0) {
            huge[i + 5] = char(20000 >> 8), huge[i + 6] = char(20000 & 0xFF), huge[i + 7] = char(20000 >> 8), huge[i + 8] = char(20000 & 0xFF);
            break;
        }
    const libqz::qzValue oversized = twk::util::MakeThumbBlob(huge, 60, 60);
    libqz::qzValue notABlob;
    notABlob.SetWideString(u"text");

    const struct {
        const char* what;
        libqz::qzValue blob;
    } cases[] = {{"truncated", truncated}, {"garbage", garbage}, {"another kind", otherKind}, {"oversized", oversized}};
    for (const auto& c : cases) {
        PictureItem* item = Item(u"bad");
        item->SetThumb(c.blob);
        twk::TwkViewHelper helper;
        QImage canvas = White(QSize(140, 140));
        QRect out;
        {
            QPainter painter(&canvas);
            // Without the icon fall-back: the empty framed cell in the given colour.
            out = helper.DrawThumb(painter, item, QRect(10, 10, 120, 120), Rgb(0, 128, 0), 0, false);
        }
        EXPECT_EQ(out, QRect(10, 10, 120, 120)) << c.what;
        EXPECT_GT(CountColor(canvas, QRect(12, 12, 116, 116), Rgb(0, 128, 0)), 116 * 116 - 10) << c.what;
        EXPECT_EQ(helper.ThumbCache().Count(), 1u) << c.what << ": the refusal is kept";
        // With it: the item's icon, which this item does not have (nothing, no crash).
        {
            QPainter painter(&canvas);
            EXPECT_TRUE(helper.DrawThumb(painter, item, QRect(10, 10, 120, 120), Rgb(0, 128, 0), 0, true).isEmpty()) << c.what;
        }
        EXPECT_EQ(helper.ThumbCache().Decodes(), 1u) << c.what << ": looked at once";
    }
    // A value that is no blob at all draws nothing.
    PictureItem* item = Item(u"text");
    item->SetThumb(notABlob);
    twk::TwkViewHelper helper;
    QImage canvas = White(QSize(140, 140));
    QPainter painter(&canvas);
    EXPECT_EQ(helper.DrawThumb(painter, item, QRect(10, 10, 120, 120), Rgb(0, 128, 0), 0, true), QRect(10, 10, 120, 120));
}

TEST_F(PictureCore, TheCacheKeepsItsBudgetDroppingTheLeastRecentlyDrawn)
{
    // Each 100 x 100 picture is 40,000 bytes; the budget holds two of them and their blobs.
    twk::TwkThumbCache cache(2 * 40000 + 2 * 2000);
    std::vector<libqz::qzValue> blobs;
    for (int i = 0; i < 3; ++i) blobs.push_back(Blob(QSize(100, 100), QColor(40 * i, 0, 0)));
    for (uint32_t id = 1; id <= 2; ++id) EXPECT_EQ(cache.PictureSize(id, 0, blobs[id - 1]), QSize(100, 100));
    EXPECT_EQ(cache.Count(), 2u);
    cache.PictureSize(1, 0, blobs[0]);  // 1 is the most recent now
    cache.PictureSize(3, 0, blobs[2]);  // so 2 goes
    EXPECT_EQ(cache.Count(), 2u);
    EXPECT_LE(cache.Bytes(), size_t{2 * 40000 + 2 * 2000});
    const uint64_t decodes = cache.Decodes();
    cache.PictureSize(1, 0, blobs[0]);
    EXPECT_EQ(cache.Decodes(), decodes);
    cache.PictureSize(2, 0, blobs[1]);
    EXPECT_EQ(cache.Decodes(), decodes + 1);
    // A scaled copy is kept for the size last drawn.
    const QImage small = cache.Picture(2, 0, blobs[1], QSize(50, 50));
    EXPECT_EQ(small.size(), QSize(50, 50));
    EXPECT_EQ(cache.Picture(2, 0, blobs[1], QSize(50, 50)).constBits(), small.constBits());
    cache.Clear();
    EXPECT_EQ(cache.Count(), 0u);
    EXPECT_EQ(cache.Bytes(), 0u);
}

// Draws the template as DrawValueLine or DrawLabeledValueLine does into a fresh canvas.
QImage DrawTemplate(PictureItem* item, const std::u16string& layout, bool labelled, bool singleLine = true)
{
    twk::TwkViewHelper helper;
    QImage canvas(400, 120, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.setPen(Qt::black);
    if (labelled)
        helper.DrawLabeledValueLine(Rgb(0, 0, 255), Rgb(0, 0, 0), painter, QRect(4, 4, 390, 110), item, layout);
    else
        helper.DrawValueLine(item, QRect(4, 4, 390, 110), painter, layout, singleLine);
    return canvas;
}

TEST_F(PictureCore, TemplatesBreakLinesAndSkipValuesThatAreMissing)
{
    PictureItem* item = Item(u"name.jpg", 2048);
    const int lineHeight = twk::util::GetFontLineHeight(QApplication::font());
    // "<br>": the second value one line lower at the left edge.
    const QImage broken = DrawTemplate(item, u"File.Name <br> File.Size", false);
    const QRect first = Extent(broken, Qt::black, QRect(0, 0, 400, 4 + lineHeight));
    const QRect second = Extent(broken, Qt::black, QRect(0, 4 + lineHeight, 400, 120 - 4 - lineHeight));
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    EXPECT_LE(first.left() - 4, 2);
    EXPECT_LE(second.left() - 4, 2);
    EXPECT_GE(second.top(), 4 + lineHeight);
    EXPECT_LT(second.top(), 4 + 2 * lineHeight);
    // Both on one line without it, the second 8 pixels after the first.
    const QImage joined = DrawTemplate(item, u"File.Name File.Size", false);
    EXPECT_TRUE(Extent(joined, Qt::black, QRect(0, 4 + lineHeight, 400, 100)).isNull());
    EXPECT_GT(Extent(joined, Qt::black).width(), first.width() + 8);

    // A key the item has no value for, and one no column provider shows, take no room.
    for (bool labelled : {false, true}) {
        EXPECT_EQ(DrawTemplate(item, u"File.Size File.Tag File.Name", labelled), DrawTemplate(item, u"File.Size File.Name", labelled))
            << (labelled ? "labelled" : "plain");
        EXPECT_EQ(DrawTemplate(item, u"No.Such.Key File.Size", labelled), DrawTemplate(item, u"File.Size", labelled));
    }
    // Labels in the label colour before each value.
    const QImage labelled = DrawTemplate(item, u"File.Size", true);
    const QRect label = Extent(labelled, QColor(0, 0, 255));
    const QRect value = Extent(labelled, Qt::black);
    ASSERT_FALSE(label.isNull());
    ASSERT_FALSE(value.isNull());
    EXPECT_LT(label.right(), value.left());
}

// ---- The views over a real server

class ThumbViewTest : public PictureCore {
protected:
    void SetUp() override
    {
        PictureCore::SetUp();
        tab = std::make_unique<PictureTab<twk::TwkThumbView>>();
    }
    void TearDown() override
    {
        tab.reset();
        PictureCore::TearDown();
    }
    std::vector<PictureItem*> Items(int n, bool withThumbs = true)
    {
        std::vector<PictureItem*> items;
        for (int i = 0; i < n; ++i) {
            items.push_back(Item(libqz::qzFormat(u"pic%03d.jpg", i)));
            if (withThumbs) items.back()->SetThumb(Blob(QSize(120, 90), Qt::darkRed));
        }
        return items;
    }
    twk::TwkThumbView& View() { return *tab->view; }

    std::unique_ptr<PictureTab<twk::TwkThumbView>> tab;
};

TEST_F(ThumbViewTest, OptionsFontsAndZoomMakeTheCellAndTheGrid)
{
    ASSERT_TRUE(tab->Enumerate(Items(30)));
    tab->Show(QSize(700, 400));
    twk::TwkThumbView& view = View();
    const int lineHeight = view.LineHeight();
    EXPECT_EQ(lineHeight, twk::util::GetFontLineHeight(view.ItemFont()));
    EXPECT_EQ(view.Cell().cellRect, twk::LayoutThumbCell(twk::TwkThumbStyle{}, lineHeight).cellRect);
    const int side = view.CellSize().width();
    // Thirty cells do not fit: the scroll bar's room is kept before the columns are counted.
    const int bar = view.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int width = view.viewport()->width();
    EXPECT_EQ(view.Columns(), std::max(1, (width - bar) / side));
    EXPECT_EQ(view.GetTotalSize(), QSize(100, view.Rows() * side + 21));

    // The style keys are read on the options broadcast.
    twk::util::SetConfigInt(u"twk.thumb.view.style.padding", 4);
    twk::util::SetConfigInt(u"twk.thumb.view.style.margin", 0);
    twk::util::SetConfigInt(u"twk.thumb.view.style.text.line", 1);
    twk::util::SetConfigInt(u"twk.thumb.view.thumb.size", 60);
    EXPECT_EQ(view.Send(twk::TwkMsgUpdateOptions, 0, 0), 0);
    EXPECT_EQ(view.Cell().cellRect, twk::LayoutThumbCell(twk::TwkThumbStyle{60, 10, 4, 0, 4, 1}, lineHeight).cellRect);
    EXPECT_EQ(view.Columns(), twk::ThumbGridShape(30, view.viewport()->size(), view.CellSize(), bar).columns);

    // A client narrower than a cell: one column, and painting and hit tests work.
    tab->view->resize(20, 400);
    EXPECT_EQ(view.Columns(), 1);
    tab->Paint();
    EXPECT_EQ(view.HitTest(QPoint(5, 5)), 0);
    EXPECT_EQ(view.HitTest(QPoint(5, view.CellSize().height() + 5)), 1);
}

TEST_F(ThumbViewTest, GridAddressingHitTestsAndVisibility)
{
    ASSERT_TRUE(tab->Enumerate(Items(40)));
    tab->Show(QSize(600, 400));
    twk::TwkThumbView& view = View();
    const QSize cell = view.CellSize();
    const int columns = view.Columns();
    ASSERT_GE(columns, 2);
    EXPECT_EQ(view.HitTest(QPoint(1, 1)), 0);
    EXPECT_EQ(view.HitTest(QPoint(cell.width() + 1, cell.height() + 1)), columns + 1);
    EXPECT_EQ(view.HitTest(QPoint(columns * cell.width() + 1, 1)), -1) << "right of the last column";
    EXPECT_EQ(view.HitTest(QPoint(1, view.viewport()->height())), -1) << "below the client";

    // Scrolled part of a row down: that row still counts as visible, the one above does not.
    view.ScrollToPosition(QPoint(0, cell.height() + cell.height() / 2));
    EXPECT_EQ(view.FirstVisiblePosition(), columns);
    EXPECT_TRUE(view.IsItemVisible(columns));
    EXPECT_FALSE(view.IsItemVisible(columns - 1));
    EXPECT_EQ(view.CellOrigin(columns + 1), QPoint(cell.width(), -cell.height() / 2));
    EXPECT_EQ(view.HitTest(QPoint(1, 1)), columns);
    const int lastRowShown = (view.viewport()->height() + cell.height() / 2 - 1) / cell.height() + 1;
    EXPECT_TRUE(view.IsItemVisible(lastRowShown * columns));
    EXPECT_FALSE(view.IsItemVisible((lastRowShown + 1) * columns));

    // EnsureVisible brings a row to the top only when it is not visible.
    view.EnsureVisible(columns);
    EXPECT_EQ(view.GetScrollPosition().y(), cell.height() + cell.height() / 2);
    view.EnsureVisible(39);
    EXPECT_EQ(view.GetScrollPosition().y(), std::min(view.verticalScrollBar()->maximum(), (39 / columns) * cell.height()));
    EXPECT_TRUE(view.IsItemVisible(39));
    EXPECT_TRUE(view.RedrawPending());
}

TEST_F(ThumbViewTest, FocusedAndHoveredCellsAreDrawnLastInTheirColours)
{
    std::vector<PictureItem*> items = Items(12);
    ASSERT_TRUE(tab->Enumerate(items));
    tab->Show(QSize(800, 600));
    twk::TwkThumbView& view = View();
    tab->Paint();
    Theme(u"select.item.thumb", Rgb(0, 0, 0), Rgb(200, 0, 0));
    Theme(u"focus.item.thumb", Rgb(0, 0, 0), Rgb(0, 200, 0));
    Theme(u"hover.item.thumb", Rgb(0, 0, 0), Rgb(0, 0, 200));
    // Selected 1 and 2, focused 2 (and its item flagged), hovered 5.
    view.Helper().SelectAt(1);
    view.Helper().SelectAt(2);
    view.Helper().SetFocusAt(2, true);
    EXPECT_TRUE(view.Send(twk::TwkMsgUpdateTheme, 0, 0) == 0);
    const std::vector<int> order = tab->Drawn([&] {
        tab->view->SetFocusIndex(2);
        tab->view->SetHoverIndex(5);
        tab->Paint();
    });
    ASSERT_EQ(order.size(), 12u);
    EXPECT_EQ(order[10], 2) << "focused next to last";
    EXPECT_EQ(order[11], 5) << "hovered last";

    const QImage image = tab->Paint();
    const auto backOf = [&](int p) {
        const QPoint at = view.CellOrigin(p) + QPoint(view.Style().margin + 3, view.Style().margin + 3);
        const QColor c = image.pixelColor(at);
        return Rgb(c.red(), c.green(), c.blue());
    };
    EXPECT_EQ(backOf(0), Rgb(255, 255, 255));
    EXPECT_EQ(backOf(1), Rgb(200, 0, 0)) << "selected";
    EXPECT_EQ(backOf(2), Rgb(0, 200, 0)) << "focus over selection";
    EXPECT_EQ(backOf(5), Rgb(0, 0, 200)) << "hover";

    // The colour table: each state over those before it.
    using State = twk::TwkThumbView::CellState;
    Theme(u"target.item.thumb", Rgb(0, 0, 0), Rgb(9, 9, 9));
    const struct {
        State state;
        COLORREF back;
    } cases[] = {
        {{false, false, false, false, false}, Rgb(255, 255, 255)},
        {{true, false, false, false, false}, Rgb(200, 0, 0)},
        {{true, true, false, false, false}, Rgb(0, 200, 0)},
        {{true, true, true, false, false}, Rgb(0, 0, 200)},
        {{true, true, true, true, false}, Rgb(9, 9, 9)},
        {{false, false, true, true, false}, Rgb(9, 9, 9)},
    };
    for (const auto& c : cases) EXPECT_EQ(twk::TwkThumbView::CellColors(sys.themes.get(), c.state).back, c.back);
}

TEST_F(ThumbViewTest, AnUpdateDrawsItsOneCellWhenItIsOnTheScreen)
{
    std::vector<PictureItem*> items = Items(60, false);
    ASSERT_TRUE(tab->Enumerate(items));
    tab->Show(QSize(600, 400));
    twk::TwkThumbView& view = View();
    const QSize cell = view.CellSize();
    const int columns = view.Columns();
    // Half a row scrolled out at the top.
    view.ScrollToPosition(QPoint(0, cell.height() / 2));
    QImage image = tab->Paint();
    const int top = 1;  // a cell of the partly shown top row
    const int below = 50;
    ASSERT_FALSE(view.IsItemVisible(below));
    PictureItem* topItem = nullptr;
    PictureItem* belowItem = nullptr;
    for (PictureItem* item : items) {
        if (tab->Position(item) == top) topItem = item;
        if (tab->Position(item) == below) belowItem = item;
    }
    ASSERT_TRUE(topItem && belowItem);
    const QRect image0 = view.Cell().imageRect.translated(view.CellOrigin(top));
    // The waiting sign while the thumbnails are made, at (8, 8) of the thumbnail's square (in a
    // cell of the second row, whole on the screen).
    const QRect second = view.Cell().imageRect.translated(view.CellOrigin(columns + 1));
    EXPECT_GT(CountColor(image, QRect(second.topLeft() + QPoint(8, 8), QSize(16, 16)), twk::kWaitingSignColor), 30);
    EXPECT_EQ(CountColor(image, QRect(second.topLeft(), QSize(8, 120)), twk::kWaitingSignColor), 0);
    // The part of the top row's picture that is on the screen.
    const QPoint shownPart(image0.center().x(), image0.y() + 120 - 20);
    ASSERT_GE(shownPart.y(), 0);

    // What the scroll left queued (the window's own paint) goes before the updates.
    QApplication::processEvents();
    topItem->SetThumb(Blob(QSize(200, 150), Qt::darkBlue));
    belowItem->SetThumb(Blob(QSize(200, 150), Qt::darkBlue));
    std::vector<int> drawn = tab->Drawn([&] {
        tab->folder->RaiseFolderEvent(twk::cEventFolderUpdateItem, topItem->GetItemId());
        tab->folder->RaiseFolderEvent(twk::cEventFolderUpdateItem, belowItem->GetItemId());
        ASSERT_TRUE(twk_test::PumpUntil([&] { return Near(view.BackBuffer(), shownPart, Qt::darkBlue); }, 10s));
        QApplication::processEvents();
    });
    EXPECT_EQ(drawn, std::vector<int>{top}) << "the cell below the window is not drawn";
    EXPECT_FALSE(view.RedrawPending()) << "an item's update draws its cell alone";
    image = tab->Paint();
    // The picture replaces the sign, scaled down into the square: 120 x 90 in the visible part.
    const QRect picture = Extent(image, Qt::darkBlue, QRect(view.CellOrigin(top), cell).intersected(image.rect()));
    EXPECT_EQ(picture.width(), 120);
    EXPECT_EQ(picture.bottom(), image0.y() + (120 - 90) / 2 + 90 - 1);
    EXPECT_EQ(CountColor(image, QRect(view.CellOrigin(top), cell).intersected(image.rect()), twk::kWaitingSignColor), 0);

    // An update of an item the list does not show is dropped.
    drawn = tab->Drawn([&] { view.OnViewEvent(twk::cEventViewUpdateItem, reinterpret_cast<void*>(uintptr_t{0xFFFFFF})); });
    EXPECT_TRUE(drawn.empty());
}

TEST_F(ThumbViewTest, UpdatesFindTheirCellAfterTheListChanged)
{
    std::vector<PictureItem*> items = Items(20, false);
    ASSERT_TRUE(tab->Enumerate(items));
    tab->Show(QSize(1000, 800));
    tab->Paint();
    twk::TwkThumbView& view = View();
    PictureItem* item = items[7];
    const int before = tab->Position(item);
    std::vector<int> drawn = tab->Drawn([&] { view.OnViewEvent(twk::cEventViewUpdateItem, reinterpret_cast<void*>(uintptr_t{item->GetItemId()})); });
    EXPECT_EQ(drawn, std::vector<int>{before});

    // Reversed: every position moves, with no list event before the item's update.
    tab->server->SortItems(u"Name", false);
    ASSERT_TRUE(twk_test::PumpUntil([&] { return tab->Position(item) != before && !tab->server->IsResorting(); }, 10s));
    drawn = tab->Drawn([&] { view.OnViewEvent(twk::cEventViewUpdateItem, reinterpret_cast<void*>(uintptr_t{item->GetItemId()})); });
    EXPECT_EQ(drawn, std::vector<int>{tab->Position(item)});
}

TEST_F(ThumbViewTest, ClearingTheListForgetsHoverJobsAndPictures)
{
    ASSERT_TRUE(tab->Enumerate(Items(30)));
    tab->Show(QSize(600, 400));
    twk::TwkThumbView& view = View();
    tab->view->SetHoverIndex(3);
    tab->Paint();
    EXPECT_GT(view.Helper().ThumbCache().Count(), 0u);
    EXPECT_NE(view.GetTotalSize(), QSize(100, 100));
    view.OnViewEvent(twk::cEventViewClearItems, nullptr);
    EXPECT_EQ(view.HoverIndex(), -1);
    EXPECT_EQ(view.Helper().ThumbCache().Count(), 0u);
    EXPECT_EQ(view.GetTotalSize(), QSize(100, 100));
    EXPECT_TRUE(view.RedrawPending());
}

// Scrolls in steps of every size, up and down, and compares each paint with a whole redraw there.
template <class View>
void ScrollingDrawsWhatAWholeRedrawDraws(PictureTab<View>& tab)
{
    View& view = *tab.view;
    tab.Paint();
    QApplication::processEvents();
    const int cell = view.CellSize().height();
    const int most = view.verticalScrollBar()->maximum();
    ASSERT_GT(most, 3 * cell);
    int drawnCells = 0;
    for (int y : {7, 7 + cell, 2 * cell + 40, cell + 3, most, most - 1, most - view.viewport()->height() / 2, 0, view.viewport()->height() + 5}) {
        std::vector<int> drawn = tab.Drawn([&] {
            view.ScrollToPosition(QPoint(0, y));
            const QImage scrolled = tab.Paint();
            view.Send(twk::TwkMsgUpdateTheme, 0, 0);  // a whole redraw
            EXPECT_EQ(scrolled, tab.Paint()) << "at " << y;
        });
        drawnCells += static_cast<int>(drawn.size());
    }
    (void)drawnCells;
}

TEST_F(ThumbViewTest, ScrollingMovesTheBufferAndDrawsOnlyWhatItUncovers)
{
    ASSERT_TRUE(tab->Enumerate(Items(120)));
    tab->Show(QSize(600, 400));
    ScrollingDrawsWhatAWholeRedrawDraws(*tab);
    // One row down draws the row that comes in, not the grid.
    twk::TwkThumbView& view = View();
    view.ScrollToPosition(QPoint(0, 0));
    tab->Paint();
    const std::vector<int> drawn = tab->Drawn([&] {
        view.ScrollToPosition(QPoint(0, view.CellSize().height()));
        tab->Paint();
    });
    const int rowsShown = (view.viewport()->height() + view.CellSize().height() - 1) / view.CellSize().height();
    EXPECT_LE(static_cast<int>(drawn.size()), 2 * view.Columns());
    EXPECT_LT(static_cast<int>(drawn.size()), rowsShown * view.Columns());
}

TEST_F(ThumbViewTest, AnEmptyListPaintsTheBackgroundAlone)
{
    Theme(u"window.view.thumb", Rgb(0, 0, 0), Rgb(10, 20, 30));
    tab->Show(QSize(300, 200));
    const QImage image = tab->Paint();
    EXPECT_EQ(CountColor(image, image.rect(), Rgb(10, 20, 30)), image.width() * image.height());
}

// ---- The cards

class MixViewTest : public PictureCore {
protected:
    void SetUp() override
    {
        PictureCore::SetUp();
        tab = std::make_unique<PictureTab<twk::TwkMixView>>();
    }
    void TearDown() override
    {
        tab.reset();
        PictureCore::TearDown();
    }
    std::unique_ptr<PictureTab<twk::TwkMixView>> tab;
};

TEST_F(MixViewTest, CardsFollowTheDisplayKeysAndFillTheWidth)
{
    std::vector<PictureItem*> items;
    for (int i = 0; i < 20; ++i) {
        items.push_back(Item(libqz::qzFormat(u"card%02d.jpg", i), 1000 + i));
        items.back()->SetThumb(Blob(QSize(160, 120), Qt::darkRed));
    }
    ASSERT_TRUE(tab->Enumerate(items));
    tab->Show(QSize(600, 400));
    twk::TwkMixView& view = *tab->view;
    EXPECT_EQ(view.TitleTemplate(), u"File.DisplayName");
    EXPECT_EQ(view.InfoTemplate(), u"File.Size File.LastWriteTime <br> File.Tag");
    const int width = view.viewport()->width();
    EXPECT_EQ(view.Card().cardRect, twk::LayoutMixCard(twk::TwkMixStyle{}, width, view.ItemLineHeight(), view.TitleLineHeight()).cardRect);
    EXPECT_EQ(view.Card().thumbRect, QRect(4, 4, 80, 80));
    EXPECT_EQ(view.Card().textRect.x(), 88);
    EXPECT_EQ(view.Columns(), 1);
    EXPECT_EQ(view.GetTotalSize(), QSize(100, 20 * view.CellSize().height() + 1));

    // The first card's thumbnail: 160 x 120 scaled into 80 x 80, centred.
    const QImage image = tab->Paint();
    EXPECT_EQ(Extent(image, Qt::darkRed, QRect(0, 0, 100, view.CellSize().height())), QRect(4, 14, 80, 60));
    // The title is drawn right of the thumbnail.
    EXPECT_FALSE(Extent(image, Qt::black, QRect(88, 0, width - 88, view.TitleLineHeight() + 4)).isNull());
    EXPECT_EQ(view.HitTest(QPoint(width - 1, view.CellSize().height() + 2)), 1);

    twk::util::SetConfigInt(u"twk.mix.view.thumbnail.size", 40);
    twk::util::SetConfigInt(u"twk.mix.view.disp.line", 1);
    twk::util::SetConfigString(u"twk.mix.view.disp.info", u"File.Size");
    for (UINT message : {twk::TwkMsgUpdateOptions, twk::TwkMsgUpdateTheme, twk::TwkMsgUpdateFonts}) EXPECT_EQ(view.Send(message, 0, 0), 0);
    EXPECT_EQ(view.Card().thumbRect, QRect(4, 4, 40, 40));
    EXPECT_EQ(view.InfoTemplate(), u"File.Size");
    EXPECT_EQ(view.Card().inner, std::max(40, view.ItemLineHeight() + view.TitleLineHeight() + 4));
}

TEST_F(MixViewTest, ScrollingDrawsWhatAWholeRedrawDraws)
{
    std::vector<PictureItem*> items;
    for (int i = 0; i < 40; ++i) {
        items.push_back(Item(libqz::qzFormat(u"card%02d.jpg", i), 1000 + i));
        items.back()->SetThumb(Blob(QSize(160, 120), QColor(i * 5, 100, 0)));
    }
    ASSERT_TRUE(tab->Enumerate(items));
    tab->Show(QSize(500, 400));
    ScrollingDrawsWhatAWholeRedrawDraws(*tab);
}

TEST_F(MixViewTest, AFocusThatOnlyFramesKeepsTheSelectionsBackground)
{
    Theme(u"select.item.view.mix", Rgb(255, 255, 255), Rgb(30, 60, 90));
    // The focus entry lets the colours under it show through and gives a frame of its own.
    Theme(u"focus", Rgb(0, 0, 0), Rgb(0, 0, 0), twk::TwkThemeEntry::Blend, 255);
    Theme(u"frame.focus", Rgb(0, 0, 0), Rgb(250, 0, 0));
    Theme(u"head.item.view.mix", Rgb(0, 0, 255), Rgb(30, 60, 90));
    using State = twk::TwkMixView::CardState;
    const twk::TwkMixView::CardColors focused = twk::TwkMixView::Colors(sys.themes.get(), State{true, true, false, false, false});
    EXPECT_EQ(focused.card.back, Rgb(30, 60, 90));
    EXPECT_EQ(focused.card.frame, Rgb(250, 0, 0));
    EXPECT_EQ(focused.head.fore, Rgb(0, 0, 255));
    EXPECT_EQ(focused.title.fore, focused.card.fore) << "no title entry: the card's colours";
    const twk::TwkMixView::CardColors plain = twk::TwkMixView::Colors(sys.themes.get(), State{});
    EXPECT_EQ(plain.card.back, Rgb(255, 255, 255));
    // A theme without a hover entry still shows the hovered card, in the palette's highlight.
    const QPalette palette;
    const twk::TwkMixView::CardColors hovered = twk::TwkMixView::Colors(sys.themes.get(), State{false, false, true, false, false}, palette);
    const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
    EXPECT_EQ(hovered.card.frame, Rgb(highlight.red(), highlight.green(), highlight.blue()));
}

}  // namespace
