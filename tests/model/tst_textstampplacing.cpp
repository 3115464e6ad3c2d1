// SPDX-License-Identifier: GPL-3.0-or-later
// Text stamps from the designer's definition to the saved copy: the library
// entry, what placing asks, copies with page fields, the number taken at
// saving, the copy as poppler renders it and the journal line.
#include "common/PdfFixtures.h"
#include "common/StampPixels.h"
#include "common/TestEnvironment.h"

#include "document/PDFExporter.h"
#include "library/NumberCounter.h"
#include "library/StampLibrary.h"
#include "library/TextStampImage.h"
#include "model/TextStampPlacing.h"
#include "platform/ImageCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <poppler/qt6/poppler-qt6.h>

#include <cmath>

using namespace markwell;
using markwell::test::differingShare;
using markwell::test::onWhite;

namespace {

// Passed as the clock to both the library and the placing, so date and time fields and the year
// the running numbers count in stay the same in every run.
const QDateTime fixedNow(QDate(2026, 3, 5), QTime(7, 4, 9), QTimeZone("Europe/Berlin"));

// Three lines split at '|', with fields in braces; the third line shows the running number, so a
// stamp made from this definition takes a number when it is saved.
TextStampDefinition incomingLook()
{
    return textstamp::fromLineText(QStringLiteral("EINGEGANGEN|{Datum} {Uhrzeit} {Kürzel}|Nr. {Nr}"));
}

// Bounding box of the pixels where `a` and `b` differ.
QRect changedBox(const QImage& a, const QImage& b)
{
    // Starts as a null rect and grows by each differing pixel, so it stays empty when the images
    // match; b is read at a's coordinates.
    QRect box;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                box |= QRect(x, y, 1, 1);
    return box;
}

// The page at `dpi`, or the part `region` (pixels at that resolution) of it.
QImage renderedPage(const QString& path, int page, double dpi = 150, const QRect& region = {})
{
    // A file that cannot be read or parsed gives a null image, which makes the comparisons after
    // it fail instead of crashing.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(file.readAll());
    if (!document)
        return {};
    // Antialiasing is turned on for every render, so the two copies compared are both drawn
    // smoothly.
    document->setRenderHint(Poppler::Document::Antialiasing);
    // With a region, poppler renders only those pixels, which keeps the 600 dpi comparisons small.
    if (region.isEmpty())
        return std::unique_ptr<Poppler::Page>(document->page(page))->renderToImage(dpi, dpi);
    return std::unique_ptr<Poppler::Page>(document->page(page))
        ->renderToImage(dpi, dpi, region.x(), region.y(), region.width(), region.height());
}

} // namespace

