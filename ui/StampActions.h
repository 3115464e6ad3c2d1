// SPDX-License-Identifier: GPL-3.0-or-later
// What can be done with the selected stamp beyond moving it: copy it onto
// other pages, delete it; as shortcuts and as the stamp's context menu.
#pragma once

#include <QList>
#include <QObject>
#include <QPoint>

#include <functional>
#include <optional>

class QAction;
class QWidget;

namespace markwell {

class Workspace;

class StampActions : public QObject {
    Q_OBJECT
public:
    // The actions' shortcuts work anywhere in `window`'s window.
    StampActions(Workspace& workspace, QWidget* window);

    QAction* applyToAllPagesAction() const { return m_applyToAll; }
    QAction* applyToPagesAction() const { return m_applyToPages; }
    QAction* deleteAction() const { return m_delete; }

    // Asks for the pages to copy onto (zero-based); empty when cancelled.
    // Default: PageListDialog over the window. Tests answer themselves.
    std::function<std::optional<QList<qint64>>(qint64 pageCount)> askForPages;

    // Selects the stamp and offers the actions at `globalPos`.
    void showContextMenu(const QUuid& stampID, const QPoint& globalPos);

private:
    void updateEnabled();

    Workspace& m_workspace;
    QWidget* m_window;
    QAction* m_applyToAll;
    QAction* m_applyToPages;
    QAction* m_delete;
};

} // namespace markwell
