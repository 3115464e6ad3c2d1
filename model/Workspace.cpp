// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's state and actions, and the history of placement steps.
#include "model/Workspace.h"

#include "document/PDFExporter.h"
#include "document/StampAnchoring.h"
#include "document/StampRequest.h"
#include "model/DocumentActions.h"
#include "model/LibraryCommands.h"
#include "model/PlacementCommands.h"
#include "model/StampCopies.h"
#include "model/StatusTexts.h"

#include <QCursor>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace markwell {

namespace {

Error placementError()
{
    return Error(ErrorKind::stampNotPrepared);
}

} // namespace

const QString Workspace::initialStatusText = statusMessage(StatusText::initial);

// Members are built in header order: the library exists before the looks and text stamps that take
// a reference to it. The save flow's callbacks capture `this` and read members only when they are
// called.
Workspace::Workspace(FileDialogs* dialogs, WorkspaceSettings settings, QObject* parent)
    : QObject(parent)
    , m_dialogs(dialogs)
    , m_stampLibrary(std::make_unique<StampLibrary>())
    , m_presetLooks(std::make_unique<PresetLooks>(*m_stampLibrary))
    , m_textStamps(std::make_unique<TextStampPlacing>(*m_stampLibrary))
    , m_saveFlow(dialogs, settings,
          { .hasDocument = [this] { return m_pdfDocument != nullptr; },
              .write = [this](const QString& path) { return writeCopy(path); },
              .report = [this](const QString& text) { setStatusText(text); },
              .documentFolder =
                  [this] {
                      // This is the folder of the open document, or empty without a document or
                      // without a file path. For example "/a/b/c.pdf" gives "/a/b".
                      const QString path = m_pdfDocument ? m_pdfDocument->filePath() : QString();
                      return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
                  } })
    , m_statusText(initialStatusText)
{
    m_stampLibrary->setFileDialogs(dialogs);
    // These actions are made in the body because they hold the placements and the history, which
    // are declared after this pointer and so are built after the initialiser list would run.
    m_libraryActions
        = std::make_unique<LibraryActions>(*m_stampLibrary, *m_presetLooks, dialogs, m_placements, m_undoStack);
    connect(m_libraryActions.get(), &LibraryActions::statusReported, this, &Workspace::setStatusText);
    // The document's actions reach into the workspace as a friend, so they are made last, once
    // every member exists.
    m_documentActions = std::make_unique<DocumentActions>(*this);
    // Library steps alone leave the document as saved, so the clean state
    // of the history is not the answer by itself.
    connect(&m_undoStack, &QUndoStack::cleanChanged, this, &Workspace::updateUnsavedChanges);
    // Both signals lead to the same recomputation. updateUnsavedChanges() announces only a real
    // change, so a step that fires both costs one signal at most.
    connect(&m_undoStack, &QUndoStack::indexChanged, this, &Workspace::updateUnsavedChanges);
    connect(&m_saveFlow, &SaveFlow::splashShownChanged, this, &Workspace::showExportSplashChanged);
    connect(&m_saveFlow, &SaveFlow::finished, this, [this](bool saved) {
        // The file holds the placements as they are now.
        if (saved)
            m_undoStack.setClean();
        // The journal note is added only after a successful write. It is cleared either way, so a
        // note never carries over to a later save.
        if (saved && !m_saveNote.isEmpty())
            setStatusText(m_statusText + QStringLiteral(" – ") + m_saveNote);
        m_saveNote.clear();
        emit exportFinished(saved);
    });
    const TextStampStore* store = &m_textStamps->store();
    // The minute and the counter change what the next save would write, so the pictures shown are
    // redrawn.
    connect(store, &TextStampStore::minuteChanged, this, qOverload<>(&Workspace::refreshTextStampPictures));
    connect(store, &TextStampStore::counterMoved, this, qOverload<>(&Workspace::refreshTextStampPictures));
    // The refresh handles only the page shown, so showing another page must draw that page's text
    // stamps.
    connect(&m_placements, &PlacementModel::currentPageIndexChanged, this,
        qOverload<>(&Workspace::refreshTextStampPictures));
}

Workspace::~Workspace()
{
    // Clearing the history on its way out announces changes; nobody is
    // left to hear about this workspace's unsaved state.
    disconnect(&m_undoStack, nullptr, this, nullptr);
}

// For example, index 2 of a 12-page document shows "3 / 12"; without a document it shows a dash.
QString Workspace::pageDisplayText() const
{
    if (!m_pdfDocument)
        return QStringLiteral("–");
    return QStringLiteral("%1 / %2").arg(currentPageIndex() + 1).arg(m_pdfDocument->pageCount());
}

