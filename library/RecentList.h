// SPDX-License-Identifier: GPL-3.0-or-later
// The recently used library entries: ids in the preferences, most recent first.
#pragma once

#include "library/StampPreset.h"

#include <QList>
#include <QObject>
#include <QUuid>

namespace markwell {

class RecentList : public QObject {
    Q_OBJECT
public:
    static constexpr int storedLimit = 12;
    static constexpr int shownLimit = 8;

    using QObject::QObject;

    // Stored ids in order, read anew on every call.
    QList<QUuid> ids() const;
    // The entries of `presets` for the stored ids, in the stored order,
    // stale ids skipped before the cut to 8.
    QList<StampPreset> presets(const QList<StampPreset>& presets) const;

    // Moves `id` to the front, keeping at most 12.
    void prepend(QUuid id);
    // Drops every occurrence of `id`; announces only when there was one.
    // Returns where it first stood, or -1.
    qsizetype remove(QUuid id);
    // Puts `id` back at `index` (clamped), as remove() took it, keeping at most 12.
    void insert(QUuid id, qsizetype index);

signals:
    // The stored list changed.
    void recentChanged();
};

} // namespace markwell
