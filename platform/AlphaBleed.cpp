// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/AlphaBleed.h"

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
    const auto pixel = [&](int x, int y) -> QRgb& { return reinterpret_cast<QRgb*>(image.scanLine(y))[x]; };
    std::vector<int> queue;
    queue.reserve(static_cast<size_t>(width) * height);
    std::vector<bool> reached(static_cast<size_t>(width) * height, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (qAlpha(pixel(x, y)) != 0) {
                reached[static_cast<size_t>(y) * width + x] = true;
                queue.push_back(y * width + x);
            }
    if (queue.empty() || queue.size() == reached.size())
        return image;

    for (size_t next = 0; next < queue.size(); ++next) {
        const int x = queue[next] % width;
        const int y = queue[next] / width;
        const QRgb colour = pixel(x, y) & 0x00ffffffu;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx;
                const int ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                    continue;
                const size_t index = static_cast<size_t>(ny) * width + nx;
                if (reached[index])
                    continue;
                reached[index] = true;
                pixel(nx, ny) = colour; // alpha stays 0
                queue.push_back(static_cast<int>(index));
            }
        }
    }
    return image;
}

} // namespace markwell
