// SPDX-License-Identifier: GPL-3.0-or-later
// Stamps placed by rule: copies on pages of other sizes and rotations keep
// their distance to the nearer edges of the visible page; command-line
// positions sit at their corner with the margin.
#include "common/TestEnvironment.h"
#include "document/StampAnchoring.h"
#include "platform/TurnedFrame.h"

#include <QCoreApplication>
#include <QTest>

#include <cmath>
#include <numbers>

using namespace markwell;

Q_DECLARE_METATYPE(markwell::PageGeometry)
Q_DECLARE_METATYPE(markwell::StampPosition)

namespace {

PageGeometry page(QRectF media, int rotation = 0, QRectF crop = {})
{
    return { media, crop.isNull() ? media : crop, rotation };
}

const PageGeometry a4 = page({ 0, 0, 595, 842 });
const PageGeometry a4Turned = page({ 0, 0, 595, 842 }, 90);
const PageGeometry letterOffset = page({ 50, -20, 612, 792 });
const PageGeometry a3Upside = page({ 0, 0, 842, 1191 }, 180);
const PageGeometry croppedTurned = page({ 0, 0, 600, 800 }, 270, { 40, 60, 500, 700 });
const PageGeometry square200 = page({ 0, 0, 200, 200 });
const PageGeometry landscape300 = page({ 0, 0, 300, 200 });

bool near(const QRectF& a, const QRectF& b)
{
    return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9 && std::abs(a.width() - b.width()) < 1e-9
        && std::abs(a.height() - b.height()) < 1e-9;
}

QByteArray text(const QRectF& r)
{
    return QStringLiteral("got %1,%2 %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toUtf8();
}

// A frame of `size` whose box turned by `degrees` is `box` (display space).
QRectF frameForBox(const QRectF& box, QSizeF size)
{
    QRectF frame(QPointF(0, 0), size);
    frame.moveCenter(box.center());
    return frame;
}

// The side of the box of a 100 × 100 frame at 45°.
const double diagonal = 100 * std::sqrt(2.0);

} // namespace

class TestStampAnchoring : public QObject {
    Q_OBJECT
private slots:
    // Rectangles in the table are as seen (display space, y up); the test
    // converts them to and from page space, as the editor and exporter do.
    void carried_data()
    {
        QTest::addColumn<PageGeometry>("from");
        QTest::addColumn<QRectF>("shownOnSource");
        QTest::addColumn<PageGeometry>("to");
        QTest::addColumn<QRectF>("shownOnTarget");
        QTest::addColumn<bool>("madeSmaller");

        // Top right, 20 from the right, 30 from the top, 100 × 50.
        const QRectF topRight(595 - 20 - 100, 842 - 30 - 50, 100, 50);
        QTest::newRow("same page size") << a4 << topRight << a4 << topRight << false;
        QTest::newRow("turned page: landscape as seen")
            << a4 << topRight << a4Turned << QRectF(842 - 120, 595 - 80, 100, 50) << false;
        QTest::newRow("media box off the origin")
            << a4 << topRight << letterOffset << QRectF(612 - 120, 792 - 80, 100, 50) << false;
        QTest::newRow("upside down, larger")
            << a4 << topRight << a3Upside << QRectF(842 - 120, 1191 - 80, 100, 50) << false;
        QTest::newRow("cropped and turned")
            << a4 << topRight << croppedTurned << QRectF(700 - 120, 500 - 80, 100, 50) << false;

        // Bottom left on a turned page goes to the bottom left of an upright one.
        QTest::newRow("from a turned page")
            << a4Turned << QRectF(15, 25, 60, 120) << a4 << QRectF(15, 25, 60, 120) << false;
        // Left half, upper half: left and top distances.
        QTest::newRow("mixed corner") << a4 << QRectF(100, 500, 80, 40) << a3Upside
                                      << QRectF(100, 1191 - (842 - 540) - 40, 80, 40) << false;
        // Centred as inserted: stays centred on both axes.
        QTest::newRow("centred stays centred") << a4 << QRectF(297.5 - 70, 421 - 35, 140, 70) << a4Turned
                                               << QRectF(421 - 70, 297.5 - 35, 140, 70) << false;
        // Centred across, near the bottom: centred across, same bottom distance.
        QTest::newRow("centred on one axis")
            << a4 << QRectF(297.5 - 50, 10, 100, 30) << letterOffset << QRectF(306 - 50, 10, 100, 30) << false;
        // Never beyond the target's visible box: a copy as wide as the box
        // gives up its edge distance, one wider is scaled down, keeping its
        // aspect ratio and its corner.
        QTest::newRow("as wide as the target")
            << a3Upside << QRectF(10, 10, 700, 100) << croppedTurned << QRectF(0, 10, 700, 100) << false;
        QTest::newRow("wider than the target")
            << a3Upside << QRectF(10, 10, 800, 100) << croppedTurned << QRectF(0, 10, 700, 87.5) << true;
        QTest::newRow("taller, top right, 200 pt page")
            << a4 << QRectF(595 - 20 - 150, 842 - 30 - 300, 150, 300) << square200 << QRectF(80, 0, 100, 200) << true;
        QTest::newRow("fits, too far from its edge")
            << a4 << QRectF(150, 600, 120, 60) << square200 << QRectF(80, 0, 120, 60) << false;
    }
    void carried()
    {
        QFETCH(PageGeometry, from);
        QFETCH(QRectF, shownOnSource);
        QFETCH(PageGeometry, to);
        QFETCH(QRectF, shownOnTarget);
        QFETCH(bool, madeSmaller);
        const QRectF source = displayRectToPage(from, shownOnSource);
        const CarriedStamp carried = carryStamp(from, source, to);
        const QRectF copy = carried.rect;
        QCOMPARE(carried.madeSmaller, madeSmaller);
        QVERIFY2(near(pageRectToDisplay(to, copy), shownOnTarget),
            qPrintable(QStringLiteral("got %1,%2 %3×%4")
                           .arg(pageRectToDisplay(to, copy).x())
                           .arg(pageRectToDisplay(to, copy).y())
                           .arg(pageRectToDisplay(to, copy).width())
                           .arg(pageRectToDisplay(to, copy).height())));
        // Upright: the on-screen size is kept, so page-space extents swap
        // exactly when the two pages' turns differ by a quarter.
        const bool swapped = (from.rotation - to.rotation + 360) % 180 != 0;
        if (!madeSmaller)
            QCOMPARE(copy.width(), swapped ? source.height() : source.width());
        // Inside what the target shows.
        const QSizeF visible = displaySize(to);
        QVERIFY(
            QRectF(QPointF(0, 0), visible).adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(pageRectToDisplay(to, copy)));
    }

