// SPDX-License-Identifier: GPL-3.0-or-later
// The library's tiles in adaptive columns, built lazily, following the model.
#include "ui/LibraryGrid.h"

#include "library/PresetListModel.h"
#include "ui/PresetViews.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace markwell {

// Adding one gap to the width counts the last column, which has no gap after it. For width 330:
// (330+10)/(120+10) = 2 columns. For width 100: 110/130 = 0, raised to 1.
int libraryGridColumns(int width)
{
    return std::max(1, (width + LibraryGrid::gap) / (LibraryGrid::minimumColumnWidth + LibraryGrid::gap));
}

// m_shown starts as a copy of the model's entries. The connections below keep it in step with the
// model.
LibraryGrid::LibraryGrid(const PresetListModel& model, TileFactory factory, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_factory(std::move(factory))
    , m_shown(model.presets())
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Inserted and removed entries end any held order: their places follow the model.
    connect(&model, &PresetListModel::rowsInserted, this, [this] {
        takeModelOrder();
        dropTilesOutOfReach();
    });
    // Runs before the rows go, because dropTiles() finds each tile's id through the model row,
    // which must still exist.
    connect(&model, &PresetListModel::rowsAboutToBeRemoved, this,
        [this](const QModelIndex&, int first, int last) { dropTiles(first, last); });
    connect(&model, &PresetListModel::rowsRemoved, this, [this] {
        takeModelOrder();
        dropTilesOutOfReach();
    });
    // A reset drops every tile: last < first means all.
    connect(&model, &PresetListModel::modelReset, this, [this] {
        dropTiles(0, -1);
        takeModelOrder();
    });
    // A pure move keeps every tile. While the order is held it waits; leaveEvent() catches up
    // later.
    connect(&model, &PresetListModel::rowsMoved, this, [this] {
        if (!m_holdOrder)
            takeModelOrder();
    });
    // Only the changed range is updated; m_shown is searched by id, so a held order still matches.
    connect(&model, &PresetListModel::dataChanged, this,
        [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
            updateTiles(topLeft.row(), bottomRight.row());
        });
}

QList<QUuid> LibraryGrid::shownOrder() const
{
    QList<QUuid> ids;
    ids.reserve(m_shown.size());
    for (const StampPreset& preset : m_shown)
        ids.append(preset.id());
    return ids;
}

QList<PresetTile*> LibraryGrid::tiles() const
{
    QList<PresetTile*> result;
    // Follows m_shown, so the list is in display order. Entries whose rows were never in view have
    // no tile and are skipped.
    for (const StampPreset& preset : m_shown) {
        if (PresetTile* tile = m_tiles.value(preset.id()))
            result.append(tile);
    }
    return result;
}

PresetTile* LibraryGrid::tile(const QUuid& presetID) const
{
    return m_tiles.value(presetID);
}

PresetTile* LibraryGrid::revealTile(const QUuid& presetID)
{
    const auto it = std::find_if(
        m_shown.cbegin(), m_shown.cend(), [&](const StampPreset& preset) { return preset.id() == presetID; });
    if (it == m_shown.cend())
        return nullptr;
    // The row is index / columns; for example, index 5 with 2 columns is in row 2.
    const int columns = libraryGridColumns(width());
    const qsizetype index = it - m_shown.cbegin();
    // A row past m_rows gets no scroll, but the tile is still built if it is in reach.
    if (index / columns < m_rows.size()) {
        if (auto* area = qobject_cast<QScrollArea*>(scrollArea()); area && area->widget()) {
            const Row& row = m_rows[index / columns];
            // Takes the row's centre in the scroll area's widget coordinates. A y-margin of half
            // the row height brings the whole row into view.
            const QPoint centre = mapTo(area->widget(), QPoint(0, row.top + row.height / 2));
            area->ensureVisible(centre.x(), centre.y(), 0, row.height / 2);
        }
    }
    // Builds the tiles here so the tile exists when this returns, instead of waiting for the
    // scroll bar's signal.
    buildVisibleTiles();
    return tile(presetID);
}

void LibraryGrid::holdOrderWhilePointed()
{
    // Clears any earlier hold when the pointer is not over the grid.
    m_holdOrder = underMouse();
}

