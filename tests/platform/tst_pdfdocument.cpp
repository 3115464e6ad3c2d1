// SPDX-License-Identifier: GPL-3.0-or-later
// Opening PDFs and reading their page geometry.
#include "common/HostilePdf.h"
#include "common/PdfFixtures.h"
#include "common/TestEnvironment.h"
#include "platform/PdfDocument.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace markwell;
using markwell::test::FixtureOptions;
using markwell::test::FixturePage;

class TestPdfDocument : public QObject {
    Q_OBJECT

private slots:
    void geometry_data();
    void geometry();
    void pagesByIndex();
    void refusesWhatIsNotAReadableDocument_data();
    void refusesWhatIsNotAReadableDocument();
    void opensOwnerPasswordOnlyFile();
    void emptyPageTreeIsADocumentWithoutPages();
    void repairsFileWithBrokenCrossReference();
    void keepsItsBytesWhenTheSourceIsOverwritten();
    void pageListedTwiceIsOnePageForEveryone();
    void openedForViewingIsTheSameDocument_data();
    void openedForViewingIsTheSameDocument();

private:
    // Every fixture file goes in this one directory, which exists as long as the test object, so
    // each case needs its own file name.
    QTemporaryDir m_dir;
};

void TestPdfDocument::geometry_data()
{
    QTest::addColumn<FixturePage>("fixture");
    QTest::addColumn<QRectF>("mediaBox");
    QTest::addColumn<QRectF>("cropBox");
    QTest::addColumn<int>("rotation");

    const QRectF letter(0, 0, 612, 792);
    QTest::newRow("letter") << FixturePage { .mediaBox = letter } << letter << letter << 0;
    const QRectF offset(100, -50, 300, 400);
    QTest::newRow("media box off origin") << FixturePage { .mediaBox = offset } << offset << offset << 0;
    // Corners given in reverse are normalised, so (612, 792, -612, -792) reads back as the
    // ordinary letter box.
    QTest::newRow("reversed corners") << FixturePage { .mediaBox = QRectF(612, 792, -612, -792) } << letter << letter
                                      << 0;
    QTest::newRow("smaller crop box") << FixturePage { .mediaBox = letter, .cropBox = QRectF(50, 60, 400, 500) }
                                      << letter << QRectF(50, 60, 400, 500) << 0;
    // The crop box is intersected with the media box: the media box spans x 100..400 and y
    // -50..350, the crop box x 0..200 and y 0..200, so the result spans x 100..200 and y 0..200,
    // which is (100, 0, 100, 200).
    QTest::newRow("crop box clipped to media box")
        << FixturePage { .mediaBox = offset, .cropBox = QRectF(0, 0, 200, 200) } << offset << QRectF(100, 0, 100, 200)
        << 0;
    // A crop box that does not overlap the media box at all falls back to the whole media box.
    QTest::newRow("crop box outside media box")
        << FixturePage { .mediaBox = letter, .cropBox = QRectF(1000, 1000, 50, 50) } << letter << letter << 0;
    for (const int rotate : { 90, 180, 270 })
        QTest::addRow("rotate %d", rotate) << FixturePage { .rotate = rotate } << letter << letter << rotate;
    // Rotation is normalised as normalizedRotation does it: -90 becomes 270, 450 becomes 90, and
    // 45, not a multiple of 90, becomes 0.
    QTest::newRow("rotate -90") << FixturePage { .rotate = -90 } << letter << letter << 270;
    QTest::newRow("rotate 450") << FixturePage { .rotate = 450 } << letter << letter << 90;
    QTest::newRow("rotate 45") << FixturePage { .rotate = 45 } << letter << letter << 0;

    const FixturePage inherited {
        .mediaBox = offset, .cropBox = QRectF(150, 0, 100, 100), .rotate = 270, .inherited = true
    };
    // The page must report the boxes and rotation that the `inherited` fixture option supplies,
    // just as it would if they were set on the page itself.
    QTest::newRow("inherited from parent node") << inherited << offset << QRectF(150, 0, 100, 100) << 270;
}

