// SPDX-License-Identifier: GPL-3.0-or-later
// Comparing drawn stamps by their pixels, with the tolerance a second
// renderer or another resolution needs.
#pragma once

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace markwell::test {

// Share of pixels, 0 … 1, of `a` whose colour no pixel of `b` within one
// pixel comes close to (within a quarter of the range in every channel):
// shifts of a fraction of a pixel and of shade from the PDF's colour
// handling do not count, a glyph drawn differently or blurred does.
inline double differingShare(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32).scaled(x.size());
    const auto close = [](QRgb p, QRgb q) {
        return std::max({ std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)) })
            <= 64;
    };
    qint64 differing = 0;
    for (int row = 1; row < x.height() - 1; ++row) {
        for (int col = 1; col < x.width() - 1; ++col) {
            bool matched = false;
            for (int dy = -1; dy <= 1 && !matched; ++dy)
                for (int dx = -1; dx <= 1 && !matched; ++dx)
                    matched = close(x.pixel(col, row), y.pixel(col + dx, row + dy));
            differing += matched ? 0 : 1;
        }
    }
    return double(differing) / (double(x.width()) * x.height());
}

// The stamp as it would look on a white page.
inline QImage onWhite(const QImage& stamp)
{
    QImage page(stamp.size(), QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.drawImage(0, 0, stamp);
    return page;
}

} // namespace markwell::test
