// The font list: which of the eight style fonts a record is drawn in, the row height rule, the
// column widths and the record texts.

#include "ui/controls/TwkFontListCtrl.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>

#include <gtest/gtest.h>

namespace {

// Builds font records that differ only in bold, italic and underline, and checks the style index,
// the font and the text a font list derives from them. A second test compares the row height and
// the section widths of a list with values worked out from the same font metrics and widget style.
// Both tests call InitColumns before they ask the list for anything.
twk::TwkFontItem Record(bool bold, bool italic, bool underline)
{
    twk::TwkFontItem r;
    r.name = u"view.list";
    r.face = u"ＭＳ Ｐゴシック";
    r.point = 9;
    r.bold = bold;
    r.italic = italic;
    r.underline = underline;
    return r;
}

TEST(FontListTest, EachStyleHasItsOwnFontAndThePreviewCanBeTurnedOff)
{
    twk::TwkFontListCtrl list;
    list.InitColumns();
    // clang-format off
    const struct {
        bool b, i, u;
        int index;
    } kCases[] = {{true, true, true, 7}, {true, false, true, 5}, {true, true, false, 3}, {false, true, true, 6},
                  {true, false, false, 1}, {false, true, false, 2}, {false, false, true, 4}, {false, false, false, 0}};
    // clang-format on
    for (const auto& c : kCases) {
        const twk::TwkFontItem r = Record(c.b, c.i, c.u);
        // The index is a sum of bits, bold 1, italic 2 and underline 4, so bold with underline
        // gives 1 + 4 = 5.
        EXPECT_EQ(twk::TwkFontListCtrl::StyleIndex(r), c.index);
        const QFont& f = list.StyleFont(r);
        EXPECT_EQ(f.bold(), c.b) << c.index;
        EXPECT_EQ(f.italic(), c.i) << c.index;
        EXPECT_EQ(f.underline(), c.u) << c.index;
    }
    list.stylePreview = false;
    const QFont& plain = list.StyleFont(Record(true, true, true));
    EXPECT_FALSE(plain.bold() || plain.italic() || plain.underline());
    EXPECT_EQ(twk::TwkFontListCtrl::FontText(Record(false, false, false)), QStringLiteral("ＭＳ Ｐゴシック, 9 pt"));
}

TEST(FontListTest, RowHeightColumnsAndCount)
{
    twk::TwkFontListCtrl list;
    list.InitColumns();
    for (int pixels : {8, 30}) {
        QFont f = list.font();
        f.setPixelSize(pixels);
        list.setFont(f);
        const int height = QFontMetrics(f).height();
        // Heights 15 and 16 both give 18 and 17 gives 19, so the rule has no jump at its limit.
        EXPECT_EQ(list.MeasureItem(), height < 16 ? 18 : height + 2) << pixels;
    }

    list.resize(400, 200);
    list.show();
    QApplication::processEvents();
    list.FitColumns();
    const int scrollBar = list.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &list);
    // Three columns of 25 take 75, and a scroll bar's width is held back although the list is
    // still empty; the division drops an odd pixel.
    const int shared = (list.viewport()->width() - scrollBar - 75) / 2;
    EXPECT_EQ(list.header()->sectionSize(0), shared);
    EXPECT_EQ(list.header()->sectionSize(1), shared);
    for (int c = 2; c < 5; ++c) EXPECT_EQ(list.header()->sectionSize(c), 25);

    list.rows.assign(3, Record(false, false, false));
    list.UpdateItemCount();
    EXPECT_EQ(list.model()->rowCount(), 3);
}

}  // namespace
