/*
 * Supplies the settings, geometry and painting of video cards on top of the card view.
 * LoadDisplaySettings fills the style, the text templates, the fonts and their line heights;
 * Layout turns these and the zoom into videoCard_; DrawItem shifts that card's rectangles to the
 * place of each cell. Layout depends on line heights measured while loading, so settings have to
 * be loaded before it runs for a change to show.
 */
#include "ui/view/TwkSmileVideoView.h"

#include <QPainter>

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

TwkSmileVideoView::TwkSmileVideoView(QWidget* parent) : TwkMixView(parent) { themeKind_ = u"view.smilevideo"; }

TwkSmileVideoView::~TwkSmileVideoView() = default;

void TwkSmileVideoView::LoadDisplaySettings()
{
    style_.infoLines = util::GetConfigInt(u"twk.smilevideo.view.disp.line", 6);
    titleTemplate_ = util::GetConfigString(u"twk.smilevideo.view.disp.title", u"SmileVideo.Title");
    infoTemplate_ = util::GetConfigString(u"twk.smilevideo.view.disp.info", u"SmileVideo.Thumb.description");
    headerTemplate_ = util::GetConfigString(u"twk.smilevideo.view.disp.header", u"SmileVideo.Thumb.first_retrieve");
    footerTemplate_ = util::GetConfigString(
        u"twk.smilevideo.view.disp.footer",
        u"SmileVideo.Thumb.view_counter SmileVideo.Thumb.comment_num SmileVideo.Thumb.mylist_counter");
    style_.padding = util::GetConfigInt(u"twk.smilevideo.view.disp.padding", 4);
    style_.space = util::GetConfigInt(u"twk.smilevideo.view.disp.space", 4);
    style_.thumbSize = util::GetConfigInt(u"twk.smilevideo.view.disp.thumbnail.size", 80);
    TwkSys* sys = CoreSys();
    titleFont_ = sys ? util::FontItemToQFont(*sys->fonts.GetFont(u"title.item.view.smilevideo")) : font();
    itemFont_ = sys ? util::FontItemToQFont(*sys->fonts.GetFont(u"item.view.smilevideo")) : font();
    // Measured after both fonts are set; Layout sizes the card by these heights and DrawItem
    // places the footer by the item font's.
    titleLineHeight_ = util::GetFontLineHeight(titleFont_);
    itemLineHeight_ = util::GetFontLineHeight(itemFont_);
}

void TwkSmileVideoView::Layout()
{
    // The zoom is copied into the style here, so a new zoom reaches the card's rectangles through
    // another Layout.
    style_.zoom = zoom_;
    videoCard_ = LayoutSmileVideoCard(style_, ClientWidth(), itemLineHeight_, titleLineHeight_);
    thumbSide_ = videoCard_.thumbSide;
    // The card view's scroll sizes count cards of this height.
    card_ = TwkMixCard{};
    card_.thumbSide = videoCard_.thumbSide;
    card_.cardRect = videoCard_.cardRect;
    cell_ = videoCard_.cardRect.size();
}

void TwkSmileVideoView::DrawItems(QPainter& painter)
{
    libqz::qzProfileScope probe("TwkSmileVideoView.DrawItems");
    DrawCards(painter);
}

void TwkSmileVideoView::DrawItem(QPainter& painter, int position, int x, int y)
{
    libqz::qzProfileScope probe("TwkSmileVideoView.DrawItem");
    NoteDrawn(position);
    // The reference keeps the item alive while the raw pointer is handed to the drawing calls
    // below.
    libqz::qzRefPtr<TwkXItem> item = ItemAt(position);
    painter.save();
    painter.setFont(itemFont_);
    // Called for a null item too, so a position without an item still gets its box; the returned
    // colours serve the texts.
    const CardColors colors = DrawCardBox(painter, position, item.get(), x, y);
    if (item) {
        painter.setPen(util::ToQColor(colors.title.fore));
        painter.setFont(titleFont_);
        // The card's rectangles are relative to its own corner, hence the shift by x and y.
        helper_.DrawValueLine(item.get(), videoCard_.titleRect.translated(x, y), painter, titleTemplate_, true);
        helper_.DrawThumb(painter, item.get(), videoCard_.thumbRect.translated(x, y), colors.card.back, 0, false);
        // Back from the title font, since the remaining lines are laid out with the item font's
        // height.
        painter.setFont(itemFont_);
        const QRect block = videoCard_.textRect.translated(x, y);
        helper_.DrawLabeledValueLine(colors.head.fore, colors.card.fore, painter, block, item.get(), headerTemplate_);
        // The description wraps within its room; the drawing adds the ellipsis where it is cut.
        painter.setPen(util::ToQColor(colors.card.fore));
        helper_.DrawValueLine(item.get(), videoCard_.descriptionRect.translated(x, y), painter, infoTemplate_, false);
        QRect footer = block;
        // Moves the top edge alone, which leaves one line at the bottom: a block at y 20, 100
        // high, with lines of 16 gives a footer from 104 to the same bottom, 16 high.
        footer.setTop(block.y() + block.height() - itemLineHeight_);
        helper_.DrawLabeledValueLine(colors.head.fore, colors.card.fore, painter, footer, item.get(), footerTemplate_);
    }
    painter.restore();
}

}  // namespace twk
