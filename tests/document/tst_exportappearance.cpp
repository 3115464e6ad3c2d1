// SPDX-License-Identifier: GPL-3.0-or-later
// The stamped copy looks as the editor shows the source: only annotations a
// viewer shows are drawn into it, appearances on rotated pages land where
// the viewer draws them, and transparent stamps have no coloured fringe.
#include "common/AnnotatedPdf.h"
#include "common/PdfFixtures.h"
#include "common/TestEnvironment.h"
#include "document/PDFExporter.h"
#include "platform/ImageCodec.h"
#include "platform/PageGeometry.h"
#include "platform/PdfDocument.h"

#include <poppler/qt6/poppler-qt6.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace markwell;
using markwell::test::RotationSource;

namespace {

// The page as the editor's renderer draws it.
QImage renderWithPoppler(const QByteArray& pdf, double dpi)
{
    // Loading from bytes lets a test render the source without writing it to disk. An unparsable
    // PDF or a missing first page gives a null QImage, and callers check for that with isNull().
    const auto document = Poppler::Document::loadFromData(pdf);
    if (!document)
        return {};
    // Both hints are set for every rendering, so the source and the copy are rasterised with the
    // same edge smoothing before their pixels are compared.
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    const auto page = document->page(0);
    // Converting to RGB32 drops alpha, so pixelColor and pixel comparisons see opaque colours
    // only. Page index 0 is the first page.
    return page ? page->renderToImage(dpi, dpi).convertToFormat(QImage::Format_RGB32) : QImage();
}

QImage renderWithPoppler(const QString& path, double dpi)
{
    // A file that cannot be opened gives a null image, the same result as an unparsable one.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? renderWithPoppler(file.readAll(), dpi) : QImage();
}

// Page 1 as `mutool draw` renders it; null when mutool is missing or fails.
QImage renderWithMutool(const QString& path, double dpi)
{
    // The PNG is written next to the input and removed once loaded, so calls at several
    // resolutions reuse the same name without leaving files behind.
    const QString out = path + QStringLiteral(".mutool.png");
    QProcess mutool;
    mutool.start(QStringLiteral("mutool"), { "draw", "-q", "-r", QString::number(dpi), "-o", out, path, "1" });
    // A crash or a run longer than two minutes counts as failure. If mutool is not installed the
    // process never starts, waitForFinished returns false, and the caller gets a null image.
    if (!mutool.waitForFinished(120000) || mutool.exitStatus() != QProcess::NormalExit)
        return {};
    // If mutool exits normally but writes nothing, this image is null, and so is the converted
    // result.
    QImage image(out);
    QFile::remove(out);
    return image.convertToFormat(QImage::Format_RGB32);
}

QString writeFile(const QString& path, const QByteArray& bytes)
{
    // Returning the path lets a call feed test::openPdf directly. A failed open or a short write
    // returns an empty string instead.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

QByteArray pngBytes(const QImage& image)
{
    // value() unwraps the codec's Result; the bytes go straight into a StampItem as its image.
    return encodePng(image).value();
}

// Where `rect` (page space) lies in a rendering at `dpi`, grown by a pixel
// for anti-aliasing.
QRect renderedRect(const PageGeometry& geometry, const QRectF& rect, double dpi)
{
    // The rect is mapped from page space into display space first, so on a rotated page it lands
    // where the viewer shows it.
    const QRectF shown = pageToDisplayTransform(geometry).mapRect(rect);
    // Rendering uses 72 points per inch, so at 150 dpi one point covers about 2.08 pixels.
    const double scale = dpi / 72;
    // Display space has y pointing up while image rows run down, so the top row comes from the
    // rect's bottom. With a display height of 300 at 72 dpi, a rect from y 20 to 50 starts at row
    // 300 - 50 = 250 and spans 30 rows. toAlignedRect then rounds outward.
    const double height = displaySize(geometry).height();
    return QRectF(
        shown.left() * scale, (height - shown.bottom()) * scale, shown.width() * scale, shown.height() * scale)
        .toAlignedRect()
        .adjusted(-1, -1, 1, 1);
}

} // namespace

// Exports stamped copies through PDFExporter::save and judges them by rendering: pixels of the
// copy are compared with the source's own rendering, and the exporter's count of flattened
// annotations is checked.
class TestExportAppearance : public QObject {
    Q_OBJECT

private slots:
    void init();
    void onlyShownAnnotationsAreDrawn_data();
    void onlyShownAnnotationsAreDrawn();
    void rotatedPageMatchesTheViewer_data();
    void rotatedPageMatchesTheViewer();
    void transparentStampHasNoFringe();

private:
    // init recreates this before each test function and each data row, so every row writes
    // source.pdf and its copies into an empty folder. Resetting the pointer removes the previous
    // folder.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestExportAppearance::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestExportAppearance::onlyShownAnnotationsAreDrawn_data()
{
    QTest::addColumn<QByteArray>("subtype");
    QTest::addColumn<QByteArray>("annotation");
    QTest::addColumn<QByteArray>("appearance");
    QTest::addColumn<QByteArray>("ocProperties");
    // shown says whether a viewer that follows the PDF standard draws the blue annotation. It
    // decides both the expected pixel and the expected flattened count.
    QTest::addColumn<bool>("shown");
    // Poppler (22.12) draws these two although the PDF standard hides
    // them; the copy follows the standard.
    QTest::addColumn<bool>("popplerAgrees");

    // Both optional content groups, 6 and 7, are listed so that the configurations below can
    // switch each one on or off separately.
    const QByteArray bothGroups = "/OCGs [6 0 R 7 0 R]";
    // Wraps a default configuration in a full /OCProperties dictionary. For example, config("/OFF
    // [6 0 R]") gives << /OCGs [6 0 R 7 0 R] /D << /OFF [6 0 R] >> >>.
    const auto config = [&](const QByteArray& d) { return "<< " + bothGroups + " /D << " + d + " >> >>"; };
    // Left unclosed so a row can add a /P visibility policy before the closing >>. Without /P, the
    // membership counts as visible when any listed group is on.
    const QByteArray memberOfBoth = "/OC << /Type /OCMD /OCGs [6 0 R 7 0 R] ";

    // /F holds the PDF annotation flags: 1 Invisible, 2 Hidden, 4 Print and 32 NoView. So 6 is
    // Hidden plus Print, 36 is NoView plus Print, and an annotation with no /F is shown.
    QTest::newRow("print") << QByteArray("/Square") << QByteArray("/F 4") << QByteArray() << QByteArray() << true
                           << true;
    QTest::newRow("no flags") << QByteArray("/Square") << QByteArray() << QByteArray() << QByteArray() << true << true;
    QTest::newRow("hidden") << QByteArray("/Square") << QByteArray("/F 6") << QByteArray() << QByteArray() << false
                            << true;
    QTest::newRow("no view") << QByteArray("/Square") << QByteArray("/F 36") << QByteArray() << QByteArray() << false
                             << true;
    // The Invisible flag hides only annotation types a viewer does not know, so it leaves /Square
    // shown and hides /Bogus.
    QTest::newRow("invisible, known type")
        << QByteArray("/Square") << QByteArray("/F 5") << QByteArray() << QByteArray() << true << true;
    QTest::newRow("invisible, unknown type")
        << QByteArray("/Bogus") << QByteArray("/F 5") << QByteArray() << QByteArray() << false << false;
    // An unknown type without the Invisible flag is still drawn from its appearance.
    QTest::newRow("unknown type") << QByteArray("/Bogus") << QByteArray("/F 4") << QByteArray() << QByteArray() << true
                                  << true;

    // /OC on the annotation ties its visibility to group 6; the state of group 7 does not matter
    // in these two rows.
    QTest::newRow("group off") << QByteArray("/Square") << QByteArray("/OC 6 0 R") << QByteArray()
                               << config("/OFF [6 0 R]") << false << true;
    QTest::newRow("group on") << QByteArray("/Square") << QByteArray("/OC 6 0 R") << QByteArray()
                              << config("/OFF [7 0 R]") << true << true;
    // Here the group is set on the appearance stream instead of the annotation, and turning group
    // 6 off hides the annotation.
    QTest::newRow("appearance's group off")
        << QByteArray("/Square") << QByteArray() << QByteArray("/OC 6 0 R") << config("/OFF [6 0 R]") << false << false;
    // With /BaseState /OFF every group starts off and only those in /ON are turned on, so listing
    // group 7 instead of 6 leaves the annotation hidden.
    QTest::newRow("base off, group listed on") << QByteArray("/Square") << QByteArray("/OC 6 0 R") << QByteArray()
                                               << config("/BaseState /OFF /ON [6 0 R]") << true << true;
    QTest::newRow("base off, group not listed") << QByteArray("/Square") << QByteArray("/OC 6 0 R") << QByteArray()
                                                << config("/BaseState /OFF /ON [7 0 R]") << false << true;
    // The member rows depend on groups 6 and 7 together. With only group 7 off, AllOn fails,
    // AnyOff holds, and AllOff fails because group 6 is still on.
    QTest::newRow("member, any on") << QByteArray("/Square") << QByteArray(memberOfBoth + ">>") << QByteArray()
                                    << config("/OFF [6 0 R]") << true << true;
    QTest::newRow("member, none on") << QByteArray("/Square") << QByteArray(memberOfBoth + ">>") << QByteArray()
                                     << config("/OFF [6 0 R 7 0 R]") << false << true;
    QTest::newRow("member, all on wanted") << QByteArray("/Square") << QByteArray(memberOfBoth + "/P /AllOn >>")
                                           << QByteArray() << config("/OFF [7 0 R]") << false << true;
    QTest::newRow("member, any off wanted") << QByteArray("/Square") << QByteArray(memberOfBoth + "/P /AnyOff >>")
                                            << QByteArray() << config("/OFF [7 0 R]") << true << true;
    QTest::newRow("member, all off wanted") << QByteArray("/Square") << QByteArray(memberOfBoth + "/P /AllOff >>")
                                            << QByteArray() << config("/OFF [7 0 R]") << false << true;
    // Without /OCProperties nothing turns the group off, and the annotation is expected to be
    // shown.
    QTest::newRow("group without configuration")
        << QByteArray("/Square") << QByteArray("/OC 6 0 R") << QByteArray() << QByteArray() << true << true;
}

void TestExportAppearance::onlyShownAnnotationsAreDrawn()
{
    QFETCH(QByteArray, subtype);
    QFETCH(QByteArray, annotation);
    QFETCH(QByteArray, appearance);
    QFETCH(QByteArray, ocProperties);
    QFETCH(bool, shown);
    QFETCH(bool, popplerAgrees);

    // The source is written to disk because test::openPdf takes a path, while the editor rendering
    // below uses the bytes directly.
    const QByteArray source = test::annotatedPdf(subtype, annotation, appearance, ocProperties);
    const auto document = test::openPdf(writeFile(m_dir->filePath("source.pdf"), source));
    QVERIFY(document);
    // At 72 dpi one pixel is one point; pixel 150,150 is read as the annotation, blue when shown
    // and white paper when hidden.
    const QColor expected = shown ? QColor(Qt::blue) : QColor(Qt::white);
    const QImage editor = renderWithPoppler(source, 72);
    // Where Poppler departs from the standard, the editor's pixel is not checked. Later
    // comparisons use the editor's own pixel instead of the expected colour.
    if (popplerAgrees) // what the editor shows
        QCOMPARE(editor.pixelColor(150, 150), expected);

    // A stamp away from the annotation leaves it live: the copy shows what
    // the editor showed.
    StampPageMap away;
    insertStamp(away, StampItem(0, { 220, 20, 40, 40 }, 1, test::makePng(8, 8)));
    const QString awayCopy = m_dir->filePath("away.pdf");
    QVERIFY(PDFExporter::save(*document, away, awayCopy).ok());
    QImage copy = renderWithPoppler(awayCopy, 72);
    QVERIFY(!copy.isNull());
    // Whatever the row expects, the copy must match the editor at the annotation.
    QCOMPARE(copy.pixelColor(150, 150), editor.pixelColor(150, 150));
    QCOMPARE(copy.pixelColor(30, 270), QColor(Qt::green)); // the page's own content

    // A stamp over it, its left half transparent: a shown annotation is
    // drawn beneath the stamp and leaves /Annots; a hidden one stays as it was.
    StampPageMap over;
    // The stamp spans x 100 to 200, so x 130 falls in its transparent left half and x 170 in its
    // opaque red half.
    insertStamp(over, StampItem(0, { 100, 100, 100, 100 }, 1, test::makePng(8, 8, true, 0xff0000)));
    const QString overCopy = m_dir->filePath("over.pdf");
    const auto saved = PDFExporter::save(*document, over, overCopy);
    QVERIFY(saved.ok());
    // flattenedAnnotations counts annotations drawn into the page beneath a stamp. A shown
    // annotation counts one; a hidden one counts none and stays in /Annots.
    QCOMPARE(saved.value().flattenedAnnotations, shown ? 1 : 0);
    copy = renderWithPoppler(overCopy, 72);
    // Through the transparent half, a flattened annotation must look as it did before. A hidden
    // annotation that Poppler draws anyway is still in /Annots, so the copy matches the editor
    // there.
    QCOMPARE(copy.pixelColor(130, 150), popplerAgrees ? expected : editor.pixelColor(130, 150));
    // The stamp on top, where poppler does not draw what the standard hides.
    if (popplerAgrees)
        QCOMPARE(copy.pixelColor(170, 150), QColor(Qt::red));
}

void TestExportAppearance::rotatedPageMatchesTheViewer_data()
{
    QTest::addColumn<RotationSource>("rotation");
    // All three rows give the source page the same turn, stated in a different way; the copy must
    // land where the viewer draws it in every case.
    QTest::newRow("on the page") << RotationSource::onPage;
    QTest::newRow("inherited") << RotationSource::inherited;
    QTest::newRow("negative") << RotationSource::negative;
}

void TestExportAppearance::rotatedPageMatchesTheViewer()
{
    QFETCH(RotationSource, rotation);
    const QByteArray source = test::rotatedFormPdf(rotation);
    const auto document = test::openPdf(writeFile(m_dir->filePath("source.pdf"), source));
    QVERIFY(document);
    const QRectF stamp(220, 20, 50, 30);
    StampPageMap map;
    // 50.0 / 30 matches both the 50 by 30 rect and the 50 by 30 image.
    insertStamp(map, StampItem(0, stamp, 50.0 / 30, test::makePng(50, 30)));
    const QString target = m_dir->filePath("copy.pdf");
    QVERIFY(PDFExporter::save(*document, map, target).ok());

    // At 150 dpi a one-point shift moves content by about two pixels, which the tolerance below
    // does not absorb.
    constexpr double dpi = 150;
    const QImage expected = renderWithPoppler(source, dpi);
    const QImage copy = renderWithPoppler(target, dpi);
    QVERIFY(!expected.isNull());
    // Equal sizes show that the copy kept the page's boxes and rotation; a page turned differently
    // would swap width and height.
    QCOMPARE(copy.size(), expected.size());
    // The stamp's own pixels are skipped, so any remaining difference means existing content moved
    // or changed.
    const QRect stamped = renderedRect(document->page(0)->geometry, stamp, dpi);
    int differing = 0;
    QRect where;
    for (int y = 0; y < copy.height(); ++y) {
        for (int x = 0; x < copy.width(); ++x) {
            if (stamped.contains(x, y))
                continue;
            // difference is the largest of the three channel differences, so a change in a single
            // channel is enough to count.
            const QRgb a = copy.pixel(x, y), b = expected.pixel(x, y);
            const int difference = std::max(
                { std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)) });
            // Edge pixels may round differently; anything more is a shift.
            if (difference > 24) {
                ++differing;
                where |= QRect(x, y, 1, 1);
            }
        }
    }
    if (differing != 0)
        copy.save(m_dir->filePath("copy.png")), expected.save(m_dir->filePath("source.png"));
    QVERIFY2(differing == 0,
        qPrintable(QStringLiteral("%1 pixels differ within %2,%3 %4 x %5")
                       .arg(differing)
                       .arg(where.x())
                       .arg(where.y())
                       .arg(where.width())
                       .arg(where.height())));
}