    // A turned stamp is carried by its turned box, what is seen: that box
    // keeps its edge distances and stays inside the target, and the frame
    // keeps its centre in it and shrinks with it. Rectangles as seen.
    void carriedTurned_data()
    {
        QTest::addColumn<PageGeometry>("from");
        QTest::addColumn<QRectF>("frameOnSource");
        QTest::addColumn<double>("degrees");
        QTest::addColumn<PageGeometry>("to");
        QTest::addColumn<QRectF>("boxOnTarget");
        QTest::addColumn<bool>("madeSmaller");

        // 100 × 50 turned a quarter: its 50 × 100 box 20 from the right, 30 from the top.
        const QRectF quarterBox(595 - 20 - 50, 842 - 30 - 100, 50, 100);
        QTest::newRow("quarter turn, top right, larger page")
            << a4 << frameForBox(quarterBox, { 100, 50 }) << 90.0 << a3Upside << QRectF(842 - 70, 1191 - 130, 50, 100)
            << false;
        QTest::newRow("quarter turn onto a cropped turned page")
            << a4 << frameForBox(quarterBox, { 100, 50 }) << 270.0 << croppedTurned
            << QRectF(700 - 70, 500 - 130, 50, 100) << false;
        // Upright it would fit the 200 pt page's height; turned it is 300 wide.
        QTest::newRow("quarter turn, wider than the target as seen")
            << a4 << frameForBox({ 10, 10, 300, 60 }, { 60, 300 }) << 90.0 << square200 << QRectF(0, 10, 200, 40)
            << true;
        QTest::newRow("45°, bottom right, onto a turned page")
            << a4 << frameForBox({ 595 - 20 - diagonal, 20, diagonal, diagonal }, { 100, 100 }) << 45.0 << a4Turned
            << QRectF(842 - 20 - diagonal, 20, diagonal, diagonal) << false;
        // 200 × 100 at 30° is seen 223.2 × 186.6; centred, it shrinks to the 200 pt width.
        const double boxW = 200 * std::cos(std::numbers::pi / 6) + 100 * 0.5;
        const double boxH = 200 * 0.5 + 100 * std::cos(std::numbers::pi / 6);
        const double scale = 200 / boxW;
        QTest::newRow("30°, centred, shrinks with its box")
            << a4 << frameForBox({ 297.5 - boxW / 2, 421 - boxH / 2, boxW, boxH }, { 200, 100 }) << 30.0 << square200
            << QRectF(0, 100 - boxH * scale / 2, 200, boxH * scale) << true;
        QTest::newRow("half turn: as upright") << a4 << QRectF(595 - 120, 842 - 80, 100, 50) << 180.0 << croppedTurned
                                               << QRectF(700 - 120, 500 - 80, 100, 50) << false;
    }
    void carriedTurned()
    {
        QFETCH(PageGeometry, from);
        QFETCH(QRectF, frameOnSource);
        QFETCH(double, degrees);
        QFETCH(PageGeometry, to);
        QFETCH(QRectF, boxOnTarget);
        QFETCH(bool, madeSmaller);
        const CarriedStamp carried = carryStamp(from, displayRectToPage(from, frameOnSource), to, degrees);
        QCOMPARE(carried.madeSmaller, madeSmaller);
        const QRectF frame = pageRectToDisplay(to, carried.rect);
        const QRectF box = turnedBounds(frame, degrees);
        QVERIFY2(near(box, boxOnTarget), text(box));
        // The frame as seen keeps its proportions, turned the same way.
        QVERIFY(std::abs(frame.width() / frame.height() - frameOnSource.width() / frameOnSource.height()) < 1e-9);
        if (!madeSmaller)
            QVERIFY(std::abs(frame.width() - frameOnSource.width()) < 1e-9);
        QVERIFY(QRectF(QPointF(0, 0), displaySize(to)).adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(box));
    }

