/*
 * Shows the tab's items as a grid of cells, keeping the style and font, the cell layout and the
 * scroll sizes in step. UpdateOptions and UpdateFonts each reload their part and then call Layout
 * and UpdateScrollSizes in that order, because the grid's shape is computed from the cell size.
 * Painting runs from DrawItems, or from DrawItem for a single cell, to DrawThumbItem, which
 * gathers a CellState, gets its colours from CellColors and draws box, thumbnail and name. The
 * theme is looked up at each paint, so a theme change needs no more than a redraw.
 */
#include "ui/view/TwkThumbView.h"

#include <QPainter>
#include <QStyle>

#include "core/base/TwkAppLink.h"
#include "core/base/TwkCodes.h"
#include "core/base/TwkUtil_Color.h"
#include "core/items/TwkQueryInfo.h"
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

constexpr int kHoverTintPercent = 15;
constexpr int kDropTintPercent = 40;

// A COLORREF has no alpha, so the colour's transparency is dropped.
COLORREF FromQColor(const QColor& color) { return util::MakeColor(color.red(), color.green(), color.blue()); }

// False without a theme server, which sends CellColors to the palette.
bool Themed(const TwkThemeServer* themes, std::u16string_view name) { return themes && themes->FindNearest(name); }

// Set means exactly 1; a null item, an unanswered property and any other value count as not set.
bool Flagged(TwkXItem* item, const char16_t* name)
{
    int32_t value = 0;
    return item && item->GetProperty(name, value) && value == 1;
}

const TwkThemeServer* Themes() { return CoreSys() ? CoreSys()->themes.get() : nullptr; }

}  // namespace

TwkThumbView::TwkThumbView(QWidget* parent) : TwkPictureView(parent)
{
    grid_ = true;
    thumbSide_ = style_.thumbSize;
    lineHeight_ = util::GetFontLineHeight(font_);
    // Lays out with the style's initial values, so Cell() and LineHeight() answer before
    // OnInitialUpdate has read the settings.
    layout_ = LayoutThumbCell(style_, lineHeight_);
}

TwkThumbView::~TwkThumbView() = default;

void TwkThumbView::OnInitialUpdate()
{
    ConnectTab();
    UpdateOptions();
    redrawAll_ = true;
    // UpdateOptions has laid the cell out with the line height from the constructor; this measures
    // the configured font and lays it out again.
    UpdateFonts();
    Layout();
    RegisterCommands();
    initialised_ = true;
    RedrawAll();
}

bool TwkThumbView::OnMessage(UINT message, WPARAM, LPARAM lParam, LRESULT& result)
{
    // Handled messages without an answer of their own leave 0 here, while the return value tells
    // whether the message was handled.
    result = 0;
    switch (message) {
    case TwkMsgUpdateOptions:
        UpdateOptions();
        return true;
    case TwkMsgUpdateTheme:
        RedrawAll();
        return true;
    case TwkMsgUpdateFonts:
        UpdateFonts();
        RedrawAll();
        return true;
    case TwkMsgExecExternalProgram:
        // lParam names the program by its record's identity; 0 answers "not one of ours".
        result = RunExternalProgram(static_cast<uintptr_t>(lParam)) ? 1 : 0;
        return true;
    default:
        // wParam is not passed on: the common handler gets 0 in its place.
        return OnCommonMessage(message, 0, lParam, result);
    }
}

void TwkThumbView::UpdateOptions()
{
    style_.padding = util::GetConfigInt(u"twk.thumb.view.style.padding", 8);
    style_.margin = util::GetConfigInt(u"twk.thumb.view.style.margin", 2);
    style_.textOffset = util::GetConfigInt(u"twk.thumb.view.style.text.offset", 4);
    style_.textLines = util::GetConfigInt(u"twk.thumb.view.style.text.line", 2);
    style_.thumbSize = util::GetConfigInt(u"twk.thumb.view.thumb.size", 120);
    Layout();
    UpdateScrollSizes();
}

