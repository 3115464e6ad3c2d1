// SPDX-License-Identifier: GPL-3.0-or-later
// Stamps that look like ink in the copy, as two renderers draw it: a faded
// stamp lets the text beneath show, a multiplied one leaves black text
// black, and a turned stamp's corners lie where the editor's frame put them.
#include "common/PdfFixtures.h"
#include "common/RichPdf.h"
#include "common/TestEnvironment.h"
#include "document/PDFExporter.h"
#include "platform/ImageCodec.h"
#include "platform/PageGeometry.h"
#include "platform/PdfDocument.h"
#include "platform/TurnedFrame.h"

#include <poppler/qt6/poppler-qt6.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace markwell;

namespace {

constexpr double kDpi = 150;

QImage renderWithPoppler(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const auto document = Poppler::Document::loadFromData(file.readAll());
    if (!document)
        return {};
    document->setRenderHint(Poppler::Document::Antialiasing);
    const auto page = document->page(0);
    return page ? page->renderToImage(kDpi, kDpi).convertToFormat(QImage::Format_RGB32) : QImage();
}

// Null when mutool is missing or fails.
QImage renderWithMutool(const QString& path)
{
    const QString out = path + QStringLiteral(".mutool.png");
    QProcess mutool;
    mutool.start(QStringLiteral("mutool"), { "draw", "-q", "-r", QString::number(kDpi), "-o", out, path, "1" });
    if (!mutool.waitForFinished(120000) || mutool.exitStatus() != QProcess::NormalExit || mutool.exitCode() != 0)
        return {};
    QImage image(out);
    QFile::remove(out);
    return image.convertToFormat(QImage::Format_RGB32);
}

QByteArray solidPng(QColor color, int width = 40, int height = 20)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return encodePng(image).value();
}

// A display-space point (y up) as a pixel of a rendering.
QPoint pixelAt(const PageGeometry& page, QPointF display)
{
    const double scale = kDpi / 72;
    return { int(std::floor(display.x() * scale)),
        int(std::floor((displaySize(page).height() - display.y()) * scale)) };
}

struct Renderings {
    QList<std::pair<QString, QImage>> images;
};

// Both renderers' pictures of page 1; mutool's only when it is installed.
Renderings render(const QString& path)
{
    Renderings r;
    r.images.append({ QStringLiteral("poppler"), renderWithPoppler(path) });
    const QImage mutool = renderWithMutool(path);
    if (!mutool.isNull())
        r.images.append({ QStringLiteral("mutool"), mutool });
    return r;
}

} // namespace

Q_DECLARE_METATYPE(markwell::StampLook)
Q_DECLARE_METATYPE(markwell::test::FixturePage)

class TestExportInk : public QObject {
    Q_OBJECT

private slots:
    void init();
    void textShowsThroughInk_data();
    void textShowsThroughInk();
    void turnedStampCorners_data();
    void turnedStampCorners();
    void writesOneStatePerLook();
    void pdfA1StampsStayOpaque_data();
    void pdfA1StampsStayOpaque();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestExportInk::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestExportInk::textShowsThroughInk_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<StampLook>("look");
    // Darkest pixel under the stamp at most (the text), and a pixel there
    // that is the stamp over white paper.
    QTest::addColumn<int>("darkestAtMost");
    QTest::addColumn<QColor>("paper");

    // Blue at half strength: the text is dark blue, the paper pale blue.
    QTest::newRow("50 %, normal") << QColor(32, 96, 192) << StampLook { 0.5, StampBlend::Normal, 0 } << 60
                                  << QColor(143, 175, 223);
    // Yellow times black is black; times white, yellow.
    QTest::newRow("multiplied yellow") << QColor(255, 255, 0) << StampLook { 1, StampBlend::Multiply, 0 } << 30
                                       << QColor(255, 255, 0);
    QTest::newRow("multiplied at 50 %") << QColor(255, 255, 0) << StampLook { 0.5, StampBlend::Multiply, 0 } << 30
                                        << QColor(255, 255, 128);
}

void TestExportInk::textShowsThroughInk()
{
    QFETCH(QColor, color);
    QFETCH(StampLook, look);
    QFETCH(int, darkestAtMost);
    QFETCH(QColor, paper);

    test::FixturePage page;
    page.text = QStringLiteral("HHHHHHHHHHHH");
    const auto document = test::openPdf(test::writeFixturePdf(m_dir->path(), { page }));
    QVERIFY(document);
    // Over the text line, which starts at (20, 20) in 12 point type.
    const QRectF rect(15, 15, 110, 20);
    StampItem item(0, rect, 110.0 / 20, solidPng(color));
    item.look = look;
    StampPageMap map;
    insertStamp(map, item);
    const QString target = m_dir->filePath("copy.pdf");
    QVERIFY(PDFExporter::save(*document, map, target).ok());

    const PageGeometry geometry = document->page(0)->geometry;
    // Inside the stamp, a little away from its edges.
    const QRect under = QRect(pixelAt(geometry, { 17, 33 }), pixelAt(geometry, { 123, 17 }));
    for (const auto& [renderer, image] : render(target).images) {
        QVERIFY2(!image.isNull(), qPrintable(renderer));
        int darkest = 255;
        bool paperSeen = false;
        for (int y = under.top(); y <= under.bottom(); ++y) {
            for (int x = under.left(); x <= under.right(); ++x) {
                const QRgb p = image.pixel(x, y);
                darkest = std::min(darkest, qGray(p));
                paperSeen = paperSeen
                    || (std::abs(qRed(p) - paper.red()) <= 8 && std::abs(qGreen(p) - paper.green()) <= 8
                        && std::abs(qBlue(p) - paper.blue()) <= 8);
            }
        }
        QVERIFY2(darkest <= darkestAtMost, qPrintable(QStringLiteral("%1: darkest %2").arg(renderer).arg(darkest)));
        QVERIFY2(paperSeen, qPrintable(renderer));
    }
}