qsizetype Workspace::totalStampCount() const
{
    return m_placements.totalStampCount();
}

qsizetype Workspace::currentPageStampCount() const
{
    return m_placements.stampsOnPage(m_placements.currentPageIndex()).size();
}

bool Workspace::hasUnsavedChanges() const
{
    // Without a document nothing counts as unsaved, whatever the history holds.
    return m_pdfDocument && placementsChangedSinceClean(m_undoStack);
}

void Workspace::updateUnsavedChanges()
{
    const bool unsaved = hasUnsavedChanges();
    // m_unsaved keeps the last announced state, so repeated calls with no change emit nothing.
    if (unsaved == m_unsaved)
        return;
    m_unsaved = unsaved;
    emit unsavedChangesChanged();
}

void Workspace::setPdfDocument(std::shared_ptr<PdfDocument> document)
{
    m_pdfDocument = std::move(document);
    emit pdfDocumentChanged();
    updateUnsavedChanges();
    // Signatures of the previous document go at once, and the signal fires only if there were
    // some.
    if (!m_signatures.isEmpty()) {
        m_signatures.clear();
        emit signaturesChanged();
    }
    if (!m_pdfDocument)
        return;
    // A signature check reads the whole document, so it starts once the
    // document is prepared: no thread waits meanwhile holding a document
    // that may be closed again (a document let go stops preparing). The
    // window shows the result when it comes.
    auto* prepared = new QFutureWatcher<void>(this);
    // A weak pointer, so a waiting watcher does not keep a closed document alive.
    const std::weak_ptr<PdfDocument> checked = m_pdfDocument;
    connect(prepared, &QFutureWatcherBase::finished, this, [this, prepared, checked] {
        // The watcher is the sender of this call, so it is deleted later rather than now.
        prepared->deleteLater();
        const std::shared_ptr<PdfDocument> opened = checked.lock();
        // The document was released or replaced while it was preparing: no check is started.
        if (!opened || opened != m_pdfDocument)
            return;
        auto* watcher = new QFutureWatcher<QList<PdfSignatureInfo>>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, checked] {
            watcher->deleteLater();
            const QList<PdfSignatureInfo> found = watcher->result();
            // The document is checked again because it may have changed during the background
            // check. An empty result leaves the list empty and emits nothing.
            if (checked.expired() || checked.lock() != m_pdfDocument || found.isEmpty())
                return;
            m_signatures = found;
            emit signaturesChanged();
        });
        // The lambda captures a shared pointer by value, which keeps the document alive on the
        // worker thread until the check ends.
        watcher->setFuture(QtConcurrent::run([opened] { return checkSignatures(opened->data()); }));
    });
    prepared->setFuture(m_pdfDocument->preparation());
}

void Workspace::setSaveStampsAsAnnotations(bool on)
{
    // Setting the same value emits nothing.
    if (on == m_saveStampsAsAnnotations)
        return;
    m_saveStampsAsAnnotations = on;
    emit saveStampsAsAnnotationsChanged();
}

void Workspace::setStampsByPage(StampPageMap map)
{
    // The steps refer to placements that are gone.
    m_undoStack.clear();
    // The ids recorded here belong to placements that are gone, so the copy-of-a-copy lookup
    // starts empty.
    m_copiedFrom.clear();
    m_placements.resetStampsByPage(std::move(map));
}

void Workspace::setCurrentPageIndex(qint64 index)
{
    // A selection the user can no longer see must not be what the next
    // key acts on.
    if (index != currentPageIndex() && selectedStampID())
        setSelectedStampID(std::nullopt);
    m_placements.setCurrentPageIndex(index);
}

void Workspace::setSelectedStampID(std::optional<QUuid> id)
{
    m_placements.setSelectedStampID(id);
}

void Workspace::setStatusText(const QString& text)
{
    m_statusText = text;
    emit statusTextChanged();
}

bool Workspace::changeStampRect(const QUuid& id, qint64 pageIndex, const QRectF& rect, StampRectChange change)
{
    const StampItem* stamp = m_placements.findStamp(pageIndex, id);
    if (!stamp)
        return false;
    // QUndoStack::push runs the command's redo(), so pushing is what applies the change.
    m_undoStack.push(new ChangeStampRectCommand(m_placements, *stamp, rect, change));
    return true;
}

bool Workspace::changeStamp(
    const QUuid& id, qint64 pageIndex, const QRectF& rect, const StampLook& look, StampRectChange change)
{
    const StampItem* stamp = m_placements.findStamp(pageIndex, id);
    if (!stamp)
        return false;
    m_undoStack.push(new ChangeStampRectCommand(m_placements, *stamp, rect, normalizedLook(look), change));
    return true;
}

