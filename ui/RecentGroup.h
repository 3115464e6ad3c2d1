// SPDX-License-Identifier: GPL-3.0-or-later
// Sidebar group "Zuletzt verwendet": one row per recent entry, following the
// recent entries' item model; hidden while there is none.
#pragma once

#include "library/StampPreset.h"
#include "ui/SidebarParts.h"

#include <QImage>
#include <QList>

#include <functional>
#include <optional>

namespace markwell {

class PresetListModel;
class PresetRow;
class Workspace;

// Rows are made for inserted entries only and kept while their entry stays
// recent; a reorder moves them, a change updates them.
class RecentGroup : public SidebarGroup {
    Q_OBJECT
public:
    // `model` must outlive the group.
    RecentGroup(Workspace& workspace, const PresetListModel& model, ImageLoader loadImage, QWidget* parent = nullptr);

    // In the model's order.
    const QList<PresetRow*>& rows() const { return m_rows; }
    qint64 rowsMade() const { return m_rowsMade; }

private:
    PresetRow* makeRow(int modelRow);
    void insertRows(int first, int last);
    void removeRows(int first, int last);
    void moveRows(int first, int last, int destination);
    void updateRows(int first, int last);

    Workspace& m_workspace;
    const PresetListModel& m_model;
    ImageLoader m_loadImage;
    QList<PresetRow*> m_rows;
    qint64 m_rowsMade = 0;
};

} // namespace markwell
