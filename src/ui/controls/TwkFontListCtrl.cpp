/*
 * Draws the font records straight from the public rows vector; the model supplies only the row
 * count and the headers and returns no cell data. InitColumns builds the eight style fonts, makes
 * the plain one the list's font and sizes the columns. After that, drawRow picks a font by the
 * record's style bits. Since the model keeps its own count, a change in the number of records
 * shows only after UpdateItemCount.
 */
#include "ui/controls/TwkFontListCtrl.h"

#include "libqz_ui/qzUiHelpers.h"
#include "ui/base/TwkOwnImages.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <climits>

namespace twk {

namespace {

constexpr int kColumns = 5;

// The rows are the list's records, read when drawn.
class FontRowsModel : public QAbstractTableModel {
public:
    explicit FontRowsModel(TwkFontListCtrl* list) : QAbstractTableModel(list), list_(list) {}
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : count_; }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : kColumns; }
    QVariant data(const QModelIndex&, int) const override { return {}; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const char* const kNames[kColumns] = {"Name", "Font", "B", "I", "U"};
        if (orientation != Qt::Horizontal || section < 0 || section >= kColumns) return {};
        if (role == Qt::DisplayRole) return QString::fromLatin1(kNames[section]);
        if (role == Qt::TextAlignmentRole) return int(section < 2 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
        return {};
    }
    // The reset makes the view drop its selection and current row, so an owner that wants them
    // kept must set them again.
    void SetCount(int count)
    {
        beginResetModel();
        count_ = count;
        endResetModel();
    }

private:
    TwkFontListCtrl* list_;
    int count_ = 0;
};

class RowHeightDelegate : public QStyledItemDelegate {
public:
    explicit RowHeightDelegate(TwkFontListCtrl* list) : QStyledItemDelegate(list), list_(list) {}
    // The width is a mere placeholder, as FitColumns sets the column widths.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(1, list_->MeasureItem()); }

private:
    TwkFontListCtrl* list_;
};

}  // namespace

TwkFontListCtrl::TwkFontListCtrl(QWidget* parent) : QTreeView(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    model_ = new FontRowsModel(this);
    setModel(model_);
    setItemDelegate(new RowHeightDelegate(this));
    // Gives StyleFont a usable font before InitColumns; until then all eight are alike.
    fonts_.fill(font());
}

TwkFontListCtrl::~TwkFontListCtrl() = default;

void TwkFontListCtrl::CreateStyleFonts()
{
    libqz::qzLogFont description;
    libqz::qzGetDefaultLogFont(description);
    const QFont base = libqz::qzFontFromLogFont(description);
    // The loop index uses the same bits as StyleIndex, so the two must change together: entry 5 is
    // bold and underlined.
    for (int bits = 0; bits < 8; ++bits) {
        QFont f = base;
        f.setBold(bits & 1);
        f.setItalic(bits & 2);
        f.setUnderline(bits & 4);
        fonts_[static_cast<size_t>(bits)] = f;
    }
}

void TwkFontListCtrl::InitColumns()
{
    CreateStyleFonts();
    // Set before the model reset, so that the rows are laid out with the height of the new font.
    setFont(fonts_[0]);
    static_cast<FontRowsModel*>(model_)->SetCount(static_cast<int>(rows.size()));
    FitColumns();
}

void TwkFontListCtrl::FitColumns()
{
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // A viewport of 292 pixels with a 17 pixel scroll bar leaves (292 - 17 - 75) / 2 = 100 for
    // each text column; a very narrow one gives 0. The widths stay fixed until the next call.
    const int shared = std::max(0, (viewport()->width() - scrollBar - 3 * kFlagColumnWidth) / 2);
    // QTreeView stretches its last column by default, which would widen "U" beyond its 25 pixels.
    header()->setStretchLastSection(false);
    // Lowers the header's minimum where it exceeds the flag width, so that 25 pixels is an allowed
    // size.
    header()->setMinimumSectionSize(std::min(header()->minimumSectionSize(), kFlagColumnWidth));
    header()->resizeSection(0, shared);
    header()->resizeSection(1, shared);
    for (int c = 2; c < kColumns; ++c) header()->resizeSection(c, kFlagColumnWidth);
}