void TestPdfDocument::geometry()
{
    QFETCH(FixturePage, fixture);
    QFETCH(QRectF, mediaBox);
    QFETCH(QRectF, cropBox);
    QFETCH(int, rotation);

    // A plain page first, so the case's page is not the only one.
    const QString path = test::writeFixturePdf(m_dir.path(), { FixturePage {}, fixture },
        { .fileName = QString::fromLatin1(QTest::currentDataTag()) + ".pdf" });
    const auto document = test::openPdf(path);
    QVERIFY(document);
    QCOMPARE(document->pageCount(), 2);
    const auto page = document->page(1);
    QVERIFY(page);
    QCOMPARE(page->index, 1);
    // The media box is read through mediaBox(), while the crop box and rotation come from the
    // page's geometry, the same PageGeometry the conversion code works on.
    QCOMPARE(page->mediaBox(), mediaBox);
    QCOMPARE(page->geometry.cropBox, cropBox);
    QCOMPARE(page->geometry.rotation, rotation);
}

void TestPdfDocument::pagesByIndex()
{
    const QString path = test::writeFixturePdf(m_dir.path(),
        { FixturePage { .mediaBox = QRectF(0, 0, 100, 100) }, FixturePage { .mediaBox = QRectF(0, 0, 200, 200) },
            FixturePage { .mediaBox = QRectF(0, 0, 300, 300) } });
    const auto document = test::openPdf(path);
    QVERIFY(document);
    QCOMPARE(document->filePath(), path);
    QCOMPARE(document->pageCount(), 3);
    for (qint64 i = 0; i < 3; ++i) {
        const auto page = document->page(i);
        QVERIFY(page);
        // indexForPage() has to map each page back to the index it was fetched by.
        QCOMPARE(document->indexForPage(*page), i);
        QCOMPARE(page->mediaBox().width(), 100.0 * (i + 1));
    }
    // Indices below zero and at pageCount() both give an empty result rather than failing.
    QVERIFY(!document->page(-1));
    QVERIFY(!document->page(3));
}

void TestPdfDocument::refusesWhatIsNotAReadableDocument_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<ErrorKind>("kind");
    QTest::addColumn<QString>("description");

    // Failures to open or write are not checked here; the path is returned either way and the
    // cases rely on what open() then reports.
    const auto write = [this](const char* name, const QByteArray& bytes) {
        QFile file(m_dir.filePath(QString::fromLatin1(name)));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    };
    const QString notAPdf = QStringLiteral("Die Datei ist keine PDF-Datei.");
    const QString damaged = QStringLiteral("Die Datei ist beschädigt.");
    // For a missing file the description ends with the system's error text in parentheses.
    QTest::newRow("missing file") << m_dir.filePath("missing.pdf") << ErrorKind::pdfUnreadable
                                  << QStringLiteral("Die Datei lässt sich nicht lesen (No such file or directory).");
    // An empty expected description means only the common prefix is checked, since the system's
    // wording for a folder is not fixed.
    QTest::newRow("folder") << m_dir.path() << ErrorKind::pdfUnreadable << QString();
    QTest::newRow("not a pdf") << test::writeNotAPdf(m_dir.path()) << ErrorKind::pdfNotPdf << notAPdf;
    // An empty file counts as not a PDF, while the same file with just a header counts as damaged.
    QTest::newRow("empty file") << write("empty.pdf", {}) << ErrorKind::pdfNotPdf << notAPdf;
    QTest::newRow("header, then nothing") << write("header.pdf", "%PDF-1.7\n") << ErrorKind::pdfDamaged << damaged;
    // A catalog without a /Pages entry is refused as damaged rather than opened as a document with
    // no pages.
    QTest::newRow("no page tree") << write(
        "no-tree.pdf", "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n")
                                  << ErrorKind::pdfDamaged << damaged;
    // A user password blocks opening and is reported as encrypted; a file with only an owner
    // password opens, as opensOwnerPasswordOnlyFile shows.
    QTest::newRow("user password") << test::writeFixturePdf(m_dir.path(), { FixturePage { .text = "secret" } },
        { .fileName = "locked.pdf", .userPassword = "user", .ownerPassword = "owner" })
                                   << ErrorKind::pdfEncrypted
                                   << QStringLiteral("Die Datei ist mit einem Kennwort geschützt.");
}

