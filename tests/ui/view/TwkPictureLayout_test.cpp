// The picture views' geometry as numbers: the thumbnail cell of the style and zoom, the card of the
// card view, and the grid shape with its scroll sizes.

#include "ui/view/TwkPictureLayout.h"

#include <gtest/gtest.h>

namespace {

using twk::TwkGridShape;
using twk::TwkMixStyle;
using twk::TwkThumbStyle;

TEST(PictureLayout, ThumbnailCellOfStyleZoomAndLineHeight)
{
    struct Case {
        const char* what;
        TwkThumbStyle style;
        int lineHeight;
        int side, w, h;
        QRect image, text;
        int cell;
    };
    // clang-format off
    const Case cases[] = {
        // The defaults with a 12-pixel line: the content is taller than wide, so it moves 12 right.
        {"defaults", {120, 10, 8, 2, 4, 2}, 12, 120, 136, 160, QRect(20, 8, 120, 120), QRect(20, 132, 120, 24), 164},
        {"zoom 20 doubles the side", {120, 20, 8, 2, 4, 2}, 12, 240, 256, 280, QRect(20, 8, 240, 240), QRect(20, 252, 240, 24), 284},
        {"zoom 1 is a tenth", {120, 1, 8, 2, 4, 2}, 12, 12, 28, 52, QRect(20, 8, 12, 12), QRect(20, 24, 12, 24), 56},
        // No name lines: wider than high would need a shift down, but the square is as wide.
        {"no name lines", {120, 10, 8, 2, 4, 0}, 12, 120, 136, 136, QRect(8, 8, 120, 120), QRect(8, 132, 120, 0), 140},
        {"odd difference truncates", {100, 10, 5, 0, 4, 1}, 15, 100, 110, 125, QRect(12, 5, 100, 100), QRect(12, 109, 100, 15), 125},
    };
    // clang-format on
    for (const Case& c : cases) {
        const twk::TwkThumbCell cell = twk::LayoutThumbCell(c.style, c.lineHeight);
        EXPECT_EQ(cell.thumbSide, c.side) << c.what;
        EXPECT_EQ(cell.width, c.w) << c.what;
        EXPECT_EQ(cell.height, c.h) << c.what;
        EXPECT_EQ(cell.imageRect, c.image) << c.what;
        EXPECT_EQ(cell.textRect, c.text) << c.what;
        EXPECT_EQ(cell.cellRect, QRect(0, 0, c.cell, c.cell)) << c.what;
    }
}

TEST(PictureLayout, GridColumnsRowsAndScrollSizes)
{
    struct Case {
        const char* what;
        int count;
        QSize client;
        int columns, rows;
        QRect content;
        QSize total;
    };
    const QSize cell(164, 164);
    const int bar = 15;
    // clang-format off
    const Case cases[] = {
        {"content that fits keeps 100 x 100", 6, QSize(700, 500), 4, 2, QRect(0, 0, 700, 348), QSize(100, 100)},
        {"empty list", 0, QSize(700, 500), 4, 0, QRect(0, 0, 700, 20), QSize(100, 100)},
        // 20 items in 4 columns are 5 rows: too high, so the bar's width is taken off first (3 columns).
        {"taller: the bar's width is taken off", 20, QSize(670, 500), 3, 7, QRect(0, 0, 655, 7 * 164 + 20), QSize(100, 7 * 164 + 21)},
        {"the bar leaves the columns as they were", 20, QSize(700, 500), 4, 5, QRect(0, 0, 685, 5 * 164 + 20), QSize(100, 5 * 164 + 21)},
        {"a narrow client has one column", 3, QSize(100, 2000), 1, 3, QRect(0, 0, 100, 3 * 164 + 20), QSize(100, 100)},
        {"narrower than a cell and too low", 3, QSize(100, 300), 1, 3, QRect(0, 0, 85, 3 * 164 + 20), QSize(100, 3 * 164 + 21)},
        {"no client at all", 3, QSize(0, 0), 1, 3, QRect(0, 0, -15, 3 * 164 + 20), QSize(100, 3 * 164 + 21)},
    };
    // clang-format on
    for (const Case& c : cases) {
        const TwkGridShape shape = twk::ThumbGridShape(c.count, c.client, cell, bar);
        EXPECT_EQ(shape.columns, c.columns) << c.what;
        EXPECT_EQ(shape.rows, c.rows) << c.what;
        EXPECT_EQ(shape.contentRect, c.content) << c.what;
        EXPECT_EQ(shape.total, c.total) << c.what;
    }
}

TEST(PictureLayout, CardOfTheCardView)
{
    // The defaults with a 12-pixel item line and a 14-pixel title line.
    const twk::TwkMixCard card = twk::LayoutMixCard(TwkMixStyle{}, 600, 12, 14);
    EXPECT_EQ(card.thumbSide, 80);
    EXPECT_EQ(card.textHeight, 42);
    EXPECT_EQ(card.inner, 80);
    EXPECT_EQ(card.cardRect, QRect(0, 0, 600, 88));
    EXPECT_EQ(card.thumbRect, QRect(4, 4, 80, 80));
    EXPECT_EQ(card.textRect.x(), 88);
    EXPECT_EQ(card.textRect.y(), 4);
    // The text ends at the card's inner right edge, inside its padding and frame.
    EXPECT_EQ(card.textRect.x() + card.textRect.width(), 600 - 4);
    EXPECT_EQ(card.textRect.height(), 80);

    // Text taller than the thumbnail makes the card; a small zoom shrinks the thumbnail alone.
    TwkMixStyle lines;
    lines.infoLines = 6;
    lines.zoom = 5;
    const twk::TwkMixCard tall = twk::LayoutMixCard(lines, 600, 12, 14);
    EXPECT_EQ(tall.thumbSide, 40);
    EXPECT_EQ(tall.inner, 6 * 12 + 14 + 4);
    EXPECT_EQ(tall.cardRect.height(), 90 + 8);
    EXPECT_EQ(tall.thumbRect, QRect(4, 4, 40, 40));
    EXPECT_EQ(tall.textRect.x(), 48);

    // A client narrower than the thumbnail leaves the text no room rather than a negative width.
    EXPECT_EQ(twk::LayoutMixCard(TwkMixStyle{}, 50, 12, 14).textRect.width(), 0);
}

TEST(PictureLayout, CardsScrollOneCardARow)
{
    const TwkGridShape fits = twk::MixGridShape(5, QSize(600, 500), 88, 15);
    EXPECT_EQ(fits.columns, 1);
    EXPECT_EQ(fits.rows, 5);
    EXPECT_EQ(fits.contentRect, QRect(0, 0, 600, 440));
    EXPECT_EQ(fits.total, QSize(100, 100));
    const TwkGridShape tall = twk::MixGridShape(10, QSize(600, 500), 88, 15);
    EXPECT_EQ(tall.contentRect, QRect(0, 0, 585, 880));
    EXPECT_EQ(tall.total, QSize(100, 881));
}

TEST(PictureLayout, MovieCardWithItsFrameStrip)
{
    // The movie view's defaults: three frames of 80 pixels, space 4, padding 4, two value lines;
    // a 12-pixel item line and a 14-pixel title line.
    TwkMixStyle style;
    const twk::TwkMovieCard card = twk::LayoutMovieCard(style, 3, 600, 12, 14);
    EXPECT_EQ(card.stripRect, QRect(4, 18, 248, 80));
    EXPECT_EQ(card.textRect.x(), 4 + 248 + 4);
    EXPECT_EQ(card.cardRect, QRect(0, 0, 600, 4 + 14 + 80 + 8));
    EXPECT_EQ(card.titleRect, QRect(4, 4, 600, 14));
    EXPECT_EQ(card.textRect.y(), 18);
    EXPECT_EQ(card.textRect.x() + card.textRect.width(), 600 - 4) << "the values end at the card's inner edge";

    // One frame: a single square and no spacing.
    const twk::TwkMovieCard one = twk::LayoutMovieCard(style, 1, 600, 12, 14);
    EXPECT_EQ(one.stripRect.width(), 80);
    EXPECT_EQ(one.textRect.x(), 4 + 80 + 4);
    // Value lines taller than the frames make the card; zoom 20 doubles the frames.
    style.infoLines = 10;
    EXPECT_EQ(twk::LayoutMovieCard(style, 3, 600, 12, 14).cardRect.height(), 4 + 14 + 120 + 8);
    style.infoLines = 2;
    style.zoom = 20;
    const twk::TwkMovieCard zoomed = twk::LayoutMovieCard(style, 3, 900, 12, 14);
    EXPECT_EQ(zoomed.stripRect.width(), 3 * 160 + 2 * 4);
    EXPECT_EQ(zoomed.cardRect.height(), 4 + 14 + 160 + 8);
}

TEST(PictureLayout, VideoSiteCardWithItsDescription)
{
    // The video-site view's defaults: six lines, space 4, padding 4, a thumbnail of 80.
    TwkMixStyle style;
    style.infoLines = 6;
    const twk::TwkSmileVideoCard card = twk::LayoutSmileVideoCard(style, 600, 12, 14);
    EXPECT_EQ(card.textLines, 96);
    EXPECT_EQ(card.body, 114);
    EXPECT_EQ(card.cardRect, QRect(0, 0, 600, 122));
    EXPECT_EQ(card.titleRect, QRect(4, 4, 600, 14));
    EXPECT_EQ(card.thumbRect, QRect(4, 18, 80, 80));
    EXPECT_EQ(card.textRect, QRect(88, 18, 600 - 4 - 88, 100));
    EXPECT_EQ(card.descriptionRect, QRect(88, 18 + 16, 600 - 4 - 88, 68));
    // A thumbnail taller than the lines makes the card.
    style.infoLines = 1;
    style.zoom = 20;
    const twk::TwkSmileVideoCard big = twk::LayoutSmileVideoCard(style, 600, 12, 14);
    EXPECT_EQ(big.body, 4 + 14 + 160);
    EXPECT_EQ(big.cardRect.height(), big.body + 8);
}

}  // namespace
