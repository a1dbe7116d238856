#pragma once
// The thumbnail view: the tab's shown items as a grid of square cells, each with the item's
// thumbnail (TwkViewHelper::DrawThumb) and its name under it.
//
// The cell comes from the style keys twk.thumb.view.style.* and twk.thumb.view.thumb.size, the zoom
// and the line height of the font "item.view.thumb" (TwkPictureLayout.h). A cell's colours are the
// theme's "item.thumb", then the first that applies, last winning: "select.item.thumb",
// "focus.item.thumb", "hover.item.thumb", "target.item.thumb" (the drop target); a state the theme
// has no entry for shows in the palette's highlight. The focused and the hovered cell are drawn
// after all others, so that they lie on top.

#include "core/sys/TwkThemeServer.h"
#include "ui/view/TwkPictureLayout.h"
#include "ui/view/TwkPictureView.h"

#include <QPalette>

namespace twk {

class TwkThumbView : public TwkPictureView {
public:
    explicit TwkThumbView(QWidget* parent = nullptr);
    ~TwkThumbView() override;

    void OnInitialUpdate() override;

    const TwkThumbStyle& Style() const { return style_; }
    const TwkThumbCell& Cell() const { return layout_; }
    int LineHeight() const { return lineHeight_; }
    const QFont& ItemFont() const { return font_; }

    // The background colours of a cell: the item's selection, whether it is the focused, hovered or
    // drop-target position, and whether the folder itself is the drop target.
    struct CellState {
        bool selected = false;
        bool focused = false;
        bool hovered = false;
        bool dropTarget = false;
        bool dropOnFolder = false;
    };
    static TwkThemeColor CellColors(const TwkThemeServer* themes, const CellState& state, const QPalette& palette = QPalette());

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void DrawItems(QPainter& painter) override;
    void DrawItem(QPainter& painter, int position, int x, int y) override;
    void Layout() override;
    void UpdateScrollSizes() override;

private:
    void UpdateOptions();
    void UpdateFonts();
    void DrawThumbItem(QPainter& painter, int position, TwkXItem* item, int x, int y);

    TwkThumbStyle style_;
    TwkThumbCell layout_;
    QFont font_;
    int lineHeight_ = 0;
};

}  // namespace twk