void TestPdfDocument::refusesWhatIsNotAReadableDocument()
{
    QFETCH(QString, path);
    QFETCH(ErrorKind, kind);
    QFETCH(QString, description);
    // Both entry points must refuse each file with the same kind and text.
    for (const auto& open : { &PdfDocument::open, &PdfDocument::openForViewing }) {
        const auto opened = open(path, {});
        QVERIFY(!opened);
        QCOMPARE(opened.error().kind(), kind);
        // The system's own words vary with the file system; the kind's text leads.
        if (description.isEmpty())
            QVERIFY(opened.error().description().startsWith(QStringLiteral("Die Datei lässt sich nicht lesen (")));
        else
            QCOMPARE(opened.error().description(), description);
    }
}

void TestPdfDocument::opensOwnerPasswordOnlyFile()
{
    const QString path = test::writeFixturePdf(
        m_dir.path(), { FixturePage {}, FixturePage {} }, { .fileName = "restricted.pdf", .ownerPassword = "owner" });
    const auto document = test::openPdf(path);
    QVERIFY(document);
    QCOMPARE(document->pageCount(), 2);
}

void TestPdfDocument::emptyPageTreeIsADocumentWithoutPages()
{
    // A valid file with an empty page tree opens as a document of zero pages, so page(0) is
    // already out of range.
    const auto document = test::openPdf(test::writeFixturePdf(m_dir.path(), {}, { .fileName = "no-pages.pdf" }));
    QVERIFY(document);
    QCOMPARE(document->pageCount(), 0);
    QVERIFY(!document->page(0));
}

void TestPdfDocument::repairsFileWithBrokenCrossReference()
{
    const QString path = test::writeFixturePdf(
        m_dir.path(), { FixturePage {}, FixturePage { .rotate = 90 } }, { .fileName = "damaged.pdf" });
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    // Cut the file just before its cross-reference table.
    const qsizetype xref = bytes.lastIndexOf("xref");
    QVERIFY(xref > 0);
    bytes.truncate(xref);
    const auto document = test::openPdfData(bytes, path);
    QVERIFY(document);
    QCOMPARE(document->pageCount(), 2);
    // The second page's rotation of 90 survives the repair, so the pages are read back from their
    // objects and not just counted.
    QCOMPARE(document->page(1)->geometry.rotation, 90);
}

void TestPdfDocument::keepsItsBytesWhenTheSourceIsOverwritten()
{
    const QString path
        = test::writeFixturePdf(m_dir.path(), { FixturePage {}, FixturePage {} }, { .fileName = "overwritten.pdf" });
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray original = file.readAll();
    file.close();

    const auto document = test::openPdf(path);
    QVERIFY(document);
    // data() holds a copy of the bytes read at open time: overwriting the file with a one-page PDF
    // changes neither those bytes nor the page count.
    QCOMPARE(document->data(), original);
    test::writeFixturePdf(m_dir.path(), { FixturePage {} }, { .fileName = "overwritten.pdf" });
    QCOMPARE(document->data(), original);
    QCOMPARE(document->pageCount(), 2);
    QVERIFY(document->page(1));
}

