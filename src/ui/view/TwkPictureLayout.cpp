#include "ui/view/TwkPictureLayout.h"

#include <algorithm>

namespace twk {

TwkThumbCell LayoutThumbCell(const TwkThumbStyle& style, int lineHeight)
{
    TwkThumbCell cell;
    cell.thumbSide = style.thumbSize * style.zoom * 10 / 100;
    const int textHeight = style.textLines * lineHeight;
    cell.imageRect = QRect(style.padding, style.padding, cell.thumbSide, cell.thumbSide);
    cell.textRect = QRect(style.padding, style.padding + cell.thumbSide + style.textOffset, cell.thumbSide, textHeight);
    cell.width = cell.thumbSide + 2 * style.padding;
    cell.height = cell.thumbSide + textHeight + 2 * style.padding;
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

TwkGridShape ThumbGridShape(int count, QSize client, QSize cell, int scrollBarWidth)
{
    TwkGridShape shape;
    const int cellWidth = std::max(1, cell.width());
    const int cellHeight = std::max(1, cell.height());
    count = std::max(0, count);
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
    shape.contentRect.setWidth(client.width() - scrollBarWidth);
    shape.total = QSize(100, shape.contentRect.height() + 1);
    return shape;
}

}  // namespace twk
