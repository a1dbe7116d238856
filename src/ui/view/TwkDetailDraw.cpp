/*
 * Turns a row's state and values into pixels: ResolveDetailRowColors picks one set of colours for
 * the row, Draw paints its cells in column order and the row's frame comes last. A cell ends in
 * one of four drawings: the waiting sign, the capacity bar, the tag chips or plain text. The
 * layout functions only compute rectangles from measured sizes and need no painter. DrawTags and
 * DrawCapacity measure with the painter's current font, so Draw sets that font before it reaches
 * them.
 */
#include "ui/view/TwkDetailDraw.h"

#include <QFontMetrics>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

#include "libqz/qzFile.h"
#include "libqz/qzProfiler.h"
#include "platform/text/size_text.h"
#include "ui/base/TwkSysIcons.h"
#include "ui/base/TwkUtil_Draw.h"

namespace twk {

namespace {

constexpr int kIconSize = 16;
constexpr int kTextMargin = 4;  // the cell text's inset left and right
constexpr int kChipGap = 8;

Qt::Alignment HorizontalAlign(int32_t align)
{
    switch (align) {
    case 1:
        return Qt::AlignRight;
    case 2:
        return Qt::AlignHCenter;
    default:
        return Qt::AlignLeft;
    }
}

// One line, vertically centred, no prefix processing, an ellipsis at the end when too long.
void DrawCellText(QPainter& painter, const QRect& rect, const std::u16string& text, Qt::Alignment align)
{
    // The width can be negative: in a name column 20 pixels wide the text starts at 22 and must
    // end at 16, which leaves -6.
    if (rect.width() <= 0 || text.empty()) return;
    const QString elided =
        painter.fontMetrics().elidedText(QString::fromStdU16String(text), Qt::ElideRight, rect.width(), Qt::TextSingleLine);
    painter.drawText(rect, int(align | Qt::AlignVCenter | Qt::TextSingleLine), elided);
}

void FillRect(QPainter& painter, const QRect& rect, COLORREF color)
{
    painter.fillRect(rect, util::ToQColor(color));
}

// A one-pixel frame inside the rectangle, as a Windows frame of that rectangle covers it.
void FrameRect(QPainter& painter, const QRect& rect, COLORREF color)
{
    // An empty rectangle has to stop here, since its right or bottom line would otherwise be
    // painted one pixel outside it. For x = 10 and width 5 the right line is at 14.
    if (rect.width() <= 0 || rect.height() <= 0) return;
    const QColor c = util::ToQColor(color);
    painter.fillRect(QRect(rect.x(), rect.y(), rect.width(), 1), c);
    painter.fillRect(QRect(rect.x(), rect.y() + rect.height() - 1, rect.width(), 1), c);
    painter.fillRect(QRect(rect.x(), rect.y(), 1, rect.height()), c);
    painter.fillRect(QRect(rect.x() + rect.width() - 1, rect.y(), 1, rect.height()), c);
}

// The columns that carry the icon. TwkDetailView::FitColumnsToContent makes the same test to allow
// for the icon's width, so a change here is needed there too.
bool IsNameKey(const std::u16string& key) { return key == u"File.DisplayName" || key == u"File.Name"; }

}  // namespace

namespace {

constexpr int kDropRowTintPercent = 40;
constexpr int kDropFolderTintPercent = 20;

COLORREF FromQColor(const QColor& color) { return util::MakeColor(color.red(), color.green(), color.blue()); }

COLORREF HighlightOf(const QPalette& palette) { return FromQColor(palette.color(QPalette::Active, QPalette::Highlight)); }

// Without a theme server no name counts as themed, so the palette fallbacks are used.
bool Themed(const TwkThemeServer* themes, std::u16string_view name) { return themes && themes->FindNearest(name); }

}  // namespace

QIcon OverlayIcon(int32_t overlay)
{
    switch (overlay) {
    case 1:
        return QIcon::fromTheme(QStringLiteral("emblem-symbolic-link"));
    case 2:
        return QIcon::fromTheme(QStringLiteral("emblem-readonly"));
    case 3:
        return QIcon::fromTheme(QStringLiteral("emblem-unreadable"));
    default:
        return {};
    }
}

COLORREF DropTargetTint(COLORREF back, const QPalette& palette)
{
    return libqz::qzBlendColor(HighlightOf(palette), kDropFolderTintPercent, back);
}

// The selected look, the folder target, the drop row and the odd-row colour exclude each other in
// that order; the focus is then laid over whichever was chosen. A selected row thus shows no drop
// tint.
TwkThemeColor ResolveDetailRowColors(const TwkThemeServer* themes, const TwkDetailRowState& state, const QPalette& palette)
{
    TwkThemeColor colors(themes);
    // The plain row colours come first because the tints below blend with colors.back and the
    // other states may replace only some of the fields.
    colors.Resolve(u"item.view");
    const COLORREF highlight = HighlightOf(palette);
    // Each state in the theme's colours when it has them, else in the palette's highlight.
    const auto apply = [&](std::u16string_view name, auto fallback) {
        if (Themed(themes, name))
            colors.ApplyNearest(name);
        else
            fallback();
    };
    if (state.ShownSelected()) {
        apply(u"select.item.view", [&] {
            // Frame and background are made equal, which Draw takes as "no frame".
            colors.back = colors.frame = highlight;
            colors.fore = FromQColor(palette.color(QPalette::Active, QPalette::HighlightedText));
        });
    } else if (state.dropOnFolder) {
        apply(u"target.window.view", [&] { colors.back = colors.frame = DropTargetTint(colors.back, palette); });
    } else if (state.isDropIndex) {
        apply(u"target.item.view", [&] {
            colors.back = libqz::qzBlendColor(highlight, kDropRowTintPercent, colors.back);
            colors.frame = highlight;
        });
    } else if (state.row % 2 == 1) {
        colors.ApplyNearest(u"item2.view");
    }
    if (state.focused && state.appHasFocus) {
        apply(u"focus.item.view", [&] {
            // The plain highlight would vanish on a selected row that has the highlight as its
            // background, hence the darker shade.
            colors.frame = state.ShownSelected()
                               ? FromQColor(palette.color(QPalette::Active, QPalette::Highlight).darker(170))
                               : highlight;
        });
    }
    return colors;
}

// Works with x as the place of a tag's text; its box starts 3 pixels further left. In a cell at 0
// a tag 20 pixels wide has its text at 3 and its box from 0 to 26; the next text is at 26 + 8 + 3
// = 37, so its box starts at 34, 8 pixels after the first.
std::vector<TwkTagChip> LayoutTagChips(const QRect& cell, const std::u16string& tags, const TwkTextExtent& extent)
{
    std::vector<TwkTagChip> chips;
    std::vector<int> positions;  // where each placed chip's text starts
    const int right = cell.x() + cell.width();
    // A chip for the text at x, or false when the text does not fit the rest of the cell.
    auto place = [&](const std::u16string& text, int x, TwkTagChip& chip) {
        const QSize size = extent(text);
        chip.text = text;
        chip.box = QRect(x - 3, 0, size.width() + 6, size.height() + 6);
        return size.width() <= right - x && chip.box.x() + chip.box.width() <= right;
    };

    int x = cell.x() + 3;  // the first box starts at the cell's left edge
    size_t at = 0;
    while (at < tags.size()) {
        // After the last tag, find gives npos and min turns that into the text's length; at then
        // lies beyond the end and the loop stops. Repeated blanks give empty tags, which are
        // skipped.
        const size_t end = std::min(tags.find(u' ', at), tags.size());
        const std::u16string tag = tags.substr(at, end - at);
        at = end + 1;
        if (tag.empty()) continue;
        TwkTagChip chip;
        if (place(tag, x, chip)) {
            positions.push_back(x);
            chips.push_back(chip);
            x = chip.box.x() + chip.box.width() + kChipGap + 3;
            continue;
        }
        int ellipsisAt = x;
        TwkTagChip ellipsis;
        // Each failed try gives up the last chip and moves the ellipsis to where that chip's text
        // began. With a cell 60 wide and tags of 20, two chips end at 26 and 60; the third tag
        // leaves no room at 71, so the second chip goes and an ellipsis 10 wide takes its place at
        // 37.
        while (!place(kPendingSign, ellipsisAt, ellipsis)) {
            if (chips.empty()) return chips;
            ellipsisAt = positions.back();
            positions.pop_back();
            chips.pop_back();
        }
        chips.push_back(ellipsis);
        // Later tags are not tried, even if a shorter one would fit, so the ellipsis stands for
        // all the rest.
        break;
    }
    // Until here the boxes have a top of 0; only their horizontal place mattered for the fitting.
    for (TwkTagChip& chip : chips) chip.box.moveTop(cell.y() + (cell.height() - chip.box.height()) / 2);
    return chips;
}

// The 6 in the formula is the gap of 2 plus the bar of 4. A cell at 0 with height 24 and text
// height 14 puts the bar's top at 1 + 14 + 2 + (24 - 14 - 6) / 2 = 19. With a bar 96 wide, a total
// of 100 and 25 free, usedWidth is 96 * 0.75 = 72. A total of 0, or no less free than the total,
// leaves it 0.
TwkCapacityBarLayout LayoutCapacityBar(const QRect& cell, int textHeight, uint64_t total, uint64_t free)
{
    TwkCapacityBarLayout layout;
    layout.text = cell.adjusted(2, 1, -2, -1);
    const int top = layout.text.y() + textHeight + 2 + (cell.height() - textHeight - 6) / 2;
    layout.bar = QRect(layout.text.x(), top, layout.text.width(), 4);
    // In floating point: whole-number arithmetic would give an empty or a full bar only.
    if (total != 0 && free < total)
        layout.usedWidth = static_cast<int>(layout.bar.width() * (1.0 - static_cast<double>(free) / static_cast<double>(total)));
    return layout;
}

std::u16string CapacityText(uint64_t total, uint64_t free)
{
    // The numbers are unsigned: a free figure above the total would wrap round to a huge used
    // size, so it counts as nothing used.
    const uint64_t used = free < total ? total - free : 0;
    return platform::StrFormatByteSize(used) + u" / " + platform::StrFormatByteSize(total);
}

void DrawWaitingSign(QPainter& painter, int x, int y)
{
    painter.save();
    // Without smoothing, the pixels keep exactly kWaitingSignColor, by which the sign can be found
    // in a picture.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QColor color = util::ToQColor(kWaitingSignColor);
    // An hourglass of two solid wedges between two bars.
    painter.fillRect(QRect(x + 2, y + 1, 12, 2), color);
    painter.fillRect(QRect(x + 2, y + 13, 12, 2), color);
    // The upper wedge narrows downwards and the lower one upwards: 10 pixels wide at i = 0, 2
    // pixels at i = 4, where they meet in the rows y + 7 and y + 8.
    for (int i = 0; i < 5; ++i) {
        painter.fillRect(QRect(x + 3 + i, y + 3 + i, 10 - 2 * i, 1), color);
        painter.fillRect(QRect(x + 3 + i, y + 12 - i, 10 - 2 * i, 1), color);
    }
    painter.restore();
}

bool TwkDetailRowPainter::IsFloppy(const std::u16string& parseName)
{
    // The prefix has 4 characters, so 6 keep just the first two of the name: "A:\" is compared as
    // "\\.\A:". A shorter name matches neither form.
    const std::u16string device = (u"\\\\.\\" + parseName).substr(0, 6);
    return device == u"\\\\.\\A:" || device == u"\\\\.\\a:";
}

void TwkDetailRowPainter::DrawTags(QPainter& painter, const QRect& cell, const std::u16string& tags) const
{
    // Taken from the painter, so that the chips are measured in the font they are drawn with.
    const QFontMetrics metrics = painter.fontMetrics();
    const std::vector<TwkTagChip> chips = LayoutTagChips(cell, tags, [&](const std::u16string& text) {
        return metrics.size(Qt::TextSingleLine, QString::fromStdU16String(text));
    });
    TwkThemeColor colors(themes);
    colors.Resolve(u"tag.item.view");
    for (const TwkTagChip& chip : chips) {
        util::TwkLabelBox box;
        box.dc = &painter;
        box.rect = chip.box;
        box.text = chip.text;
        box.textColor = colors.fore;
        box.backColor = colors.back;
        box.borderColor = colors.frame;
        util::DrawLabel(box);
    }
}

// Returns false before anything is painted, so that the caller can still draw the plain size text
// in the cell. The floppy test stands before the lookup, which keeps such a drive from being
// asked.
bool TwkDetailRowPainter::DrawCapacity(QPainter& painter, const QRect& cell, const TwkDetailRowItem& item) const
{
    if (IsFloppy(item.parseName) || !driveSpace) return false;
    uint64_t total = 0, free = 0;
    if (!driveSpace(item.parseName, total, free)) return false;
    const QFontMetrics metrics = painter.fontMetrics();
    const TwkCapacityBarLayout layout = LayoutCapacityBar(cell, metrics.height(), total, free);
    TwkThemeColor bar(themes);
    bar.Resolve(u"bar.size.view.detail");
    // Background, used part, then frame: the frame must come last, as it covers the outer pixel of
    // both and leaves 2 of the bar's 4 rows for the fill.
    FillRect(painter, layout.bar, bar.back);
    if (layout.usedWidth > 0)
        FillRect(painter, QRect(layout.bar.x(), layout.bar.y(), layout.usedWidth, layout.bar.height()), bar.fore);
    FrameRect(painter, layout.bar, bar.frame);
    DrawCellText(painter, layout.text, CapacityText(total, free), Qt::AlignRight);
    return true;
}

void TwkDetailRowPainter::Draw(QPainter& painter, const QRect& rowRect, const std::vector<TwkDetailDrawColumn>& columns,
                               const TwkDetailRowState& state, const TwkDetailRowItem& item) const
{
    libqz::qzProfileScope probe("TwkDetailView.DrawItem");
    painter.save();
    const TwkThemeColor colors = ResolveDetailRowColors(themes, state, palette);
    painter.setFont(font);
    painter.setBackgroundMode(Qt::TransparentMode);
    const QColor textColor = util::ToQColor(colors.fore);

    for (size_t c = 0; c < columns.size(); ++c) {
        const TwkDetailDrawColumn& column = columns[c];
        const QRect cell(rowRect.x() + column.x, rowRect.y(), column.width, rowRect.height());
        // A column narrowed to nothing is skipped with its icon and text.
        if (cell.width() <= 0) continue;
        COLORREF back = colors.back;
        // The sort column takes only the background of "active.view"; the text keeps the row's
        // colour. On a row shown as selected it is left out, so the selection stays one unbroken
        // band.
        if (column.sortColumn && !state.ShownSelected()) {
            TwkThemeColor active = colors;
            active.ApplyNearest(u"active.view");
            back = active.back;
        }
        FillRect(painter, cell, back);
        // Keeps the icon, the chips and the sign from running into the next cell; it is switched
        // off again after each cell, since the row's frame spans them all.
        painter.setClipRect(cell);
        painter.setPen(textColor);

        int textLeft = cell.x() + kTextMargin;
        if (IsNameKey(column.key)) {
            const int iconX = cell.x() + 2;
            const int iconY = cell.y() + (cell.height() - kIconSize) / 2;
            const QPixmap icon = TwkSysIcons::Instance().Pixmap(item.iconIndex, kIconSize);
            // The half opacity must reach the icon and its overlay only, not the text that
            // follows.
            painter.save();
            if (item.ghosted) painter.setOpacity(0.5);
            if (!icon.isNull()) painter.drawPixmap(iconX, iconY, icon);
            const QIcon overlay = OverlayIcon(item.overlay);
            if (!overlay.isNull()) painter.drawPixmap(iconX, iconY, overlay.pixmap(kIconSize, kIconSize));
            painter.restore();
            textLeft = iconX + kIconSize + 4;
        }
        // A column without a text of its own reads as empty; the temporary string lives as long as
        // the reference.
        const std::u16string& text = c < item.texts.size() ? item.texts[c] : std::u16string();
        // The pending test comes first, so a value still being computed shows the sign in any
        // column, tags and sizes included. The size branch draws inside its condition: when
        // DrawCapacity returns false, the chain goes on to the plain text.
        if (text == kPendingSign) {
            DrawWaitingSign(painter, textLeft, cell.y() + (cell.height() - kIconSize) / 2);
        } else if (column.key == u"File.Size" && item.isDrive && DrawCapacity(painter, cell, item)) {
        } else if (column.key == u"File.Tag") {
            DrawTags(painter, cell, text);
        } else {
            const QRect textRect(textLeft, cell.y(), cell.x() + cell.width() - kTextMargin - textLeft, cell.height());
            DrawCellText(painter, textRect, text, HorizontalAlign(column.align));
        }
        painter.setClipping(false);
    }
    // Equal colours mean that the state has no frame, and the cells stay untouched at their edges.
    if (colors.frame != colors.back) FrameRect(painter, rowRect, colors.frame);
    painter.restore();
}

}  // namespace twk
