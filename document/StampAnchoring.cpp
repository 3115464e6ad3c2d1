// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/StampAnchoring.h"

#include <algorithm>
#include <cmath>

namespace markwell {

namespace {

enum class Side { Low, Middle, High };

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

QRectF carriedStampRect(const PageGeometry& from, const QRectF& rect, const PageGeometry& to)
{
    const QRectF shown = pageRectToDisplay(from, rect.normalized());
    const QSizeF source = displaySize(from);
    const QSizeF target = displaySize(to);

    const Side horizontal = nearerSide(shown.left(), shown.width(), source.width());
    const Side vertical = nearerSide(shown.top(), shown.height(), source.height());
    const double dx = horizontal == Side::High ? source.width() - shown.right() : shown.left();
    const double dy = vertical == Side::High ? source.height() - shown.bottom() : shown.top();
    // QRectF's top() is the smaller y, which is the bottom edge in y-up display space.
    const QRectF copy(placeOnAxis(horizontal, dx, shown.width(), target.width()),
        placeOnAxis(vertical, dy, shown.height(), target.height()), shown.width(), shown.height());
    return displayRectToPage(to, copy);
}

QRectF anchoredStampRect(const PageGeometry& page, QSizeF sizeOnScreen, StampPosition position, double margin)
{
    const QSizeF visible = displaySize(page);
    Side horizontal = Side::Middle;
    Side vertical = Side::Middle;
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
