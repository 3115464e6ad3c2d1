// SPDX-License-Identifier: GPL-3.0-or-later
// Placements set up through the workspace's own steps, as a user makes them,
// for tests and benchmarks of the model layer and above.
#pragma once

#include "model/Workspace.h"

#include <QImage>
#include <QRectF>

#include <optional>

namespace markwell::test {

// Places `image` on `page` of the open document and moves it to `rect`
// (page space): two steps in the history. Turns to `page` and leaves
// nothing selected. Returns the stored record, or nothing when the
// placement failed.
inline std::optional<StampItem> placeStamp(Workspace& ws, qint64 page, const QRectF& rect, const QImage& image)
{
    ws.setCurrentPageIndex(page);
    const Result<StampItem> placed = ws.placeImageOnCurrentPage(image, QUuid::createUuid());
    if (!placed)
        return std::nullopt;
    const QUuid id = placed.value().id();
    ws.changeStampRect(id, page, rect, { StampRectChange::Kind::Move, 0 });
    ws.setSelectedStampID(std::nullopt);
    const StampItem* stored = ws.placements().findStamp(page, id);
    return stored ? std::optional<StampItem>(*stored) : std::nullopt;
}

} // namespace markwell::test
