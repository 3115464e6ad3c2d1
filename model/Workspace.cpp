// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's state and actions, and the history of placement steps.
#include "model/Workspace.h"

#include "document/PDFExporter.h"
#include "document/StampAnchoring.h"
#include "document/StampRequest.h"
#include "library/TextStampImage.h"
#include "model/DroppedFiles.h"
#include "model/LibraryCommands.h"
#include "model/PlacementCommands.h"
#include "model/StampCopies.h"
#include "model/StampRemovals.h"
#include "platform/WhiteBackground.h"

#include <QCursor>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <utility>

namespace markwell {

namespace {

// Every status text of the workspace's actions, in one table; %1… are
// filled by statusMessage() in one pass.
enum class Status {
    initial,
    noActiveStamp,
    opacity,
    blendMultiply,
    blendNormal,
    turned,
    turnedSmaller,
    lookNotStored,
    lookStored,
    lookNotReset,
    lookReset,
    undoIncomplete,
    undone,
    redoIncomplete,
    redone,
    pdfNotLoaded,
    pdfGone,
    pdfLoaded,
    documentPreparing,
    importCancelled,
    notImported,
    importedWithoutWhite,
    imported,
    entryImageMissing,
    alreadyTransparent,
    whiteNotRemoved,
    whiteRemoved,
    dropRefused,
    someImported,
    stampPlaced,
    stampDeleted,
    entryNotRemoved,
    entryRemoved,
    entryNotRenamed,
    entryRenamed,
    pagesCarryItAlready,
    copiedToOne,
    copiedToMany,
    copyMadeSmaller,
    copiesMadeSmaller,
    activeStamp,
    pdfClosed,
};

QString pattern(Status status)
{
    switch (status) {
    case Status::initial:
        return QStringLiteral("PDF laden, Stempelbibliothek füllen und loslegen.");
    case Status::noActiveStamp:
        return QStringLiteral("Kein aktiver Stempel gewählt.");
    case Status::opacity:
        return QStringLiteral("Deckkraft: %1 %.");
    case Status::blendMultiply:
        return QStringLiteral("Mischmodus: Multiplizieren.");
    case Status::blendNormal:
        return QStringLiteral("Mischmodus: Normal.");
    case Status::turned:
        return QStringLiteral("Stempel gedreht: %1°.");
    case Status::turnedSmaller:
        return QStringLiteral("Stempel gedreht: %1°, verkleinert, damit er auf die Seite passt.");
    case Status::lookNotStored:
        return QStringLiteral("Vorgabe nicht gespeichert: %1");
    case Status::lookStored:
        return QStringLiteral("Vorgabe für „%1“: %2.");
    case Status::lookNotReset:
        return QStringLiteral("Vorgabe nicht zurückgesetzt: %1");
    case Status::lookReset:
        return QStringLiteral("Vorgabe für „%1“ zurückgesetzt: neue Stempel deckend, normal, gerade.");
    case Status::undoIncomplete:
        return QStringLiteral("Rückgängig nicht vollständig: %1");
    case Status::undone:
        return QStringLiteral("Rückgängig: %1");
    case Status::redoIncomplete:
        return QStringLiteral("Wiederholen nicht vollständig: %1");
    case Status::redone:
        return QStringLiteral("Wiederholt: %1");
    case Status::pdfNotLoaded:
        return QStringLiteral("PDF konnte nicht geladen werden: %1");
    case Status::pdfGone:
        return QStringLiteral("PDF konnte nicht geladen werden: %1 gibt es nicht mehr.");
    case Status::pdfLoaded:
        return QStringLiteral("PDF geladen: %1");
    case Status::documentPreparing:
        return QStringLiteral("Dokument wird noch vorbereitet …");
    case Status::importCancelled:
        return QStringLiteral("Import abgebrochen.");
    case Status::notImported:
        return QStringLiteral("Stempel konnte nicht importiert werden: %1");
    case Status::importedWithoutWhite:
        return QStringLiteral("Stempel ohne weißen Hintergrund importiert: %1");
    case Status::imported:
        return QStringLiteral("Stempel importiert: %1");
    case Status::entryImageMissing:
        return QStringLiteral("Weißer Hintergrund nicht entfernt: Das Bild des Eintrags fehlt.");
    case Status::alreadyTransparent:
        return QStringLiteral("Das Bild hat schon einen durchsichtigen Hintergrund.");
    case Status::whiteNotRemoved:
        return QStringLiteral("Weißer Hintergrund nicht entfernt: %1");
    case Status::whiteRemoved:
        return QStringLiteral("Neuer Eintrag ohne weißen Hintergrund: %1");
    case Status::dropRefused:
        return QStringLiteral("Ablegen nicht möglich: Bitte eine PDF-Datei oder PNG-Bilder ablegen.");
    case Status::someImported:
        return QStringLiteral("%1 von %2 importiert; %3");
    case Status::stampPlaced:
        return QStringLiteral("Stempel auf Seite %1 eingefügt: %2");
    case Status::stampDeleted:
        return QStringLiteral("Ausgewählter Stempel gelöscht.");
    case Status::entryNotRemoved:
        return QStringLiteral("Stempel konnte nicht entfernt werden: %1");
    case Status::entryRemoved:
        return QStringLiteral("Stempel aus Bibliothek entfernt.");
    case Status::entryNotRenamed:
        return QStringLiteral("Stempel konnte nicht umbenannt werden: %1");
    case Status::entryRenamed:
        return QStringLiteral("Stempel umbenannt: %1");
    case Status::pagesCarryItAlready:
        return QStringLiteral("Alle gewählten Seiten tragen den Stempel schon.");
    case Status::copiedToOne:
        return QStringLiteral("Stempel auf 1 weitere Seite übernommen");
    case Status::copiedToMany:
        return QStringLiteral("Stempel auf %1 weitere Seiten übernommen");
    case Status::copyMadeSmaller:
        return QStringLiteral(", dort verkleinert, damit er auf die Seite passt.");
    case Status::copiesMadeSmaller:
        return QStringLiteral(", auf %1 davon verkleinert, damit er auf die Seite passt.");
    case Status::activeStamp:
        return QStringLiteral("Aktiver Stempel: %1");
    case Status::pdfClosed:
        return QStringLiteral("PDF geschlossen: %1");
    }
    return {};
}

// One pass, so a file or entry name holding "%2" stays as it is.
template <class... Args> QString statusMessage(Status status, const Args&... args)
{
    if constexpr (sizeof...(Args) == 0)
        return pattern(status);
    else
        return pattern(status).arg(args...);
}

Error placementError()
{
    return Error(ErrorKind::stampNotPrepared);
}

} // namespace

const QString Workspace::initialStatusText = statusMessage(Status::initial);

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
                      const QString path = m_pdfDocument ? m_pdfDocument->filePath() : QString();
                      return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
                  } })
    , m_statusText(initialStatusText)
{
    m_stampLibrary->setFileDialogs(dialogs);
    // Library steps alone leave the document as saved, so the clean state
    // of the history is not the answer by itself.
    connect(&m_undoStack, &QUndoStack::cleanChanged, this, &Workspace::updateUnsavedChanges);
    connect(&m_undoStack, &QUndoStack::indexChanged, this, &Workspace::updateUnsavedChanges);
    connect(&m_saveFlow, &SaveFlow::splashShownChanged, this, &Workspace::showExportSplashChanged);
    connect(&m_saveFlow, &SaveFlow::finished, this, [this](bool saved) {
        // The file holds the placements as they are now.
        if (saved)
            m_undoStack.setClean();
        if (saved && !m_saveNote.isEmpty())
            setStatusText(m_statusText + QStringLiteral(" – ") + m_saveNote);
        m_saveNote.clear();
        emit exportFinished(saved);
    });
    const TextStampStore* store = &m_textStamps->store();
    connect(store, &TextStampStore::minuteChanged, this, qOverload<>(&Workspace::refreshTextStampPictures));
    connect(store, &TextStampStore::counterMoved, this, qOverload<>(&Workspace::refreshTextStampPictures));
    connect(&m_placements, &PlacementModel::currentPageIndexChanged, this,
        qOverload<>(&Workspace::refreshTextStampPictures));
}

