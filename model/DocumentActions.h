// SPDX-License-Identifier: GPL-3.0-or-later
// The user's actions on the document and its placements: open, close,
// place, delete, turn, change the look, undo and redo. Each reports its
// outcome on the workspace's status line; the workspace hands the object
// out only while no export splash is shown.
#pragma once

#include "platform/Error.h"
#include "platform/StampLook.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace markwell {

class PdfDocument;
class StampPreset;
class Workspace;

class DocumentActions : public QObject {
    Q_OBJECT
public:
    // The workspace holds what the actions change and owns them.
    explicit DocumentActions(Workspace& workspace);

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
    // Files dropped on the window: one PDF is opened, PNG files are imported
    // one after another, every one tried; with several, the status line
    // says how many came in and, for each that did not, why. Anything else
    // (other files, several PDFs, a mix, something that is not a local
    // file) is refused with a status text and changes nothing.
    void openDroppedFiles(const QList<QUrl>& urls);
    // Closes the open document after settleUnsavedWork() let it (after the
    // save, when the user chose to save); back to the state without one.
    void closeDocument();

    // Before the placements are given up (another document, the window
    // closing): true when the caller may go on at once, because nothing is
    // unsaved or the user discards it. Otherwise false: the user cancelled,
    // or chose to save, which starts the export flow; `afterSave` then runs
    // once, on the next turn of the event loop, after that save succeeded,
    // and never when it was cancelled or failed.
    bool settleUnsavedWork(std::function<void()> afterSave);

    // The library entry `preset` (absent: none chosen) placed on the page
    // shown, as the toolbar, a tile or a recent row asks; a text stamp with
    // free fields asks for them first. Says so on the status line.
    void addStampToCurrentPage(const std::optional<StampPreset>& preset);
    // Places the text stamp of `presetID` with the answers to its request
    // (free fields by name); a non-empty `initials` becomes the user's
    // initials first. Placed at its real size, centred on the current page.
    void placeTextStamp(const QUuid& presetID, const QHash<QString, QString>& answers, const QString& initials = {});
    // Deletes the selected placement when it is on the page shown; a
    // selection elsewhere is cleared instead.
    void deleteSelectedStamp();

    // The selected placement's look changed in one respect, as the window's
    // controls and keys ask: one undo step each (calls with the same nonzero
    // `gesture` merge, as a slider's steps do). The rectangle stays. False
    // when nothing is selected on the page shown.
    bool setSelectedStampOpacity(double opacity, quint64 gesture = 0);
    bool setSelectedStampBlend(StampBlend blend);
    // Turns by `degrees` clockwise (negative: anticlockwise), e.g. ±90, or
    // to the angle `degrees`; the turned stamp stays on its page
    // (turnedStampOnPage), the rectangle moving with the angle.
    bool turnSelectedStamp(double degrees);
    bool setSelectedStampAngle(double degrees);

    // Take back or repeat the last placement step; the status line names it.
    // Nothing happens when there is none.
    void undo();
    void redo();

private:
    Workspace& m_workspace;
};

} // namespace markwell
