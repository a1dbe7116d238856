#include "ui/view/TwkViewFilterBar.h"

#include "bar_test_util.h"
#include "platform/clipboard/formats.h"
#include "core/base/TwkAppFolders.h"
#include "core/base/TwkCodes.h"

#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using twk::TwkFilterItem;
using twk::TwkViewFilterBar;
using twk::TwkViewFilterItem;
using twk::TwkViewFilterItemList;

QByteArray Block(std::initializer_list<uint32_t> words)
{
    QByteArray block;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) block.append(static_cast<char>((w >> (8 * i)) & 0xFF));
    return block;
}

TwkFilterItem Filter(int32_t id, std::u16string name, std::u16string query, int32_t kind = TwkFilterItem::kSaved,
                     std::u16string category = {})
{
    TwkFilterItem f;
    f.id = id;
    f.name = std::move(name);
    f.query = std::move(query);
    f.kind = kind;
    f.category = std::move(category);
    return f;
}

std::vector<std::u16string> Names(const TwkViewFilterItemList& list)
{
    std::vector<std::u16string> names;
    for (const auto& item : list.Items()) names.push_back(item->name);
    return names;
}

TEST(TwkViewFilterItemListTest, ListOperations)
{
    TwkViewFilterItemList list;
    list.AddItem(Filter(1, u"新規", u"", TwkFilterItem::kFixed));
    list.AddItem(Filter(4, u"クリア", u"", TwkFilterItem::kFixed));
    list.AddItem(Filter(9, u"B", u"b:1", TwkFilterItem::kSaved, u"cat"));
    list.AddItem(Filter(7, u"A", u"a:1"));
    list.Sort();
    // User filters first in ascending id, the fixed entries after them in their order.
    EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"A", u"B", u"新規", u"クリア"}));
    EXPECT_EQ(list.JoinQueries(), u"a:1 b:1 ");
    EXPECT_EQ(list.Categories(), (std::set<std::u16string>{u"", u"cat"}));
    EXPECT_TRUE(list.Contains(9));
    EXPECT_FALSE(list.Contains(5));

    list.RemoveItem(1);  // a fixed entry stays
    list.RemoveItem(9);
    EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"A", u"新規", u"クリア"}));
    EXPECT_EQ(list.Categories(), (std::set<std::u16string>{u""}));

    // RemoveSelected takes selected and banded user filters only.
    list.AddItem(Filter(12, u"C", u"c"));
    list.SetStateFlags(TwkViewFilterItem::kSelected, 0);
    list.Items()[2]->flags = TwkViewFilterItem::kBanded;   // クリア
    list.Items()[3]->flags = TwkViewFilterItem::kHovered;  // C: hovered only
    list.RemoveSelected();
    EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"新規", u"クリア", u"C"}));
    EXPECT_EQ(list.JoinQueries(), u"c ");

    // flags = set | (flags & ~mask)
    list.Items()[0]->flags = 7;
    list.SetStateFlags(2, 1);
    EXPECT_EQ(list.Items()[0]->flags, 6u);
    EXPECT_EQ(list.Items()[2]->flags, 2u);

    TwkViewFilterItemList empty;
    EXPECT_EQ(empty.JoinQueries(), u"");
}

TEST(TwkViewFilterItemListTest, NumberingAndLookUp)
{
    twk::TwkFilterItemServer store(twk::TwkAppFolders{});
    store.AddFixedItems();
    store.Add(Filter(0, u"saved", u"q"));
    const int32_t savedId = store.Items().back()->id;

    TwkViewFilterItemList bar;
    bar.SetStore(&store);
    EXPECT_EQ(bar.AddItem(Filter(42, u"x", u"x")).id, 42);  // keeps the store's id
    ASSERT_NE(bar.FindItem(savedId), nullptr);              // asks the store
    EXPECT_EQ(bar.FindItem(savedId)->name, u"saved");
    EXPECT_EQ(bar.FindItem(42), nullptr);

    TwkViewFilterItemList dialog;
    dialog.SetOwnNumbering(true);
    EXPECT_EQ(dialog.AddItem(Filter(42, u"x", u"x")).id, 1);
    EXPECT_EQ(dialog.AddItem(Filter(42, u"y", u"y")).id, 2);
    ASSERT_NE(dialog.FindItem(2), nullptr);
    EXPECT_EQ(dialog.FindItem(2)->name, u"y");
    EXPECT_EQ(dialog.FindItem(savedId + 100), nullptr);
    dialog.Clear();
    EXPECT_EQ(dialog.NextId(), 1);
}