Workspace::~Workspace()
{
    // Clearing the history on its way out announces changes; nobody is
    // left to hear about this workspace's unsaved state.
    disconnect(&m_undoStack, nullptr, this, nullptr);
}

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
    return m_pdfDocument && placementsChangedSinceClean(m_undoStack);
}

void Workspace::updateUnsavedChanges()
{
    const bool unsaved = hasUnsavedChanges();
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
    const std::weak_ptr<PdfDocument> checked = m_pdfDocument;
    connect(prepared, &QFutureWatcherBase::finished, this, [this, prepared, checked] {
        prepared->deleteLater();
        const std::shared_ptr<PdfDocument> opened = checked.lock();
        if (!opened || opened != m_pdfDocument)
            return;
        auto* watcher = new QFutureWatcher<QList<PdfSignatureInfo>>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, checked] {
            watcher->deleteLater();
            const QList<PdfSignatureInfo> found = watcher->result();
            if (checked.expired() || checked.lock() != m_pdfDocument || found.isEmpty())
                return;
            m_signatures = found;
            emit signaturesChanged();
        });
        watcher->setFuture(QtConcurrent::run([opened] { return checkSignatures(opened->data()); }));
    });
    prepared->setFuture(m_pdfDocument->preparation());
}

void Workspace::setSaveStampsAsAnnotations(bool on)
{
    if (on == m_saveStampsAsAnnotations)
        return;
    m_saveStampsAsAnnotations = on;
    emit saveStampsAsAnnotationsChanged();
}

