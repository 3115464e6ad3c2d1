// SPDX-License-Identifier: GPL-3.0-or-later
// The undoable steps on the stamp library.
#include "model/LibraryCommands.h"

#include <QUndoStack>

#include <algorithm>

namespace markwell {

bool placementsChangedSinceClean(const QUndoStack& stack)
{
    // A negative clean index means the clean state can no longer be reached, so the document
    // counts as changed.
    const int clean = stack.cleanIndex();
    if (clean < 0)
        return true;
    // The commands between the clean index and the current one, in either direction, separate the
    // two states. For example, clean 2 and index 5 checks commands 2, 3 and 4. Any command that is
    // not a library step, or a library step with placements, gives true.
    for (int i = std::min(clean, stack.index()); i < std::max(clean, stack.index()); ++i) {
        const auto* library = dynamic_cast<const LibraryStepCommand*>(stack.command(i));
        if (!library || library->changesPlacements())
            return true;
    }
    return false;
}

RemovePresetCommand::RemovePresetCommand(StampLibrary& library, PlacementModel& model, RemovedPreset removed,
    qint64 pageIndex, ReplacePagesCommand::State before, ReplacePagesCommand::State after)
    : LibraryStepCommand(after.lists.empty() ? LibraryStepText::removed : PlacementStepText::removedWithEntry)
    , m_library(library)
    , m_presetID(removed.preset.id())
    , m_removed(std::move(removed))
{
    // The placement change becomes a child command only when some page list changes.
    // QUndoCommand's base undo() and redo() run the children, which is why changesPlacements()
    // reads childCount().
    if (!after.lists.empty())
        new ReplacePagesCommand(model, text(), pageIndex, std::move(before), std::move(after), this);
}

void RemovePresetCommand::undo()
{
    m_failure.reset();
    // While m_removed holds the entry, it is out of the library. A successful restore empties it;
    // a failure keeps it, so a later undo can try again.
    if (m_removed) {
        if (Result<void> restored = m_library.restorePreset(*m_removed); restored)
            m_removed.reset();
        else
            m_failure = restored.error();
    }
    LibraryStepCommand::undo(); // the placements
}

void RemovePresetCommand::redo()
{
    m_failure.reset();
    // On the first redo after the push, m_removed already holds the entry, so only the placements
    // are removed.
    if (!m_removed) {
        Result<std::optional<RemovedPreset>> removed = m_library.removePreset(m_presetID);
        if (!removed)
            m_failure = removed.error();
        else
            m_removed = std::move(removed).value();
    }
    LibraryStepCommand::redo();
}

RenamePresetCommand::RenamePresetCommand(StampLibrary& library, const QUuid& id, QString before, QString after)
    : LibraryStepCommand(LibraryStepText::renamed)
    , m_library(library)
    , m_id(id)
    , m_before(std::move(before))
    , m_after(std::move(after))
{
}

void RenamePresetCommand::undo()
{
    m_failure.reset();
    if (Result<void> renamed = m_library.renamePreset(m_id, m_before); !renamed)
        m_failure = renamed.error();
    // Clearing m_done makes the next redo() rename again. It starts true so that the redo() run by
    // push skips the rename that already happened.
    m_done = false;
}

void RenamePresetCommand::redo()
{
    m_failure.reset();
    if (m_done)
        return;
    if (Result<void> renamed = m_library.renamePreset(m_id, m_after); !renamed)
        m_failure = renamed.error();
    m_done = true;
}

} // namespace markwell
