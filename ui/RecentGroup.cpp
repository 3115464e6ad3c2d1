// SPDX-License-Identifier: GPL-3.0-or-later
// The sidebar's recent entries.
#include "ui/RecentGroup.h"

#include "library/PresetListModel.h"
#include "library/StampLibrary.h"
#include "model/DocumentActions.h"
#include "model/Workspace.h"
#include "ui/PresetThumbnail.h"
#include "ui/PresetViews.h"

#include <QVBoxLayout>

namespace markwell {

// Each model signal below is mirrored on m_rows and on the column, so that index i in both is
// always model row i; the closing insertRows builds rows for the entries the model already holds.
RecentGroup::RecentGroup(Workspace& workspace, const PresetListModel& model, ImageLoader loadImage, QWidget* parent)
    : SidebarGroup(QStringLiteral("Zuletzt verwendet"), 10, parent)
    , m_workspace(workspace)
    , m_model(model)
    , m_loadImage(std::move(loadImage))
{
    connect(&model, &PresetListModel::rowsInserted, this,
        [this](const QModelIndex&, int first, int last) { insertRows(first, last); });
    // This is connected to the about-to signal so the rows are taken while their indices still
    // match the model's.
    connect(&model, &PresetListModel::rowsAboutToBeRemoved, this,
        [this](const QModelIndex&, int first, int last) { removeRows(first, last); });
    // `destination` is the model's target row, counted before the move; moveRows converts it.
    connect(&model, &PresetListModel::rowsMoved, this,
        [this](const QModelIndex&, int first, int last, const QModelIndex&, int destination) {
            moveRows(first, last, destination);
        });
    connect(&model, &PresetListModel::dataChanged, this,
        [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
            updateRows(topLeft.row(), bottomRight.row());
        });
    // A reset drops every row and builds all of them anew; with no rows, removeRows(0, -1) runs
    // its loop zero times.
    connect(&model, &PresetListModel::modelReset, this, [this] {
        removeRows(0, static_cast<int>(m_rows.size()) - 1);
        insertRows(0, m_model.rowCount() - 1);
    });
    // Only the matching row's thumbnail is reloaded. An id the model doesn't hold, or a row that
    // was not made, is ignored.
    connect(&workspace.stampLibrary(), &StampLibrary::presetImageChanged, this, [this](const QUuid& id) {
        const int row = m_model.rowOf(id);
        if (row >= 0 && row < m_rows.size())
            m_rows[row]->thumbnail()->setImage(m_loadImage(m_model.preset(row)));
    });
    insertRows(0, model.rowCount() - 1);
}

PresetRow* RecentGroup::makeRow(int modelRow)
{
    const StampPreset& preset = m_model.preset(modelRow);
    const QUuid id = preset.id();
    // The callbacks look the entry up when they run: it may have changed since.
    auto* row = new PresetRow(
        preset, m_loadImage(preset), m_model.isSelected(modelRow),
        [this, id] {
            const std::optional<StampPreset> entry = m_workspace.stampLibrary().preset(id);
            if (LibraryActions* library = m_workspace.library(); library && entry)
                library->chooseLibraryEntry(*entry);
        },
        [this, id] {
            if (DocumentActions* document = m_workspace.document())
                document->addStampToCurrentPage(m_workspace.stampLibrary().preset(id));
        },
        this);
    // This counts every row ever built; moves and updates reuse rows and leave it unchanged.
    ++m_rowsMade;
    return row;
}

// Rows are inserted in ascending order, so each lands at its own model index. An empty range such
// as (0, -1) makes nothing but still sets the visibility.
void RecentGroup::insertRows(int first, int last)
{
    for (int modelRow = first; modelRow <= last; ++modelRow) {
        PresetRow* row = makeRow(modelRow);
        m_rows.insert(modelRow, row);
        column()->insertWidget(modelRow, row);
    }
    setVisible(!m_rows.isEmpty());
}

void RecentGroup::removeRows(int first, int last)
{
    // Going from last down keeps the indices of the rows not yet taken valid.
    for (int i = last; i >= first; --i) {
        PresetRow* row = m_rows.takeAt(i);
        column()->removeWidget(row);
        // Deleted later: the row may be reporting the click that removes it.
        row->hide();
        row->deleteLater();
    }
    setVisible(!m_rows.isEmpty());
}

// Example: rows 1..2 of six are moved to destination 5. After removing them four rows remain, to =
// 5 - 2 = 3, and they return at 3 and 4. A destination at or before first needs no shift.
void RecentGroup::moveRows(int first, int last, int destination)
{
    const int count = last - first + 1;
    const QList<PresetRow*> moving = m_rows.mid(first, count);
    m_rows.remove(first, count);
    const int to = destination > first ? destination - count : destination;
    for (int i = 0; i < count; ++i)
        m_rows.insert(to + i, moving[i]);
    // Only widgets whose layout position differs from the list are moved; removeWidget leaves the
    // widget alive and keeps its parent.
    for (int i = 0; i < m_rows.size(); ++i) {
        if (column()->indexOf(m_rows[i]) != i) {
            column()->removeWidget(m_rows[i]);
            column()->insertWidget(i, m_rows[i]);
        }
    }
}

// Rows keep their images here; only the texts and the highlight follow the model.
void RecentGroup::updateRows(int first, int last)
{
    for (int i = first; i <= last; ++i) {
        m_rows[i]->setPreset(m_model.preset(i));
        m_rows[i]->setSelected(m_model.isSelected(i));
    }
}

} // namespace markwell