void Workspace::setStampsByPage(StampPageMap map)
{
    // The steps refer to placements that are gone.
    m_undoStack.clear();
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
    return id ? m_placements.findStamp(currentPageIndex(), *id) : nullptr;
}

bool Workspace::setSelectedStampOpacity(double opacity, quint64 gesture)
{
    const StampItem* stamp = selectedStampOnPage();
    if (showExportSplash() || !stamp)
        return false;
    StampLook look = stamp->look;
    look.opacity = opacity;
    changeStamp(stamp->id(), stamp->pageIndex, stamp->rect, look, { StampRectChange::Kind::Opacity, gesture });
    setStatusText(statusMessage(Status::opacity, QString::number(std::lround(clampedOpacity(opacity) * 100))));
    return true;
}

bool Workspace::setSelectedStampBlend(StampBlend blend)
{
    const StampItem* stamp = selectedStampOnPage();
    if (showExportSplash() || !stamp)
        return false;
    StampLook look = stamp->look;
    look.blend = blend;
    changeStamp(stamp->id(), stamp->pageIndex, stamp->rect, look, { StampRectChange::Kind::Blend, 0 });
    setStatusText(statusMessage(blend == StampBlend::Multiply ? Status::blendMultiply : Status::blendNormal));
    return true;
}

bool Workspace::turnSelectedStamp(double degrees)
{
    const StampItem* stamp = selectedStampOnPage();
    return stamp && setSelectedStampAngle(stamp->look.rotation + degrees);
}

bool Workspace::setSelectedStampAngle(double degrees)
{
    const StampItem* stamp = selectedStampOnPage();
    if (showExportSplash() || !stamp)
        return false;
    StampLook look = stamp->look;
    look.rotation = normalizedAngle(degrees);
    // The turned stamp stays on the page, as a drag keeps it in view.
    const std::optional<PdfPage> page = m_pdfDocument ? m_pdfDocument->page(stamp->pageIndex) : std::nullopt;
    const CarriedStamp kept = page ? turnedStampOnPage(page->geometry, stamp->rect, stamp->look.rotation, look.rotation)
                                   : CarriedStamp { stamp->rect, false };
    changeStamp(stamp->id(), stamp->pageIndex, kept.rect, look, { StampRectChange::Kind::Rotate, 0 });
    const QString angle = QLocale(QLocale::German).toString(look.rotation, 'g', 6);
    setStatusText(statusMessage(kept.madeSmaller ? Status::turnedSmaller : Status::turned, angle));
    return true;
}