    // A turn keeps the turned stamp on the page, moving it as little as
    // needed; rectangles as seen.
    void turnedOnPage_data()
    {
        QTest::addColumn<PageGeometry>("target");
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<double>("fromDegrees");
        QTest::addColumn<double>("toDegrees");
        QTest::addColumn<QRectF>("expected");
        QTest::addColumn<bool>("madeSmaller");
        QTest::newRow("room enough: stays")
            << a4 << QRectF(200, 300, 100, 50) << 0.0 << 90.0 << QRectF(200, 300, 100, 50) << false;
        // 200 × 40 at the top; turned, its box reaches 78 above the page.
        QTest::newRow("wide stamp at the top comes down")
            << a4 << QRectF(100, 800, 200, 40) << 0.0 << 90.0 << QRectF(100, 722, 200, 40) << false;
        QTest::newRow("turned page: the same as seen")
            << croppedTurned << QRectF(100, 458, 200, 40) << 0.0 << 270.0 << QRectF(100, 380, 200, 40) << false;
        QTest::newRow("45° near the right edge") << croppedTurned << QRectF(600, 200, 100, 100) << 0.0 << 45.0
                                                 << QRectF(700 - diagonal / 2 - 50, 200, 100, 100) << false;
        // Turned, the 250 wide stamp is 250 high on a 200 high page.
        QTest::newRow("too high once turned: smaller")
            << landscape300 << QRectF(20, 80, 250, 40) << 0.0 << 90.0 << QRectF(45, 84, 200, 32) << true;
        QTest::newRow("back upright from a quarter turn")
            << a4 << QRectF(-50, 400, 200, 40) << 90.0 << 0.0 << QRectF(0, 400, 200, 40) << false;
        // Put half beside the page by the user: a turn does not pull it in.
        QTest::newRow("beyond the edge already: stays")
            << a4 << QRectF(545, 400, 100, 50) << 0.0 << 90.0 << QRectF(545, 400, 100, 50) << false;
    }
    void turnedOnPage()
    {
        QFETCH(PageGeometry, target);
        QFETCH(QRectF, frame);
        QFETCH(double, fromDegrees);
        QFETCH(double, toDegrees);
        QFETCH(QRectF, expected);
        QFETCH(bool, madeSmaller);
        const QRectF rect = displayRectToPage(target, frame);
        const CarriedStamp kept = turnedStampOnPage(target, rect, fromDegrees, toDegrees);
        QCOMPARE(kept.madeSmaller, madeSmaller);
        const QRectF shown = pageRectToDisplay(target, kept.rect);
        QVERIFY2(near(shown, expected), text(shown));
        if (expected == frame)
            QCOMPARE(kept.rect, rect);
    }

    void anchored_data()
    {
        QTest::addColumn<PageGeometry>("target");
        QTest::addColumn<StampPosition>("position");
        QTest::addColumn<QRectF>("shown");
        QTest::newRow("top left") << a4 << StampPosition::TopLeft << QRectF(24, 842 - 24 - 40, 100, 40);
        QTest::newRow("top right") << a4 << StampPosition::TopRight << QRectF(595 - 124, 842 - 64, 100, 40);
        QTest::newRow("bottom left") << a4 << StampPosition::BottomLeft << QRectF(24, 24, 100, 40);
        QTest::newRow("bottom right turned")
            << a4Turned << StampPosition::BottomRight << QRectF(842 - 124, 24, 100, 40);
        QTest::newRow("centre, margin ignored")
            << croppedTurned << StampPosition::Center << QRectF(350 - 50, 250 - 20, 100, 40);
    }
    void anchored()
    {
        QFETCH(PageGeometry, target);
        QFETCH(StampPosition, position);
        QFETCH(QRectF, shown);
        const QRectF placed = anchoredStampRect(target, QSizeF(100, 40), position, 24);
        QVERIFY(near(pageRectToDisplay(target, placed), shown));
    }
};

MARKWELL_TEST_MAIN(TestStampAnchoring, QCoreApplication)
#include "tst_stampanchoring.moc"