void TestPdfDocument::openedForViewingIsTheSameDocument_data()
{
    QTest::addColumn<QString>("path");
    // When `quick` is false, openForViewing must already be prepared when it returns.
    QTest::addColumn<bool>("quick"); // the first page is there before the rest is prepared
    const FixturePage inherited { .mediaBox = QRectF(0, 0, 300, 400), .rotate = 90, .inherited = true };
    QTest::newRow("pages of every kind") << test::writeFixturePdf(m_dir.path(),
        { FixturePage { .mediaBox = QRectF(10, 20, 200, 300), .cropBox = QRectF(20, 30, 100, 100), .rotate = 270 },
            FixturePage {}, inherited },
        { .fileName = "kinds.pdf" }) << true;
    QTest::newRow("inherited boxes first")
        << test::writeFixturePdf(m_dir.path(), { inherited, FixturePage {} }, { .fileName = "inherited.pdf" }) << true;
    QTest::newRow("owner password only") << test::writeFixturePdf(
        m_dir.path(), { FixturePage {}, FixturePage {} }, { .fileName = "owner.pdf", .ownerPassword = "owner" })
                                         << true;
    QTest::newRow("no pages") << test::writeFixturePdf(m_dir.path(), {}, { .fileName = "none.pdf" }) << false;

    // Repaired by qpdf: opened as open() does, in one go.
    const QString damaged = test::writeFixturePdf(
        m_dir.path(), { FixturePage {}, FixturePage { .rotate = 90 } }, { .fileName = "cut.pdf" });
    QFile file(damaged);
    // The same cut as in repairsFileWithBrokenCrossReference: the file is shortened to the offset
    // of its last "xref".
    file.open(QIODevice::ReadWrite);
    const QByteArray bytes = file.readAll();
    file.resize(bytes.lastIndexOf("xref"));
    file.close();
    QTest::newRow("repaired") << damaged << false;

    // Read as it is, then mended while prepared.
    const QString twice = m_dir.filePath("twice.pdf");
    QFile twiceFile(twice);
    QVERIFY(twiceFile.open(QIODevice::WriteOnly));
    // The /Kids array names object 3 twice and /Count is 2, so one page object stands for two
    // pages.
    twiceFile.write(
        test::pdfFromObjects({ "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>",
                                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R >>",
                                 test::streamObject(test::hostileMark) },
            "<< /Size 5 /Root 1 0 R >>"));
    twiceFile.close();
    QTest::newRow("page listed twice") << twice << true;
}

void TestPdfDocument::openedForViewingIsTheSameDocument()
{
    QFETCH(QString, path);
    QFETCH(bool, quick);
    // The document from open() is the reference that everything openForViewing gives must match.
    const auto whole = PdfDocument::open(path);
    QVERIFY(whole);
    const std::shared_ptr<PdfDocument> expected = whole.value();
    const auto opened = PdfDocument::openForViewing(path);
    QVERIFY(opened);
    const std::shared_ptr<PdfDocument> document = opened.value();
    QCOMPARE(document->data(), expected->data());
    if (!quick)
        QVERIFY(document->isPrepared());
    // What the view asks first never waits, and agrees with the whole document.
    QCOMPARE(document->pageCount(), expected->pageCount());
    QCOMPARE(document->page(0), expected->page(0));

    // Any other page waits for the preparation.
    const qint64 last = expected->pageCount() - 1;
    // In the "no pages" row, last is -1, so both sides return the empty result for an out-of-range
    // index.
    QCOMPARE(document->page(last), expected->page(last));
    QVERIFY(document->isPrepared());
    QVERIFY(!document->preparationError());
    QCOMPARE(document->pageCount(), expected->pageCount());
    for (qint64 i = 0; i < expected->pageCount(); ++i)
        QCOMPARE(document->page(i), expected->page(i));
    // One past the last page must be empty once preparation is done, too.
    QVERIFY(!document->page(expected->pageCount()));
    QCOMPARE(document->wasRepaired(), expected->wasRepaired());
}

// A tree that lists one page object twice: qpdf splits it into two pages.
// The document's bytes are then qpdf's repaired rewrite, so a renderer
// given them sees the same two pages in the same order as the copy.
void TestPdfDocument::pageListedTwiceIsOnePageForEveryone()
{
    const QByteArray source
        = test::pdfFromObjects({ "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>",
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R >>",
                                   test::streamObject(test::hostileMark) },
            "<< /Size 5 /Root 1 0 R >>");
    // openData takes bytes and a name instead of a path; the bytes never touch the disk.
    const auto opened = PdfDocument::openData(source, QStringLiteral("twice.pdf"));
    QVERIFY(opened);
    const auto& document = opened.value();
    QCOMPARE(document->pageCount(), 2);
    QVERIFY(document->wasRepaired());
    // The renderer is given the same repaired bytes as data(), so both see two pages.
    QCOMPARE(document->displayData(), document->data());
    // Read again as it is now, nothing is left to mend.
    const auto again = PdfDocument::openData(document->data());
    QVERIFY(again);
    QVERIFY(!again.value()->wasRepaired());
    QCOMPARE(again.value()->pageCount(), 2);
}

MARKWELL_TEST_MAIN(TestPdfDocument, QGuiApplication)
#include "tst_pdfdocument.moc"
