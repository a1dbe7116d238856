#pragma once
// Turns the mouse wheel over a viewer, as the user does.

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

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

// For a viewer at the top of content taller than its window: the wheel with Ctrl or Shift is left
// to the windows around it and scrolls nothing; the plain wheel is taken and scrolls down.
inline void ExpectPlainWheelScrollsAndCtrlOrShiftWheelPassesOn(QAbstractScrollArea& viewer)
{
    const QScrollBar* bar = viewer.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the content must be taller than the window";
    ASSERT_EQ(bar->value(), 0);
    for (const Qt::KeyboardModifier m : {Qt::ControlModifier, Qt::ShiftModifier}) {
        SCOPED_TRACE(m == Qt::ControlModifier ? "Ctrl" : "Shift");
        EXPECT_FALSE(WheelDown(viewer, m));
        EXPECT_EQ(bar->value(), 0);
    }
    EXPECT_TRUE(WheelDown(viewer, Qt::NoModifier));
    EXPECT_GT(bar->value(), 0);
}

}  // namespace twk_test