const StampItem* Workspace::selectedStampOnPage() const
{
    const std::optional<QUuid>& id = selectedStampID();
    // A selection on any other page gives null.
    return id ? m_placements.findStamp(currentPageIndex(), *id) : nullptr;
}

void Workspace::showDocument(std::shared_ptr<PdfDocument> document, const QString& path, const QString& before)
{
    const QString fileName = QFileInfo(path).fileName();
    m_recentDocuments.add(path);
    m_documentFileName = fileName;
    m_documentPath = QFileInfo(path).absoluteFilePath();
    // Sources of text stamps placed in the previous document are dropped before the new one is
    // shown.
    m_textStamps->clear();
    setPdfDocument(std::move(document));
    // The page index is set on the model directly; the selection is cleared explicitly a few lines
    // on.
    m_placements.setCurrentPageIndex(0);
    setStampsByPage({}); // also clears the history
    setSelectedStampID(std::nullopt);
    const QString loaded = statusMessage(StatusText::pdfLoaded, fileName);
    // For example, "before; PDF loaded" when `before` holds text, or just the loaded message.
    setStatusText(before.isEmpty() ? loaded : before + QStringLiteral("; ") + loaded);
}

void Workspace::waitForPreparedDocument()
{
    if (!m_pdfDocument || m_pdfDocument->isPrepared())
        return;
    // Only a save started right after opening a long document gets here.
    setStatusText(statusMessage(StatusText::documentPreparing));
    // The busy cursor is set only in a GUI application; qobject_cast gives null under a plain
    // QCoreApplication.
    const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (gui)
        QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    // This blocks the calling thread until preparation ends.
    m_pdfDocument->waitUntilPrepared();
    if (gui)
        QGuiApplication::restoreOverrideCursor();
}

Result<QString> Workspace::writeCopy(const QString& path)
{
    m_saveNote.clear();
    waitForPreparedDocument();
    // One time for the copy, its journal line and the pictures on screen.
    const QDateTime now = m_textStamps->store().now();
    // The pictures shown are brought to `now` first, so the screen matches what finish() draws for
    // good.
    refreshTextStampPictures(now);
    Result<FinishedCopy> finished = m_textStamps->finish(*m_pdfDocument, stampsByPage(), now);
    // When drawing fails, nothing is written and no journal line is made.
    if (!finished)
        return finished.error();
    const auto saved = PDFExporter::save(
        *m_pdfDocument, finished.value().stampsByPage, path, { .asAnnotations = m_saveStampsAsAnnotations });
    // A number taken is gone whether or not the copy was written: the
    // pictures show the next one.
    refreshTextStampPictures(now);
    if (!saved)
        return saved.error();
    // The journal gets absolute paths for the opened file and the output. Its text waits in
    // m_saveNote until the save flow reports success.
    m_saveNote = m_textStamps->journal(finished.value(), m_documentPath, QFileInfo(path).absoluteFilePath());
    // The exporter's notice becomes the save's status text.
    return saved.value().notice();
}

void Workspace::refreshTextStampPictures()
{
    refreshTextStampPictures(m_textStamps->store().now());
}

void Workspace::refreshTextStampPictures(const QDateTime& now)
{
    // Nothing is drawn without a document or without any placed text stamp.
    if (!m_pdfDocument || m_textStamps->sources().isEmpty())
        return;
    // Only the page shown: a stamp copied onto a thousand pages with their
    // numbers would otherwise be drawn a thousand times a minute. The others
    // follow when they are shown; the copy draws every page anew anyway.
    StampPageMap shown;
    // Only the current page's entry is copied into `shown`; a page without placements leaves it
    // empty.
    if (const auto page = stampsByPage().find(currentPageIndex()); page != stampsByPage().end())
        shown.insert(*page);
    for (const TextStampPlacing::PictureChange& change : m_textStamps->stalePictures(*m_pdfDocument, shown, now))
        m_placements.setStampImage(change.pageIndex, change.id, change.png);
}

