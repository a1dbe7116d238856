#pragma once
// View windows: widgets that are also a platform::Wnd, so that the program's numbered messages,
// posts and timers reach them, and that keep the window framework's handlers. Qt's events stay
// Qt's: each widget takes them in its own overrides and calls its handlers directly; the message
// map (OnMessage) carries only what comes through the Wnd.
//
//   class MyView : public platform::ui::View { void OnDraw(QPainter&) override; };
//   class MyList : public platform::ui::ScrollWndT<QTreeView> { ... };  // any QAbstractScrollArea
//
// What the templates below call for every view window (client coordinates are the widget's, or
// the viewport's for scroll areas):
//   resize -> OnSize(SIZE_RESTORED, cx, cy), after the widget's own handling;
//   paint (WndT<QWidget>, ScrollView) -> OnEraseBkgnd, then OnDraw;
//   an action added with AddCommand -> OnCommand with its id.
// Key strokes go to PreTranslateKey first (the key router), then to the widget itself.

#include "platform/base/win_types.h"
#include "platform/ui/key_router.h"
#include "platform/window/runtime_class.h"
#include "platform/window/wnd.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QWidget>

#include <type_traits>

namespace platform::ui {

// The MK_* state of buttons and modifiers: the flags the mouse handlers take.
WPARAM MouseKeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

// The handlers shared by the widget templates below.
class WidgetWnd : public Wnd {
public:
    // The initial update the frame runs once after creating the view.
    virtual void OnInitialUpdate() {}
    // Paints the client area (WndT<QWidget> and ScrollView only); the painter is set up for the
    // client (for ScrollView: moved by the scroll position).
    virtual void OnDraw(QPainter& painter) { (void)painter; }

protected:
    WidgetWnd();
    // The client area's new size (type: SIZE_RESTORED), after the widget's own handling.
    virtual void OnSize(UINT type, int cx, int cy) { (void)type, (void)cx, (void)cy; }
    // Before OnDraw, with the same painter: true when the background was erased.
    virtual bool OnEraseBkgnd(QPainter& painter) { return (void)painter, false; }
    // A command of an action added with AddCommand; true when handled.
    virtual bool OnCommand(int id) { return (void)id, false; }

    // The action's trigger runs OnCommand(id) while context (the widget) lives.
    QAction* AddCommandTo(QObject* context, QAction* action, int id);
    void Paint(QPainter& painter);
};

template <class Base>
class WndT : public Base, public WidgetWnd {
    static_assert(std::is_base_of_v<QWidget, Base>);

public:
    explicit WndT(QWidget* parent = nullptr) : Base(parent) {}

    // Triggering the action runs OnCommand(id).
    QAction* AddCommand(QAction* action, int id) { return AddCommandTo(this, action, id); }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        Base::resizeEvent(e);
        OnSize(SIZE_RESTORED, e->size().width(), e->size().height());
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

// For QAbstractScrollArea and the item views: the client is the viewport.
template <class Base>
class ScrollWndT : public Base, public WidgetWnd {
    static_assert(std::is_base_of_v<QAbstractScrollArea, Base>);

public:
    explicit ScrollWndT(QWidget* parent = nullptr) : Base(parent) {}

    QAction* AddCommand(QAction* action, int id) { return AddCommandTo(this, action, id); }

protected:
    bool viewportEvent(QEvent* e) override
    {
        const bool done = Base::viewportEvent(e);
        if (e->type() == QEvent::Resize) {
            const QSize size = static_cast<QResizeEvent*>(e)->size();
            OnSize(SIZE_RESTORED, size.width(), size.height());
        }
        return done;
    }
};

// The plain view of the window framework: a widget with a message map and OnDraw.
using View = WndT<QWidget>;

}  // namespace platform::ui
