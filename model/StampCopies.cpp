// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/StampCopies.h"

#include "document/StampAnchoring.h"
#include "platform/PdfDocument.h"

#include <algorithm>

namespace markwell {

std::optional<StampCopies> planStampCopies(const PlacementModel& placements, const PdfDocument& document,
    const QUuid& id, const std::optional<QList<qint64>>& pageIndices, const QHash<QUuid, QUuid>& copiedFrom)
{
    const StampItem* source = nullptr;
    // The caller gives no page, so every page is searched; the assignment in the condition keeps
    // the first match.
    for (const auto& [page, list] : placements.stampsByPage()) {
        if ((source = placements.findStamp(page, id)))
            break;
    }
    // Carrying the rectangle needs the source page's geometry, so a source whose page is not in
    // the document gives no plan.
    const std::optional<PdfPage> sourcePage = source ? document.page(source->pageIndex) : std::nullopt;
    if (!source || !sourcePage)
        return std::nullopt;

    // An id missing from copiedFrom is its own origin. For example, with copiedFrom {B to A, C to
    // A}, the origin of A, B and C is A in each case.
    const auto originOf = [&](const QUuid& stamp) { return copiedFrom.value(stamp, stamp); };
    const QUuid origin = originOf(id);
    QList<qint64> targets = pageIndices.value_or(QList<qint64>());
    // An absent list means pages 0 to pageCount minus 1; a list that is present but empty means no
    // targets.
    if (!pageIndices) {
        for (qint64 page = 0; page < document.pageCount(); ++page)
            targets.append(page);
    }

    StampCopies copies;
    copies.sourcePage = source->pageIndex;
    // The selection is the same before and after, so undo and redo leave it unchanged.
    copies.before.selection = copies.after.selection = placements.selectedStampID();
    const StampPageMap& map = placements.stampsByPage();
    for (const qint64 pageIndex : targets) {
        const std::optional<PdfPage> page = document.page(pageIndex);
        // This skips pages outside the document, and also a page listed twice, because its after
        // list is already in the plan.
        if (!page || copies.after.lists.count(pageIndex))
            continue;
        const QList<StampItem>& list = placements.stampsOnPage(pageIndex);
        // The source's own page holds the source, whose origin matches, so that page never gets a
        // copy.
        const bool holdsOne = std::any_of(
            list.begin(), list.end(), [&](const StampItem& item) { return originOf(item.id()) == origin; });
        if (holdsOne)
            continue;
        const CarriedStamp carried
            = carryStamp(sourcePage->geometry, source->rect, page->geometry, source->look.rotation);
        if (carried.madeSmaller)
            ++copies.madeSmaller;
        StampItem copy(pageIndex, carried.rect, source->aspectRatio, source->imageData, source->presetID);
        copy.look = source->look;
        copies.origins.append({ copy.id(), origin });
        const auto existing = map.find(pageIndex);
        // A page without a list records nullopt as its before state, so undo restores the absence
        // of a list and not an empty list.
        copies.before.lists[pageIndex]
            = existing != map.end() ? std::optional<QList<StampItem>>(existing->second) : std::nullopt;
        QList<StampItem> extended = list;
        extended.append(copy);
        copies.after.lists[pageIndex] = std::move(extended);
    }
    return copies;
}

} // namespace markwell
