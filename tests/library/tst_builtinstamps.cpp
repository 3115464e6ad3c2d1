// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the built-in stamp definitions, their drawing and their fonts.
#include "library/BuiltinStamps.h"
#include "platform/ImageCodec.h"
#include "platform/StampFonts.h"

#include "common/TestEnvironment.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QRawFont>

using namespace markwell;

namespace {

// Bounding box of pixels with some coverage, in image pixels.
QRect inkBounds(const QImage& image, const QRect& area)
{
    // Starts empty; uniting 1×1 rectangles grows it to the smallest box holding every inked pixel,
    // and it stays empty if none is found.
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // Only pixels more than half opaque count, so faint anti-aliased fringes do not widen
            // the box.
            if (qAlpha(image.pixel(x, y)) > 128)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// A y-up rectangle in points as a y-down rectangle in image pixels.
QRect pixelRect(const QRectF& yUp, int canvasHeight)
{
    const int s = builtin::pixelsPerPoint;
    // Example: (60, 78, 1060, 130) on a 260-point canvas has its top at 260 − 78 − 130 = 52
    // points, so y = 52·s and width = 1060·s; toAlignedRect rounds outward.
    return QRectF(yUp.x() * s, (canvasHeight - yUp.y() - yUp.height()) * s, yUp.width() * s, yUp.height() * s)
        .toAlignedRect();
}

} // namespace

class TestBuiltinStamps : public QObject {
    Q_OBJECT

private slots:
    // Fonts are loaded once for all tests; on failure the message shows the folder searched.
    void initTestCase() { QVERIFY2(loadStampFonts(), qPrintable(stampFontDirectory())); }

    void definitions()
    {
        const QDateTime now = QDateTime(QDate(2024, 3, 5), QTime(9, 30), Qt::LocalTime);
        const QList<BuiltinStampDefinition> list = builtinDefinitions(now);
        // Day and month are zero-padded and separated by full stops, with a four-digit year.
        QCOMPARE(builtinDateText(now), QStringLiteral("05.03.2024"));
        QCOMPARE(list.size(), 5);
        const QStringList keys { "eingegangen-heute", "erledigt", "erledigt-heute", "archiviert", "geprueft" };
        const QStringList names { "Eingegangen am: 05.03.2024", "Erledigt", "Erledigt am: 05.03.2024", "Archiviert",
            "Geprüft" };
        const QStringList titles { "EINGEGANGEN AM", "ERLEDIGT", "ERLEDIGT AM", "ARCHIVIERT", "GEPRÜFT" };
        const QList<QColor> tints { QColor(255, 59, 48), QColor(52, 199, 89), QColor(52, 199, 89), QColor(0, 122, 255),
            QColor(255, 149, 0) };
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(list[i].key, keys[i]);
            QCOMPARE(list[i].displayName, names[i]);
            QCOMPARE(list[i].title, titles[i]);
            QCOMPARE(list[i].tint, tints[i]);
            // Only entries 0 and 2 carry a date subtitle.
            QCOMPARE(list[i].subtitle.has_value(), i == 0 || i == 2);
        }
        QCOMPARE(*list[0].subtitle, QStringLiteral("05.03.2024"));
        QCOMPARE(builtinFileName(QStringLiteral("erledigt")), QStringLiteral("builtin-erledigt.png"));
    }

    void titleUsesTheBlackFace()
    {
        const QFont font = stampTitleFont(120);
        const QRawFont raw = QRawFont::fromFont(font);
        QVERIFY(raw.isValid());
        QCOMPARE(raw.familyName(), QStringLiteral("Inter"));
        QCOMPARE(raw.styleName(), QStringLiteral("Black"));
        QCOMPARE(raw.weight(), int(QFont::Black));
        // QFontInfo must also resolve to Black, so the font matched through the database agrees
        // with the raw face.
        QCOMPARE(QFontInfo(font).styleName(), QStringLiteral("Black"));

        const QRawFont date = QRawFont::fromFont(stampSubtitleFont(72));
        QCOMPARE(date.styleName(), QStringLiteral("Bold"));
        QCOMPARE(date.weight(), int(QFont::Bold));
    }

