// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's content: owns the workspace and lays out its controls.
#pragma once

#include "ui/Workspace.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace markwell {

class QtFileDialogs;

class ContentView : public QWidget {
    Q_OBJECT
public:
    // With real dialogs and the built-in splash settings.
    explicit ContentView(QWidget* parent = nullptr);
    // With the given dialogs (not owned) and settings, for tests.
    ContentView(FileDialogs* dialogs, WorkspaceSettings settings, QWidget* parent = nullptr);
    ~ContentView() override;

    Workspace& workspace() const { return *m_workspace; }

private:
    void build();
    void refresh();

    std::unique_ptr<QtFileDialogs> m_ownDialogs;
    std::unique_ptr<Workspace> m_workspace;
    QPushButton* m_openButton = nullptr;
    QPushButton* m_importButton = nullptr;
    QPushButton* m_insertButton = nullptr;
    QPushButton* m_deleteButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QLabel* m_statusLabel = nullptr;
    QLabel* m_documentLabel = nullptr;
};

} // namespace markwell