bool Workspace::rememberSelectedLookForPreset(const QUuid& presetID)
{
    const StampItem* stamp = selectedStampOnPage();
    const std::optional<StampPreset> entry = m_stampLibrary->preset(presetID);
    if (showExportSplash() || !stamp || !entry)
        return false;
    const StampLook look = normalizedLook(stamp->look);
    if (const Result<void> stored = m_presetLooks->setLook(presetID, look); !stored) {
        setStatusText(statusMessage(Status::lookNotStored, stored.error().description()));
        return false;
    }
    setStatusText(statusMessage(Status::lookStored, entry->displayName(), lookDescription(look)));
    return true;
}

bool Workspace::resetPresetLook(const QUuid& presetID)
{
    const std::optional<StampPreset> entry = m_stampLibrary->preset(presetID);
    if (showExportSplash() || !entry)
        return false;
    if (const Result<void> reset = m_presetLooks->resetLook(presetID); !reset) {
        setStatusText(statusMessage(Status::lookNotReset, reset.error().description()));
        return false;
    }
    setStatusText(statusMessage(Status::lookReset, entry->displayName()));
    return true;
}

namespace {

// The error a library step met in its last undo or redo, if `command` is one.
std::optional<Error> stepFailure(const QUndoCommand* command)
{
    const auto* step = dynamic_cast<const LibraryStepCommand*>(command);
    return step ? step->failure() : std::nullopt;
}

} // namespace

void Workspace::undo()
{
    if (showExportSplash() || !m_undoStack.canUndo())
        return;
    const QString step = m_undoStack.undoText();
    m_undoStack.undo();
    // The step may bring back a picture drawn for an earlier minute or number.
    refreshTextStampPictures();
    if (const std::optional<Error> failure = stepFailure(m_undoStack.command(m_undoStack.index())))
        setStatusText(statusMessage(Status::undoIncomplete, failure->description()));
    else
        setStatusText(statusMessage(Status::undone, step));
}

void Workspace::redo()
{
    if (showExportSplash() || !m_undoStack.canRedo())
        return;
    const QString step = m_undoStack.redoText();
    m_undoStack.redo();
    refreshTextStampPictures();
    if (const std::optional<Error> failure = stepFailure(m_undoStack.command(m_undoStack.index() - 1)))
        setStatusText(statusMessage(Status::redoIncomplete, failure->description()));
    else
        setStatusText(statusMessage(Status::redone, step));
}

void Workspace::openPDF()
{
    if (showExportSplash())
        return;
    const auto path = m_dialogs
        ? m_dialogs->chooseFileToOpen(QStringLiteral("PDF auswählen"), QStringLiteral("PDF-Dokumente (*.pdf *.PDF)"))
        : std::nullopt;
    if (path)
        openPDFFile(*path);
}

void Workspace::openPDFFile(const QString& path)
{
    if (showExportSplash())
        return;
    // Shown from its first page on while the rest is prepared.
    openPDFFile(path, PdfDocument::openForViewing(path));
}

