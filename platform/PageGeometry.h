// SPDX-License-Identifier: GPL-3.0-or-later
// Page boxes and rotation of one PDF page, and the pure conversions between
// page space and display space.
//
// Page space: the PDF page's own coordinates (points, y up, the media box's
// own origin). Display space: the page as a viewer shows it: the crop box,
// turned clockwise by /Rotate, with the origin at its lower-left corner,
// points, y up. Stamps are stored in page space and appear upright and
// undistorted in display space.
#pragma once

#include <QRectF>
#include <QSizeF>
#include <QTransform>

namespace markwell {

struct PageGeometry {
    QRectF mediaBox; // normalised (positive width and height), page space
    QRectF cropBox; // the visible box: crop box clipped to the media box; the media box when absent
    int rotation = 0; // clockwise display rotation: 0, 90, 180 or 270

    friend bool operator==(const PageGeometry&, const PageGeometry&) = default;
};

// /Rotate value normalised to 0, 90, 180 or 270 (other multiples of 90 wrap;
// values that are not multiples of 90 count as 0, as viewers do).
int normalizedRotation(long long rotate);

// Size of the page as shown: the crop box, width and height swapped at 90/270.
QSizeF displaySize(const PageGeometry& page);

// Exact inverses of each other for rectangles (axis-aligned in both spaces).
QRectF pageRectToDisplay(const PageGeometry& page, const QRectF& pageRect);
QRectF displayRectToPage(const PageGeometry& page, const QRectF& displayRect);

// The same mappings as affine transforms, for drawing.
QTransform pageToDisplayTransform(const PageGeometry& page);
QTransform displayToPageTransform(const PageGeometry& page);

// Where a new stamp goes on `page`: centred on the visible box, 28 % of the
// width the user sees (at most 190 points), upright and `aspectRatio` wide
// over high as seen on screen; a tall image is made smaller so that it is
// at most half the visible height, so the stamp and its handles always lie
// well inside the page. Page space.
QRectF newStampRect(const PageGeometry& page, double aspectRatio);

// Aspect ratios (width / height) below this, and unusable ones, count as it.
inline constexpr double kMinimumAspectRatio = 0.1;
// max(aspectRatio, kMinimumAspectRatio); NaN also gives the minimum.
double effectiveAspectRatio(double aspectRatio);

// Width as seen that a newly inserted stamp gets on `page`: 28 % of the
// visible width, at most 190 points.
double defaultStampWidth(const PageGeometry& page);

// The image's unit square (y up, its top row at y = 1) mapped onto `rect`
// (page space) so that the image shows upright and fills the rectangle a
// viewer displays: on a page with /Rotate it is turned against the
// rotation. Negative extents are normalised first.
QTransform stampImageMatrix(const PageGeometry& page, const QRectF& rect);
// The same, then turned clockwise as seen by `degrees` about the centre of
// `rect` (TurnedFrame.h): the stamp the editor shows turned in display space.
QTransform stampImageMatrix(const PageGeometry& page, const QRectF& rect, double degrees);

} // namespace markwell
