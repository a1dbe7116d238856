#pragma once
// A scrolling view (the window framework's scroll view) over QAbstractScrollArea: the document
// has a total size in pixels; the bars' ranges are max(0, total - client), their page and line
// steps the page and line sizes, by default a tenth of the total and a tenth of the page. OnDraw
// gets a painter moved by the scroll position, so views draw in document coordinates.
//
// The bars' actions reach OnHScroll / OnVScroll (the SB_* code and, for SB_THUMBTRACK and
// SB_THUMBPOSITION, the 32-bit thumb position) before they are applied; each action is followed by
// SB_ENDSCROLL. The base handlers let the bar scroll; an override that does not call them decides
// the position alone (it moves the bar itself, or not at all).

#include "platform/ui/view_window.h"

#include <QPoint>
#include <QScrollBar>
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
    virtual void OnHScroll(UINT code, int position);
    virtual void OnVScroll(UINT code, int position);

    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void UpdateBars();
    void ConnectBar(QScrollBar* bar, bool vertical);
    void Scroll(bool vertical, UINT code, int position);

    int mapMode_ = MM_TEXT;
    QSize total_{0, 0};
    QSize page_{0, 0};
    QSize line_{0, 0};
    bool barScrolls_ = false;  // a base scroll handler ran for the action under way
};

}  // namespace platform::ui
