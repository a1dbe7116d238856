// The owner-drawn list: wrapping of the first column with fixed character widths, and the rows'
// colours, the focus frame and the cells the derived list is asked to draw, by pixels.

#include "ui/controls/TwkCustomListCtrl.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

using twk::TwkWrappedText;
using twk::WrapText;

// Every character 10 pixels wide, "W" 20.
int FakeWidth(const QString& s)
{
    // Fixed widths make the line breaks computable by hand and independent of the installed fonts.
    int w = 0;
    for (QChar c : s) w += c == u'W' ? 20 : 10;
    return w;
}

TEST(CustomListWrapTest, LinesAreTheLongestRunsThatFitAndTheLastTakesTheRest)
{
    // The line height is always passed as 10, so a height of 25 leaves room for two lines and the
    // second takes the rest, even though it is too wide. In "WWaaa" at width 30, "WW" would need
    // 40, so the first line is "W"; "Wa" fills exactly 30, and "aa" remains. The widest character
    // is only what the caller claims: 15 against a claimed 10 goes ahead, although "W" really
    // needs 20.
    const struct {
        const char* what;
        QString text;
        int width, height, widest;
        std::vector<QString> lines;
        bool elided;
    } kCases[] = {
        {"narrower than the widest character: nothing", "abc", 19, 100, 20, {}, false},
        {"even lines", "abcdef", 30, 100, 10, {"abc", "def"}, false},
        {"a guess too long is shortened, one too short lengthened", "WWaaa", 30, 100, 20, {"W", "Wa", "aa"}, false},
        {"a guess of two wide characters is shortened to one", "WWa", 25, 100, 10, {"W", "W", "a"}, false},
        {"a single character wider than the line still makes one", "Wa", 15, 100, 10, {"W", "a"}, false},
        {"too many lines: the last holds the rest", "abcdefghij", 30, 25, 10, {"abc", "defghij"}, true},
    };
    for (const auto& c : kCases) {
        const TwkWrappedText wrapped = WrapText(c.text, c.width, c.height, 10, c.widest, FakeWidth);
        EXPECT_EQ(wrapped.lines, c.lines) << c.what;
        EXPECT_EQ(wrapped.elided, c.elided) << c.what;
    }
}

class RecordingList : public twk::TwkCustomListCtrl {
public:
    // Notes which cell was offered and draws nothing itself, which the result false reports.
    bool DrawSubItem(QPainter&, int row, int column, const QString&, const QRect&) override
    {
        asked.emplace_back(row, column);
        return false;
    }
    std::vector<std::pair<int, int>> asked;
};

TEST(CustomListTest, RowsTakeTheirParitySelectionAndFocusColours)
{
    // Gives two kinds of empty cell: the last column has no items at all, and the middle cell of
    // row 1 has an item with empty text. Neither may be offered for drawing.
    QStandardItemModel model(3, 3);
    for (int r = 0; r < 3; ++r) {
        model.setItem(r, 0, new QStandardItem(QStringLiteral("row")));
        model.setItem(r, 1, new QStandardItem(r == 1 ? QString() : QStringLiteral("x")));
    }
    RecordingList list;
    list.largeImage = false;
    list.imageColumn = false;
    list.evenBack = QColor(10, 200, 10);
    list.oddBack = QColor(200, 10, 10);
    list.selectedBack = QColor(10, 10, 200);
    list.focusFrame = QColor(250, 250, 0);
    // The first picture is taken before the list is given the focus, so the selection has to show
    // its colour without it.
    list.showSelectionAlways = true;
    list.setModel(&model);
    // The first two columns end at x = 120, so the samples at x = 200 fall into the last column,
    // clear of any text.
    list.header()->resizeSection(0, 60);
    list.header()->resizeSection(1, 60);
    list.resize(240, 160);
    list.show();
    // Row 2 would have the even colour, so finding the selected colour there shows that selection
    // goes before parity.
    list.selectionModel()->select(model.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QApplication::processEvents();

    const int h = list.MeasureItem();
    EXPECT_EQ(h, list.fontMetrics().height() + 2);
    list.imageColumn = true;
    // With an image column a row must be at least 16 pixels high plus the margin of 2, however
    // small the font is.
    EXPECT_EQ(list.MeasureItem(), std::max(list.fontMetrics().height(), 16) + 2);
    // Switched back before painting, so that the rows have the height stored in h, from which the
    // sample positions are computed.
    list.imageColumn = false;
    const QImage image = list.viewport()->grab().toImage();
    // A pixel of each row at the right, in the last column (empty for every row).
    const auto at = [&](int row) { return image.pixelColor(200, row * h + h / 2).rgb(); };
    EXPECT_EQ(at(0), list.evenBack.rgb());
    EXPECT_EQ(at(1), list.oddBack.rgb());
    EXPECT_EQ(at(2), list.selectedBack.rgb());
    // Cells with text are offered to the derived list; the empty ones are not.
    list.asked.clear();
    list.viewport()->grab();
    for (int r = 0; r < 3; ++r) {
        EXPECT_NE(std::find(list.asked.begin(), list.asked.end(), std::make_pair(r, 0)), list.asked.end()) << r;
        EXPECT_EQ(std::find(list.asked.begin(), list.asked.end(), std::make_pair(r, 2)), list.asked.end()) << r;
    }
    EXPECT_EQ(std::find(list.asked.begin(), list.asked.end(), std::make_pair(1, 1)), list.asked.end());
    EXPECT_NE(std::find(list.asked.begin(), list.asked.end(), std::make_pair(0, 1)), list.asked.end());

    // The focused row is framed while the program has the keyboard focus.
    list.selectionModel()->setCurrentIndex(model.index(0, 0), QItemSelectionModel::NoUpdate);
    list.activateWindow();
    list.setFocus();
    QApplication::processEvents();
    // Without a focused widget the frame would be missing for a reason outside the list, so the
    // test stops here.
    ASSERT_TRUE(QApplication::focusWidget());
    const QImage framed = list.viewport()->grab().toImage();
    // The top pixel row of the focused row belongs to the frame, while its middle still shows the
    // row's own colour.
    EXPECT_EQ(framed.pixelColor(200, 0).rgb(), list.focusFrame.rgb());
    EXPECT_EQ(framed.pixelColor(200, h / 2).rgb(), list.evenBack.rgb());
    EXPECT_EQ(framed.pixelColor(200, h + h / 2).rgb(), list.oddBack.rgb()) << "no frame but the focused row's";
}

}  // namespace
