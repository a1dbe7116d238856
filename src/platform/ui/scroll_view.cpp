/*
 * Turns scroll-bar actions into SB_* notifications that a subclass can accept or refuse, and keeps
 * the bars' ranges in step with the document and the viewport. The constructor wires both bars; an
 * action then passes through ScrollCode and Scroll to OnHScroll or OnVScroll, and barScrolls_
 * carries the handler's answer back to the lambda. The scroll position lives in the bars alone, so
 * painting and OnScrollBy read it from them. SetScrollSizes and resizeEvent both end in
 * UpdateBars, because a range depends on both sizes.
 */
#include "platform/ui/scroll_view.h"

#include <QAbstractSlider>
#include <QPainter>
#include <QScrollBar>
#include <QResizeEvent>

#include <algorithm>

namespace platform::ui {

namespace {

// The SB_* code of a QAbstractSlider action, or -1.
int ScrollCode(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: return SB_LINEDOWN;
    case QAbstractSlider::SliderSingleStepSub: return SB_LINEUP;
    case QAbstractSlider::SliderPageStepAdd: return SB_PAGEDOWN;
    case QAbstractSlider::SliderPageStepSub: return SB_PAGEUP;
    case QAbstractSlider::SliderToMinimum: return SB_TOP;
    case QAbstractSlider::SliderToMaximum: return SB_BOTTOM;
    case QAbstractSlider::SliderMove: return SB_THUMBTRACK;
    default: return -1;
    }
}

}  // namespace

ScrollView::ScrollView(QWidget* parent) : ScrollWndT<QAbstractScrollArea>(parent)
{
    ConnectBar(horizontalScrollBar(), false);
    ConnectBar(verticalScrollBar(), true);
}

void ScrollView::ConnectBar(QScrollBar* bar, bool vertical)
{
    connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar, vertical](int action) {
        const int code = ScrollCode(action);
        if (code < 0) return;
        barScrolls_ = false;
        Scroll(vertical, static_cast<UINT>(code), code == static_cast<int>(SB_THUMBTRACK) ? bar->sliderPosition() : 0);
        // The bar has not applied the action yet; unless a base handler let it, the action is
        // cancelled and the bar stays where the handler left it.
        if (!barScrolls_) bar->setSliderPosition(bar->value());
        // Sent only after barScrolls_ was tested: a base handler reached by SB_ENDSCROLL sets the
        // flag too, which would otherwise undo an override's refusal. A drag gets its SB_ENDSCROLL
        // on release instead.
        if (code != static_cast<int>(SB_THUMBTRACK)) Scroll(vertical, SB_ENDSCROLL, 0);
    });
    connect(bar, &QAbstractSlider::sliderReleased, this, [this, bar, vertical] {
        Scroll(vertical, SB_THUMBPOSITION, bar->sliderPosition());
        Scroll(vertical, SB_ENDSCROLL, 0);
    });
}

void ScrollView::Scroll(bool vertical, UINT code, int position)
{
    if (vertical) OnVScroll(code, position);
    else OnHScroll(code, position);
}

void ScrollView::OnHScroll(UINT, int)
{
    barScrolls_ = true;
}

void ScrollView::OnVScroll(UINT, int)
{
    barScrolls_ = true;
}

void ScrollView::SetScrollSizes(int mapMode, QSize total, QSize page, QSize line)
{
    mapMode_ = mapMode;
    total_ = QSize(std::max(0, total.width()), std::max(0, total.height()));
    // The defaults chain per axis: a total height of 1000 with no page or line gives a page of 100
    // and a line of 10. A total of 50 gives a line of 0, which UpdateBars raises to a step of 1.
    page_ = QSize(page.width() > 0 ? page.width() : total_.width() / 10,
                  page.height() > 0 ? page.height() : total_.height() / 10);
    line_ = QSize(line.width() > 0 ? line.width() : page_.width() / 10,
                  line.height() > 0 ? line.height() : page_.height() / 10);
    UpdateBars();
}

void ScrollView::UpdateBars()
{
    const QSize client = viewport()->size();
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    // A total of 1000 in a client of 300 scrolls over 0..700; a document that fits gets 0..0.
    // setRange also pulls a value that is now too large back into the range.
    h->setRange(0, std::max(0, total_.width() - client.width()));
    v->setRange(0, std::max(0, total_.height() - client.height()));
    h->setPageStep(std::max(1, page_.width()));
    v->setPageStep(std::max(1, page_.height()));
    h->setSingleStep(std::max(1, line_.width()));
    v->setSingleStep(std::max(1, line_.height()));
}

QPoint ScrollView::GetScrollPosition() const
{
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void ScrollView::ScrollToPosition(QPoint position)
{
    horizontalScrollBar()->setValue(position.x());  // QScrollBar clamps to its range
    verticalScrollBar()->setValue(position.y());
}

bool ScrollView::OnScrollBy(QSize amount, bool doScroll)
{
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    // Compared after clamping, so at 700 of 0..700 a further 50 reports false, while from 690 it
    // moves by 10.
    const int x = std::clamp(h->value() + amount.width(), h->minimum(), h->maximum());
    const int y = std::clamp(v->value() + amount.height(), v->minimum(), v->maximum());
    if (x == h->value() && y == v->value()) return false;
    if (!doScroll) return true;
    viewport()->setUpdatesEnabled(false);
    h->setValue(x);
    v->setValue(y);
    viewport()->setUpdatesEnabled(true);
    // The updates requested through scrollContentsBy were dropped while updates were off, so one
    // repaint here shows both axes.
    viewport()->update();
    return true;
}

void ScrollView::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    UpdateBars();
}

void ScrollView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.translate(-GetScrollPosition());
    Paint(painter);
}

void ScrollView::scrollContentsBy(int, int)
{
    // The offsets are not needed: the whole viewport is redrawn, and paintEvent takes the new
    // position from the bars.
    viewport()->update();
}

}  // namespace platform::ui
