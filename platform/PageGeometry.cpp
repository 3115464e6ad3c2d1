// SPDX-License-Identifier: GPL-3.0-or-later
// Page boxes, rotation and the conversions between page and display space.
#include "platform/PageGeometry.h"

#include "platform/StampLook.h"
#include "platform/TurnedFrame.h"

#include <algorithm>

namespace markwell {

int normalizedRotation(long long rotate)
{
    if (rotate % 90 != 0)
        return 0;
    const long long r = ((rotate % 360) + 360) % 360;
    return static_cast<int>(r);
}

QSizeF displaySize(const PageGeometry& page)
{
    const QSizeF crop = page.cropBox.size();
    return (page.rotation == 90 || page.rotation == 270) ? crop.transposed() : crop;
}

// Rectangles are mapped by their edges rather than through a matrix so that
// the two directions are exact inverses (only additions and subtractions).
QRectF pageRectToDisplay(const PageGeometry& page, const QRectF& r)
{
    const QRectF& c = page.cropBox;
    const qreal u = r.x() - c.x();
    const qreal v = r.y() - c.y();
    switch (page.rotation) {
    case 90:
        return { v, c.width() - u - r.width(), r.height(), r.width() };
    case 180:
        return { c.width() - u - r.width(), c.height() - v - r.height(), r.width(), r.height() };
    case 270:
        return { c.height() - v - r.height(), u, r.height(), r.width() };
    default:
        return { u, v, r.width(), r.height() };
    }
}

QRectF displayRectToPage(const PageGeometry& page, const QRectF& d)
{
    const QRectF& c = page.cropBox;
    switch (page.rotation) {
    case 90:
        return { c.x() + (c.width() - d.y() - d.height()), c.y() + d.x(), d.height(), d.width() };
    case 180:
        return { c.x() + (c.width() - d.x() - d.width()), c.y() + (c.height() - d.y() - d.height()), d.width(),
            d.height() };
    case 270:
        return { c.x() + d.y(), c.y() + (c.height() - d.x() - d.width()), d.height(), d.width() };
    default:
        return { c.x() + d.x(), c.y() + d.y(), d.width(), d.height() };
    }
}

QTransform pageToDisplayTransform(const PageGeometry& page)
{
    const QRectF& c = page.cropBox;
    // QTransform maps (x, y) to (m11 x + m21 y + dx, m12 x + m22 y + dy).
    switch (page.rotation) {
    case 90: // (u, v) -> (v, cw - u)
        return QTransform(0, -1, 1, 0, -c.y(), c.width() + c.x());
    case 180: // (u, v) -> (cw - u, ch - v)
        return QTransform(-1, 0, 0, -1, c.width() + c.x(), c.height() + c.y());
    case 270: // (u, v) -> (ch - v, u)
        return QTransform(0, 1, -1, 0, c.height() + c.y(), -c.x());
    default:
        return QTransform(1, 0, 0, 1, -c.x(), -c.y());
    }
}

QTransform displayToPageTransform(const PageGeometry& page)
{
    return pageToDisplayTransform(page).inverted();
}

double effectiveAspectRatio(double aspectRatio)
{
    // Written so that NaN also falls back to the minimum.
    return aspectRatio >= kMinimumAspectRatio ? aspectRatio : kMinimumAspectRatio;
}

double defaultStampWidth(const PageGeometry& page)
{
    return std::min(displaySize(page).width() * 0.28, 190.0);
}

QRectF newStampRect(const PageGeometry& page, double aspectRatio)
{
    const QSizeF visible = displaySize(page);
    double width = defaultStampWidth(page);
    double height = width / aspectRatio;
    if (height > visible.height() * 0.5) {
        height = visible.height() * 0.5;
        width = height * aspectRatio;
    }
    const QRectF display(visible.width() * 0.5 - width * 0.5, visible.height() * 0.5 - height * 0.5, width, height);
    // On an unturned, uncropped page this is the media box centre exactly.
    if (page.rotation == 0 && page.cropBox == page.mediaBox) {
        const QRectF& box = page.mediaBox;
        return { box.center().x() - width * 0.5, box.center().y() - height * 0.5, width, height };
    }
    return displayRectToPage(page, display);
}

QTransform stampImageMatrix(const PageGeometry& page, const QRectF& rect)
{
    const QRectF r = rect.normalized();
    const qreal x = r.x(), y = r.y(), w = r.width(), h = r.height();
    // Written out per rotation, rather than composed, so the common
    // unrotated case is exactly "w 0 0 h x y" with no rounding.
    switch (page.rotation) {
    case 90:
        return QTransform(0, h, -w, 0, x + w, y);
    case 180:
        return QTransform(-w, 0, 0, -h, x + w, y + h);
    case 270:
        return QTransform(0, -h, w, 0, x, y + h);
    default:
        return QTransform(w, 0, 0, h, x, y);
    }
}

QTransform stampImageMatrix(const PageGeometry& page, const QRectF& rect, double degrees)
{
    const QTransform upright = stampImageMatrix(page, rect);
    if (normalizedAngle(degrees) == 0)
        return upright;
    return upright * turnAbout(rect.normalized().center(), degrees);
}

} // namespace markwell
