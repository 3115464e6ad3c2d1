// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's state and every user action, each reporting its outcome
// on the status line. The document model: views follow its precise change
// signals (and those of placements()) and call its operations; every change
// of the placements is one undoable step.
#pragma once

#include "document/StampItem.h"
#include "library/PresetLooks.h"
#include "library/StampLibrary.h"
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

class Workspace : public QObject {
    Q_OBJECT
public:
    // `dialogs` is not owned and must outlive the workspace; it also serves
    // the library's import dialog.
    explicit Workspace(FileDialogs* dialogs, WorkspaceSettings settings = {}, QObject* parent = nullptr);
    ~Workspace() override;

    static const QString initialStatusText;

    StampLibrary& stampLibrary() const { return *m_stampLibrary; }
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
    // The selected placement's look changed in one respect, as the window's
    // controls and keys ask: one undo step each (calls with the same nonzero
    // `gesture` merge, as a slider's steps do). The rectangle stays. False
    // when nothing is selected on the page shown.
    bool setSelectedStampOpacity(double opacity, quint64 gesture = 0);
    bool setSelectedStampBlend(StampBlend blend);
    // The selected placement's look becomes the look the library entry
    // `presetID` places its stamps with; or the entry places them as new
    // stamps again. Each says so on the status line; false when nothing is
    // selected on the page shown, the entry is not in the library or the
    // file cannot be written.
    bool rememberSelectedLookForPreset(const QUuid& presetID);
    bool resetPresetLook(const QUuid& presetID);
    // Turns by `degrees` clockwise (negative: anticlockwise), e.g. ±90, or
    // to the angle `degrees`; the turned stamp stays on its page
    // (turnedStampOnPage), the rectangle moving with the angle.
    bool turnSelectedStamp(double degrees);
    bool setSelectedStampAngle(double degrees);

    // Actions. While the export splash is shown none of them starts: no
    // dialog, no change, not even of the status line.
    void openPDF();
    // What openPDF() does once its dialog returned `path`; a file that opens
    // replaces the document only after settleUnsavedWork() let it.
    void openPDFFile(const QString& path);
    // The same with PdfDocument::openForViewing(path) already done
    // elsewhere (at program start, beside building the window): `opened`
    // is its result.
    void openPDFFile(const QString& path, Result<std::shared_ptr<PdfDocument>> opened);
    // A file of the recent list; one that has gone leaves the list with a
    // status text.
    void openRecentDocument(const QString& path);
    // The PDF files opened last, most recent first; every opened one joins.
    RecentDocuments& recentDocuments() { return m_recentDocuments; }
    void importStampToLibrary();
    // What importStampToLibrary() does once its dialog returned `path`;
    // true when the file was imported. A picture without transparency is
    // first offered to have its white background removed (cancelling there
    // imports nothing).
    bool importStampFile(const QString& path);
    // A new library entry from `presetID`'s picture with its white
    // background removed, as the user sets it in the offered dialog; the
    // entry itself stays. Only for pictures without transparency; true when
    // the new entry was made.
    bool removeWhiteBackground(const QUuid& presetID);
    // Files dropped on the window: one PDF is opened, PNG files are imported
    // one after another, every one tried; with several, the status line
    // says how many came in and, for each that did not, why. Anything else (other files, several PDFs, a mix,
    // something that is not a local file) is refused with a status text and
    // changes nothing.
    void openDroppedFiles(const QList<QUrl>& urls);
    // The library entry `preset` (absent: none chosen) placed on the page
    // shown, as the toolbar, a tile or a recent row asks; a text stamp with
    // free fields asks for them first. Says so on the status line.
    void addStampToCurrentPage(const std::optional<StampPreset>& preset);
    // Deletes the selected placement when it is on the page shown; a
    // selection elsewhere is cleared instead.
    void deleteSelectedStamp();
    // Removes the library entry and its placements as one step; undoing it
    // brings back the entry, its image and its placements.
    void removePreset(const QUuid& presetID);
    // Closes the open document after settleUnsavedWork() let it (after the
    // save, when the user chose to save); back to the state without one.
    void closeDocument();
    // Renames the library entry as one step; true when the name is now
    // `name` (trimmed), false with the reason on the status line.
    bool renamePreset(const QUuid& presetID, const QString& name);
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

    // Before the placements are given up (another document, the window
    // closing): true when the caller may go on at once, because nothing is
    // unsaved or the user discards it. Otherwise false: the user cancelled,
    // or chose to save, which starts the export flow; `afterSave` then runs
    // once, on the next turn of the event loop, after that save succeeded,
    // and never when it was cancelled or failed. False without a question
    // while the splash is shown.
    bool settleUnsavedWork(std::function<void()> afterSave);

    // Places the text stamp of `presetID` with the answers to its request
    // (free fields by name); a non-empty `initials` becomes the user's
    // initials first. Placed at its real size, centred on the current page.
    void placeTextStamp(const QUuid& presetID, const QHash<QString, QString>& answers, const QString& initials = {});

    // Gives placed text stamps of the page shown whose picture no longer
    // shows what the next save writes (another minute or day, another next
    // number) their new picture; not a step of the history, and no number
    // is taken. Runs by itself at each new minute, when the counter moves,
    // after undo, redo and saves, and when another page is shown; the
    // window asks again when it becomes active.
    void refreshTextStampPictures();

    // A recent row or library tile was chosen.
    void chooseLibraryEntry(const StampPreset& preset);
    // Take back or repeat the last placement step; the status line names it.
    // Nothing happens when there is none.
    void undo();
    void redo();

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
    // placeTextStamp(), or drops it.
    void textStampFieldsRequested(const markwell::FieldRequest& request);

private:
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
