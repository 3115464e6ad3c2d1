// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/StampPixels.h"
#include "common/TestEnvironment.h"

#include "library/BuiltinStamps.h"
#include "library/TextStamp.h"
#include "library/TextStampImage.h"
#include "platform/StampFonts.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace markwell;

namespace {

// Three lines from pipe-separated text, with a fixed preset id so the expected file bytes can
// spell it out; the id is given with braces but written without them.
TextStampDefinition incoming()
{
    TextStampDefinition d = textstamp::fromLineText(QStringLiteral("EINGEGANGEN|{Datum} {Uhrzeit}|Nr. {Nr}"));
    d.presetID = QUuid(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));
    return d;
}

// Bounding box of the pixels that are not fully transparent.
QRect inkBox(const QImage& image)
{
    // Starts as a null rect, and uniting it with each inked pixel grows it, so an image with no
    // ink at all gives an empty rect.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                box |= QRect(x, y, 1, 1);
    return box;
}

// The pieces laid over each other on a canvas, as a viewer draws them.
QImage laidTogether(const TextStampPieces& drawn, const QHash<QString, QImage>& images)
{
    // The canvas takes the size the pieces were laid out for; each image is drawn into its piece's
    // rect, with smooth scaling where the sizes differ.
    QImage canvas(drawn.canvas, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const TextStampPiece& piece : drawn.pieces)
        painter.drawImage(piece.rect, images.value(piece.image));
    painter.end();
    return canvas;
}

} // namespace

class TestTextStamp : public QObject {
    Q_OBJECT

private slots:
    // The expected bytes fix the writer's rules: four-space indent, ": " between key and value,
    // sorted keys, colour as #rrggbb, lower-case frame and weight names, sizes at full double
    // precision (17.333333333333332), and a newline at the end.
    void fileFormat()
    {
        TextStampDefinition d = incoming();
        // Line two is set to regular so that all three weights appear in the file.
        d.lines[1].weight = LineWeight::Regular;
        d.frame = StampFrame::Double;
        d.colour = QColor(0x12, 0x34, 0x56);
        const QByteArray bytes = encodeTextStamps({ d });
        QCOMPARE(bytes,
            QByteArray("[\n"
                       "    {\n"
                       "        \"colour\": \"#123456\",\n"
                       "        \"frame\": \"double\",\n"
                       "        \"lines\": [\n"
                       "            {\n"
                       "                \"size\": 17.333333333333332,\n"
                       "                \"text\": \"EINGEGANGEN\",\n"
                       "                \"weight\": \"black\"\n"
                       "            },\n"
                       "            {\n"
                       "                \"size\": 12,\n"
                       "                \"text\": \"{Datum} {Uhrzeit}\",\n"
                       "                \"weight\": \"regular\"\n"
                       "            },\n"
                       "            {\n"
                       "                \"size\": 12,\n"
                       "                \"text\": \"Nr. {Nr}\",\n"
                       "                \"weight\": \"bold\"\n"
                       "            }\n"
                       "        ],\n"
                       "        \"presetID\": \"6F9619FF-8B86-D011-B42D-00C04FC964FF\"\n"
                       "    }\n"
                       "]\n"));
        const auto decoded = decodeTextStamps(bytes);
        QVERIFY(decoded.ok());
        QCOMPARE(decoded.value(), QList<TextStampDefinition>({ d }));

        // writeTextStamps and readTextStamps work on a folder; a folder without the file reads as
        // an empty list.
        QTemporaryDir root;
        QVERIFY(writeTextStamps(root.path(), { d }).ok());
        QCOMPARE(readTextStamps(root.path()).value(), QList<TextStampDefinition>({ d }));
        QTemporaryDir empty;
        QVERIFY(readTextStamps(empty.path()).value().isEmpty());
    }

