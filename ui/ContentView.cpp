// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's content: toolbar, sidebar, document area, splash.
#include "ui/ContentView.h"

#include "editor/PDFEditorView.h"
#include "platform/widgets/QtFileDialogs.h"
#include "ui/Appearance.h"
#include "ui/ElidedLabel.h"
#include "ui/ExportSplashView.h"
#include "ui/Sidebar.h"
#include "ui/StampActions.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace markwell {

namespace {

// The toolbar's backing: a light, slightly see-through tint of the window.
class ToolbarBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor tint = palette().color(QPalette::Base);
        tint.setAlphaF(0.55);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        painter.fillRect(rect(), tint);
    }
};

// The document area: black at 0.92 over the window's background.
class DocumentArea : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        painter.fillRect(rect(), blackAt(0.92));
    }
};

QFrame* separator(QFrame::Shape shape, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Plain);
    line->setLineWidth(1);
    if (shape == QFrame::HLine)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, blackAt(0.15));
    line->setPalette(palette);
    return line;
}

QLabel* coloredLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

ContentView::ContentView(QWidget* parent)
    : QWidget(parent)
    , m_ownDialogs(std::make_unique<QtFileDialogs>(this))
    , m_workspace(std::make_unique<Workspace>(m_ownDialogs.get()))
{
    build();
}

ContentView::ContentView(FileDialogs* dialogs, WorkspaceSettings settings, QWidget* parent)
    : QWidget(parent)
    , m_workspace(std::make_unique<Workspace>(dialogs, settings))
{
    build();
}

ContentView::~ContentView()
{
    // Nothing may reach this half-destroyed view while the workspace and its
    // library go; views that observe the workspace go before it does.
    m_workspace->stampLibrary().disconnect(this);
    m_workspace->disconnect(this);
    m_workspace->placements().disconnect(this);
    m_workspace->undoStack().disconnect(this);
    if (m_window)
        m_window->removeEventFilter(this);
    delete m_splash;
    delete m_fadingSplash;
    delete m_editor;
    delete m_sidebar;
}

void ContentView::build()
{
    QApplication::setWindowIcon(applicationIcon());
    setMinimumSize(minimumWidth, minimumHeight);
    setAcceptDrops(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildToolbar());
    column->addWidget(separator(QFrame::HLine, this));

    auto* lower = new QHBoxLayout;
    lower->setSpacing(0);
    lower->setContentsMargins(0, 0, 0, 0);

    m_sidebarColumn = new QScrollArea(this);
    m_sidebarColumn->setObjectName(QStringLiteral("sidebarColumn"));
    m_sidebarColumn->setFixedWidth(sidebarColumnWidth);
    m_sidebarColumn->setFrameShape(QFrame::NoFrame);
    m_sidebarColumn->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sidebarColumn->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_sidebarColumn->setWidgetResizable(true);
    // The sidebar sits on the control background: the colour behind lists
    // and text fields, the Base role.
    m_sidebarColumn->setBackgroundRole(QPalette::Base);
    m_sidebarColumn->viewport()->setBackgroundRole(QPalette::Base);
    auto* inner = new QWidget;
    inner->setBackgroundRole(QPalette::Base);
    inner->setAutoFillBackground(true);
    auto* innerLayout = new QVBoxLayout(inner);
    // The right margin is left to the scroll bar, which lies over it; the
    // sidebar itself keeps its 330 either way.
    innerLayout->setContentsMargins(16, 16, 0, 16);
    innerLayout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_sidebar = new Sidebar(*m_workspace, inner);
    innerLayout->addWidget(m_sidebar);
    m_sidebarColumn->setWidget(inner);
    lower->addWidget(m_sidebarColumn);

    lower->addWidget(separator(QFrame::VLine, this));
    lower->addWidget(buildDocumentArea(), 1);
    column->addLayout(lower, 1);

    Workspace* ws = m_workspace.get();
    StampLibrary* library = &ws->stampLibrary();
    connect(ws, &Workspace::statusTextChanged, this, [this] { m_statusLabel->setText(m_workspace->statusText()); });
    connect(ws, &Workspace::pdfDocumentChanged, this, &ContentView::updateToolbar);
    connect(&ws->placements(), &PlacementModel::selectedStampIDChanged, this, &ContentView::updateToolbar);
    connect(library, &StampLibrary::presetsChanged, this, &ContentView::updateToolbar);
    connect(library, &StampLibrary::selectedPresetIDChanged, this, &ContentView::updateToolbar);
    connect(ws, &Workspace::pdfDocumentChanged, this, &ContentView::updateDocumentArea);
    connect(ws, &Workspace::showExportSplashChanged, this, &ContentView::updateSplash);
    connect(ws, &Workspace::showExportSplashChanged, this, &ContentView::updateToolbar);
    connect(ws, &Workspace::pdfDocumentChanged, this, &ContentView::updateWindowTitle);
    connect(ws, &Workspace::unsavedChangesChanged, this, &ContentView::updateWindowTitle);

    // Keys that stand for a toolbar button or a plain operation of the
    // workspace, anywhere in the window.
    m_deleteAction = new QAction(QStringLiteral("Ausgewählten löschen"), this);
    m_deleteAction->setShortcuts({ QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace) });
    m_deleteAction->setShortcutContext(Qt::WindowShortcut);
    connect(m_deleteAction, &QAction::triggered, ws, &Workspace::deleteSelectedStamp);
    addAction(m_deleteAction);
    m_clearSelectionAction = new QAction(QStringLiteral("Auswahl aufheben"), this);
    m_clearSelectionAction->setShortcut(QKeySequence(Qt::Key_Escape));
    m_clearSelectionAction->setShortcutContext(Qt::WindowShortcut);
    connect(m_clearSelectionAction, &QAction::triggered, ws, [ws] { ws->setSelectedStampID(std::nullopt); });
    addAction(m_clearSelectionAction);

    m_statusLabel->setText(ws->statusText());
    updateToolbar();
    updateDocumentArea();
    updateSplash();
    updateWindowTitle();
}

