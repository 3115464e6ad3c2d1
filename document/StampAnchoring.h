// SPDX-License-Identifier: GPL-3.0-or-later
// Where a stamp goes on a page when it is placed by rule rather than by
// hand: copied from another page, or put at a corner from the command line.
#pragma once

#include "platform/PageGeometry.h"

#include <QRectF>
#include <QSizeF>

namespace markwell {

// Where a copy on another page goes, and whether it had to be made smaller.
struct CarriedStamp {
    QRectF rect; // page space of the target page
    bool madeSmaller = false;
};

// The rule for a copy on another page. The stamp is looked at as the user
// sees it: in display space of its page (the visible box, turned upright).
// On each axis it belongs to the nearer edge of the visible box, judged by
// its centre: left or right, bottom or top. The copy keeps its distance to
// that edge on the target page, so a stamp in the top-right corner stays in
// the top-right corner of a larger, smaller or turned page. A centre exactly
// in the middle of an axis (within a millionth of a point) has no nearer
// edge and stays in the middle on that axis. The copy keeps the on-screen
// width and height and appears upright, but it always lies inside the
// target's visible box: one larger than that box is scaled down to fit,
// keeping its aspect ratio (madeSmaller), and one that would reach over the
// far edge comes closer to its own edge, as close as needed.
//
// A stamp turned by `degrees` (clockwise as seen, about its centre) is
// judged and kept inside by its turned bounding box, what the user sees;
// the copy keeps the angle, and its frame shrinks with that box.
//
// `rect` is in page space of `from`.
CarriedStamp carryStamp(const PageGeometry& from, const QRectF& rect, const PageGeometry& to, double degrees = 0);

// A stamp of `page` turned from `fromDegrees` to `toDegrees` about its
// centre: where its frame goes so that the turned stamp stays on the
// visible page, shifted as little as needed and made smaller only when it
// does not fit (madeSmaller). A stamp that already reached beyond the page
// may keep reaching as far; a turn never pushes it further out. `rect` is in
// page space; the result is `rect` itself when nothing needs to move.
CarriedStamp turnedStampOnPage(const PageGeometry& page, const QRectF& rect, double fromDegrees, double toDegrees);

enum class StampPosition { TopLeft, TopRight, BottomLeft, BottomRight, Center };

// A stamp `sizeOnScreen` (width and height as seen, points) at `position` on
// the visible page, `margin` points from the edges it is put against (the
// margin does not apply to a centred axis). Page space of `page`.
QRectF anchoredStampRect(const PageGeometry& page, QSizeF sizeOnScreen, StampPosition position, double margin);

} // namespace markwell