void LibraryGrid::takeModelOrder()
{
    m_holdOrder = false;
    m_shown = m_model.presets();
    relayout();
}

void LibraryGrid::dropTiles(int first, int last)
{
    if (last < first) { // all
        for (PresetTile* tile : std::as_const(m_tiles)) {
            tile->hide();
            tile->deleteLater();
        }
        m_tiles.clear();
        return;
    }
    for (int row = first; row <= last; ++row) {
        // Deleted later: the tile may be reporting the click that removes it.
        if (PresetTile* tile = m_tiles.take(m_model.preset(row).id())) {
            tile->hide();
            tile->deleteLater();
        }
    }
}

void LibraryGrid::updateTiles(int first, int last)
{
    bool heightsMayChange = false;
    for (int row = first; row <= last; ++row) {
        const StampPreset& preset = m_model.preset(row);
        const auto shown = std::find_if(m_shown.begin(), m_shown.end(),
            [&](const StampPreset& candidate) { return candidate.id() == preset.id(); });
        if (shown == m_shown.end())
            continue;
        // Only the display name and the built-in flag count as height changes here. Other changes
        // update the tile in place without a relayout.
        heightsMayChange = heightsMayChange || shown->displayName() != preset.displayName()
            || shown->isBuiltin() != preset.isBuiltin();
        *shown = preset;
        if (PresetTile* tile = m_tiles.value(preset.id())) {
            tile->setPreset(preset);
            tile->setSelected(m_model.isSelected(row));
        }
    }
    if (heightsMayChange)
        relayout();
}

QList<LibraryGrid::Row> LibraryGrid::rowsFor(int width) const
{
    QList<Row> rows;
    const int columns = libraryGridColumns(width);
    // For width 330 with 2 columns: (330 - 10) / 2 = 160 pixels per cell.
    const int cellWidth = std::max(1, (width - (columns - 1) * gap) / columns);
    int top = 0;
    // Each row holds `columns` entries and is as tall as its tallest tile. Rows are stacked with
    // one gap between them and none after the last.
    for (qsizetype first = 0; first < m_shown.size(); first += columns) {
        int height = 0;
        for (qsizetype i = first; i < std::min<qsizetype>(first + columns, m_shown.size()); ++i)
            height = std::max(height, PresetTile::heightFor(m_shown[i], cellWidth));
        rows.append({ top, height });
        top += height + gap;
    }
    return rows;
}

int LibraryGrid::heightForWidth(int width) const
{
    const QList<Row> rows = rowsFor(width);
    // The total height is the bottom of the last row, or 0 with no entries.
    return rows.isEmpty() ? 0 : rows.last().top + rows.last().height;
}

QSize LibraryGrid::sizeHint() const
{
    // Before the first resize the width is 0, so 330 is used as the width for the hint.
    const int w = width() > 0 ? width() : 330;
    return { w, heightForWidth(w) };
}

void LibraryGrid::relayout()
{
    m_rows = rowsFor(width());
    const int height = m_rows.isEmpty() ? 0 : m_rows.last().top + m_rows.last().height;
    // The vertical size policy is Fixed, so the height is set directly. updateGeometry() lets the
    // layout above take the new height.
    if (height != this->height()) {
        setFixedHeight(height);
        updateGeometry();
    }
    const int columns = libraryGridColumns(width());
    const int cellWidth = std::max(1, (width() - (columns - 1) * gap) / columns);
    // Moves the tiles already made: column i % columns, centred vertically in their row. Missing
    // tiles are made afterwards by buildVisibleTiles().
    for (qsizetype i = 0; i < m_shown.size(); ++i) {
        if (PresetTile* tile = m_tiles.value(m_shown[i].id())) {
            const Row& row = m_rows[i / columns];
            const int tileHeight = PresetTile::heightFor(m_shown[i], cellWidth);
            tile->setGeometry(
                int(i % columns) * (cellWidth + gap), row.top + (row.height - tileHeight) / 2, cellWidth, tileHeight);
        }
    }
    buildVisibleTiles();
}