void TwkThumbView::UpdateFonts()
{
    TwkSys* sys = CoreSys();
    font_ = sys ? util::FontItemToQFont(*sys->fonts.GetFont(u"item.view.thumb")) : font();
    lineHeight_ = util::GetFontLineHeight(font_);
    Layout();
    UpdateScrollSizes();
}

void TwkThumbView::Layout()
{
    // Layout is where the zoom enters the cell size, so a new zoom needs Layout before
    // UpdateScrollSizes.
    style_.zoom = zoom_;
    layout_ = LayoutThumbCell(style_, lineHeight_);
    thumbSide_ = layout_.thumbSide;
    cell_ = layout_.cellRect.size();
}

void TwkThumbView::UpdateScrollSizes()
{
    TwkViewServer* server = GetServer();
    // Without a server the grid is shaped for 0 items.
    const int count = server ? static_cast<int>(server->GetItemCount()) : 0;
    const TwkGridShape shape = ThumbGridShape(count, client_, cell_, style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    ApplyShape(shape.columns, shape.rows, shape.contentRect, shape.total);
}

// Works from its arguments without touching the view, so it can be called without a widget.
TwkThemeColor TwkThumbView::CellColors(const TwkThemeServer* themes, const CellState& state, const QPalette& palette)
{
    TwkThemeColor colors(themes);
    const COLORREF highlight = FromQColor(palette.color(QPalette::Active, QPalette::Highlight));
    // The last name that applies wins: drop target over hover over focus over selection over plain.
    std::u16string_view name = state.dropOnFolder ? u"target.window.view.thumb" : u"item.thumb";
    if (state.selected) name = u"select.item.thumb";
    if (state.focused) name = u"focus.item.thumb";
    if (state.dropTarget)
        name = u"target.item.thumb";
    else if (state.hovered)
        name = u"hover.item.thumb";
    // One name decides all the colours: a cell that is selected, focused and hovered ends as
    // "hover.item.thumb", and its selection does not show in them.
    colors.Resolve(name);
    // The plain name returns even when the theme lacks it, since it is the base that the palette
    // colours below are built on.
    if (Themed(themes, name) || name == u"item.thumb") return colors;
    // A state the theme does not colour shows in the palette's highlight.
    colors.Resolve(u"item.thumb");
    if (name == u"target.window.view.thumb") {
        // Frame and background get the same colour, so the cell shows no edge of its own while the
        // folder is the drop target.
        colors.back = colors.frame = libqz::qzBlendColor(highlight, kHoverTintPercent, colors.back);
    } else if (name == u"select.item.thumb") {
        colors.back = colors.frame = highlight;
        colors.fore = FromQColor(palette.color(QPalette::Active, QPalette::HighlightedText));
    } else if (name == u"focus.item.thumb") {
        // Focus changes the frame alone; the background stays the plain one, even when the item is
        // selected too.
        colors.frame = highlight;
    } else if (name == u"target.item.thumb") {
        colors.back = libqz::qzBlendColor(highlight, kDropTintPercent, colors.back);
        colors.frame = highlight;
    } else {
        // Hover is the one name left here, as the plain one has returned above.
        colors.back = libqz::qzBlendColor(highlight, kHoverTintPercent, colors.back);
        colors.frame = highlight;
    }
    return colors;
}

void TwkThumbView::DrawItems(QPainter& painter)
{
    libqz::qzProfileScope probe("TwkThumbView.DrawThumbItems");
    TwkThemeColor window(Themes());
    window.Resolve(helper_.dropOnFolder ? u"target.window.view.thumb" : u"window.view.thumb");
    const QRect area = DrawArea();
    platform::ui::FillSolidRect(painter, area, util::ToQColor(window.back));
    TwkViewServer* server = GetServer();
    const int count = server ? static_cast<int>(server->GetItemCount()) : 0;
    int focused = -1, hovered = -1;
    libqz::qzRefPtr<TwkXItem> focusedItem, hoveredItem;
    for (int p = FirstPositionIn(area); p < count; ++p) {
        const QPoint at = CellOrigin(p);
        // Positions run row by row, so the first cell starting at or below the area's end stops
        // the walk: with an area from 0, 300 high, a cell at y 300 is out.
        if (at.y() >= area.y() + area.height()) break;
        libqz::qzRefPtr<TwkXItem> item = ItemAt(p);
        // The focused and the hovered cell lie on top of the others.
        if (Flagged(item.get(), u"Private.Focus")) {
            focused = p;
            // Moving the reference out keeps the item alive until it is drawn after the loop. A
            // cell both focused and hovered is taken here and so drawn once.
            focusedItem = std::move(item);
            continue;
        }
        if (p == hoverIndex_) {
            hovered = p;
            hoveredItem = std::move(item);
            continue;
        }
        DrawThumbItem(painter, p, item.get(), at.x(), at.y());
    }
    // Boxes can reach into a neighbouring cell, so order matters: the hovered cell comes last and
    // covers the focused one.
    if (focused >= 0) DrawThumbItem(painter, focused, focusedItem.get(), CellOrigin(focused).x(), CellOrigin(focused).y());
    if (hovered >= 0) DrawThumbItem(painter, hovered, hoveredItem.get(), CellOrigin(hovered).x(), CellOrigin(hovered).y());
}

void TwkThumbView::DrawItem(QPainter& painter, int position, int x, int y)
{
    // Holds the item for the length of the call, as DrawThumbItem takes a plain pointer.
    libqz::qzRefPtr<TwkXItem> item = ItemAt(position);
    DrawThumbItem(painter, position, item.get(), x, y);
}

void TwkThumbView::DrawThumbItem(QPainter& painter, int position, TwkXItem* item, int x, int y)
{
    using namespace platform::ui;
    libqz::qzProfileScope probe("TwkThumbView.DrawThumbItem");
    NoteDrawn(position);
    painter.save();
    painter.setFont(font_);
    // The cell less its margin, one pixel wider and higher (a Windows frame's exclusive edges).
    const int margin = style_.margin;
    // With margin 2, a cell of 100 by 100 gives a box of 97 by 97 starting at (2, 2). With margin
    // 0 the box is 101 wide and overlaps the next cell by a pixel.
    const QRect box = layout_.cellRect.translated(x, y).adjusted(margin, margin, -margin + 1, -margin + 1);
    CellState state;
    state.dropOnFolder = helper_.dropOnFolder != 0;
    // Selection is read from the item, but focus, hover and drop target go by position, so a
    // position whose item is null can still show those.
    state.selected = Flagged(item, u"Private.Select");
    state.focused = position == focusIndex_;
    state.hovered = position == hoverIndex_;
    state.dropTarget = position == helper_.dropIndex;
    const TwkThemeColor colors = CellColors(Themes(), state, palette());
    FillSolidRect(painter, box, util::ToQColor(colors.back));
    Draw3dRect(painter, box, util::ToQColor(colors.frame), util::ToQColor(colors.frame));
    // Without an item the cell keeps its box but gets no picture or name.
    if (item) {
        helper_.DrawThumb(painter, item, layout_.imageRect.translated(x, y), colors.back, 0, true);
        TwkQueryInfo name;
        name.owner = this;
        // When the item answers no name, the text area stays blank.
        if (name.QueryInfo(u"Name", item)) {
            const QString text = QString::fromStdU16String(std::u16string(name.value.WideStringView()));
            QRect place = layout_.textRect.translated(x, y);
            QRect measured = place;
            // A name is no menu text: "&" stays as it is.
            MeasureText(font_, text, measured, DT_CALCRECT | DT_EXTERNALLEADING | DT_NOPREFIX);
            painter.setPen(util::ToQColor(colors.fore));
            // Decides between two ways to draw: in a place 104 wide, a name measuring 90 is
            // centred on one line, while one of 150 is wrapped, with an ellipsis for a word that
            // does not fit.
            if (measured.width() > place.width())
                DrawText(painter, text, place, DT_WORDBREAK | DT_WORD_ELLIPSIS | DT_EXTERNALLEADING | DT_NOPREFIX);
            else
                DrawText(painter, text, place, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
    }
    painter.restore();
}

}  // namespace twk
