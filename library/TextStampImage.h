// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing of text stamps in the built-ins' look: tinted lines with equal-width
// digits inside a frame whose size follows the largest line.
#pragma once

#include "library/TextStamp.h"

#include <QByteArray>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QStringList>

#include <optional>

namespace markwell {

namespace textstamp {
// Pixels per point that print sharp at 600 dpi at the stamp's size.
constexpr double printPixelsPerPoint = 600.0 / 72.0;
// Longest side of a drawn stamp in pixels, whatever its size: keeps a stamp
// blown up to a whole page from costing hundreds of megabytes.
constexpr int maxPixelSide = 6000;
} // namespace textstamp

// The font of a line of `weight`, `pixelSize` in drawing units. Needs a
// QGuiApplication (the stamp fonts are registered on first use).
QFont textStampFont(LineWeight weight, double pixelSize);

// The stamp's real size in points with these (already filled) lines.
QSizeF textStampSize(const TextStampDefinition& definition, const QStringList& lines);

// Draws the stamp with `lines` at `pixelsPerPoint`. With `size` (points) the
// canvas has that size and the drawing is scaled to fit it, centred, so a
// filled-in stamp keeps the proportions of the one the user placed. The
// pixel count is capped at textstamp::maxPixelSide. Null when `lines` is empty.
QImage renderTextStamp(const TextStampDefinition& definition, const QStringList& lines, double pixelsPerPoint,
    const std::optional<QSizeF>& size = std::nullopt);

// One image of a stamp drawn in pieces: `image` keys the image table the
// drawing filled; `rect` is where it goes on the canvas (pixels, y down).
struct TextStampPiece {
    QString image;
    QRectF rect;
};

// A stamp drawn as renderTextStamp draws it, in pieces: first the frame
// with every line not drawn apart (covering the whole canvas), then one
// piece per visible character of the lines drawn apart. Drawn one over the
// other in order they give the same picture, yet a character's image does
// not depend on where it stands, so many pages showing different numbers
// share a handful of images.
struct TextStampPieces {
    QSize canvas; // pixels; empty when nothing could be drawn
    QList<TextStampPiece> pieces;
};

// `apart[i]` says whether line i is drawn in characters. `images` holds the
// images already drawn, by key; missing ones are drawn and added (a key
// stands for the same pixels for one definition and size only, so keep one
// table per definition and size).
TextStampPieces renderTextStampPieces(const TextStampDefinition& definition, const QStringList& lines,
    double pixelsPerPoint, const std::optional<QSizeF>& size, const QList<bool>& apart, QHash<QString, QImage>& images);

} // namespace markwell
