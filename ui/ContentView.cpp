// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's content: toolbar, sidebar, document area, splash; the
// window's title, its closing and files dropped on it.
#include "ui/ContentView.h"

#include "document/PageList.h"
#include "editor/EditorHostView.h"
#include "editor/PDFEditorView.h"
#include "model/DocumentActions.h"
#include "platform/PdfRenderer.h"
#include "ui/Appearance.h"
#include "ui/ExportSplashView.h"
#include "ui/PageOverview.h"
#include "ui/PageThumbnailModel.h"
#include "ui/Sidebar.h"
#include "ui/StampActions.h"
#include "ui/StatusLine.h"
#include "ui/Toolbar.h"
#include "view/PdfPageView.h"
#include "view/QtFileDialogs.h"

#include "ui/FieldForm.h"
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
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace markwell {

namespace {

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
    delete m_documentPane; // the editor, the page overview and the page bar
    delete m_thumbnails;
    delete m_sidebar;
    delete m_toolbar;
}

QPushButton* ContentView::openButton() const
{
    return m_toolbar->openButton();
}

QPushButton* ContentView::importButton() const
{
    return m_toolbar->importButton();
}

QPushButton* ContentView::insertButton() const
{
    return m_toolbar->insertButton();
}

QPushButton* ContentView::deleteButton() const
{
    return m_toolbar->deleteButton();
}

QPushButton* ContentView::saveButton() const
{
    return m_toolbar->saveButton();
}

QAction* ContentView::undoAction() const
{
    return m_toolbar->undoAction();
}

QAction* ContentView::redoAction() const
{
    return m_toolbar->redoAction();
}

StatusLine* ContentView::statusLabel() const
{
    return m_toolbar->statusLabel();
}

void ContentView::build()
{
    QApplication::setWindowIcon(applicationIcon());
    setMinimumSize(minimumWidth, minimumHeight);
    setAcceptDrops(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_toolbar = new Toolbar(*m_workspace, this);
    column->addWidget(m_toolbar);
    column->addWidget(separator(QFrame::HLine, this));
    m_fieldForm = new FieldForm(*m_workspace, this);
    column->addWidget(m_fieldForm);
    connect(m_workspace.get(), &Workspace::textStampFieldsRequested, m_fieldForm, &FieldForm::ask);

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
    m_thumbnails = new PageThumbnailModel(ws->placements(), this);
    m_stampActions = new StampActions(*ws, this);
    connect(ws, &Workspace::pdfDocumentChanged, this, &ContentView::updateEnabledParts);
    connect(&ws->placements(), &PlacementModel::selectedStampIDChanged, this, &ContentView::updateEnabledParts);
    connect(ws, &Workspace::pdfDocumentChanged, this, &ContentView::updateDocumentArea);
    connect(ws, &Workspace::showExportSplashChanged, this, &ContentView::updateSplash);
    connect(ws, &Workspace::showExportSplashChanged, this, &ContentView::updateEnabledParts);
    connect(ws, &Workspace::pdfDocumentChanged, this, &ContentView::updateWindowTitle);
    connect(ws, &Workspace::unsavedChangesChanged, this, &ContentView::updateWindowTitle);

    // Keys that stand for a toolbar button or a plain operation of the
    // workspace, anywhere in the window.
    m_deleteAction = new QAction(QStringLiteral("Ausgewählten löschen"), this);
    m_deleteAction->setShortcuts({ QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace) });
    m_deleteAction->setShortcutContext(Qt::WindowShortcut);
    connect(m_deleteAction, &QAction::triggered, ws, [ws] {
        if (DocumentActions* document = ws->document())
            document->deleteSelectedStamp();
    });
    addAction(m_deleteAction);
    m_clearSelectionAction = new QAction(QStringLiteral("Auswahl aufheben"), this);
    m_clearSelectionAction->setShortcut(QKeySequence(Qt::Key_Escape));
    m_clearSelectionAction->setShortcutContext(Qt::WindowShortcut);
    connect(m_clearSelectionAction, &QAction::triggered, ws, [ws] { ws->setSelectedStampID(std::nullopt); });
    addAction(m_clearSelectionAction);
    const auto withStandardKeys = [](QList<QKeySequence> keys, QKeySequence::StandardKey standard) {
        for (const QKeySequence& key : QKeySequence::keyBindings(standard)) {
            if (!keys.contains(key))
                keys.append(key);
        }
        return keys;
    };
    m_closeDocumentAction = new QAction(QStringLiteral("PDF schließen"), this);
    m_closeDocumentAction->setShortcuts(withStandardKeys({ QKeySequence(Qt::CTRL | Qt::Key_W) }, QKeySequence::Close));
    m_closeDocumentAction->setShortcutContext(Qt::WindowShortcut);
    connect(m_closeDocumentAction, &QAction::triggered, ws, [ws] {
        if (DocumentActions* document = ws->document())
            document->closeDocument();
    });
    addAction(m_closeDocumentAction);
    m_quitAction = new QAction(QStringLiteral("Beenden"), this);
    m_quitAction->setShortcuts(withStandardKeys({ QKeySequence(Qt::CTRL | Qt::Key_Q) }, QKeySequence::Quit));
    m_quitAction->setShortcutContext(Qt::WindowShortcut);
    // Through the window's closing, which asks about unsaved placements.
    connect(m_quitAction, &QAction::triggered, this, [this] { window()->close(); });
    addAction(m_quitAction);
    m_goToPageAction = new QAction(QStringLiteral("Gehe zu Seite"), this);
    m_goToPageAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    m_goToPageAction->setShortcutContext(Qt::WindowShortcut);
    connect(m_goToPageAction, &QAction::triggered, this, [this] {
        if (m_pageBar)
            m_pageBar->focusPageField();
    });
    addAction(m_goToPageAction);
    connect(&ws->placements(), &PlacementModel::currentPageIndexChanged, this, &ContentView::updatePageParts);

    updateEnabledParts();
    updateDocumentArea();
    updateSplash();
    updateWindowTitle();
}

QWidget* ContentView::buildDocumentArea()
{
    m_documentArea = new DocumentArea(this);
    m_documentArea->setObjectName(QStringLiteral("documentArea"));
    // Without a document the area itself holds the focus, from the start
    // on, so no button takes the page's keys.
    m_documentArea->setFocusPolicy(Qt::StrongFocus);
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
    column->addWidget(textLabel(QStringLiteral("Keine PDF geladen"), uiFont(15, QFont::DemiBold), primary, m_emptyState,
        false, Qt::AlignCenter));
    column->addWidget(
        textLabel(QStringLiteral("Links zuerst eine PDF und dann einen Stempel aus der Bibliothek wählen."), QFont(),
            secondary, m_emptyState, false, Qt::AlignCenter));
    column->addStretch(1);
    m_documentStack->addWidget(m_emptyState);
    return m_documentArea;
}

void ContentView::updateEnabledParts()
{
    const Workspace& ws = *m_workspace;
    // Under the splash nothing may start: no shortcut, no key on the canvas,
    // no click in the sidebar.
    const bool open = !ws.showExportSplash();
    m_sidebarColumn->setEnabled(open);
    m_documentArea->setEnabled(open);
    m_deleteAction->setEnabled(open && ws.selectedStampID().has_value());
    m_clearSelectionAction->setEnabled(open && ws.pdfDocument() != nullptr);
    m_closeDocumentAction->setEnabled(open && ws.pdfDocument() != nullptr);
    m_goToPageAction->setEnabled(open && ws.pdfDocument() != nullptr);
    m_quitAction->setEnabled(open);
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
    DocumentActions* document = m_workspace->document();
    if (document && document->settleUnsavedWork([window] {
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
        m_workspace.get(),
        [ws = m_workspace.get(), urls] {
            if (DocumentActions* document = ws->document())
                document->openDroppedFiles(urls);
        },
        Qt::QueuedConnection);
}

void ContentView::updateDocumentArea()
{
    const bool hasDocument = m_workspace->pdfDocument() != nullptr;
    if (hasDocument && !m_editor)
        buildDocumentPane();
    m_thumbnails->setDocument(m_workspace->pdfDocument());
    m_documentStack->setCurrentWidget(hasDocument ? m_documentPane : m_emptyState);
    // The area's focus is the page's while there is one; a document that
    // opens (or closes) takes the keys, wherever they were.
    m_documentArea->setFocusProxy(hasDocument ? m_editor->hostView()->pdfView() : nullptr);
    pageFocusTarget()->setFocus(Qt::OtherFocusReason);
    updatePageParts();
}

// The editor with the page overview on its left and the page bar below.
void ContentView::buildDocumentPane()
{
    m_documentPane = new QWidget(m_documentArea);
    m_documentPane->setObjectName(QStringLiteral("documentPane"));
    auto* column = new QVBoxLayout(m_documentPane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_pageOverview = new PageOverview(*m_thumbnails, m_documentPane);
    row->addWidget(m_pageOverview);
    m_editor = new PDFEditorView(*m_workspace, m_documentPane);
    m_editor->setObjectName(QStringLiteral("editor"));
    row->addWidget(m_editor, 1);
    column->addLayout(row, 1);
    m_pageBar = new PageBar(m_documentPane);
    column->addWidget(m_pageBar);
    m_documentStack->addWidget(m_documentPane);

    connect(m_editor, &PDFEditorView::stampContextMenuRequested, m_stampActions, &StampActions::showContextMenu);
    Workspace* ws = m_workspace.get();
    connect(m_pageOverview, &PageOverview::pageChosen, ws, &Workspace::setCurrentPageIndex);
    connect(m_pageBar->overviewButton(), &QToolButton::toggled, m_pageOverview, &QWidget::setVisible);
    connect(m_pageBar, &PageBar::pageNumberEntered, this, &ContentView::goToTypedPage);
    connect(m_pageBar, &PageBar::typingDone, this, [this] { pageFocusTarget()->setFocus(Qt::OtherFocusReason); });
    // Thumbnails wait until the page itself is on screen (or cannot be), so
    // they never slow the first page of a document.
    const PdfPageView* page = m_editor->hostView()->pdfView();
    connect(page, &PdfPageView::pagePainted, this, [this, page](qint64 index, bool sharp) {
        if (m_thumbnails->isRenderingHeld() && (sharp || page->renderer().failure(index)))
            m_thumbnails->setRenderingHeld(false);
    });
}

void ContentView::updatePageParts()
{
    if (!m_pageBar)
        return;
    const Workspace& ws = *m_workspace;
    const qint64 count = ws.pdfDocument() ? ws.pdfDocument()->pageCount() : 0;
    const qint64 index = count > 0 ? ws.currentPageIndex() : -1;
    m_pageBar->setPage(index, count);
    m_pageOverview->setCurrentPage(index);
}

void ContentView::goToTypedPage(const QString& text)
{
    const std::shared_ptr<PdfDocument>& document = m_workspace->pdfDocument();
    if (!document)
        return;
    const Result<qint64> page = parsePageNumber(text, document->pageCount());
    if (!page) {
        m_workspace->setStatusText(page.error().description());
        return;
    }
    m_workspace->setCurrentPageIndex(page.value());
}

QWidget* ContentView::pageFocusTarget() const
{
    if (m_editor && m_workspace->pdfDocument())
        return m_editor->hostView()->pdfView();
    return m_documentArea;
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