void TwkFontListCtrl::UpdateItemCount()
{
    const size_t n = rows.size();
    // Qt counts rows in int, so a larger record count is capped.
    static_cast<FontRowsModel*>(model_)->SetCount(n > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n));
    viewport()->update();
}

int TwkFontListCtrl::MeasureItem() const
{
    // Measured from the list's plain font, whichever style a row uses. The minimum of 18 leaves
    // room for the 16 pixel flag images; heights 15 and 16 both give 18, and 20 gives 22.
    const int height = fontMetrics().height();
    return height < 16 ? 18 : height + 2;
}

int TwkFontListCtrl::StyleIndex(const TwkFontItem& record)
{
    // Bold with underline gives 1 | 4 = 5.
    return (record.bold ? 1 : 0) | (record.italic ? 2 : 0) | (record.underline ? 4 : 0);
}

const QFont& TwkFontListCtrl::StyleFont(const TwkFontItem& record) const
{
    return fonts_[static_cast<size_t>(stylePreview ? StyleIndex(record) : 0)];
}

QString TwkFontListCtrl::FontText(const TwkFontItem& record)
{
    return QStringLiteral("%1, %2 pt").arg(QString::fromStdU16String(record.face)).arg(record.point);
}

void TwkFontListCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int row = index.row();
    // The model's count may still be larger after the owner removed records without calling
    // UpdateItemCount; such a row is left undrawn instead of reading past the vector.
    if (row < 0 || static_cast<size_t>(row) >= rows.size()) return;
    const TwkFontItem& record = rows[static_cast<size_t>(row)];
    QPainter& dc = *painter;
    dc.save();
    // The highlight needs every column of the row selected and the keyboard focus somewhere in the
    // program.
    const bool selected = QApplication::focusWidget() && selectionModel() &&
                          selectionModel()->isRowSelected(row, rootIndex());
    dc.fillRect(option.rect, selected ? QColor(186, 214, 253) : QColor(Qt::white));
    dc.setPen(Qt::black);
    const QHeaderView* head = header();
    // Header positions make the cells follow column widths and horizontal scrolling.
    const auto cell = [&](int column) {
        return QRect(head->sectionViewportPosition(column), option.rect.top(), head->sectionSize(column), option.rect.height());
    };
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    // Set before the texts are shortened, since dc.fontMetrics() must measure the style actually
    // drawn; bold text is often wider.
    dc.setFont(StyleFont(record));
    const QRect name = cell(0).adjusted(4, 0, -4, 0);
    dc.drawText(name, flags, dc.fontMetrics().elidedText(QString::fromStdU16String(record.name), Qt::ElideRight, name.width()));
    const QRect face = cell(1).adjusted(4, 0, -4, 0);
    dc.drawText(face, flags, dc.fontMetrics().elidedText(FontText(record), Qt::ElideRight, face.width()));
    // The order ties three things together: flag i belongs to column 2 + i and to image 89 + i, so
    // italic uses column 3 and image 90. The flags show even when the style preview is off.
    const bool set[3] = {record.bold, record.italic, record.underline};
    for (int i = 0; i < 3; ++i) {
        if (!set[i]) continue;
        const QRect r = cell(2 + i);
        // Centres the 16 pixel image: in a 25 pixel column it starts 25 / 2 - 8 = 4 pixels from
        // the left.
        OwnImageIcon(89 + i).paint(&dc, QRect(r.left() + r.width() / 2 - 8, r.top() + r.height() / 2 - 8, 16, 16));
    }
    dc.restore();
}

}  // namespace twk
