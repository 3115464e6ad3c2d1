// SPDX-License-Identifier: GPL-3.0-or-later
// Pure geometry of a stamp on the editor overlay: handle, hit test, move and
// resize, keeping a frame inside its container, and whole-pixel frames.
//
// Overlay space: logical pixels, origin at the overlay's lower-left corner,
// y UP. Every function here works in it; flipY() (platform/ViewGeometry.h)
// is the one conversion to and from Qt's y-down widget coordinates.
#pragma once

#include "platform/PageGeometry.h"
#include "platform/TurnedFrame.h"
#include "platform/ViewGeometry.h"

#include <QPointF>
#include <QRectF>

namespace markwell {

// Side of the square resize handle in the lower-right corner.
inline constexpr double kResizeHandleSize = 16.0;
// Narrowest a stamp can be resized to.
inline constexpr double kMinimumStampWidth = 28.0;

// Radius of the round turn handle of a selected stamp, and the step a turn
// snaps to while Shift is held.
inline constexpr double kTurnHandleRadius = 7.0;
inline constexpr double kTurnSnapStep = 15.0;

enum class DragMode { Move, Resize, Turn };

// The handle square of a stamp whose bounds are `bounds`.
QRectF resizeHandleRect(const QRectF& bounds);

// Minimum edges inside, maximum edges outside.
bool rectContainsPoint(const QRectF& rect, const QPointF& point);

// The frame a drag proposes, from the frame at the press and the mouse's
// offset (dx, dy) from the press position. A move shifts the frame; a resize
// keeps the lower-left corner, follows dx with the width (at least 28) and
// derives the height from the aspect ratio.
QRectF proposedFrame(DragMode mode, const QRectF& initialFrame, const QPointF& delta, double aspectRatio);

// `frame` shrunk (with the stamp's aspect ratio, width first) until it fits
// `container`, then shifted inside it. An empty container changes nothing.
QRectF constrainedFrame(const QRectF& frame, const QRectF& container, double aspectRatio);

// Centre of the turn handle in the stamp's own upright coordinates (y up,
// origin at its lower-left corner): the middle of the top edge, just inside.
QPointF turnHandleCentre(const QRectF& bounds);
bool turnHandleContains(const QRectF& bounds, const QPointF& ownPoint);

// proposedFrame() for a stamp turned by `degrees` (TurnedFrame.h): a move
// shifts the frame; a resize measures the mouse's offset along the stamp's
// own axes and keeps its turned lower-left corner where it was. At 0
// degrees exactly proposedFrame().
QRectF proposedTurnedFrame(
    DragMode mode, const QRectF& initialFrame, double degrees, const QPointF& delta, double aspectRatio);

// The angle after dragging the turn handle from `press` to `point` around
// `centre`: `initialDegrees` plus the clockwise angle swept, normalised;
// with `snap` rounded to kTurnSnapStep.
double draggedAngle(
    const QPointF& centre, const QPointF& press, const QPointF& point, double initialDegrees, bool snap);

// constrainedFrame() for a turned stamp: what is kept inside `container` is
// the turned stamp's bounding box; the frame shrinks uniformly about its
// centre until that box fits, then shifts. At 0 degrees exactly
// constrainedFrame().
QRectF constrainedTurnedFrame(const QRectF& frame, double degrees, const QRectF& container, double aspectRatio);

// `rect` moved by `step`, each axis stopping flush with the edge of `area`
// it moves towards: a key press moves a stamp only within the area a drag
// can reach. A side already beyond that edge moves no further out; nothing
// is resized or pulled back in. Works in any one space (page or overlay).
QRectF nudgedRect(const QRectF& rect, const QPointF& step, const QRectF& area);

// The smallest rectangle with whole-number edges containing `rect`. Edges
// within 1e-6 of a whole number count as that number, so the rounding noise
// of a page-space round trip cannot grow a frame by a pixel.
QRectF integralRect(const QRectF& rect);

} // namespace markwell
