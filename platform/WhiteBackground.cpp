// SPDX-License-Identifier: GPL-3.0-or-later
// White paper to transparency.
#include "platform/WhiteBackground.h"

#include <algorithm>
#include <cmath>

namespace markwell {

// Converts to ARGB32 so each pixel's alpha reads the same way whatever the source format, and
// stops at the first alpha below 255. An image without an alpha channel counts as opaque without a
// scan.
bool hasTransparency(const QImage& image)
{
    if (image.isNull() || !image.hasAlphaChannel())
        return false;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) != 255)
                return true;
    }
    return false;
}

namespace {

// The ink colour c of a pixel p seen as ink at `alpha` over white paper:
// p = alpha c + (1 - alpha) 255.
int inkChannel(int p, double alpha)
{
    // Solves that equation for c. For example, p = 200 at alpha 0.5 gives (200 − 127.5) / 0.5 =
    // 145. A pixel darker than its alpha allows, such as p = 100 at 0.25 giving −365, is clamped
    // to 0.
    return std::clamp(int(std::lround((p - (1.0 - alpha) * 255.0) / alpha)), 0, 255);
}

} // namespace

QImage removeWhiteBackground(const QImage& image, WhiteRemoval removal)
{
    if (image.isNull() || hasTransparency(image))
        return image;
    const int tolerance = std::clamp(removal.tolerance, 0, 255);
    const int softness = std::clamp(removal.softness, 0, 255);
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < result.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            const QRgb p = line[x];
            // With the defaults 24 and 48, (255, 255, 200) is 55 from white, past 24 but short of
            // 72, so its alpha is 31/48, stored as 165.
            const int distance = 255 - std::min({ qRed(p), qGreen(p), qBlue(p) });
            if (distance <= tolerance) {
                line[x] = qRgba(255, 255, 255, 0);
                continue;
            }
            // With softness 0 every pixel past the tolerance lands here, so the division below
            // never divides by 0 and its alpha lies strictly between 0 and 1.
            if (distance >= tolerance + softness) {
                line[x] = qRgba(qRed(p), qGreen(p), qBlue(p), 255);
                continue;
            }
            const double alpha = double(distance - tolerance) / softness;
            line[x] = qRgba(inkChannel(qRed(p), alpha), inkChannel(qGreen(p), alpha), inkChannel(qBlue(p), alpha),
                int(std::lround(alpha * 255)));
        }
    }
    return result;
}

} // namespace markwell
