// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/StampAnchoring.h"

#include "platform/TurnedFrame.h"

#include <algorithm>
#include <cmath>

namespace markwell {

namespace {

enum class Side { Low, Middle, High };

// Compares the interval's centre with the axis centre; within 1e-6 counts as middle. Low 10,
// extent 100, axis 600: centre 60 against 300, so Low.
Side nearerSide(double low, double extent, double length)
{
    const double offset = (low + extent * 0.5) - length * 0.5;
    if (std::abs(offset) <= 1e-6)
        return Side::Middle;
    return offset < 0 ? Side::Low : Side::High;
}

// Start of an interval `extent` long on an axis `length` long.
double placeOnAxis(Side side, double distance, double extent, double length)
{
    // On a 600 axis, extent 100, distance 20: Low gives 20, High gives 600 − 20 − 100 = 480,
    // Middle gives 250 and ignores the distance.
    switch (side) {
    case Side::Low:
        return distance;
    case Side::High:
        return length - distance - extent;
    case Side::Middle:
        break;
    }
    return (length - extent) * 0.5;
}

} // namespace

// Sides and edge distances come from the stamp's turned bounds on the source page. The size
// shrinks only to fit the target, never grows, and the boolean is true when it shrank.
CarriedStamp carryStamp(const PageGeometry& from, const QRectF& rect, const PageGeometry& to, double degrees)
{
    const QRectF frame = pageRectToDisplay(from, rect.normalized());
    const QRectF shown = turnedBounds(frame, degrees);
    const QSizeF source = displaySize(from);
    const QSizeF target = displaySize(to);

    const Side horizontal = nearerSide(shown.left(), shown.width(), source.width());
    const Side vertical = nearerSide(shown.top(), shown.height(), source.height());
    // The distance is taken from the nearer edge; for Middle the left or top value is computed but
    // placeOnAxis ignores it.
    const double dx = horizontal == Side::High ? source.width() - shown.right() : shown.left();
    const double dy = vertical == Side::High ? source.height() - shown.bottom() : shown.top();

    double scale = 1.0;
    // Width is fitted first, height then with that scale applied: 800×200 on a 600×400 target
    // gives 0.75, and 150 fits.
    if (shown.width() > target.width())
        scale = target.width() / shown.width();
    if (shown.height() * scale > target.height())
        scale = target.height() / shown.height();
    const QSizeF size = shown.size() * scale;
    // The edge distance gives way before the size does.
    const double fitX = std::clamp(dx, 0.0, std::max(0.0, target.width() - size.width()));
    const double fitY = std::clamp(dy, 0.0, std::max(0.0, target.height() - size.height()));
    // QRectF's top() is the smaller y, which is the bottom edge in y-up display space.
    const QRectF copy(placeOnAxis(horizontal, fitX, size.width(), target.width()),
        placeOnAxis(vertical, fitY, size.height(), target.height()), size.width(), size.height());
    // Bounds equal to the frame mean the turn does not widen the box, so the placed rectangle is
    // the stamp itself.
    if (shown == frame)
        return { displayRectToPage(to, copy), scale < 1.0 };
    // The turned frame shrinks with its box and keeps its centre.
    QRectF copyFrame(QPointF(0, 0), frame.size() * scale);
    copyFrame.moveCenter(copy.center());
    return { displayRectToPage(to, copyFrame), scale < 1.0 };
}

CarriedStamp turnedStampOnPage(const PageGeometry& page, const QRectF& rect, double fromDegrees, double toDegrees)
{
    const QRectF frame = pageRectToDisplay(page, rect.normalized());
    // The allowed area is the page plus wherever the stamp already reaches at its old angle, so an
    // existing overhang may stay.
    const QRectF area = QRectF(QPointF(0, 0), displaySize(page)).united(turnedBounds(frame, fromDegrees));
    const QRectF kept = turnedRectInside(frame, toDegrees, area);
    // An unchanged frame returns the caller's rectangle as given, without converting it back from
    // display space.
    if (kept == frame)
        return { rect, false };
    // Reported as shrunk only when the kept frame is narrower than before.
    return { displayRectToPage(page, kept), kept.width() < frame.width() };
}

QRectF anchoredStampRect(const PageGeometry& page, QSizeF sizeOnScreen, StampPosition position, double margin)
{
    const QSizeF visible = displaySize(page);
    Side horizontal = Side::Middle;
    Side vertical = Side::Middle;
    // Top corners use the High side, since display space runs y upward; Center keeps both axes
    // Middle, where the margin has no effect.
    switch (position) {
    case StampPosition::TopLeft:
        horizontal = Side::Low;
        vertical = Side::High;
        break;
    case StampPosition::TopRight:
        horizontal = Side::High;
        vertical = Side::High;
        break;
    case StampPosition::BottomLeft:
        horizontal = Side::Low;
        vertical = Side::Low;
        break;
    case StampPosition::BottomRight:
        horizontal = Side::High;
        vertical = Side::Low;
        break;
    case StampPosition::Center:
        break;
    }
    const QRectF shown(placeOnAxis(horizontal, margin, sizeOnScreen.width(), visible.width()),
        placeOnAxis(vertical, margin, sizeOnScreen.height(), visible.height()), sizeOnScreen.width(),
        sizeOnScreen.height());
    return displayRectToPage(page, shown);
}

} // namespace markwell
