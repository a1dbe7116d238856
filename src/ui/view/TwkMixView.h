#pragma once
// The card view: the tab's shown items as a stack of client-wide cards, each with the item's
// thumbnail on the left and on its right a title line and labelled values, drawn from two display
// templates (twk.mix.view.disp.title, twk.mix.view.disp.info; see TwkViewHelper::DrawValueLine).
//
// A card's colours are the theme's "item.view.mix" ("select.item.view.mix" when selected,
// "target.window.view.mix" while the folder is the drop target), with the nearest entry of
// "target.item.view.mix", "hover.item.view.mix" or "focus.item.view.mix" laid over them (the first
// that applies); the title takes "title.item.view.mix" and the labels "head.item.view.mix" over
// those. A state the theme has no entry for shows in the palette's highlight.
//
// The settings, the theme and the fonts are read again together on any of their broadcasts. The
// drawing, layout and settings steps are virtual: views of other cards build on this one.

#include "core/sys/TwkThemeServer.h"
#include "ui/view/TwkPictureLayout.h"
#include "ui/view/TwkPictureView.h"

#include <QPalette>

#include <string>

namespace twk {

class TwkMixView : public TwkPictureView {
public:
    explicit TwkMixView(QWidget* parent = nullptr);
    ~TwkMixView() override;

    void OnInitialUpdate() override;

    const TwkMixStyle& Style() const { return style_; }
    const TwkMixCard& Card() const { return card_; }
    const std::u16string& TitleTemplate() const { return titleTemplate_; }
    const std::u16string& InfoTemplate() const { return infoTemplate_; }
    int ItemLineHeight() const { return itemLineHeight_; }
    int TitleLineHeight() const { return titleLineHeight_; }

    // The colours of a card, and those of its title and its labels.
    struct CardState {
        bool selected = false;
        bool focused = false;
        bool hovered = false;
        bool dropTarget = false;
        bool dropOnFolder = false;
    };
    struct CardColors {
        TwkThemeColor card, title, head;
    };
    // kind: the last part of the theme names ("view.mix"; the movie and video-site cards have
    // their own).
    static CardColors Colors(const TwkThemeServer* themes, const CardState& state, const QPalette& palette = QPalette(),
                             std::u16string_view kind = u"view.mix");

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void DrawItems(QPainter& painter) override;
    void DrawItem(QPainter& painter, int position, int x, int y) override;
    void Layout() override;
    void UpdateScrollSizes() override;
    // Reads the display keys and makes the two fonts.
    virtual void LoadDisplaySettings();
    void OnHoverChanged(int previous) override;
    // The background ("window." and "target.window." + themeKind_) and every card that reaches
    // into the draw area, each by DrawItem.
    void DrawCards(QPainter& painter);
    // The card box of the position at (x, y), filled and framed in its state's colours.
    CardColors DrawCardBox(QPainter& painter, int position, TwkXItem* item, int x, int y);

    std::u16string themeKind_ = u"view.mix";

    TwkMixStyle style_;
    TwkMixCard card_;
    std::u16string titleTemplate_;
    std::u16string infoTemplate_;
    QFont itemFont_;
    QFont titleFont_;
    int itemLineHeight_ = 0;
    int titleLineHeight_ = 0;
};

}  // namespace twk
