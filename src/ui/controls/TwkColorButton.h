#pragma once
// A push button that shows a colour and, when clicked, drops down a palette of colours laid out in
// columns, with an optional button that opens the fuller colour dialog. Colours are held as the
// program keeps them (0x00BBGGRR). The palette and the colour dialog run through the dialog seam
// (platform/ui/ui_seam.h), so tests answer them.

#include "core/base/TwkUtil_Color.h"

#include <QPushButton>

#include <vector>

class QMenu;

namespace twk {

class TwkColorButton : public QPushButton {
    Q_OBJECT

public:
    explicit TwkColorButton(QWidget* parent = nullptr);

    COLORREF GetColor() const { return color_; }
    void SetColor(COLORREF color);

    // The palette's colours in order, row by row.
    static const std::vector<COLORREF>& PaletteColors();
    void SetColumns(int columns);
    int Columns() const { return columns_; }
    // Offers the fuller colour dialog under the label; an empty label offers none.
    void EnableOtherButton(const QString& label) { otherLabel_ = label; }

    // Drops the palette down under the button and takes the colour chosen there (or in the colour
    // dialog); nothing chosen keeps the colour.
    void ShowPalette();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    COLORREF color_ = 0;
    int columns_ = 8;
    QString otherLabel_;
};

}  // namespace twk
