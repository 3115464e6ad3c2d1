// SPDX-License-Identifier: GPL-3.0-or-later
// The stamped copy, read back with qpdf (structure) and poppler (text and
// pixels): page geometry, placement matrices, drawing order, shared
// resources and every way saving can fail.
#include "common/HostilePdf.h"
#include "common/PdfFixtures.h"
#include "common/Renderings.h"
#include "common/RichPdf.h"
#include "common/TestEnvironment.h"
#include "document/PDFExporter.h"
#include "platform/ImageCodec.h"
#include "platform/PdfDocument.h"
#include "platform/PdfDocumentImpl.h"
#include "platform/PdfStamper.h"
#include "platform/RawPdf.h"
#include "platform/WrittenPdfCheck.h"

#include <poppler/qt6/poppler-qt6.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include <unistd.h>

using namespace markwell;
using markwell::test::FixtureOptions;
using markwell::test::FixturePage;
using markwell::test::HostileCase;
using markwell::test::renderWithMutool;

Q_DECLARE_METATYPE(markwell::test::RichOptions)

namespace {

// Top half red, bottom half blue, left quarter transparent: enough to tell
// up from down and left from right in a rendering.
QByteArray orientationPng()
{
    // An 80 by 40 picture has twice the width of its height, the same 2:1 shape the geometry cases
    // give their stamps. Filling it with transparency first leaves columns 0 to 19, a quarter of
    // the width, with no ink.
    QImage image(80, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // In image coordinates y runs down, so rows 0 to 19 are the top half and turn red. Rows 20 to
    // 39 below them turn blue.
    painter.fillRect(20, 0, 60, 20, Qt::red);
    painter.fillRect(20, 20, 60, 20, Qt::blue);
    painter.end();
    // The picture is encoded with the project's own codec, so it reaches the exporter as the same
    // PNG bytes a stamp carries.
    return encodePng(image).value();
}

// One match of the pattern in drawings(). It holds the six cm numbers as a transform, the XObject
// name after the slash, and the object that name resolves to in the page's /XObject resources.
struct Drawing {
    QTransform matrix;
    QString name;
    QPDFObjectHandle image;
};

// The exported file, opened with qpdf.
class Output {
public:
    // The bytes are kept in m_bytes, a member, because processMemoryFile parses from that buffer.
    // If the file cannot be opened, the buffer stays empty and qpdf is given zero bytes.
    explicit Output(const QString& path)
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            m_bytes = file.readAll();
        // Damaged or hostile inputs would otherwise print repair warnings into the test log.
        m_pdf.setSuppressWarnings(true);
        m_pdf.processMemoryFile("output", m_bytes.constData(), size_t(m_bytes.size()));
        // The page list is gathered once here. drawings() indexes into it, so page numbers are
        // zero-based positions in the page tree.
        m_pages = QPDFPageDocumentHelper(m_pdf).getAllPages();
    }

    QPDF& pdf() { return m_pdf; }
    qsizetype pageCount() const { return qsizetype(m_pages.size()); }

    // The images drawn on a page, in content order.
    QList<Drawing> drawings(qsizetype index)
    {
        // at() throws for an index past the last page instead of reading out of bounds.
        QPDFPageObjectHelper& page = m_pages.at(size_t(index));
        // A stamped page's content can be split over several streams, such as a lone q, the
        // original stream and the stamp drawing. They are joined in order. A newline goes between
        // them so an operator at the end of one stream does not run into the next.
        std::string content;
        for (QPDFObjectHandle& stream : page.getPageContents()) {
            const auto data = stream.getStreamData(qpdf_dl_generalized);
            content.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
            content += '\n';
        }
        // Only the exact form "q a b c d e f cm /Name Do Q" with single spaces is counted. Images
        // drawn inside forms or annotation appearances are not found, which is why the annotation
        // cases expect empty lists. For example, "q 200 0 0 200 100 100 cm /Im Do Q" yields the
        // transform (200, 0, 0, 200, 100, 100).
        static const QRegularExpression drawing(QStringLiteral("q ([-0-9. ]+) cm /(\\w+) Do Q"));
        QList<Drawing> found;
        auto it = drawing.globalMatch(QString::fromLatin1(content));
        // The resources are looked up as a page attribute, so a page that inherits them from a
        // Pages node still resolves its names.
        QPDFObjectHandle xobjects = page.getAttribute("/Resources", false).getKey("/XObject");
        while (it.hasNext()) {
            const auto match = it.next();
            const QStringList m = match.captured(1).split(' ', Qt::SkipEmptyParts);
            // The character class also accepts stray runs of digits, dots and minus signs. Any
            // capture that does not split into exactly six numbers is not a placement.
            if (m.size() != 6)
                continue;
            // PDF's a b c d e f and QTransform's m11 m12 m21 m22 dx dy follow the same row-vector
            // convention, so the numbers go across in order.
            found.append({ QTransform(m[0].toDouble(), m[1].toDouble(), m[2].toDouble(), m[3].toDouble(),
                               m[4].toDouble(), m[5].toDouble()),
                match.captured(2), xobjects.getKey("/" + match.captured(2).toStdString()) });
        }
        return found;
    }

    // Objects of the file whose dictionary has /Type or /Subtype `name`.
    int countObjects(const std::string& key, const std::string& name)
    {
        // Counts objects by a name key. Streams are judged by their dictionary, so image and form
        // XObjects are counted too. Both arguments include the leading slash, for example
        // "/Subtype" and "/Image".
        int count = 0;
        for (QPDFObjectHandle& object : m_pdf.getAllObjects()) {
            QPDFObjectHandle dict = object.isStream() ? object.getDict() : object;
            if (dict.isDictionary() && dict.getKey(key).isNameAndEquals(name))
                ++count;
        }
        return count;
    }

private:
    QByteArray m_bytes;
    QPDF m_pdf;
    std::vector<QPDFPageObjectHelper> m_pages;
};

std::unique_ptr<Poppler::Document> renderable(const QString& path)
{
    // Returns nullptr when the file cannot be read. Callers check the result, or dereference it
    // only in tests that have already saved successfully.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return Poppler::Document::loadFromData(file.readAll());
}

// The words poppler finds on a page. (text() with a null rectangle misses
// words on pages whose crop box does not start at 0,0.)
QString pageText(Poppler::Page* page)
{
    // Each text box holds one word. Joining them with spaces lets callers search for multi-word
    // fixture texts such as "Shared font".
    QStringList words;
    for (const auto& box : page->textList())
        words.append(box->text());
    return words.join(' ');
}

// qpdf's own structural check of a written file; `output` gets what it said.
bool passesQpdfCheck(const QString& path, const QString& password, QByteArray& output)
{
    // Runs the qpdf command-line tool on the written file. A password is prepended so it comes
    // before the file name. If qpdf is missing or hangs past 60 seconds, the function returns
    // false instead of passing.
    QProcess check;
    QStringList arguments { "--check", path };
    if (!password.isEmpty())
        arguments.prepend("--password=" + password);
    check.start(QStringLiteral("qpdf"), arguments);
    const bool finished = check.waitForFinished(60000);
    // readAll() reads the process's standard output, which is where the check reports what it
    // found.
    output = check.readAll();
    return finished && check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0;
}

bool fuzzyEqual(const QTransform& a, const QTransform& b)
{
    // Only the six affine entries are compared, each to within 1e-4. Numbers parsed back from
    // content text carry rounding, so exact equality would be too strict.
    const qreal x[] = { a.m11(), a.m12(), a.m21(), a.m22(), a.dx(), a.dy() };
    const qreal y[] = { b.m11(), b.m12(), b.m21(), b.m22(), b.dx(), b.dy() };
    for (int i = 0; i < 6; ++i)
        if (std::abs(x[i] - y[i]) > 1e-4)
            return false;
    return true;
}

// Where a page-space point lands in a 72 dpi rendering of the page.
QPoint renderedAt(const PageGeometry& geometry, QPointF pagePoint)
{
    // The point is mapped to display space, where y points up. The display height then flips it
    // into a y-down image. At 72 dpi one point is one pixel. For example, on an unrotated 612 by
    // 792 page, (150, 150) lands at pixel (150, 642).
    const QPointF shown = pageToDisplayTransform(geometry).map(pagePoint);
    return QPoint(int(shown.x()), int(displaySize(geometry).height() - shown.y()));
}

// A device that, like a file on a disk that has just filled up, takes
// part of a write, says nothing, and leaves the reason in errno.
class ShortWritingDevice : public QIODevice {
public:
    // The device opens itself in the constructor so writers can use it straight away. Its room is
    // the total number of bytes it will ever accept.
    explicit ShortWritingDevice(qint64 room)
        : m_room(room)
    {
        open(QIODevice::WriteOnly);
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    // A write larger than the room left is accepted only in part. The function returns the short
    // count instead of -1 and leaves ENOSPC in errno. With a room of 3000, writes of 2500 and then
    // 1000 return 2500 and 500. Every write after that returns 0.
    qint64 writeData(const char*, qint64 len) override
    {
        const qint64 taken = std::min(len, m_room);
        m_room -= taken;
        if (taken < len)
            errno = ENOSPC;
        return taken;
    }

private:
    qint64 m_room;
};

// Unlike ShortWritingDevice, a write here is all or nothing. A write that does not fit consumes no
// room, reports -1, and gives its reason through errorString(). With a room of 2000, a write of
// 1500 succeeds, and a following write of 600 fails.
class FailingDevice : public QIODevice {
public:
    explicit FailingDevice(qint64 room)
        : m_room(room)
    {
        open(QIODevice::WriteOnly);
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 len) override
    {
        if (len > m_room) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        m_room -= len;
        return len;
    }

private:
    qint64 m_room;
};

} // namespace

// Each private slot is a Qt Test function. Slots ending in _data supply the rows that their
// namesake runs once per row.
class TestPdfExporter : public QObject {
    Q_OBJECT

private slots:
    void init();
    void pageGeometry_data();
    void pageGeometry();
    void drawsInListOrderOnTheRightPagesOnly();
    void emptyDocument();
    void sameImageEmbeddedOnce();
    void softMaskOnlyForTransparentImages();
    void keepsTheWholeDocument_data();
    void keepsTheWholeDocument();
    void saveWithoutStampsIsTheSource();
    void annotationAppearanceStaysVisibleBeneathStamps();
    void fontsStayShared();
    void creationFailureLeavesNoFile_data();
    void creationFailureLeavesNoFile();
    void writeFailureIsReported();
    void replacesExistingFile();
    void savesOverItsOwnSourceAndAgain();
    void leavesTheOpenDocumentAsItWas_data();
    void leavesTheOpenDocumentAsItWas();
    void hostilePagesKeepTheirStamps_data();
    void hostilePagesKeepTheirStamps();
    void stampedPageKeepsItsContentInPlace();
    void wrappedAndIsolatedContentLookAlike_data();
    void wrappedAndIsolatedContentLookAlike();
    void writtenCopyIsChecked_data();
    void writtenCopyIsChecked();
    void stampedPagesAreCheckedWhereTheyWereWritten_data();
    void stampedPagesAreCheckedWhereTheyWereWritten();
    void manyStampedPagesGoIntoObjectStreams_data();
    void stampedPagesKeepTheirResources_data();
    void stampedPagesKeepTheirResources();
    void manyStampedPagesGoIntoObjectStreams();
    void shortWriteGivesTheSystemReason();
    void fullDiskLeavesTargetAlone();
    void piecesInkAsOne_data();
    void piecesInkAsOne();

private:
    // Recreated by init() before every test function and every data row, so each run starts in an
    // empty folder. The file-count checks below depend on that.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestPdfExporter::init()
{
    // Replacing the pointer deletes the previous folder together with everything the last run
    // wrote into it.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestPdfExporter::pageGeometry_data()
{
    QTest::addColumn<FixturePage>("fixture");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<bool>("asAnnotation");

    struct Case {
        QByteArray name;
        FixturePage fixture;
        QRectF rect;
    };
    QList<Case> cases;
    // US Letter size in points, the crop case's media box.
    const QRectF letter(0, 0, 612, 792);
    cases.append({ "plain", FixturePage { .text = "Plain page" }, QRectF(100, 500, 200, 100) });
    // A media box with a negative x origin checks that placement is relative to the box, not to
    // 0,0.
    cases.append({ "media box off origin",
        FixturePage { .mediaBox = QRectF(-200, 300, 500, 400), .text = "Offset page" }, QRectF(-150, 450, 160, 80) });
    cases.append({ "smaller crop box",
        FixturePage { .mediaBox = letter, .cropBox = QRectF(100, 150, 300, 400), .text = "Cropped page" },
        QRectF(150, 300, 120, 60) });
    // The rect is in page space. At 90 and 270 degrees the width and height are swapped, so the
    // displayed stamp stays 160 by 80. That is the 2:1 shape that the ratio check in
    // pageGeometry() requires.
    for (const int rotate : { 90, 180, 270 }) {
        // On screen the stamp is 160 wide and 80 high; at 90 and 270 that
        // is 80 by 160 in page space.
        const bool turned = rotate != 180;
        cases.append({ "rotate " + QByteArray::number(rotate),
            FixturePage { .mediaBox = QRectF(50, 20, 500, 700),
                .cropBox = QRectF(60, 40, 400, 600),
                .rotate = rotate,
                .text = "Turned page" },
            QRectF(150, 200, turned ? 80 : 160, turned ? 160 : 80) });
    }
    // The rotation sits on the Pages node instead of the page. A 40 by 80 page-space rect then
    // shows as 80 by 40.
    cases.append({ "inherited rotate 90",
        FixturePage { .mediaBox = QRectF(0, 0, 400, 300), .rotate = 90, .text = "Inherited page", .inherited = true },
        QRectF(100, 50, 40, 80) });

    // Burned into the page's content, and as a stamp annotation.
    for (const Case& c : cases) {
        // Each case runs twice: drawn into the content, and as a stamp annotation.
        QTest::newRow(c.name.constData()) << c.fixture << c.rect << false;
        QTest::newRow((c.name + ", annotation").constData()) << c.fixture << c.rect << true;
    }
}

void TestPdfExporter::pageGeometry()
{
    QFETCH(FixturePage, fixture);
    QFETCH(QRectF, rect);
    QFETCH(bool, asAnnotation);

    // The fixture page goes second, behind a plain page, so a stamp aimed at index 1 must miss
    // index 0.
    const QString source = test::writeFixturePdf(m_dir->path(), { FixturePage { .text = "First" }, fixture });
    const auto document = test::openPdf(source);
    QVERIFY(document);
    const PageGeometry geometry = document->page(1)->geometry;
    StampPageMap map;
    // The stamp targets index 1, the fixture page.
    insertStamp(map, StampItem(1, rect, 2.0, orientationPng()));

    const QString target = m_dir->filePath("out.pdf");
    QVERIFY(PDFExporter::save(*document, map, target, { .asAnnotations = asAnnotation }).ok());

    // Boxes and rotation as in the source, inheritance resolved or not.
    const auto exported = test::openPdf(target);
    QVERIFY(exported);
    QCOMPARE(exported->pageCount(), 2);
    // The reopened copy must report the same boxes and rotation as the source, whether or not
    // inheritance was written out.
    QCOMPARE(exported->page(1)->geometry, geometry);

    // The matrix that puts the image's unit square on the page: in the
    // content, or as the appearance's matrix of the page's last annotation,
    // whose rectangle is then the placement.
    Output output(target);
    // The first page gets no drawing in either mode.
    QVERIFY(output.drawings(0).isEmpty());
    QTransform matrix;
    if (asAnnotation) {
        QVERIFY(output.drawings(1).isEmpty());
        QPDFObjectHandle annotations
            = QPDFPageDocumentHelper(output.pdf()).getAllPages().at(1).getObjectHandle().getKey("/Annots");
        QVERIFY(annotations.isArray() && annotations.getArrayNItems() > 0);
        // The stamp annotation is taken to be the last entry in /Annots, after any the page
        // already had.
        QPDFObjectHandle annotation = annotations.getArrayItem(annotations.getArrayNItems() - 1);
        QVERIFY(annotation.getKey("/Subtype").isNameAndEquals("/Stamp"));
        const QPDFObjectHandle::Rectangle box = annotation.getKey("/Rect").getArrayAsRectangle();
        // QRectF's top() is the smaller y, so it pairs with lly and bottom() with ury. Each edge
        // may be off by at most 1e-3.
        QVERIFY(std::abs(box.llx - rect.left()) < 1e-3 && std::abs(box.lly - rect.top()) < 1e-3
            && std::abs(box.urx - rect.right()) < 1e-3 && std::abs(box.ury - rect.bottom()) < 1e-3);
        const QPDFObjectHandle::Matrix m
            = annotation.getKey("/AP").getKey("/N").getDict().getKey("/Matrix").getArrayAsMatrix();
        matrix = QTransform(m.a, m.b, m.c, m.d, m.e, m.f);
    } else {
        const QList<Drawing> drawings = output.drawings(1);
        QCOMPARE(drawings.size(), 1);
        matrix = drawings[0].matrix;
    }

    // The image's unit square lands on the displayed rectangle, its top row
    // at the top: unit square -> page -> display is a plain scale and move.
    const QRectF shown = pageRectToDisplay(geometry, rect);
    // After the image matrix and the page-to-display transform, the unit square must map straight
    // onto the displayed rectangle: a scale of shown width by shown height, then a move to shown's
    // corner, with no turn or flip. QTransform multiplies left to right, so the image matrix
    // applies first.
    const QTransform expected(shown.width(), 0, 0, shown.height(), shown.x(), shown.y());
    QVERIFY2(fuzzyEqual(matrix * pageToDisplayTransform(geometry), expected),
        qPrintable(QStringLiteral("matrix %1 %2 %3 %4 %5 %6")
                       .arg(matrix.m11())
                       .arg(matrix.m12())
                       .arg(matrix.m21())
                       .arg(matrix.m22())
                       .arg(matrix.dx())
                       .arg(matrix.dy())));
    // The placement written into the file must match the exporter's own stampImageMatrix() for the
    // same geometry and rect.
    QVERIFY(fuzzyEqual(stampImageMatrix(geometry, rect), matrix));
    // Both rotated and unrotated cases must show the stamp as 2:1, the orientation picture's
    // shape.
    QCOMPARE(shown.width() / shown.height(), 2.0);

    // Viewers show it upright: red above blue, the transparent quarter on
    // the left. Display space is y up, the renderings y down.
    const auto poppler = renderable(target);
    QVERIFY(poppler);
    const std::unique_ptr<Poppler::Page> page(poppler->page(1));
    // Both pages must keep their text, the stamped one and the untouched first page.
    QVERIFY(pageText(page.get()).contains(fixture.text));
    QVERIFY(pageText(std::unique_ptr<Poppler::Page>(poppler->page(0)).get()).contains("First"));
    // At 72 dpi one point is one pixel, so the image size must equal the display size in points.
    QList<std::pair<const char*, QImage>> renderings { { "poppler", page->renderToImage(72, 72) } };
    const bool haveMutool = !QStandardPaths::findExecutable(QStringLiteral("mutool")).isEmpty();
    if (haveMutool)
        renderings.append({ "mutool", renderWithMutool(target, 1) });
    for (const auto& [viewer, rendering] : renderings) {
        QVERIFY2(rendering.size() == displaySize(geometry).toSize(), viewer);
        // fx runs across the shown rect from its left edge and fyFromTop down from its top edge,
        // both as fractions.
        const auto colourAt = [&](qreal fx, qreal fyFromTop) {
            return test::colourInRendering(rendering, geometry, shown, fx, fyFromTop);
        };
        // At 0.6 across the point is inside the coloured part of the picture. At 0.1 it is inside
        // the transparent left quarter, so the white page must show through. Red above blue proves
        // the stamp is not upside down.
        QVERIFY2(colourAt(0.6, 0.25) == QColor(Qt::red), viewer);
        QVERIFY2(colourAt(0.6, 0.75) == QColor(Qt::blue), viewer);
        QVERIFY2(colourAt(0.1, 0.5) == QColor(Qt::white), viewer);
    }
    // The skip comes last, so a run without mutool still fails on poppler errors before it is
    // reported as skipped.
    if (!haveMutool)
        QSKIP("mutool is not installed (scripts/setup installs mupdf-tools); checked with poppler only");
}

void TestPdfExporter::drawsInListOrderOnTheRightPagesOnly()
{
    const QString source = test::writeFixturePdf(m_dir->path(), { FixturePage {}, FixturePage {}, FixturePage {} });
    const auto document = test::openPdf(source);
    QVERIFY(document);
    // 10 by 10 opaque PNGs in pure red and pure blue.
    const QByteArray red = test::makePng(10, 10, false, 0xff0000), blue = test::makePng(10, 10, false, 0x0000ff);

    StampPageMap map;
    insertStamp(map, StampItem(1, { 100, 100, 200, 200 }, 1, red));
    // Bytes that do not decode as PNG drop this one stamp without failing the save.
    insertStamp(map, StampItem(1, { 150, 150, 200, 200 }, 1, QByteArray("not a png"))); // skipped
    insertStamp(map, StampItem(1, { 200, 200, 200, 200 }, 1, blue));
    // A zero-width rectangle has nothing to draw and is dropped.
    insertStamp(map, StampItem(1, { 300, 300, 0, 50 }, 1, red)); // nothing to draw
    // Pages -1, 3 and 400 lie outside indices 0 to 2 of this three-page file. All three placements
    // are ignored.
    insertStamp(map, StampItem(-1, { 10, 10, 20, 20 }, 1, red));
    insertStamp(map, StampItem(3, { 10, 10, 20, 20 }, 1, red));
    insertStamp(map, StampItem(400, { 10, 10, 20, 20 }, 1, red));
    // operator[] inserts an empty list for index 2, which must leave that page untouched.
    map[2]; // an empty list counts as no placements

    const QString target = m_dir->filePath("order.pdf");
    QVERIFY(PDFExporter::save(*document, map, target).ok());
    Output output(target);
    QCOMPARE(output.pageCount(), 3);
    QVERIFY(output.drawings(0).isEmpty());
    QVERIFY(output.drawings(2).isEmpty());
    const QList<Drawing> drawings = output.drawings(1);
    QCOMPARE(drawings.size(), 2);
    // For an unrotated page, {100, 100, 200, 200} becomes a scale of 200 by 200 and a move to
    // 100,100. That carries the image's unit square onto the rect.
    QCOMPARE(drawings[0].matrix, QTransform(200, 0, 0, 200, 100, 100));
    QCOMPARE(drawings[1].matrix, QTransform(200, 0, 0, 200, 200, 200));
    // Red and blue are different bytes, so they must be embedded as different objects.
    QVERIFY(drawings[0].image.getObjGen() != drawings[1].image.getObjGen());

    // The later one is on top where they overlap.
    const auto poppler = renderable(target);
    const QImage rendering = std::unique_ptr<Poppler::Page>(poppler->page(1))->renderToImage(72, 72);
    // Pixel (250, 542) is page point (250, 250), inside both rects (100 to 300 and 200 to 400), so
    // the later blue stamp must be on top. Page point (150, 150) is covered by red alone.
    QCOMPARE(rendering.pixelColor(250, 792 - 250), QColor(Qt::blue));
    QCOMPARE(rendering.pixelColor(150, 792 - 150), QColor(Qt::red));
}

void TestPdfExporter::emptyDocument()
{
    // A source with no pages at all.
    const auto document = test::openPdf(test::writeFixturePdf(m_dir->path(), {}));
    QVERIFY(document);
    StampPageMap map;
    // A stamp aimed at page 0 of a zero-page document has no page to land on.
    insertStamp(map, StampItem(0, { 10, 10, 20, 20 }, 1, test::makePng(4, 4)));
    const QString target = m_dir->filePath("empty.pdf");
    QVERIFY(PDFExporter::save(*document, map, target).ok());
    const auto exported = test::openPdf(target);
    QVERIFY(exported);
    QCOMPARE(exported->pageCount(), 0);
    // Not even an unused image may be written.
    QCOMPARE(Output(target).countObjects("/Subtype", "/Image"), 0);
}

void TestPdfExporter::sameImageEmbeddedOnce()
{
    // Twenty pages, each receiving two stamps of one picture.
    QList<FixturePage> pages(20, FixturePage { .text = "Page" });
    const auto document = test::openPdf(test::writeFixturePdf(m_dir->path(), pages));
    QVERIFY(document);
    // The picture has transparency, so it is embedded with a soft mask.
    const QByteArray png = test::makePng(300, 80, true);
    StampPageMap map;
    for (qint64 i = 0; i < 20; ++i) {
        // Every other page gets equal bytes in a buffer of its own.
        const QByteArray bytes = i % 2 ? QByteArray(png.constData(), png.size()) : png;
        insertStamp(map, StampItem(i, { 50, 50, 150, 40 }, 3.75, bytes));
        insertStamp(map, StampItem(i, { 50, 150, 150, 40 }, 3.75, bytes));
    }
    const QString target = m_dir->filePath("shared.pdf");
    QVERIFY(PDFExporter::save(*document, map, target).ok());
    Output output(target);
    // Forty placements must add up to exactly two image objects.
    QCOMPARE(output.countObjects("/Subtype", "/Image"), 2); // the image and its soft mask
    for (qsizetype i = 0; i < 20; ++i) {
        const QList<Drawing> drawings = output.drawings(i);
        QCOMPARE(drawings.size(), 2);
        // Both placements on a page use one resource name.
        QCOMPARE(drawings[0].name, drawings[1].name);
    }
}

void TestPdfExporter::softMaskOnlyForTransparentImages()
{
    const auto document = test::openPdf(test::writeFixturePdf(m_dir->path(), { FixturePage {} }));
    QVERIFY(document);
    StampPageMap map;
    // The first stamp is opaque and the second has transparency, both 40 by 20 pixels.
    insertStamp(map, StampItem(0, { 0, 0, 100, 50 }, 2, test::makePng(40, 20, false)));
    insertStamp(map, StampItem(0, { 0, 100, 100, 50 }, 2, test::makePng(40, 20, true)));
    const QString target = m_dir->filePath("alpha.pdf");
    QVERIFY(PDFExporter::save(*document, map, target).ok());
    Output output(target);
    QList<Drawing> drawings = output.drawings(0);
    QCOMPARE(drawings.size(), 2);
    for (Drawing& drawing : drawings) {
        QPDFObjectHandle dict = drawing.image.getDict();
        // /Width and /Height are the picture's pixels, not the 100 by 50 point rect.
        QCOMPARE(dict.getKey("/Width").getIntValue(), 40);
        QCOMPARE(dict.getKey("/Height").getIntValue(), 20);
        QVERIFY(dict.getKey("/ColorSpace").isNameAndEquals("/DeviceRGB"));
        QVERIFY(dict.getKey("/Filter").isNameAndEquals("/FlateDecode"));
        QCOMPARE(dict.getKey("/BitsPerComponent").getIntValue(), 8);
    }
    // An opaque picture must carry no /SMask.
    QVERIFY(!drawings[0].image.getDict().hasKey("/SMask"));
    QPDFObjectHandle mask = drawings[1].image.getDict().getKey("/SMask");
    QVERIFY(mask.isStream());
    QVERIFY(mask.getDict().getKey("/ColorSpace").isNameAndEquals("/DeviceGray"));
    const auto alpha = mask.getStreamData(qpdf_dl_generalized);
    // The mask has one byte per pixel, 40 × 20 = 800.
    QCOMPARE(alpha->getSize(), size_t(40 * 20));
    // Bytes 0 and 39 are the ends of the first row, in the left (transparent) and right (opaque)
    // halves.
    QCOMPARE(alpha->getBuffer()[0], 0); // left half transparent
    QCOMPARE(alpha->getBuffer()[39], 255); // right half opaque
}

void TestPdfExporter::annotationAppearanceStaysVisibleBeneathStamps()
{
    const QRectF annotation(100, 100, 200, 100);
    const auto document = test::openPdf(
        test::writeFixturePdf(m_dir->path(), { FixturePage { .text = "Annotated", .annotation = annotation } }));
    QVERIFY(document);
    StampPageMap map;
    // The stamp covers x 200 to 400 and overlaps the annotation's right half, x 200 to 300.
    insertStamp(map, StampItem(0, { 200, 100, 200, 100 }, 2, test::makePng(20, 10, false, 0x0000ff)));
    const QString target = m_dir->filePath("annotated.pdf");
    QVERIFY(PDFExporter::save(*document, map, target).ok());

    // Drawn into the page beneath the stamp, and no longer an annotation
    // a viewer would draw over it.
    Output output(target);
    // After the save the page has no /Annots key left at all.
    QVERIFY(!QPDFPageDocumentHelper(output.pdf()).getAllPages().at(0).getObjectHandle().hasKey("/Annots"));
    const auto poppler = renderable(target);
    const std::unique_ptr<Poppler::Page> page(poppler->page(0));
    QVERIFY(page->annotations().empty());
    const QImage rendering = page->renderToImage(72, 72);
    // Pixel row 642 is page y 150. At x 150 only the annotation covers the point. At x 250 both
    // do, and the stamp must win.
    QCOMPARE(rendering.pixelColor(150, 792 - 150), QColor(Qt::red)); // the annotation's appearance
    QCOMPARE(rendering.pixelColor(250, 792 - 150), QColor(Qt::blue)); // the stamp above it
    QVERIFY(pageText(page.get()).contains("Annotated"));
}

void TestPdfExporter::fontsStayShared()
{
    // Five pages drawing the same text with one shared font.
    const QList<FixturePage> pages(5, FixturePage { .text = "Shared font" });
    const auto document = test::openPdf(test::writeFixturePdf(m_dir->path(), pages));
    QVERIFY(document);
    StampPageMap map;
    for (qint64 i = 0; i < 5; ++i)
        insertStamp(map, StampItem(i, { 10, 10, 40, 20 }, 2, test::makePng(4, 2)));
    const QString target = m_dir->filePath("fonts.pdf");
    QVERIFY(PDFExporter::save(*document, map, target).ok());
    Output output(target);
    // Copying and stamping the pages must not duplicate the font or its descriptor.
    QCOMPARE(output.countObjects("/Type", "/Font"), 1);
    QCOMPARE(output.countObjects("/Type", "/FontDescriptor"), 1);
    const auto poppler = renderable(target);
    for (int i = 0; i < 5; ++i)
        QVERIFY(pageText(std::unique_ptr<Poppler::Page>(poppler->page(i)).get()).contains("Shared font"));
}

void TestPdfExporter::creationFailureLeavesNoFile_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("readOnly");
    // The target's parent folder does not exist.
    QTest::newRow("missing folder") << QStringLiteral("missing/deeper") << false;
    QTest::newRow("read-only folder") << QStringLiteral("locked") << true;
    // A regular file stands where the folder should be, so no file can be created inside it.
    QTest::newRow("folder is a file") << QStringLiteral("plain-file") << false;
}

void TestPdfExporter::creationFailureLeavesNoFile()
{
    QFETCH(QString, folder);
    QFETCH(bool, readOnly);
    // root bypasses permission bits, so the read-only row would not fail.
    if (readOnly && ::geteuid() == 0)
        QSKIP("root writes into read-only folders");

    const auto document = test::openPdf(test::writeFixturePdf(m_dir->path(), { FixturePage {} }));
    QVERIFY(document);
    const QString dir = m_dir->filePath(folder);
    // Creates an empty regular file at the folder's path for the "folder is a file" row.
    if (folder == "plain-file") {
        QFile file(dir);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    if (readOnly) {
        QVERIFY(QDir().mkpath(dir));
        // Read and execute only: the folder can be listed, but nothing can be created in it.
        QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner));
    }
    // An empty stamp map; creating the output fails before anything about stamps matters.
    const auto saved = PDFExporter::save(*document, {}, dir + "/out.pdf");
    if (readOnly)
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!saved);
    // Failing to create the output is reported as couldNotCreateConsumer, not as a write failure.
    QCOMPARE(saved.error().kind(), ErrorKind::couldNotCreateConsumer);
    QVERIFY(!saved.error().reason().isEmpty()); // the system's reason
    QVERIFY(!QFileInfo::exists(dir + "/out.pdf"));
    if (readOnly)
        QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void TestPdfExporter::writeFailureIsReported()
{
    // A device that fills up part way: the writer must stop and say so.
    QList<FixturePage> pages(10, FixturePage { .text = "Filling the disk" });
    const auto document = test::openPdf(test::writeFixturePdf(m_dir->path(), pages));
    QVERIFY(document);
    // The copy of ten text pages must be larger than the 2000 bytes this device accepts, or the
    // expected failure would not happen.
    FailingDevice device(2000);
    // writeStampedPdf writes to any QIODevice. An empty job still writes a full copy.
    const auto written = writeStampedPdf(*document, {}, device);
    QVERIFY(!written);
    // The device's own error string must reach the error unchanged.
    QCOMPARE(written.error(), Error(ErrorKind::couldNotWriteFile, QStringLiteral("No space left on device")));
}

void TestPdfExporter::replacesExistingFile()
{
    const auto document = test::openPdf(test::writeFixturePdf(m_dir->path(), { FixturePage {}, FixturePage {} }));
    QVERIFY(document);
    const QString target = m_dir->filePath("existing.pdf");
    QFile existing(target);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    // The old file is 100000 bytes, larger than the new copy, so any leftover tail would make the
    // output unreadable.
    existing.write(QByteArray(100000, 'x'));
    existing.close();

    QVERIFY(PDFExporter::save(*document, {}, target).ok());
    const auto exported = test::openPdf(target);
    QVERIFY(exported);
    QCOMPARE(exported->pageCount(), 2);
    // Exactly two files: the source and the target. A leftover temporary would make three.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files).size(), 2); // source and target, no leftovers
}

void TestPdfExporter::savesOverItsOwnSourceAndAgain()
{
    const QString source
        = test::writeFixturePdf(m_dir->path(), { FixturePage { .text = "Own source" }, FixturePage { .rotate = 90 } });
    const auto document = test::openPdf(source);
    QVERIFY(document);
    // A snapshot of the bytes the open document holds, to compare after the source file is
    // overwritten.
    const QByteArray original = document->data();
    StampPageMap map;
    insertStamp(map, StampItem(0, { 10, 10, 100, 50 }, 2, test::makePng(20, 10)));
    // Page 1 is turned 90 degrees, so its 50 by 100 page-space rect displays as 100 by 50.
    insertStamp(map, StampItem(1, { 10, 10, 50, 100 }, 2, test::makePng(20, 10)));

    QVERIFY(PDFExporter::save(*document, map, source).ok());
    // Overwriting the file on disk must not change the open document's bytes or pages.
    QCOMPARE(document->data(), original);
    QCOMPARE(document->pageCount(), 2);

    // Saving the still-open document again draws each stamp once, not on
    // top of the first save's.
    const QString again = m_dir->filePath("again.pdf");
    // The second save works from the same open document into another file.
    QVERIFY(PDFExporter::save(*document, map, again).ok());
    for (const QString& path : { source, again }) {
        Output output(path);
        QCOMPARE(output.pageCount(), 2);
        QCOMPARE(output.drawings(0).size(), 1);
        QCOMPARE(output.drawings(1).size(), 1);
        // Trace of the 90-degree matrix: the unit square's origin goes to (60, 10), (1, 0) goes to
        // (60, 110) and (0, 1) goes to (10, 10). That covers x 10 to 60 and y 10 to 110, the
        // page-space rect.
        QCOMPARE(output.drawings(1)[0].matrix, QTransform(0, 100, -50, 0, 60, 10));
        QVERIFY(pageText(std::unique_ptr<Poppler::Page>(renderable(path)->page(0)).get()).contains("Own source"));
    }
}

void TestPdfExporter::leavesTheOpenDocumentAsItWas_data()
{
    QTest::addColumn<bool>("annotated");
    QTest::newRow("plain") << false;
    QTest::newRow("with annotations") << true;
}

void TestPdfExporter::leavesTheOpenDocumentAsItWas()
{
    QFETCH(bool, annotated);
    // Both pages are turned 90 degrees. The annotated row adds one annotation to each.
    FixturePage page { .rotate = 90, .text = "Twice" };
    if (annotated)
        page.annotation = QRectF(10, 10, 50, 50);
    const auto document
        = test::openPdf(test::writeFixturePdf(m_dir->path(), { page, page }, { .withInfoAndOutline = true }));
    QVERIFY(document);
    StampPageMap map;
    // One transparent and one opaque picture, so the first save adds an image, a soft mask and a
    // second image.
    insertStamp(map, StampItem(0, { 100, 100, 50, 100 }, 2, test::makePng(20, 10, true)));
    insertStamp(map, StampItem(1, { 100, 100, 50, 100 }, 2, test::makePng(20, 10, false, 0xff0000)));
    QVERIFY(PDFExporter::save(*document, map, m_dir->filePath("first.pdf")).ok());

    // A plain copy afterwards: nothing of the first save's changes shows.
    const QString second = m_dir->filePath("second.pdf");
    // A save with no stamps right after a stamped one.
    QVERIFY(PDFExporter::save(*document, {}, second).ok());
    Output output(second);
    // None of the first save's image objects may be carried into the plain copy.
    QCOMPARE(output.countObjects("/Subtype", "/Image"), 0);
    for (qsizetype i = 0; i < 2; ++i) {
        QVERIFY(output.drawings(i).isEmpty());
        QPDFPageObjectHelper outputPage = QPDFPageDocumentHelper(output.pdf()).getAllPages().at(size_t(i));
        // A single content stream, not the three-part wrap a stamped page gets.
        QCOMPARE(outputPage.getPageContents().size(), 1u);
        // With no stamps nothing is flattened, so the annotated pages keep their one annotation.
        QCOMPARE(outputPage.getObjectHandle().getKey("/Annots").getArrayNItems(), annotated ? 1 : 0);
        QCOMPARE(outputPage.getAttribute("/Rotate", false).getIntValue(), 90);
    }
    const auto poppler = renderable(second);
    QVERIFY(pageText(std::unique_ptr<Poppler::Page>(poppler->page(1)).get()).contains("Twice"));
    // The second page's geometry in the copy matches the open document's.
    QCOMPARE(test::openPdf(second)->page(1)->geometry, document->page(1)->geometry);
}

void TestPdfExporter::hostilePagesKeepTheirStamps_data()
{
    QTest::addColumn<HostileCase>("which");
    QTest::newRow("more Q than q") << HostileCase::moreQThanq;
    QTest::newRow("unterminated string") << HostileCase::unterminatedString;
    QTest::newRow("unterminated inline image") << HostileCase::unterminatedInlineImage;
    QTest::newRow("damaged stream in a contents array") << HostileCase::damagedStreamInArray;
    QTest::newRow("count says 3 of 1") << HostileCase::countTooHigh;
    QTest::newRow("count 9999999999") << HostileCase::countHuge;
    QTest::newRow("no count") << HostileCase::countMissing;
    QTest::newRow("nested nodes, inherited attributes") << HostileCase::nestedInherited;
    QTest::newRow("trailer without Size, direct untyped Root") << HostileCase::trailerIncomplete;
    // A page tree that claims five pages but holds none.
    QTest::newRow("no pages, count 5") << HostileCase::noPagesCountFive;
    QTest::newRow("no Kids") << HostileCase::noKids;
}

// Every stamp shows in the copy, in poppler and in mutool, above the page's
// own content, whatever that content or the page tree does; the copy has
// exactly the pages the program opened, and opens again.
void TestPdfExporter::hostilePagesKeepTheirStamps()
{
    QFETCH(HostileCase, which);
    // The hostile fixture comes with the page count the program is expected to find in it.
    const test::HostilePdf source = test::hostilePdf(which);
    const auto document = test::openPdfData(source.bytes, QStringLiteral("hostile.pdf"));
    QVERIFY(document);
    // The count opened must be the count the fixture expects, before anything is saved.
    QCOMPARE(document->pageCount(), source.pages);

    const QRectF stamp(100, 100, 100, 100);
    StampPageMap map;
    // One red stamp on each page the program found.
    for (qint64 i = 0; i < document->pageCount(); ++i)
        insertStamp(map, StampItem(i, stamp, 1, test::makePng(10, 10, false, 0xff0000)));
    const QString target = m_dir->filePath("copy.pdf");
    const auto saved = PDFExporter::save(*document, map, target);
    // On failure the error's description is printed as the test message.
    QVERIFY2(saved.ok(), qPrintable(saved ? QString() : saved.error().description()));

    const auto reopened = test::openPdf(target);
    QVERIFY(reopened);
    QCOMPARE(reopened->pageCount(), document->pageCount());
    Output output(target);
    // Even when the source's trailer lacks /Size or has a direct /Root, the copy's trailer has an
    // integer /Size and an indirect /Root.
    QVERIFY(output.pdf().getTrailer().getKey("/Root").isIndirect());
    QVERIFY(output.pdf().getTrailer().getKey("/Size").isInteger());
    QPDFObjectHandle tree = output.pdf().getRoot().getKey("/Pages");
    // /Count in the written tree matches the pages actually opened, not the source's claimed
    // count.
    QCOMPARE(tree.getKey("/Count").getIntValue(), document->pageCount());
    // A second save goes by what the first learnt of the content: the same copy.
    const QString again = m_dir->filePath("again.pdf");
    QVERIFY(PDFExporter::save(*document, map, again).ok());
    // The second copy has the same size and the same number of forms as the first.
    QCOMPARE(QFileInfo(again).size(), QFileInfo(target).size());
    QCOMPARE(Output(again).countObjects("/Subtype", "/Form"), output.countObjects("/Subtype", "/Form"));

    const auto poppler = renderable(target);
    QVERIFY(poppler);
    QCOMPARE(poppler->numPages(), document->pageCount());
    const bool haveMutool = !QStandardPaths::findExecutable(QStringLiteral("mutool")).isEmpty();
    for (int i = 0; i < document->pageCount(); ++i) {
        const PageGeometry geometry = document->page(i)->geometry;
        QCOMPARE(reopened->page(i)->geometry, geometry);
        // Inherited attributes stay inherited, in a tree every reader reads alike.
        QPDFPageObjectHelper page = QPDFPageDocumentHelper(output.pdf()).getAllPages().at(size_t(i));
        // Every page can still resolve a media box.
        QVERIFY(page.getAttribute("/MediaBox", false).isRectangle());
        // Only the nested-inherited case leaves /MediaBox off the page itself, on its Pages
        // ancestor.
        QCOMPARE(page.getObjectHandle().hasKey("/MediaBox"), which != HostileCase::nestedInherited);
        QList<std::pair<QString, QImage>> renderings { { "poppler",
            std::unique_ptr<Poppler::Page>(poppler->page(i))->renderToImage(72, 72) } };
        if (haveMutool)
            renderings.append({ "mutool", renderWithMutool(target, i) });
        for (const auto& [renderer, image] : renderings) {
            QVERIFY2(!image.isNull(), qPrintable(renderer));
            // The stamp's centre must be red. Page point 30,30, outside the stamp, must show the
            // page's own content, which must be green there.
            QVERIFY2(image.pixelColor(renderedAt(geometry, stamp.center())) == QColor(Qt::red), qPrintable(renderer));
            QVERIFY2(image.pixelColor(renderedAt(geometry, { 30, 30 })) == QColor(Qt::green), qPrintable(renderer));
        }
    }
    if (!haveMutool)
        QSKIP("mutool is not installed (scripts/setup installs mupdf-tools); checked with poppler only");
}

// A stamped page draws its own content streams where they are, between a
// q and the stamps; an unstamped page is not touched at all.
void TestPdfExporter::stampedPageKeepsItsContentInPlace()
{
    const auto document = test::openPdf(test::writeFixturePdf(
        m_dir->path(), { FixturePage { .text = "Stamped" }, FixturePage { .text = "Left alone" } }));
    QVERIFY(document);
    StampPageMap map;
    insertStamp(map, StampItem(0, { 100, 100, 50, 50 }, 1, test::makePng(4, 4)));
    const QString target = m_dir->filePath("wrapped.pdf");
    QVERIFY(PDFExporter::save(*document, map, target).ok());

    Output output(target);
    // Well-behaved content is wrapped in place and needs no form XObject.
    QCOMPARE(output.countObjects("/Subtype", "/Form"), 0);
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(output.pdf()).getAllPages();
    // The source is reopened so its object numbers can be compared with the copy's.
    const auto original = test::openPdf(document->filePath());
    std::vector<QPDFPageObjectHelper> sourcePages = QPDFPageDocumentHelper(*original->impl().qpdf).getAllPages();
    const std::vector<QPDFObjectHandle> contents = pages[0].getPageContents();
    // The stamped page's contents are three streams: a lone q, the source's stream, and the
    // drawing.
    QCOMPARE(contents.size(), 3u);
    // The middle stream is the source's own object, referred to and not copied.
    QVERIFY(contents[1].getObjGen() == sourcePages[0].getPageContents().front().getObjGen());
    const auto text = [](QPDFObjectHandle stream) {
        const auto data = stream.getStreamData(qpdf_dl_generalized);
        return QByteArray(reinterpret_cast<const char*>(data->getBuffer()), qsizetype(data->getSize()));
    };
    QCOMPARE(text(contents[0]).trimmed(), QByteArray("q"));
    const QByteArray drawing = text(contents[2]);
    // The drawing stream first closes the wrap with Q, then marks the stamps as a watermark
    // artifact.
    QVERIFY(drawing.trimmed().startsWith("Q"));
    QVERIFY(drawing.contains("/Artifact << /Type /Pagination /Subtype /Watermark >> BDC"));
    // The unstamped page keeps both its dictionary and its content stream objects.
    QVERIFY(pages[1].getObjectHandle().getObjGen() == sourcePages[1].getObjectHandle().getObjGen());
    QVERIFY(pages[1].getPageContents().front().getObjGen() == sourcePages[1].getPageContents().front().getObjGen());
    const auto poppler = renderable(target);
    QVERIFY(pageText(std::unique_ptr<Poppler::Page>(poppler->page(0)).get()).contains("Stamped"));
    QVERIFY(pageText(std::unique_ptr<Poppler::Page>(poppler->page(1)).get()).contains("Left alone"));
}

void TestPdfExporter::wrappedAndIsolatedContentLookAlike_data()
{
    QTest::addColumn<QByteArray>("content");
    // This content changes the scale, the colours and the line width without q or Q, leaving them
    // changed for whatever follows.
    QTest::newRow("state left changed") << test::hostileMark
            + "0.5 0 0 0.5 0 0 cm 1 0 0 RG 0 0 1 rg 6 w 0 0 m 600 600 l S 300 20 200 80 re f\n";
    // This content opens three q's and closes only one, leaving two saves open.
    QTest::newRow("saves left open") << test::hostileMark
            + "q q 1 0 0 -1 0 300 cm 0 0 1 rg 60 20 100 50 re f q 0.5 g 150 200 100 80 re f Q\n";
}

// The same page content, drawn in place between q and Q, or, once a
// trailing BT that draws nothing makes it unsafe to wrap, as a form of its
// own: the stamped copies look alike.
void TestPdfExporter::wrappedAndIsolatedContentLookAlike()
{
    QFETCH(QByteArray, content);
    // Off the centre, so a stamp drawn in a state the content left flipped
    // or scaled lands elsewhere.
    const QRectF stamp(150, 170, 120, 100);
    const bool haveMutool = !QStandardPaths::findExecutable(QStringLiteral("mutool")).isEmpty();
    QList<QImage> poppler, mutool;
    // The first pass uses the content as given. The second appends "BT\n", which the exporter must
    // isolate in a form.
    for (const QByteArray& ending : { QByteArray(), QByteArray("BT\n") }) {
        // A one-page file with objects 1 to 4: catalog, page tree, page and content stream.
        const QByteArray source
            = test::pdfFromObjects({ "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] "
                                       "/Contents 4 0 R >>",
                                       test::streamObject(content + ending) },
                "<< /Size 5 /Root 1 0 R >>");
        const auto document = test::openPdfData(source, QStringLiteral("page.pdf"));
        QVERIFY(document);
        StampPageMap map;
        insertStamp(map, StampItem(0, stamp, 1, test::makePng(16, 16, true, 0xff0000)));
        // Each pass writes a file of its own, so both renderings can be compared afterwards.
        const QString target = m_dir->filePath(ending.isEmpty() ? "wrapped.pdf" : "isolated.pdf");
        QVERIFY(PDFExporter::save(*document, map, target).ok());
        // Zero forms when wrapped in place, one when isolated.
        QCOMPARE(Output(target).countObjects("/Subtype", "/Form"), ending.isEmpty() ? 0 : 1);
        poppler.append(std::unique_ptr<Poppler::Page>(renderable(target)->page(0))->renderToImage(72, 72));
        if (haveMutool)
            mutool.append(renderWithMutool(target, 0));
    }
    for (const QList<QImage>& images : { poppler, mutool }) {
        if (images.isEmpty())
            continue;
        QVERIFY(!images[0].isNull() && !images[1].isNull());
        // Converting to RGB32 compares pixels only, whatever formats the two renderings came in.
        QCOMPARE(images[1].convertToFormat(QImage::Format_RGB32), images[0].convertToFormat(QImage::Format_RGB32));
    }
    if (!haveMutool)
        QSKIP("mutool is not installed (scripts/setup installs mupdf-tools); checked with poppler only");
}

void TestPdfExporter::keepsTheWholeDocument_data()
{
    // Each row gives a file form for the rich fixture and the password to open it with.
    QTest::addColumn<test::RichOptions>("options");
    QTest::addColumn<QString>("password");
    QTest::newRow("classic table") << test::RichOptions {} << QString();
    QTest::newRow("cross-reference stream") << test::RichOptions { .file = { .xrefStream = true } } << QString();
    // An owner password alone, so the file opens without one.
    QTest::newRow("owner password, RC4") << test::RichOptions { .file = { .ownerPassword = "owner", .rc4 = true } }
                                         << QString();
    QTest::newRow("user password, RC4") << test::RichOptions { .file
        = { .userPassword = "geheim", .ownerPassword = "owner", .rc4 = true } }
                                        << QStringLiteral("geheim");
    QTest::newRow("user password, AES-256, stream")
        << test::RichOptions { .file = { .userPassword = "geheim", .ownerPassword = "owner", .xrefStream = true } }
        << QStringLiteral("geheim");
    // A PDF/A-1b fixture, where the stamp must use a hard mask.
    QTest::newRow("PDF/A-1b") << test::RichOptions { .pdfA1 = true } << QString();
}

// Stamping adds the stamps and changes nothing else: the source's bytes come
// first, and everything it carries is still there and still works.
void TestPdfExporter::keepsTheWholeDocument()
{
    QFETCH(test::RichOptions, options);
    QFETCH(QString, password);
    const QString source = test::writeRichPdf(m_dir->path(), options);
    QVERIFY(!source.isEmpty());
    // Opened with the row's password, which is empty for unencrypted or owner-only rows.
    const auto opened = PdfDocument::open(source, password);
    QVERIFY(opened);
    const auto& document = opened.value();
    StampPageMap map;
    // A transparent red stamp at the fixture's stamp rect on the first page.
    insertStamp(map, StampItem(0, test::rich::stamp, 2, test::makePng(20, 10, true, 0xff0000)));
    const QString target = m_dir->filePath("copy.pdf");
    const auto saved = PDFExporter::save(*document, map, target);
    QVERIFY2(saved.ok(), qPrintable(saved ? QString() : saved.error().description()));
    // The report counts one flattened annotation, the field under the stamp. It reports hard masks
    // exactly in the PDF/A-1 row, and it carries a notice.
    QCOMPARE(saved.value().flattenedAnnotations, 1);
    QCOMPARE(saved.value().hardMasks, options.pdfA1);
    QVERIFY(!saved.value().notice().isEmpty());

    QFile copyFile(target), sourceFile(source);
    QVERIFY(copyFile.open(QIODevice::ReadOnly) && sourceFile.open(QIODevice::ReadOnly));
    const QByteArray copyBytes = copyFile.readAll(), sourceBytes = sourceFile.readAll();
    // Saving appends to the source: the copy must begin with every byte of it.
    QVERIFY(copyBytes.startsWith(sourceBytes));
    QByteArray checkOutput;
    QVERIFY2(passesQpdfCheck(target, password, checkOutput), checkOutput.constData());

    QPDF before, after;
    // Both the source and the copy are parsed with the same password, for an object-by-object
    // comparison.
    for (auto [pdf, bytes] : { std::pair { &before, &sourceBytes }, std::pair { &after, &copyBytes } }) {
        pdf->setSuppressWarnings(true);
        pdf->processMemoryFile("file", bytes->constData(), size_t(bytes->size()), password.toUtf8().constData());
    }
    // Objects are compared as fully resolved text, so references are followed and only content
    // matters.
    const auto same = [](QPDFObjectHandle a, QPDFObjectHandle b) { return a.unparseResolved() == b.unparseResolved(); };
    QPDFObjectHandle rootBefore = before.getRoot(), rootAfter = after.getRoot();
    // These catalog entries must resolve to the same text before and after.
    for (const char* key : { "/Lang", "/PageLabels", "/MarkInfo", "/AF", "/Names" })
        QVERIFY2(same(rootBefore.getKey(key), rootAfter.getKey(key)), key);
    QCOMPARE(QPDFOutlineDocumentHelper(after).getTopLevelOutlines().size(), 2u);
    QCOMPARE(QPDFOutlineDocumentHelper(after).getTopLevelOutlines()[1].getTitle(), std::string("Zwei"));
    QPDFObjectHandle infoAfter = after.getTrailer().getKey("/Info");
    QCOMPARE(infoAfter.getKey("/Title").getUTF8Value(), std::string("Rich fixture"));
    QCOMPARE(infoAfter.getKey("/Author").getUTF8Value(), std::string("Tests"));
    // The modification date is updated: neither /ModDate nor the XMP metadata may keep the
    // fixture's old timestamp.
    QVERIFY(infoAfter.getKey("/ModDate").getUTF8Value() != "D:20200102030405Z");
    const auto metadata = rootAfter.getKey("/Metadata").getStreamData(qpdf_dl_generalized);
    QVERIFY(!QByteArray(reinterpret_cast<const char*>(metadata->getBuffer()), qsizetype(metadata->getSize()))
                 .contains("2020-01-02T03:04:05Z"));
    QPDFEmbeddedFileDocumentHelper files(after);
    QVERIFY(files.getEmbeddedFile("invoice.xml"));
    // qpdf_dl_all decodes every filter, so the attachment is compared as plain text.
    const auto invoice = files.getEmbeddedFile("invoice.xml")->getEmbeddedFileStream().getStreamData(qpdf_dl_all);
    QCOMPARE(std::string(reinterpret_cast<const char*>(invoice->getBuffer()), invoice->getSize()),
        std::string("<Invoice><ID>4711</ID></Invoice>"));
    int R = 0, P = 0, beforeR = 0, beforeP = 0;
    // The copy keeps the source's encryption state, revision and permission bits.
    QCOMPARE(after.isEncrypted(R, P), before.isEncrypted(beforeR, beforeP));
    QCOMPARE(R, beforeR);
    QCOMPARE(P, beforeP);

    // Page 1: the links, the attachment, the note and its pop-up and the
    // field beside the stamp stay live; the field under it is drawn.
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(after).getAllPages();
    QMap<QString, QPDFObjectHandle> annotations;
    // Each annotation is keyed by its subtype, plus :name for fields with /T and :uri for those
    // with an action dictionary. That way the two links and the fields stay apart.
    for (QPDFObjectHandle annotation : pages[0].getObjectHandle().getKey("/Annots").aitems()) {
        QString key = QString::fromStdString(annotation.getKey("/Subtype").getName());
        if (annotation.hasKey("/T"))
            key += ":" + QString::fromStdString(annotation.getKey("/T").getUTF8Value());
        if (annotation.getKey("/A").isDictionary())
            key += ":uri";
        annotations.insert(key, annotation);
    }
    // QMap returns its keys sorted, hence this order.
    QCOMPARE(annotations.keys(),
        QStringList({ "/FileAttachment", "/Link", "/Link:uri", "/Popup", "/Text", "/Widget:beside" }));
    // The internal link must still point at the second page's object.
    QVERIFY(annotations["/Link"].getKey("/Dest").getArrayItem(0).isSameObjectAs(pages[1].getObjectHandle()));
    QCOMPARE(annotations["/Link:uri"].getKey("/Border").unparse(), std::string("[ 0 0 2 ]"));
    QVERIFY(annotations["/Text"].getKey("/Popup").isSameObjectAs(annotations["/Popup"]));
    QPDFObjectHandle fields = rootAfter.getKey("/AcroForm").getKey("/Fields");
    // Only the field beside the stamp remains in the form. The one under it was drawn into the
    // page.
    QCOMPARE(fields.getArrayNItems(), 1);
    QCOMPARE(fields.getArrayItem(0).getKey("/T").getUTF8Value(), std::string("beside"));
    // Every marked-content id the structure refers to is still in the page.
    std::string content;
    for (QPDFObjectHandle stream : pages[0].getPageContents()) {
        const auto data = stream.getStreamData(qpdf_dl_generalized);
        content.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    }
    // The marked-content id the structure tree refers to must survive in the page content.
    QVERIFY(content.find("/MCID 0") != std::string::npos);
    QCOMPARE(pages[0].getObjectHandle().getKey("/StructParents").getIntValue(), 0);
    if (options.pdfA1) {
        // The PDF/A-1 copy's stamp image, under the name /MwStamp0.
        QPDFObjectHandle image = pages[0].getAttribute("/Resources", false).getKey("/XObject").getKey("/MwStamp0");
        // PDF/A-1 allows no soft masks, so transparency must come as a stencil /Mask with
        // /ImageMask true, and /Interpolate is dropped.
        QVERIFY(image.getDict().getKey("/Mask").getDict().getKey("/ImageMask").getBoolValue());
        QVERIFY(!image.getDict().hasKey("/SMask"));
        QVERIFY(!image.getDict().hasKey("/Interpolate"));
    }

    // Where the editor showed them: the stamp on top, the field beside it.
    const auto poppler = Poppler::Document::loadFromData(copyBytes, password.toUtf8(), password.toUtf8());
    QVERIFY(poppler && !poppler->isLocked());
    const QImage rendering = std::unique_ptr<Poppler::Page>(poppler->page(0))->renderToImage(72, 72);
    // Converts a page point to a pixel of the 72 dpi rendering. This assumes the 792-point height
    // of the rich fixture's page.
    const auto pixel = [&](QPointF p) { return rendering.pixelColor(int(p.x()), int(792 - p.y())); };
    // 50 points right of the stamp's centre falls in its opaque red half.
    QCOMPARE(pixel(test::rich::stamp.center() + QPointF(50, 0)), QColor(Qt::red));
    QCOMPARE(pixel(test::rich::fieldBeside.center()), QColor(Qt::blue));
    // The field under the stamp shows through its transparent half.
    QCOMPARE(pixel(test::rich::fieldUnder.topLeft() + QPointF(2, 2)), QColor(Qt::blue));
}

// With nothing to stamp, the copy is the source, byte for byte: no field
// loses its form, no revision is added.
void TestPdfExporter::saveWithoutStampsIsTheSource()
{
    // The rich fixture with default options.
    const QString source = test::writeRichPdf(m_dir->path());
    const auto document = test::openPdf(source);
    QVERIFY(document);
    const QString target = m_dir->filePath("unchanged.pdf");
    // An empty map: nothing is stamped.
    const auto saved = PDFExporter::save(*document, {}, target);
    QVERIFY(saved.ok());
    // No notice when nothing was changed.
    QVERIFY(saved.value().notice().isEmpty());
    QFile copy(target), original(source);
    QVERIFY(copy.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
    // Byte-for-byte equality, so not even an unchanged revision may be appended.
    QCOMPARE(copy.readAll(), original.readAll());
}

void TestPdfExporter::writtenCopyIsChecked_data()
{
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<qint64>("expectedPages");
    QTest::addColumn<QString>("problem"); // empty: passes
    // An unstamped two-page PDF built directly from raw objects.
    const QByteArray two = test::rawPdf({ {}, {} });
    QTest::newRow("as expected") << two << qint64(2) << QString();
    // The reason text must match exactly, wording included.
    QTest::newRow("a page short") << two << qint64(3) << "sie hat 2 statt 3 Seiten.";
    QTest::newRow("no pages, as expected") << test::rawPdf({}) << qint64(0) << QString();
    const QString unreadable = QStringLiteral("sie lässt sich nicht als PDF öffnen.");
    // The first half of a valid file.
    QTest::newRow("cut short") << two.left(two.size() / 2) << qint64(2) << unreadable;
    QTest::newRow("empty") << QByteArray() << qint64(0) << unreadable;
    QTest::newRow("not a PDF") << QByteArray("hello") << qint64(0) << unreadable;
    // The hostile trailer fixture is expected to count as unreadable here.
    QTest::newRow("trailer without Size, direct Root")
        << test::hostilePdf(HostileCase::trailerIncomplete).bytes << qint64(1) << unreadable;
}

void TestPdfExporter::writtenCopyIsChecked()
{
    QFETCH(QByteArray, written);
    QFETCH(qint64, expectedPages);
    QFETCH(QString, problem);
    // QSaveFile, so cancelWriting() at the end discards the file instead of committing it.
    QSaveFile file(m_dir->filePath("checked.pdf"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(written), written.size());
    // Flushed so the bytes are in the temporary file before the check reads them.
    QVERIFY(file.flush());
    const Result<void> checked = checkWrittenPdf(file, expectedPages);
    // A row that expects success gives an empty reason. Otherwise the reason must match the row's
    // text exactly.
    QCOMPARE(checked ? QString() : checked.error().reason(), problem);
    // Any failure must be of kind copyFailedCheck.
    QVERIFY(checked || checked.error().kind() == ErrorKind::copyFailedCheck);
    file.cancelWriting();
}

// Most stamped pages are read back from the bytes the cross-reference data
// points at rather than through qpdf: that reading must catch a page that
// is not the new one, and must not fail a page it cannot read.
void TestPdfExporter::stampedPagesAreCheckedWhereTheyWereWritten_data()
{
    QTest::addColumn<int>("pages");
    // Few new page dictionaries are written as objects of their own, many
    // go into object streams; the quick reading knows both.
    QTest::newRow("objects of their own") << 6;
    QTest::newRow("object streams") << 24;
}

void TestPdfExporter::stampedPagesAreCheckedWhereTheyWereWritten()
{
    QFETCH(int, pages);
    // Blank pages, as many as the row says.
    const QString source = test::writeFixturePdf(m_dir->path(), QList<FixturePage>(pages));
    const auto document = test::openPdf(source);
    QVERIFY(document);
    QImage red(4, 4, QImage::Format_ARGB32);
    red.fill(Qt::red);
    PdfStampJob job;
    // One image shared by every placement.
    job.images = { encodeImage(red) };
    // Two places, so the copy has two drawing streams.
    for (qint64 page = 0; page < pages; ++page) {
        // Page 2 stays unstamped, so a check must tell it from the stamped ones.
        if (page == 2)
            continue;
        PdfImageDrawing drawing;
        // y alternates between 100 and 200 with the page's parity. For example, page 3 is drawn at
        // 100,200 and page 4 at 100,100.
        drawing.matrix = QTransform(50, 0, 0, 50, 100, 100 + 100 * (page % 2));
        job.drawingsByPage[page] = { drawing };
    }
    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    const auto written = writeStampedPdf(*document, job, buffer);
    QVERIFY(written);
    const QByteArray copy = buffer.data();
    const WrittenPdfExpectations expected = written.value().expected;
    // One entry per stamped page: every page except page 2.
    QCOMPARE(expected.stampedPages.size(), pages - 1);
    const auto check = [](const QByteArray& bytes, const WrittenPdfExpectations& expectations) {
        const Result<void> checked = checkWrittenPdf(bytes.constData(), size_t(bytes.size()), expectations);
        return checked ? QString() : checked.error().reason();
    };
    // The unaltered copy with its true expectations must pass.
    QCOMPARE(check(copy, expected), QString());

    const QString missing = QStringLiteral("ein Stempel fehlt auf einer Seite.");
    // A middle page that ends with another stream, one the copy has not
    // drawn with and the other place's.
    for (const int other : { expected.stampedPages[2].lastContent - 1, expected.stampedPages[0].lastContent }) {
        // The substituted number must differ from the real one, or the check would rightly pass.
        QVERIFY(other != expected.stampedPages[2].lastContent);
        WrittenPdfExpectations otherStream = expected;
        otherStream.stampedPages[2].lastContent = other;
        QCOMPARE(check(copy, otherStream), missing);
    }
    // A middle page the new revision does not hold: its entry still points
    // at the source's dictionary.
    QPDF pdf;
    pdf.processFile(source.toLocal8Bit().constData());
    WrittenPdfExpectations unstamped = expected;
    // A fake entry for source page 2 takes the source's page object number and borrows its
    // neighbour's lastContent. Page 2 was not rewritten in the new revision, so the check must
    // report a stamp as missing.
    unstamped.stampedPages.insert(2,
        { QPDFPageDocumentHelper(pdf).getAllPages()[2].getObjectHandle().getObjectID(),
            expected.stampedPages[1].lastContent, 0 });
    QCOMPARE(check(copy, unstamped), missing);

    // Written in a way the quick reading does not expect, but sound: qpdf
    // reads that page instead.
    const QByteArray header = QByteArray::number(expected.stampedPages[2].page) + " 0 obj";
    // The last occurrence after a newline is the copy's own rewrite of the page, not the source's.
    const qsizetype at = copy.indexOf("/Contents [", copy.lastIndexOf("\n" + header));
    if (at < 0)
        return; // compressed in an object stream
    // The match must lie in the appended part, past the source's bytes.
    QVERIFY(at > QFileInfo(source).size());
    QByteArray respelled = copy;
    // "/Contents [" and "/Contents[ " are both 11 bytes. The cross-reference offsets stay valid,
    // and the text stays sound for qpdf while changing its spelling.
    respelled.replace(at, 11, "/Contents[ ");
    QCOMPARE(check(respelled, expected), QString());
}

void TestPdfExporter::manyStampedPagesGoIntoObjectStreams_data()
{
    QTest::addColumn<bool>("xrefStream");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("pdfA1");
    QTest::addColumn<bool>("compact");
    QTest::newRow("table") << false << QString() << false << true;
    QTest::newRow("cross-reference stream") << true << QString() << false << true;
    // Objects in object streams are encrypted as one; the writer keeps
    // the source's form rather than handle that.
    QTest::newRow("encrypted") << false << QStringLiteral("geheim") << false << false;
    // PDF/A-1 allows neither object streams nor version 1.5.
    QTest::newRow("PDF/A-1") << false << QString() << true << false;
}

void TestPdfExporter::manyStampedPagesGoIntoObjectStreams()
{
    QFETCH(bool, xrefStream);
    QFETCH(QString, password);
    QFETCH(bool, pdfA1);
    QFETCH(bool, compact);
    // Thirty pages, enough for the object-stream rows to pay off.
    constexpr int pages = 30;
    QString source = test::writeFixturePdf(m_dir->path(), QList<FixturePage>(pages, FixturePage { .text = "Text" }),
        { .userPassword = password, .xrefStream = xrefStream });
    // For the PDF/A-1 row the fixture gets an XMP metadata stream declaring part 1. It is then
    // rewritten to pdfa.pdf, which becomes the source.
    if (pdfA1) {
        QPDF marked;
        marked.processFile(source.toLocal8Bit().constData());
        QPDFObjectHandle metadata = marked.newStream("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf="
                                                     "\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                                                     "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"><pdfaid:part>1"
                                                     "</pdfaid:part></rdf:Description></rdf:RDF></x:xmpmeta>");
        metadata.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
        metadata.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
        marked.getRoot().replaceKey("/Metadata", metadata);
        source = m_dir->filePath("pdfa.pdf");
        // qpdf keeps the name's pointer until the write.
        const QByteArray target = source.toLocal8Bit();
        QPDFWriter writer(marked, target.constData());
        writer.write();
    }
    const auto opened = PdfDocument::open(source, password);
    QVERIFY(opened);
    const auto& document = opened.value();
    const QRectF rect(100, 500, 200, 100);
    StampPageMap map;
    for (qint64 page = 0; page < pages; ++page)
        if (page != 7)
            insertStamp(map, StampItem(page, rect, 2.0, test::makePng(20, 10, false, 0xff0000)));
    const QString target = m_dir->filePath("copy.pdf");
    const auto saved = PDFExporter::save(*document, map, target);
    QVERIFY2(saved.ok(), qPrintable(saved ? QString() : saved.error().description()));

    const QByteArray sourceBytes = test::readFileBytes(source), copyBytes = test::readFileBytes(target);
    // The save appends to the source, so the source's bytes come first.
    QVERIFY(copyBytes.startsWith(sourceBytes));
    QByteArray checkOutput;
    QVERIFY2(passesQpdfCheck(target, password, checkOutput), checkOutput.constData());

    QPDF before, after;
    for (auto [pdf, bytes] : { std::pair { &before, &sourceBytes }, std::pair { &after, &copyBytes } })
        pdf->processMemoryFile("file", bytes->constData(), size_t(bytes->size()), password.toUtf8().constData());
    const std::vector<QPDFPageObjectHelper> oldPages = QPDFPageDocumentHelper(before).getAllPages();
    const std::vector<QPDFPageObjectHelper> newPages = QPDFPageDocumentHelper(after).getAllPages();
    QCOMPARE(int(newPages.size()), pages);
    // The copy's cross-reference entries, used to see where each page dictionary was written.
    const std::map<QPDFObjGen, QPDFXRefEntry> entries = after.getXRefTable();
    for (int page = 0; page < pages; ++page) {
        QPDFObjectHandle oldPage = oldPages[size_t(page)].getObjectHandle();
        QPDFObjectHandle newPage = newPages[size_t(page)].getObjectHandle();
        // Stamped pages keep their object numbers. The new revision replaces them rather than
        // adding new pages.
        QCOMPARE(newPage.getObjGen(), oldPage.getObjGen());
        if (page == 7) {
            // The unstamped page resolves to exactly the same text as before.
            QCOMPARE(newPage.unparseResolved(), oldPage.unparseResolved());
            continue;
        }
        // The source's content in place, wrapped and followed by the stamp.
        QPDFObjectHandle contents = newPage.getKey("/Contents");
        // Three content entries: the wrap's q, the source's stream at the same object, and the
        // stamp stream.
        QVERIFY(contents.isArray() && contents.getArrayNItems() == 3);
        QCOMPARE(contents.getArrayItem(1).getObjGen(), oldPage.getKey("/Contents").getObjGen());
        QVERIFY(contents.getArrayItem(2).isStream());
        // Cross-reference type 2 means the object sits inside an object stream, type 1 that it was
        // written on its own.
        QCOMPARE(entries.at(newPage.getObjGen()).getType(), compact ? 2 : 1);
    }
    const auto version = [](QPDF& pdf) {
        QPDFObjectHandle stated = pdf.getRoot().getKey("/Version");
        // The effective version is the higher of the header's and the catalog's /Version.
        // substr(1) drops the name's slash. Plain string comparison orders versions such as "1.4"
        // and "1.5" correctly.
        return std::max(pdf.getPDFVersion(), stated.isName() ? stated.getName().substr(1) : std::string());
    };
    // Object streams need at least 1.5. Otherwise the version must not fall below the source's.
    QVERIFY2(version(after) >= (compact ? "1.5" : version(before)), version(after).c_str());
    // The catalog changes in its version alone.
    QPDFObjectHandle root = after.getRoot().shallowCopy();
    root.removeKey("/Version");
    QPDFObjectHandle oldRoot = before.getRoot().shallowCopy();
    oldRoot.removeKey("/Version");
    QCOMPARE(root.unparseResolved(), oldRoot.unparseResolved());
    // An object stream costs a few dozen bytes per page instead of two
    // hundred.
    const qsizetype perPage = (copyBytes.size() - sourceBytes.size()) / (pages - 1);
    QVERIFY2(compact ? perPage < 100 : perPage > 150, qPrintable(QString::number(perPage)));

    // Rendering is skipped for the encrypted row.
    if (!password.isEmpty())
        return;
    // Page 20, one of the stamped pages, checked through its rendering.
    const PageGeometry geometry = document->page(20)->geometry;
    QList<std::pair<const char*, QImage>> renderings { { "poppler", test::renderWithPoppler(target, 20) } };
    const bool haveMutool = !QStandardPaths::findExecutable(QStringLiteral("mutool")).isEmpty();
    if (haveMutool)
        renderings.append({ "mutool", test::renderWithMutool(target, 20) });
    for (const auto& [viewer, rendering] : renderings)
        QVERIFY2(test::colourInRendering(rendering, geometry, rect, 0.5, 0.5) == QColor(Qt::red), viewer);
}

void TestPdfExporter::stampedPagesKeepTheirResources_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("tree");
    // The shared start of a page dictionary: media box 300 by 300, content in object 4.
    const QByteArray start = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R ";
    // A tree holding only page 3, with nothing to inherit.
    const QByteArray tree = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    // Plain pages are written from the file's text, the others through
    // qpdf's objects; both keep what the page had.
    QTest::newRow("own resources") << QByteArray(
        start + "/Resources << /XObject << /Im1 5 0 R >> /ProcSet [/PDF] >> >>")
                                   << tree;
    // The resources are object 6, whose /XObject is object 7. Object 7 already holds /MwStamp0, so
    // the stamp needs another name. /Annots is the empty array, object 8.
    QTest::newRow("referred resources, stamp name taken, no annotations")
        << QByteArray(start + "/Resources 6 0 R /Annots 8 0 R >>") << tree;
    // Object 9 fills the green square itself, and the page has no /XObject dictionary yet.
    QTest::newRow("no images yet") << QByteArray("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 9 0 R "
                                                 "/Resources << /ProcSet [/PDF] >> >>")
                                   << tree;
    // The page has no /Resources. It inherits object 6 from the Pages node.
    QTest::newRow("inherited resources") << QByteArray(start + ">>")
                                         << QByteArray("<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources 6 0 R >>");
    // A string value inside the resources must survive the rewrite.
    QTest::newRow("resources with a string")
        << QByteArray(start + "/Resources << /XObject << /Im1 5 0 R >> /Note (kept) >> >>") << tree;
}

void TestPdfExporter::stampedPagesKeepTheirResources()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, tree);
    // The page's own content draws a green image at 10,10 40 × 40.
    const QByteArray bytes = test::pdfFromObjects(
        { "<< /Type /Catalog /Pages 2 0 R >>", tree, page, test::streamObject("q 40 0 0 40 10 10 cm /Im1 Do Q"),
            test::streamObject(QByteArray("\x00\xff\x00", 3),
                "/Type /XObject /Subtype /Image /Width 1 /Height 1 "
                "/ColorSpace /DeviceRGB /BitsPerComponent 8"),
            "<< /XObject 7 0 R /ProcSet [/PDF /ImageC] >>", "<< /Im1 5 0 R /MwStamp0 5 0 R >>", "[ ]",
            test::streamObject("0 1 0 rg 10 10 40 40 re f") },
        "<< /Size 10 /Root 1 0 R >>");
    const auto document = test::openPdfData(bytes, QStringLiteral("page.pdf"));
    QVERIFY(document);
    const QRectF rect(150, 150, 100, 50);
    StampPageMap map;
    insertStamp(map, StampItem(0, rect, 2.0, test::makePng(20, 10, false, 0xff0000)));
    const QString target = m_dir->filePath("copy.pdf");
    const auto saved = PDFExporter::save(*document, map, target);
    QVERIFY2(saved.ok(), qPrintable(saved ? QString() : saved.error().description()));

