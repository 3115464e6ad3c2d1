// SPDX-License-Identifier: GPL-3.0-or-later
// Ties the editor canvas to the workspace: the host's reports become queued
// calls of workspace operations; the host follows the workspace's model.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QUuid>
#include <QWidget>

namespace markwell {

class EditorHostView;
class Workspace;

// The editor as the window's document area: holds an EditorHostView filling
// it. The workspace stays the only owner of the placements, the selection
// and the current page index; the host reads them from its placement model
// and follows that model's signals, one view per changed placement.
//
// Calls from the canvas are queued on the UI thread's event loop, never
// made while an event or an update is being handled, and run in the order
// they were reported. Document and page reach the host coalesced to one
// push per event loop turn, after the workspace has finished changing, so
// the host never sees a half-done action (for example a new document with
// the old page).
class PDFEditorView : public QWidget {
    Q_OBJECT
public:
    // `workspace` must outlive this view's use of it; calls queued for a
    // workspace that is gone are dropped. The first push happens here.
    explicit PDFEditorView(Workspace& workspace, QWidget* parent = nullptr);
    ~PDFEditorView() override;

    EditorHostView* hostView() const { return m_host; }

    // Hands the host the workspace's document, then its current page index.
    void updateHost();

signals:
    // The user asked for a placement's context menu; sent after the event
    // that asked, so whatever the menu does cannot pull the stamp's view
    // away under its own event handler.
    void stampContextMenuRequested(const QUuid& id, const QPoint& globalPos);

private:
    void scheduleUpdate();

    QPointer<Workspace> m_workspace;
    EditorHostView* m_host;
    bool m_updatePending = false;
    quint64 m_pageChanges = 0; // the workspace's page changes seen so far
};

} // namespace markwell