void Workspace::openPDFFile(const QString& path, Result<std::shared_ptr<PdfDocument>> opened)
{
    if (showExportSplash())
        return;
    // A protected file: asked until it opens or the user gives up.
    while (!opened && m_dialogs
        && (opened.error().kind() == ErrorKind::pdfEncrypted || opened.error().kind() == ErrorKind::pdfWrongPassword)) {
        const auto password
            = m_dialogs->askPassword(QFileInfo(path).fileName(), opened.error().kind() == ErrorKind::pdfWrongPassword);
        if (!password)
            break;
        opened = PdfDocument::openForViewing(path, *password);
    }
    if (!opened) {
        setStatusText(statusMessage(Status::pdfNotLoaded, opened.error().description()));
        return;
    }
    std::shared_ptr<PdfDocument> document = std::move(opened).value();
    // Nothing could be placed on it, and every page action would fail.
    if (document->pageCount() <= 0) {
        setStatusText(statusMessage(Status::pdfNotLoaded, Error(ErrorKind::pdfHasNoPages).description()));
        return;
    }
    // Asked only once the file has opened: a file that cannot be read costs
    // the user no question and no save.
    const QPointer<Workspace> self(this);
    const auto show = [self, document, path](bool afterSave) {
        if (self)
            self->showDocument(document, path, afterSave ? self->m_statusText : QString());
    };
    // After a save the line keeps saying where the work went.
    if (settleUnsavedWork([show] { show(true); }))
        show(false);
}

void Workspace::showDocument(std::shared_ptr<PdfDocument> document, const QString& path, const QString& before)
{
    const QString fileName = QFileInfo(path).fileName();
    m_recentDocuments.add(path);
    m_documentFileName = fileName;
    m_documentPath = QFileInfo(path).absoluteFilePath();
    m_textStamps->clear();
    setPdfDocument(std::move(document));
    m_placements.setCurrentPageIndex(0);
    setStampsByPage({}); // also clears the history
    setSelectedStampID(std::nullopt);
    const QString loaded = statusMessage(Status::pdfLoaded, fileName);
    setStatusText(before.isEmpty() ? loaded : before + QStringLiteral("; ") + loaded);
}

void Workspace::openRecentDocument(const QString& path)
{
    if (showExportSplash())
        return;
    if (!QFileInfo(path).isFile()) {
        m_recentDocuments.remove(path);
        setStatusText(statusMessage(Status::pdfGone, QFileInfo(path).fileName()));
        return;
    }
    openPDFFile(path);
}

void Workspace::waitForPreparedDocument()
{
    if (!m_pdfDocument || m_pdfDocument->isPrepared())
        return;
    // Only a save started right after opening a long document gets here.
    setStatusText(statusMessage(Status::documentPreparing));
    const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (gui)
        QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    m_pdfDocument->waitUntilPrepared();
    if (gui)
        QGuiApplication::restoreOverrideCursor();
}

void Workspace::importStampToLibrary()
{
    if (showExportSplash())
        return;
    const auto path = m_stampLibrary->openImportPanel();
    if (path)
        importStampFile(*path);
}

bool Workspace::importStampFile(const QString& path)
{
    if (showExportSplash())
        return false;
    // A scan or photo of a stamp brings its paper along: offer to take it
    // out. Pictures that have transparency already are taken as they are.
    const QImage picture(path);
    if (m_dialogs && !picture.isNull() && !hasTransparency(picture)) {
        const auto choice = m_dialogs->askWhiteRemoval(picture, true);
        if (!choice) {
            setStatusText(statusMessage(Status::importCancelled));
            return false;
        }
        if (choice->removal) {
            const auto added = m_stampLibrary->addPresetImage(
                markwell::removeWhiteBackground(picture, *choice->removal), QFileInfo(path).completeBaseName());
            if (!added) {
                setStatusText(statusMessage(Status::notImported, added.error().description()));
                return false;
            }
            setStatusText(statusMessage(Status::importedWithoutWhite, added.value().displayName()));
            return true;
        }
    }
    const auto imported = m_stampLibrary->importPreset(path);
    if (!imported) {
        setStatusText(statusMessage(Status::notImported, imported.error().description()));
        return false;
    }
    setStatusText(statusMessage(Status::imported, imported.value().displayName()));
    return true;
}

