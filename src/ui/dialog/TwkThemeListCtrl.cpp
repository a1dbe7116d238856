/*
 * Paints the two colour columns of a theme list from a vector it does not own, and returns false
 * for other cells so that the base list draws them.
 */
#include "ui/dialog/TwkThemeListCtrl.h"

#include "ui/base/TwkUtil_Draw.h"

#include <QHeaderView>
#include <QPainter>
#include <QStandardItemModel>

namespace twk {

TwkThemeListCtrl::TwkThemeListCtrl(QWidget* parent) : TwkCustomListCtrl(parent), model_(new QStandardItemModel(0, 4, this))
{
    setModel(model_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The dialog sizes every column itself.
    header()->setStretchLastSection(false);
}

bool TwkThemeListCtrl::DrawSubItem(QPainter& dc, int row, int column, const QString&, const QRect& rect)
{
    if (column != 1 && column != 2) return false;
    if (!entries_ || row < 0 || static_cast<size_t>(row) >= entries_->size()) return false;
    const TwkThemeEntry& entry = (*entries_)[static_cast<size_t>(row)];
    const QRect swatch = rect.adjusted(2, 2, -2, -2);
    dc.fillRect(swatch, util::ToQColor(column == 1 ? entry.fore : entry.back));
    dc.setPen(Qt::black);
    dc.setBrush(Qt::NoBrush);
    // A one-pixel pen makes drawRect cover one pixel more than the given width and height. A 56 x
    // 16 swatch is therefore framed with 55 x 15, which keeps the border inside the fill.
    dc.drawRect(swatch.adjusted(0, 0, -1, -1));
    return true;
}

}  // namespace twk
