// SPDX-License-Identifier: GPL-3.0-or-later
// Sidebar group "Stempelbibliothek": the import button, and the grid of
// library tiles or the empty-library text.
#pragma once

#include "library/StampPreset.h"
#include "ui/SidebarParts.h"

#include <QImage>

#include <functional>
#include <optional>

class QAction;
class QLabel;
class QPushButton;

namespace markwell {

class LibraryGrid;
class PresetListModel;
class Workspace;

class LibraryGroup : public SidebarGroup {
    Q_OBJECT
public:
    // `model` must outlive the group.
    LibraryGroup(Workspace& workspace, const PresetListModel& model, ImageLoader loadImage, QWidget* parent = nullptr);

    LibraryGrid* grid() const { return m_grid; }
    QLabel* emptyLabel() const { return m_empty; }
    QPushButton* addPngButton() const { return m_addPng; }
    // Opens the text stamp designer (modal).
    QPushButton* designTextButton() const { return m_designText; }
    // F2 anywhere in the window: rename the active entry in its tile.
    QAction* renameAction() const { return m_renameAction; }

private:
    void updateEmptyState();

    const PresetListModel& m_model;
    QPushButton* m_addPng;
    QPushButton* m_designText;
    QLabel* m_empty;
    LibraryGrid* m_grid;
    QAction* m_renameAction;
};

} // namespace markwell
