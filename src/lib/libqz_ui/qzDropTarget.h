#pragma once
// Hands the drag events of a widget to its own handlers: install a qzMfcDropTarget<T> on a widget
// of class T (a QObject class with OnDragEnter, OnDragMove, OnDrop and OnDragLeave taking the Qt
// event and returning whether they handled it). Events of widgets that are no T take their
// default course.

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QObject>
#include <QWidget>

namespace libqz {

template <class T>
class qzMfcDropTarget : public QObject {
public:
    explicit qzMfcDropTarget(QObject* parent = nullptr) : QObject(parent) {}

    // Accepts drops on the widget and watches its drag events.
    bool Register(QWidget* widget)
    {
        if (!widget) return false;
        widget->setAcceptDrops(true);
        widget->installEventFilter(this);
        return true;
    }
    void Revoke(QWidget* widget)
    {
        if (widget) widget->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        T* target = qobject_cast<T*>(watched);
        if (!target) return QObject::eventFilter(watched, event);
        switch (event->type()) {
        case QEvent::DragEnter: return target->OnDragEnter(static_cast<QDragEnterEvent*>(event));
        case QEvent::DragMove: return target->OnDragMove(static_cast<QDragMoveEvent*>(event));
        case QEvent::Drop: return target->OnDrop(static_cast<QDropEvent*>(event));
        case QEvent::DragLeave: return target->OnDragLeave(static_cast<QDragLeaveEvent*>(event));
        default: return QObject::eventFilter(watched, event);
        }
    }
};

}  // namespace libqz