TEST(TwkViewFilterItemListTest, DragDataRoundTripAndMalformedBlocks)
{
    TwkViewFilterItemList list;
    list.AddItem(Filter(3, u"a", u"a")).flags = TwkViewFilterItem::kSelected;
    list.AddItem(Filter(5, u"b", u"b"));
    list.AddItem(Filter(-8, u"c", u"c")).flags = TwkViewFilterItem::kBanded;
    const QByteArray block = list.CreateDragData();
    EXPECT_EQ(block, Block({2, 3, static_cast<uint32_t>(-8)}));
    EXPECT_EQ(TwkViewFilterItemList::ReadDragData(block), (std::vector<int32_t>{3, -8}));

    struct Case {
        const char* what;
        QByteArray block;
        std::optional<std::vector<int32_t>> ids;
    };
    const Case cases[] = {
        {"empty", QByteArray(), std::nullopt},
        {"shorter than the count", QByteArray(3, '\0'), std::nullopt},
        {"count without ids", Block({1}), std::nullopt},
        {"count one short", Block({3, 1, 2}), std::nullopt},
        {"huge count", Block({0xFFFFFFFFu, 1}), std::nullopt},
        {"count that overflows when multiplied", Block({0x40000001u, 1}), std::nullopt},
        {"no ids", Block({0}), std::vector<int32_t>{}},
        {"trailing bytes ignored", Block({1, 6}) + QByteArray("xy"), std::vector<int32_t>{6}},
    };
    for (const Case& c : cases) EXPECT_EQ(TwkViewFilterItemList::ReadDragData(c.block), c.ids) << c.what;
}

TEST(TwkViewFilterItemListTest, DragImageHoldsEveryDraggedBox)
{
    TwkViewFilterItemList list;
    QFont font;
    // Three 50 x 20 boxes in a 120-pixel-wide rectangle: two on the first row, the third wrapped
    // 20 pixels down; the third is only banded. The whole third box must be inside the picture.
    for (int32_t id : {1, 2, 3}) {
        TwkViewFilterItem& item = list.AddItem(Filter(id, u"n", u"q"));
        item.rect = QRect(0, 0, 50, 20);
    }
    list.Items()[0]->flags = TwkViewFilterItem::kSelected;
    list.Items()[1]->flags = TwkViewFilterItem::kSelected;
    list.Items()[2]->flags = TwkViewFilterItem::kBanded;
    const QImage& image = list.CreateDragImage(font, QRect(0, 0, 120, 30));
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.height(), 40);
    EXPECT_EQ(image.width(), 120);
    // Box pixels are the drag colour; the gap between the two first boxes is transparent.
    EXPECT_EQ(image.pixelColor(25, 30).rgb(), qRgb(50, 116, 209));
    EXPECT_EQ(image.pixelColor(53, 5).alpha(), 0);

    // Only banded items: still a picture.
    list.SetStateFlags(TwkViewFilterItem::kBanded, TwkViewFilterItem::kSelected | TwkViewFilterItem::kBanded);
    EXPECT_FALSE(list.CreateDragImage(font, QRect(0, 0, 120, 30)).isNull());
    list.SetStateFlags(0, TwkViewFilterItem::kSelected | TwkViewFilterItem::kBanded);
    EXPECT_TRUE(list.CreateDragImage(font, QRect(0, 0, 120, 30)).isNull());
}

class TwkViewFilterBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store_.AddFixedItems();
        store_.Add(Filter(0, u"Alpha", u"A"));
        store_.Add(Filter(0, u"Beta", u"B"));
        store_.Add(Filter(0, u"Gamma", u"G"));
        idA_ = store_.Items()[4]->id;
        idB_ = store_.Items()[5]->id;
        idG_ = store_.Items()[6]->id;
        bar_ = std::make_unique<TwkViewFilterBar>();
        bar_->SetHost(&host_);
        bar_->SetStore(&store_);
        bar_->SetTheme(&theme_);
        bar_->OnInitialUpdate();
        bar_->resize(600, 30);
        bar_->show();
    }

    // A drop of the ids as another program (the filter palette) would make it.
    bool Drop(const QByteArray& block)
    {
        QMimeData data;
        data.setData(QString::fromLatin1(platform::clipboard::kFilterItemsMimeType), block);
        // Qt hands a drop only to a widget that a drag entered first.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar_.get(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar_.get(), &event);
        return event.isAccepted();
    }
    QRect RectOf(const std::u16string& name) const
    {
        for (const auto& item : bar_->List().Items())
            if (item->name == name) return item->rect;
        return {};
    }
    // Real mouse events of the left button at the bar's points.
    void Mouse(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held, Qt::KeyboardModifiers modifiers = {})
    {
        QMouseEvent event(type, QPointF(p), QPointF(bar_->mapToGlobal(p)), button, held, modifiers);
        QApplication::sendEvent(bar_.get(), &event);
    }
    void Down(QPoint p, Qt::KeyboardModifiers modifiers = {}) { Mouse(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, modifiers); }
    void Move(QPoint p) { Mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton); }
    void Up(QPoint p) { Mouse(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton); }
    std::vector<std::u16string> Selected() const
    {
        std::vector<std::u16string> names;
        for (const auto& item : bar_->List().Items())
            if (item->IsSelected()) names.push_back(item->name);
        return names;
    }

    twk::TwkFilterItemServer store_{twk::TwkAppFolders{}};
    twk_test::RecordingBarHost host_;
    twk_test::FixedTheme theme_;
    std::unique_ptr<TwkViewFilterBar> bar_;
    int32_t idA_ = 0, idB_ = 0, idG_ = 0;
};

TEST_F(TwkViewFilterBarTest, NewTabShowsTheFixedEntriesAndDropsBuildTheFilterText)
{
    EXPECT_EQ(Names(bar_->List()), (std::vector<std::u16string>{u"新規", u"参照", u"保存", u"クリア"}));
    EXPECT_EQ(bar_->GetFilterText(), u"");

    EXPECT_TRUE(Drop(Block({2, static_cast<uint32_t>(idB_), static_cast<uint32_t>(idA_)})));
    EXPECT_EQ(Names(bar_->List()), (std::vector<std::u16string>{u"Alpha", u"Beta", u"新規", u"参照", u"保存", u"クリア"}));
    EXPECT_EQ(bar_->GetFilterText(), u"A B ");
    EXPECT_EQ(host_.events, (std::vector<uint32_t>{twk::cEventViewUpdateFilter}));

    // The same filter again, an id the store does not know: nothing new.
    EXPECT_TRUE(Drop(Block({2, static_cast<uint32_t>(idA_), 999})));
    EXPECT_EQ(bar_->List().Items().size(), 6u);
    EXPECT_EQ(bar_->GetFilterText(), u"A B ");

    // A block shorter than its count is refused whole, without a refilter.
    host_.events.clear();
    EXPECT_FALSE(Drop(Block({3, static_cast<uint32_t>(idG_)})));
    EXPECT_EQ(bar_->List().Items().size(), 6u);
    EXPECT_TRUE(host_.events.empty());

    // Items are laid out left to right, 6 pixels apart, from the 6-pixel bounds.
    EXPECT_EQ(RectOf(u"Alpha").topLeft(), QPoint(6, 6));
    EXPECT_EQ(RectOf(u"Beta").x(), RectOf(u"Alpha").x() + RectOf(u"Alpha").width() + 6);
}