    const QByteArray copy = test::readFileBytes(target);
    QPDF before, after;
    before.processMemoryFile("source", bytes.constData(), size_t(bytes.size()));
    after.processMemoryFile("copy", copy.constData(), size_t(copy.size()));
    QPDFPageObjectHelper oldPage = QPDFPageDocumentHelper(before).getAllPages().at(0);
    QPDFPageObjectHelper newPage = QPDFPageDocumentHelper(after).getAllPages().at(0);
    // Every other key of the page and of its resources as it was.
    for (auto [key, value] : oldPage.getObjectHandle().getDictAsMap())
        if (key != "/Contents" && key != "/Resources")
            QCOMPARE(newPage.getObjectHandle().getKey(key).unparseResolved(), value.unparseResolved());
    QPDFObjectHandle oldResources = oldPage.getAttribute("/Resources", false);
    QPDFObjectHandle newResources = newPage.getAttribute("/Resources", false);
    // Every resource category other than /XObject is unchanged.
    for (auto [key, value] : oldResources.getDictAsMap())
        if (key != "/XObject")
            QCOMPARE(newResources.getKey(key).unparseResolved(), value.unparseResolved());
    QPDFObjectHandle oldImages = oldResources.getKey("/XObject");
    QPDFObjectHandle newImages = newResources.getKey("/XObject");
    std::set<std::string> added = newImages.getKeys();
    // Every name the page already had still refers to the same object. Nothing, including a taken
    // /MwStamp0, may be overwritten.
    for (const auto& [key, value] :
        oldImages.isDictionary() ? oldImages.getDictAsMap() : std::map<std::string, QPDFObjectHandle>()) {
        QCOMPARE(newImages.getKey(key).getObjGen(), value.getObjGen());
        added.erase(key);
    }
    // Exactly one new name is added, and it refers to an image stream.
    QCOMPARE(int(added.size()), 1);
    QVERIFY(newImages.getKey(*added.begin()).isStream());
    QVERIFY(newImages.getKey(*added.begin()).getDict().getKey("/Subtype").isNameAndEquals("/Image"));