    void rejected_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not json") << QByteArray("[{");
        QTest::newRow("not an array") << QByteArray("{}");
        // A definition with no presetID, though every other member is valid.
        QTest::newRow("no id") << QByteArray("[{\"colour\":\"#ff0000\",\"frame\":\"none\",\"lines\":[{\"size\":12,"
                                             "\"text\":\"A\",\"weight\":\"bold\"}]}]");
        QTest::newRow("bad frame") << QByteArray(
            "[{\"colour\":\"#ff0000\",\"frame\":\"wavy\",\"presetID\":\"6F9619FF-8B86-D011-B42D-00C04FC964FF\","
            "\"lines\":[{\"size\":12,\"text\":\"A\",\"weight\":\"bold\"}]}]");
        // An empty lines array is rejected; a definition needs at least one line.
        QTest::newRow("no lines") << QByteArray("[{\"colour\":\"#ff0000\",\"frame\":\"none\",\"presetID\":\"6F9619FF-"
                                                "8B86-D011-B42D-00C04FC964FF\",\"lines\":[]}]");
        // A size of 1000 lies beyond the sizes the reader accepts.
        QTest::newRow("size out of range")
            << QByteArray("[{\"colour\":\"#ff0000\",\"frame\":\"none\",\"presetID\":\"6F9619FF-8B86-D011-B42D-"
                          "00C04FC964FF\",\"lines\":[{\"size\":1000,\"text\":\"A\",\"weight\":\"bold\"}]}]");
    }

    // The whole file or nothing, with the file's name in the reason.
    void rejected()
    {
        QFETCH(QByteArray, bytes);
        const auto decoded = decodeTextStamps(bytes);
        QVERIFY(!decoded.ok());
        // Every rejection reports libraryFileDamaged and names textstamp::fileName in its
        // description.
        QCOMPARE(decoded.error().kind(), ErrorKind::libraryFileDamaged);
        QVERIFY(decoded.error().description().contains(textstamp::fileName));
    }

    // German letters and the euro sign are in every face a line can use.
    void fontsHaveTheLetters()
    {
        // The stamp fonts are loaded before any face is asked for; each weight is checked at size
        // 40.
        QVERIFY(loadStampFonts());
        for (const LineWeight weight : { LineWeight::Regular, LineWeight::Bold, LineWeight::Black }) {
            const QFontMetricsF metrics(textStampFont(weight, 40));
            for (const QChar c : QStringLiteral("ÄÖÜäöüß€"))
                QVERIFY2(metrics.inFont(c), qPrintable(QStringLiteral("%1 missing").arg(c)));
        }
    }

    // The stamp is drawn at its real size, sharp for a 600 dpi printer.
    void sizeAndResolution()
    {
        const TextStampDefinition d = incoming();
        const QStringList lines { QStringLiteral("EINGEGANGEN"), QStringLiteral("05.03.2026 07:04"),
            QStringLiteral("Nr. 2026-00017") };
        const QSizeF size = textStampSize(d, lines);
        // The natural size in points must fall within broad bounds; on failure the width is
        // printed.
        QVERIFY2(size.width() > 120 && size.width() < 260, qPrintable(QString::number(size.width())));
        QVERIFY(size.height() > 50 && size.height() < 110);

        // At printPixelsPerPoint each side is its size in points times 600/72, rounded up: 180 pt
        // wide gives 1500 pixels.
        const QImage image = renderTextStamp(d, lines, textstamp::printPixelsPerPoint);
        QCOMPARE(image.width(), qCeil(size.width() * 600 / 72));
        QCOMPARE(image.height(), qCeil(size.height() * 600 / 72));
        // Frame and text keep clear of the canvas edge, as the built-ins do.
        const QRect ink = inkBox(image.scaled(image.size() / 4));
        QVERIFY(ink.left() > 0 && ink.top() > 0);
        QVERIFY(ink.right() < image.width() / 4 - 1 && ink.bottom() < image.height() / 4 - 1);

        // Equal-width digits: another number of the same length, the same stamp size.
        QStringList other = lines;
        // "00017" and "11111" both have five digits, so the width must not change.
        other[2] = QStringLiteral("Nr. 2026-11111");
        QCOMPARE(textStampSize(d, other), size);
    }

    // A filled-in stamp drawn into the placed stamp's size keeps that size
    // in pixels; a huge one is capped.
    void fixedSize()
    {
        const TextStampDefinition d = incoming();
        const QStringList lines { QStringLiteral("EINGEGANGEN"), QStringLiteral("05.03.2026 07:04"),
            QStringLiteral("Nr. 2026-00017") };
        // At scale 2, a 200 by 80 point box gives exactly 400 by 160 pixels.
        const QImage fitted = renderTextStamp(d, lines, 2, QSizeF(200, 80));
        QCOMPARE(fitted.size(), QSize(400, 160));
        // 2000 by 800 points at print resolution is scaled down until its longer side is exactly
        // maxPixelSide.
        const QImage huge = renderTextStamp(d, lines, textstamp::printPixelsPerPoint, QSizeF(2000, 800));
        QCOMPARE(std::max(huge.width(), huge.height()), textstamp::maxPixelSide);
    }

    // Every frame draws in the stamp's colour; "none" leaves the corners and
    // the edge band clear.
    void frames_data()
    {
        QTest::addColumn<StampFrame>("frame");
        QTest::addColumn<bool>("edgeInked");
        QTest::newRow("none") << StampFrame::None << false;
        QTest::newRow("single") << StampFrame::Single << true;
        QTest::newRow("double") << StampFrame::Double << true;
        QTest::newRow("rounded") << StampFrame::Rounded << true;
    }

    void frames()
    {
        QFETCH(StampFrame, frame);
        QFETCH(bool, edgeInked);
        // A single line in the definition's default colour; only the frame changes from row to
        // row.
        TextStampDefinition d = textstamp::fromLineText(QStringLiteral("ERLEDIGT"));
        d.frame = frame;
        const QImage image
            = renderTextStamp(d, { QStringLiteral("ERLEDIGT") }, 4).convertToFormat(QImage::Format_ARGB32);
        // Halfway down the left edge, inside the outer frame line.
        const double unit = 20.0 / 120 * 4;
        const QRgb edge = image.pixel(qRound(17 * unit), image.height() / 2);
        // Alpha above 200 counts as ink; with no frame the spot must stay clear.
        QCOMPARE(qAlpha(edge) > 200, edgeInked);
        if (edgeInked)
            QVERIFY(qAbs(qRed(edge) - builtin::red.red()) < 8 && qAbs(qGreen(edge) - builtin::red.green()) < 8);
    }

    // Each letter drawn: a stamp of umlauts, ß and € inks more than one
    // without them, and its size grows with them.
    void germanLettersDrawn()
    {
        // Only the style comes from the definition; the text drawn is the list of lines passed in.
        const TextStampDefinition d = textstamp::fromLineText(QStringLiteral("X"));
        const QImage plain = renderTextStamp(d, { QStringLiteral("A") }, 2);
        const QImage german = renderTextStamp(d, { QStringLiteral("AÜß€") }, 2);
        QVERIFY(german.width() > plain.width());
        // The right half of the wider image, trimmed by 40 pixels at its right end, must hold ink.
        const QRect ink = inkBox(german.copy(german.width() / 2, 0, german.width() / 2 - 40, german.height())
                                     .convertToFormat(QImage::Format_ARGB32));
        QVERIFY(!ink.isEmpty());
    }

    // A stamp drawn in pieces (its page-number line in characters) looks as
    // the whole picture does, and the next page's number adds only the
    // characters not seen yet.
    void piecesMatchTheWholePicture_data()
    {
        QTest::addColumn<QString>("definition");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("nextPage");
        QTest::addColumn<int>("frame");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<int>("newImages");
        // An empty size makes the stamp take its natural size, because fitted is then nullopt.
        const QSizeF natural;
        QTest::newRow("number line below a title")
            << "EINGEGANGEN|Seite {Seite} von {Seiten}" << QStringList { "EINGEGANGEN", "Seite 7 von 12" }
            << QStringList { "EINGEGANGEN", "Seite 8 von 12" } << int(StampFrame::Rounded) << natural << 1;
        QTest::newRow("umlauts, ß and €")
            << "Prüfung Maß € {Seite}" << QStringList { QStringLiteral("Prüfung Maß € 9") }
            << QStringList { QStringLiteral("Prüfung Maß € 8") } << int(StampFrame::Double) << QSizeF(160, 50) << 1;
        // A wider number widens the frame: a second frame, once for all
        // pages with two digits.
        QTest::newRow("the number line sizes the frame")
            << "Seite {Seite}" << QStringList { "Seite 9" } << QStringList { "Seite 10" } << int(StampFrame::Single)
            << QSizeF(80, 30) << 3;
        QTest::newRow("fitted into the placed size, no frame")
            << "GEPRÜFT|{Seite}/{Seiten}|ÄÖÜ"
            << QStringList { QStringLiteral("GEPRÜFT"), "3/40", QStringLiteral("ÄÖÜ") }
            << QStringList { QStringLiteral("GEPRÜFT"), "5/40", QStringLiteral("ÄÖÜ") } << int(StampFrame::None)
            << QSizeF(150, 90) << 1;
    }

    void piecesMatchTheWholePicture()
    {
        QFETCH(QString, definition);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, nextPage);
        QFETCH(int, frame);
        QFETCH(QSizeF, size);
        QFETCH(int, newImages);
        TextStampDefinition d = textstamp::fromLineText(definition);
        d.frame = StampFrame(frame);
        // Lines holding {Seite} are drawn character by character; all other lines stay whole
        // images.
        QList<bool> apart;
        for (const TextStampLine& line : d.lines)
            apart.append(line.text.contains(QStringLiteral("{Seite}")));
        const std::optional<QSizeF> fitted = size.isEmpty() ? std::nullopt : std::optional<QSizeF>(size);
        const double scale = textstamp::printPixelsPerPoint;

        // images is shared across calls and keyed by name, so each call adds only images not yet
        // present; the count after the second page measures this.
        QHash<QString, QImage> images;
        const TextStampPieces drawn = renderTextStampPieces(d, lines, scale, fitted, apart, images);
        const QImage whole = renderTextStamp(d, lines, scale, fitted);
        // The pieces must lay out on a canvas exactly the size of the whole picture.
        QCOMPARE(drawn.canvas, whole.size());
        QVERIFY(drawn.pieces.size() > 2);
        const QImage laid = laidTogether(drawn, images);
        // Fewer than 0.05% of pixels may differ from the whole picture, while the next page's
        // picture must differ by more than 0.1%, so the comparison can tell the pages apart.
        const double same = test::differingShare(test::onWhite(laid), test::onWhite(whole));
        const double otherPage
            = test::differingShare(test::onWhite(laid), test::onWhite(renderTextStamp(d, nextPage, scale, fitted)));
        const QString figures = QStringLiteral("%1 %2").arg(same).arg(otherPage);
        QVERIFY2(same < 0.0005, qPrintable(figures));
        QVERIFY2(otherPage > 0.001, qPrintable(figures));

        // Counted before the next page is drawn, so the difference is what that page added.
        const qsizetype before = images.size();
        const TextStampPieces next = renderTextStampPieces(d, nextPage, scale, fitted, apart, images);
        QCOMPARE(images.size() - before, qsizetype(newImages));
        // The next page's pieces, drawn from the shared images, must also match its whole picture.
        QVERIFY(test::differingShare(test::onWhite(laidTogether(next, images)),
                    test::onWhite(renderTextStamp(d, nextPage, scale, fitted)))
            < 0.0005);
    }
};

MARKWELL_TEST_MAIN(TestTextStamp, QGuiApplication)
#include "tst_textstamp.moc"
