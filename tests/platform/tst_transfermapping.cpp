// SPDX-License-Identifier: GPL-3.0-or-later
// The worker's transfer buffer seen from the renderer: the worker is not
// trusted with this process's memory, so a buffer it could still shrink is
// not mapped, and an image that does not lie inside the buffer is refused.
#include "platform/RenderSupervisor.h"

#include "common/TestEnvironment.h"

#include <QGuiApplication>
#include <QTest>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <vector>

using namespace markwell::render;

namespace {

constexpr qint64 kBuffer = 512 * 512 * 4;

// A memfd of `size` bytes whose pixels tell their place, sealed like the
// worker's (or not).
int workerBuffer(qint64 size, unsigned seals)
{
    const int fd = ::memfd_create("test-pages", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    std::vector<quint32> pixels(size_t(size / 4));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xff000000u | quint32(i);
    if (fd < 0 || ::pwrite(fd, pixels.data(), size_t(size), 0) != size
        || (seals && ::fcntl(fd, F_ADD_SEALS, seals) != 0)) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

class TestTransferMapping : public QObject {
    Q_OBJECT
private slots:
    void mapsOnlyABufferThatCannotShrink_data();
    void mapsOnlyABufferThatCannotShrink();
    void refusesAnImageOutsideTheBuffer_data();
    void refusesAnImageOutsideTheBuffer();
};

void TestTransferMapping::mapsOnlyABufferThatCannotShrink_data()
{
    QTest::addColumn<unsigned>("seals");
    QTest::addColumn<qint64>("claimed");
    QTest::addColumn<bool>("mapped");
    const unsigned sealed = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;
    QTest::newRow("sealed, as large as claimed") << sealed << kBuffer << true;
    QTest::newRow("sealed, larger than claimed") << sealed << kBuffer / 2 << true;
    // Reading past the file's end would kill this process (SIGBUS).
    QTest::newRow("sealed, smaller than claimed") << sealed << kBuffer * 2 << false;
    QTest::newRow("could still shrink") << unsigned(F_SEAL_GROW) << kBuffer << false;
    QTest::newRow("no seals") << 0u << kBuffer << false;
    QTest::newRow("no size") << sealed << qint64(0) << false;
}

void TestTransferMapping::mapsOnlyABufferThatCannotShrink()
{
    QFETCH(unsigned, seals);
    QFETCH(qint64, claimed);
    QFETCH(bool, mapped);
    const int fd = workerBuffer(kBuffer, seals);
    QVERIFY(fd >= 0);
    TransferMapping mapping;
    QCOMPARE(mapping.map(fd, claimed), mapped);
    ::close(fd);
    QCOMPARE(!mapping.copyImage({ 16, 16 }, 64, QImage::Format_RGB32).isNull(), mapped);
}

void TestTransferMapping::refusesAnImageOutsideTheBuffer_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qint64>("bytesPerLine");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("accepted");
    // 512 × 512 pixels of 4 bytes fill the buffer to its last byte.
    const QSize whole(512, 512);
    QTest::newRow("whole buffer") << whole << qint64(2048) << int(QImage::Format_RGB32) << true;
    QTest::newRow("premultiplied alpha") << whole << qint64(2048) << int(QImage::Format_ARGB32_Premultiplied) << true;
    QTest::newRow("narrower, rows padded") << QSize(500, 512) << qint64(2048) << int(QImage::Format_RGB32) << true;
    QTest::newRow("rows shorter than the pixels") << whole << qint64(2044) << int(QImage::Format_RGB32) << false;
    QTest::newRow("rows reaching past the end") << whole << qint64(2052) << int(QImage::Format_RGB32) << false;
    QTest::newRow("one row too many") << QSize(512, 513) << qint64(2048) << int(QImage::Format_RGB32) << false;
    QTest::newRow("rows not 4-byte aligned") << QSize(500, 512) << qint64(2002) << int(QImage::Format_RGB32) << false;
    QTest::newRow("negative row length") << whole << qint64(-2048) << int(QImage::Format_RGB32) << false;
    QTest::newRow("huge height") << QSize(512, 1 << 30) << qint64(2048) << int(QImage::Format_RGB32) << false;
    QTest::newRow("no pixels") << QSize(0, 512) << qint64(2048) << int(QImage::Format_RGB32) << false;
    // Eight bytes a pixel: rows of 2048 bytes hold only 256 of them.
    QTest::newRow("64-bit format") << whole << qint64(2048) << int(QImage::Format_RGBA64) << false;
    QTest::newRow("format out of range") << whole << qint64(2048) << 9999 << false;
    QTest::newRow("invalid format") << whole << qint64(2048) << int(QImage::Format_Invalid) << false;
}

void TestTransferMapping::refusesAnImageOutsideTheBuffer()
{
    QFETCH(QSize, size);
    QFETCH(qint64, bytesPerLine);
    QFETCH(int, format);
    QFETCH(bool, accepted);
    const int fd = workerBuffer(kBuffer, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
    QVERIFY(fd >= 0);
    TransferMapping mapping;
    QVERIFY(mapping.map(fd, kBuffer));
    ::close(fd); // the mapping stays
    const QImage image = mapping.copyImage(size, bytesPerLine, format);
    QCOMPARE(!image.isNull(), accepted);
    if (!accepted)
        return;
    QCOMPARE(image.size(), size);
    // A copy: the pixels stay when the worker reuses the buffer.
    mapping.reset();
    const qint64 pixelsPerRow = bytesPerLine / 4;
    for (const QPoint at : { QPoint(0, 0), QPoint(size.width() - 1, 0), QPoint(7, size.height() - 1) })
        QCOMPARE(image.pixel(at) & 0xffffffu, quint32(at.y() * pixelsPerRow + at.x()) & 0xffffffu);
}

MARKWELL_TEST_MAIN(TestTransferMapping, QGuiApplication)
#include "tst_transfermapping.moc"
