// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's state and actions, and the history of placement steps.
#include "model/Workspace.h"

#include "document/PDFExporter.h"
#include "document/StampAnchoring.h"
#include "document/StampRequest.h"
#include "library/TextStampImage.h"
#include "model/DroppedFiles.h"
#include "model/PlacementCommands.h"
#include "model/StampCopies.h"

#include <QFileInfo>
#include <QPointer>
#include <QStringList>

#include <utility>

namespace markwell {

const QString Workspace::initialStatusText = QStringLiteral("PDF laden, Stempelbibliothek füllen und loslegen.");

namespace {

const QString noActiveStampText = QStringLiteral("Kein aktiver Stempel gewählt.");
Error placementError()
{
    return Error(ErrorKind::stampNotPrepared);
}

} // namespace

Workspace::Workspace(FileDialogs* dialogs, WorkspaceSettings settings, QObject* parent)
    : QObject(parent)
    , m_dialogs(dialogs)
    , m_stampLibrary(std::make_unique<StampLibrary>())
    , m_textStamps(std::make_unique<TextStampPlacing>(*m_stampLibrary))
    , m_saveFlow(dialogs, settings,
          { .hasDocument = [this] { return m_pdfDocument != nullptr; },
              .write = [this](const QString& path) { return writeCopy(path); },
              .report = [this](const QString& text) { setStatusText(text); } })
    , m_statusText(initialStatusText)
{
    m_stampLibrary->setFileDialogs(dialogs);
    connect(&m_undoStack, &QUndoStack::cleanChanged, this, &Workspace::unsavedChangesChanged);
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
}

Workspace::~Workspace() = default;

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
    return m_pdfDocument && !m_undoStack.isClean();
}

void Workspace::setPdfDocument(std::shared_ptr<PdfDocument> document)
{
    m_pdfDocument = std::move(document);
    emit pdfDocumentChanged();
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

void Workspace::undo()
{
    if (showExportSplash() || !m_undoStack.canUndo())
        return;
    const QString step = m_undoStack.undoText();
    m_undoStack.undo();
    setStatusText(QStringLiteral("Rückgängig: ") + step);
}

void Workspace::redo()
{
    if (showExportSplash() || !m_undoStack.canRedo())
        return;
    const QString step = m_undoStack.redoText();
    m_undoStack.redo();
    setStatusText(QStringLiteral("Wiederholt: ") + step);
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
    Result<std::shared_ptr<PdfDocument>> opened = PdfDocument::open(path);
    if (!opened) {
        setStatusText(QStringLiteral("PDF konnte nicht geladen werden: ") + opened.error().description());
        return;
    }
    std::shared_ptr<PdfDocument> document = std::move(opened).value();
    // Asked only once the file has opened: a file that cannot be read costs
    // the user no question and no save.
    const QPointer<Workspace> self(this);
    auto show = [self, document, path] {
        if (self)
            self->showDocument(document, path);
    };
    if (settleUnsavedWork(show))
        show();
}

void Workspace::showDocument(std::shared_ptr<PdfDocument> document, const QString& path)
{
    const QString fileName = QFileInfo(path).fileName();
    m_documentFileName = fileName;
    m_documentPath = QFileInfo(path).absoluteFilePath();
    m_textStamps->clear();
    setPdfDocument(std::move(document));
    setCurrentPageIndex(0);
    setStampsByPage({}); // also clears the history
    setSelectedStampID(std::nullopt);
    setStatusText(QStringLiteral("PDF geladen: ") + fileName);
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
    const auto imported = m_stampLibrary->importPreset(path);
    if (!imported) {
        setStatusText(QStringLiteral("Stempel konnte nicht importiert werden: ") + imported.error().description());
        return false;
    }
    setStatusText(QStringLiteral("Stempel importiert: ") + imported.value().displayName());
    return true;
}

void Workspace::openDroppedFiles(const QList<QUrl>& urls)
{
    if (showExportSplash())
        return;
    const std::optional<DroppedFiles> dropped = sortDroppedFiles(urls);
    if (!dropped) {
        setStatusText(QStringLiteral("Ablegen nicht möglich: Bitte eine PDF-Datei oder PNG-Bilder ablegen."));
        return;
    }
    if (!dropped->pdf.isEmpty()) {
        openPDFFile(dropped->pdf);
        return;
    }
    // Each file as the import dialog would bring it; a failure is what the
    // line keeps at the end, since a later success would hide it.
    QStringList names;
    QString failure;
    for (const QString& path : dropped->pngs) {
        const bool imported = importStampFile(path);
        if (imported && failure.isEmpty())
            names.append(m_stampLibrary->selectedPreset()->displayName()); // the import made it active
        else if (!imported && failure.isEmpty())
            failure = m_statusText;
    }
    if (!failure.isEmpty())
        setStatusText(failure);
    else if (names.size() > 1)
        setStatusText(QStringLiteral("Stempel importiert: ") + names.join(QStringLiteral(", ")));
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
        setStatusText(noActiveStampText);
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
        setStatusText(noActiveStampText);
        return;
    }
    const auto placed = addStampToCurrentPage(*image, preset->id());
    if (!placed) {
        setStatusText(placed.error().description());
        return;
    }
    m_stampLibrary->recordUse(preset->id());
    setStatusText(
        QStringLiteral("Stempel auf Seite %1 eingefügt: ").arg(currentPageIndex() + 1) + preset->displayName());
}