QAbstractScrollArea* LibraryGrid::scrollArea()
{
    // Uses the nearest scroll area among the ancestors. It connects only when the area changes, so
    // repeated calls add no duplicate connections; m_watchedArea is a QPointer and becomes null if
    // that area is destroyed.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
            if (m_watchedArea != area) {
                m_watchedArea = area;
                connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &LibraryGrid::buildVisibleTiles);
                area->viewport()->installEventFilter(this);
            }
            return area;
        }
    }
    return nullptr;
}

std::optional<QRect> LibraryGrid::reach()
{
    // The part of the grid in view, with one screen more below and above so
    // a short scroll finds its tiles made already.
    if (QAbstractScrollArea* area = scrollArea()) {
        QWidget* viewport = area->viewport();
        // The viewport's rectangle in grid coordinates. The next line stretches it by one viewport
        // height up and down and clips it to the grid.
        const QRect inGrid(mapFrom(viewport, QPoint(0, 0)), viewport->size());
        const QRect visible = inGrid.adjusted(0, -viewport->height(), 0, viewport->height()).intersected(rect());
        if (visible.isEmpty())
            return std::nullopt;
        return visible;
    }
    // With no scroll area around it, the whole grid is in reach.
    return rect();
}

void LibraryGrid::dropTilesOutOfReach()
{
    // Entries added in view push others out of it; their tiles go, as if
    // they had never been in view, so the tiles stay few in a long library.
    const std::optional<QRect> visible = reach();
    const int columns = libraryGridColumns(width());
    // m_rows was rebuilt just before by takeModelOrder(), so it matches m_shown. With no reach at
    // all, every tile is dropped.
    for (qsizetype i = 0; i < m_shown.size(); ++i) {
        const Row& row = m_rows[i / columns];
        if (visible && row.top <= visible->bottom() && row.top + row.height >= visible->top())
            continue;
        if (PresetTile* tile = m_tiles.take(m_shown[i].id())) {
            tile->hide();
            tile->deleteLater();
        }
    }
}

void LibraryGrid::buildVisibleTiles()
{
    // Until the grid has a width, there are no cells to place tiles in.
    if (width() <= 0 || m_shown.isEmpty())
        return;
    const std::optional<QRect> visible = reach();
    if (!visible)
        return;
    const int columns = libraryGridColumns(width());
    const int cellWidth = std::max(1, (width() - (columns - 1) * gap) / columns);
    for (qsizetype r = 0; r < m_rows.size(); ++r) {
        const Row& row = m_rows[r];
        if (row.top > visible->bottom() || row.top + row.height < visible->top())
            continue;
        // The last row may be short, so the end is capped at the number of entries.
        for (qsizetype i = r * columns; i < std::min<qsizetype>((r + 1) * columns, m_shown.size()); ++i) {
            const StampPreset& preset = m_shown[i];
            if (m_tiles.contains(preset.id()))
                continue;
            PresetTile* tile = m_factory(preset, this);
            ++m_tilesMade;
            // Selection is read by model row, because the shown order may differ from the model's.
            // rowOf() gives -1 for an entry the model lacks.
            const int modelRow = m_model.rowOf(preset.id());
            tile->setSelected(modelRow >= 0 && m_model.isSelected(modelRow));
            const int tileHeight = PresetTile::heightFor(preset, cellWidth);
            tile->setGeometry(
                int(i % columns) * (cellWidth + gap), row.top + (row.height - tileHeight) / 2, cellWidth, tileHeight);
            tile->show();
            m_tiles.insert(preset.id(), tile);
        }
    }
}

void LibraryGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void LibraryGrid::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    buildVisibleTiles();
}

void LibraryGrid::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // Applies the reorder that was put off while the pointer was over the grid.
    if (m_holdOrder)
        takeModelOrder();
}

bool LibraryGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (m_watchedArea && watched == m_watchedArea->viewport() && event->type() == QEvent::Resize)
        QMetaObject::invokeMethod(this, &LibraryGrid::buildVisibleTiles, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void LibraryGrid::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Tiles are built when the grid is shown, since a hidden grid may not have had a usable size
    // before.
    buildVisibleTiles();
}

} // namespace markwell