    // Drawn: the page's own green square and the red stamp above it.
    const PageGeometry geometry = document->page(0)->geometry;
    const QImage rendering = test::renderWithPoppler(target, 0);
    QCOMPARE(test::colourInRendering(rendering, geometry, QRectF(10, 10, 40, 40), 0.5, 0.5), QColor(Qt::green));
    QCOMPARE(test::colourInRendering(rendering, geometry, rect, 0.5, 0.5), QColor(Qt::red));
}

void TestPdfExporter::shortWriteGivesTheSystemReason()
{
    // Qt would only say "Unknown error" here.
    QList<FixturePage> pages(10, FixturePage { .text = "Filling the disk" });
    const auto document = test::openPdf(test::writeFixturePdf(m_dir->path(), pages));
    QVERIFY(document);
    // 3000 bytes of room, less than the ten-page copy needs.
    ShortWritingDevice device(3000);
    const auto written = writeStampedPdf(*document, {}, device);
    QVERIFY(!written);
    // The message comes from ENOSPC left in errno, through qt_error_string.
    QCOMPARE(written.error(), Error(ErrorKind::couldNotWriteFile, qt_error_string(ENOSPC)));
}

// A file size limit fails writes the way a full disk does: part of a write
// goes through, the next one fails. The target keeps its old bytes, no
// temporary file stays, and the reason is the system's.
void TestPdfExporter::fullDiskLeavesTargetAlone()
{
    QList<FixturePage> pages(30, FixturePage { .text = "Filling the disk" });
    const auto document = test::openPdf(test::writeFixturePdf(m_dir->path(), pages));
    QVERIFY(document);
    const QString target = m_dir->filePath("target.pdf");
    {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The target's previous contents, which must survive the failed save.
        old.write("old bytes");
    }
    StampPageMap map;
    for (qint64 i = 0; i < 30; ++i)
        insertStamp(map, StampItem(i, { 10, 10, 100, 100 }, 1, test::makePng(200, 200, false, qint64(i) * 0x010203)));

    // Holds the result outside the block that sets the limit.
    std::optional<Result<PDFExporter::ExportReport>> outcome;
    {
        // The limit lasts only for this block, so the reads and listings afterwards are not
        // limited.
        test::FileSizeLimit limit(20000);
        QVERIFY(limit.active());
        outcome = PDFExporter::save(*document, map, target);
    }
    const Result<PDFExporter::ExportReport>& saved = *outcome;

    QVERIFY(!saved);
    // The system's reason for exceeding the file size limit, taken from EFBIG.
    QCOMPARE(saved.error(), Error(ErrorKind::couldNotWriteFile, qt_error_string(EFBIG)));
    QFile old(target);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old bytes"));
    // Hidden files are counted too: only the source and the old target may remain.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // source and target
}

