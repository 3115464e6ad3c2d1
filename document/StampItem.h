// SPDX-License-Identifier: GPL-3.0-or-later
// One stamp placed on one page, and the page map holding all placements of
// the open document.
#pragma once

#include "platform/StampLook.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QUuid>

#include <map>
#include <memory>
#include <optional>

namespace markwell {

// A stamp the copy draws from several images laid over each other rather
// than from its one picture: a text stamp whose page number differs from
// page to page is its frame and fixed lines once, and its page-field line in
// characters, each image shared by every page that shows it.
struct StampPieces {
    struct Piece {
        qsizetype image = 0; // index into `images`
        QRectF rect; // on the canvas: pixels, y up
        friend bool operator==(const Piece&, const Piece&) = default;
    };
    // PNG bytes of every piece of the copy; one list shared by all its pages.
    std::shared_ptr<const QList<QByteArray>> images;
    // Pixels of the whole picture, which fills the stamp's rectangle.
    QSizeF canvas;
    // Drawn in order.
    QList<Piece> pieces;

    friend bool operator==(const StampPieces&, const StampPieces&) = default;
};

struct StampItem {
    StampItem(qint64 pageIndex, QRectF rect, double aspectRatio, QByteArray imageData,
        std::optional<QUuid> presetID = std::nullopt, QUuid id = QUuid::createUuid());

    const QUuid& id() const { return m_id; }

    qint64 pageIndex;
    // Page space of the page: points, y up, the media box's own origin. On a
    // rotated page the stamp appears upright: width and height here are the
    // page-space extents, which a 90/270 rotation swaps on screen.
    QRectF rect;
    // Width over height of the stamp as seen on screen.
    double aspectRatio;
    // PNG bytes; implicitly shared, so copying a record never copies them.
    QByteArray imageData;
    std::optional<QUuid> presetID;
    // Opacity, blend and the turn about the centre of `rect` (clockwise as
    // seen). `rect` stays the upright rectangle; the default look is that
    // of a stamp placed before looks existed.
    StampLook look;
    // Set on a saved copy's text stamps that are drawn in pieces: the copy
    // draws these instead of imageData, which stays the picture on screen.
    std::optional<StampPieces> pieces;

    // The image decoded from imageData; null when the bytes do not decode.
    QImage image() const;

    friend bool operator==(const StampItem&, const StampItem&) = default;

private:
    QUuid m_id;
};

// Page index to the placements on that page, in drawing order.
using StampPageMap = std::map<qint64, QList<StampItem>>;

// Appends to the list of the item's page, creating it when missing.
void insertStamp(StampPageMap& map, const StampItem& item);
// Number of placements in all lists.
qsizetype stampCount(const StampPageMap& map);
// The list of one page; empty when the page has none.
QList<StampItem> stampsOnPage(const StampPageMap& map, qint64 pageIndex);

} // namespace markwell
