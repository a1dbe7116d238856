#pragma once
// View windows: widgets whose Qt events arrive as numbered messages in the message map of a
// platform::Wnd, so that the views keep their message handlers and tests drive them with Send.
//
//   class MyView : public platform::ui::WndT<QWidget> { bool OnMessage(...) override; };
//   class MyList : public platform::ui::ScrollWndT<QTreeView> { ... };  // any QAbstractScrollArea
//
// Translation (client coordinates are the widget's, or the viewport's for scroll areas):
//   resize -> WM_SIZE (SIZE_RESTORED, MAKELPARAM(cx, cy)), after the widget's own handling;
//   focus in / out -> WM_SETFOCUS / WM_KILLFOCUS, after the widget's own handling;
//   mouse press / release / double click / move -> WM_[LRM]BUTTON* / WM_MOUSEMOVE with the MK_*
//     state and MAKELPARAM(x, y); wheel -> WM_MOUSEWHEEL with the delta in the high word and the
//     screen point; a handled mouse message skips the widget's own handling (call Default() from
//     the handler to run it anyway);
//   key press / release that the key router left alone -> WM_KEYDOWN/UP or WM_SYSKEYDOWN/UP with
//     the virtual key, then WM_CHAR per typed character;
//   an action added with AddCommand -> WM_COMMAND with its id;
//   scroll-bar actions -> WM_HSCROLL / WM_VSCROLL (MakeScrollWParam: SB_* code and 32-bit position);
//   paint (WndT<QWidget> and ScrollView) -> WM_ERASEBKGND (wParam: the QPainter*) then OnDraw.
// Timers and posts come through the Wnd itself.

#include "platform/base/win_types.h"
#include "platform/ui/key_router.h"
#include "platform/window/runtime_class.h"
#include "platform/window/wnd.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QWidget>

#include <type_traits>
#include <utility>

namespace platform::ui {

// The mouse-message key state of buttons and modifiers.
WPARAM MouseKeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
// The message of a resize, focus, mouse or wheel event; false for other events.
bool MessageFromEvent(const QEvent* event, UINT& msg, WPARAM& wParam, LPARAM& lParam);

// Scroll messages carry the SB_* code in the low word and the whole 32-bit position above it.
constexpr WPARAM MakeScrollWParam(UINT code, int position)
{
    return static_cast<WPARAM>(code & 0xFFFF) | (static_cast<WPARAM>(static_cast<uint32_t>(position)) << 16);
}
constexpr int ScrollPosFromWParam(WPARAM w)
{
    return static_cast<int>(static_cast<uint32_t>(w >> 16));
}
// The SB_* code of a QAbstractSlider action, or -1.
int ScrollCodeFromAction(int sliderAction);

// The message side shared by the widget templates below.
class WidgetWnd : public Wnd {
public:
    // The initial update the frame runs once after creating the view.
    virtual void OnInitialUpdate() {}
    // Paints the client area (WndT<QWidget> and ScrollView only); the painter is set up for the
    // client (for ScrollView: moved by the scroll position).
    virtual void OnDraw(QPainter& painter) { (void)painter; }

protected:
    WidgetWnd();
    // Runs the message map for a message that came from a Qt event; true when handled.
    bool Handle(UINT msg, WPARAM wParam, LPARAM lParam);
    // Qt event -> message for one widget (the window or its viewport); true when handled.
    bool TranslateEvent(QEvent* event);
    bool TranslateKey(QEvent* event);
    // The action's trigger sends WM_COMMAND with the id while context (the widget) lives.
    QAction* AddCommandTo(QObject* context, QAction* action, UINT id);
    // Scroll-bar actions of the bar become WM_HSCROLL (SB_HORZ) / WM_VSCROLL (SB_VERT).
    void ConnectScrollBarTo(QObject* context, QScrollBar* bar, int which);
    void Paint(QPainter& painter);

    // Translates the event around the widget's own handling (base): resize and focus messages
    // follow it; other messages come first, and a handled one replaces it.
    template <class BaseCall>
    bool Route(QEvent* e, bool fromViewport, BaseCall&& base)
    {
        QEvent* outer = std::exchange(current_, e);
        const bool outerFromViewport = std::exchange(fromViewport_, fromViewport);
        bool done = false;
        switch (e->type()) {
        case QEvent::Resize:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            base();
            TranslateEvent(e);
            done = true;
            break;
        case QEvent::KeyPress:
        case QEvent::KeyRelease: done = TranslateKey(e) || base(); break;
        default: done = TranslateEvent(e) || base(); break;
        }
        current_ = outer;
        fromViewport_ = outerFromViewport;
        return done;
    }

    QEvent* current_ = nullptr;  // the Qt event being translated, for Default()
    bool fromViewport_ = false;  // ... and whether it came from a scroll area's viewport
};

template <class Base>
class WndT : public Base, public WidgetWnd {
    static_assert(std::is_base_of_v<QWidget, Base>);

public:
    explicit WndT(QWidget* parent = nullptr) : Base(parent) {}

    // Triggering the action sends WM_COMMAND with the id (MAKEWPARAM(id, 0), lParam 0).
    QAction* AddCommand(QAction* action, UINT id) { return AddCommandTo(this, action, id); }
    void ConnectScrollBar(QScrollBar* bar, int which) { ConnectScrollBarTo(this, bar, which); }

    // From a message handler: the widget's own handling of the Qt event being translated.
    bool Default() { return current_ ? Base::event(current_) : false; }

protected:
    bool event(QEvent* e) override
    {
        return Route(e, false, [&] { return Base::event(e); });
    }
    void paintEvent(QPaintEvent* e) override
    {
        if constexpr (std::is_same_v<Base, QWidget>) {
            QPainter painter(this);
            Paint(painter);
        } else {
            Base::paintEvent(e);
        }
    }
};

// For QAbstractScrollArea and the item views: client events come from the viewport.
template <class Base>
class ScrollWndT : public Base, public WidgetWnd {
    static_assert(std::is_base_of_v<QAbstractScrollArea, Base>);

public:
    explicit ScrollWndT(QWidget* parent = nullptr) : Base(parent)
    {
        ConnectScrollBarTo(this, this->horizontalScrollBar(), SB_HORZ);
        ConnectScrollBarTo(this, this->verticalScrollBar(), SB_VERT);
    }

    QAction* AddCommand(QAction* action, UINT id) { return AddCommandTo(this, action, id); }

    bool Default()
    {
        if (!current_) return false;
        return fromViewport_ ? Base::viewportEvent(current_) : Base::event(current_);
    }

protected:
    // Focus and keys arrive at the scroll area, the client's events at its viewport.
    bool event(QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::KeyPress:
        case QEvent::KeyRelease: return Route(e, false, [&] { return Base::event(e); });
        default: return Base::event(e);
        }
    }
    bool viewportEvent(QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::Resize:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel: return Route(e, true, [&] { return Base::viewportEvent(e); });
        default: return Base::viewportEvent(e);
        }
    }
};

// The plain view of the window framework: a widget with a message map and OnDraw.
using View = WndT<QWidget>;

}  // namespace platform::ui
