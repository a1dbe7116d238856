/*
 * Paints whole rows in drawRow in place of Qt's cell delegates; the delegate installed here only
 * supplies the row height from MeasureItem. DrawRow fills the background, then offers each cell to
 * DrawSubItem and draws the text itself when that returns false, and puts the focus frame on top
 * last. The texts, icons and alignments come from the model, read under the root index as a flat
 * list. WrapText breaks the first column's text when large images are on.
 */
#include "ui/controls/TwkCustomListCtrl.h"

#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace twk {

namespace {

// The rows' height comes from the list.
class RowHeightDelegate : public QStyledItemDelegate {
public:
    explicit RowHeightDelegate(TwkCustomListCtrl* list) : QStyledItemDelegate(list), list_(list) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // MeasureItem is virtual, so an override in a derived list sets the height here too.
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), list_->MeasureItem());
    }

private:
    TwkCustomListCtrl* list_;
};

}  // namespace

// Example: width 100, widest character 20 and a text of 12 characters of 10 pixels each. The guess
// of 5 grows to 10, so the lines hold 10 and 2 characters. With height 20 and line height 16 only
// one line fits; it then holds all 12 characters and elided is set.
TwkWrappedText WrapText(const QString& text, int width, int height, int lineHeight, int widestChar,
                        const std::function<int(const QString&)>& widthOf)
{
    TwkWrappedText out;
    // A guess of 0 could leave a line empty, and the loop below would never advance; a line height
    // of 0 would divide by zero.
    if (widestChar <= 0 || width / widestChar <= 0 || lineHeight <= 0) return out;
    const qsizetype guess = width / widestChar;
    std::vector<qsizetype> starts;
    for (qsizetype pos = 0; pos < text.size();) {
        // The guess is shortened while too wide, but never below one character, then lengthened
        // while the next character still fits.
        qsizetype n = std::min(guess, text.size() - pos);
        while (n > 1 && widthOf(text.mid(pos, n)) > width) --n;
        while (pos + n < text.size() && widthOf(text.mid(pos, n + 1)) <= width) ++n;
        starts.push_back(pos);
        out.lines.push_back(text.mid(pos, n));
        pos += n;
    }
    // A negative height counts as no room. With no line fitting, the result is empty and elided
    // stays false.
    const size_t fit = static_cast<size_t>(std::max(0, height / lineHeight));
    if (out.lines.size() > fit) {
        out.lines.resize(fit);
        if (fit > 0) {
            out.lines.back() = text.mid(starts[fit - 1]);
            out.elided = true;
        }
    }
    return out;
}

TwkCustomListCtrl::TwkCustomListCtrl(QWidget* parent) : QTreeView(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // Qt measures one row and uses its height for all, so MeasureItem must not depend on the row.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setItemDelegate(new RowHeightDelegate(this));
}

bool TwkCustomListCtrl::DrawSubItem(QPainter&, int, int, const QString&, const QRect&) { return false; }

int TwkCustomListCtrl::MeasureItem() const
{
    // With a font height of 15 and the default settings the row is 32 + 2 = 34 pixels; without the
    // image column it is 17.
    const int image = imageColumn ? (largeImage ? 32 : 16) : 0;
    return std::max(fontMetrics().height(), image) + extraRowHeight;
}

void TwkCustomListCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Keeps pens and other painter changes, including those made by DrawSubItem, from reaching the
    // next row.
    painter->save();
    DrawRow(*painter, option.rect, index.row());
    painter->restore();
}

