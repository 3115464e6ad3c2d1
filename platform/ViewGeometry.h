// SPDX-License-Identifier: GPL-3.0-or-later
// Pure geometry of the page view: fitting, zooming and scrolling one page in
// a viewport, and the conversions between display space and view space.
//
// View space: the viewport's own coordinates in logical pixels with y UP
// (origin at the viewport's lower-left corner). Viewport coordinates (Qt's
// y-down widget coordinates) appear only where marked; this file is the one
// place that turns y up into y down.
#pragma once

#include "platform/PageGeometry.h"

#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QTransform>

namespace markwell {

// Black border around the page, logical pixels, on every side.
inline constexpr double kPageMargin = 8.0;
// Zoom limits for pages of ordinary size, logical pixels per point. A page
// far smaller in points (a large /UserUnit: 8.5 × 11 units for a letter
// sheet) gets limits in what the user sees instead: see scaleLimits().
inline constexpr double kMinScale = 0.05;
inline constexpr double kMaxScale = 8.0;
// The smallest the page's longer side is ever zoomed out to, logical pixels.
inline constexpr double kMinShownExtent = 36.0;
// How far beyond the fitted size zooming in may go.
inline constexpr double kMaxZoomOverFit = 8.0;
// Factor of one zoom step (one wheel notch, one Ctrl + plus).
inline constexpr double kZoomStep = 1.25;

// Where the shown page sits in the viewport.
struct ViewLayout {
    QSizeF viewportSize; // logical pixels
    QSizeF displaySize; // the page as shown (display space), points
    double scale = 1.0; // logical pixels per point
    QPoint scrollOffset; // scroll bar values: pixels scrolled right and down

    friend bool operator==(const ViewLayout&, const ViewLayout&) = default;
};

// Scale that shows the whole page inside the viewport with the margin around
// it, whatever the page's size in points (1 for an empty page).
double fitScale(const QSizeF& viewportSize, const QSizeF& displaySize);

// The zoom range for a page shown in a viewport, in logical pixels per
// point: kMinScale … kMaxScale for ordinary pages, widened so that the page
// can always be fitted, zoomed in kMaxZoomOverFit times beyond its fit and
// zoomed out to no less than kMinShownExtent on its longer side. Limits in
// what the user sees, so a page measured in large units zooms like any
// other.
struct ScaleLimits {
    double minimum = kMinScale;
    double maximum = kMaxScale;
};
ScaleLimits scaleLimits(const QSizeF& viewportSize, const QSizeF& displaySize);

// Largest scroll offsets (0 where the page and its margin fit).
QPoint maximumScrollOffset(const ViewLayout& layout);
// The layout with its scroll offset clamped to 0 … maximumScrollOffset.
ViewLayout clampedScroll(ViewLayout layout);

// The page's rectangle in viewport coordinates (y DOWN). Centred along an
// axis where it fits, else placed by the scroll offset; its top-left corner
// always lies on whole pixels so the rendered image is drawn unscaled.
QRectF pageRectInViewport(const ViewLayout& layout);

// Display space (points, y up, origin at the shown page's lower-left) to
// view space and back; inverses of each other up to floating-point rounding.
QRectF displayRectToView(const ViewLayout& layout, const QRectF& displayRect);
QRectF viewRectToDisplay(const ViewLayout& layout, const QRectF& viewRect);

// Page space of `page` to view space and back (display geometry composed with
// the two functions above).
QRectF pageRectToView(const PageGeometry& page, const ViewLayout& layout, const QRectF& pageRect);
QRectF viewRectToPage(const PageGeometry& page, const ViewLayout& layout, const QRectF& viewRect);

// The layout after changing the scale to `newScale` (clamped to
// scaleLimits()) such that the page point under `anchor` (viewport coordinates,
// y DOWN) stays under it as far as scrolling allows.
ViewLayout zoomedLayout(const ViewLayout& layout, double newScale, const QPointF& anchor);

// y up <-> y down inside a container of height `containerHeight`; each is
// its own inverse. Every turn between the two conventions goes through these.
QRectF flipY(const QRectF& rect, double containerHeight);
QPointF flipY(const QPointF& point, double containerHeight);
// The same as a transform, for drawing.
QTransform flipYTransform(double containerHeight);

// Pixel size of the page image for this layout at the device pixel ratio;
// at least 1 × 1.
QSize renderPixelSize(const ViewLayout& layout, double devicePixelRatio);

} // namespace markwell
