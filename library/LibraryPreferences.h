// SPDX-License-Identifier: GPL-3.0-or-later
// The library's two per-user preferences: the active entry and the recent list.
#pragma once

#include <QList>
#include <QSettings>
#include <QString>
#include <QUuid>

#include <optional>

namespace markwell {

namespace preferenceKeys {
inline const QString selectedPreset = QStringLiteral("Markwell.selectedPresetID");
inline const QString recentPresets = QStringLiteral("Markwell.recentPresetIDs");
} // namespace preferenceKeys

// Named explicitly so the program and its tests share one store whatever
// the application's own names are.
QSettings openLibraryPreferences();

// The stored active id; empty when missing or not UUID text.
std::optional<QUuid> readSelectedPresetPreference();
// Stores the id, or removes the key for none; an unchanged value is not rewritten.
void writeSelectedPresetPreference(const std::optional<QUuid>& id);

// Stored recent ids in order; invalid texts skipped, a malformed value reads as empty.
QList<QUuid> readRecentPresetPreference();
void writeRecentPresetPreference(const QList<QUuid>& ids);

} // namespace markwell