bool Workspace::removeWhiteBackground(const QUuid& presetID)
{
    if (showExportSplash())
        return false;
    const std::optional<StampPreset> preset = m_stampLibrary->preset(presetID);
    const std::optional<QImage> picture = preset ? m_stampLibrary->image(*preset) : std::nullopt;
    if (!picture) {
        setStatusText(statusMessage(Status::entryImageMissing));
        return false;
    }
    if (hasTransparency(*picture)) {
        setStatusText(statusMessage(Status::alreadyTransparent));
        return false;
    }
    const auto choice = m_dialogs ? m_dialogs->askWhiteRemoval(*picture, false) : std::nullopt;
    if (!choice || !choice->removal)
        return false;
    const auto added = m_stampLibrary->addPresetImage(markwell::removeWhiteBackground(*picture, *choice->removal),
        preset->displayName() + QStringLiteral(" (freigestellt)"));
    if (!added) {
        setStatusText(statusMessage(Status::whiteNotRemoved, added.error().description()));
        return false;
    }
    // The cleaned picture is the same stamp: it is placed alike.
    if (const std::optional<StampLook> look = m_presetLooks->look(presetID))
        (void)m_presetLooks->setLook(added.value().id(), *look);
    setStatusText(statusMessage(Status::whiteRemoved, added.value().displayName()));
    return true;
}

void Workspace::openDroppedFiles(const QList<QUrl>& urls)
{
    if (showExportSplash())
        return;
    const std::optional<DroppedFiles> dropped = sortDroppedFiles(urls);
    if (!dropped) {
        setStatusText(statusMessage(Status::dropRefused));
        return;
    }
    if (!dropped->pdf.isEmpty()) {
        openPDFFile(dropped->pdf);
        return;
    }
    if (dropped->pngs.size() == 1) {
        importStampFile(dropped->pngs.constFirst());
        return;
    }
    // Every file is tried; the line then names what came in and, file by
    // file, what did not and why.
    QStringList names;
    QStringList failures;
    for (const QString& path : dropped->pngs) {
        const auto imported = m_stampLibrary->importPreset(path);
        if (imported)
            names.append(imported.value().displayName());
        else
            failures.append(QFileInfo(path).fileName() + QStringLiteral(": ") + imported.error().description());
    }
    if (failures.isEmpty()) {
        setStatusText(statusMessage(Status::imported, names.join(QStringLiteral(", "))));
        return;
    }
    setStatusText(statusMessage(Status::someImported, QString::number(names.size()),
        QString::number(dropped->pngs.size()), failures.join(QStringLiteral("; "))));
}

bool Workspace::settleUnsavedWork(std::function<void()> afterSave)
{
    if (showExportSplash())
        return false;
    if (!hasUnsavedChanges())
        return true;
    const UnsavedWorkAnswer answer
        = m_dialogs ? m_dialogs->askToSaveChanges(m_documentFileName) : UnsavedWorkAnswer::Cancel;
    switch (answer) {
    case UnsavedWorkAnswer::Discard:
        return true;
    case UnsavedWorkAnswer::Cancel:
        return false;
    case UnsavedWorkAnswer::Save:
        m_saveFlow.begin(std::move(afterSave));
        return false;
    }
    return false;
}

void Workspace::addStampToCurrentPage(const std::optional<StampPreset>& preset)
{
    if (showExportSplash())
        return;
    if (!preset) {
        setStatusText(statusMessage(Status::noActiveStamp));
        return;
    }
    if (m_textStamps->isTextStamp(preset->id())) {
        if (!m_pdfDocument) {
            setStatusText(placementError().description());
            return;
        }
        if (const std::optional<FieldRequest> request = m_textStamps->request(preset->id()))
            emit textStampFieldsRequested(*request);
        else
            placeTextStamp(preset->id(), {});
        return;
    }
    const std::optional<QImage> image = m_stampLibrary->image(*preset);
    if (!image || image->isNull()) {
        setStatusText(statusMessage(Status::noActiveStamp));
        return;
    }
    const auto placed = placeImageOnCurrentPage(*image, preset->id());
    if (!placed) {
        setStatusText(placed.error().description());
        return;
    }
    m_stampLibrary->recordUse(preset->id());
    setStatusText(statusMessage(Status::stampPlaced, QString::number(currentPageIndex() + 1), preset->displayName()));
}

