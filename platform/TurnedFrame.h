// SPDX-License-Identifier: GPL-3.0-or-later
// A stamp's frame turned about its centre: corners, bounds, containment and
// the turn itself, in any y-up space (page, display or overlay space).
//
// A turned stamp is stored as the upright rectangle it had before the turn
// plus the angle; the turn is clockwise as seen with y up. Every mapping
// between those spaces is a proper rotation and translation, so the angle
// means the same in each of them and the centre maps to the centre.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <array>

namespace markwell {

// Cosine and sine of `degrees`, exact (0 and ±1) for multiples of 90.
std::pair<double, double> exactCosSin(double degrees);

// Turns points clockwise by `degrees` about `centre` (y up).
QTransform turnAbout(const QPointF& centre, double degrees);

// The corners of `rect` after turning it about its centre, in the order
// they had upright: lower-left, lower-right, upper-right, upper-left.
std::array<QPointF, 4> turnedCorners(const QRectF& rect, double degrees);

// The smallest upright rectangle holding the turned `rect`; `rect` itself
// at multiples of 180 degrees.
QRectF turnedBounds(const QRectF& rect, double degrees);

// `point` in the upright stamp's own coordinates: origin at the stamp's
// lower-left corner before the turn, axes along its turned edges.
QPointF pointInTurnedFrame(const QRectF& rect, double degrees, const QPointF& point);

// Whether the turned `rect` holds `point`: minimum edges inside, maximum
// edges outside, judged along the stamp's own axes.
bool turnedRectContains(const QRectF& rect, double degrees, const QPointF& point);

// The upright rectangle of size `size` whose turned lower-left corner lies
// at `corner`: a resize that keeps that corner still.
QRectF turnedRectWithCorner(const QPointF& corner, const QSizeF& size, double degrees);

// `rect` kept inside `container` as it is seen turned by `degrees`: shrunk
// uniformly about its centre until its turned bounds fit, then shifted by
// the least amount that brings them inside. An empty container changes
// nothing.
QRectF turnedRectInside(const QRectF& rect, double degrees, const QRectF& container);

} // namespace markwell
