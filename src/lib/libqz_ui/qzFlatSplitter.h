#pragma once
// A splitter with flat bars that can be fixed (bars cannot be dragged) and frozen (pane sizes are
// kept while the splitter is resized, until it is unfrozen and laid out again).

#include <QList>
#include <QSplitter>

namespace libqz {

class qzMfcFlatSplitterWnd : public QSplitter {
    Q_OBJECT
public:
    explicit qzMfcFlatSplitterWnd(Qt::Orientation orientation, QWidget* parent = nullptr);

    // Bar and gap become n + 2; n = 0 gives no bar and a gap of 1. Returns the gap.
    int SetSplitterSize(int n);
    int GetBarSize() const { return bar_; }
    int GetGap() const { return gap_; }
    void SetFixed(bool fixed);
    void SetFrozen(bool frozen);
    bool IsFixed() const { return fixed_; }
    bool IsFrozen() const { return frozen_; }

protected:
    QSplitterHandle* createHandle() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int bar_ = 0;
    int gap_ = 0;
    bool fixed_ = false;
    bool frozen_ = false;
    QList<int> frozenSizes_;
};

}  // namespace libqz