void Workspace::placeTextStamp(const QUuid& presetID, const QHash<QString, QString>& answers, const QString& initials)
{
    if (showExportSplash() || !m_pdfDocument)
        return;
    if (!initials.trimmed().isEmpty())
        m_textStamps->store().setInitials(initials.trimmed());
    const std::optional<TextStampSource> source = m_textStamps->source(presetID, answers, m_documentFileName);
    if (!source) {
        setStatusText(statusMessage(Status::noActiveStamp));
        return;
    }
    const qint64 pageIndex = currentPageIndex();
    const QImage image = m_textStamps->image(*source, pageIndex, m_pdfDocument->pageCount());
    const auto placed = placeImageOnCurrentPage(image, presetID,
        textStampSize(source->definition, filledLines(*source, pageIndex, m_pdfDocument->pageCount(), std::nullopt)));
    if (!placed) {
        setStatusText(placed.error().description());
        return;
    }
    m_textStamps->placed(placed.value().id(), *source);
    m_stampLibrary->recordUse(presetID);
    setStatusText(statusMessage(Status::stampPlaced, QString::number(pageIndex + 1), source->name));
}

Result<QString> Workspace::writeCopy(const QString& path)
{
    m_saveNote.clear();
    waitForPreparedDocument();
    // One time for the copy, its journal line and the pictures on screen.
    const QDateTime now = m_textStamps->store().now();
    refreshTextStampPictures(now);
    Result<FinishedCopy> finished = m_textStamps->finish(*m_pdfDocument, stampsByPage(), now);
    if (!finished)
        return finished.error();
    const auto saved = PDFExporter::save(
        *m_pdfDocument, finished.value().stampsByPage, path, { .asAnnotations = m_saveStampsAsAnnotations });
    // A number taken is gone whether or not the copy was written: the
    // pictures show the next one.
    refreshTextStampPictures(now);
    if (!saved)
        return saved.error();
    m_saveNote = m_textStamps->journal(finished.value(), m_documentPath, QFileInfo(path).absoluteFilePath());
    return saved.value().notice();
}

void Workspace::refreshTextStampPictures()
{
    refreshTextStampPictures(m_textStamps->store().now());
}

void Workspace::refreshTextStampPictures(const QDateTime& now)
{
    if (!m_pdfDocument || m_textStamps->sources().isEmpty())
        return;
    // Only the page shown: a stamp copied onto a thousand pages with their
    // numbers would otherwise be drawn a thousand times a minute. The others
    // follow when they are shown; the copy draws every page anew anyway.
    StampPageMap shown;
    if (const auto page = stampsByPage().find(currentPageIndex()); page != stampsByPage().end())
        shown.insert(*page);
    for (const TextStampPlacing::PictureChange& change : m_textStamps->stalePictures(*m_pdfDocument, shown, now))
        m_placements.setStampImage(change.pageIndex, change.id, change.png);
}

Result<StampItem> Workspace::placeImageOnCurrentPage(
    const QImage& image, const QUuid& presetID, const std::optional<QSizeF>& shownSize)
{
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
    rect = turnedStampOnPage(page->geometry, rect, 0, look.rotation).rect;
    StampItem item(pageIndex, rect, stamp.aspectRatio, stamp.png, presetID);
    item.look = look;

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
    m_undoStack.push(new ReplacePagesCommand(
        m_placements, PlacementStepText::inserted, pageIndex, std::move(before), std::move(after)));
    return item;
}

void Workspace::deleteSelectedStamp()
{
    const std::optional<QUuid> selected = selectedStampID();
    if (!selected || showExportSplash())
        return;
    // Only a stamp of the page shown: a key never changes what the user
    // cannot see.
    const qint64 page = currentPageIndex();
    std::optional<PagesChange> deletion = planStampDeletion(m_placements, page, *selected);
    if (!deletion) {
        setSelectedStampID(std::nullopt);
        return;
    }
    m_undoStack.push(new ReplacePagesCommand(
        m_placements, PlacementStepText::deleted, page, std::move(deletion->before), std::move(deletion->after)));
    setStatusText(statusMessage(Status::stampDeleted));
}

