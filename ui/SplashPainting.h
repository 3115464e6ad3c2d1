// SPDX-License-Identifier: GPL-3.0-or-later
// What the export splash paints with: soft blurred shapes for shadows and
// glows, the program's icon at a device pixel ratio.
#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>

class QPainter;
class QPainterPath;

namespace markwell {

// A Gaussian-like blur of `source`, which must have room around its shape.
QImage blurred(const QImage& source, qreal radius);

// `shape` filled with `color` and blurred by `radius`, drawn onto `painter`
// (logical coordinates, `dpr` device pixels per unit).
void drawBlurredShape(QPainter& painter, const QPainterPath& shape, const QColor& color, qreal radius, qreal dpr);

// The program's icon, `size` logical pixels square, for `dpr`.
QPixmap iconPixmap(int size, qreal dpr);

} // namespace markwell
