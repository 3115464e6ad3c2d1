// SPDX-License-Identifier: GPL-3.0-or-later
// The undoable steps on the stamp library: removing an entry, with its
// placements, and renaming one.
#pragma once

#include "library/StampLibrary.h"
#include "model/PlacementCommands.h"

#include <QUndoCommand>

#include <optional>

namespace markwell {

namespace LibraryStepText {
inline const QString removed = QStringLiteral("Stempel aus Bibliothek entfernt.");
inline const QString renamed = QStringLiteral("Stempel umbenannt.");
} // namespace LibraryStepText

// A step on the library. The history cannot carry an error, so the step
// keeps the one of its last undo() or redo() for the caller to report.
class LibraryStepCommand : public QUndoCommand {
public:
    using QUndoCommand::QUndoCommand;

    // Whether the step also changed placements of the document: only such
    // steps make the document differ from its saved state.
    virtual bool changesPlacements() const = 0;
    const std::optional<Error>& failure() const { return m_failure; }

protected:
    std::optional<Error> m_failure;
};

// The steps from the clean state to the current one change placements (or
// the clean state can no longer be reached).
bool placementsChangedSinceClean(const QUndoStack& stack);

// Removing a library entry and its placements. It is made after the library
// already removed the entry: the first redo() (run when it is pushed) only
// takes the placements away. Undo puts entry, image, place and state back
// (StampLibrary::restorePreset), then the placements; the image waits in the
// library's hidden folder for as long as this step lives.
class RemovePresetCommand : public LibraryStepCommand {
public:
    // `placements` may be empty: the entry had none.
    RemovePresetCommand(StampLibrary& library, PlacementModel& model, RemovedPreset removed, qint64 pageIndex,
        ReplacePagesCommand::State before, ReplacePagesCommand::State after);

    bool changesPlacements() const override { return childCount() > 0; }
    void undo() override;
    void redo() override;

private:
    StampLibrary& m_library;
    QUuid m_presetID;
    std::optional<RemovedPreset> m_removed; // empty while the entry is in the library
};

// A new display name for a library entry. Made after the library renamed
// it; the first redo() changes nothing.
class RenamePresetCommand : public LibraryStepCommand {
public:
    RenamePresetCommand(StampLibrary& library, const QUuid& id, QString before, QString after);

    bool changesPlacements() const override { return false; }
    void undo() override;
    void redo() override;

private:
    StampLibrary& m_library;
    QUuid m_id;
    QString m_before;
    QString m_after;
    bool m_done = true;
};

} // namespace markwell