    void dateDigitsGetEqualAdvances()
    {
        const QFont font = stampSubtitleFont(72);
        // The face's own digits differ in width, so equal cells are our doing.
        QVERIFY(QFontMetricsF(font).horizontalAdvance(QLatin1Char('1'))
            < QFontMetricsF(font).horizontalAdvance(QLatin1Char('0')));

        const QList<PlacedCharacter> line = layoutTabularLine(QStringLiteral("01.11.2089"), font, 1.2);
        QCOMPARE(line.size(), 10);
        const qreal digitAdvance = line[0].advance;
        qreal x = 0;
        for (const PlacedCharacter& c : line) {
            // x must equal the sum of all earlier advances, so characters sit edge to edge with no
            // kerning.
            QCOMPARE(c.x, x);
            x += c.advance;
            if (c.text != QLatin1String("."))
                QCOMPARE(c.advance, digitAdvance);
        }
        // Index 2 is the first full stop, narrower than the common digit cell.
        QVERIFY(line[2].advance < digitAdvance); // the full stop keeps its own width
        // Another date of the same form is exactly as wide.
        const QList<PlacedCharacter> other = layoutTabularLine(QStringLiteral("28.04.1876"), font, 1.2);
        // Any two dates of this form end at the same x, so the date line never changes width from
        // day to day.
        QCOMPARE(other.last().x + other.last().advance, line.last().x + line.last().advance);
    }

