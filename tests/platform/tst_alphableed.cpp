// SPDX-License-Identifier: GPL-3.0-or-later
// Invisible pixels take the colour of their nearest visible neighbour;
// nothing visible changes.
#include "common/TestEnvironment.h"
#include "platform/AlphaBleed.h"

#include <QCoreApplication>
#include <QTest>

using namespace markwell;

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
                QCOMPARE(qAlpha(after), qAlpha(before));
                if (qAlpha(before) != 0)
                    QCOMPARE(after, before);
                else
                    QCOMPARE(after & 0xffffffu, x <= 3 ? 0xff0000u : 0x00ff00u);
            }
        }
    }

    void nothingToBleed_data()
    {
        QTest::addColumn<QImage>("image");
        QImage clear(4, 4, QImage::Format_ARGB32);
        clear.fill(qRgba(10, 20, 30, 0));
        QImage opaque(4, 4, QImage::Format_RGB32);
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
        QCOMPARE(qAlpha(bled.pixel(2, 0)), 0);
        QVERIFY(std::abs(qRed(bled.pixel(2, 0)) - 100) <= 1);
    }
};

MARKWELL_TEST_MAIN(TestAlphaBleed, QCoreApplication)
#include "tst_alphableed.moc"