void TestExportInk::turnedStampCorners_data()
{
    QTest::addColumn<test::FixturePage>("page");
    QTest::addColumn<double>("degrees");
    test::FixturePage plain;
    test::FixturePage turned;
    turned.mediaBox = QRectF(-100, 50, 600, 700);
    turned.cropBox = QRectF(-80, 80, 500, 600);
    turned.rotate = 90;
    QTest::newRow("30°") << plain << 30.0;
    QTest::newRow("30° on a turned, cropped, offset page") << turned << 30.0;
    QTest::newRow("300° on a turned, cropped, offset page") << turned << 300.0;
}

// The editor shows the frame turned about its centre in display space; the
// copy must draw the red image just inside those corners and leave the
// paper white just outside them.
void TestExportInk::turnedStampCorners()
{
    QFETCH(test::FixturePage, page);
    QFETCH(double, degrees);
    const auto document = test::openPdf(test::writeFixturePdf(m_dir->path(), { page }));
    QVERIFY(document);
    const PageGeometry geometry = document->page(0)->geometry;
    const QRectF shown(150, 200, 160, 80); // the editor's upright frame, display space
    StampItem item(0, displayRectToPage(geometry, shown), 2, solidPng(Qt::red));
    item.look.rotation = degrees;
    StampPageMap map;
    insertStamp(map, item);
    const QString target = m_dir->filePath("copy.pdf");
    QVERIFY(PDFExporter::save(*document, map, target).ok());

    const auto corners = turnedCorners(shown, degrees);
    // Two pixels (at this resolution) away from both edges of each corner.
    const double step = 2 * 72 / kDpi;
    for (const auto& [renderer, image] : render(target).images) {
        QVERIFY2(!image.isNull(), qPrintable(renderer));
        for (int i = 0; i < 4; ++i) {
            const QPointF corner = corners[i];
            const QPointF along = (corners[(i + 1) % 4] - corner) / QLineF(corner, corners[(i + 1) % 4]).length();
            const QPointF back = (corners[(i + 3) % 4] - corner) / QLineF(corner, corners[(i + 3) % 4]).length();
            const QPointF inward = (along + back) * step;
            const QColor inside = image.pixelColor(pixelAt(geometry, corner + inward));
            const QColor outside = image.pixelColor(pixelAt(geometry, corner - inward));
            const QString where = QStringLiteral("%1, corner %2").arg(renderer).arg(i);
            QVERIFY2(inside.red() > 230 && inside.green() < 25 && inside.blue() < 25,
                qPrintable(where + QStringLiteral(": inside is ") + inside.name()));
            QVERIFY2(
                outside == QColor(Qt::white), qPrintable(where + QStringLiteral(": outside is ") + outside.name()));
        }
    }
}

// Many stamps with one look share one graphics state; an ordinary stamp
// needs none.
void TestExportInk::writesOneStatePerLook()
{
    const auto document = test::openPdf(test::writeFixturePdf(m_dir->path(), { {}, {} }));
    QVERIFY(document);
    StampPageMap map;
    for (qint64 page : { 0, 1 }) {
        StampItem faded(page, { 100, 100, 40, 20 }, 2, solidPng(Qt::red));
        faded.look.opacity = 0.4;
        insertStamp(map, faded);
        insertStamp(map, StampItem(page, { 200, 100, 40, 20 }, 2, solidPng(Qt::red)));
    }
    const QString target = m_dir->filePath("copy.pdf");
    QVERIFY(PDFExporter::save(*document, map, target).ok());
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), { "--qdf", "--object-streams=disable", target, "-" });
    QVERIFY(qpdf.waitForFinished(60000));
    const QByteArray written = qpdf.readAllStandardOutput();
    QCOMPARE(written.count("/Type /ExtGState"), 1);
    QVERIFY(written.contains("/ca 0.4"));
    QVERIFY(written.contains("/BM /Normal"));
}

void TestExportInk::pdfA1StampsStayOpaque_data()
{
    QTest::addColumn<bool>("pdfA1");
    QTest::newRow("PDF/A-1") << true;
    QTest::newRow("other") << false;
}

// PDF/A-1 allows no transparency: a faded, multiplied stamp is drawn
// opaque there and the report says so.
void TestExportInk::pdfA1StampsStayOpaque()
{
    QFETCH(bool, pdfA1);
    test::RichOptions options;
    options.pdfA1 = pdfA1;
    const auto document = test::openPdf(test::writeRichPdf(m_dir->path(), options));
    QVERIFY(document);
    StampItem item(0, { 400, 300, 40, 20 }, 2, solidPng(Qt::red));
    item.look = { 0.5, StampBlend::Multiply, 0 };
    StampPageMap map;
    insertStamp(map, item);
    const QString target = m_dir->filePath("copy.pdf");
    const auto saved = PDFExporter::save(*document, map, target);
    QVERIFY(saved.ok());
    QCOMPARE(saved.value().opaqueInk, pdfA1);
    QCOMPARE(saved.value().notice().contains(QStringLiteral("deckend")), pdfA1);
    const QImage poppler = renderWithPoppler(target);
    const QColor centre = poppler.pixelColor(pixelAt(document->page(0)->geometry, { 420, 310 }));
    QCOMPARE(centre.green() < 30, pdfA1);
}

MARKWELL_TEST_MAIN(TestExportInk, QGuiApplication)
#include "tst_exportink.moc"
