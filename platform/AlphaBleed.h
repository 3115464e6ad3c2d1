// SPDX-License-Identifier: GPL-3.0-or-later
// Colour for the invisible pixels of a transparent image, so that viewers
// which scale colour and soft mask apart show no fringe at its edges.
#pragma once

#include <QImage>

namespace markwell {

// `image` as straight (non-premultiplied) ARGB32 in which every fully
// transparent pixel carries the colour of the nearest pixel that is not
// fully transparent (8-neighbour steps; ties go to the one reached first in
// row order). Alpha is unchanged, so the image composites exactly as before.
// An image without any visible pixel, or without transparent ones, is only
// converted.
QImage bleedIntoTransparentPixels(const QImage& image);

} // namespace markwell
