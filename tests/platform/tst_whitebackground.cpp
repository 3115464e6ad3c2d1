// SPDX-License-Identifier: GPL-3.0-or-later
// White paper becomes transparent: within the tolerance fully, across the
// soft edge gradually with the ink's own colour, and a picture that already
// has transparency is left alone.
#include "common/TestEnvironment.h"
#include "platform/WhiteBackground.h"

#include <QCoreApplication>
#include <QTest>

using namespace markwell;

class TestWhiteBackground : public QObject {
    Q_OBJECT

private slots:
    void pixels_data();
    void pixels();
    void transparentPictureIsLeftAlone();
    void opaqueAlphaChannelCountsAsNone();
};

void TestWhiteBackground::pixels_data()
{
    QTest::addColumn<QColor>("pixel");
    QTest::addColumn<int>("tolerance");
    QTest::addColumn<int>("softness");
    QTest::addColumn<QColor>("expected");
    const QColor clear(255, 255, 255, 0);
    QTest::newRow("white") << QColor(255, 255, 255) << 24 << 48 << clear;
    QTest::newRow("paper grey within the tolerance") << QColor(235, 240, 238) << 24 << 48 << clear;
    QTest::newRow("black ink") << QColor(0, 0, 0) << 24 << 48 << QColor(0, 0, 0);
    QTest::newRow("blue ink beyond the edge") << QColor(20, 60, 180) << 24 << 48 << QColor(20, 60, 180);
    // Halfway across the soft edge: distance 48 = 24 + 24, alpha 0.5, and the
    // ink under half white is (207 - 127.5) / 0.5 = 159 in every channel.
    QTest::newRow("grey halfway across the edge") << QColor(207, 207, 207) << 24 << 48 << QColor(159, 159, 159, 128);
    // Red blended half with white: the red comes back, not a pink fringe.
    QTest::newRow("pink edge of red ink") << QColor(255, 128, 128) << 0 << 254 << QColor(255, 0, 0, 128);
    QTest::newRow("hard edge: just beyond the tolerance") << QColor(230, 230, 230) << 24 << 0 << QColor(230, 230, 230);
    QTest::newRow("tolerance 0 keeps off-white") << QColor(250, 250, 250) << 0 << 0 << QColor(250, 250, 250);
}

void TestWhiteBackground::pixels()
{
    QFETCH(QColor, pixel);
    QFETCH(int, tolerance);
    QFETCH(int, softness);
    QFETCH(QColor, expected);
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(pixel);
    const QImage result = removeWhiteBackground(image, { tolerance, softness });
    QCOMPARE(result.format(), QImage::Format_ARGB32);
    const QColor got = result.pixelColor(1, 1);
    const bool close = std::abs(got.alpha() - expected.alpha()) <= 1
        && (expected.alpha() == 0
            || (std::abs(got.red() - expected.red()) <= 1 && std::abs(got.green() - expected.green()) <= 1
                && std::abs(got.blue() - expected.blue()) <= 1));
    QVERIFY2(close, qPrintable(got.name(QColor::HexArgb)));
    QCOMPARE(hasTransparency(result), expected.alpha() != 255);
}

void TestWhiteBackground::transparentPictureIsLeftAlone()
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(QColor(255, 255, 255));
    image.setPixelColor(0, 0, QColor(255, 255, 255, 0));
    QVERIFY(hasTransparency(image));
    QCOMPARE(removeWhiteBackground(image, {}), image);
}

void TestWhiteBackground::opaqueAlphaChannelCountsAsNone()
{
    // A PNG saved with an alpha channel that is opaque everywhere is a scan.
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(QColor(255, 255, 255, 255));
    QVERIFY(!hasTransparency(image));
    QVERIFY(hasTransparency(removeWhiteBackground(image, {})));
    QVERIFY(!hasTransparency(QImage()));
}

MARKWELL_TEST_MAIN(TestWhiteBackground, QCoreApplication)
#include "tst_whitebackground.moc"
