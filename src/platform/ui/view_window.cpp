#include "platform/ui/view_window.h"

#include <QAbstractSlider>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>

namespace platform::ui {

WPARAM MouseKeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    WPARAM mk = 0;
    if (buttons & Qt::LeftButton) mk |= MK_LBUTTON;
    if (buttons & Qt::RightButton) mk |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) mk |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier) mk |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier) mk |= MK_CONTROL;
    return mk;
}

namespace {

UINT ButtonMessage(QEvent::Type type, Qt::MouseButton button)
{
    // Offsets from the left-button message: down 0, up 1, double click 2; right +3, middle +6.
    int base = 0;
    switch (button) {
    case Qt::LeftButton: base = WM_LBUTTONDOWN; break;
    case Qt::RightButton: base = WM_RBUTTONDOWN; break;
    case Qt::MiddleButton: base = WM_MBUTTONDOWN; break;
    default: return 0;
    }
    switch (type) {
    case QEvent::MouseButtonPress: return static_cast<UINT>(base);
    case QEvent::MouseButtonRelease: return static_cast<UINT>(base + 1);
    case QEvent::MouseButtonDblClick: return static_cast<UINT>(base + 2);
    default: return 0;
    }
}

int Clamp16(int v)
{
    return std::clamp(v, -32768, 32767);
}

}  // namespace

bool MessageFromEvent(const QEvent* event, UINT& msg, WPARAM& wParam, LPARAM& lParam)
{
    switch (event->type()) {
    case QEvent::Resize: {
        const QSize s = static_cast<const QResizeEvent*>(event)->size();
        msg = WM_SIZE;
        wParam = SIZE_RESTORED;
        lParam = MAKELPARAM(s.width(), s.height());
        return true;
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        msg = event->type() == QEvent::FocusIn ? WM_SETFOCUS : WM_KILLFOCUS;
        wParam = 0;
        lParam = 0;
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        const auto* m = static_cast<const QMouseEvent*>(event);
        msg = event->type() == QEvent::MouseMove ? WM_MOUSEMOVE : ButtonMessage(event->type(), m->button());
        if (msg == 0) return false;
        const QPoint p = m->position().toPoint();
        wParam = MouseKeyState(m->buttons(), m->modifiers());
        lParam = MAKELPARAM(Clamp16(p.x()), Clamp16(p.y()));
        return true;
    }
    case QEvent::Wheel: {
        const auto* w = static_cast<const QWheelEvent*>(event);
        const QPoint angle = w->angleDelta();
        const bool horizontal = angle.y() == 0 && angle.x() != 0;
        const int delta = Clamp16(horizontal ? angle.x() : angle.y());
        msg = horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL;
        wParam = MAKEWPARAM(static_cast<unsigned>(MouseKeyState(w->buttons(), w->modifiers())),
                            static_cast<unsigned>(static_cast<uint16_t>(delta)));
        const QPoint g = w->globalPosition().toPoint();
        lParam = MAKELPARAM(Clamp16(g.x()), Clamp16(g.y()));
        return true;
    }
    default: return false;
    }
}

int ScrollCodeFromAction(int action)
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

WidgetWnd::WidgetWnd()
{
    KeyRouter::Install();
}

bool WidgetWnd::Handle(UINT msg, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    return OnMessage(msg, wParam, lParam, result);
}

bool WidgetWnd::TranslateEvent(QEvent* event)
{
    UINT msg = 0;
    WPARAM w = 0;
    LPARAM l = 0;
    if (!MessageFromEvent(event, msg, w, l)) return false;
    if (!Handle(msg, w, l)) return false;
    event->accept();
    return true;
}

bool WidgetWnd::TranslateKey(QEvent* event)
{
    const auto* k = static_cast<const QKeyEvent*>(event);
    const KeyMessage key = KeyMessageFromEvent(*k);
    bool handled = false;
    if (key.message != 0) handled = Handle(key.message, key.vk, key.lParam);
    if (event->type() == QEvent::KeyPress && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        for (const QChar c : k->text()) {
            if (c.isPrint()) handled = Handle(WM_CHAR, c.unicode(), key.lParam) || handled;
        }
    }
    if (handled) event->accept();
    return handled;
}

QAction* WidgetWnd::AddCommandTo(QObject* context, QAction* action, UINT id)
{
    if (action) QObject::connect(action, &QAction::triggered, context, [this, id] { Send(WM_COMMAND, MAKEWPARAM(id, 0), 0); });
    return action;
}

void WidgetWnd::ConnectScrollBarTo(QObject* context, QScrollBar* bar, int which)
{
    if (!bar) return;
    const UINT msg = which == SB_HORZ ? WM_HSCROLL : WM_VSCROLL;
    QObject::connect(bar, &QAbstractSlider::actionTriggered, context, [this, bar, msg](int action) {
        const int code = ScrollCodeFromAction(action);
        if (code < 0) return;
        const int pos = code == SB_THUMBTRACK ? bar->sliderPosition() : 0;
        const int before = bar->value();
        // The bar has not applied the action yet; a handler that takes the message moves the bar
        // itself (or not at all), so the action is cancelled.
        if (Handle(msg, MakeScrollWParam(static_cast<UINT>(code), pos), 0)) {
            if (bar->value() == before) bar->setSliderPosition(before);
            else bar->setSliderPosition(bar->value());
        }
        if (code != SB_THUMBTRACK) Handle(msg, MakeScrollWParam(SB_ENDSCROLL, 0), 0);
    });
    QObject::connect(bar, &QAbstractSlider::sliderReleased, context, [this, bar, msg] {
        Handle(msg, MakeScrollWParam(SB_THUMBPOSITION, bar->sliderPosition()), 0);
        Handle(msg, MakeScrollWParam(SB_ENDSCROLL, 0), 0);
    });
}

void WidgetWnd::Paint(QPainter& painter)
{
    Handle(WM_ERASEBKGND, reinterpret_cast<WPARAM>(&painter), 0);
    OnDraw(painter);
}

}  // namespace platform::ui
