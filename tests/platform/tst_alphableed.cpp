// SPDX-License-Identifier: GPL-3.0-or-later
// Invisible pixels take the colour of their nearest visible neighbour;
// nothing visible changes.
#include "common/TestEnvironment.h"
#include "platform/AlphaBleed.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTest>

#include <vector>

using namespace markwell;

namespace {

// The plain breadth-first bleed, every visible pixel queued in row order
// and neighbours taken row by row: what the quicker one must equal.
QImage plainBleed(const QImage& source)
{
    // In ARGB32, pixel() returns unpremultiplied colour and setPixel can store RGB under alpha 0.
    // Both depend on this conversion.
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width(), height = image.height();
    std::vector<QPoint> queue;
    // Marks the seeds and every pixel already coloured, so each pixel is queued once. The index is
    // computed in size_t so width times height cannot overflow int.
    std::vector<bool> reached(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (qAlpha(image.pixel(x, y)) != 0) {
                reached[size_t(y) * size_t(width) + size_t(x)] = true;
                queue.emplace_back(x, y);
            }
    // The loop indexes by position because emplace_back below grows the vector and could
    // invalidate iterators. Taking the queue front to back makes the bleed breadth-first.
    for (size_t next = 0; next < queue.size(); ++next) {
        const QPoint at = queue[next];
        // Alpha is masked off so a bled pixel stays invisible. Pixels reached by bleeding pass
        // their inherited colour on in turn.
        const QRgb colour = image.pixel(at) & 0x00ffffffu;
        // Each pixel's eight neighbours are scanned row by row, and the first pixel to reach a
        // neighbour colours it. This order settles ties, and the fast version must match it.
        for (int y = at.y() - 1; y <= at.y() + 1; ++y)
            for (int x = at.x() - 1; x <= at.x() + 1; ++x) {
                if (x < 0 || y < 0 || x >= width || y >= height || reached[size_t(y) * size_t(width) + size_t(x)])
                    continue;
                reached[size_t(y) * size_t(width) + size_t(x)] = true;
                image.setPixel(x, y, colour);
                queue.emplace_back(x, y);
            }
    }
    return image;
}

} // namespace

class TestAlphaBleed : public QObject {
    Q_OBJECT
private slots:
    void transparentPixelsTakeTheNearestVisibleColour()
    {
        // Black and transparent everywhere, a red pixel at (1, 1), a half
        // transparent green one at (6, 1).
        QImage image(8, 3, QImage::Format_ARGB32);
        image.fill(qRgba(0, 0, 0, 0));
        image.setPixel(1, 1, qRgba(255, 0, 0, 255));
        image.setPixel(6, 1, qRgba(0, 255, 0, 128));

        const QImage bled = bleedIntoTransparentPixels(image);
        QCOMPARE(bled.format(), QImage::Format_ARGB32);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 8; ++x) {
                const QRgb before = image.pixel(x, y);
                const QRgb after = bled.pixel(x, y);
                // Alpha never changes, visible or not.
                QCOMPARE(qAlpha(after), qAlpha(before));
                if (qAlpha(before) != 0)
                    QCOMPARE(after, before);
                else
                    QCOMPARE(after & 0xffffffu, x <= 3 ? 0xff0000u : 0x00ff00u);
            }
        }
    }

    // Random pictures of every density, including thin ones whose every
    // pixel lies at an edge, and colour in the invisible pixels that must
    // be overwritten.
    void sameAsPlainBreadthFirst_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("visiblePercent");
        // Widths or heights of 1 and 2 put every pixel on an edge, where neighbours fall outside
        // the image.
        for (const QSize size : { QSize(1, 1), QSize(1, 9), QSize(9, 1), QSize(2, 2), QSize(13, 7), QSize(64, 41) })
            for (const int percent : { 1, 10, 50, 90, 99 })
                QTest::addRow("%dx%d, %d %% visible", size.width(), size.height(), percent) << size << percent;
    }
    void sameAsPlainBreadthFirst()
    {
        QFETCH(QSize, size);
        QFETCH(int, visiblePercent);
        // A fixed seed per row makes a failure repeat. For example, 13x7 at 10 % seeds 13080.
        QRandomGenerator random(quint32(size.width() * 1000 + size.height() * 10 + visiblePercent));
        for (int round = 0; round < 20; ++round) {
            QImage image(size, QImage::Format_ARGB32);
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x) {
                    // Visible pixels get alpha 1 to 255, never 0. Invisible ones still get random
                    // RGB that the bleed must overwrite.
                    const int alpha = int(random.bounded(100)) < visiblePercent ? int(random.bounded(1, 256)) : 0;
                    image.setPixel(x, y,
                        qRgba(int(random.bounded(256)), int(random.bounded(256)), int(random.bounded(256)), alpha));
                }
            // The whole images are compared, so the colour of every invisible pixel, and with it
            // the tie order, must match too.
            QCOMPARE(bleedIntoTransparentPixels(image), plainBleed(image));
        }
    }

    void nothingToBleed_data()
    {
        QTest::addColumn<QImage>("image");
        QImage clear(4, 4, QImage::Format_ARGB32);
        // With no visible pixel there is nothing to spread from, so the hidden (10, 20, 30) must
        // remain.
        clear.fill(qRgba(10, 20, 30, 0));
        QImage opaque(4, 4, QImage::Format_RGB32);
        // An image with no alpha channel has no invisible pixels; only its format changes.
        opaque.fill(qRgb(10, 20, 30));
        QTest::newRow("all transparent") << clear;
        QTest::newRow("all opaque") << opaque;
        QTest::newRow("empty") << QImage();
    }
    void nothingToBleed()
    {
        QFETCH(QImage, image);
        const QImage bled = bleedIntoTransparentPixels(image);
        QCOMPARE(bled.size(), image.size());
        // A null image has nothing to convert, so only its size is checked.
        if (!image.isNull())
            QCOMPARE(bled, image.convertToFormat(QImage::Format_ARGB32));
    }

    // Premultiplied input is read as the colour it shows.
    void premultipliedInput()
    {
        QImage image(3, 1, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        image.setPixel(0, 0, qRgba(50, 0, 0, 128)); // premultiplied: shows as about (100, 0, 0)
        const QImage bled = bleedIntoTransparentPixels(image);
        // Two steps from the only visible pixel, and still invisible.
        QCOMPARE(qAlpha(bled.pixel(2, 0)), 0);
        // 50 unpremultiplied at alpha 128 gives 50 × 255 / 128 ≈ 99.6, so 100 is allowed one unit
        // of rounding either way.
        QVERIFY(std::abs(qRed(bled.pixel(2, 0)) - 100) <= 1);
    }
};

MARKWELL_TEST_MAIN(TestAlphaBleed, QCoreApplication)
#include "tst_alphableed.moc"
