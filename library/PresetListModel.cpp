// SPDX-License-Identifier: GPL-3.0-or-later
// The entries as an item model, kept in line with the store by difference.
#include "library/PresetListModel.h"

#include "library/StampLibrary.h"

#include <QHash>
#include <QSet>

namespace markwell {

// Copies the library's selection before the first sync, so followSelection() has a baseline to
// compare with. The lambda picks the list for this model's source and hands it to sync(). Every
// model follows presetsChanged. A Recent model also follows recentChanged, so a change of the
// stored ids alone reaches it too. The final follow() syncs from an empty list, so the first fill
// is one run of insertions.
PresetListModel::PresetListModel(const StampLibrary& library, Source source, QObject* parent)
    : QAbstractListModel(parent)
    , m_library(library)
    , m_source(source)
    , m_selectedID(library.selectedPresetID())
{
    const auto follow = [this] { sync(m_source == Source::Library ? m_library.presets() : m_library.recentPresets()); };
    connect(&library, &StampLibrary::presetsChanged, this, follow);
    if (source == Source::Recent)
        connect(&library, &StampLibrary::recentChanged, this, follow);
    connect(&library, &StampLibrary::selectedPresetIDChanged, this, &PresetListModel::followSelection);
    follow();
}

int PresetListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: only the invisible root has rows.
    return parent.isValid() ? 0 : static_cast<int>(m_presets.size());
}

QVariant PresetListModel::data(const QModelIndex& index, int role) const
{
    // An invalid index, or one with a parent, gives an empty QVariant instead of reading outside
    // m_presets.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const StampPreset& preset = m_presets.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return preset.displayName();
    case IdRole:
        return preset.id();
    case BuiltinRole:
        return preset.isBuiltin();
    case SelectedRole:
        // Compares with the cached m_selectedID rather than asking the library, so the answer
        // agrees with the dataChanged signals that followSelection() sends.
        return isSelected(index.row());
    default:
        return {};
    }
}

QHash<int, QByteArray> PresetListModel::roleNames() const
{
    // Keeps the default role names such as "display" and adds the three custom ones for QML
    // delegates.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(IdRole, "presetID");
    names.insert(BuiltinRole, "builtin");
    names.insert(SelectedRole, "selected");
    return names;
}

int PresetListModel::rowOf(const QUuid& id) const
{
    // A linear search; ids in m_presets are unique because sync() drops repeated ones.
    for (int row = 0; row < m_presets.size(); ++row) {
        if (m_presets[row].id() == id)
            return row;
    }
    return -1;
}

bool PresetListModel::isSelected(int row) const
{
    return m_selectedID && m_presets.at(row).id() == *m_selectedID;
}

void PresetListModel::followSelection()
{
    const std::optional<QUuid> before = m_selectedID;
    m_selectedID = m_library.selectedPresetID();
    // Nothing is announced unless the selected id really changed.
    if (before == m_selectedID)
        return;
    // Both the old and the new row get a SelectedRole change, the one turning false and the other
    // true. An id that is not in the list gives -1 and is skipped.
    for (const std::optional<QUuid>& id : { before, m_selectedID }) {
        const int row = id ? rowOf(*id) : -1;
        if (row >= 0)
            emit dataChanged(index(row), index(row), { SelectedRole });
    }
}

void PresetListModel::sync(const QList<StampPreset>& given)
{
    // The first occurrence of an id wins, so a given list A, B, A becomes the target A, B.
    QList<StampPreset> target;
    QSet<QUuid> wanted;
    target.reserve(given.size());
    for (const StampPreset& preset : given) {
        if (!wanted.contains(preset.id())) {
            wanted.insert(preset.id());
            target.append(preset);
        }
    }

    // Removals, as runs from the end so the rows before stay valid.
    for (int row = static_cast<int>(m_presets.size()) - 1; row >= 0;) {
        if (wanted.contains(m_presets[row].id())) {
            --row;
            continue;
        }
        // Extends the run backwards over unwanted neighbours, so a block of rows goes in one
        // removal. With m_presets A, X, Y, B and wanted A, B: at row 2 (Y), first walks back to 1,
        // rows 1 to 2 are removed together, and the loop goes on at row 0.
        int first = row;
        while (first > 0 && !wanted.contains(m_presets[first - 1].id()))
            --first;
        beginRemoveRows(QModelIndex(), first, row);
        m_presets.remove(first, row - first + 1);
        endRemoveRows();
        row = first - 1;
    }

    // Moves and insertions, front to back: rows before `row` already match.
    QSet<QUuid> present;
    // After the removals, every remaining id is in the target, so `present` marks entries that
    // only need moving, not inserting.
    for (const StampPreset& preset : std::as_const(m_presets))
        present.insert(preset.id());
    QList<int> changed;
    for (int row = 0; row < target.size(); ++row) {
        const StampPreset& wantedHere = target[row];
        // The entry is already in place, so only its data may differ. operator== keeps dataChanged
        // to real changes.
        if (row < m_presets.size() && m_presets[row].id() == wantedHere.id()) {
            if (!(m_presets[row] == wantedHere)) {
                m_presets[row] = wantedHere;
                changed.append(row);
            }
            continue;
        }
        // Rows before `row` already match the target, so a present entry must lie after `row`, and
        // the search from row + 1 always finds it.
        if (present.contains(wantedHere.id())) {
            int from = row + 1;
            while (m_presets[from].id() != wantedHere.id())
                ++from;
            beginMoveRows(QModelIndex(), from, from, QModelIndex(), row);
            m_presets.move(from, row);
            endMoveRows();
            if (!(m_presets[row] == wantedHere)) {
                m_presets[row] = wantedHere;
                changed.append(row);
            }
            continue;
        }
        // A new entry gathers the following new entries into one insertion. With target A, N1, N2,
        // B where only A and B are present, N1 and N2 go in as rows 1 to 2 with one signal.
        int last = row;
        while (last + 1 < target.size() && !present.contains(target[last + 1].id()))
            ++last;
        beginInsertRows(QModelIndex(), row, last);
        for (int i = row; i <= last; ++i)
            m_presets.insert(i, target[i]);
        endInsertRows();
        // Jumps past the inserted block; the loop's ++row goes on after it.
        row = last;
    }

    // Data changes go out after all structural changes. The rows recorded earlier stay valid
    // because later moves and insertions only touch rows after them.
    for (int row : std::as_const(changed))
        emit dataChanged(index(row), index(row)); // any field may have changed
    // The list may have gained or lost the selected entry, so the selection is checked again;
    // followSelection() signals only when the selected id changed.
    followSelection();
}

} // namespace markwell
