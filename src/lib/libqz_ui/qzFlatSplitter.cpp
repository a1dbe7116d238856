/*
 * Draws a splitter with flat bordered bars and adds two states to it. Fixing disables the bars,
 * both existing ones and those createHandle makes later. Freezing stores the pane sizes, which
 * resizeEvent puts back after each resize until the splitter is unfrozen.
 */
#include "libqz_ui/qzFlatSplitter.h"

#include <QPainter>
#include <QResizeEvent>

namespace libqz {

namespace {

// A flat bar: the window colour with a border line in the button-shadow colour on each side.
class FlatHandle : public QSplitterHandle {
public:
    FlatHandle(Qt::Orientation o, QSplitter* parent) : QSplitterHandle(o, parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Window));
        if (width() <= 0 || height() <= 0) return;
        p.setPen(palette().color(QPalette::Dark));
        // drawRect with a one-pixel pen reaches one pixel beyond the width and height, so the
        // rectangle is shrunk to keep the right and bottom lines visible.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

}  // namespace

qzMfcFlatSplitterWnd::qzMfcFlatSplitterWnd(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent)
{
    setChildrenCollapsible(false);
}

int qzMfcFlatSplitterWnd::SetSplitterSize(int n)
{
    if (n <= 0) {
        bar_ = 0;
        gap_ = 1;
    } else {
        // The extra 2 are the border lines: n = 3 gives a bar of 5.
        bar_ = gap_ = n + 2;
    }
    setHandleWidth(gap_);
    return gap_;
}

void qzMfcFlatSplitterWnd::SetFixed(bool fixed)
{
    fixed_ = fixed;
    for (int i = 0; i < count(); ++i)
        if (QSplitterHandle* h = handle(i)) h->setEnabled(!fixed);
}

void qzMfcFlatSplitterWnd::SetFrozen(bool frozen)
{
    frozen_ = frozen;
    if (frozen) {
        frozenSizes_ = sizes();
    } else {
        frozenSizes_.clear();
        refresh();
    }
}

QSplitterHandle* qzMfcFlatSplitterWnd::createHandle()
{
    auto* h = new FlatHandle(orientation(), this);
    h->setEnabled(!fixed_);
    return h;
}

void qzMfcFlatSplitterWnd::resizeEvent(QResizeEvent* event)
{
    // The base class spreads the new size over all panes first; the stored sizes then override
    // that. They are ignored if the number of panes has changed since freezing.
    QSplitter::resizeEvent(event);
    if (frozen_ && frozenSizes_.size() == count()) {
        // Keep every pane but the last where it was; the last takes what is left.
        QList<int> kept = frozenSizes_;
        const int total = (orientation() == Qt::Horizontal ? width() : height()) - handleWidth() * (count() - 1);
        int used = 0;
        for (int i = 0; i + 1 < kept.size(); ++i) used += kept[i];
        // With width 500, three panes, bars of 5 and stored sizes 100 and 150, the last gets 490 -
        // 250 = 240.
        if (!kept.isEmpty()) kept.back() = std::max(0, total - used);
        setSizes(kept);
    }
}

}  // namespace libqz
