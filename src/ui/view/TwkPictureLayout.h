#pragma once
// Geometry of the picture views: the square cell of the thumbnail grid, the card of the card view,
// and how many columns and rows a shown list takes in a client area with the scroll sizes that go
// with them. Plain functions of the settings and the measured line heights, so the numbers are
// tested without a widget.
//
// Rectangles are QRects by position and size (never QRect::right()/bottom(), which are one less
// than a Windows rectangle's exclusive edges). All arithmetic is in whole pixels; divisions
// truncate.

#include <QRect>
#include <QSize>

namespace twk {

// The thumbnail grid's style (twk.thumb.view.*) and zoom.
struct TwkThumbStyle {
    int thumbSize = 120;  // side at zoom 10
    int zoom = 10;        // 1 to 20
    int padding = 8;
    int margin = 2;
    int textOffset = 4;
    int textLines = 2;
};

// One cell at the origin and the boxes inside it.
struct TwkThumbCell {
    int thumbSide = 0;  // thumbSize x zoom / 10
    int width = 0;      // content width: thumbSide + 2 x padding
    int height = 0;     // content height: thumbSide + the name lines + 2 x padding
    QRect imageRect;    // the thumbnail's square, centred in the cell with the name box
    QRect textRect;     // the name, textOffset below the thumbnail
    QRect cellRect;     // square: the larger of width and height, plus 2 x margin
};
TwkThumbCell LayoutThumbCell(const TwkThumbStyle& style, int lineHeight);

// The card view's style (twk.mix.view.*) and zoom.
struct TwkMixStyle {
    int thumbSize = 80;  // side at zoom 10
    int zoom = 10;
    int infoLines = 2;  // value lines a card has room for
    int padding = 4;
    int space = 4;  // between the thumbnail and the text
};

struct TwkMixCard {
    int thumbSide = 0;
    int textHeight = 0;  // the value lines, the title line and the space
    int inner = 0;       // the larger of thumbSide and textHeight: the card's content height
    QRect cardRect;      // full client width, inner + 2 x padding high
    QRect thumbRect;     // at the card's padding
    QRect textRect;      // right of the thumbnail, to the card's inner right edge and bottom
};
// clientWidth: the width of the client area the cards span.
TwkMixCard LayoutMixCard(const TwkMixStyle& style, int clientWidth, int itemLineHeight, int titleLineHeight);

// The movie card: a title line across the top, under it a strip of frameCount thumbnails of
// thumbSide with space between them, and the labelled values right of the strip. The style's
// infoLines, padding, space, thumbSize and zoom are the movie view's.
struct TwkMovieCard {
    int thumbSide = 0;
    QRect cardRect;   // full client width: space + title + the larger of the value lines and the strip + 2 x padding
    QRect titleRect;  // at the card's padding, the client's width
    QRect stripRect;  // under the title
    QRect textRect;   // right of the strip, to the card's inner right edge, as high as the strip's row
};
TwkMovieCard LayoutMovieCard(const TwkMixStyle& style, int frameCount, int clientWidth, int itemLineHeight,
                             int titleLineHeight);

// The video-site card: the title line across the top, the thumbnail under it, and right of the
// thumbnail a text block of a header line, the description and a footer line.
struct TwkSmileVideoCard {
    int thumbSide = 0;
    int textLines = 0;      // d: (space + item line) x infoLines
    int body = 0;           // b: space + title + the larger of d and the thumbnail
    QRect cardRect;         // full client width, b + 2 x padding high
    QRect titleRect;        // at the card's padding, the client's width
    QRect thumbRect;        // under the title
    QRect textRect;         // right of the thumbnail to the card's inner right edge, b - title high
    QRect descriptionRect;  // the text block less a line and a space at its top and bottom
};
TwkSmileVideoCard LayoutSmileVideoCard(const TwkMixStyle& style, int clientWidth, int itemLineHeight, int titleLineHeight);

// How a list of count items lies in the client, and the scroll sizes for it.
struct TwkGridShape {
    int columns = 1;  // never below 1
    int rows = 0;
    QRect contentRect;
    QSize total;  // the total scroll size: 100 x 100 while the content fits
};
// The thumbnail grid: columns of cell.width() pixels, content rows x cell.height() + 20 high. Content
// taller than the client leaves room for a vertical scroll bar of scrollBarWidth before the columns
// are counted. A client narrower than one cell still has one column.
TwkGridShape ThumbGridShape(int count, QSize client, QSize cell, int scrollBarWidth);
// The card view: one card per row, count x cardHeight high.
TwkGridShape MixGridShape(int count, QSize client, int cardHeight, int scrollBarWidth);

}  // namespace twk
