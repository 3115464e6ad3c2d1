// SPDX-License-Identifier: GPL-3.0-or-later
// The library's tiles in adaptive columns, following the library's item
// model, built only for the rows that are (nearly) in view of the scroll
// area around the grid.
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

class PresetListModel;
class PresetTile;

// Columns for a grid `width` wide: as many as fit at 120 or more each with
// 10 between them, at least one.
int libraryGridColumns(int width);

// A tile is made for an entry when its row comes into view, and kept while
// the entry exists: changed entries update their tiles and a reorder only
// moves them. When entries are added or removed, the tiles pushed out of
// reach of the view go.
// While the pointer is over the grid after a tile's action, a reorder waits
// until the pointer leaves, so the tile under the pointer stays where it is.
class LibraryGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumColumnWidth = 120;
    static constexpr int gap = 10;

    // Makes the tile of an entry as a child of `parent`; called only when its
    // row comes into view.
    using TileFactory = std::function<PresetTile*(const StampPreset& preset, QWidget* parent)>;

    // `model` must outlive the grid.
    LibraryGrid(const PresetListModel& model, TileFactory factory, QWidget* parent = nullptr);

    qsizetype presetCount() const { return m_shown.size(); }
    // Tiles made so far for the current entries, in the order shown.
    QList<PresetTile*> tiles() const;
    PresetTile* tile(const QUuid& presetID) const;
    // Scrolls the entry's tile into view, making it if needed; null for an
    // entry the grid does not show.
    PresetTile* revealTile(const QUuid& presetID);
    int columnCount() const { return libraryGridColumns(width()); }
    // Tiles made since the grid was built.
    qint64 tilesMade() const { return m_tilesMade; }
    // The order of the entries as shown; differs from the model's only while
    // a reorder waits for the pointer to leave.
    QList<QUuid> shownOrder() const;

    // Holds the shown order until the pointer leaves the grid; the tiles call
    // it before their insert action. Without the pointer over the grid it does nothing.
    void holdOrderWhilePointed();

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
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Row {
        int top;
        int height;
    };
    QList<Row> rowsFor(int width) const;
    void relayout();
    void takeModelOrder();
    // The part of the grid whose tiles are made: the rows in view and one
    // screen above and below; empty when nothing is near the view.
    std::optional<QRect> reach();
    void dropTilesOutOfReach();
    void dropTiles(int first, int last);
    void updateTiles(int first, int last);
    QAbstractScrollArea* scrollArea();

    const PresetListModel& m_model;
    TileFactory m_factory;
    QList<StampPreset> m_shown; // the entries in the order shown
    QList<Row> m_rows;
    QHash<QUuid, PresetTile*> m_tiles;
    QPointer<QAbstractScrollArea> m_watchedArea;
    bool m_holdOrder = false;
    qint64 m_tilesMade = 0;
};

} // namespace markwell
