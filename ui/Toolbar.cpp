// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Toolbar.h"

#include "model/DocumentActions.h"
#include "model/Workspace.h"
#include "ui/Appearance.h"
#include "ui/StatusLine.h"
#include "ui/ToolbarLayout.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

namespace markwell {

Toolbar::Toolbar(Workspace& workspace, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
{
    setObjectName(QStringLiteral("toolbar"));
    auto* row = new ToolbarLayout(this);
    row->setSpacing(10);
    row->setContentsMargins(12, 12, 12, 12);
    Workspace* ws = &workspace;
    // A document action as the workspace hands it out at the moment of the
    // click: none while the splash is shown.
    const auto onDocument = [ws](void (DocumentActions::*action)()) {
        // The document is looked up on each click, not when the button is made, so a button keeps
        // working as documents come and go.
        return [ws, action] {
            if (DocumentActions* document = ws->document())
                (document->*action)();
        };
    };
    const auto addButton = [&](const QString& text, const QString& tip, auto action) {
        auto* button = new QPushButton(text, this);
        button->setToolTip(tip);
        // A click leaves the focus on the page, so its keys (Space above
        // all) never press the button again.
        button->setFocusPolicy(Qt::TabFocus);
        // `action` can be a Workspace member function or a callable; the workspace is the receiver
        // or context either way.
        connect(button, &QPushButton::clicked, ws, action);
        row->addWidget(button);
        return button;
    };
    m_openButton = addButton(QStringLiteral("PDF öffnen"), QStringLiteral("Eine PDF-Datei öffnen (Strg+O)"),
        onDocument(&DocumentActions::openPDF));
    m_openButton->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    m_recentButton = new QToolButton(this);
    m_recentButton->setObjectName(QStringLiteral("recentDocuments"));
    m_recentButton->setArrowType(Qt::DownArrow);
    m_recentButton->setToolTip(QStringLiteral("Zuletzt geöffnete PDF-Dateien"));
    m_recentButton->setAccessibleName(QStringLiteral("Zuletzt geöffnet"));
    m_recentButton->setPopupMode(QToolButton::InstantPopup);
    // The menu indicator is hidden, leaving the down arrow as the only sign.
    m_recentButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }")); // the arrow says it
    m_recentMenu = new QMenu(m_recentButton);
    m_recentButton->setMenu(m_recentMenu);
    // Read when it opens: a file deleted meanwhile is not offered.
    connect(m_recentMenu, &QMenu::aboutToShow, this, &Toolbar::fillRecentMenu);
    row->addWidget(m_recentButton); // right after the open button, whose menu it is
    m_importButton = addButton(QStringLiteral("Stempel importieren"),
        QStringLiteral("Ein PNG-Bild in die Stempelbibliothek übernehmen (Strg+I)"), [ws] {
            if (LibraryActions* library = ws->library())
                library->importStampToLibrary();
        });
    m_importButton->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    m_insertButton = addButton(QStringLiteral("Stempel auf aktueller Seite"),
        QStringLiteral("Den aktiven Stempel mittig auf die angezeigte Seite setzen"), [ws] {
            if (DocumentActions* document = ws->document())
                document->addStampToCurrentPage(ws->stampLibrary().selectedPreset());
        });
    m_deleteButton = addButton(QStringLiteral("Ausgewählten löschen"),
        QStringLiteral("Den ausgewählten Stempel löschen (Entf, Rücktaste)"),
        onDocument(&DocumentActions::deleteSelectedStamp));
    m_saveButton = addButton(QStringLiteral("Als neue PDF speichern"),
        QStringLiteral("Eine gestempelte Kopie als neue PDF speichern (Strg+S)"), &Workspace::beginExportFlow);
    m_saveButton->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));

    // The platform's keys plus the three every Linux user knows.
    const auto addStep = [&](const QString& text, const QString& tip, QKeySequence::StandardKey standard,
                             QList<QKeySequence> keys, auto action) {
        auto* step = new QAction(text, this);
        for (const QKeySequence& key : QKeySequence::keyBindings(standard)) {
            if (!keys.contains(key))
                keys.append(key);
        }
        step->setShortcuts(keys);
        // Window-wide, so Ctrl+Z works while the focus is on the page, not only on the toolbar.
        step->setShortcutContext(Qt::WindowShortcut);
        step->setToolTip(tip);
        // Starts off; updateEnabled() at the end of the constructor sets the real state.
        step->setEnabled(false);
        connect(step, &QAction::triggered, ws, action);
        addAction(step);
        auto* button = new QToolButton(this);
        button->setFocusPolicy(Qt::TabFocus);
        button->setDefaultAction(step);
        row->addWidget(button);
        return step;
    };
    m_undoAction = addStep(QStringLiteral("Rückgängig"), QStringLiteral("Rückgängig (Strg+Z)"), QKeySequence::Undo,
        { QKeySequence(Qt::CTRL | Qt::Key_Z) }, onDocument(&DocumentActions::undo));
    m_redoAction = addStep(QStringLiteral("Wiederholen"), QStringLiteral("Wiederholen (Strg+Umschalt+Z, Strg+Y)"),
        QKeySequence::Redo, { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y) },
        onDocument(&DocumentActions::redo));

    // The status line takes all the room the buttons leave, its text kept
    // to the right edge.
    m_statusLabel = new StatusLine(this);
    m_statusLabel->setObjectName(QStringLiteral("statusText"));
    m_statusLabel->setFont(uiFont(12));
    m_statusLabel->setColor(secondaryColor(palette()));
    StatusLine* status = m_statusLabel;
    // The layout asks for the number of lines at a given width and for one line's height to decide
    // how tall the status row must be.
    row->setStatusWidget(
        status, [status](int width) { return status->lineCount(width); }, [status] { return status->lineHeight(); });

    StampLibrary* library = &ws->stampLibrary();
    connect(ws, &Workspace::statusTextChanged, this, [this] {
        m_statusLabel->setText(m_workspace.statusText());
        // Another text may need another number of lines, or its own row.
        updateGeometry();
    });
    connect(ws, &Workspace::pdfDocumentChanged, this, &Toolbar::updateEnabled);
    connect(ws, &Workspace::showExportSplashChanged, this, &Toolbar::updateEnabled);
    connect(&ws->placements(), &PlacementModel::selectedStampIDChanged, this, &Toolbar::updateEnabled);
    connect(library, &StampLibrary::presetsChanged, this, &Toolbar::updateEnabled);
    connect(library, &StampLibrary::selectedPresetIDChanged, this, &Toolbar::updateEnabled);
    connect(&ws->undoStack(), &QUndoStack::canUndoChanged, this, &Toolbar::updateEnabled);
    connect(&ws->undoStack(), &QUndoStack::canRedoChanged, this, &Toolbar::updateEnabled);
    // Signals only report later changes, so the current text and enabled state are taken once
    // here.
    m_statusLabel->setText(ws->statusText());
    updateEnabled();
}

