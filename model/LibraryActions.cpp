// SPDX-License-Identifier: GPL-3.0-or-later
// The stamp library's actions, each one step of the history where it changes
// something, each reported on the status line.
#include "model/LibraryActions.h"

#include "model/LibraryCommands.h"
#include "model/StampRemovals.h"
#include "model/StatusTexts.h"
#include "platform/WhiteBackground.h"

#include <QFileInfo>
#include <QImage>

#include <utility>

namespace markwell {

namespace {

// The selected placement when it is on the page shown, or null.
const StampItem* selectedStampOnPage(const PlacementModel& placements)
{
    // The result is null when nothing is selected, or when the selected ID is not in the current
    // page's list, because findStamp searches only the page it is given.
    const std::optional<QUuid>& id = placements.selectedStampID();
    return id ? placements.findStamp(placements.currentPageIndex(), *id) : nullptr;
}

} // namespace

LibraryActions::LibraryActions(StampLibrary& library, PresetLooks& looks, FileDialogs* dialogs,
    PlacementModel& placements, QUndoStack& history, QObject* parent)
    : QObject(parent)
    , m_library(library)
    , m_looks(looks)
    , m_dialogs(dialogs)
    , m_placements(placements)
    , m_history(history)
{
}

bool LibraryActions::rememberSelectedLookForPreset(const QUuid& presetID)
{
    const StampItem* stamp = selectedStampOnPage(m_placements);
    const std::optional<StampPreset> entry = m_library.preset(presetID);
    if (!stamp || !entry)
        return false;
    // The look is normalized before it is stored. The same normalized value is described on the
    // status line, so the message shows exactly what was written.
    const StampLook look = normalizedLook(stamp->look);
    // Storing or resetting a look pushes no history step; on failure the error's description goes
    // to the status line and the call returns false.
    if (const Result<void> stored = m_looks.setLook(presetID, look); !stored) {
        emit statusReported(statusMessage(StatusText::lookNotStored, stored.error().description()));
        return false;
    }
    emit statusReported(statusMessage(StatusText::lookStored, entry->displayName(), lookDescription(look)));
    return true;
}

bool LibraryActions::resetPresetLook(const QUuid& presetID)
{
    const std::optional<StampPreset> entry = m_library.preset(presetID);
    if (!entry)
        return false;
    if (const Result<void> reset = m_looks.resetLook(presetID); !reset) {
        emit statusReported(statusMessage(StatusText::lookNotReset, reset.error().description()));
        return false;
    }
    emit statusReported(statusMessage(StatusText::lookReset, entry->displayName()));
    return true;
}

void LibraryActions::importStampToLibrary()
{
    // The panel's result is optional. A dismissed panel imports nothing and reports nothing.
    const auto path = m_library.openImportPanel();
    if (path)
        importStampFile(*path);
}

bool LibraryActions::importStampFile(const QString& path)
{
    // A scan or photo of a stamp brings its paper along: offer to take it
    // out. Pictures that have transparency already are taken as they are.
    const QImage picture(path);
    // The question is skipped when there are no dialogs, when the file does not load as an image,
    // or when the image already has transparency; the file then goes straight to importPreset
    // below.
    if (m_dialogs && !picture.isNull() && !hasTransparency(picture)) {
        const auto choice = m_dialogs->askWhiteRemoval(picture, true);
        // An empty choice means the dialog was cancelled, so nothing is imported at all.
        if (!choice) {
            emit statusReported(statusMessage(StatusText::importCancelled));
            return false;
        }
        // A choice without a removal means the user declined; control falls through to the plain
        // import of the unchanged file.
        if (choice->removal) {
            const auto added = m_library.addPresetImage(
                markwell::removeWhiteBackground(picture, *choice->removal), QFileInfo(path).completeBaseName());
            if (!added) {
                emit statusReported(statusMessage(StatusText::notImported, added.error().description()));
                return false;
            }
            emit statusReported(statusMessage(StatusText::importedWithoutWhite, added.value().displayName()));
            return true;
        }
    }
    const auto imported = m_library.importPreset(path);
    if (!imported) {
        emit statusReported(statusMessage(StatusText::notImported, imported.error().description()));
        return false;
    }
    emit statusReported(statusMessage(StatusText::imported, imported.value().displayName()));
    return true;
}

bool LibraryActions::removeWhiteBackground(const QUuid& presetID)
{
    const std::optional<StampPreset> preset = m_library.preset(presetID);
    // A missing entry and an image that cannot be read both end in the same entryImageMissing
    // report.
    const std::optional<QImage> picture = preset ? m_library.image(*preset) : std::nullopt;
    if (!picture) {
        emit statusReported(statusMessage(StatusText::entryImageMissing));
        return false;
    }
    if (hasTransparency(*picture)) {
        emit statusReported(statusMessage(StatusText::alreadyTransparent));
        return false;
    }
    // No dialogs, a cancelled dialog or a declined removal all return false without any status
    // message.
    const auto choice = m_dialogs ? m_dialogs->askWhiteRemoval(*picture, false) : std::nullopt;
    if (!choice || !choice->removal)
        return false;
    // The original entry stays in the library. The new entry is named after it, with a suffix
    // appended.
    const auto added = m_library.addPresetImage(markwell::removeWhiteBackground(*picture, *choice->removal),
        preset->displayName() + QStringLiteral(" (freigestellt)"));
    if (!added) {
        emit statusReported(statusMessage(StatusText::whiteNotRemoved, added.error().description()));
        return false;
    }
    // The cleaned picture is the same stamp: it is placed alike.
    if (const std::optional<StampLook> look = m_looks.look(presetID))
        (void)m_looks.setLook(added.value().id(), *look);
    emit statusReported(statusMessage(StatusText::whiteRemoved, added.value().displayName()));
    return true;
}

void LibraryActions::removePreset(const QUuid& presetID)
{
    // The placement change is planned while the model still holds the placements. This makes
    // `before` the model's current state, as ReplacePagesCommand requires.
    PagesChange placements = planPresetRemoval(m_placements, presetID);
    Result<std::optional<RemovedPreset>> removed = m_library.removePreset(presetID);
    // If the library fails, the planned change is dropped, nothing is pushed, and the placements
    // stay as they are.
    if (!removed) {
        emit statusReported(statusMessage(StatusText::entryNotRemoved, removed.error().description()));
        return;
    }
    if (!removed.value())
        return; // gone already
    // Ask nothing: the step takes back entry, image and placements alike.
    m_history.push(new RemovePresetCommand(m_library, m_placements, std::move(*std::move(removed).value()),
        m_placements.currentPageIndex(), std::move(placements.before), std::move(placements.after)));
    // The push has already run the command's first redo(). Because the library had removed the
    // entry before the command was made, that redo() took away only the placements.
    emit statusReported(statusMessage(StatusText::entryRemoved));
}

bool LibraryActions::renamePreset(const QUuid& presetID, const QString& name)
{
    const std::optional<StampPreset> entry = m_library.preset(presetID);
    if (!entry)
        return false;
    const QString before = entry->displayName();
    // The stored name is read back instead of using `name`, because the library may change it. If
    // the result equals the old name, no step is pushed and nothing is reported.
    if (const Result<void> renamed = m_library.renamePreset(presetID, name); !renamed) {
        emit statusReported(statusMessage(StatusText::entryNotRenamed, renamed.error().description()));
        return false;
    }
    const QString after = m_library.preset(presetID)->displayName();
    if (after == before)
        return true;
    // The command is made after the rename already happened. Its first redo(), run by push,
    // changes nothing.
    m_history.push(new RenamePresetCommand(m_library, presetID, before, after));
    emit statusReported(statusMessage(StatusText::entryRenamed, after));
    return true;
}

void LibraryActions::chooseLibraryEntry(const StampPreset& preset)
{
    // Choosing an entry adds no history step; only the status line reports it.
    m_library.selectPreset(preset.id());
    emit statusReported(statusMessage(StatusText::activeStamp, preset.displayName()));
}

} // namespace markwell
