// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the library's image cache: images and thumbnails follow their
// files; a large image's thumbnail is stored and served without a decode.
#include "library/ImageCache.h"
#include "platform/ImageCodec.h"

#include "common/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QTemporaryDir>

using namespace markwell;

namespace {

// Builds an opaque single-colour image so that a test can tell from the centre pixel alone which
// picture a thumbnail was made from.
QImage filled(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Encodes with the library's own codec and overwrites the file. It returns true only if encoding
// succeeded, the file opened and every encoded byte was written, so a short write fails the
// caller's QVERIFY.
bool writePng(const QString& path, const QImage& image)
{
    const Result<QByteArray> png = encodePng(image);
    QFile file(path);
    return png && file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(*png) == png->size();
}

// Samples the middle pixel using integer division; for a 320×86 thumbnail that is pixel (160, 43).
// Scaling may blur edges, so the centre is the pixel that keeps the source colour.
QRgb centre(const QImage& image)
{
    return image.pixel(image.width() / 2, image.height() / 2);
}

} // namespace

class TestImageCache : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // The source image's path inside the temporary folder, which init recreates before each test
    // so that no earlier file carries over.
    QString source() const { return m_dir->filePath(QStringLiteral("stamp.png")); }
    // The thumbnail store's path; unwritableStoreStillGivesThumbnails puts a plain file at this
    // path.
    QString thumbnails() const { return m_dir->filePath(QStringLiteral(".thumbnails")); }

private slots:
    void init()
    {
        // init runs before every test function and every data row, so each row starts with an
        // empty store and no thumbnail left by a previous row.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // The rows expect the longer side to be scaled down to 320 with the aspect ratio kept. They
    // also expect a file to be stored only when the image was actually reduced.
    void thumbnailSize_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QSize>("thumbnail");
        QTest::addColumn<bool>("stored");
        // Example: 1180×320 has width 1180 > 320, so its height becomes 320·320/1180 ≈ 86.8,
        // expected as 86.
        QTest::newRow("built-in stamp") << QSize(1180, 320) << QSize(320, 86) << true;
        QTest::newRow("tall") << QSize(100, 2000) << QSize(16, 320) << true;
        // This image already fits within 320 on both sides, so it comes back at its own size and
        // nothing is written to the store.
        QTest::newRow("fits already") << QSize(320, 200) << QSize(320, 200) << false;
        QTest::newRow("tiny") << QSize(4, 3) << QSize(4, 3) << false;
    }

    void thumbnailSize()
    {
        QFETCH(QSize, image);
        QFETCH(QSize, thumbnail);
        QFETCH(bool, stored);
        QVERIFY(writePng(source(), filled(image, Qt::red)));
        ImageCache cache(thumbnails());
        // An empty optional is how the cache reports that it could not produce a thumbnail.
        const std::optional<QImage> made = cache.thumbnail(source());
        QVERIFY(made);
        QCOMPARE(made->size(), thumbnail);
        QCOMPARE(centre(*made), qRgb(255, 0, 0));
        // Whether a file exists at the cache's own thumbnailPath must match the row's stored
        // column.
        QCOMPARE(QFileInfo::exists(cache.thumbnailPath(source())), stored);
    }

    void storedThumbnailIsServedWithoutDecoding()
    {
        QVERIFY(writePng(source(), filled({ 1000, 500 }, Qt::red)));
        QString storedPath;
        {
            // This scope destroys the first cache before the stored file is rewritten, so no
            // in-memory copy can answer the later request.
            ImageCache cache(thumbnails());
            QVERIFY(cache.thumbnail(source()));
            storedPath = cache.thumbnailPath(source());
        }
        // A green picture under the stored thumbnail's source record: what a
        // new cache shows can only have come from the store.
        QImageReader reader(storedPath);
        // The record is copied unchanged onto the replacement, so that only the pixels differ from
        // what the cache wrote.
        const QString record = reader.text(ImageCache::thumbnailSourceKey);
        QVERIFY(!record.isEmpty());
        QImage green = filled({ 320, 160 }, Qt::green);
        green.setText(ImageCache::thumbnailSourceKey, record);
        QVERIFY(writePng(storedPath, green));

        // A fresh cache holds nothing in memory, so a green centre shows the stored file was
        // returned instead of a decode of the red source.
        ImageCache cache(thumbnails());
        QCOMPARE(centre(*cache.thumbnail(source())), qRgb(0, 255, 0));
    }

    void thumbnailFollowsTheFile()
    {
        QVERIFY(writePng(source(), filled({ 1000, 500 }, Qt::red)));
        ImageCache cache(thumbnails());
        QCOMPARE(centre(*cache.thumbnail(source())), qRgb(255, 0, 0));

        // Replaced (later and of another size): the old thumbnail, in memory or stored, no longer counts.
        QVERIFY(writePng(source(), filled({ 900, 600 }, Qt::blue)));
        // Setting the modification time ten seconds ahead makes the time differ even if both
        // writes fall within one timestamp tick.
        QFile(source()).setFileTime(QDateTime::currentDateTime().addSecs(10), QFileDevice::FileModificationTime);
        // The same cache object must drop its in-memory thumbnail for the replaced file.
        QCOMPARE(centre(*cache.thumbnail(source())), qRgb(0, 0, 255));
        // A temporary cache consults only the store, so this checks that the stored thumbnail was
        // replaced as well.
        QCOMPARE(centre(*ImageCache(thumbnails()).thumbnail(source())), qRgb(0, 0, 255));

        QFile(source()).resize(100); // no longer decodable
        // An undecodable source yields no thumbnail rather than the earlier blue one.
        QVERIFY(!cache.thumbnail(source()));
        QVERIFY(QFile::remove(source()));
        QVERIFY(!cache.thumbnail(source()));
        // Once the file is gone, the full image is unavailable too, not only the thumbnail.
        QVERIFY(!cache.image(source()));
    }

    void unwritableStoreStillGivesThumbnails()
    {
        QVERIFY(writePng(source(), filled({ 1000, 500 }, Qt::red)));
        // Creating an empty file where the store folder belongs keeps the cache from making that
        // folder.
        QFile blocker(thumbnails());
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        ImageCache cache(thumbnails());
        // Example: 1000×500 scales to 320×160; the thumbnail is still produced even though it
        // cannot be stored.
        QCOMPARE(cache.thumbnail(source())->size(), QSize(320, 160));
        // The cache leaves the blocking file in place instead of replacing it with a folder.
        QVERIFY(QFileInfo(thumbnails()).isFile());
    }
};

MARKWELL_TEST_MAIN(TestImageCache, QGuiApplication)
#include "tst_imagecache.moc"
