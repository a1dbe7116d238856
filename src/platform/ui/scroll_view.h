#pragma once
// A scrolling view (the window framework's scroll view) over QAbstractScrollArea: the document
// has a total size in pixels; the bars' ranges are max(0, total - client), their page and line
// steps the page and line sizes, by default a tenth of the total and a tenth of the page. OnDraw
// gets a painter moved by the scroll position, so views draw in document coordinates.

#include "platform/ui/view_window.h"

#include <QPoint>
#include <QSize>

namespace platform::ui {

inline constexpr int MM_TEXT = 1;

class ScrollView : public ScrollWndT<QAbstractScrollArea> {
public:
    explicit ScrollView(QWidget* parent = nullptr);

    // An empty page or line size (or one axis of it at 0) takes the default of that axis.
    void SetScrollSizes(int mapMode, QSize total, QSize page = {}, QSize line = {});
    int GetMapMode() const { return mapMode_; }
    QSize GetTotalSize() const { return total_; }
    QSize GetPageSize() const { return page_; }
    QSize GetLineSize() const { return line_; }

    QPoint GetScrollPosition() const;
    // Clamped to the ranges.
    void ScrollToPosition(QPoint position);
    // Scrolls by the amount with screen updates held until both bars moved; false when nothing
    // would move. With doScroll false only answers whether it would.
    bool OnScrollBy(QSize amount, bool doScroll = true);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void UpdateBars();

    int mapMode_ = MM_TEXT;
    QSize total_{0, 0};
    QSize page_{0, 0};
    QSize line_{0, 0};
};

}  // namespace platform::ui
