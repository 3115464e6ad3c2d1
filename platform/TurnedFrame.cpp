// SPDX-License-Identifier: GPL-3.0-or-later
// Geometry of a frame turned about its centre.
#include "platform/TurnedFrame.h"

#include "platform/StampLook.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace markwell {

std::pair<double, double> exactCosSin(double degrees)
{
    // Normalising first lets -90 or 450 reach the exact quarter-turn cases: -90 becomes 270,
    // giving (0, -1).
    const double angle = normalizedAngle(degrees);
    // Exact at the quarter turns, so an upright or sideways stamp keeps
    // whole-number corners.
    if (angle == 0)
        return { 1, 0 };
    if (angle == 90)
        return { 0, 1 };
    if (angle == 180)
        return { -1, 0 };
    if (angle == 270)
        return { 0, -1 };
    // Every other angle uses the library's cosine and sine, with their rounding.
    const double radians = angle * std::numbers::pi / 180.0;
    return { std::cos(radians), std::sin(radians) };
}

QTransform turnAbout(const QPointF& centre, double degrees)
{
    const auto [c, s] = exactCosSin(degrees);
    // Clockwise with y up: (x, y) -> (x cos + y sin, -x sin + y cos).
    // QTransform maps (x, y) to (m11 x + m21 y + dx, m12 x + m22 y + dy).
    const double cx = centre.x(), cy = centre.y();
    // The translation is chosen so that the centre maps onto itself: c·cx + s·cy plus dx gives
    // back cx, and likewise for y.
    return QTransform(c, -s, s, c, cx - (cx * c + cy * s), cy - (-cx * s + cy * c));
}

namespace {

// A vector turned clockwise (y up).
QPointF turned(const QPointF& v, double c, double s)
{
    // Example at 90 degrees (c = 0, s = 1): (1, 0) becomes (0, -1), so right turns to down in y-up
    // space, which is clockwise.
    return { v.x() * c + v.y() * s, -v.x() * s + v.y() * c };
}

} // namespace

std::array<QPointF, 4> turnedCorners(const QRectF& rect, double degrees)
{
    const QRectF r = rect.normalized();
    const auto [c, s] = exactCosSin(degrees);
    const QPointF centre = r.center();
    const double hw = r.width() / 2, hh = r.height() / 2;
    // With a cosine of exactly 1, the corners come straight from the rectangle. In y-up space
    // top() is the lower edge, so (left, top) is the lower-left corner.
    if (c == 1)
        return { QPointF(r.left(), r.top()), QPointF(r.right(), r.top()), QPointF(r.right(), r.bottom()),
            QPointF(r.left(), r.bottom()) };
    return { centre + turned({ -hw, -hh }, c, s), centre + turned({ hw, -hh }, c, s), centre + turned({ hw, hh }, c, s),
        centre + turned({ -hw, hh }, c, s) };
}

QRectF turnedBounds(const QRectF& rect, double degrees)
{
    const auto [c, s] = exactCosSin(degrees);
    const QRectF r = rect.normalized();
    // A zero sine means half turns, where the turned rectangle covers the same area as the upright
    // one.
    if (s == 0)
        return r;
    // Example: 100 × 50 at 90 degrees (c = 0, s = 1) gives bounds 50 wide and 100 high about the
    // same centre.
    const double w = std::abs(r.width() * c) + std::abs(r.height() * s);
    const double h = std::abs(r.width() * s) + std::abs(r.height() * c);
    const QPointF centre = r.center();
    return { centre.x() - w / 2, centre.y() - h / 2, w, h };
}

QPointF pointInTurnedFrame(const QRectF& rect, double degrees, const QPointF& point)
{
    const QRectF r = rect.normalized();
    const auto [c, s] = exactCosSin(degrees);
    if (c == 1)
        return point - r.topLeft();
    // Turning back is turning by the negative angle: sine changes sign.
    const QPointF local = turned(point - r.center(), c, -s);
    // `local` is measured from the centre; adding half the size moves the origin to the upright
    // lower-left corner.
    return local + QPointF(r.width() / 2, r.height() / 2);
}

bool turnedRectContains(const QRectF& rect, double degrees, const QPointF& point)
{
    const QRectF r = rect.normalized();
    const QPointF p = pointInTurnedFrame(r, degrees, point);
    // Example: for a 10 × 10 stamp, a point mapping to (10, 5) is outside, while (0, 5) is inside.
    return p.x() >= 0 && p.x() < r.width() && p.y() >= 0 && p.y() < r.height();
}

QRectF turnedRectWithCorner(const QPointF& corner, const QSizeF& size, double degrees)
{
    const auto [c, s] = exactCosSin(degrees);
    if (c == 1)
        return { corner, size };
    // Example: size 100 × 50 at 90 degrees turns the half-size vector (50, 25) into (25, -50). A
    // corner at (0, 0) gives centre (25, -50) and the rectangle (-25, -75, 100, 50).
    const QPointF centre = corner + turned({ size.width() / 2, size.height() / 2 }, c, s);
    return { centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height() };
}

QRectF turnedRectInside(const QRectF& rect, double degrees, const QRectF& container)
{
    const QRectF frame = rect.normalized();
    if (container.width() <= 0 || container.height() <= 0)
        return frame;
    const QRectF box = turnedBounds(frame, degrees);
    // Never above 1, so the frame only shrinks. Example: bounds 200 wide in a container 100 wide
    // give 0.5.
    const double scale = std::min({ 1.0, container.width() / box.width(), container.height() / box.height() });
    const double w = frame.width() * scale, h = frame.height() * scale;
    const double halfW = box.width() * scale / 2, halfH = box.height() * scale / 2;
    const QPointF centre = frame.center();
    // After scaling, half the bounds is at most half the container, so the lower limit never
    // exceeds the upper. The centre is moved only as far as needed.
    const double cx = std::min(std::max(centre.x(), container.left() + halfW), container.right() - halfW);
    const double cy = std::min(std::max(centre.y(), container.top() + halfH), container.bottom() - halfH);
    return { cx - w / 2, cy - h / 2, w, h };
}

} // namespace markwell
