// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's state, with one status line for every outcome; the
// user's actions are handed out by library() and document(). The document
// model: views follow its precise change signals (and those of
// placements()) and call its operations; every change of the placements is
// one undoable step.
#pragma once

#include "document/StampItem.h"
#include "library/PresetLooks.h"
#include "library/StampLibrary.h"
#include "model/LibraryActions.h"
#include "model/PlacementModel.h"
#include "model/RecentDocuments.h"
#include "model/SaveFlow.h"
#include "model/TextStampPlacing.h"
#include "platform/Error.h"
#include "platform/FileDialogs.h"
#include "platform/PdfDocument.h"
#include "platform/PdfSignatures.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUndoStack>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace markwell {

class DocumentActions;

class Workspace : public QObject {
    Q_OBJECT
public:
    // `dialogs` is not owned and must outlive the workspace; it also serves
    // the library's import dialog.
    explicit Workspace(FileDialogs* dialogs, WorkspaceSettings settings = {}, QObject* parent = nullptr);
    ~Workspace() override;

    static const QString initialStatusText;

    StampLibrary& stampLibrary() const { return *m_stampLibrary; }
    // The library's actions; none while the export splash is shown, so no
    // caller can start one past it.
    LibraryActions* library() { return showExportSplash() ? nullptr : m_libraryActions.get(); }
    // The document's actions (open, close, place, delete, turn, look, undo,
    // redo); none while the export splash is shown, the same gate.
    DocumentActions* document() { return showExportSplash() ? nullptr : m_documentActions.get(); }
    // The looks library entries place their stamps with.
    const PresetLooks& presetLooks() const { return *m_presetLooks; }
    // The user's text stamps and the text stamps placed in the document.
    TextStampPlacing& textStamps() { return *m_textStamps; }
    const TextStampPlacing& textStamps() const { return *m_textStamps; }
    const std::shared_ptr<PdfDocument>& pdfDocument() const { return m_pdfDocument; }
    // The open document's file name (extension included); empty without one.
    const QString& documentFileName() const { return m_documentFileName; }
    // The placements, the selection and the page shown, with their signals.
    const PlacementModel& placements() const { return m_placements; }
    const StampPageMap& stampsByPage() const { return m_placements.stampsByPage(); }
    qint64 currentPageIndex() const { return m_placements.currentPageIndex(); }
    const std::optional<QUuid>& selectedStampID() const { return m_placements.selectedStampID(); }
    const QString& statusText() const { return m_statusText; }
    bool showExportSplash() const { return m_saveFlow.splashShown(); }
    bool exportSplashEnabled() const { return m_saveFlow.settings().exportSplashEnabled; }
    double exportSplashDuration() const { return m_saveFlow.settings().exportSplashDuration; }

    // "Stempel als Anmerkung speichern": the next saves write each stamp as
    // a locked stamp annotation instead of into the page. Signed documents
    // are always saved so.
    bool saveStampsAsAnnotations() const { return m_saveStampsAsAnnotations; }
    void setSaveStampsAsAnnotations(bool on);
    // The open document's signatures as a validator sees them. Read in the
    // background after opening: empty until then, and for unsigned
    // documents; signaturesChanged() says when they are known.
    const QList<PdfSignatureInfo>& signatures() const { return m_signatures; }

    QString pageDisplayText() const;
    qsizetype totalStampCount() const;
    qsizetype currentPageStampCount() const;

    // The history of placement changes. Its signals give canUndo/canRedo;
    // its clean state is where a "modified since" mark can hang.
    const QUndoStack& undoStack() const { return m_undoStack; }
    // The placements differ from those of the last successful save, or of
    // the opening when there was none: the history is away from its clean
    // state. Removing a library entry that had placements counts too;
    // library steps that touch no placement do not.
    bool hasUnsavedChanges() const;

    // Writes from the editor canvas and the window that are not steps in
    // the history. Turning to another page clears the selection.
    void setCurrentPageIndex(qint64 index);
    void setSelectedStampID(std::optional<QUuid> id);
    void setStatusText(const QString& text);

    // A placement's new rectangle (page space), as the canvas reports it;
    // the calls of one gesture become one undo step. False, and nothing
    // changes, when `pageIndex` does not hold a placement `id` (it was
    // deleted while the change was on its way).
    bool changeStampRect(const QUuid& id, qint64 pageIndex, const QRectF& rect, StampRectChange change);
    // The same with a new look as well (a turn may move the rectangle too);
    // the look is brought into range first.
    bool changeStamp(
        const QUuid& id, qint64 pageIndex, const QRectF& rect, const StampLook& look, StampRectChange change);