void TwkCustomListCtrl::DrawRow(QPainter& dc, const QRect& bounds, int row) const
{
    // Painting is const in Qt, while DrawSubItem is not.
    auto* self = const_cast<TwkCustomListCtrl*>(this);
    const QModelIndex first = model()->index(row, 0, rootIndex());
    const bool anyFocus = QApplication::focusWidget() != nullptr;
    // The first cell stands for the row, as QTreeView selects whole rows by default. Focus in any
    // widget of the program counts, not just in this list.
    const bool selected = (anyFocus || showSelectionAlways) && selectionModel() && selectionModel()->isSelected(first);
    QColor text;
    if (selected) {
        dc.fillRect(bounds, selectedBack);
        text = selectedText;
    } else if (row & 1) {
        dc.fillRect(bounds, oddBack);
        text = oddText;
    } else {
        dc.fillRect(bounds, evenBack);
        text = evenText;
    }
    dc.setPen(text);
    const QHeaderView* head = header();
    const int flags = Qt::TextSingleLine | Qt::AlignVCenter;

    // The first column: the image's room, then the text 4 pixels further right.
    const int firstRight = head->sectionViewportPosition(0) + head->sectionSize(0);
    QRect textRect(bounds.left(), bounds.top(), firstRight - 2 - bounds.left(), bounds.height());
    // The room is reserved even when itemImage is off or the cell has no icon, so the texts stay
    // aligned.
    if (imageColumn) {
        const int size = largeImage ? 32 : 16;
        if (itemImage) {
            const QIcon icon = first.data(Qt::DecorationRole).value<QIcon>();
            if (!icon.isNull())
                icon.paint(&dc, QRect(textRect.left(), bounds.top() + (bounds.height() - size) / 2, size, size));
        }
        textRect.setLeft(textRect.left() + size);
    }
    textRect.setLeft(textRect.left() + 4);
    // Only the first column is cut to 260 characters, and DrawSubItem receives the cut text.
    const QString firstText = first.data(Qt::DisplayRole).toString().left(260);
    if (!self->DrawSubItem(dc, row, 0, firstText, textRect)) {
        if (largeImage) {
            textRect.setRight(textRect.right() - 2);
            const QFontMetrics metrics = dc.fontMetrics();
            const int lineHeight = metrics.height() + metrics.leading();
            const TwkWrappedText wrapped =
                WrapText(firstText, textRect.width(), textRect.height(), lineHeight, metrics.maxWidth(),
                         [&metrics](const QString& s) { return metrics.horizontalAdvance(s); });
            // Centres the block of lines: two lines of 15 pixels in a height of 34 start 2 pixels
            // down.
            int y = textRect.top() + (textRect.height() - static_cast<int>(wrapped.lines.size()) * lineHeight) / 2;
            for (size_t i = 0; i < wrapped.lines.size(); ++i, y += lineHeight) {
                QString line = wrapped.lines[i];
                // Only the last kept line can hold more than fits, so it alone is shortened.
                if (wrapped.elided && i + 1 == wrapped.lines.size())
                    line = metrics.elidedText(line, Qt::ElideRight, textRect.width());
                dc.drawText(QRect(textRect.left(), y, textRect.width(), lineHeight), Qt::AlignLeft | Qt::TextSingleLine, line);
            }
        } else {
            dc.drawText(textRect, flags | Qt::AlignLeft, dc.fontMetrics().elidedText(firstText, Qt::ElideRight, textRect.width()));
        }
    }

    // Further columns: an empty cell stays the row's fill.
    const int columns = model()->columnCount(rootIndex());
    for (int column = 1; column < columns; ++column) {
        const QModelIndex cell = model()->index(row, column, rootIndex());
        const QString cellText = cell.data(Qt::DisplayRole).toString();
        if (cellText.isEmpty()) continue;
        const QRect rect(head->sectionViewportPosition(column) + 6, bounds.top(), head->sectionSize(column) - 12,
                         bounds.height());
        // An earlier DrawSubItem may have changed the pen. A changed font is not reset here, so an
        // override has to restore it.
        dc.setPen(text);
        if (self->DrawSubItem(dc, row, column, cellText, rect)) continue;
        // Only the horizontal part is taken from the model, the vertical centring being fixed in
        // flags; a cell without alignment goes left.
        const Qt::Alignment align = Qt::Alignment(cell.data(Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask;
        dc.drawText(rect, flags | (align ? align : Qt::AlignLeft),
                    dc.fontMetrics().elidedText(cellText, Qt::ElideRight, rect.width()));
    }

    if (anyFocus && currentIndex().isValid() && currentIndex().row() == row) {
        dc.setPen(focusFrame);
        // With a brush set, drawRect would fill over the finished row.
        dc.setBrush(Qt::NoBrush);
        dc.drawRect(bounds.adjusted(0, 0, -1, -1));
    }
}

}  // namespace twk
