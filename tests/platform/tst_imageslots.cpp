// SPDX-License-Identifier: GPL-3.0-or-later
// The shared memory page images travel in: what the worker claims to have
// written is checked against the slot, the worker cannot resize a slot, and
// an image keeps its pixels for as long as it lives.
#include "platform/ImageSlots.h"

#include "common/TestEnvironment.h"

#include <QGuiApplication>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

using namespace markwell::render;

namespace {

// Writes a page of `size` as the worker does: through the descriptor, rows
// back to back, each pixel telling its place.
bool writeAsWorker(int fd, QSize size)
{
    std::vector<quint32> pixels(size_t(size.width()) * size.height());
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            pixels[size_t(y) * size.width() + x] = 0xff000000u | quint32(y * 1000 + x);
    const auto bytes = qint64(pixels.size() * sizeof(quint32));
    return ::pwrite(fd, pixels.data(), size_t(bytes), 0) == bytes;
}

bool showsItsPlaces(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != (0xff000000u | quint32(y * 1000 + x)))
                return false;
    return true;
}

} // namespace

class TestImageSlots : public QObject {
    Q_OBJECT
private slots:
    void refusesWhatDoesNotFitTheSlot_data();
    void refusesWhatDoesNotFitTheSlot();
    void largeImagesPointIntoTheSlotSmallOnesAreCopied();
    void workerCannotResizeASlot();
    void imageOutlivesThePoolsOwner();
    void freedSlotsAreReusedAndFewAreKept();
};

void TestImageSlots::refusesWhatDoesNotFitTheSlot_data()
{
    QTest::addColumn<QSize>("claimed");
    QTest::addColumn<qint64>("bytesPerLine");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("accepted");
    // 512 × 512 pixels of 4 bytes fill their slot to the last byte.
    const QSize asked(512, 512);
    QTest::newRow("as asked") << asked << qint64(2048) << int(QImage::Format_RGB32) << true;
    QTest::newRow("premultiplied alpha") << asked << qint64(2048) << int(QImage::Format_ARGB32_Premultiplied) << true;
    QTest::newRow("narrower, rows padded") << QSize(500, 512) << qint64(2048) << int(QImage::Format_RGB32) << true;
    QTest::newRow("rows shorter than the pixels") << asked << qint64(2044) << int(QImage::Format_RGB32) << false;
    QTest::newRow("rows reaching past the slot") << asked << qint64(2052) << int(QImage::Format_RGB32) << false;
    QTest::newRow("rows not 4-byte aligned") << QSize(500, 512) << qint64(2002) << int(QImage::Format_RGB32) << false;
    QTest::newRow("negative row length") << asked << qint64(-2048) << int(QImage::Format_RGB32) << false;
    // Eight bytes a pixel would read twice the slot.
    QTest::newRow("64-bit format") << QSize(256, 512) << qint64(2048) << int(QImage::Format_RGBA64) << false;
    QTest::newRow("format out of range") << asked << qint64(2048) << 9999 << false;
    QTest::newRow("invalid format") << asked << qint64(2048) << int(QImage::Format_Invalid) << false;
    QTest::newRow("taller than the slot") << QSize(512, 513) << qint64(2048) << int(QImage::Format_RGB32) << false;
    QTest::newRow("huge height") << QSize(512, 1 << 30) << qint64(2048) << int(QImage::Format_RGB32) << false;
    QTest::newRow("no pixels") << QSize(0, 512) << qint64(2048) << int(QImage::Format_RGB32) << false;
}

void TestImageSlots::refusesWhatDoesNotFitTheSlot()
{
    QFETCH(QSize, claimed);
    QFETCH(qint64, bytesPerLine);
    QFETCH(int, format);
    QFETCH(bool, accepted);
    auto pool = ImageSlots::create();
    const ImageSlots::Slot slot = pool->reserve(512 * 512 * 4);
    QVERIFY(slot.id >= 0);
    QCOMPARE(slot.size, qint64(512 * 512 * 4));
    QVERIFY(writeAsWorker(slot.fd, { 512, 512 }));

    const QImage image = pool->take(slot.id, claimed, bytesPerLine, format);
    QCOMPARE(!image.isNull(), accepted);
    QCOMPARE(pool->heldCount(), accepted ? 1 : 0);
    if (accepted) {
        QCOMPARE(image.size(), claimed);
        if (claimed.width() == 512)
            QVERIFY(showsItsPlaces(image));
    }
    QCOMPARE(pool->slotCount(), 1); // refused: free again, for the next page
    // A slot is taken once: a second take of it gives nothing.
    QVERIFY(pool->take(slot.id, claimed, bytesPerLine, format).isNull());
}

