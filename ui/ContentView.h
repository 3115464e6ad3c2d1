// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's content: owns the workspace and lays out the toolbar,
// the sidebar, the document area and the export splash over all of them.
#pragma once

#include "model/Workspace.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QAction;
class QPushButton;
class QToolButton;
class QScrollArea;
class QStackedLayout;

namespace markwell {

class FieldForm;
class StatusLine;
class ExportSplashView;
class PageBar;
class PageOverview;
class PageThumbnailModel;
class PDFEditorView;
class QtFileDialogs;
class Sidebar;
class StampActions;
class Toolbar;

class ContentView : public QWidget {
    Q_OBJECT
public:
    // Small enough for a 1366 × 768 laptop and for 1600 × 1000 at scale
    // factor 2 (800 × 500 logical pixels, less the panel and the title bar);
    // the toolbar wraps and the sidebar scrolls to fit.
    static constexpr int minimumWidth = 760;
    static constexpr int minimumHeight = 420;
    static constexpr int sidebarColumnWidth = 330 + 2 * 16;

    // With real dialogs and the built-in splash settings.
    explicit ContentView(QWidget* parent = nullptr);
    // With the given dialogs (not owned) and settings, for tests.
    ContentView(FileDialogs* dialogs, WorkspaceSettings settings, QWidget* parent = nullptr);
    ~ContentView() override;

    Workspace& workspace() const { return *m_workspace; }

    // The parts, for tests and the screenshot driver.
    Toolbar* toolbar() const { return m_toolbar; }
    QPushButton* openButton() const;
    QPushButton* importButton() const;
    QPushButton* insertButton() const;
    QPushButton* deleteButton() const;
    QPushButton* saveButton() const;
    // Delete and Backspace: the delete button's action; Escape clears the
    // selection. Window-wide, enabled like the button they stand for.
    QAction* deleteAction() const { return m_deleteAction; }
    QAction* clearSelectionAction() const { return m_clearSelectionAction; }
    // Ctrl+W closes the document, Ctrl+Q the window and with it the
    // program; both ask first while placements are unsaved.
    QAction* closeDocumentAction() const { return m_closeDocumentAction; }
    QAction* quitAction() const { return m_quitAction; }
    // Undo and redo, with the platform's keys (Ctrl+Z; Ctrl+Shift+Z and
    // Ctrl+Y), anywhere in the window; enabled when there is a step.
    QAction* undoAction() const;
    QAction* redoAction() const;
    StampActions* stampActions() const { return m_stampActions; }
    // The text stamp fields asked before placing; hidden until needed.
    FieldForm* fieldForm() const { return m_fieldForm; }
    StatusLine* statusLabel() const;
    QScrollArea* sidebarColumn() const { return m_sidebarColumn; }
    Sidebar* sidebar() const { return m_sidebar; }
    QWidget* documentArea() const { return m_documentArea; }
    QWidget* emptyState() const { return m_emptyState; }
    // Null while no document was ever opened.
    PDFEditorView* editor() const { return m_editor; }
    // The page overview beside the editor and the page bar below it; null
    // while no document was ever opened. Ctrl+G goes to the page field.
    PageOverview* pageOverview() const { return m_pageOverview; }
    PageBar* pageBar() const { return m_pageBar; }
    PageThumbnailModel& pageThumbnails() const { return *m_thumbnails; }
    QAction* goToPageAction() const { return m_goToPageAction; }
    // Null while the splash is not shown (also while it fades out).
    ExportSplashView* exportSplash() const { return m_splash; }

    // Closing the window that holds this view asks first while placements
    // are unsaved: save (the usual export flow; the window closes once the
    // save succeeded), discard, or cancel. Off, it closes without asking,
    // as when the program is told to end by a signal.
    void setAsksBeforeClosing(bool asks) { m_asksBeforeClosing = asks; }

    // The title its window shows: the document's file name with Qt's
    // modified mark "[*]", or the program's name without a document.
    QString windowTitleText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // PDF and PNG files dropped anywhere on the window (the sidebar
    // included) go to the workspace; nothing is taken while the splash is
    // shown.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void build();
    QWidget* buildDocumentArea();
    // The page view when a document is open, else the empty area.
    QWidget* pageFocusTarget() const;
    void updateEnabledParts();
    void updateDocumentArea();
    void buildDocumentPane();
    void updatePageParts();
    void goToTypedPage(const QString& text);
    void updateSplash();
    void updateWindowTitle();

    std::unique_ptr<QtFileDialogs> m_ownDialogs;
    std::unique_ptr<Workspace> m_workspace;
    Toolbar* m_toolbar = nullptr;
    QAction* m_deleteAction = nullptr;
    QAction* m_clearSelectionAction = nullptr;
    QAction* m_closeDocumentAction = nullptr;
    QAction* m_quitAction = nullptr;
    QAction* m_goToPageAction = nullptr;
    StampActions* m_stampActions = nullptr;
    FieldForm* m_fieldForm = nullptr;
    QScrollArea* m_sidebarColumn = nullptr;
    Sidebar* m_sidebar = nullptr;
    QWidget* m_documentArea = nullptr;
    QStackedLayout* m_documentStack = nullptr;
    QWidget* m_emptyState = nullptr;
    PDFEditorView* m_editor = nullptr;
    QWidget* m_documentPane = nullptr; // overview, editor, page bar
    PageOverview* m_pageOverview = nullptr;
    PageBar* m_pageBar = nullptr;
    PageThumbnailModel* m_thumbnails = nullptr;
    ExportSplashView* m_splash = nullptr;
    QPointer<ExportSplashView> m_fadingSplash;
    QPointer<QWidget> m_window; // whose closing is watched
    bool m_asksBeforeClosing = true;
};

} // namespace markwell
