// SPDX-License-Identifier: GPL-3.0-or-later
// Mouse input for stamp views in y-up parent coordinates, as a user gives it:
// a press, drag steps with the left button held, a release.
#pragma once

#include "editor/InteractiveStampView.h"
#include "editor/StampGeometry.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

namespace markwell::test {

// `view`'s local (y-down) position of a point given in its parent's y-up
// coordinates, at the view's current position.
inline QPointF localPos(const QWidget* view, const QPointF& parentUp)
{
    return flipY(parentUp, view->parentWidget()->height()) - QPointF(view->pos());
}

inline void sendMouse(
    QWidget* view, QEvent::Type type, const QPointF& parentUp, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    const QPointF local = localPos(view, parentUp);
    QMouseEvent event(type, local, view->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
}

inline void press(QWidget* view, const QPointF& parentUp)
{
    sendMouse(view, QEvent::MouseButtonPress, parentUp, Qt::LeftButton, Qt::LeftButton);
}

inline void dragTo(QWidget* view, const QPointF& parentUp)
{
    sendMouse(view, QEvent::MouseMove, parentUp, Qt::NoButton, Qt::LeftButton);
}

inline void release(QWidget* view, const QPointF& parentUp)
{
    sendMouse(view, QEvent::MouseButtonRelease, parentUp, Qt::LeftButton, Qt::NoButton);
}

inline void hover(QWidget* view, const QPointF& parentUp)
{
    sendMouse(view, QEvent::MouseMove, parentUp, Qt::NoButton, Qt::NoButton);
}

} // namespace markwell::test