    // Heights are canvas heights in points: 260 without a subtitle and 320 with one.
    void image_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<std::optional<QString>>("subtitle");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("subtitleInk");
        QTest::newRow("without subtitle") << "ERLEDIGT" << std::optional<QString>() << 260 << false;
        QTest::newRow("with date") << "ERLEDIGT AM" << std::optional<QString>("05.03.2024") << 320 << true;
        // An empty subtitle still gives the taller canvas but must draw no ink.
        QTest::newRow("empty subtitle") << "ERLEDIGT AM" << std::optional<QString>("") << 320 << false;
    }

    void image()
    {
        QFETCH(QString, title);
        QFETCH(std::optional<QString>, subtitle);
        QFETCH(int, height);
        QFETCH(bool, subtitleInk);
        const int s = builtin::pixelsPerPoint;
        const QColor tint = builtin::green;
        const QImage image = makeBuiltinStampImage(title, subtitle, tint);
        // Every stamp is 1180 points wide; only the height depends on the subtitle.
        QCOMPARE(image.size(), QSize(1180 * s, height * s));

        // Outside the frame stays transparent; the frame line is the tint; inside it is tinted at 8 %.
        QCOMPARE(qAlpha(image.pixel(2 * s, 2 * s)), 0);
        // The bottom-right corner lies outside the frame.
        QCOMPARE(qAlpha(image.pixel(image.width() - 1, image.height() - 1)), 0);
        // 24 points in from the left at half height lands on the frame line.
        const QColor line = image.pixelColor(24 * s, height * s / 2);
        QCOMPARE(line.rgb(), tint.rgb());
        QCOMPARE(line.alpha(), 255);
        const QColor fill = image.pixelColor(40 * s, height * s / 2);
        // 8 % of 255 is 20.4, so the alpha must be 20 within one step of rounding.
        QVERIFY(qAbs(fill.alpha() - 20) <= 1);

        // The title sits inside its rectangle, centred; the date only when there is one.
        const QRectF titleRect = subtitle ? QRectF(60, 132, 1060, 120) : QRectF(60, 78, 1060, 130);
        const QRect titleArea = pixelRect(titleRect, height);
        const QRect titleInk = inkBounds(image, titleArea);
        QVERIFY(!titleInk.isEmpty());
        // Ink strictly below the area's top edge shows the title does not touch or overflow its
        // rectangle.
        QVERIFY(titleInk.top() > titleArea.top());
        // The left and right gaps may differ by at most 6 points, which counts as centred.
        QVERIFY(qAbs((titleInk.left() - titleArea.left()) - (titleArea.right() - titleInk.right())) <= 6 * s);
        if (subtitle) {
            const QRect subtitleArea = pixelRect(QRectF(60, 62, 1060, 72), height);
            QCOMPARE(!inkBounds(image, subtitleArea).isEmpty(), subtitleInk);
        }
    }

    void titleTextIsLargerWithoutSubtitle()
    {
        const QImage plain = makeBuiltinStampImage(QStringLiteral("ERLEDIGT"), std::nullopt, builtin::blue);
        const QImage dated = makeBuiltinStampImage(QStringLiteral("ERLEDIGT"), QStringLiteral("x"), builtin::blue);
        const QRect a = inkBounds(plain, pixelRect(QRectF(60, 78, 1060, 130), 260));
        const QRect b = inkBounds(dated, pixelRect(QRectF(60, 132, 1060, 120), 320));
        // 120 against 104 points: the cap height scales with the size.
        QVERIFY(qAbs(a.height() / double(b.height()) - 120.0 / 104.0) < 0.05);
    }

    void pngRoundTrip()
    {
        // Any date works here, since only the round trip is checked.
        const QList<BuiltinStampDefinition> list = builtinDefinitions(QDateTime::currentDateTime());
        const Result<RenderedBuiltinStamp> rendered = renderBuiltinPng(list[0]);
        QVERIFY(rendered.ok());
        // Every PNG begins with this signature byte followed by "PNG".
        QVERIFY(rendered.value().png.startsWith("\x89PNG"));
        const Result<QImage> decoded = decodeImage(rendered.value().png);
        QVERIFY(decoded);
        QCOMPARE(decoded->size(), QSize(1180, 320) * builtin::pixelsPerPoint);
        // The PNG holds exactly the drawn pixels.
        const QImage drawn = makeBuiltinStampImage(list[0].title, list[0].subtitle, list[0].tint);
        // Both sides are converted to ARGB32 so only pixel values are compared.
        QCOMPARE(decoded->convertToFormat(QImage::Format_ARGB32), drawn.convertToFormat(QImage::Format_ARGB32));
        // The image handed to the library's cache is what its file decodes to.
        QCOMPARE(rendered.value().image, decoded->convertToFormat(QImage::Format_ARGB32));
    }

    void fastPngWriter_data()
    {
        QTest::addColumn<QImage>("image");
        QImage gradient(37, 5, QImage::Format_ARGB32);
        for (int y = 0; y < gradient.height(); ++y)
            for (int x = 0; x < gradient.width(); ++x)
                gradient.setPixel(x, y, qRgba(x * 7, y * 50, 255 - x, (x * 13 + y) % 256));
        QTest::newRow("gradient with alpha") << gradient;
        // A one-pixel image with no alpha channel checks the smallest case.
        QTest::newRow("one pixel") << QImage(1, 1, QImage::Format_RGB32);
        // An indexed image must be encoded through its palette and decode to the same colours.
        QTest::newRow("indexed") << gradient.convertToFormat(QImage::Format_Indexed8);
    }

    void fastPngWriter()
    {
        QFETCH(QImage, image);
        const Result<QByteArray> png = encodePngFast(image);
        QVERIFY(png);
        const Result<QImage> decoded = decodeImage(*png);
        QVERIFY(decoded);
        QCOMPARE(decoded->convertToFormat(QImage::Format_ARGB32), image.convertToFormat(QImage::Format_ARGB32));
        // A null image has no pixels to encode, so the writer must return an error.
        QVERIFY(!encodePngFast(QImage()));
    }
};

MARKWELL_TEST_MAIN(TestBuiltinStamps, QGuiApplication)
#include "tst_builtinstamps.moc"