// init() replaces the folder, the library and the placing before each test function, so the
// counter, the journal and the entries begin empty each time.
class TestTextStampPlacing : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<StampLibrary> m_library;
    // It holds a reference to *m_library, so it is created after the library and replaced along
    // with it.
    std::unique_ptr<TextStampPlacing> m_placing;

    // The library folder in the temporary folder; the number counter and the journal files are
    // read from here too.
    QString root() const { return m_dir->filePath(QStringLiteral("Markwell")); }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        StampLibrary::Options options;
        options.clock = [] { return fixedNow; };
        options.libraryRoot = root();
        m_library = std::make_unique<StampLibrary>(options);
        m_placing = std::make_unique<TextStampPlacing>(*m_library, [] { return fixedNow; });
        // Clears the initials, so a stamp with {Kürzel} asks for them until they are set.
        m_placing->store().setInitials({});
    }

    // A designed stamp is an ordinary library entry; its definition lives in
    // its own file and the library file keeps its form.
    void createdEntry()
    {
        // Creating an entry also selects it in the library.
        const auto created = m_placing->store().create(QStringLiteral("Eingang"), incomingLook());
        QVERIFY(created.ok());
        const StampPreset& preset = created.value();
        QCOMPARE(m_library->selectedPresetID(), preset.id());
        QVERIFY(m_placing->isTextStamp(preset.id()));
        const std::optional<QImage> image = m_library->image(preset);
        QVERIFY(image && !image->isNull());

        QFile libraryFile(m_library->folder().metadataPath());
        QVERIFY(libraryFile.open(QIODevice::ReadOnly));
        // The library file is a JSON array; the entry keeps only the five keys compared below, and
        // the text definition is read separately through readTextStamps.
        const QJsonArray entries = QJsonDocument::fromJson(libraryFile.readAll()).array();
        bool found = false;
        for (const auto& value : entries) {
            const QJsonObject object = value.toObject();
            if (object.value(QStringLiteral("displayName")).toString() != QStringLiteral("Eingang"))
                continue;
            found = true;
            QCOMPARE(object.keys(),
                QStringList({ QStringLiteral("createdAt"), QStringLiteral("displayName"), QStringLiteral("fileName"),
                    QStringLiteral("id"), QStringLiteral("lastUsedAt") }));
        }
        QVERIFY(found);
        QCOMPARE(readTextStamps(root()).value().size(), 1);

        // Another start reads the definition back.
        TextStampPlacing again(*m_library);
        QCOMPARE(again.store().definition(preset.id())->lines, incomingLook().lines);

        // Edited: new look and name, same entry.
        TextStampDefinition changed = incomingLook();
        changed.frame = StampFrame::Double;
        // Updating keeps the id and changes both the entry's name and its stored definition.
        QVERIFY(m_placing->store().update(preset.id(), QStringLiteral("Post"), changed).ok());
        QCOMPARE(m_library->preset(preset.id())->displayName(), QStringLiteral("Post"));
        QCOMPARE(m_placing->store().definition(preset.id())->frame, StampFrame::Double);
    }

    // Placing asks for free fields (last values offered) and, once, the initials.
    void requests()
    {
        const QUuid id = m_placing->store()
                             .create(QStringLiteral("Kontiert"),
                                 textstamp::fromLineText(QStringLiteral("KONTIERT|{Konto} / {Kostenstelle}|{Kürzel}")))
                             .value()
                             .id();
        // Free fields are those the placing does not fill by itself, listed in order of
        // appearance; initials are asked for because init cleared them.
        std::optional<FieldRequest> request = m_placing->request(id);
        QVERIFY(request);
        QCOMPARE(request->free, QStringList({ QStringLiteral("Konto"), QStringLiteral("Kostenstelle") }));
        QVERIFY(request->askInitials);

        m_placing->store().setInitials(QStringLiteral("MK"));
        // Kostenstelle is given no value and is filled as empty, so the second line becomes "4711
        // / ".
        const auto source = m_placing->source(id, { { QStringLiteral("Konto"), QStringLiteral("4711") } }, {});
        QVERIFY(source);
        QCOMPARE(filledLines(*source, 0, 1, std::nullopt),
            QStringList({ QStringLiteral("KONTIERT"), QStringLiteral("4711 / "), QStringLiteral("MK") }));
        // Taking a source remembers the values given and, now that initials are set, no longer
        // asks for them.
        request = m_placing->request(id);
        QVERIFY(!request->askInitials);
        QCOMPARE(request->lastValues.value(QStringLiteral("Konto")), QStringLiteral("4711"));

        const QUuid plain = m_placing->store()
                                .create(QStringLiteral("Erledigt"), textstamp::fromLineText(QStringLiteral("ERLEDIGT")))
                                .value()
                                .id();
        // A stamp with no fields gives no request, so it is placed without asking anything.
        QVERIFY(!m_placing->request(plain));
    }

    // One number per saved copy, taken only at saving and only when shown;
    // copies onto other pages show their own page.
    void numbersAndPages()
    {
        const QString pdf = test::writeFixturePdf(m_dir->path(), { {}, {}, {} });
        const auto document = test::openPdf(pdf);
        QVERIFY(document);
        TextStampDefinition definition = incomingLook();
        // An added line at size 10 with page fields, so each page's copy must show its own page
        // number.
        definition.lines.append({ QStringLiteral("Seite {Seite} von {Seiten}"), 10, LineWeight::Regular });
        const QUuid id = m_placing->store().create(QStringLiteral("Eingang"), definition).value().id();
        m_placing->store().setInitials(QStringLiteral("MK"));
        const TextStampSource source = *m_placing->source(id, {}, QStringLiteral("fixture.pdf"));
        const QImage first = m_placing->image(source, 0, 3);
        const QByteArray png = *encodePng(first);
        // The size comes from the lines filled for page 0 of 3 with no number (nullopt), the same
        // state the image was drawn in.
        const QSizeF size = textStampSize(source.definition, filledLines(source, 0, 3, std::nullopt));
        StampItem placed(0, QRectF(QPointF(300, 500), size), size.width() / size.height(), png, id);
        // Registers the placement with its source, so later copies and finish can redraw it.
        m_placing->placed(placed.id(), source);

        StampItem copy(2, QRectF(QPointF(300, 500), size), placed.aspectRatio, png, id);
        std::map<qint64, std::optional<QList<StampItem>>> lists { { 2, QList<StampItem> { copy } } };
        // Maps each copy's id to the id of its original; the copy on page 2 is redrawn in place,
        // so its PNG differs but its pixel size stays.
        m_placing->copied({ { copy.id(), placed.id() } }, lists, *document);
        QVERIFY(lists[2]->first().imageData != png);
        QCOMPARE(decodeImage(lists[2]->first().imageData)->size(), first.size());

        StampPageMap map { { 0, { placed } }, { 2, *lists[2] } };
        // peek shows the next number without taking it.
        QCOMPARE(NumberCounter(root()).peek(2026), (RunningNumber { 2026, 1 }));
        // finish takes one number for the whole saved copy; pages are listed 1-based, so indices 0
        // and 2 become "1, 3".
        const auto saved = m_placing->finish(*document, map, fixedNow);
        QVERIFY(saved.ok());
        QCOMPARE(saved.value().entry.number, QStringLiteral("2026-00001"));
        QCOMPARE(saved.value().entry.pages, QStringLiteral("1, 3"));
        QCOMPARE(saved.value().entry.stampName, QStringLiteral("Eingang"));
        QCOMPARE(saved.value().entry.initials, QStringLiteral("MK"));
        QVERIFY(saved.value().journaled);
        // A second save takes the next number.
        QCOMPARE(m_placing->finish(*document, map, fixedNow).value().entry.number, QStringLiteral("2026-00002"));

        // No number shown, none taken.
        const QUuid plain = m_placing->store()
                                .create(QStringLiteral("Geprüft"), textstamp::fromLineText(QStringLiteral("GEPRÜFT")))
                                .value()
                                .id();
        StampItem other(0, QRectF(0, 0, 100, 30), 100.0 / 30, png, plain);
        m_placing->placed(other.id(), *m_placing->source(plain, {}, {}));
        const auto unnumbered = m_placing->finish(*document, { { 0, { other } } }, fixedNow);
        QVERIFY(unnumbered.value().entry.number.isEmpty());
        QVERIFY(!unnumbered.value().journaled);
        // The stamp without {Nr} took none: two numbered saves leave the counter at 3.
        QCOMPARE(NumberCounter(root()).peek(2026), (RunningNumber { 2026, 3 }));
    }

    // The saved copy as poppler draws it at 600 dpi: the stamp with its
    // number, sharp, exactly where it was placed; and its journal line.
    void savedCopy()
    {
        const QString pdf = test::writeFixturePdf(m_dir->path(), { { QRectF(0, 0, 400, 300) } });
        const auto document = test::openPdf(pdf);
        QVERIFY(document);
        m_placing->store().setInitials(QStringLiteral("MK"));
        const QUuid id = m_placing->store().create(QStringLiteral("Eingang"), incomingLook()).value().id();
        const TextStampSource source = *m_placing->source(id, {}, QStringLiteral("fixture.pdf"));
        const QSizeF size = textStampSize(source.definition, filledLines(source, 0, 1, std::nullopt));
        // In PDF points with the origin at the bottom left, which is why the crop below flips it
        // with 300 − bottom.
        const QRectF rect(QPointF(120, 150), size);
        StampItem placed(0, rect, size.width() / size.height(), *encodePng(m_placing->image(source, 0, 1)), id);
        m_placing->placed(placed.id(), source);

        // The result holds the placements with the number drawn in; these are what gets saved.
        const auto finished = m_placing->finish(*document, { { 0, { placed } } }, fixedNow);
        QVERIFY(finished.ok());
        const QString output = m_dir->filePath(QStringLiteral("gestempelt.pdf"));
        QVERIFY(PDFExporter::save(*document, finished.value().stampsByPage, output).ok());
        QCOMPARE(m_placing->journal(finished.value(), pdf, output), QStringLiteral("Eingangsnummer 2026-00001"));

        QFile file(output);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const std::unique_ptr<Poppler::Document> poppler = Poppler::Document::loadFromData(file.readAll());
        QVERIFY(poppler);
        poppler->setRenderHint(Poppler::Document::Antialiasing);
        const QImage page = std::unique_ptr<Poppler::Page>(poppler->page(0))->renderToImage(600, 600);
        // 600 dpi gives 600 / 72 ≈ 8.33 pixels per point; the left edge at 120 points lands at
        // pixel 1000.
        const double scale = 600.0 / 72;
        const QRect shown(qRound(rect.left() * scale), qRound((300 - rect.bottom()) * scale),
            qRound(rect.width() * scale), qRound(rect.height() * scale));
        const QImage crop = page.copy(shown);

        const auto expected = [&](std::optional<RunningNumber> number) {
            // Draws the definition at the same scale with the given number, places it on white as
            // poppler's page is, and fits it to the crop's size.
            return onWhite(renderTextStamp(source.definition, filledLines(source, 0, 1, number), scale, rect.size())
                               .scaled(crop.size()));
        };
        // Compared on the number's line, where the two numbers differ.
        const auto numberLine = [](const QImage& image) {
            // The band from 2/3 of the height down to 11/12, which holds the third line with the
            // number.
            return image.copy(0, image.height() * 2 / 3, image.width(), image.height() / 4);
        };
        const QImage rightStamp = expected(RunningNumber { 2026, 1 });
        const double right = differingShare(numberLine(crop), numberLine(rightStamp));
        const double wrongNumber = differingShare(numberLine(crop), numberLine(expected(RunningNumber { 2026, 8 })));
        // Drawn at 72 dpi and blown up, as a stamp that is not sharp would be.
        const QImage blurred = rightStamp.scaled(crop.size() / scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                   .scaled(crop.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const double notSharp = differingShare(numberLine(crop), numberLine(blurred));
        const QString figures = QStringLiteral("%1 %2 %3").arg(right).arg(wrongNumber).arg(notSharp);
        // The right number must match almost exactly, while a wrong number and a blurred drawing
        // must each differ clearly, so the test tells sharpness and content apart.
        QVERIFY2(right < 0.001, qPrintable(figures));
        QVERIFY2(wrongNumber > 0.004, qPrintable(figures));
        QVERIFY2(notSharp > 0.01, qPrintable(figures));

        QFile journalFile(QDir(root()).filePath(journal::fileName));
        QVERIFY(journalFile.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = journalFile.readAll().split('\n');
        // A header line, one entry and an empty part after the final newline.
        QCOMPARE(lines.size(), 3);
        const QList<QByteArray> fields = lines[1].trimmed().split(';');
        QCOMPARE(fields[0], QByteArray("2026-00001"));
        QCOMPARE(fields[3], pdf.toUtf8());
        QCOMPARE(fields[4], output.toUtf8());
        QCOMPARE(fields[5], QByteArray("1"));
        // Field 8 is the SHA-256 of the saved file; fields 0, 3, 4 and 5 hold the number, the
        // source, the output and the pages.
        QCOMPARE(fields[8], journal::sha256OfFile(output).value());
    }

    // A stamp with the page number on every page, as poppler draws the
    // copy: each page shows its own number and looks as that page's whole
    // picture does (how the window shows it), however the stamp is inked
    // and turned, on a turned page, as annotations and in an encrypted
    // source; and a page more costs the copy a few hundred bytes.
    void pageNumbersPerPage_data()
    {
        QTest::addColumn<double>("opacity");
        QTest::addColumn<bool>("multiply");
        QTest::addColumn<double>("turn");
        QTest::addColumn<int>("pageRotation");
        QTest::addColumn<bool>("asAnnotations");
        QTest::addColumn<bool>("encrypted");
        // Bytes a page more may cost: a faded or multiplied stamp needs a
        // group of its own per page.
        QTest::addColumn<int>("pageBytes");
        QTest::newRow("plain") << 1.0 << false << 0.0 << 0 << false << false << 600;
        QTest::newRow("faded") << 0.5 << false << 0.0 << 0 << false << false << 1000;
        QTest::newRow("multiplied") << 1.0 << true << 0.0 << 0 << false << false << 1000;
        QTest::newRow("faded, turned 30°") << 0.6 << false << 30.0 << 0 << false << false << 1000;
        QTest::newRow("page turned 90°") << 1.0 << false << 0.0 << 90 << false << false << 600;
        QTest::newRow("faded annotations") << 0.5 << false << 0.0 << 0 << true << false << 1200;
        QTest::newRow("encrypted source") << 1.0 << false << 0.0 << 0 << false << true << 600;
    }

    void pageNumbersPerPage()
    {
        QFETCH(double, opacity);
        QFETCH(bool, multiply);
        QFETCH(double, turn);
        QFETCH(int, pageRotation);
        QFETCH(bool, asAnnotations);
        QFETCH(bool, encrypted);
        QFETCH(int, pageBytes);
        // Twelve pages, so page numbers reach two digits and "9", "10" and "12" can be compared.
        const qint64 pageCount = 12;
        test::FixtureOptions options;
        // Only the owner password is set, so the source opens without a password but is encrypted.
        if (encrypted)
            options.ownerPassword = QStringLiteral("geheim");
        const QString pdf = test::writeFixturePdf(
            m_dir->path(), QList<test::FixturePage>(pageCount, { .rotate = pageRotation }), options);
        const auto document = test::openPdf(pdf);
        QVERIFY(document);

        TextStampSource source;
        source.definition = textstamp::fromLineText(QStringLiteral("EINGEGANGEN|Seite {Seite} von {Seiten} – Maß €"));
        source.values.now = fixedNow;
        const QSizeF size = textStampSize(source.definition, filledLines(source, 0, pageCount, std::nullopt));
        // On a page turned 90 or 270 degrees the rectangle in page space swaps width and height,
        // so what is seen keeps its proportions.
        const QSizeF placed = pageRotation % 180 ? size.transposed() : size;
        StampPageMap map;
        TextStampSources sources;
        for (qint64 i = 0; i < pageCount; ++i) {
            // No image data: finishTextStamps draws each page's stamp.
            StampItem item(i, QRectF(QPointF(150, 300), placed), size.width() / size.height(), {});
            item.look = { opacity, multiply ? StampBlend::Multiply : StampBlend::Normal, turn };
            // Sources are keyed by placement id, which tells finish how to fill each placement.
            sources.insert(item.id(), source);
            insertStamp(map, item);
        }
        const auto finished = finishTextStamps(*document, map, sources, {});
        QVERIFY(finished.ok());
        // The same copy with each page's whole picture.
        StampPageMap whole = finished.value().stampsByPage;
        for (auto& [pageIndex, list] : whole) {
            for (StampItem& item : list) {
                // finish must have split each stamp into pieces; dropping them and encoding the
                // whole drawing for that page gives the reference copy.
                QVERIFY(item.pieces);
                item.pieces.reset();
                item.imageData = *encodePng(drawTextPlacement(source, pageIndex, pageCount, std::nullopt, size));
            }
        }
        const QString pieces = m_dir->filePath(QStringLiteral("pieces.pdf"));
        const QString pictures = m_dir->filePath(QStringLiteral("pictures.pdf"));
        const PDFExporter::ExportOptions exportOptions { .asAnnotations = asAnnotations };
        QVERIFY(PDFExporter::save(*document, finished.value().stampsByPage, pieces, exportOptions).ok());
        QVERIFY(PDFExporter::save(*document, whole, pictures, exportOptions).ok());

        // "1" against "9", "9" against "10", "10" against "12".
        const QList<std::pair<int, int>> pages { { 0, 8 }, { 8, 9 }, { 9, 11 }, { 11, 9 } };
        for (const auto& [page, other] : pages) {
            // Where the two pages' stamps differ (their numbers), found at
            // 150 dpi and compared at 600: poppler puts an image on whole
            // pixels, which at a low resolution moves a character by a
            // noticeable part of its size.
            const QRect found = changedBox(renderedPage(pictures, page), renderedPage(pictures, other));
            QVERIFY(!found.isEmpty());
            // Padded by 2 pixels at 150 dpi and multiplied by 4 for 600 dpi: a found box at (100,
            // 200) of size 30 × 10 becomes (392, 792) of size 136 × 56.
            const QRect box(found.adjusted(-2, -2, 2, 2).topLeft() * 4, found.adjusted(-2, -2, 2, 2).size() * 4);
            const QImage shown = renderedPage(pieces, page, 600, box);
            const double same = differingShare(shown, renderedPage(pictures, page, 600, box));
            const double otherNumber = differingShare(shown, renderedPage(pictures, other, 600, box));
            const QString figures = QStringLiteral("page %1: %2 %3").arg(page + 1).arg(same).arg(otherNumber);
            // The pieces must look like their own page's whole picture and clearly unlike the
            // other page's.
            QVERIFY2(same < 0.03, qPrintable(figures));
            QVERIFY2(otherNumber > 0.05, qPrintable(figures));
        }

        // A page more costs its drawing, not a picture: the copy without
        // the first page's stamp draws from the same images.
        StampPageMap fewer = finished.value().stampsByPage;
        // Removing page 0's stamp leaves the shared images, so the size difference is one page's
        // drawing, which must stay below the row's pageBytes.
        fewer.erase(0);
        const QString lessPdf = m_dir->filePath(QStringLiteral("less.pdf"));
        QVERIFY(PDFExporter::save(*document, fewer, lessPdf, exportOptions).ok());
        const qint64 onePage = QFileInfo(pieces).size() - QFileInfo(lessPdf).size();
        QVERIFY2(onePage > 0 && onePage < pageBytes, qPrintable(QString::number(onePage)));
    }
};

// Runs the test class with a QGuiApplication, which the rendering and image code need.
MARKWELL_TEST_MAIN(TestTextStampPlacing, QGuiApplication)
#include "tst_textstampplacing.moc"
