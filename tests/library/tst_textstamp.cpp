// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/TestEnvironment.h"

#include "library/BuiltinStamps.h"
#include "library/TextStamp.h"
#include "library/TextStampImage.h"
#include "platform/StampFonts.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace markwell;

namespace {

TextStampDefinition incoming()
{
    TextStampDefinition d = textstamp::fromLineText(QStringLiteral("EINGEGANGEN|{Datum} {Uhrzeit}|Nr. {Nr}"));
    d.presetID = QUuid(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));
    return d;
}

// Bounding box of the pixels that are not fully transparent.
QRect inkBox(const QImage& image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

class TestTextStamp : public QObject {
    Q_OBJECT

private slots:
    void fileFormat()
    {
        TextStampDefinition d = incoming();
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
        QTest::newRow("no id") << QByteArray("[{\"colour\":\"#ff0000\",\"frame\":\"none\",\"lines\":[{\"size\":12,"
                                             "\"text\":\"A\",\"weight\":\"bold\"}]}]");
        QTest::newRow("bad frame") << QByteArray(
            "[{\"colour\":\"#ff0000\",\"frame\":\"wavy\",\"presetID\":\"6F9619FF-8B86-D011-B42D-00C04FC964FF\","
            "\"lines\":[{\"size\":12,\"text\":\"A\",\"weight\":\"bold\"}]}]");
        QTest::newRow("no lines") << QByteArray("[{\"colour\":\"#ff0000\",\"frame\":\"none\",\"presetID\":\"6F9619FF-"
                                                "8B86-D011-B42D-00C04FC964FF\",\"lines\":[]}]");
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
        QCOMPARE(decoded.error().kind(), ErrorKind::libraryFileDamaged);
        QVERIFY(decoded.error().description().contains(textstamp::fileName));
    }

    // German letters and the euro sign are in every face a line can use.
    void fontsHaveTheLetters()
    {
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
        QVERIFY2(size.width() > 120 && size.width() < 260, qPrintable(QString::number(size.width())));
        QVERIFY(size.height() > 50 && size.height() < 110);

        const QImage image = renderTextStamp(d, lines, textstamp::printPixelsPerPoint);
        QCOMPARE(image.width(), qCeil(size.width() * 600 / 72));
        QCOMPARE(image.height(), qCeil(size.height() * 600 / 72));
        // Frame and text keep clear of the canvas edge, as the built-ins do.
        const QRect ink = inkBox(image.scaled(image.size() / 4));
        QVERIFY(ink.left() > 0 && ink.top() > 0);
        QVERIFY(ink.right() < image.width() / 4 - 1 && ink.bottom() < image.height() / 4 - 1);

        // Equal-width digits: another number of the same length, the same stamp size.
        QStringList other = lines;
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
        const QImage fitted = renderTextStamp(d, lines, 2, QSizeF(200, 80));
        QCOMPARE(fitted.size(), QSize(400, 160));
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
        TextStampDefinition d = textstamp::fromLineText(QStringLiteral("ERLEDIGT"));
        d.frame = frame;
        const QImage image
            = renderTextStamp(d, { QStringLiteral("ERLEDIGT") }, 4).convertToFormat(QImage::Format_ARGB32);
        // Halfway down the left edge, inside the outer frame line.
        const double unit = 20.0 / 120 * 4;
        const QRgb edge = image.pixel(qRound(17 * unit), image.height() / 2);
        QCOMPARE(qAlpha(edge) > 200, edgeInked);
        if (edgeInked)
            QVERIFY(qAbs(qRed(edge) - builtin::red.red()) < 8 && qAbs(qGreen(edge) - builtin::red.green()) < 8);
    }

    // Each letter drawn: a stamp of umlauts, ß and € inks more than one
    // without them, and its size grows with them.
    void germanLettersDrawn()
    {
        const TextStampDefinition d = textstamp::fromLineText(QStringLiteral("X"));
        const QImage plain = renderTextStamp(d, { QStringLiteral("A") }, 2);
        const QImage german = renderTextStamp(d, { QStringLiteral("AÜß€") }, 2);
        QVERIFY(german.width() > plain.width());
        const QRect ink = inkBox(german.copy(german.width() / 2, 0, german.width() / 2 - 40, german.height())
                                     .convertToFormat(QImage::Format_ARGB32));
        QVERIFY(!ink.isEmpty());
    }
};

MARKWELL_TEST_MAIN(TestTextStamp, QGuiApplication)
#include "tst_textstamp.moc"
