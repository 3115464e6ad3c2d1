// SPDX-License-Identifier: GPL-3.0-or-later
// The row above the document: the workspace's actions as buttons, undo and
// redo with their keys, and the status line taking the room that is left.
// On a narrow window the buttons go on in a second row, and a message too
// long for the room beside them gets a row of its own: it is never cut.
#pragma once

#include <QWidget>

class QAction;
class QMenu;
class QPushButton;
class QToolButton;

namespace markwell {

class StatusLine;
class Workspace;

class Toolbar : public QWidget {
    Q_OBJECT
public:
    // Buttons and actions call `workspace`, which must outlive the toolbar.
    explicit Toolbar(Workspace& workspace, QWidget* parent = nullptr);

    QPushButton* openButton() const { return m_openButton; }
    // Beside the open button: a menu of the PDF files opened last.
    QToolButton* recentButton() const { return m_recentButton; }
    QMenu* recentMenu() const { return m_recentMenu; }
    QPushButton* importButton() const { return m_importButton; }
    QPushButton* insertButton() const { return m_insertButton; }
    QPushButton* deleteButton() const { return m_deleteButton; }
    QPushButton* saveButton() const { return m_saveButton; }
    // Anywhere in the window, with the platform's keys; enabled when there
    // is a step and the splash is not shown.
    QAction* undoAction() const { return m_undoAction; }
    QAction* redoAction() const { return m_redoAction; }
    StatusLine* statusLabel() const { return m_statusLabel; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateEnabled();
    void fillRecentMenu();

    Workspace& m_workspace;
    QPushButton* m_openButton = nullptr;
    QToolButton* m_recentButton = nullptr;
    QMenu* m_recentMenu = nullptr;
    QPushButton* m_importButton = nullptr;
    QPushButton* m_insertButton = nullptr;
    QPushButton* m_deleteButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QAction* m_undoAction = nullptr;
    QAction* m_redoAction = nullptr;
    StatusLine* m_statusLabel = nullptr;
};

} // namespace markwell
