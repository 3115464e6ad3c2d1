// SPDX-License-Identifier: GPL-3.0-or-later
// Pure geometry of a stamp on the editor overlay.
#include "editor/StampGeometry.h"

#include "platform/StampLook.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace markwell {

// In y-up overlay space top() is the lowest y, so the square covers the last 16 units of width and
// the lowest 16 of height. For example, bounds (0, 0, 100, 50) give (84, 0, 16, 16).
QRectF resizeHandleRect(const QRectF& bounds)
{
    return { bounds.right() - kResizeHandleSize, bounds.top(), kResizeHandleSize, kResizeHandleSize };
}

// In y-up terms QRectF's top() is the minimum y and bottom() the maximum.
bool rectContainsPoint(const QRectF& rect, const QPointF& point)
{
    // Half-open on both axes: a point exactly on right() or bottom() falls outside, so two
    // rectangles sharing an edge never both claim a point on it.
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() && point.y() < rect.bottom();
}

QRectF proposedFrame(DragMode mode, const QRectF& initialFrame, const QPointF& delta, double aspectRatio)
{
    if (mode == DragMode::Move)
        return initialFrame.translated(delta);
    const double aspect = effectiveAspectRatio(aspectRatio);
    const double width = std::max(kMinimumStampWidth, initialFrame.width() + delta.x());
    // Height follows width through the aspect ratio, and is never below a minimum-width stamp's
    // height. With aspect 2, initial width 100 and dx -90, the width clamps to 28 and the height
    // is max(14, 14) = 14.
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
    // Width is tested against the original frame, then height against the possibly shrunk h, so
    // the tighter side wins. A 200x100 frame with aspect 2 in a 150x50 container becomes 150x75,
    // then 100x50.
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

// bottom() is the upper edge in y-up terms; the handle centre sits radius plus 2 below it. Bounds
// (0, 0, 200, 100) give (100, 91).
QPointF turnHandleCentre(const QRectF& bounds)
{
    // Low stamps keep the handle at mid-height rather than below their edge.
    const double y = std::max(bounds.bottom() - kTurnHandleRadius - 2, bounds.center().y());
    return { bounds.center().x(), y };
}

bool turnHandleContains(const QRectF& bounds, const QPointF& ownPoint)
{
    const QPointF d = ownPoint - turnHandleCentre(bounds);
    // Squared distance against squared radius avoids a square root; a point on the rim counts as
    // inside.
    return d.x() * d.x() + d.y() * d.y() <= kTurnHandleRadius * kTurnHandleRadius;
}

QRectF proposedTurnedFrame(
    DragMode mode, const QRectF& initialFrame, double degrees, const QPointF& delta, double aspectRatio)
{
    const auto [c, s] = exactCosSin(degrees);
    // A turn drag never changes the frame itself.
    if (mode == DragMode::Turn)
        return initialFrame;
    // A cosine of exactly 1 means upright, where the plain resize applies unchanged.
    if (mode == DragMode::Move || c == 1)
        return proposedFrame(mode, initialFrame, delta, aspectRatio);
    // The stamp's own x axis is (cos, -sin) once turned clockwise (y up).
    const double along = delta.x() * c - delta.y() * s;
    // The resize runs on an upright frame at the origin, with only the offset's component along
    // the stamp's x axis. At 90 degrees (c 0, s 1), delta (5, -20) gives along = 20.
    const QRectF upright = proposedFrame(mode, QRectF(QPointF(0, 0), initialFrame.size()), { along, 0 }, aspectRatio);
    // Only the new size is kept; the frame is rebuilt from the first of the old frame's turned
    // corners, so that corner stays put.
    return turnedRectWithCorner(turnedCorners(initialFrame, degrees)[0], upright.size(), degrees);
}

double draggedAngle(const QPointF& centre, const QPointF& press, const QPointF& point, double initialDegrees, bool snap)
{
    const QPointF a = press - centre;
    const QPointF b = point - centre;
    // A press or point exactly at the centre has no direction, so the start angle is kept.
    if ((b.x() == 0 && b.y() == 0) || (a.x() == 0 && a.y() == 0))
        return normalizedAngle(initialDegrees);
    // atan2 counts anticlockwise with y up; a clockwise turn is the decrease.
    const double swept = (std::atan2(a.y(), a.x()) - std::atan2(b.y(), b.x())) * 180.0 / std::numbers::pi;
    const double angle = initialDegrees + swept;
    return snap ? snappedAngle(angle, kTurnSnapStep) : normalizedAngle(angle);
}

QRectF constrainedTurnedFrame(const QRectF& frame, double degrees, const QRectF& container, double aspectRatio)
{
    // With a sine of exactly zero the turned box coincides with the frame, so the axis-aligned
    // version applies; an empty container also goes there and is left unchanged.
    if (exactCosSin(degrees).second == 0 || container.width() <= 0 || container.height() <= 0)
        return constrainedFrame(frame, container, aspectRatio);
    return turnedRectInside(frame, degrees, container);
}

namespace {

// How far a side at [low, high] may go by `step` inside [areaLow, areaHigh].
double clampedStep(double low, double high, double step, double areaLow, double areaHigh)
{
    // Moving towards the high edge allows at most the room left, never negative, so a side already
    // past it stays put. High 95, areaHigh 100 and step 10 give 5.
    if (step > 0)
        return std::clamp(areaHigh - high, 0.0, step);
    // Mirror for negative steps: low 3, areaLow 0 and step -10 give -3, while low -2 gives
    // clamp(2, -10, 0) = 0.
    if (step < 0)
        return std::clamp(areaLow - low, step, 0.0);
    return 0.0;
}

} // namespace

QRectF nudgedRect(const QRectF& rect, const QPointF& step, const QRectF& area)
{
    // Normalised so an area given with a negative size still has left <= right and top <= bottom.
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
    // 11.9999996 floors to 12 rather than 11.
    return std::abs(v - r) <= kIntegralTolerance ? r : std::floor(v);
}

double ceilTolerant(double v)
{
    const double r = std::round(v);
    // 12.0000004 ceils to 12 rather than 13.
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
    // (0.5, 1.9999999, 10, 3) gives left 0, top 2, right 11 and bottom 5, so (0, 2, 11, 3).
    return { left, top, right - left, bottom - top };
}

} // namespace markwell
