// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Workspace.h"

#include "document/PDFExporter.h"
#include "platform/ImageCodec.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace markwell {

// The workspace starts with this as its status text.
const QString Workspace::initialStatusText = QStringLiteral("PDF laden, Stempelbibliothek füllen und loslegen.");

namespace {

const QString noActiveStampText = QStringLiteral("Kein aktiver Stempel gewählt.");
const QString placementFailedText = QStringLiteral("Stempel konnte nicht vorbereitet werden.");

// Every failure of the placement step returns this same error, so callers see one message whatever
// went wrong.
Error placementError()
{
    return Error { QStringLiteral("Markwell"), 1, placementFailedText };
}

} // namespace

QRectF newStampRect(const PageGeometry& page, double aspectRatio)
{
    const QSizeF visible = displaySize(page);
    // Example: a visible width of 595 gives min(166.6, 190) = 166.6, and an aspect ratio of 2
    // makes the stamp 83.3 high. The rectangle is centred in display space.
    const double width = std::min(visible.width() * 0.28, 190.0);
    const double height = width / aspectRatio;
    const QRectF display(visible.width() * 0.5 - width * 0.5, visible.height() * 0.5 - height * 0.5, width, height);
    // On an unturned, uncropped page this is the media box centre exactly.
    if (page.rotation == 0 && page.cropBox == page.mediaBox) {
        const QRectF& box = page.mediaBox;
        return { box.center().x() - width * 0.5, box.center().y() - height * 0.5, width, height };
    }
    return displayRectToPage(page, display);
}

Workspace::Workspace(FileDialogs* dialogs, WorkspaceSettings settings, QObject* parent)
    : QObject(parent)
    , m_dialogs(dialogs)
    , m_settings(settings)
    , m_stampLibrary(std::make_unique<StampLibrary>())
    , m_statusText(initialStatusText)
{
    // Library imports use the same file dialogs as the workspace.
    m_stampLibrary->setFileDialogs(dialogs);
    // Library changes are passed on as the workspace's changed signal.
    connect(m_stampLibrary.get(), &StampLibrary::changed, this, &Workspace::changed);
}

Workspace::~Workspace() = default;

QString Workspace::pageDisplayText() const
{
    if (!m_pdfDocument)
        return QStringLiteral("–");
    // The page shown is counted from 1: index 0 of a 12-page document reads "1 / 12".
    return QStringLiteral("%1 / %2").arg(m_currentPageIndex + 1).arg(m_pdfDocument->pageCount());
}

qsizetype Workspace::totalStampCount() const
{
    return stampCount(m_stampsByPage);
}

qsizetype Workspace::currentPageStampCount() const
{
    const auto it = m_stampsByPage.find(m_currentPageIndex);
    // A page with no entry in the map counts as 0 stamps.
    return it == m_stampsByPage.end() ? 0 : it->second.size();
}

void Workspace::setPdfDocument(std::shared_ptr<PdfDocument> document)
{
    m_pdfDocument = std::move(document);
    emit pdfDocumentChanged();
    emit changed();
}

void Workspace::setStampsByPage(StampPageMap map)
{
    m_stampsByPage = std::move(map);
    emit stampsByPageChanged();
    emit changed();
}

void Workspace::setCurrentPageIndex(qint64 index)
{
    // Only this setter and setShowExportSplash skip unchanged values; the other setters emit their
    // signals on every call.
    if (m_currentPageIndex == index)
        return;
    m_currentPageIndex = index;
    emit currentPageIndexChanged();
    emit changed();
}

void Workspace::setSelectedStampID(std::optional<QUuid> id)
{
    m_selectedStampID = id;
    emit selectedStampIDChanged();
    emit changed();
}

void Workspace::setStatusText(const QString& text)
{
    m_statusText = text;
    emit statusTextChanged();
    emit changed();
}

void Workspace::setShowExportSplash(bool shown)
{
    if (m_showExportSplash == shown)
        return;
    m_showExportSplash = shown;
    emit showExportSplashChanged();
    emit changed();
}

void Workspace::openPDF()
{
    const auto path = m_dialogs
        ? m_dialogs->chooseFileToOpen(QStringLiteral("PDF auswählen"), QStringLiteral("PDF-Dokumente (*.pdf *.PDF)"))
        : std::nullopt;
    if (!path)
        return;
    auto document = PdfDocument::open(*path);
    // A failed load keeps the previous document, stamps, page and selection, and only reports the
    // failure.
    if (!document) {
        setStatusText(QStringLiteral("PDF konnte nicht geladen werden."));
        return;
    }
    setPdfDocument(std::move(document));
    // Once the new document is set, its first page is shown, and the old stamps and selection are
    // cleared. Each setter emits its own signals, so observers hear several changes in a row.
    setCurrentPageIndex(0);
    setStampsByPage({});
    setSelectedStampID(std::nullopt);
    setStatusText(QStringLiteral("PDF geladen: ") + QFileInfo(*path).fileName());
}

void Workspace::importStampToLibrary()
{
    const auto path = m_stampLibrary->openImportPanel();
    if (!path)
        return;
    const auto imported = m_stampLibrary->importPreset(*path);
    // importPreset returns either the new preset, whose display name is reported, or an error,
    // whose description is reported.
    if (imported)
        setStatusText(QStringLiteral("Stempel importiert: ") + imported.value().displayName());
    else
        setStatusText(QStringLiteral("Stempel konnte nicht importiert werden: ") + imported.error().description);
}