void TestExportAppearance::transparentStampHasNoFringe()
{
    // A red core in a frame of pure green that is fully transparent.
    QImage image(40, 40, QImage::Format_ARGB32);
    // The frame is fully transparent but keeps full green in its colour channels. The fringe
    // measure below detects that green if it leaks into the drawn edge.
    image.fill(qRgba(0, 255, 0, 0));
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 30; ++x)
            image.setPixel(x, y, qRgba(255, 0, 0, 255));
    const auto document = test::openPdf(test::writeFixturePdf(m_dir->path(), { test::FixturePage {} }));
    QVERIFY(document);
    StampPageMap map;
    // 137 points is not a whole multiple of the 40-pixel image, so at every resolution below an
    // image pixel spans a fractional number of device pixels and the edges are resampled.
    insertStamp(map, StampItem(0, { 100, 100, 137, 137 }, 1, pngBytes(image)));
    const QString target = m_dir->filePath("copy.pdf");
    QVERIFY(PDFExporter::save(*document, map, target).ok());

    // Over white, red and white mix with green and blue equal; green
    // showing through makes them differ.
    const auto fringe = [](const QImage& rendering) {
        // worst is the largest excess of green over blue in the area; zero or less means no green
        // showed through.
        int worst = 0;
        for (int y = 0; y < rendering.height(); ++y)
            for (int x = 0; x < rendering.width(); ++x)
                worst = std::max(worst, qGreen(rendering.pixel(x, y)) - qBlue(rendering.pixel(x, y)));
        return worst;
    };
    // Resolutions such as 37 and 301 give scale factors that are not whole numbers, so the
    // resampling phase differs from pass to pass.
    for (const double dpi : { 37.0, 72.0, 150.0, 301.0 }) {
        const QImage poppler = renderWithPoppler(target, dpi);
        QVERIFY(!poppler.isNull());
        // The area is the stamp grown by 10 points on each side, so a fringe spreading outward is
        // caught too.
        const QImage stampArea = poppler.copy(renderedRect(document->page(0)->geometry, { 90, 90, 157, 157 }, dpi));
        // A margin of 2 allows for rounding in the blend.
        QVERIFY2(fringe(stampArea) <= 2, qPrintable(QStringLiteral("poppler at %1 dpi").arg(dpi)));
        const QImage mutool = renderWithMutool(target, dpi);
        // A missing mutool skips only the second renderer; Poppler is checked at every resolution.
        if (mutool.isNull())
            continue;
        const QImage mutoolArea = mutool.copy(renderedRect(document->page(0)->geometry, { 90, 90, 157, 157 }, dpi));
        QVERIFY2(fringe(mutoolArea) <= 2, qPrintable(QStringLiteral("mutool at %1 dpi").arg(dpi)));
    }
}

// A GUI application is created because the tests render and paint QImages.
MARKWELL_TEST_MAIN(TestExportAppearance, QGuiApplication)
#include "tst_exportappearance.moc"
