/*
 * Paints a view item as a thumbnail, as an icon or as lines of text built from a template. The
 * values come from property queries that may still be pending: the picture routines then show a
 * waiting sign, while the text routines leave the value out. DrawThumb is the entry for pictures
 * and falls back to DrawItemIcon or to an empty frame. Both text routines split their template at
 * blanks, get each word's text from FormatValue and advance the drawing position by the measured
 * width.
 */
#include "ui/view/TwkViewHelper.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QRect>

#include <algorithm>
#include <vector>

#include "core/base/TwkAppLink.h"
#include "core/base/TwkPropertySchema.h"
#include "core/base/TwkUtil_Image.h"
#include "core/base/TwkUtil_Path.h"
#include "core/items/TwkColumnProviderServer.h"
#include "core/items/TwkQueryInfo.h"
#include "core/items/TwkXItem.h"
#include "core/sys/TwkSys.h"
#include "core/sys/TwkThemeServer.h"
#include "libqz/qzFormat.h"
#include "libqz/qzProfiler.h"
#include "platform/ui/gdi.h"
#include "ui/base/TwkSysIcons.h"
#include "ui/base/TwkUtil_Draw.h"
#include "ui/view/TwkDetailDraw.h"
#include "ui/view/TwkThumbCache.h"

namespace twk {

namespace {

constexpr int kWaitIconOffset = 8;
constexpr int kWaitIconSize = 16;
constexpr int kValueGap = 8;                    // after each drawn text of a template
constexpr uint32_t kGhostedAttribute = 0x8000;  // bit 15 of "File.Attribute2"

// The size fitted into the box (scaled down keeping the shape, never enlarged), centred in it.
QRect FitCentred(QSize size, const QRect& box)
{
    // A picture of 200 by 100 in a box of 100 by 100 becomes 100 by 50 and starts 25 pixels below
    // the top. A smaller picture keeps its size and is only centred.
    int32_t w = size.width(), h = size.height();
    util::FitSizeInBox(h, w, box.width(), box.height());
    return QRect(box.x() + (box.width() - w) / 2, box.y() + (box.height() - h) / 2, w, h);
}

}  // namespace

TwkThumbCache& TwkViewHelper::ThumbCache()
{
    // The cache is created at the first use, so a helper that draws no thumbnails does not carry
    // one.
    if (!thumbCache_) thumbCache_ = std::make_unique<TwkThumbCache>();
    return *thumbCache_;
}

// Returns the area it used: the whole cell for a picture or an empty frame, but only the small
// square of the waiting sign or the icon's place in the other cases.
QRect TwkViewHelper::DrawThumb(QPainter& dc, TwkXItem* item, const QRect& cell, COLORREF background, uint32_t number,
                               bool iconFallback)
{
    libqz::qzProfileScope probe("TwkViewHelper.DrawThumb");
    TwkThemeColor colors;
    colors.Resolve(u"item.thumb");
    TwkQueryInfo count;
    count.owner = this;
    uint32_t stored = 0;
    if (item && count.QueryInfo(u"File.Thumb.Count", item) && count.GetUInt(stored) && stored != 0) {
        TwkQueryInfo thumb;
        thumb.owner = this;
        if (!thumb.QueryInfo(libqz::qzFormat(u"File.Thumb.%u", number), item) ||
            thumb.value.GetKind() != libqz::qzValue::kBlob)
            return cell;
        TwkThumbCache& cache = ThumbCache();
        const uint32_t id = item->GetItemId();
        // The picture's own size is asked first, and the cache is then asked for a version in
        // exactly the size it will be drawn at.
        const QSize own = cache.PictureSize(id, number, thumb.value);
        if (own.isValid()) {
            const QRect place = FitCentred(own, cell);
            dc.drawImage(place.topLeft(), cache.Picture(id, number, thumb.value, place.size()));
            const QColor frame = util::ToQColor(colors.frame);
            // The frame lies one pixel outside the picture: a picture at (10, 10) of 50 by 40 gets
            // a frame at (9, 9) of 52 by 42. When the picture fills the cell, the frame is outside
            // the cell.
            platform::ui::Draw3dRect(dc, place.adjusted(-1, -1, 1, 1), frame, frame);
            return cell;
        }
        // A blob that cannot be shown is refused: the cell shows what it would without one.
    } else if (item && count.IsPending()) {
        return DrawWaitIcon(cell, dc);
    }
    if (iconFallback && item) return DrawItemIcon(cell, item, dc);
    platform::ui::FillSolidRect(dc, cell, util::ToQColor(background));
    const QColor frame = util::ToQColor(colors.frame);
    platform::ui::Draw3dRect(dc, cell, frame, frame);
    return cell;
}

QRect TwkViewHelper::DrawWaitIcon(const QRect& cell, QPainter& dc)
{
    // The sign keeps its size and its distance from the top left corner whatever the cell
    // measures: a cell at (100, 50) has it at (108, 58).
    const QRect place(cell.x() + kWaitIconOffset, cell.y() + kWaitIconOffset, kWaitIconSize, kWaitIconSize);
    DrawWaitingSign(dc, place.x(), place.y());
    return place;
}

// Only the icon index is required. While it is pending the waiting sign is drawn, and without one
// the empty rectangle tells the caller that nothing was painted. A missing overlay or attribute
// value just leaves out the mark or the ghosting.
QRect TwkViewHelper::DrawItemIcon(const QRect& cell, TwkXItem* item, QPainter& dc)
{
    TwkQueryInfo index;
    index.owner = this;
    int32_t iconIndex = -1;
    if (!item || !index.QueryInfo(u"File.SysLargeIconIndex", item) || !index.GetInt(iconIndex)) {
        if (item && index.IsPending()) return DrawWaitIcon(cell, dc);
        return QRect();
    }
    TwkQueryInfo overlay;
    overlay.owner = this;
    int32_t overlayIndex = 0;
    if (!overlay.QueryInfo(u"File.SysIconOverlay", item) || !overlay.GetInt(overlayIndex)) overlayIndex = 0;
    TwkQueryInfo attributes;
    attributes.owner = this;
    uint32_t bits = 0;
    const bool ghosted =
        attributes.QueryInfo(u"File.Attribute2", item) && attributes.GetUInt(bits) && (bits & kGhostedAttribute) != 0;

    const int side = TwkSysIcons::cLarge;
    const QRect place = FitCentred(QSize(side, side), cell);
    const QPixmap icon = TwkSysIcons::Instance().Pixmap(iconIndex, side);
    // Opacity and the smoothing hint are changed on the caller's painter, so they are saved here
    // and restored after the overlay. A ghosted item's overlay is therefore half transparent too.
    dc.save();
    dc.setRenderHint(QPainter::SmoothPixmapTransform);
    if (ghosted) dc.setOpacity(0.5);
    if (!icon.isNull()) dc.drawPixmap(place, icon);
    // Only the low four bits choose the overlay, so 0x12 asks for overlay 2.
    const QIcon mark = OverlayIcon(overlayIndex & 0xF);
    if (!mark.isNull()) dc.drawPixmap(place, mark.pixmap(side, side));
    dc.restore();
    return place;
}

bool TwkViewHelper::FormatValue(TwkXItem* item, const std::u16string& key, std::u16string& text)
{
    // Cleared first, so a failed call never leaves the text of the word before in the buffer that
    // the line routines reuse.
    text.clear();
    TwkSys* sys = CoreSys();
    if (!item || !sys) return false;
    TwkQueryInfo query;
    query.owner = this;
    if (!query.QueryInfo(key, item)) return false;
    auto provider = libqz::qzAdopt(sys->columnProviders.GetSupportProvider(key));
    if (!provider) return false;
    provider->FormatValue(text, provider->FindColumn(key), query.value, item);
    return true;
}

namespace {

// Draws the text from the current point to the rectangle's right and bottom edges; answers its
// width (the whole text's, as measured before any ellipsis), or 0 when there was no room.
int DrawFrom(QPainter& dc, const std::u16string& text, int x, int y, const QRect& rect, uint32_t format)
{
    // What is left of the rectangle from the current point: with a left edge of 10, a width of 100
    // and x at 60, there are 50 pixels. Once x has passed the right edge nothing more is drawn
    // until a line break resets it.
    QRect room(x, y, rect.x() + rect.width() - x, rect.y() + rect.height() - y);
    if (room.width() <= 0 || room.height() <= 0 || text.empty()) return 0;
    const QString shown = QString::fromStdU16String(text);
    // Measuring changes the rectangle it is given, so it works on a copy and the drawing still
    // gets the real room.
    QRect measured = room;
    platform::ui::MeasureText(dc.font(), shown, measured, format);
    platform::ui::DrawText(dc, shown, room, format);
    return measured.width();
}

}  // namespace

void TwkViewHelper::DrawValueLine(TwkXItem* item, const QRect& rect, QPainter& dc, const std::u16string& layout,
                                  bool singleLine)
{
    using namespace platform::ui;
    // Names of files are no menu texts: "&" stays as it is.
    const uint32_t format = (singleLine ? DT_SINGLELINE : DT_WORDBREAK) | DT_END_ELLIPSIS | DT_NOPREFIX | DT_EXTERNALLEADING;
    const int lineHeight = util::GetFontLineHeight(dc.font());
    std::vector<std::u16string> words;
    util::SplitByBlanks(layout, words);
    int x = rect.x(), y = rect.y();
    std::u16string text;
    for (const std::u16string& word : words) {
        // The break is recognised only as a word of its own, with blanks around it in the
        // template.
        if (word == u"<br>") {
            x = rect.x();
            y += lineHeight;
            continue;
        }
        if (!FormatValue(item, word, text)) continue;
        // A text 40 pixels wide drawn at x 10 puts the next one at 58. A value that cannot be had
        // is skipped above and takes no gap.
        x += DrawFrom(dc, text, x, y, rect, format) + kValueGap;
    }
}

void TwkViewHelper::DrawLabeledValueLine(COLORREF labelColor, COLORREF valueColor, QPainter& dc, const QRect& rect,
                                         TwkXItem* item, const std::u16string& layout)
{
    using namespace platform::ui;
    const uint32_t format = DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX;
    const int lineHeight = util::GetFontLineHeight(dc.font());
    const QColor label = util::ToQColor(labelColor), value = util::ToQColor(valueColor);
    std::vector<std::u16string> words;
    util::SplitByBlanks(layout, words);
    int x = rect.x(), y = rect.y();
    std::u16string text;
    dc.save();
    for (const std::u16string& word : words) {
        if (word == u"<br>") {
            x = rect.x();
            y += lineHeight;
            continue;
        }
        // Fetched before the title is drawn, so a missing or pending value leaves out its label as
        // well.
        if (!FormatValue(item, word, text)) continue;
        const TwkPropertyDefinition* row = TwkPropertySchema::Find(word);
        // A key without a title in the schema is shown under its own name.
        const std::u16string title = row && !row->title.empty() ? std::u16string(row->title) : word;
        dc.setPen(label);
        x += DrawFrom(dc, title + u":", x, y, rect, format) + kValueGap;
        dc.setPen(value);
        x += DrawFrom(dc, text, x, y, rect, format) + kValueGap;
    }
    dc.restore();
}

}  // namespace twk
