// SPDX-License-Identifier: GPL-3.0-or-later
// Pure geometry of a stamp on the editor overlay.
#include "editor/StampGeometry.h"

#include <algorithm>
#include <cmath>

namespace markwell {

double effectiveAspectRatio(double aspectRatio)
{
    // Written so that NaN also falls back to the minimum.
    return aspectRatio >= kMinimumAspectRatio ? aspectRatio : kMinimumAspectRatio;
}

QRectF resizeHandleRect(const QRectF& bounds)
{
    return { bounds.right() - kResizeHandleSize, bounds.top(), kResizeHandleSize, kResizeHandleSize };
}

// In y-up terms QRectF's top() is the minimum y and bottom() the maximum.
bool rectContainsPoint(const QRectF& rect, const QPointF& point)
{
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() && point.y() < rect.bottom();
}

QRectF proposedFrame(DragMode mode, const QRectF& initialFrame, const QPointF& delta, double aspectRatio)
{
    if (mode == DragMode::Move)
        return initialFrame.translated(delta);
    const double aspect = effectiveAspectRatio(aspectRatio);
    const double width = std::max(kMinimumStampWidth, initialFrame.width() + delta.x());
    const double height = std::max(kMinimumStampWidth / aspect, width / aspect);
    return { initialFrame.x(), initialFrame.y(), width, height };
}

QRectF constrainedFrame(const QRectF& frame, const QRectF& container, double aspectRatio)
{
    if (container.width() <= 0 || container.height() <= 0)
        return frame;
    const double aspect = effectiveAspectRatio(aspectRatio);
    double w = frame.width();
    double h = frame.height();
    if (frame.width() > container.width()) {
        w = container.width();
        h = container.width() / aspect;
    }
    if (h > container.height()) {
        h = container.height();
        w = container.height() * aspect;
    }
    // Lower clamp first: a frame still wider than the container ends flush
    // with its far edge.
    const double x = std::min(std::max(frame.x(), container.left()), container.right() - w);
    const double y = std::min(std::max(frame.y(), container.top()), container.bottom() - h);
    return { x, y, w, h };
}

namespace {

// How far a side at [low, high] may go by `step` inside [areaLow, areaHigh].
double clampedStep(double low, double high, double step, double areaLow, double areaHigh)
{
    if (step > 0)
        return std::clamp(areaHigh - high, 0.0, step);
    if (step < 0)
        return std::clamp(areaLow - low, step, 0.0);
    return 0.0;
}

} // namespace

QRectF nudgedRect(const QRectF& rect, const QPointF& step, const QRectF& area)
{
    const QRectF a = area.normalized();
    const double dx = clampedStep(rect.left(), rect.right(), step.x(), a.left(), a.right());
    const double dy = clampedStep(rect.top(), rect.bottom(), step.y(), a.top(), a.bottom());
    return rect.translated(dx, dy);
}

namespace {

constexpr double kIntegralTolerance = 1e-6;

double floorTolerant(double v)
{
    const double r = std::round(v);
    return std::abs(v - r) <= kIntegralTolerance ? r : std::floor(v);
}

double ceilTolerant(double v)
{
    const double r = std::round(v);
    return std::abs(v - r) <= kIntegralTolerance ? r : std::ceil(v);
}

} // namespace

QRectF integralRect(const QRectF& rect)
{
    const QRectF r = rect.normalized();
    const double left = floorTolerant(r.left());
    const double top = floorTolerant(r.top());
    const double right = ceilTolerant(r.right());
    const double bottom = ceilTolerant(r.bottom());
    return { left, top, right - left, bottom - top };
}

} // namespace markwell
