// SPDX-License-Identifier: GPL-3.0-or-later
// The undoable steps on the placements.
#include "model/PlacementCommands.h"

namespace markwell {

namespace {

// Selection writes from commands announce only a real change, so a drag's
// steps do not repaint every selection mark each time.
void restoreSelection(PlacementModel& model, const std::optional<QUuid>& selection)
{
    // Comparing the optionals means an absent selection equals only another absent one.
    if (model.selectedStampID() != selection)
        model.setSelectedStampID(selection);
}

} // namespace

ReplacePagesCommand::ReplacePagesCommand(
    PlacementModel& model, const QString& text, qint64 pageIndex, State before, State after, QUndoCommand* parent)
    : QUndoCommand(text, parent)
    , m_model(model)
    , m_pageIndex(pageIndex)
    , m_before(std::move(before))
    , m_after(std::move(after))
{
}

void ReplacePagesCommand::apply(const State& state)
{
    // Only pages named in the map are touched, and a nullopt entry removes that page's list. Pages
    // outside the change keep their lists.
    for (const auto& [page, list] : state.lists)
        m_model.setPageStamps(page, list);
    // The lists are set first, then the selection, then the page. Views that react to the
    // selection or page signal therefore already find the new lists.
    restoreSelection(m_model, state.selection);
    m_model.setCurrentPageIndex(m_pageIndex);
}

void ReplacePagesCommand::undo()
{
    apply(m_before);
}

void ReplacePagesCommand::redo()
{
    apply(m_after);
}

ChangeStampRectCommand::ChangeStampRectCommand(
    PlacementModel& model, const StampItem& stamp, const QRectF& rect, StampRectChange change)
    : QUndoCommand(change.kind == StampRectChange::Kind::Resize ? PlacementStepText::resized : PlacementStepText::moved)
    , m_model(model)
    , m_stampID(stamp.id())
    , m_pageIndex(stamp.pageIndex)
    , m_before(stamp.rect)
    , m_after(rect)
    , m_change(change)
    , m_selection(model.selectedStampID())
{
    // A rectangle equal to the old one makes the command obsolete, and QUndoStack then drops it
    // after pushing, so no empty step remains.
    setObsolete(m_before == m_after);
}

bool ChangeStampRectCommand::mergeWith(const QUndoCommand* other)
{
    // The static_cast holds because QUndoStack calls mergeWith only for a command with the same
    // id().
    const auto* next = static_cast<const ChangeStampRectCommand*>(other);
    // Gesture 0 never merges. A different gesture, placement or page starts a new step.
    if (m_change.gesture == 0 || next->m_change.gesture != m_change.gesture || next->m_stampID != m_stampID
        || next->m_pageIndex != m_pageIndex)
        return false;
    // Only the end point moves, and m_before stays the rectangle from before the gesture. A drag
    // that returns to its start leaves an obsolete command, which the stack removes.
    m_after = next->m_after;
    setObsolete(m_before == m_after);
    return true;
}

void ChangeStampRectCommand::apply(const QRectF& rect)
{
    m_model.setStampRect(m_pageIndex, m_stampID, rect);
    // Both undo and redo restore the selection recorded when the command was made.
    restoreSelection(m_model, m_selection);
    m_model.setCurrentPageIndex(m_pageIndex);
}

void ChangeStampRectCommand::undo()
{
    apply(m_before);
}

void ChangeStampRectCommand::redo()
{
    apply(m_after);
}

} // namespace markwell