TEST_F(TwkViewFilterBarTest, RowsWrapTwentyPixelsDownAndTheNextItemSixBelow)
{
    Drop(Block({3, static_cast<uint32_t>(idA_), static_cast<uint32_t>(idB_), static_cast<uint32_t>(idG_)}));
    const int wA = RectOf(u"Alpha").width(), wB = RectOf(u"Beta").width();
    // Room for Alpha and Beta only.
    const int width = 6 + wA + 6 + wB + 6 + 4;
    bar_->resize(width, 120);
    EXPECT_EQ(RectOf(u"Alpha").topLeft(), QPoint(6, 6));
    EXPECT_EQ(RectOf(u"Beta").topLeft(), QPoint(6 + wA + 6, 6));
    const QRect gamma = RectOf(u"Gamma");
    EXPECT_EQ(gamma.topLeft(), QPoint(6, 6 + 20));
    EXPECT_EQ(RectOf(u"新規").topLeft(), QPoint(6, gamma.y() + gamma.height() + 6));
}

TEST_F(TwkViewFilterBarTest, FixedEntries)
{
    Drop(Block({2, static_cast<uint32_t>(idA_), static_cast<uint32_t>(idB_)}));
    host_.events.clear();

    // "保存" hands the filter text to the editor with its add-to-store flag; the bar stays.
    Down(RectOf(u"保存").center());
    ASSERT_EQ(host_.edits.size(), 1u);
    EXPECT_EQ(host_.edits[0], (std::pair<std::u16string, bool>{u"A B ", true}));
    EXPECT_EQ(bar_->List().Items().size(), 6u);

    Down(RectOf(u"参照").center());
    EXPECT_EQ(host_.calls, (std::vector<std::u16string>{u"filters"}));

    // "クリア" leaves the four fixed entries and refilters.
    Down(RectOf(u"クリア").center());
    EXPECT_EQ(Names(bar_->List()), (std::vector<std::u16string>{u"新規", u"参照", u"保存", u"クリア"}));
    EXPECT_EQ(bar_->GetFilterText(), u"");
    EXPECT_EQ(host_.events, (std::vector<uint32_t>{twk::cEventViewUpdateFilter}));
    EXPECT_TRUE(Selected().empty());

    // "保存" with no filter text opens nothing.
    Down(RectOf(u"保存").center());
    EXPECT_EQ(host_.edits.size(), 1u);

    // "新規": the editor's filter joins the bar; cancelled, nothing happens.
    host_.editResult = Filter(500, u"New", u"N");
    Down(RectOf(u"新規").center());
    EXPECT_EQ(Names(bar_->List()).front(), u"New");
    EXPECT_EQ(bar_->GetFilterText(), u"N ");
    host_.editResult.reset();
    Down(RectOf(u"新規").center());
    EXPECT_EQ(bar_->List().Items().size(), 5u);
    EXPECT_EQ(bar_->HoverIndex(), -1);
}