    // The PDF files opened last, most recent first; every opened one joins.
    RecentDocuments& recentDocuments() { return m_recentDocuments; }
    // The save flow (SaveFlow::begin) and the save itself, without the splash.
    void beginExportFlow();
    void exportPDF();
    using Scheduler = SaveFlow::Scheduler;
    void setSplashEndScheduler(Scheduler scheduler) { m_saveFlow.setSplashEndScheduler(std::move(scheduler)); }

    // Copies the placement `id` onto other pages, where it keeps its place
    // relative to the visible page and inside it (carryStamp): onto `pageIndices`
    // (zero-based), or onto every page when absent. Its own page and pages
    // that already hold it or a copy of it (also a copy of a copy) get none.
    // One undo step; the status line says how many pages received it and on
    // how many of them it was made smaller to fit.
    void applyStampToPages(const QUuid& id, const std::optional<QList<qint64>>& pageIndices = std::nullopt);

    // Gives placed text stamps of the page shown whose picture no longer
    // shows what the next save writes (another minute or day, another next
    // number) their new picture; not a step of the history, and no number
    // is taken. Runs by itself at each new minute, when the counter moves,
    // after undo, redo and saves, and when another page is shown; the
    // window asks again when it becomes active.
    void refreshTextStampPictures();

    // The placement step: puts `image` centred on the current page, selects
    // it and returns it; fails with "Stempel konnte nicht vorbereitet werden.".
    // The stamp gets the look remembered for `presetID`, if any, turned
    // within the page.
    // With `shownSize` (points as seen) the stamp gets that size, made
    // smaller where the page is too small, instead of the new stamps' width.
    Result<StampItem> placeImageOnCurrentPage(
        const QImage& image, const QUuid& presetID, const std::optional<QSizeF>& shownSize = std::nullopt);

signals:
    void pdfDocumentChanged();
    void signaturesChanged();
    void saveStampsAsAnnotationsChanged();
    void statusTextChanged();
    void showExportSplashChanged();
    void unsavedChangesChanged();
    // A save ended: written, or cancelled or failed.
    void exportFinished(bool saved);
    // Placing a text stamp needs answers first; the window asks and calls
    // DocumentActions::placeTextStamp(), or drops it.
    void textStampFieldsRequested(const markwell::FieldRequest& request);

private:
    // The document's actions change what the workspace holds: the document
    // shown, the history, the save flow.
    friend class DocumentActions;

    // Replaces every placement at once and clears the history, as opening a
    // document does.
    void setStampsByPage(StampPageMap map);
    // The selected placement when it is on the page shown, or null.
    const StampItem* selectedStampOnPage() const;
    void setPdfDocument(std::shared_ptr<PdfDocument> document);
    // `before`: a text the status line keeps in front of "PDF geladen".
    void showDocument(std::shared_ptr<PdfDocument> document, const QString& path, const QString& before);
    void updateUnsavedChanges();
    // The save's write: text stamps drawn for good, the copy, its journal line.
    Result<QString> writeCopy(const QString& path);
    // For a save: waits, with the busy cursor, until the document opened
    // for viewing is prepared.
    void waitForPreparedDocument();
    void dropDocument();
    void refreshTextStampPictures(const QDateTime& now);

    FileDialogs* m_dialogs;
    std::unique_ptr<StampLibrary> m_stampLibrary;
    std::unique_ptr<PresetLooks> m_presetLooks;
    std::unique_ptr<TextStampPlacing> m_textStamps;
    std::unique_ptr<LibraryActions> m_libraryActions; // made once the history is
    std::unique_ptr<DocumentActions> m_documentActions;
    std::shared_ptr<PdfDocument> m_pdfDocument;
    QString m_documentFileName;
    QString m_documentPath;
    QString m_saveNote; // what the last write adds to the status line
    PlacementModel m_placements;
    QUndoStack m_undoStack;
    SaveFlow m_saveFlow;
    QString m_statusText;
    RecentDocuments m_recentDocuments;
    // Copy id to the id of the placement it was first copied from; only
    // read for ids still on a page, so entries for undone copies do no harm.
    QHash<QUuid, QUuid> m_copiedFrom;
    bool m_unsaved = false; // as last announced
    bool m_saveStampsAsAnnotations = false;
    QList<PdfSignatureInfo> m_signatures;
};

} // namespace markwell
