#include "platform/ui/scroll_view.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace platform::ui {

ScrollView::ScrollView(QWidget* parent) : ScrollWndT<QAbstractScrollArea>(parent) {}

void ScrollView::SetScrollSizes(int mapMode, QSize total, QSize page, QSize line)
{
    mapMode_ = mapMode;
    total_ = QSize(std::max(0, total.width()), std::max(0, total.height()));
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
    const int x = std::clamp(h->value() + amount.width(), h->minimum(), h->maximum());
    const int y = std::clamp(v->value() + amount.height(), v->minimum(), v->maximum());
    if (x == h->value() && y == v->value()) return false;
    if (!doScroll) return true;
    viewport()->setUpdatesEnabled(false);
    h->setValue(x);
    v->setValue(y);
    viewport()->setUpdatesEnabled(true);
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
    viewport()->update();
}

}  // namespace platform::ui
