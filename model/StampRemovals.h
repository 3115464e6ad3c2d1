// SPDX-License-Identifier: GPL-3.0-or-later
// Removals of placements, planned as one replacement of page lists each, so
// that every removal is a single undo step.
#pragma once

#include "model/PlacementCommands.h"

#include <QUuid>

#include <optional>

namespace markwell {

struct PagesChange {
    ReplacePagesCommand::State before; // the model's lists and selection now
    ReplacePagesCommand::State after;
};

// Deleting the placement `id` from the list of `pageIndex`: the emptied list
// stays, the selection is cleared. Absent when that page does not hold it.
std::optional<PagesChange> planStampDeletion(const PlacementModel& placements, qint64 pageIndex, const QUuid& id);

// Removing every placement made from the library entry `presetID`: emptied
// lists go, the selection stays as it is (even on a removed one). Only the
// pages that hold one are in the plan; none when no page does.
PagesChange planPresetRemoval(const PlacementModel& placements, const QUuid& presetID);

} // namespace markwell