QWidget* ContentView::buildToolbar()
{
    auto* bar = new ToolbarBar(this);
    m_toolbar = bar;
    bar->setObjectName(QStringLiteral("toolbar"));
    auto* row = new QHBoxLayout(bar);
    row->setSpacing(10);
    row->setContentsMargins(12, 12, 12, 12);
    const auto addButton = [&](const QString& text, const QString& tip, auto action) {
        auto* button = new QPushButton(text, bar);
        button->setToolTip(tip);
        connect(button, &QPushButton::clicked, m_workspace.get(), action);
        row->addWidget(button);
        return button;
    };
    m_openButton = addButton(
        QStringLiteral("PDF öffnen"), QStringLiteral("Eine PDF-Datei öffnen (Strg+O)"), &Workspace::openPDF);
    m_openButton->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    m_importButton = addButton(QStringLiteral("Stempel importieren"),
        QStringLiteral("Ein PNG-Bild in die Stempelbibliothek übernehmen (Strg+I)"), &Workspace::importStampToLibrary);
    m_importButton->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    m_insertButton = addButton(QStringLiteral("Stempel auf aktueller Seite"),
        QStringLiteral("Den aktiven Stempel mittig auf die angezeigte Seite setzen"),
        [this] { m_workspace->addStampToCurrentPage(m_workspace->stampLibrary().selectedPreset()); });
    m_deleteButton = addButton(QStringLiteral("Ausgewählten löschen"),
        QStringLiteral("Den ausgewählten Stempel löschen (Entf, Rücktaste)"), &Workspace::deleteSelectedStamp);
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
        step->setShortcutContext(Qt::WindowShortcut);
        step->setToolTip(tip);
        step->setEnabled(false);
        connect(step, &QAction::triggered, m_workspace.get(), action);
        addAction(step);
        auto* button = new QToolButton(bar);
        button->setDefaultAction(step);
        row->addWidget(button);
        return step;
    };
    m_undoAction = addStep(QStringLiteral("Rückgängig"), QStringLiteral("Rückgängig (Strg+Z)"), QKeySequence::Undo,
        { QKeySequence(Qt::CTRL | Qt::Key_Z) }, &Workspace::undo);
    m_redoAction = addStep(QStringLiteral("Wiederholen"), QStringLiteral("Wiederholen (Strg+Umschalt+Z, Strg+Y)"),
        QKeySequence::Redo, { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y) },
        &Workspace::redo);
    const QUndoStack& history = m_workspace->undoStack();
    connect(&history, &QUndoStack::canUndoChanged, this, &ContentView::updateToolbar);
    connect(&history, &QUndoStack::canRedoChanged, this, &ContentView::updateToolbar);
    m_stampActions = new StampActions(*m_workspace, this);

    // The status line takes all the room the buttons leave, its text kept
    // to the right edge.
    m_statusLabel = new ElidedLabel(bar);
    m_statusLabel->setObjectName(QStringLiteral("statusText"));
    m_statusLabel->setFont(uiFont(12));
    m_statusLabel->setColor(secondaryColor(palette()));
    m_statusLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    row->addWidget(m_statusLabel, 1);
    return bar;
}

