#pragma once
// Drawing of the rounded label boxes in which tag words and filter buttons appear, the grey
// gradient of bars, and the line height of a font.
//
// Rectangles are QRects used by position and size only (never QRect::right()/bottom(), which are
// one less than a Windows rectangle's exclusive edges). Colours are 0x00bbggrr values.

#include "core/settings/TwkFilterItemServer.h"
#include "core/base/TwkUtil_Color.h"

#include <QColor>
#include <QRect>

#include <cstdint>
#include <string>
#include <string_view>

class QFont;
class QPainter;

namespace twk::util {

// A 0x00bbggrr colour as Qt's.
QColor ToQColor(COLORREF color);

// A tag word's box. MeasureLabel takes the text's position from rect's top left and replaces
// rect with the measured box; DrawLabel draws it.
struct TwkLabelBox {
    QPainter* dc = nullptr;
    QRect rect;
    std::u16string text;
    bool singleLine = true;
    COLORREF textColor = 0;
    COLORREF backColor = 0;
    COLORREF borderColor = 0;
};

// Measures the text on one line in the painter's font from the box's top left. When that is wider
// than the box, it is measured again as several lines, breaking only at line breaks in the text,
// and the single-line flag is cleared; else it is set. The measured rectangle grown by 3 pixels on
// every side becomes the box's rectangle.
void MeasureLabel(TwkLabelBox& box);
// A rounded rectangle (6 x 6 corners) over the box in a one-pixel border-colour pen and a
// background-colour brush, then the text in the text colour with no background: centred on one
// line when single-line, else from the top left. The painter's pen, brush and font are put back.
void DrawLabel(const TwkLabelBox& box);

// The three colours of a button.
struct TwkLabelColors {
    COLORREF fore = 0;
    COLORREF back = 0;
    COLORREF frame = 0;
};

// The theme lookups that filter buttons make; TwkStoreLabelTheme (TwkUtil_ThemeUi.h) answers them
// from the theme store.
class TwkXLabelTheme {
public:
    virtual ~TwkXLabelTheme() = default;
    // The colours of a dotted theme name, resolved from the base entry down.
    virtual TwkLabelColors Resolve(std::u16string_view name) const = 0;
    // The entry of the longest dotted leading part of the name that has one, applied on colors.
    virtual void ApplyNearest(TwkLabelColors& colors, std::u16string_view name) const = 0;
};

// A filter button's place on the bar, and its state.
struct TwkFilterLayout {
    static constexpr uint32_t kHovered = 1;
    static constexpr uint32_t kSelected = 2;
    static constexpr uint32_t kSelectedToo = 4;

    QRect rect;
    bool singleLine = true;
    uint32_t state = 0;
};

// As MeasureLabel with the filter's name, the result written into the layout (rect, single-line).
void MeasureFilterItem(const TwkFilterItem& filter, const QRect& rect, QPainter& dc, TwkFilterLayout& layout);
// Theme name = the filter's theme, or "filter.item". Fixed entries get "system." + name applied,
// hovered buttons "hover." + name. A selected button first gets a 4 x 4-cornered box grown by 2
// pixels in the colours of the name with "select." + name applied. Then the button: a 4 x 4
// rounded rectangle (frame pen, back brush) and the name in the fore colour, centred on one line
// when single-line, else from the top left.
void DrawFilterItem(const TwkFilterItem& filter, const TwkFilterLayout& layout, QPainter& dc,
                    const TwkXLabelTheme& theme);

// A vertical gradient from (227, 227, 227) along the top edge to (181, 181, 181) along the bottom.
void GradientFillRect(int left, int top, int width, int height, QPainter& dc);

// The font's height plus its external leading, in pixels of the screen.
int GetFontLineHeight(const QFont& font);

}  // namespace twk::util
