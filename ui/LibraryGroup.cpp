// SPDX-License-Identifier: GPL-3.0-or-later
// The sidebar's library group.
#include "ui/LibraryGroup.h"

#include "library/PresetListModel.h"
#include "model/Workspace.h"
#include "ui/Appearance.h"
#include "ui/LibraryGrid.h"
#include "ui/PresetViews.h"
#include "ui/TextStampDesigner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace markwell {

LibraryGroup::LibraryGroup(Workspace& workspace, const PresetListModel& model, ImageLoader loadImage, QWidget* parent)
    : SidebarGroup(QStringLiteral("Stempelbibliothek"), 12, parent)
    , m_model(model)
{
    auto* header = new QHBoxLayout;
    m_addPng = new QPushButton(QStringLiteral("PNG hinzufügen"), this);
    connect(m_addPng, &QPushButton::clicked, &workspace, &Workspace::importStampToLibrary);
    header->addWidget(m_addPng);
    m_designText = new QPushButton(QStringLiteral("Textstempel entwerfen …"), this);
    connect(m_designText, &QPushButton::clicked, this, [this, &workspace] {
        TextStampDesigner designer(workspace, window());
        designer.exec();
    });
    header->addWidget(m_designText);
    header->addStretch(1);
    column()->addLayout(header);
    column()->addWidget(
        sidebarText(QStringLiteral("Doppelklick = direkt einfügen"), uiFont(11), secondaryColor(palette()), this));

    m_empty = sidebarText(
        QStringLiteral("Noch keine Stempel in der Bibliothek."), uiFont(12), secondaryColor(palette()), this);
    m_empty->setContentsMargins(0, 4, 0, 4);
    column()->addWidget(m_empty);

    Workspace* ws = &workspace;
    m_grid = new LibraryGrid(
        model,
        [this, ws, loadImage](const StampPreset& preset, QWidget* parent) {
            const QUuid id = preset.id();
            // The callbacks look the entry up when they run: it may have changed since.
            return new PresetTile(
                preset, loadImage(preset), false,
                [ws, id] {
                    if (const std::optional<StampPreset> entry = ws->stampLibrary().preset(id))
                        ws->chooseLibraryEntry(*entry);
                },
                [this, ws, id] {
                    m_grid->holdOrderWhilePointed();
                    ws->addStampToCurrentPage(ws->stampLibrary().preset(id));
                },
                [ws, id] { ws->removePreset(id); }, parent);
        },
        this);
    column()->addWidget(m_grid);

    connect(&model, &PresetListModel::rowsInserted, this, &LibraryGroup::updateEmptyState);
    connect(&model, &PresetListModel::rowsRemoved, this, &LibraryGroup::updateEmptyState);
    connect(&model, &PresetListModel::modelReset, this, &LibraryGroup::updateEmptyState);
    updateEmptyState();
}

void LibraryGroup::updateEmptyState()
{
    const bool empty = m_model.rowCount() == 0;
    m_empty->setVisible(empty);
    m_grid->setVisible(!empty);
}

} // namespace markwell
