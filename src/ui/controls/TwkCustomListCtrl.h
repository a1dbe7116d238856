#pragma once
// A report list that draws its rows itself in themable colours: odd and even rows, selected rows
// and a frame around the focused row. The first column may reserve room for an image and, with
// large images, wraps its text over several lines. Derived lists draw chosen cells themselves
// through DrawSubItem. Rows are numbered from 0; rows with the lowest bit set are the odd rows.

#include <QColor>
#include <QTreeView>

#include <functional>
#include <vector>

namespace twk {

// The lines a text wraps into inside a width: each line the longest run that fits (at least one
// character), starting from a guess of width / widest character. When the lines need more height
// than there is, only height / line height lines are kept and the last of them holds all the rest,
// drawn with an ellipsis at its end (elided). A width that holds no character gives no lines.
struct TwkWrappedText {
    std::vector<QString> lines;
    bool elided = false;
};
TwkWrappedText WrapText(const QString& text, int width, int height, int lineHeight, int widestChar,
                        const std::function<int(const QString&)>& widthOf);

class TwkCustomListCtrl : public QTreeView {
    Q_OBJECT

public:
    QColor oddText{Qt::black};
    QColor oddBack{Qt::white};
    QColor evenText{Qt::black};
    QColor evenBack{Qt::white};
    QColor selectedText{Qt::white};
    QColor selectedBack{0, 64, 128};
    QColor focusFrame{Qt::black};
    bool largeImage = true;
    bool imageColumn = true;
    bool itemImage = false;
    int extraRowHeight = 2;
    // Selected rows look selected even while no window of the program has the keyboard focus.
    bool showSelectionAlways = false;

    explicit TwkCustomListCtrl(QWidget* parent = nullptr);

    // True when the derived list drew the cell itself.
    virtual bool DrawSubItem(QPainter& dc, int row, int column, const QString& text, const QRect& rect);
    // The row height: the larger of the font's height and the image size, plus the extra height.
    virtual int MeasureItem() const;

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void DrawRow(QPainter& dc, const QRect& bounds, int row) const;
};

}  // namespace twk
