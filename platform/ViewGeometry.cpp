// SPDX-License-Identifier: GPL-3.0-or-later
// Fit, zoom and scroll of one page in a viewport; display ↔ view conversions.
#include "platform/ViewGeometry.h"

#include <algorithm>
#include <cmath>

namespace markwell {

namespace {

double clampScale(double scale, const ScaleLimits& limits)
{
    if (!std::isfinite(scale))
        return 1.0;
    return std::clamp(scale, limits.minimum, limits.maximum);
}

// The fit without any limit; 0 when there is nothing to fit.
double rawFitScale(const QSizeF& viewportSize, const QSizeF& displaySize)
{
    if (displaySize.width() <= 0 || displaySize.height() <= 0)
        return 0;
    const double sx = (viewportSize.width() - 2 * kPageMargin) / displaySize.width();
    const double sy = (viewportSize.height() - 2 * kPageMargin) / displaySize.height();
    return std::min(sx, sy);
}

// Extent of the scrollable content along one axis: page plus margins.
double contentExtent(double pageExtent)
{
    return pageExtent + 2 * kPageMargin;
}

int maximumScroll(double pageExtent, double viewportExtent)
{
    // A fitted page may overshoot by rounding noise; that must not scroll.
    const double overflow = contentExtent(pageExtent) - viewportExtent - 1e-6;
    return overflow > 0 ? static_cast<int>(std::ceil(overflow)) : 0;
}

// Leading edge of the page along one axis (left or top), whole pixels.
double pageStart(double pageExtent, double viewportExtent, int scroll)
{
    if (maximumScroll(pageExtent, viewportExtent) == 0)
        return std::round((viewportExtent - pageExtent) / 2);
    return kPageMargin - scroll;
}

} // namespace

double fitScale(const QSizeF& viewportSize, const QSizeF& displaySize)
{
    if (displaySize.width() <= 0 || displaySize.height() <= 0)
        return 1.0;
    return clampScale(rawFitScale(viewportSize, displaySize), scaleLimits(viewportSize, displaySize));
}

ScaleLimits scaleLimits(const QSizeF& viewportSize, const QSizeF& displaySize)
{
    const double longer = std::max(displaySize.width(), displaySize.height());
    const double fit = rawFitScale(viewportSize, displaySize);
    if (!(longer > 0) || !std::isfinite(fit))
        return {};
    // A viewport smaller than the margins still shows the page somewhere.
    const double lowest = std::max(kMinScale, kMinShownExtent / longer);
    ScaleLimits limits;
    limits.minimum = fit > 0 ? std::min(fit, lowest) : lowest;
    limits.maximum = std::max({ kMaxScale, kMaxZoomOverFit * fit, limits.minimum });
    return limits;
}

QPoint maximumScrollOffset(const ViewLayout& layout)
{
    return { maximumScroll(layout.displaySize.width() * layout.scale, layout.viewportSize.width()),
        maximumScroll(layout.displaySize.height() * layout.scale, layout.viewportSize.height()) };
}

ViewLayout clampedScroll(ViewLayout layout)
{
    const QPoint max = maximumScrollOffset(layout);
    layout.scrollOffset
        = { std::clamp(layout.scrollOffset.x(), 0, max.x()), std::clamp(layout.scrollOffset.y(), 0, max.y()) };
    return layout;
}

QRectF pageRectInViewport(const ViewLayout& layout)
{
    const double w = layout.displaySize.width() * layout.scale;
    const double h = layout.displaySize.height() * layout.scale;
    return { pageStart(w, layout.viewportSize.width(), layout.scrollOffset.x()),
        pageStart(h, layout.viewportSize.height(), layout.scrollOffset.y()), w, h };
}

// The page's lower-left corner in view space: its viewport rectangle turned
// y up.
static QPointF displayOriginInView(const ViewLayout& layout)
{
    return flipY(pageRectInViewport(layout), layout.viewportSize.height()).topLeft();
}

QRectF displayRectToView(const ViewLayout& layout, const QRectF& d)
{
    const QPointF o = displayOriginInView(layout);
    const double s = layout.scale;
    return { o.x() + d.x() * s, o.y() + d.y() * s, d.width() * s, d.height() * s };
}

QRectF viewRectToDisplay(const ViewLayout& layout, const QRectF& v)
{
    const QPointF o = displayOriginInView(layout);
    const double s = layout.scale;
    return { (v.x() - o.x()) / s, (v.y() - o.y()) / s, v.width() / s, v.height() / s };
}

QRectF pageRectToView(const PageGeometry& page, const ViewLayout& layout, const QRectF& pageRect)
{
    return displayRectToView(layout, pageRectToDisplay(page, pageRect));
}

QRectF viewRectToPage(const PageGeometry& page, const ViewLayout& layout, const QRectF& viewRect)
{
    return displayRectToPage(page, viewRectToDisplay(layout, viewRect));
}

ViewLayout zoomedLayout(const ViewLayout& layout, double newScale, const QPointF& anchor)
{
    const QRectF before = pageRectInViewport(layout);
    // The anchor in display points, measured from the page's top-left (y down).
    const QPointF onPage = (anchor - before.topLeft()) / layout.scale;

    ViewLayout result = layout;
    result.scale = clampScale(newScale, scaleLimits(layout.viewportSize, layout.displaySize));
    // Where the page's top-left must go for the anchor to stay put, turned
    // into scroll offsets (page start = margin - scroll when scrolling).
    const QPointF wantedTopLeft = anchor - onPage * result.scale;
    result.scrollOffset = { static_cast<int>(std::lround(kPageMargin - wantedTopLeft.x())),
        static_cast<int>(std::lround(kPageMargin - wantedTopLeft.y())) };
    return clampedScroll(result);
}

QRectF flipY(const QRectF& rect, double containerHeight)
{
    return { rect.x(), containerHeight - rect.y() - rect.height(), rect.width(), rect.height() };
}

QPointF flipY(const QPointF& point, double containerHeight)
{
    return { point.x(), containerHeight - point.y() };
}

QTransform flipYTransform(double containerHeight)
{
    return QTransform(1, 0, 0, -1, 0, containerHeight);
}

QSize renderPixelSize(const ViewLayout& layout, double devicePixelRatio)
{
    const double w = layout.displaySize.width() * layout.scale * devicePixelRatio;
    const double h = layout.displaySize.height() * layout.scale * devicePixelRatio;
    return { std::max(1, static_cast<int>(std::lround(w))), std::max(1, static_cast<int>(std::lround(h))) };
}

} // namespace markwell
