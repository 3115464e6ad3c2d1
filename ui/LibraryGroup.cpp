// SPDX-License-Identifier: GPL-3.0-or-later
// The sidebar's library group.
#include "ui/LibraryGroup.h"

#include "library/PresetListModel.h"
#include "library/StampLibrary.h"
#include "model/DocumentActions.h"
#include "model/Workspace.h"
#include "ui/Appearance.h"
#include "ui/LibraryGrid.h"
#include "ui/PresetThumbnail.h"
#include "ui/PresetViews.h"
#include "ui/StampActions.h"
#include "ui/TextStampDesigner.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace markwell {

// Builds the header buttons, a hint, the empty-library label and the grid. Tile actions reach the
// workspace's library and document actions by preset id.
LibraryGroup::LibraryGroup(Workspace& workspace, const PresetListModel& model, ImageLoader loadImage, QWidget* parent)
    : SidebarGroup(QStringLiteral("Stempelbibliothek"), 12, parent)
    , m_model(model)
{
    auto* header = new QHBoxLayout;
    m_addPng = new QPushButton(QStringLiteral("PNG hinzufügen"), this);
    m_addPng->setFocusPolicy(Qt::TabFocus); // a click leaves the keys with the page
    // With no library actions available, the click does nothing.
    connect(m_addPng, &QPushButton::clicked, &workspace, [ws = &workspace] {
        if (LibraryActions* library = ws->library())
            library->importStampToLibrary();
    });
    header->addWidget(m_addPng);
    m_designText = new QPushButton(QStringLiteral("Textstempel entwerfen …"), this);
    // The designer runs modally over the window and is destroyed when exec() returns.
    connect(m_designText, &QPushButton::clicked, this, [this, &workspace] {
        TextStampDesigner designer(workspace, window());
        designer.exec();
    });
    header->addWidget(m_designText);
    header->addStretch(1);
    column()->addLayout(header);
    column()->addWidget(
        textLabel(QStringLiteral("Doppelklick = direkt einfügen"), uiFont(11), secondaryColor(palette()), this));

    m_empty = textLabel(
        QStringLiteral("Noch keine Stempel in der Bibliothek."), uiFont(12), secondaryColor(palette()), this);
    m_empty->setContentsMargins(0, 4, 0, 4);
    column()->addWidget(m_empty);

    Workspace* ws = &workspace;
    // The factory captures only the id. Each callback looks the entry up again when it runs, since
    // the entry may have changed since the tile was made.
    m_grid = new LibraryGrid(
        model,
        [this, ws, loadImage](const StampPreset& preset, QWidget* parent) {
            const QUuid id = preset.id();
            // The callbacks look the entry up when they run: it may have changed since.
            auto* tile = new PresetTile(
                preset, loadImage(preset), false,
                [ws, id] {
                    const std::optional<StampPreset> entry = ws->stampLibrary().preset(id);
                    if (LibraryActions* library = ws->library(); library && entry)
                        library->chooseLibraryEntry(*entry);
                },
                [this, ws, id] {
                    // Holds the shown order first, so a reorder caused by the insert leaves the
                    // tile under the pointer where it is.
                    m_grid->holdOrderWhilePointed();
                    if (DocumentActions* document = ws->document())
                        document->addStampToCurrentPage(ws->stampLibrary().preset(id));
                },
                [ws, id] {
                    if (LibraryActions* library = ws->library())
                        library->removePreset(id);
                },
                parent);
            tile->setOnRename([ws, id](const QString& name) {
                if (LibraryActions* library = ws->library())
                    library->renamePreset(id, name);
            });
            tile->setOnRemoveWhite([ws, id] {
                if (LibraryActions* library = ws->library())
                    library->removeWhiteBackground(id);
            });
            tile->setMenuExtension([ws, id](QMenu& menu) { addPresetLookActions(menu, *ws, id); });
            // The edit action is offered only for text stamps, decided once when the tile is made.
            if (ws->textStamps().isTextStamp(id)) {
                tile->setOnEdit([this, ws, id] {
                    const std::optional<StampPreset> entry = ws->stampLibrary().preset(id);
                    LibraryActions* library = ws->library();
                    if (!entry || !library)
                        return;
                    // The designer opens on the active text stamp.
                    library->chooseLibraryEntry(*entry);
                    TextStampDesigner designer(*ws, window());
                    designer.exec();
                });
            }
            return tile;
        },
        this);
    column()->addWidget(m_grid);

    // F2 renames the active entry, as file managers rename the chosen file.
    m_renameAction = new QAction(QStringLiteral("Stempel umbenennen"), this);
    m_renameAction->setShortcut(QKeySequence(Qt::Key_F2));
    // The shortcut works anywhere in the window, not only when the grid has focus.
    m_renameAction->setShortcutContext(Qt::WindowShortcut);
    connect(m_renameAction, &QAction::triggered, this, [this, ws] {
        // F2 is ignored while the export splash is shown.
        if (ws->showExportSplash())
            return;
        if (const std::optional<StampPreset> active = ws->stampLibrary().selectedPreset()) {
            // revealTile() scrolls to the tile and builds it if needed, so renaming works for
            // entries out of view.
            if (PresetTile* tile = m_grid->revealTile(active->id()))
                tile->startRename();
        }
    });
    addAction(m_renameAction);

    // A text stamp's preview drawn anew (the next number, today's date).
    connect(&ws->stampLibrary(), &StampLibrary::presetImageChanged, this, [this, ws, loadImage](const QUuid& id) {
        const std::optional<StampPreset> entry = ws->stampLibrary().preset(id);
        // Only tiles already made are updated. Tiles made later load the new image through the
        // factory.
        if (PresetTile* tile = m_grid->tile(id); tile && entry)
            tile->thumbnail()->setImage(loadImage(*entry));
    });

    connect(&model, &PresetListModel::rowsInserted, this, &LibraryGroup::updateEmptyState);
    connect(&model, &PresetListModel::rowsRemoved, this, &LibraryGroup::updateEmptyState);
    connect(&model, &PresetListModel::modelReset, this, &LibraryGroup::updateEmptyState);
    // The first call covers a model that is already filled or empty when the group is built.
    updateEmptyState();
}

void LibraryGroup::updateEmptyState()
{
    // The empty-library label and the grid are shown one at a time, never both.
    const bool empty = m_model.rowCount() == 0;
    m_empty->setVisible(empty);
    m_grid->setVisible(!empty);
}

} // namespace markwell
