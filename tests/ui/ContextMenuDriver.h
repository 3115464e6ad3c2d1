// SPDX-License-Identifier: GPL-3.0-or-later
// Choosing an entry of a widget's context menu as a user does, with the
// menu running its own event loop.
#pragma once

#include "common/TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace markwell::test {

// Asks `widget` for its context menu and, once the menu runs its own event
// loop, picks the entry `choice` with the keyboard. Returns the entries
// offered, disabled ones marked " (aus)"; empty when no menu opened.
inline QStringList chooseFromContextMenu(QWidget* widget, const QString& choice)
{
    QStringList offered;
    // Looks for the menu on every turn of the event loop, which goes on
    // inside the menu's own loop once it is open.
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        chooser.stop();
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            offered << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (aus)"));
            if (action->text() == choice)
                menu->setActiveAction(action);
        }
        QTest::keyClick(menu, Qt::Key_Return);
    });
    chooser.start(0);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), widget->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(widget, &event);
    // No menu by then: the chooser must not answer one that comes later.
    if (!QTest::qWaitFor([&] { return !chooser.isActive(); }, MARKWELL_TRY_TIMEOUT_MS))
        chooser.stop();
    return offered;
}

} // namespace markwell::test
