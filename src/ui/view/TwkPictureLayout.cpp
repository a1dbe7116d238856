/*
 * Turns a style, measured line heights and a client width into the boxes of one cell or card, and
 * an item count into columns, rows and scroll sizes. The layout functions work at the origin, so
 * the offset of a position is added by whoever draws it. The size they give is what the shape
 * functions need to lay out a whole list. Both shape functions try the client without a scroll bar
 * first and give up its width only when the content is too tall. Nothing is kept between calls.
 */
#include "ui/view/TwkPictureLayout.h"

#include <algorithm>

namespace twk {

TwkThumbCell LayoutThumbCell(const TwkThumbStyle& style, int lineHeight)
{
    TwkThumbCell cell;
    // Multiplied out before the one division, so only the final result is truncated: size 125 at
    // zoom 3 gives 3750 / 100 = 37.
    cell.thumbSide = style.thumbSize * style.zoom * 10 / 100;
    const int textHeight = style.textLines * lineHeight;
    cell.imageRect = QRect(style.padding, style.padding, cell.thumbSide, cell.thumbSide);
    cell.textRect = QRect(style.padding, style.padding + cell.thumbSide + style.textOffset, cell.thumbSide, textHeight);
    cell.width = cell.thumbSide + 2 * style.padding;
    cell.height = cell.thumbSide + textHeight + 2 * style.padding;
    // The shorter direction gets the slack. With the default style and 15 pixel lines the content
    // is 136 wide and 166 high, so side is 166, both boxes move 15 right and the cell is 170
    // square.
    const int side = std::max(cell.width, cell.height);
    // The content centred in the square (textOffset is not part of the height).
    const QPoint shift((side - cell.width) / 2, (side - cell.height) / 2);
    cell.imageRect.translate(shift);
    cell.textRect.translate(shift);
    cell.cellRect = QRect(0, 0, side + 2 * style.margin, side + 2 * style.margin);
    return cell;
}

TwkMixCard LayoutMixCard(const TwkMixStyle& style, int clientWidth, int itemLineHeight, int titleLineHeight)
{
    TwkMixCard card;
    card.thumbSide = style.zoom * style.thumbSize * 10 / 100;
    // With the default style, 15 pixel value lines and an 18 pixel title this is 30 + 18 + 4 = 52.
    // The thumbnail's 80 is larger, so it sets the content height and the card is 88 high.
    card.textHeight = style.infoLines * itemLineHeight + titleLineHeight + style.space;
    card.inner = std::max(card.thumbSide, card.textHeight);
    card.cardRect = QRect(0, 0, clientWidth, card.inner + 2 * style.padding);
    const int innerRight = clientWidth - style.padding;
    card.thumbRect = QRect(style.padding, style.padding, card.thumbSide, std::min(card.inner, card.thumbSide));
    // The text starts `space` right of the thumbnail and ends at the card's inner right edge, so it
    // never runs over the card's padding and frame; it is as high as the card's content.
    const int textLeft = card.thumbRect.x() + card.thumbRect.width() + style.space;
    card.textRect = QRect(textLeft, style.padding, std::max(0, innerRight - textLeft), card.inner);
    return card;
}

TwkMovieCard LayoutMovieCard(const TwkMixStyle& style, int frameCount, int clientWidth, int itemLineHeight,
                             int titleLineHeight)
{
    TwkMovieCard card;
    // At least one frame, because the strip has one gap fewer than frames: a count of 0 would make
    // its width negative.
    frameCount = std::max(1, frameCount);
    card.thumbSide = style.zoom * style.thumbSize * 10 / 100;
    const int row = std::max(style.infoLines * itemLineHeight, card.thumbSide);
    card.cardRect = QRect(0, 0, clientWidth, style.space + titleLineHeight + row + 2 * style.padding);
    card.titleRect = QRect(style.padding, style.padding, clientWidth, titleLineHeight);
    // Gaps lie between frames only: 3 frames of 80 with a space of 4 take 240 + 8 = 248 pixels.
    const int stripWidth = frameCount * card.thumbSide + (frameCount - 1) * style.space;
    card.stripRect = QRect(card.titleRect.x(), card.titleRect.y() + titleLineHeight, stripWidth, card.thumbSide);
    // The values end at the card's inner right edge and take the row the strip is in, so they
    // never run over the card's frame or into the next card.
    const int textLeft = card.stripRect.x() + stripWidth + style.space;
    // A strip wider than the client leaves the values a width of 0, not a negative one.
    card.textRect = QRect(textLeft, card.stripRect.y(), std::max(0, clientWidth - style.padding - textLeft), row);
    return card;
}

TwkSmileVideoCard LayoutSmileVideoCard(const TwkMixStyle& style, int clientWidth, int itemLineHeight, int titleLineHeight)
{
    TwkSmileVideoCard card;
    card.thumbSide = style.zoom * style.thumbSize * 10 / 100;
    // A height in pixels, not a count: 2 lines of 15 with a space of 4 each make 38.
    card.textLines = (style.space + itemLineHeight) * style.infoLines;
    card.body = style.space + titleLineHeight + std::max(card.textLines, card.thumbSide);
    card.cardRect = QRect(0, 0, clientWidth, card.body + 2 * style.padding);
    card.titleRect = QRect(style.padding, style.padding, clientWidth, titleLineHeight);
    card.thumbRect = QRect(card.titleRect.x(), card.titleRect.y() + titleLineHeight, card.thumbSide, card.thumbSide);
    const int textLeft = card.thumbRect.x() + card.thumbSide + style.space;
    card.textRect = QRect(textLeft, card.thumbRect.y(), std::max(0, clientWidth - style.padding - textLeft),
                          card.body - titleLineHeight);
    // One gap is kept for the header line and one for the footer. A text block of 84 with a gap of
    // 19 leaves the description 46; a block lower than two gaps leaves it 0.
    const int gap = itemLineHeight + style.space;
    card.descriptionRect = QRect(textLeft, card.textRect.y() + gap, card.textRect.width(),
                                 std::max(0, card.textRect.height() - 2 * gap));
    return card;
}

TwkGridShape ThumbGridShape(int count, QSize client, QSize cell, int scrollBarWidth)
{
    TwkGridShape shape;
    const int cellWidth = std::max(1, cell.width());
    const int cellHeight = std::max(1, cell.height());
    count = std::max(0, count);
    // Rows are rounded up: 10 items in 4 columns give 13 / 4 = 3 rows, and an empty list gives 0.
    const auto fill = [&](int width) {
        shape.columns = std::max(1, width / cellWidth);
        shape.rows = (count + shape.columns - 1) / shape.columns;
        shape.contentRect = QRect(0, 0, width, shape.rows * cellHeight + 20);
    };
    fill(client.width());
    if (client.height() >= shape.contentRect.height()) {
        shape.total = QSize(100, 100);
        return shape;
    }
    // The bar can cost a column, so the rows are counted again. Ten cells of 170 in a 690 x 500
    // client need 3 rows of 4, 530 high; with a 17 pixel bar only 3 columns fit, which makes 4
    // rows, 700 high, and a total of 701.
    fill(client.width() - scrollBarWidth);
    shape.total = QSize(100, shape.contentRect.height() + 1);
    return shape;
}

TwkGridShape MixGridShape(int count, QSize client, int cardHeight, int scrollBarWidth)
{
    TwkGridShape shape;
    shape.columns = 1;
    shape.rows = std::max(0, count);
    shape.contentRect = QRect(0, 0, client.width(), shape.rows * std::max(1, cardHeight));
    if (client.height() >= shape.contentRect.height()) {
        shape.total = QSize(100, 100);
        return shape;
    }
    // Rows do not depend on the width here, so the bar only narrows the content and nothing is
    // counted again.
    shape.contentRect.setWidth(client.width() - scrollBarWidth);
    shape.total = QSize(100, shape.contentRect.height() + 1);
    return shape;
}

}  // namespace twk
