#pragma once
// The font manager's list of named interface fonts: one row per font record ("Name", "Font", "B",
// "I", "U"), each row's texts written in the row's own style (bold, italic, underline) of the
// list's font. The owner edits the rows and then calls UpdateItemCount.

#include "core/settings/TwkFontServer.h"

#include <QFont>
#include <QTreeView>

#include <array>
#include <vector>

class QAbstractTableModel;

namespace twk {

class TwkFontListCtrl : public QTreeView {
    Q_OBJECT

public:
    static constexpr int kFlagColumnWidth = 25;

    std::vector<TwkFontItem> rows;
    bool stylePreview = true;

    explicit TwkFontListCtrl(QWidget* parent = nullptr);
    ~TwkFontListCtrl() override;

    // The columns and the eight style fonts; the normal one becomes the list's font.
    void InitColumns();
    // "Name" and "Font" share what "B", "I" and "U" (25 pixels each) and the scroll bar leave.
    void FitColumns();
    // The row count follows the record list; the rows are drawn again.
    void UpdateItemCount();
    // 18 pixels while the list font's height is below 16, else its height + 2.
    int MeasureItem() const;

    // The style font of a record: its bold (1), italic (2) and underline (4) bits pick one of the
    // eight; without the style preview, the normal font.
    const QFont& StyleFont(const TwkFontItem& record) const;
    static int StyleIndex(const TwkFontItem& record);
    // The font's text of a record: "%s, %d pt" with the face name and the point size.
    static QString FontText(const TwkFontItem& record);

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void CreateStyleFonts();

    QAbstractTableModel* model_ = nullptr;
    std::array<QFont, 8> fonts_;  // by style bits
};

}  // namespace twk