Result<StampItem> Workspace::placeImageOnCurrentPage(
    const QImage& image, const QUuid& presetID, const std::optional<QSizeF>& shownSize)
{
    // Every failing step returns the same error, so the user sees one message whatever stopped the
    // placement.
    if (!m_pdfDocument)
        return placementError();
    const qint64 pageIndex = currentPageIndex();
    const auto page = m_pdfDocument->page(pageIndex);
    if (!page)
        return placementError();
    const auto encoded = StampRequest::fromImage(image, presetID);
    if (!encoded)
        return placementError();
    const StampRequest& stamp = encoded.value();
    // This default rectangle is used unless a usable shown size is given.
    QRectF rect = newStampRect(page->geometry, stamp.aspectRatio);
    if (shownSize && shownSize->width() > 0 && shownSize->height() > 0) {
        // At its real size where the page has room (a tenth kept free on each side).
        const QSizeF room = displaySize(page->geometry) * 0.8;
        const QSizeF size = shownSize->width() <= room.width() && shownSize->height() <= room.height()
            ? *shownSize
            : shownSize->scaled(room, Qt::KeepAspectRatio);
        rect = anchoredStampRect(page->geometry, size, StampPosition::Center, 0);
    }
    const StampLook look = m_presetLooks->look(presetID).value_or(StampLook {});
    // The remembered rotation may move the rectangle to keep the turned stamp within the page.
    rect = turnedStampOnPage(page->geometry, rect, 0, look.rotation).rect;
    StampItem item(pageIndex, rect, stamp.aspectRatio, stamp.png, presetID);
    item.look = look;

    // Each state records the page's list and the selection; the step after selects the new stamp.
    ReplacePagesCommand::State before { {}, selectedStampID() };
    ReplacePagesCommand::State after { {}, item.id() };
    const auto existing = stampsByPage().find(pageIndex);
    if (existing != stampsByPage().end())
        before.lists[pageIndex] = existing->second;
    else
        before.lists[pageIndex] = std::nullopt;
    QList<StampItem> list = existing != stampsByPage().end() ? existing->second : QList<StampItem>();
    list.append(item);
    after.lists[pageIndex] = std::move(list);
    // The insertion is one undoable step, applied by the push.
    m_undoStack.push(new ReplacePagesCommand(
        m_placements, PlacementStepText::inserted, pageIndex, std::move(before), std::move(after)));
    return item;
}

void Workspace::beginExportFlow()
{
    m_saveFlow.begin();
}

void Workspace::exportPDF()
{
    m_saveFlow.askAndSave();
}

void Workspace::applyStampToPages(const QUuid& id, const std::optional<QList<qint64>>& pageIndices)
{
    if (!m_pdfDocument)
        return;
    // Nothing happens when no plan comes back.
    std::optional<StampCopies> copies = planStampCopies(m_placements, *m_pdfDocument, id, pageIndices, m_copiedFrom);
    if (!copies)
        return;
    const qsizetype received = static_cast<qsizetype>(copies->after.lists.size());
    // All target pages already hold the stamp or a copy: no step is pushed, and only the status
    // line says so.
    if (received == 0) {
        setStatusText(statusMessage(StatusText::pagesCarryItAlready));
        return;
    }
    for (const auto& [copy, origin] : std::as_const(copies->origins))
        m_copiedFrom.insert(copy, origin);
    // Copies of a text stamp show their own page's number.
    QList<std::pair<QUuid, QUuid>> direct;
    for (const auto& [copy, origin] : std::as_const(copies->origins))
        direct.append({ copy, id });
    // This runs before the push, because it redraws pictures in `after.lists`, which the step then
    // installs.
    m_textStamps->copied(direct, copies->after.lists, *m_pdfDocument);
    m_undoStack.push(new ReplacePagesCommand(m_placements, PlacementStepText::applied, copies->sourcePage,
        std::move(copies->before), std::move(copies->after)));
    QString text = received == 1 ? statusMessage(StatusText::copiedToOne)
                                 : statusMessage(StatusText::copiedToMany, QString::number(received));
    // For example, 5 pages received with 2 made smaller gives the many-pages text with "5"
    // followed by the smaller-copies text with "2"; with none made smaller a period ends it.
    if (copies->madeSmaller == 0)
        text += QLatin1Char('.');
    else if (received == 1)
        text += statusMessage(StatusText::copyMadeSmaller);
    else
        text += statusMessage(StatusText::copiesMadeSmaller, QString::number(copies->madeSmaller));
    setStatusText(text);
}

void Workspace::dropDocument()
{
    if (!m_pdfDocument)
        return;
    // The name is kept before it is cleared, so the closing message can still show it.
    const QString fileName = m_documentFileName;
    m_documentFileName.clear();
    setPdfDocument(nullptr);
    // This goes through setCurrentPageIndex, so a selection on another page is dropped as well.
    setCurrentPageIndex(0);
    setStampsByPage({}); // also clears the history
    setSelectedStampID(std::nullopt);
    setStatusText(statusMessage(StatusText::pdfClosed, fileName));
}

} // namespace markwell
