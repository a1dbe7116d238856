/*
 * Turns settings, fonts and zoom into one card geometry, then paints that card at the origin of
 * each position in the draw area. Data flows one way: LoadDisplaySettings fills the style and line
 * heights, Layout derives the card from them and the client width, and UpdateScrollSizes combines
 * the card height with the item count. Whoever changes an earlier step has to run the later ones
 * again. While painting, DrawCards fills the background and calls the virtual DrawItem, which lets
 * DrawCardBox pick the state's colours before it draws the contents.
 */
#include "ui/view/TwkMixView.h"

#include <QPainter>
#include <QStyle>

#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/base/TwkUtil_Color.h"
#include "core/items/TwkXItem.h"
#include "core/settings/TwkFontServer.h"
#include "core/sys/TwkSys.h"
#include "core/sys/TwkUtil_Config.h"
#include "libqz/qzFile.h"
#include "libqz/qzProfiler.h"
#include "platform/ui/gdi.h"
#include "ui/base/TwkUtil_Draw.h"
#include "ui/base/TwkUtil_FontUi.h"
#include "ui/view/TwkViewServer.h"

namespace twk {

namespace {

constexpr int kTintPercent = 15;
constexpr int kDropTintPercent = 40;

COLORREF FromQColor(const QColor& color) { return util::MakeColor(color.red(), color.green(), color.blue()); }

// False without a theme server as well, so callers fall back to the palette in both cases.
bool Themed(const TwkThemeServer* themes, std::u16string_view name) { return themes && themes->FindNearest(name); }

const TwkThemeServer* Themes() { return CoreSys() ? CoreSys()->themes.get() : nullptr; }

}  // namespace

TwkMixView::TwkMixView(QWidget* parent) : TwkPictureView(parent)
{
    style_.thumbSize = 120;
    thumbSide_ = 120;
}

TwkMixView::~TwkMixView() = default;

void TwkMixView::OnInitialUpdate()
{
    // The steps depend on each other: Layout needs the line heights and style that
    // LoadDisplaySettings reads, and the scroll sizes need the card height that Layout computes.
    ConnectTab();
    LoadDisplaySettings();
    Layout();
    // A view made for a folder already listed (another view was shown before) scrolls at once.
    UpdateScrollSizes();
    RegisterCommands();
    initialised_ = true;
    RedrawAll();
}

bool TwkMixView::OnMessage(UINT message, WPARAM, LPARAM lParam, LRESULT& result)
{
    result = 0;
    switch (message) {
    case TwkMsgUpdateOptions:
    case TwkMsgUpdateTheme:
    case TwkMsgUpdateFonts:
        LoadDisplaySettings();
        Layout();
        UpdateScrollSizes();
        RedrawAll();
        return true;
    case TwkMsgExecExternalProgram:
        result = RunExternalProgram(static_cast<uintptr_t>(lParam)) ? 1 : 0;
        return true;
    default:
        return OnCommonMessage(message, 0, lParam, result);
    }
}

void TwkMixView::OnHoverChanged(int previous)
{
    // The two cards alone; a whole redraw already due draws them anyway.
    DrawItemAt(previous);
    DrawItemAt(hoverIndex_);
}

void TwkMixView::LoadDisplaySettings()
{
    style_.thumbSize = util::GetConfigInt(u"twk.mix.view.thumbnail.size", 80);
    style_.infoLines = util::GetConfigInt(u"twk.mix.view.disp.line", 2);
    titleTemplate_ = util::GetConfigString(u"twk.mix.view.disp.title", u"File.DisplayName");
    infoTemplate_ = util::GetConfigString(u"twk.mix.view.disp.info", u"File.Size File.LastWriteTime <br> File.Tag");
    style_.padding = util::GetConfigInt(u"twk.mix.view.disp.padding", 4);
    style_.space = util::GetConfigInt(u"twk.mix.view.disp.space", 4);
    TwkSys* sys = CoreSys();
    titleFont_ = sys ? util::FontItemToQFont(*sys->fonts.GetFont(u"title.item.view.mix")) : font();
    itemFont_ = sys ? util::FontItemToQFont(*sys->fonts.GetFont(u"item.view.mix")) : font();
    // Measured from the fonts just made, so these two lines have to stay below them; Layout sizes
    // the card with the results.
    titleLineHeight_ = util::GetFontLineHeight(titleFont_);
    itemLineHeight_ = util::GetFontLineHeight(itemFont_);
}

void TwkMixView::Layout()
{
    style_.zoom = zoom_;
    card_ = LayoutMixCard(style_, ClientWidth(), itemLineHeight_, titleLineHeight_);
    thumbSide_ = card_.thumbSide;
    // DrawCardBox takes the size of the painted box from cell_, while the scroll sizes use
    // card_.cardRect, so both have to come from the same layout.
    cell_ = card_.cardRect.size();
}

void TwkMixView::UpdateScrollSizes()
{
    // Without a view server the view counts as empty, and the shape is still applied for zero
    // items.
    TwkViewServer* server = GetServer();
    const int count = server ? static_cast<int>(server->GetItemCount()) : 0;
    const TwkGridShape shape =
        MixGridShape(count, client_, card_.cardRect.height(), style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    ApplyShape(shape.columns, shape.rows, shape.contentRect, shape.total);
}

// Builds the colours in layers, each over the result of the one before: the plain item, the folder
// drop, the selection, then at most one overlay. Each layer uses the theme's entry if there is one
// and the palette's highlight if not. For example, with no theme a selected, hovered card gets the
// highlight as its background and the highlighted text colour from the selection step, and then
// the highlight frame from the hover step.
TwkMixView::CardColors TwkMixView::Colors(const TwkThemeServer* themes, const CardState& state, const QPalette& palette,
                                          std::u16string_view kind)
{
    const auto named = [kind](std::u16string_view prefix) { return std::u16string(prefix) + std::u16string(kind); };
    CardColors colors{TwkThemeColor(themes), TwkThemeColor(themes), TwkThemeColor(themes)};
    TwkThemeColor& card = colors.card;
    const COLORREF highlight = FromQColor(palette.color(QPalette::Active, QPalette::Highlight));
    card.Resolve(named(u"item."));
    if (state.dropOnFolder) {
        if (Themed(themes, named(u"target.window.")))
            card.Resolve(named(u"target.window."));
        else
            card.back = card.frame = libqz::qzBlendColor(highlight, kTintPercent, card.back);
    }
    if (state.selected) {
        if (Themed(themes, named(u"select.item."))) {
            card.Resolve(named(u"select.item."));
        } else {
            // Replaces any folder tint laid down above, so a selected card looks the same while
            // the folder is the drop target.
            card.back = card.frame = highlight;
            card.fore = FromQColor(palette.color(QPalette::Active, QPalette::HighlightedText));
        }
    }
    // One overlay, the nearest entry of its name: a theme that gives the focus only a frame keeps
    // the selection's background.
    const std::u16string overlay = state.dropTarget ? named(u"target.item.")
                                   : state.hovered  ? named(u"hover.item.")
                                   : state.focused  ? named(u"focus.item.")
                                                    : std::u16string();
    // Empty when the card is neither drop target, hovered nor focused; the selection's colours
    // then stand as they are.
    if (!overlay.empty()) {
        if (Themed(themes, overlay)) {
            card.ApplyNearest(overlay);
        } else if (state.dropTarget) {
            card.back = libqz::qzBlendColor(highlight, kDropTintPercent, card.back);
            card.frame = highlight;
        } else if (state.hovered) {
            card.back = libqz::qzBlendColor(highlight, kTintPercent, card.back);
            card.frame = highlight;
        } else {
            // A selected card may already be filled with the plain highlight, where a frame of
            // that colour would vanish. darker(170) divides the colour's brightness by 1.7, so a
            // value of 255 becomes 150.
            card.frame = state.selected ? FromQColor(palette.color(QPalette::Active, QPalette::Highlight).darker(170)) : highlight;
        }
    }
    // Title and labels start as copies of the finished card colours, so this has to follow the
    // overlay step for them to inherit the selection's text colour.
    colors.title = card;
    colors.title.ApplyNearest(named(u"title.item."));
    colors.head = card;
    colors.head.ApplyNearest(named(u"head.item."));
    return colors;
}

void TwkMixView::DrawItems(QPainter& painter)
{
    libqz::qzProfileScope probe("TwkMixView.DrawItems");
    DrawCards(painter);
}

void TwkMixView::DrawCards(QPainter& painter)
{
    TwkThemeColor window(Themes());
    window.Resolve((helper_.dropOnFolder ? u"target.window." : u"window.") + themeKind_);
    const QRect area = DrawArea();
    platform::ui::FillSolidRect(painter, area, util::ToQColor(window.back));
    TwkViewServer* server = GetServer();
    const int count = server ? static_cast<int>(server->GetItemCount()) : 0;
    for (int p = FirstPositionIn(area); p < count; ++p) {
        const QPoint at = CellOrigin(p);
        // Positions run downwards, so the first card starting below the area ends the loop. The
        // sum is the first row outside it: for y 100 and height 50, a card at 149 is drawn and one
        // at 150 stops the loop. QRect::bottom() would give 149 here.
        if (at.y() >= area.y() + area.height()) break;
        DrawItem(painter, p, at.x(), at.y());
    }
}

TwkMixView::CardColors TwkMixView::DrawCardBox(QPainter& painter, int position, TwkXItem* item, int x, int y)
{
    using namespace platform::ui;
    // One pixel wider and higher: a Windows frame's exclusive edges.
    const QRect box = QRect(QPoint(0, 0), cell_).translated(x, y).adjusted(0, 0, 1, 1);
    CardState state;
    state.dropOnFolder = helper_.dropOnFolder != 0;
    int32_t selected = 0;
    // A null item, or one that never received the property, counts as not selected; its box is
    // still painted with the other states.
    state.selected = item && item->GetProperty(u"Private.Select", selected) && selected == 1;
    state.dropTarget = position == helper_.dropIndex;
    state.hovered = position == hoverIndex_;
    state.focused = position == focusIndex_;
    const CardColors colors = Colors(Themes(), state, palette(), themeKind_);
    FillSolidRect(painter, box, util::ToQColor(colors.card.back));
    Draw3dRect(painter, box, util::ToQColor(colors.card.frame), util::ToQColor(colors.card.frame));
    return colors;
}

void TwkMixView::DrawItem(QPainter& painter, int position, int x, int y)
{
    libqz::qzProfileScope probe("TwkMixView.DrawItem");
    NoteDrawn(position);
    libqz::qzRefPtr<TwkXItem> item = ItemAt(position);
    painter.save();
    painter.setFont(itemFont_);
    const CardColors colors = DrawCardBox(painter, position, item.get(), x, y);
    if (item) {
        // The card's rectangles are relative to its own top left corner, hence the shift by (x, y)
        // for each position.
        helper_.DrawThumb(painter, item.get(), card_.thumbRect.translated(x, y), colors.card.back, 0, true);
        QRect text = card_.textRect.translated(x, y);
        painter.setPen(util::ToQColor(colors.title.fore));
        painter.setFont(titleFont_);
        helper_.DrawValueLine(item.get(), text, painter, titleTemplate_, true);
        // setTop moves only the upper edge and keeps the bottom, so the values get the height left
        // under the title: a 60 pixel area with a 20 pixel title line leaves 40.
        text.setTop(text.top() + titleLineHeight_);
        painter.setFont(itemFont_);
        helper_.DrawLabeledValueLine(colors.head.fore, colors.card.fore, painter, text, item.get(), infoTemplate_);
    }
    painter.restore();
}

}  // namespace twk
