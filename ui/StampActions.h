// SPDX-License-Identifier: GPL-3.0-or-later
// What can be done with the selected stamp beyond moving it: copy it onto
// other pages, turn it, ink it (opacity, blend), delete it; as shortcuts
// and as the stamp's context menu.
#pragma once

#include <QList>
#include <QObject>
#include <QPoint>

#include <functional>
#include <optional>

class QAction;
class QMenu;
class QUuid;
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
    QAction* turnRightAction() const { return m_turnRight; }
    QAction* turnLeftAction() const { return m_turnLeft; }
    QAction* uprightAction() const { return m_upright; }
    // 15 degrees at a time, for a free angle without the mouse.
    QAction* tiltRightAction() const { return m_tiltRight; }
    QAction* tiltLeftAction() const { return m_tiltLeft; }
    QAction* multiplyAction() const { return m_multiply; }
    // "100 %", "75 %", "50 %", "25 %": checkable, the selected stamp's one checked.
    const QList<QAction*>& opacityActions() const { return m_opacity; }
    QAction* moreOpaqueAction() const { return m_moreOpaque; }
    QAction* lessOpaqueAction() const { return m_lessOpaque; }

    // Asks for the pages to copy onto (zero-based); empty when cancelled.
    // Default: PageListDialog over the window. Tests answer themselves.
    std::function<std::optional<QList<qint64>>(qint64 pageCount)> askForPages;

    // Selects the stamp and offers the actions at `globalPos`.
    void showContextMenu(const QUuid& stampID, const QPoint& globalPos);

private:
    void updateEnabled();
    // Check marks follow the selected stamp's look.
    void updateChecks();

    Workspace& m_workspace;
    QWidget* m_window;
    QAction* m_applyToAll;
    QAction* m_applyToPages;
    QAction* m_delete;
    QAction* m_turnRight;
    QAction* m_turnLeft;
    QAction* m_upright;
    QAction* m_tiltRight;
    QAction* m_tiltLeft;
    QAction* m_multiply;
    QList<QAction*> m_opacity;
    QAction* m_moreOpaque;
    QAction* m_lessOpaque;
};

// The library entry `presetID`'s look entries for its menu: "Aussehen des
// gewählten Stempels als Vorgabe merken" (with a placement selected on the
// page shown) and "Vorgabe zurücksetzen" naming the look remembered (with
// one).
void addPresetLookActions(QMenu& menu, Workspace& workspace, const QUuid& presetID);

} // namespace markwell
