// SPDX-License-Identifier: GPL-3.0-or-later
// The library's tiles in adaptive columns, built lazily.
#include "ui/LibraryGrid.h"

#include "ui/PresetViews.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollBar>

#include <algorithm>

namespace markwell {

int libraryGridColumns(int width)
{
    return std::max(1, (width + LibraryGrid::gap) / (LibraryGrid::minimumColumnWidth + LibraryGrid::gap));
}

LibraryGrid::LibraryGrid(TileFactory factory, QWidget* parent)
    : QWidget(parent)
    , m_factory(std::move(factory))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void LibraryGrid::setPresets(QList<StampPreset> presets)
{
    // Old tiles may be in the middle of reporting the click that caused this.
    for (PresetTile* tile : std::as_const(m_tiles)) {
        tile->hide();
        tile->deleteLater();
    }
    m_tiles.clear();
    m_presets = std::move(presets);
    relayout();
}

void LibraryGrid::setSelectedPresetID(const std::optional<QUuid>& id)
{
    m_selectedID = id;
    for (PresetTile* tile : std::as_const(m_tiles))
        tile->setSelected(id && tile->preset().id() == *id);
}

QList<PresetTile*> LibraryGrid::tiles() const
{
    QList<PresetTile*> result;
    for (const StampPreset& preset : m_presets) {
        if (PresetTile* tile = m_tiles.value(preset.id()))
            result.append(tile);
    }
    return result;
}

PresetTile* LibraryGrid::tile(const QUuid& presetID) const
{
    return m_tiles.value(presetID);
}

QList<LibraryGrid::Row> LibraryGrid::rowsFor(int width) const
{
    QList<Row> rows;
    const int columns = libraryGridColumns(width);
    const int cellWidth = std::max(1, (width - (columns - 1) * gap) / columns);
    int top = 0;
    for (qsizetype first = 0; first < m_presets.size(); first += columns) {
        int height = 0;
        for (qsizetype i = first; i < std::min<qsizetype>(first + columns, m_presets.size()); ++i)
            height = std::max(height, PresetTile::heightFor(m_presets[i], cellWidth));
        rows.append({ top, height });
        top += height + gap;
    }
    return rows;
}

int LibraryGrid::heightForWidth(int width) const
{
    const QList<Row> rows = rowsFor(width);
    return rows.isEmpty() ? 0 : rows.last().top + rows.last().height;
}

QSize LibraryGrid::sizeHint() const
{
    const int w = width() > 0 ? width() : 330;
    return { w, heightForWidth(w) };
}

void LibraryGrid::relayout()
{
    m_rows = rowsFor(width());
    const int height = m_rows.isEmpty() ? 0 : m_rows.last().top + m_rows.last().height;
    if (height != this->height()) {
        setFixedHeight(height);
        updateGeometry();
    }
    const int columns = libraryGridColumns(width());
    const int cellWidth = std::max(1, (width() - (columns - 1) * gap) / columns);
    for (qsizetype i = 0; i < m_presets.size(); ++i) {
        if (PresetTile* tile = m_tiles.value(m_presets[i].id())) {
            const Row& row = m_rows[i / columns];
            const int tileHeight = PresetTile::heightFor(m_presets[i], cellWidth);
            tile->setGeometry(
                int(i % columns) * (cellWidth + gap), row.top + (row.height - tileHeight) / 2, cellWidth, tileHeight);
        }
    }
    buildVisibleTiles();
}

QAbstractScrollArea* LibraryGrid::scrollArea()
{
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

void LibraryGrid::buildVisibleTiles()
{
    if (width() <= 0 || m_presets.isEmpty())
        return;
    // The part of the grid in view, with one screen more below and above so
    // a short scroll finds its tiles made already.
    QRect visible = rect();
    if (QAbstractScrollArea* area = scrollArea()) {
        QWidget* viewport = area->viewport();
        const QRect inGrid(mapFrom(viewport, QPoint(0, 0)), viewport->size());
        visible = inGrid.adjusted(0, -viewport->height(), 0, viewport->height()).intersected(rect());
        if (visible.isEmpty())
            return;
    }
    const int columns = libraryGridColumns(width());
    const int cellWidth = std::max(1, (width() - (columns - 1) * gap) / columns);
    for (qsizetype r = 0; r < m_rows.size(); ++r) {
        const Row& row = m_rows[r];
        if (row.top > visible.bottom() || row.top + row.height < visible.top())
            continue;
        for (qsizetype i = r * columns; i < std::min<qsizetype>((r + 1) * columns, m_presets.size()); ++i) {
            const StampPreset& preset = m_presets[i];
            if (m_tiles.contains(preset.id()))
                continue;
            PresetTile* tile = m_factory(preset, this);
            tile->setSelected(m_selectedID && preset.id() == *m_selectedID);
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

bool LibraryGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (m_watchedArea && watched == m_watchedArea->viewport() && event->type() == QEvent::Resize)
        QMetaObject::invokeMethod(this, &LibraryGrid::buildVisibleTiles, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void LibraryGrid::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    buildVisibleTiles();
}

} // namespace markwell
