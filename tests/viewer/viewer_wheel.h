#pragma once
// Turns the mouse wheel over a viewer, as the user does.

#include <QAbstractScrollArea>
#include <QApplication>
#include <QWheelEvent>

namespace twk_test {

// One notch down over the middle of the viewer's viewport; true when the viewer took the event.
inline bool WheelDown(QAbstractScrollArea& viewer, Qt::KeyboardModifiers modifiers)
{
    QWidget* port = viewer.viewport();
    const QPointF at(port->width() / 2.0, port->height() / 2.0);
    QWheelEvent event(at, port->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(port, &event);
    return event.isAccepted();
}

}  // namespace twk_test
