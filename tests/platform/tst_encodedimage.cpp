// SPDX-License-Identifier: GPL-3.0-or-later
// Stamp images encoded once: every later save with the same image bytes
// reuses the streams, within a byte budget.
#include "common/PdfFixtures.h"
#include "common/TestEnvironment.h"

#include "platform/EncodedImage.h"

#include <QGuiApplication>

using namespace markwell;
using namespace markwell::test;

class TestEncodedImage : public QObject {
    Q_OBJECT

private slots:
    void encodesEachImageOnce()
    {
        EncodedImageCache cache;
        const QByteArray red = makePng(40, 20, false, 0xff0000);
        const QByteArray half = makePng(40, 20, true);
        const auto first = cache.encoded({ red, half, QByteArray(red.constData(), red.size()) });
        QCOMPARE(first.size(), 3);
        QCOMPARE(cache.encodeCount(), 2);
        QVERIFY(first[0] && first[1]);
        QCOMPARE(first[0], first[2]); // equal bytes in another buffer
        QCOMPARE(first[0]->width, 40);
        QCOMPARE(first[0]->height, 20);
        QVERIFY(first[0]->alpha.empty()); // opaque: no soft mask
        QVERIFY(!first[1]->alpha.empty());

        const auto again = cache.encoded({ half, red });
        QCOMPARE(cache.encodeCount(), 2);
        QCOMPARE(again[0], first[1]);
        QCOMPARE(again[1], first[0]);
    }

    // Small images are compressed whole, large ones row by row; both give
    // the same samples.
    void wholeAndRowByRowAgree()
    {
        QImage image(37, 23, QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgba(x * 7, y * 11, (x * y) % 256, x < 5 ? 0 : 40 + x * 5));
        const auto whole = encodeImage(image);
        const auto rows = encodeImage(image, 0);
        QVERIFY(whole && rows);
        // qUncompress wants the size first, big-endian.
        const auto inflated = [](const std::string& data, int size) {
            QByteArray header(4, '\0');
            for (int i = 0; i < 4; ++i)
                header[i] = char(size >> (24 - 8 * i));
            return qUncompress(header + QByteArray(data.data(), qsizetype(data.size())));
        };
        const QByteArray rgb = inflated(whole->rgb, 37 * 23 * 3);
        QCOMPARE(rgb.size(), 37 * 23 * 3);
        QCOMPARE(rgb, inflated(rows->rgb, 37 * 23 * 3));
        QCOMPARE(uchar(rgb[3 * 10]), uchar(70));
        const QByteArray alpha = inflated(whole->alpha, 37 * 23);
        QCOMPARE(alpha.size(), 37 * 23);
        QCOMPARE(alpha, inflated(rows->alpha, 37 * 23));
        QCOMPARE(uchar(alpha[10]), uchar(90));
    }

    void bytesThatDoNotDecode()
    {
        EncodedImageCache cache;
        const auto images = cache.encoded({ QByteArray("not an image") });
        QCOMPARE(images.size(), 1);
        QVERIFY(!images[0]);
        cache.encoded({ QByteArray("not an image") });
        QCOMPARE(cache.encodeCount(), 1); // the answer is kept as well
    }

    // Past the budget the least recently used image goes; one still in use
    // stays valid through its pointer.
    void budget()
    {
        const QByteArray a = makePng(300, 300, false, 0x102030);
        const QByteArray b = makePng(300, 300, false, 0x405060);
        EncodedImageCache probe;
        const auto cost = [&](const QByteArray& bytes) {
            const auto image = probe.encoded({ bytes }).first();
            return bytes.size() + qint64(image->rgb.size() + image->alpha.size());
        };
        EncodedImageCache cache(std::max(cost(a), cost(b)) + std::min(cost(a), cost(b)) / 2); // room for one
        const auto kept = cache.encoded({ a }).first();
        cache.encoded({ b });
        cache.encoded({ a });
        QCOMPARE(cache.encodeCount(), 3);
        QCOMPARE(kept->width, 300);
        cache.encoded({ a });
        QCOMPARE(cache.encodeCount(), 3);
    }
};

MARKWELL_TEST_MAIN(TestEncodedImage, QGuiApplication)
#include "tst_encodedimage.moc"
