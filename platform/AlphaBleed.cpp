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
    // visit per pixel, so the cost is linear in the image. The pixels are
    // read through one pointer taken once: QImage's per-line accessors
    // check for sharing on every call.
    uchar* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const auto line = [&](int y) { return reinterpret_cast<QRgb*>(bits + y * stride); };
    const size_t count = size_t(width) * size_t(height);
    std::vector<unsigned> queue;
    queue.reserve(count);
    std::vector<unsigned char> reached(count, 0);
    for (int y = 0; y < height; ++y) {
        const QRgb* row = line(y);
        for (int x = 0; x < width; ++x)
            if (qAlpha(row[x]) != 0) {
                const size_t index = size_t(y) * size_t(width) + size_t(x);
                reached[index] = 1;
                queue.push_back(unsigned(index));
            }
    }
    if (queue.empty() || queue.size() == count)
        return image;

    for (size_t next = 0; next < queue.size(); ++next) {
        const int x = int(queue[next] % unsigned(width));
        const int y = int(queue[next] / unsigned(width));
        const QRgb colour = line(y)[x] & 0x00ffffffu;
        const int top = y > 0 ? y - 1 : y;
        const int bottom = y + 1 < height ? y + 1 : y;
        const int left = x > 0 ? x - 1 : x;
        const int right = x + 1 < width ? x + 1 : x;
        for (int ny = top; ny <= bottom; ++ny) {
            QRgb* row = line(ny);
            unsigned char* rowReached = reached.data() + size_t(ny) * size_t(width);
            for (int nx = left; nx <= right; ++nx) {
                if (rowReached[nx])
                    continue;
                rowReached[nx] = 1;
                row[nx] = colour; // alpha stays 0
                queue.push_back(unsigned(size_t(ny) * size_t(width) + size_t(nx)));
            }
        }
    }
    return image;
}

} // namespace markwell
