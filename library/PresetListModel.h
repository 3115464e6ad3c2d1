// SPDX-License-Identifier: GPL-3.0-or-later
// A list of library entries as a Qt item model: all entries in the library's
// order, or the recent ones. It follows the store and announces each change
// precisely (rows inserted, removed, moved, data changed), so views keep the
// items that did not change.
#pragma once

#include "library/StampPreset.h"

#include <QAbstractListModel>
#include <QList>
#include <QUuid>

#include <optional>

namespace markwell {

class StampLibrary;

class PresetListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Source {
        Library, // presets(), in the library's sort order
        Recent // recentPresets()
    };
    enum Role {
        IdRole = Qt::UserRole + 1, // QUuid
        BuiltinRole, // bool: the entry has a builtinKey
        SelectedRole // bool: the entry is the library's selectedPresetID
    };

    // Follows `library`, which must outlive the model.
    PresetListModel(const StampLibrary& library, Source source, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<StampPreset>& presets() const { return m_presets; }
    const StampPreset& preset(int row) const { return m_presets.at(row); }
    // The row of the entry with `id`, or -1.
    int rowOf(const QUuid& id) const;
    bool isSelected(int row) const;

    // Brings the rows in line with `target` in as few steps as it can find:
    // removals, then moves and insertions, then data changes. A repeated id
    // in `target` is taken once.
    void sync(const QList<StampPreset>& target);

private:
    void followSelection();

    const StampLibrary& m_library;
    Source m_source;
    QList<StampPreset> m_presets;
    std::optional<QUuid> m_selectedID;
};

} // namespace markwell
