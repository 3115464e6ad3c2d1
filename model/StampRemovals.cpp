// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/StampRemovals.h"

namespace markwell {

std::optional<PagesChange> planStampDeletion(const PlacementModel& placements, qint64 pageIndex, const QUuid& id)
{
    const QList<StampItem>& list = placements.stampsOnPage(pageIndex);
    QList<StampItem> kept = list;
    // removeIf returns how many placements it removed; zero means this page's list does not hold
    // the id.
    if (kept.removeIf([&](const StampItem& item) { return item.id() == id; }) == 0)
        return std::nullopt;
    // The before state keeps the current selection, and the after state has none. Both states
    // start with no lists.
    PagesChange change { { {}, placements.selectedStampID() }, { {}, std::nullopt } };
    change.before.lists[pageIndex] = list;
    change.after.lists[pageIndex] = std::move(kept);
    return change;
}

PagesChange planPresetRemoval(const PlacementModel& placements, const QUuid& presetID)
{
    // The same selection is on both sides, so undo and redo do not move it.
    PagesChange change { { {}, placements.selectedStampID() }, { {}, placements.selectedStampID() } };
    for (const auto& [page, list] : placements.stampsByPage()) {
        QList<StampItem> kept = list;
        if (kept.removeIf([&](const StampItem& item) { return item.presetID == presetID; }) == 0)
            continue;
        change.before.lists[page] = list;
        change.after.lists[page] = kept.isEmpty() ? std::nullopt : std::optional<QList<StampItem>>(std::move(kept));
    }
    return change;
}

} // namespace markwell
