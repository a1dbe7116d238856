/*
 * Reuses the card view's painting loop, colours and scrolling, but gives each card a title, a
 * strip of several frames and a block of labelled values. It does so by overriding the steps the
 * base class calls: LoadDisplaySettings reads the movie keys and the frame count, Layout computes
 * the movie card and copies its outer size into the base's card, and DrawItem paints the three
 * parts. The base's initial update and broadcast handling run these overrides in the order they
 * need.
 */
#include "ui/view/TwkMovieView.h"

#include <QPainter>

#include <algorithm>

#include "core/base/TwkAppLink.h"
#include "core/base/TwkUtil_Color.h"
#include "core/items/TwkXItem.h"
#include "core/settings/TwkFontServer.h"
#include "core/sys/TwkSys.h"
#include "core/sys/TwkUtil_Config.h"
#include "libqz/qzProfiler.h"
#include "ui/base/TwkUtil_Draw.h"
#include "ui/base/TwkUtil_FontUi.h"

namespace twk {

// Set after the base constructor has chosen "view.mix"; DrawCards and DrawCardBox read it for each
// paint, so background and cards take the movie entries of the theme.
TwkMovieView::TwkMovieView(QWidget* parent) : TwkMixView(parent) { themeKind_ = u"view.movie"; }

TwkMovieView::~TwkMovieView() = default;

// Replaces the base version without calling it, so every style field, template and font the layout
// and painting use has to be filled here.
void TwkMovieView::LoadDisplaySettings()
{
    style_.infoLines = util::GetConfigInt(u"twk.movie.view.disp.line", 2);
    titleTemplate_ = util::GetConfigString(u"twk.movie.view.disp.title", u"File.DisplayName");
    infoTemplate_ = util::GetConfigString(u"twk.movie.view.disp.info", u"File.Size File.LastWriteTime <br> File.Tag");
    style_.thumbSize = util::GetConfigInt(u"twk.movie.view.disp.thumbnail.size", 80);
    // A count of 0 would give the strip a negative width, a huge one a paint of as many squares.
    frameCount_ = std::clamp(util::GetConfigInt(u"twk.movie.view.disp.thumbnail.count", 3), 1, kMaxFrames);
    style_.padding = util::GetConfigInt(u"twk.movie.view.disp.padding", 4);
    style_.space = util::GetConfigInt(u"twk.movie.view.disp.space", 4);
    TwkSys* sys = CoreSys();
    titleFont_ = sys ? util::FontItemToQFont(*sys->fonts.GetFont(u"title.item.view.movie")) : font();
    itemFont_ = sys ? util::FontItemToQFont(*sys->fonts.GetFont(u"item.view.movie")) : font();
    titleLineHeight_ = util::GetFontLineHeight(titleFont_);
    itemLineHeight_ = util::GetFontLineHeight(itemFont_);
}

void TwkMovieView::Layout()
{
    style_.zoom = zoom_;
    movieCard_ = LayoutMovieCard(style_, frameCount_, ClientWidth(), itemLineHeight_, titleLineHeight_);
    thumbSide_ = movieCard_.thumbSide;
    // The card view's scroll sizes count cards of this height.
    card_ = TwkMixCard{};
    // Only the outer size and thumbnail side are carried over. The other rectangles of card_ keep
    // their defaults, so drawing code in this class has to take its positions from movieCard_.
    card_.thumbSide = movieCard_.thumbSide;
    card_.cardRect = movieCard_.cardRect;
    cell_ = movieCard_.cardRect.size();
}

void TwkMovieView::DrawItems(QPainter& painter)
{
    libqz::qzProfileScope probe("TwkMovieView.DrawItems");
    // DrawCards comes from the base class but calls the virtual DrawItem, so the cards are painted
    // by the override below.
    DrawCards(painter);
}

void TwkMovieView::DrawItem(QPainter& painter, int position, int x, int y)
{
    libqz::qzProfileScope probe("TwkMovieView.DrawItem");
    NoteDrawn(position);
    libqz::qzRefPtr<TwkXItem> item = ItemAt(position);
    painter.save();
    painter.setFont(itemFont_);
    const CardColors colors = DrawCardBox(painter, position, item.get(), x, y);
    if (item) {
        painter.setPen(util::ToQColor(colors.title.fore));
        painter.setFont(titleFont_);
        helper_.DrawValueLine(item.get(), movieCard_.titleRect.translated(x, y), painter, titleTemplate_, true);
        // Frames 0 to frameCount - 1, one square each; a frame the item lacks leaves its square empty.
        const int side = movieCard_.thumbSide;
        QRect square(movieCard_.stripRect.x() + x, movieCard_.stripRect.y() + y, side, side);
        for (int frame = 0; frame < frameCount_; ++frame) {
            helper_.DrawThumb(painter, item.get(), square, colors.card.back, static_cast<uint32_t>(frame), false);
            // Steps by one square plus the gap: with a side of 80 and a space of 4, three frames
            // start at 0, 84 and 168 from the strip's left edge.
            square.translate(side + style_.space, 0);
        }
        painter.setFont(itemFont_);
        helper_.DrawLabeledValueLine(colors.head.fore, colors.card.fore, painter, movieCard_.textRect.translated(x, y),
                                     item.get(), infoTemplate_);
    }
    painter.restore();
}

}  // namespace twk
