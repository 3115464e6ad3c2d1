// SPDX-License-Identifier: GPL-3.0-or-later
// Turns the white paper around a scanned stamp or signature into
// transparency, so that only the ink is placed.
#pragma once

#include <QImage>

namespace markwell {

// How far from white a pixel is: 255 minus its darkest channel (0 for pure
// white, 255 when any channel is 0).
struct WhiteRemoval {
    // Pixels at most this far from white become fully transparent (0 … 255).
    int tolerance = 24;
    // Over this many further steps a pixel goes from transparent to opaque,
    // so edges stay smooth; 0 gives hard edges.
    int softness = 48;

    friend bool operator==(const WhiteRemoval&, const WhiteRemoval&) = default;
};

// Whether any pixel of `image` is not fully opaque.
bool hasTransparency(const QImage& image);

// `image` with the near-white removed: alpha from each pixel's distance
// from white, and the white taken out of half-transparent pixels' colour
// (so an edge shows the ink's colour, not a pale fringe). An image that
// already has transparency is returned unchanged, as is a null one. The
// result is ARGB32 (not premultiplied).
QImage removeWhiteBackground(const QImage& image, WhiteRemoval removal);

} // namespace markwell