// A stamp drawn in pieces is faded or multiplied as one picture: where two
// pieces overlap (a character over the frame's fill) it is no darker than
// where one piece is, as in the whole picture it stands for.
void TestPdfExporter::piecesInkAsOne_data()
{
    QTest::addColumn<double>("opacity");
    QTest::addColumn<bool>("multiply");
    QTest::addColumn<bool>("asAnnotations");
    QTest::newRow("opaque") << 1.0 << false << false;
    QTest::newRow("faded") << 0.5 << false << false;
    QTest::newRow("faded, multiplied") << 0.6 << true << false;
    QTest::newRow("faded annotation") << 0.5 << false << true;
}

void TestPdfExporter::piecesInkAsOne()
{
    QFETCH(double, opacity);
    QFETCH(bool, multiply);
    QFETCH(bool, asAnnotations);
    // A 200 by 100 page.
    const QString source = test::writeFixturePdf(m_dir->path(), { { .mediaBox = QRectF(0, 0, 200, 100) } });
    const auto document = test::openPdf(source);
    QVERIFY(document);
    // A 20 × 10 pixel picture on 120 × 60 points: a pixel is 6 points.
    StampItem item(0, QRectF(20, 20, 120, 60), 2, {});
    item.look.opacity = opacity;
    item.look.blend = multiply ? StampBlend::Multiply : StampBlend::Normal;
    StampPieces pieces;
    pieces.images
        = std::make_shared<const QList<QByteArray>>(QList<QByteArray> { test::makePng(10, 10, false, 0xc02020) });
    pieces.canvas = QSizeF(20, 10);
    // Canvas x 0 to 12 and 8 to 20 overlap at 8 to 12. At 6 points a pixel from x 20, the pieces
    // cover 20 to 92 and 68 to 140 points, overlapping at 68 to 92.
    pieces.pieces = { { 0, QRectF(0, 0, 12, 10) }, { 0, QRectF(8, 0, 12, 10) } };
    item.pieces = pieces;
    const QString target = m_dir->filePath(QStringLiteral("pieces.pdf"));
    // The map is built in place: page 0 gets this one item.
    QVERIFY(PDFExporter::save(*document, { { 0, { item } } }, target, { .asAnnotations = asAnnotations }).ok());

    const auto poppler = renderable(target);
    QVERIFY(poppler);
    const QImage page = std::unique_ptr<Poppler::Page>(poppler->page(0))->renderToImage(72, 72);
    const QColor one = page.pixelColor(44, 50); // x 20 … 68 points: one piece
    const QColor both = page.pixelColor(80, 50); // x 68 … 92 points: both pieces
    const QString figures = one.name() + QLatin1Char(' ') + both.name();
    // Over a white page, a faded channel is 255 − opacity × (255 − value). At 0.5 green is 255 −
    // 0.5 × 223 ≈ 144, and red is 0xc0 + 0.5 × 63 ≈ 224. Multiplying over white gives the same.
    const int green = qRound(255 - opacity * (255 - 0x20));
    QVERIFY2(qAbs(one.green() - green) <= 8 && qAbs(one.red() - 0xc0 - qRound((1 - opacity) * (255 - 0xc0))) <= 8,
        qPrintable(figures));
    // Where both pieces lie the colour must stay within 4 of the single-piece colour: no darker
    // for the double coverage.
    QVERIFY2(qAbs(both.red() - one.red()) <= 4 && qAbs(both.green() - one.green()) <= 4, qPrintable(figures));
}

MARKWELL_TEST_MAIN(TestPdfExporter, QGuiApplication)
#include "tst_pdfexporter.moc"