TEST_F(TwkViewFilterBarTest, MouseScript)
{
    Drop(Block({3, static_cast<uint32_t>(idA_), static_cast<uint32_t>(idB_), static_cast<uint32_t>(idG_)}));
    host_.events.clear();
    const QRect a = RectOf(u"Alpha"), b = RectOf(u"Beta"), g = RectOf(u"Gamma");

    // Click, then Ctrl+click adds.
    Down(a.center());
    Up(a.center());
    EXPECT_EQ(Selected(), (std::vector<std::u16string>{u"Alpha"}));
    Down(g.center(), Qt::ControlModifier);
    Up(g.center());
    EXPECT_EQ(Selected(), (std::vector<std::u16string>{u"Alpha", u"Gamma"}));
    // A plain click on one of several selected leaves only it once released.
    Down(g.center());
    EXPECT_EQ(Selected(), (std::vector<std::u16string>{u"Alpha", u"Gamma"}));
    Up(g.center());
    EXPECT_EQ(Selected(), (std::vector<std::u16string>{u"Gamma"}));

    // A rubber band from empty space over Alpha and Beta: banded while dragging, selected after;
    // Gamma, selected before, is not.
    const QPoint start(a.x() + 2, 29);
    Down(start);
    Move(QPoint(start.x() + 1, 28));
    Move(QPoint(b.center().x(), a.center().y()));
    EXPECT_EQ(Selected(), (std::vector<std::u16string>{u"Alpha", u"Beta"}));
    EXPECT_EQ(bar_->List().Items()[0]->flags & TwkViewFilterItem::kBanded, TwkViewFilterItem::kBanded);
    Up(QPoint(b.center().x(), a.center().y()));
    EXPECT_EQ(Selected(), (std::vector<std::u16string>{u"Alpha", u"Beta"}));
    for (const auto& item : bar_->List().Items()) EXPECT_EQ(item->flags & TwkViewFilterItem::kBanded, 0u);

    // Dragging the selection and releasing inside keeps everything.
    Down(a.center());
    Move(a.center() + QPoint(3, 0));
    ASSERT_NE(bar_->DragImageWindow(), nullptr);
    EXPECT_TRUE(bar_->DragImageWindow()->isVisible());
    Up(QPoint(590, 15));
    EXPECT_FALSE(bar_->DragImageWindow()->isVisible());
    EXPECT_EQ(bar_->List().Items().size(), 7u);
    EXPECT_TRUE(host_.events.empty());

    // Released outside the bar: every selected filter leaves and the view refilters.
    Down(a.center());
    Move(a.center() + QPoint(3, 0));
    Up(QPoint(100, 80));
    EXPECT_EQ(Names(bar_->List()), (std::vector<std::u16string>{u"Gamma", u"新規", u"参照", u"保存", u"クリア"}));
    EXPECT_EQ(bar_->GetFilterText(), u"G ");
    EXPECT_EQ(host_.events, (std::vector<uint32_t>{twk::cEventViewUpdateFilter}));
}

TEST_F(TwkViewFilterBarTest, PixelsAndARealClick)
{
    Drop(Block({1, static_cast<uint32_t>(idA_)}));
    bar_->show();
    QApplication::processEvents();
    QImage shot = bar_->grab().toImage();
    const QRect a = RectOf(u"Alpha");
    EXPECT_EQ(shot.pixelColor(2, 2), twk::util::ToQColor(twk_test::FixedTheme::kBackground));
    EXPECT_EQ(shot.pixelColor(a.x() + 2, a.y() + a.height() / 2), twk::util::ToQColor(twk_test::FixedTheme::kItemBack));

    // A band over empty space tints it with the band colour at a low alpha.
    const QPoint start(400, 4);
    Down(start);
    Move(start + QPoint(1, 1));
    Move(QPoint(500, 26));
    shot = bar_->grab().toImage();
    const QColor tinted = shot.pixelColor(450, 15);
    const QColor back = twk::util::ToQColor(twk_test::FixedTheme::kBackground);
    EXPECT_NE(tinted, back);
    EXPECT_GT(tinted.green(), back.green());
    EXPECT_LT(tinted.green(), back.green() + 64);  // 32 of 255 of full green over the background
    Up(QPoint(500, 26));

    // A real click on "クリア" goes through the same handlers.
    host_.events.clear();
    twk_test::Click(bar_.get(), RectOf(u"クリア").center());
    EXPECT_EQ(host_.events, (std::vector<uint32_t>{twk::cEventViewUpdateFilter}));
    EXPECT_EQ(bar_->List().Items().size(), 4u);
}

}  // namespace