void Workspace::placeTextStamp(const QUuid& presetID, const QHash<QString, QString>& answers, const QString& initials)
{
    if (showExportSplash() || !m_pdfDocument)
        return;
    if (!initials.trimmed().isEmpty())
        m_textStamps->store().setInitials(initials.trimmed());
    const std::optional<TextStampSource> source = m_textStamps->source(presetID, answers, m_documentFileName);
    if (!source) {
        setStatusText(noActiveStampText);
        return;
    }
    const qint64 pageIndex = currentPageIndex();
    const QImage image = m_textStamps->image(*source, pageIndex, m_pdfDocument->pageCount());
    const auto placed = addStampToCurrentPage(image, presetID,
        textStampSize(source->definition, filledLines(*source, pageIndex, m_pdfDocument->pageCount(), std::nullopt)));
    if (!placed) {
        setStatusText(placed.error().description());
        return;
    }
    m_textStamps->placed(placed.value().id(), *source);
    m_stampLibrary->recordUse(presetID);
    setStatusText(QStringLiteral("Stempel auf Seite %1 eingefügt: ").arg(pageIndex + 1) + source->name);
}

Result<void> Workspace::writeCopy(const QString& path)
{
    m_saveNote.clear();
    Result<FinishedCopy> finished = m_textStamps->finish(*m_pdfDocument, stampsByPage());
    if (!finished)
        return finished.error();
    if (Result<void> saved = PDFExporter::save(*m_pdfDocument, finished.value().stampsByPage, path); !saved)
        return saved;
    m_saveNote = m_textStamps->journal(finished.value(), m_documentPath, QFileInfo(path).absoluteFilePath());
    return {};
}

Result<StampItem> Workspace::addStampToCurrentPage(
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
    StampItem item(pageIndex, rect, stamp.aspectRatio, stamp.png, presetID);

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
    // Ids are unique, but every list is searched, so a stray copy goes too.
    ReplacePagesCommand::State before { {}, selected };
    ReplacePagesCommand::State after { {}, std::nullopt };
    std::optional<qint64> shownPage;
    for (const auto& [page, list] : stampsByPage()) {
        QList<StampItem> kept = list;
        if (kept.removeIf([&](const StampItem& item) { return item.id() == *selected; }) == 0)
            continue;
        before.lists[page] = list;
        after.lists[page] = std::move(kept); // an emptied list stays
        if (!shownPage)
            shownPage = page;
    }
    if (shownPage) {
        m_undoStack.push(new ReplacePagesCommand(
            m_placements, PlacementStepText::deleted, *shownPage, std::move(before), std::move(after)));
    } else {
        setSelectedStampID(std::nullopt);
    }
    setStatusText(QStringLiteral("Ausgewählter Stempel gelöscht."));
}

void Workspace::removePreset(const QUuid& presetID)
{
    if (showExportSplash())
        return;
    // The selection stays as it is, even when it pointed at a removed one.
    ReplacePagesCommand::State before { {}, selectedStampID() };
    ReplacePagesCommand::State after { {}, selectedStampID() };
    for (const auto& [page, list] : stampsByPage()) {
        QList<StampItem> kept = list;
        if (kept.removeIf([&](const StampItem& item) { return item.presetID == presetID; }) == 0)
            continue;
        before.lists[page] = list;
        after.lists[page] = kept.isEmpty() ? std::nullopt : std::optional<QList<StampItem>>(std::move(kept));
    }
    // The placements carry their own image bytes, so undoing brings them
    // back even though the library file below is gone for good.
    if (!after.lists.empty()) {
        m_undoStack.push(new ReplacePagesCommand(m_placements, PlacementStepText::removedWithEntry, currentPageIndex(),
            std::move(before), std::move(after)));
    }
    const Result<void> removed = m_stampLibrary->removePreset(presetID);
    if (!removed)
        setStatusText(QStringLiteral("Stempel konnte nicht entfernt werden: ") + removed.error().description());
    else
        setStatusText(QStringLiteral("Stempel aus Bibliothek entfernt."));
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
        setStatusText(QStringLiteral("Alle gewählten Seiten tragen den Stempel schon."));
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
    setStatusText(received == 1 ? QStringLiteral("Stempel auf 1 weitere Seite übernommen.")
                                : QStringLiteral("Stempel auf %1 weitere Seiten übernommen.").arg(received));
}

void Workspace::chooseLibraryEntry(const StampPreset& preset)
{
    if (showExportSplash())
        return;
    m_stampLibrary->selectPreset(preset.id());
    setStatusText(QStringLiteral("Aktiver Stempel: ") + preset.displayName());
}

} // namespace markwell