QWidget* ContentView::buildDocumentArea()
{
    m_documentArea = new DocumentArea(this);
    m_documentArea->setObjectName(QStringLiteral("documentArea"));
    m_documentStack = new QStackedLayout(m_documentArea);

    // The area is always dark, so its texts take the dark appearance's
    // label colours whatever the window's theme is.
    m_emptyState = new QWidget(m_documentArea);
    m_emptyState->setObjectName(QStringLiteral("emptyState"));
    auto* column = new QVBoxLayout(m_emptyState);
    column->setSpacing(10);
    column->addStretch(1);
    const QColor primary = Qt::white;
    const QColor secondary = QColor::fromRgbF(1, 1, 1, 0.55);
    auto* symbol = new QLabel(m_emptyState);
    symbol->setObjectName(QStringLiteral("emptyStateSymbol"));
    const int side = QFontMetrics(uiFont(36)).height();
    symbol->setPixmap(symbolPixmap(QStringLiteral("doc.richtext"), side, primary, devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol);
    column->addWidget(
        coloredLabel(QStringLiteral("Keine PDF geladen"), uiFont(15, QFont::DemiBold), primary, m_emptyState));
    column->addWidget(
        coloredLabel(QStringLiteral("Links zuerst eine PDF und dann einen Stempel aus der Bibliothek wählen."), QFont(),
            secondary, m_emptyState));
    column->addStretch(1);
    m_documentStack->addWidget(m_emptyState);
    return m_documentArea;
}

void ContentView::updateToolbar()
{
    const Workspace& ws = *m_workspace;
    const bool hasDocument = ws.pdfDocument() != nullptr;
    m_insertButton->setEnabled(hasDocument && ws.stampLibrary().selectedPreset().has_value());
    m_deleteButton->setEnabled(ws.selectedStampID().has_value());
    m_saveButton->setEnabled(hasDocument);
    // Under the splash nothing may start: no button (it covers them, but a
    // focused one still takes Space), no shortcut, no key on the canvas.
    const bool open = !ws.showExportSplash();
    m_toolbar->setEnabled(open);
    m_sidebarColumn->setEnabled(open);
    m_documentArea->setEnabled(open);
    m_undoAction->setEnabled(open && ws.undoStack().canUndo());
    m_redoAction->setEnabled(open && ws.undoStack().canRedo());
    if (m_deleteAction) {
        m_deleteAction->setEnabled(open && m_deleteButton->isEnabled());
        m_clearSelectionAction->setEnabled(open && hasDocument);
    }
}

QString ContentView::windowTitleText() const
{
    const QString& name = m_workspace->documentFileName();
    if (name.isEmpty())
        return QStringLiteral("Markwell");
    // A file name may hold "[*]" itself; doubled it shows as written.
    QString shown = name;
    shown.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    return shown + QStringLiteral("[*] – Markwell");
}

void ContentView::updateWindowTitle()
{
    QWidget* top = window();
    if (m_window != top) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = top;
        top->installEventFilter(this);
    }
    top->setWindowTitle(windowTitleText());
    top->setWindowModified(m_workspace->hasUnsavedChanges());
}

bool ContentView::event(QEvent* event)
{
    // The title belongs to whichever window holds this view.
    if (event->type() == QEvent::ParentChange)
        updateWindowTitle();
    return QWidget::event(event);
}

bool ContentView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window || event->type() != QEvent::Close || !m_asksBeforeClosing)
        return QWidget::eventFilter(watched, event);
    // After a save the user chose, the window is closed again; by then
    // nothing is unsaved and this lets it go without a question.
    const QPointer<QWidget> window = m_window;
    if (m_workspace->settleUnsavedWork([window] {
            if (window)
                window->close();
        }))
        return QWidget::eventFilter(watched, event);
    event->ignore();
    return true;
}

void ContentView::dragEnterEvent(QDragEnterEvent* event)
{
    // Everything is taken while the splash is not shown, so that what cannot
    // be used gets a status text when it is dropped.
    if (m_workspace->showExportSplash())
        event->ignore();
    else
        event->acceptProposedAction();
}

void ContentView::dragMoveEvent(QDragMoveEvent* event)
{
    if (m_workspace->showExportSplash())
        event->ignore();
    else
        event->acceptProposedAction();
}

void ContentView::dropEvent(QDropEvent* event)
{
    if (m_workspace->showExportSplash()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    const QList<QUrl> urls = event->mimeData()->urls();
    // Opening may ask a modal question; the drag source must not wait for it.
    QMetaObject::invokeMethod(
        m_workspace.get(), [ws = m_workspace.get(), urls] { ws->openDroppedFiles(urls); }, Qt::QueuedConnection);
}

void ContentView::updateDocumentArea()
{
    const bool hasDocument = m_workspace->pdfDocument() != nullptr;
    if (hasDocument && !m_editor) {
        m_editor = new PDFEditorView(*m_workspace, m_documentArea);
        m_editor->setObjectName(QStringLiteral("editor"));
        connect(m_editor, &PDFEditorView::stampContextMenuRequested, m_stampActions, &StampActions::showContextMenu);
        m_documentStack->addWidget(m_editor);
    }
    m_documentStack->setCurrentWidget(hasDocument ? static_cast<QWidget*>(m_editor) : m_emptyState);
}

void ContentView::updateSplash()
{
    const bool shown = m_workspace->showExportSplash();
    if (shown && !m_splash) {
        // A splash still fading out from an earlier run goes at once.
        delete m_fadingSplash;
        m_splash = new ExportSplashView(m_workspace->exportSplashDuration(), this);
        m_splash->setObjectName(QStringLiteral("exportSplash"));
        m_splash->setGeometry(rect());
        m_splash->fadeIn();
    } else if (!shown && m_splash) {
        m_fadingSplash = m_splash;
        m_splash = nullptr;
        QPointer<ExportSplashView> fading = m_fadingSplash;
        fading->fadeOut([fading] {
            if (fading)
                fading->deleteLater();
        });
    }
}

void ContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_splash)
        m_splash->setGeometry(rect());
    if (m_fadingSplash)
        m_fadingSplash->setGeometry(rect());
}

} // namespace markwell
