// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/AlphaBleed.h"

#include <cstring>
#include <vector>

namespace markwell {

QImage bleedIntoTransparentPixels(const QImage& source)
{
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    const int height = image.height();
    if (width == 0 || height == 0)
        return image;

    // Breadth-first from every visible pixel: each transparent pixel is
    // reached first from its nearest visible one and takes its colour. One
    // visit per pixel, so the cost is linear in the image.
    // The pixels are copied into a grid one pixel larger on every side
    // whose border counts as reached, so a neighbour is a fixed step away
    // and no step needs an edge check.
    const size_t pitch = size_t(width) + 2;
    const size_t count = pitch * (size_t(height) + 2);
    std::vector<unsigned char> reached(count, 1);
    std::vector<QRgb> colours(count, 0);
    // Read through one pointer taken once: QImage's per-line accessors
    // check for sharing on every call.
    uchar* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const auto line = [&](int y) { return reinterpret_cast<QRgb*>(bits + y * stride); };
    size_t visible = 0;
    for (int y = 0; y < height; ++y) {
        const QRgb* row = line(y);
        const size_t at = (size_t(y) + 1) * pitch + 1;
        std::memcpy(colours.data() + at, row, size_t(width) * sizeof(QRgb));
        for (int x = 0; x < width; ++x) {
            const bool shown = qAlpha(row[x]) != 0;
            reached[at + size_t(x)] = shown ? 1 : 0;
            visible += shown ? 1 : 0;
        }
    }
    if (visible == 0 || visible == size_t(width) * size_t(height))
        return image;

    // Neighbours in the order the rows and columns run, so ties go to the
    // pixel reached first in row order.
    const auto p = std::ptrdiff_t(pitch);
    const std::ptrdiff_t steps[8] = { -p - 1, -p, -p + 1, -1, 1, p - 1, p, p + 1 };
    std::vector<unsigned> queue;
    queue.reserve(size_t(width) * size_t(height) - visible);
    const auto spread = [&](size_t index) {
        const QRgb colour = colours[index] & 0x00ffffffu; // alpha stays 0
        for (const std::ptrdiff_t step : steps) {
            const size_t next = size_t(std::ptrdiff_t(index) + step);
            if (reached[next])
                continue;
            reached[next] = 1;
            colours[next] = colour;
            queue.push_back(unsigned(next));
        }
    };
    // Three neighbours side by side, all reached.
    const auto allReached = [&](size_t first) { return std::memcmp(reached.data() + first, "\1\1\1", 3) == 0; };
    // The visible pixels first, in row order, as if queued before all
    // others; one whose neighbours are all reached already spreads
    // nothing and is passed over.
    for (size_t y = 1; y <= size_t(height); ++y) {
        for (size_t index = y * pitch + 1, last = index + size_t(width); index < last; ++index) {
            if (qAlpha(colours[index]) == 0)
                continue;
            if (allReached(index - pitch - 1) && reached[index - 1] && reached[index + 1]
                && allReached(index + pitch - 1))
                continue;
            spread(index);
        }
    }
    for (size_t next = 0; next < queue.size(); ++next)
        spread(queue[next]);

    for (int y = 0; y < height; ++y)
        std::memcpy(line(y), colours.data() + (size_t(y) + 1) * pitch + 1, size_t(width) * sizeof(QRgb));
    return image;
}

} // namespace markwell