void Workspace::removePreset(const QUuid& presetID)
{
    if (showExportSplash())
        return;
    PagesChange placements = planPresetRemoval(m_placements, presetID);
    Result<std::optional<RemovedPreset>> removed = m_stampLibrary->removePreset(presetID);
    if (!removed) {
        setStatusText(statusMessage(Status::entryNotRemoved, removed.error().description()));
        return;
    }
    if (!removed.value())
        return; // gone already
    // Ask nothing: the step takes back entry, image and placements alike.
    m_undoStack.push(new RemovePresetCommand(*m_stampLibrary, m_placements, std::move(*std::move(removed).value()),
        currentPageIndex(), std::move(placements.before), std::move(placements.after)));
    setStatusText(statusMessage(Status::entryRemoved));
}

bool Workspace::renamePreset(const QUuid& presetID, const QString& name)
{
    if (showExportSplash())
        return false;
    const std::optional<StampPreset> entry = m_stampLibrary->preset(presetID);
    if (!entry)
        return false;
    const QString before = entry->displayName();
    if (const Result<void> renamed = m_stampLibrary->renamePreset(presetID, name); !renamed) {
        setStatusText(statusMessage(Status::entryNotRenamed, renamed.error().description()));
        return false;
    }
    const QString after = m_stampLibrary->preset(presetID)->displayName();
    if (after == before)
        return true;
    m_undoStack.push(new RenamePresetCommand(*m_stampLibrary, presetID, before, after));
    setStatusText(statusMessage(Status::entryRenamed, after));
    return true;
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
    std::optional<StampCopies> copies = planStampCopies(m_placements, *m_pdfDocument, id, pageIndices, m_copiedFrom);
    if (!copies)
        return;
    const qsizetype received = static_cast<qsizetype>(copies->after.lists.size());
    if (received == 0) {
        setStatusText(statusMessage(Status::pagesCarryItAlready));
        return;
    }
    for (const auto& [copy, origin] : std::as_const(copies->origins))
        m_copiedFrom.insert(copy, origin);
    // Copies of a text stamp show their own page's number.
    QList<std::pair<QUuid, QUuid>> direct;
    for (const auto& [copy, origin] : std::as_const(copies->origins))
        direct.append({ copy, id });
    m_textStamps->copied(direct, copies->after.lists, *m_pdfDocument);
    m_undoStack.push(new ReplacePagesCommand(m_placements, PlacementStepText::applied, copies->sourcePage,
        std::move(copies->before), std::move(copies->after)));
    QString text = received == 1 ? statusMessage(Status::copiedToOne)
                                 : statusMessage(Status::copiedToMany, QString::number(received));
    if (copies->madeSmaller == 0)
        text += QLatin1Char('.');
    else if (received == 1)
        text += statusMessage(Status::copyMadeSmaller);
    else
        text += statusMessage(Status::copiesMadeSmaller, QString::number(copies->madeSmaller));
    setStatusText(text);
}

void Workspace::chooseLibraryEntry(const StampPreset& preset)
{
    if (showExportSplash())
        return;
    m_stampLibrary->selectPreset(preset.id());
    setStatusText(statusMessage(Status::activeStamp, preset.displayName()));
}

void Workspace::closeDocument()
{
    if (!m_pdfDocument || showExportSplash())
        return;
    const QPointer<Workspace> self(this);
    auto close = [self] {
        if (self)
            self->dropDocument();
    };
    if (settleUnsavedWork(close))
        close();
}

void Workspace::dropDocument()
{
    if (!m_pdfDocument)
        return;
    const QString fileName = m_documentFileName;
    m_documentFileName.clear();
    setPdfDocument(nullptr);
    setCurrentPageIndex(0);
    setStampsByPage({}); // also clears the history
    setSelectedStampID(std::nullopt);
    setStatusText(statusMessage(Status::pdfClosed, fileName));
}

} // namespace markwell
