#pragma once
// The theme manager's list: the rows of the dialog's working copy, drawn by the owner-drawn list
// with the foreground and background colours as swatches in columns 1 and 2 (cells whose text is
// a placeholder, as the base list offers only cells with text to the hook).

#include "core/sys/TwkThemeServer.h"
#include "ui/controls/TwkCustomListCtrl.h"

#include <vector>

class QStandardItemModel;

namespace twk {

class TwkThemeListCtrl : public TwkCustomListCtrl {
    Q_OBJECT

public:
    explicit TwkThemeListCtrl(QWidget* parent = nullptr);

    // The working copy the swatches are read from (row i is entry i).
    void SetEntries(const std::vector<TwkThemeEntry>* entries) { entries_ = entries; }
    QStandardItemModel* Model() const { return model_; }

    // Column 1 the row's foreground, column 2 its background: a filled rectangle 2 pixels inside
    // the cell with a black one-pixel frame. Other cells are left to the base list.
    bool DrawSubItem(QPainter& dc, int row, int column, const QString& text, const QRect& rect) override;

private:
    QStandardItemModel* model_;
    const std::vector<TwkThemeEntry>* entries_ = nullptr;
};

}  // namespace twk
