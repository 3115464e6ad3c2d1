// SPDX-License-Identifier: GPL-3.0-or-later
// The document's actions, each one step of the history where it changes
// placements, each reported on the status line.
#include "model/DocumentActions.h"

#include "document/StampAnchoring.h"
#include "document/TextPlacements.h"
#include "library/TextStampImage.h"
#include "model/DroppedFiles.h"
#include "model/LibraryCommands.h"
#include "model/PlacementCommands.h"
#include "model/StampRemovals.h"
#include "model/StatusTexts.h"
#include "model/Workspace.h"

#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QStringList>

#include <cmath>
#include <utility>

namespace markwell {

namespace {

// The error a library step met in its last undo or redo, if `command` is one.
std::optional<Error> stepFailure(const QUndoCommand* command)
{
    // Any other kind of command, or none, yields no failure.
    const auto* step = dynamic_cast<const LibraryStepCommand*>(command);
    return step ? step->failure() : std::nullopt;
}

} // namespace

DocumentActions::DocumentActions(Workspace& workspace)
    : m_workspace(workspace)
{
}

// Without dialogs, or when the user cancels the choice, nothing happens.
void DocumentActions::openPDF()
{
    FileDialogs* dialogs = m_workspace.m_dialogs;
    const auto path = dialogs
        ? dialogs->chooseFileToOpen(QStringLiteral("PDF auswählen"), QStringLiteral("PDF-Dokumente (*.pdf *.PDF)"))
        : std::nullopt;
    if (path)
        openPDFFile(*path);
}

void DocumentActions::openPDFFile(const QString& path)
{
    // Shown from its first page on while the rest is prepared.
    openPDFFile(path, PdfDocument::openForViewing(path));
}

// Asks again after each wrong password, telling the dialog the last one failed; giving up leaves
// the last error, reported below as a file not loaded.
void DocumentActions::openPDFFile(const QString& path, Result<std::shared_ptr<PdfDocument>> opened)
{
    FileDialogs* dialogs = m_workspace.m_dialogs;
    // A protected file: asked until it opens or the user gives up.
    while (!opened && dialogs
        && (opened.error().kind() == ErrorKind::pdfEncrypted || opened.error().kind() == ErrorKind::pdfWrongPassword)) {
        const auto password
            = dialogs->askPassword(QFileInfo(path).fileName(), opened.error().kind() == ErrorKind::pdfWrongPassword);
        if (!password)
            break;
        opened = PdfDocument::openForViewing(path, *password);
    }
    if (!opened) {
        m_workspace.setStatusText(statusMessage(StatusText::pdfNotLoaded, opened.error().description()));
        return;
    }
    std::shared_ptr<PdfDocument> document = std::move(opened).value();
    // Nothing could be placed on it, and every page action would fail.
    if (document->pageCount() <= 0) {
        m_workspace.setStatusText(
            statusMessage(StatusText::pdfNotLoaded, Error(ErrorKind::pdfHasNoPages).description()));
        return;
    }
    // Asked only once the file has opened: a file that cannot be read costs
    // the user no question and no save.
    const QPointer<Workspace> workspace(&m_workspace);
    const auto show = [workspace, document, path](bool afterSave) {
        if (workspace)
            workspace->showDocument(document, path, afterSave ? workspace->statusText() : QString());
    };
    // After a save the line keeps saying where the work went.
    if (settleUnsavedWork([show] { show(true); }))
        show(false);
}

void DocumentActions::openRecentDocument(const QString& path)
{
    // A recent path that is no longer a file leaves the list and is named on the status line
    // instead of being opened.
    if (!QFileInfo(path).isFile()) {
        m_workspace.recentDocuments().remove(path);
        m_workspace.setStatusText(statusMessage(StatusText::pdfGone, QFileInfo(path).fileName()));
        return;
    }
    openPDFFile(path);
}

void DocumentActions::openDroppedFiles(const QList<QUrl>& urls)
{
    const std::optional<DroppedFiles> dropped = sortDroppedFiles(urls);
    if (!dropped) {
        m_workspace.setStatusText(statusMessage(StatusText::dropRefused));
        return;
    }
    // A PDF takes precedence; a single PNG goes through the library actions' own import with its
    // status text, and only several PNGs are imported here directly.
    if (!dropped->pdf.isEmpty()) {
        openPDFFile(dropped->pdf);
        return;
    }
    if (dropped->pngs.size() == 1) {
        m_workspace.m_libraryActions->importStampFile(dropped->pngs.constFirst());
        return;
    }
    // Every file is tried; the line then names what came in and, file by
    // file, what did not and why.
    QStringList names;
    QStringList failures;
    for (const QString& path : dropped->pngs) {
        const auto imported = m_workspace.stampLibrary().importPreset(path);
        if (imported)
            names.append(imported.value().displayName());
        else
            failures.append(QFileInfo(path).fileName() + QStringLiteral(": ") + imported.error().description());
    }
    if (failures.isEmpty()) {
        m_workspace.setStatusText(statusMessage(StatusText::imported, names.join(QStringLiteral(", "))));
        return;
    }
    // With three files of which two came in, this passes "2", "3" and the one failure as "name:
    // reason"; several failures are joined with "; ".
    m_workspace.setStatusText(statusMessage(StatusText::someImported, QString::number(names.size()),
        QString::number(dropped->pngs.size()), failures.join(QStringLiteral("; "))));
}

void DocumentActions::closeDocument()
{
    // Without an open document there is nothing to settle or close.
    if (!m_workspace.pdfDocument())
        return;
    const QPointer<Workspace> workspace(&m_workspace);
    auto close = [workspace] {
        if (workspace)
            workspace->dropDocument();
    };
    if (settleUnsavedWork(close))
        close();
}

// Without dialogs the answer counts as Cancel, so unsaved work is never dropped unasked.
bool DocumentActions::settleUnsavedWork(std::function<void()> afterSave)
{
    if (!m_workspace.hasUnsavedChanges())
        return true;
    FileDialogs* dialogs = m_workspace.m_dialogs;
    const UnsavedWorkAnswer answer
        = dialogs ? dialogs->askToSaveChanges(m_workspace.documentFileName()) : UnsavedWorkAnswer::Cancel;
    switch (answer) {
    case UnsavedWorkAnswer::Discard:
        return true;
    case UnsavedWorkAnswer::Cancel:
        return false;
    case UnsavedWorkAnswer::Save:
        // The save flow keeps afterSave; this call returns false at once and the caller's step
        // waits for it.
        m_workspace.m_saveFlow.begin(std::move(afterSave));
        return false;
    }
    // Reached only for a value outside the enumeration; treated like Cancel.
    return false;
}

void DocumentActions::addStampToCurrentPage(const std::optional<StampPreset>& preset)
{
    if (!preset) {
        m_workspace.setStatusText(statusMessage(StatusText::noActiveStamp));
        return;
    }
    TextStampPlacing& textStamps = m_workspace.textStamps();
    // A text stamp's lines depend on the document's file name and page count, so it needs an open
    // document; with free fields the window is asked for them and placing continues in
    // placeTextStamp().
    if (textStamps.isTextStamp(preset->id())) {
        if (!m_workspace.pdfDocument()) {
            m_workspace.setStatusText(Error(ErrorKind::stampNotPrepared).description());
            return;
        }
        if (const std::optional<FieldRequest> request = textStamps.request(preset->id()))
            emit m_workspace.textStampFieldsRequested(*request);
        else
            placeTextStamp(preset->id(), {});
        return;
    }
    StampLibrary& library = m_workspace.stampLibrary();
    const std::optional<QImage> image = library.image(*preset);
    // An entry whose picture cannot be read is reported like having no active stamp.
    if (!image || image->isNull()) {
        m_workspace.setStatusText(statusMessage(StatusText::noActiveStamp));
        return;
    }
    const auto placed = m_workspace.placeImageOnCurrentPage(*image, preset->id());
    if (!placed) {
        m_workspace.setStatusText(placed.error().description());
        return;
    }
    library.recordUse(preset->id());
    // The page number is shown counting from one.
    m_workspace.setStatusText(statusMessage(
        StatusText::stampPlaced, QString::number(m_workspace.currentPageIndex() + 1), preset->displayName()));
}

void DocumentActions::placeTextStamp(
    const QUuid& presetID, const QHash<QString, QString>& answers, const QString& initials)
{
    const std::shared_ptr<PdfDocument>& document = m_workspace.pdfDocument();
    if (!document)
        return;
    TextStampPlacing& textStamps = m_workspace.textStamps();
    // Initials are stored trimmed and only when non-blank, so blank input keeps the earlier
    // initials.
    if (!initials.trimmed().isEmpty())
        textStamps.store().setInitials(initials.trimmed());
    const std::optional<TextStampSource> source = textStamps.source(presetID, answers, m_workspace.documentFileName());
    if (!source) {
        m_workspace.setStatusText(statusMessage(StatusText::noActiveStamp));
        return;
    }
    const qint64 pageIndex = m_workspace.currentPageIndex();
    const QImage image = textStamps.image(*source, pageIndex, document->pageCount());
    const auto placed = m_workspace.placeImageOnCurrentPage(image, presetID,
        textStampSize(source->definition, filledLines(*source, pageIndex, document->pageCount(), std::nullopt)));
    if (!placed) {
        m_workspace.setStatusText(placed.error().description());
        return;
    }
    // Keeps the source under the new placement's id; use is recorded only after a successful
    // placement.
    textStamps.placed(placed.value().id(), *source);
    m_workspace.stampLibrary().recordUse(presetID);
    m_workspace.setStatusText(statusMessage(StatusText::stampPlaced, QString::number(pageIndex + 1), source->name));
}

void DocumentActions::deleteSelectedStamp()
{
    const std::optional<QUuid> selected = m_workspace.selectedStampID();
    if (!selected)
        return;
    // Only a stamp of the page shown: a key never changes what the user
    // cannot see.
    const qint64 page = m_workspace.currentPageIndex();
    // No plan means the selection is not on the page shown; it is then cleared instead of deleted.
    std::optional<PagesChange> deletion = planStampDeletion(m_workspace.placements(), page, *selected);
    if (!deletion) {
        m_workspace.setSelectedStampID(std::nullopt);
        return;
    }
    // Pushing onto the undo stack also applies the change, making the deletion one undoable step.
    m_workspace.m_undoStack.push(new ReplacePagesCommand(m_workspace.m_placements, PlacementStepText::deleted, page,
        std::move(deletion->before), std::move(deletion->after)));
    m_workspace.setStatusText(statusMessage(StatusText::stampDeleted));
}

bool DocumentActions::setSelectedStampOpacity(double opacity, quint64 gesture)
{
    const StampItem* stamp = m_workspace.selectedStampOnPage();
    if (!stamp)
        return false;
    StampLook look = stamp->look;
    look.opacity = opacity;
    m_workspace.changeStamp(
        stamp->id(), stamp->pageIndex, stamp->rect, look, { StampRectChange::Kind::Opacity, gesture });
    m_workspace.setStatusText(
        statusMessage(StatusText::opacity, QString::number(std::lround(clampedOpacity(opacity) * 100))));
    return true;
}

bool DocumentActions::setSelectedStampBlend(StampBlend blend)
{
    const StampItem* stamp = m_workspace.selectedStampOnPage();
    if (!stamp)
        return false;
    StampLook look = stamp->look;
    look.blend = blend;
    m_workspace.changeStamp(stamp->id(), stamp->pageIndex, stamp->rect, look, { StampRectChange::Kind::Blend, 0 });
    m_workspace.setStatusText(
        statusMessage(blend == StampBlend::Multiply ? StatusText::blendMultiply : StatusText::blendNormal));
    return true;
}

// Adds to the current angle and goes through setSelectedStampAngle(), so normalising and keeping
// the stamp on its page happen in one place.
bool DocumentActions::turnSelectedStamp(double degrees)
{
    const StampItem* stamp = m_workspace.selectedStampOnPage();
    return stamp && setSelectedStampAngle(stamp->look.rotation + degrees);
}

bool DocumentActions::setSelectedStampAngle(double degrees)
{
    const StampItem* stamp = m_workspace.selectedStampOnPage();
    if (!stamp)
        return false;
    StampLook look = stamp->look;
    look.rotation = normalizedAngle(degrees);
    // The turned stamp stays on the page, as a drag keeps it in view.
    const std::shared_ptr<PdfDocument>& document = m_workspace.pdfDocument();
    const std::optional<PdfPage> page = document ? document->page(stamp->pageIndex) : std::nullopt;
    // Without a document or page the rectangle stays as it is and is never reported as made
    // smaller.
    const CarriedStamp kept = page ? turnedStampOnPage(page->geometry, stamp->rect, stamp->look.rotation, look.rotation)
                                   : CarriedStamp { stamp->rect, false };
    m_workspace.changeStamp(stamp->id(), stamp->pageIndex, kept.rect, look, { StampRectChange::Kind::Rotate, 0 });
    // German number format with up to six significant digits, e.g. 22.5 → "22,5".
    const QString angle = QLocale(QLocale::German).toString(look.rotation, 'g', 6);
    m_workspace.setStatusText(statusMessage(kept.madeSmaller ? StatusText::turnedSmaller : StatusText::turned, angle));
    return true;
}

void DocumentActions::undo()
{
    QUndoStack& history = m_workspace.m_undoStack;
    if (!history.canUndo())
        return;
    // Read before undo(), since the stack's undo text then names the step before.
    const QString step = history.undoText();
    history.undo();
    // The step may bring back a picture drawn for an earlier minute or number.
    m_workspace.refreshTextStampPictures();
    // After an undo the index points at the command just undone; after a redo that command sits at
    // index − 1.
    if (const std::optional<Error> failure = stepFailure(history.command(history.index())))
        m_workspace.setStatusText(statusMessage(StatusText::undoIncomplete, failure->description()));
    else
        m_workspace.setStatusText(statusMessage(StatusText::undone, step));
}

void DocumentActions::redo()
{
    QUndoStack& history = m_workspace.m_undoStack;
    if (!history.canRedo())
        return;
    const QString step = history.redoText();
    history.redo();
    m_workspace.refreshTextStampPictures();
    if (const std::optional<Error> failure = stepFailure(history.command(history.index() - 1)))
        m_workspace.setStatusText(statusMessage(StatusText::redoIncomplete, failure->description()));
    else
        m_workspace.setStatusText(statusMessage(StatusText::redone, step));
}

} // namespace markwell
