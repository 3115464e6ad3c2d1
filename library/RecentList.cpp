// SPDX-License-Identifier: GPL-3.0-or-later
// The recent list on top of its preference.
#include "library/RecentList.h"

#include "library/LibraryPreferences.h"

#include <QHash>

#include <algorithm>

namespace markwell {

QList<QUuid> RecentList::ids() const
{
    return readRecentPresetPreference();
}

QList<StampPreset> RecentList::presets(const QList<StampPreset>& presets) const
{
    // Maps each id to its row, so each stored id needs one lookup instead of a scan of `presets`.
    QHash<QUuid, qsizetype> rows;
    rows.reserve(presets.size());
    for (qsizetype row = presets.size() - 1; row >= 0; --row)
        rows.insert(presets[row].id(), row); // the first of a repeated id wins
    QList<StampPreset> recent;
    for (const QUuid& id : ids()) {
        const auto row = rows.constFind(id);
        if (row == rows.cend())
            continue;
        recent.append(presets[*row]);
        if (recent.size() == shownLimit)
            break;
    }
    return recent;
}

void RecentList::prepend(QUuid id)
{
    const QList<QUuid> before = ids();
    QList<QUuid> after = before;
    after.removeAll(id);
    after.prepend(id);
    // The cut comes after the prepend, so the oldest id falls off: with 12 stored, a new id pushes
    // out the last one.
    after = after.mid(0, storedLimit);
    // Rewritten even when unchanged: invalid texts read before are dropped.
    writeRecentPresetPreference(after);
    if (after != before)
        emit recentChanged();
}

qsizetype RecentList::remove(QUuid id)
{
    QList<QUuid> kept = ids();
    // The position is taken before removing, so insert() can put the id back where it stood. The
    // preference is rewritten even when the id was absent.
    const qsizetype index = kept.indexOf(id);
    kept.removeAll(id);
    writeRecentPresetPreference(kept);
    if (index >= 0)
        emit recentChanged();
    return index;
}

void RecentList::insert(QUuid id, qsizetype index)
{
    QList<QUuid> after = ids();
    after.removeAll(id);
    // Removing first keeps the id in the list only once. The clamp turns an index past the end
    // into an append: index 20 in a list of 5 puts the id at 5.
    after.insert(std::clamp<qsizetype>(index, 0, after.size()), id);
    writeRecentPresetPreference(after.mid(0, storedLimit));
    // Announced every time, unlike prepend() and remove().
    emit recentChanged();
}

} // namespace markwell