void TestImageSlots::largeImagesPointIntoTheSlotSmallOnesAreCopied()
{
    auto pool = ImageSlots::create();
    const QSize large(512, 512);
    const ImageSlots::Slot big = pool->reserve(qint64(large.width()) * large.height() * 4);
    QVERIFY(writeAsWorker(big.fd, large));
    QImage image = pool->take(big.id, large, large.width() * 4, QImage::Format_RGB32);
    QVERIFY(showsItsPlaces(image));
    QCOMPARE(pool->heldCount(), 1);
    {
        // Copies share it; the slot goes with the last of them.
        const QImage copy = image; // NOLINT(performance-unnecessary-copy-initialization)
        image = QImage();
        QCOMPARE(pool->heldCount(), 1);
        QVERIFY(showsItsPlaces(copy));
    }
    QCOMPARE(pool->heldCount(), 0);

    const QSize small(100, 80);
    const ImageSlots::Slot little = pool->reserve(qint64(small.width()) * small.height() * 4);
    QVERIFY(writeAsWorker(little.fd, small));
    const QImage thumbnail = pool->take(little.id, small, small.width() * 4, QImage::Format_RGB32);
    QVERIFY(showsItsPlaces(thumbnail));
    QCOMPARE(pool->heldCount(), 0);
}

// A memfd a worker could shrink would make this process fault on reading
// the image; it could also grow it without bound.
void TestImageSlots::workerCannotResizeASlot()
{
    auto pool = ImageSlots::create();
    const ImageSlots::Slot slot = pool->reserve(1 << 20);
    QVERIFY(slot.id >= 0);
    // What the worker receives is another descriptor of the same file.
    const int received = ::open(qPrintable(QStringLiteral("/proc/self/fd/%1").arg(slot.fd)), O_RDWR | O_CLOEXEC);
    QVERIFY(received >= 0);
    QCOMPARE(::ftruncate(received, 0), -1);
    QCOMPARE(::ftruncate(received, slot.size * 2), -1);
    const char byte = 1;
    QCOMPARE(::pwrite(received, &byte, 1, slot.size), ssize_t(-1));
    QCOMPARE(::fcntl(received, F_ADD_SEALS, 0), -1); // sealed for good
    struct stat st { };
    QCOMPARE(::fstat(received, &st), 0);
    QCOMPARE(qint64(st.st_size), slot.size);
    ::close(received);
    pool->release(slot.id);
}

void TestImageSlots::imageOutlivesThePoolsOwner()
{
    const QSize size(600, 500);
    QImage image;
    {
        auto pool = ImageSlots::create();
        const ImageSlots::Slot slot = pool->reserve(qint64(size.width()) * size.height() * 4);
        QVERIFY(writeAsWorker(slot.fd, size));
        image = pool->take(slot.id, size, size.width() * 4, QImage::Format_RGB32);
        QCOMPARE(pool->heldCount(), 1);
    }
    QVERIFY(showsItsPlaces(image));
}

void TestImageSlots::freedSlotsAreReusedAndFewAreKept()
{
    auto pool = ImageSlots::create();
    const QSize size(800, 600);
    const qint64 bytes = qint64(size.width()) * size.height() * 4;
    std::vector<QImage> shown;
    for (int i = 0; i < ImageSlots::kKeptFree + 3; ++i) {
        const ImageSlots::Slot slot = pool->reserve(bytes);
        QVERIFY(writeAsWorker(slot.fd, size));
        shown.push_back(pool->take(slot.id, size, size.width() * 4, QImage::Format_RGB32));
    }
    QCOMPARE(pool->heldCount(), ImageSlots::kKeptFree + 3);
    shown.clear();
    QCOMPARE(pool->heldCount(), 0);
    QCOMPARE(pool->slotCount(), ImageSlots::kKeptFree);

    // Paging on: every page goes into memory used before.
    for (int i = 0; i < 10; ++i) {
        const ImageSlots::Slot slot = pool->reserve(bytes);
        QVERIFY(writeAsWorker(slot.fd, size));
        const QImage page = pool->take(slot.id, size, size.width() * 4, QImage::Format_RGB32);
        QVERIFY(!page.isNull());
    }
    QCOMPARE(pool->slotCount(), ImageSlots::kKeptFree);
    // A much smaller page does not hold a large slot while it lives.
    const ImageSlots::Slot smaller = pool->reserve(bytes / 2);
    QVERIFY(smaller.size < bytes);
    pool->release(smaller.id);
}

MARKWELL_TEST_MAIN(TestImageSlots, QGuiApplication)
#include "tst_imageslots.moc"