void Workspace::addStampToCurrentPage(const std::optional<StampPreset>& preset)
{
    if (!preset) {
        setStatusText(noActiveStampText);
        return;
    }
    const std::optional<QImage> image = m_stampLibrary->image(*preset);
    // A missing image and a null image are both reported as no active stamp.
    if (!image || image->isNull()) {
        setStatusText(noActiveStampText);
        return;
    }
    const auto placed = addStampToCurrentPage(*image, preset->id());
    if (!placed) {
        setStatusText(placed.error().description);
        return;
    }
    // The preset's use is recorded only after the stamp was actually placed.
    m_stampLibrary->recordUse(preset->id());
    setStatusText(
        QStringLiteral("Stempel auf Seite %1 eingefügt: ").arg(m_currentPageIndex + 1) + preset->displayName());
}

Result<StampItem> Workspace::addStampToCurrentPage(const QImage& image, const QUuid& presetID)
{
    if (!m_pdfDocument)
        return placementError();
    const auto page = m_pdfDocument->page(m_currentPageIndex);
    if (!page)
        return placementError();
    const std::optional<QByteArray> png = encodePng(image);
    if (!png)
        return placementError();

    const QSizeF size = image.size();
    // The aspect ratio is width over height, with the height floored at 1 to avoid dividing by
    // zero and the ratio floored at 0.1. Example: 400×200 gives 2.0, and 10×500 gives 0.02, which
    // is raised to 0.1.
    const double aspectRatio = std::max(size.width() / std::max(size.height(), 1.0), 0.1);
    StampItem item(m_currentPageIndex, newStampRect(page->geometry, aspectRatio), aspectRatio, *png, presetID);

    // The map is edited as a copy and then set whole, so stampsByPageChanged and changed fire once
    // with the finished map.
    StampPageMap map = m_stampsByPage;
    insertStamp(map, item);
    setStampsByPage(std::move(map));
    // The new stamp becomes the selected one.
    setSelectedStampID(item.id());
    return item;
}

void Workspace::deleteSelectedStamp()
{
    // With nothing selected, nothing happens and the status stays as it was.
    if (!m_selectedStampID)
        return;
    StampPageMap map = m_stampsByPage;
    deleteStamp(map, *m_selectedStampID);
    setStampsByPage(std::move(map));
    setSelectedStampID(std::nullopt);
    setStatusText(QStringLiteral("Ausgewählter Stempel gelöscht."));
}

void Workspace::removePreset(const QUuid& presetID)
{
    // The preset's stamps leave the document before the library is asked, so they are gone even
    // when the library removal fails.
    StampPageMap map = m_stampsByPage;
    removeStampsOfPreset(map, presetID);
    setStampsByPage(std::move(map));
    const Status removed = m_stampLibrary->removePreset(presetID);
    // A set Status carries an error, whose description is reported; an empty one means success.
    // exportPDF reads it the same way.
    if (removed)
        setStatusText(QStringLiteral("Stempel konnte nicht entfernt werden: ") + removed->description);
    else
        setStatusText(QStringLiteral("Stempel aus Bibliothek entfernt."));
}

void Workspace::beginExportFlow()
{
    // A second start while the splash runs would open a second save dialog.
    if (!m_pdfDocument || m_showExportSplash)
        return;
    if (!m_settings.exportSplashEnabled) {
        exportPDF();
        return;
    }
    setStatusText(QStringLiteral("Splash läuft … danach öffnet der Speicherdialog."));
    setShowExportSplash(true);
    // The duration is in seconds with a floor of 0.1: 1.5 gives 1500 ms, and 0 gives 100 ms.
    const int delayMs = static_cast<int>(std::max(0.1, m_settings.exportSplashDuration) * 1000.0);
    // The job checks the guarded pointer first, so a workspace destroyed before the job runs is
    // not touched.
    const QPointer<Workspace> self(this);
    auto end = [self] {
        if (!self)
            return;
        // The splash is hidden before exportPDF opens the save dialog.
        self->setShowExportSplash(false);
        self->exportPDF();
    };
    // A scheduler set through setSplashEndScheduler takes the place of the timer.
    if (m_scheduleSplashEnd)
        m_scheduleSplashEnd(delayMs, std::move(end));
    else
        QTimer::singleShot(delayMs, this, std::move(end));
}

void Workspace::exportPDF()
{
    if (!m_pdfDocument)
        return;
    // Without dialogs there is no path, and the export is reported as cancelled.
    const auto path = m_dialogs ? m_dialogs->chooseFileToSave(QStringLiteral("Neue PDF speichern"),
                          QStringLiteral("PDF-Dokumente (*.pdf)"), QStringLiteral("gestempelt.pdf"))
                                : std::nullopt;
    if (!path) {
        setStatusText(QStringLiteral("Speichern abgebrochen."));
        return;
    }
    const Status saved = PDFExporter::save(*m_pdfDocument, m_stampsByPage, *path);
    if (saved)
        setStatusText(QStringLiteral("Fehler beim Speichern: ") + saved->description);
    else
        setStatusText(QStringLiteral("PDF gespeichert: ") + QFileInfo(*path).fileName());
}

void Workspace::chooseLibraryEntry(const StampPreset& preset)
{
    // Choosing an entry makes it the library's active preset, and the status line names it.
    m_stampLibrary->selectPreset(preset.id());
    setStatusText(QStringLiteral("Aktiver Stempel: ") + preset.displayName());
}

} // namespace markwell
