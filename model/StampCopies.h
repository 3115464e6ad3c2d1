// SPDX-License-Identifier: GPL-3.0-or-later
// Copies of one placement onto other pages, planned as one replacement of
// page lists, so the copying is a single undo step.
#pragma once

#include "model/PlacementCommands.h"

#include <QHash>
#include <QList>
#include <QUuid>

#include <optional>
#include <utility>

namespace markwell {

class PdfDocument;

struct StampCopies {
    qint64 sourcePage = 0;
    ReplacePagesCommand::State before;
    ReplacePagesCommand::State after; // empty lists: no page receives a copy
    QList<std::pair<QUuid, QUuid>> origins; // each copy's id and its origin's
    qsizetype madeSmaller = 0; // copies scaled down to fit their page
};

// Copies of the placement `id` onto `pageIndices` (zero-based; every page
// when absent), each where it keeps its place relative to the visible page
// and inside it (carryStamp).
// Its own page and pages holding it or a copy of it get none; `copiedFrom`
// maps a copy's id to the placement it was first copied from, so a copy of
// a copy counts too. Absent when `id` is on no page of `document`. The
// selection stays as it is.
std::optional<StampCopies> planStampCopies(const PlacementModel& placements, const PdfDocument& document,
    const QUuid& id, const std::optional<QList<qint64>>& pageIndices, const QHash<QUuid, QUuid>& copiedFrom);

} // namespace markwell
