// SPDX-License-Identifier: GPL-3.0-or-later
// The library's tiles in adaptive columns, built only for the rows that are
// (nearly) in view of the scroll area around the grid.
#pragma once

#include "library/StampPreset.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractScrollArea;

namespace markwell {

class PresetTile;

// Columns for a grid `width` wide: as many as fit at 120 or more each with
// 10 between them, at least one.
int libraryGridColumns(int width);

class LibraryGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumColumnWidth = 120;
    static constexpr int gap = 10;

    // Makes the tile of an entry as a child of `parent`; called only when its
    // row comes into view.
    using TileFactory = std::function<PresetTile*(const StampPreset& preset, QWidget* parent)>;

    explicit LibraryGrid(TileFactory factory, QWidget* parent = nullptr);

    // New entries: every tile is made anew when it is next in view.
    void setPresets(QList<StampPreset> presets);
    // Moves the highlight without rebuilding any tile.
    void setSelectedPresetID(const std::optional<QUuid>& id);

    qsizetype presetCount() const { return m_presets.size(); }
    // Tiles made so far for the current entries.
    QList<PresetTile*> tiles() const;
    PresetTile* tile(const QUuid& presetID) const;
    int columnCount() const { return libraryGridColumns(width()); }

    // Makes the tiles of the rows now in view; the grid calls it itself on
    // scrolling and resizing, its owner after moving it.
    void buildVisibleTiles();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Row {
        int top;
        int height;
    };
    QList<Row> rowsFor(int width) const;
    void relayout();
    QAbstractScrollArea* scrollArea();

    TileFactory m_factory;
    QList<StampPreset> m_presets;
    std::optional<QUuid> m_selectedID;
    QList<Row> m_rows;
    QHash<QUuid, PresetTile*> m_tiles;
    QPointer<QAbstractScrollArea> m_watchedArea;
};

} // namespace markwell