void Toolbar::fillRecentMenu()
{
    m_recentMenu->clear();
    const QStringList paths = m_workspace.recentDocuments().paths();
    // An empty list shows one disabled entry instead of an empty menu.
    if (paths.isEmpty())
        m_recentMenu->addAction(QStringLiteral("Noch keine PDF-Dateien geöffnet"))->setEnabled(false);
    Workspace* ws = &m_workspace;
    for (const QString& path : paths) {
        QAction* action = m_recentMenu->addAction(QFileInfo(path).fileName());
        action->setToolTip(QDir::toNativeSeparators(path));
        action->setStatusTip(QDir::toNativeSeparators(path));
        // After the menu has closed: opening may ask about unsaved work.
        connect(
            action, &QAction::triggered, ws,
            [ws, path] {
                if (DocumentActions* document = ws->document())
                    document->openRecentDocument(path);
            },
            Qt::QueuedConnection);
    }
    m_recentMenu->setToolTipsVisible(true);
}

void Toolbar::updateEnabled()
{
    const Workspace& ws = m_workspace;
    const bool hasDocument = ws.pdfDocument() != nullptr;
    // Inserting needs both an open document and an active stamp in the library; deleting needs a
    // selected stamp on the page.
    m_insertButton->setEnabled(hasDocument && ws.stampLibrary().selectedPreset().has_value());
    m_deleteButton->setEnabled(ws.selectedStampID().has_value());
    m_saveButton->setEnabled(hasDocument);
    // Under the splash nothing may start: no button (the splash covers
    // them, but a focused one still takes Space), no shortcut.
    const bool open = !ws.showExportSplash();
    // Disabling the toolbar disables every button in it at once.
    setEnabled(open);
    // Undo and redo are set explicitly, as their shortcuts must be off under the splash as well.
    m_undoAction->setEnabled(open && ws.undoStack().canUndo());
    m_redoAction->setEnabled(open && ws.undoStack().canRedo());
}

// A light, slightly see-through tint of the window.
void Toolbar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor tint = palette().color(QPalette::Base);
    tint.setAlphaF(0.55);
    // The window colour first, then Base at 55 % opacity over it, so the result is an opaque mix
    // of the two.
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.fillRect(rect(), tint);
}

} // namespace markwell
