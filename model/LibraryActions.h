// SPDX-License-Identifier: GPL-3.0-or-later
// The user's actions on the stamp library: import, rename, remove, choose,
// and the looks its entries place their stamps with. Each reports its
// outcome through statusReported(); the workspace hands the object out only
// while no export splash is shown.
#pragma once

#include "library/PresetLooks.h"
#include "library/StampLibrary.h"
#include "model/PlacementModel.h"
#include "platform/FileDialogs.h"

#include <QObject>
#include <QString>
#include <QUndoStack>
#include <QUuid>

namespace markwell {

class LibraryActions : public QObject {
    Q_OBJECT
public:
    // Nothing is owned; all must outlive the actions. `dialogs` may be null
    // (no questions are asked then).
    LibraryActions(StampLibrary& library, PresetLooks& looks, FileDialogs* dialogs, PlacementModel& placements,
        QUndoStack& history, QObject* parent = nullptr);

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
    // Removes the library entry and its placements as one step; undoing it
    // brings back the entry, its image and its placements.
    void removePreset(const QUuid& presetID);
    // Renames the library entry as one step; true when the name is now
    // `name` (trimmed), false with the reason on the status line.
    bool renamePreset(const QUuid& presetID, const QString& name);
    // A recent row or library tile was chosen.
    void chooseLibraryEntry(const StampPreset& preset);
    // The selected placement's look becomes the look the library entry
    // `presetID` places its stamps with; or the entry places them as new
    // stamps again. Each says so on the status line; false when nothing is
    // selected on the page shown, the entry is not in the library or the
    // file cannot be written.
    bool rememberSelectedLookForPreset(const QUuid& presetID);
    bool resetPresetLook(const QUuid& presetID);

signals:
    void statusReported(const QString& text);

private:
    StampLibrary& m_library;
    PresetLooks& m_looks;
    FileDialogs* m_dialogs;
    PlacementModel& m_placements;
    QUndoStack& m_history;
};

} // namespace markwell
