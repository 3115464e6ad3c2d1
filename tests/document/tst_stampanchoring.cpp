// SPDX-License-Identifier: GPL-3.0-or-later
// Stamps placed by rule: copies on pages of other sizes and rotations keep
// their distance to the nearer edges of the visible page; command-line
// positions sit at their corner with the margin.
#include "common/TestEnvironment.h"
#include "document/StampAnchoring.h"

#include <QCoreApplication>
#include <QTest>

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

bool near(const QRectF& a, const QRectF& b)
{
    return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9 && std::abs(a.width() - b.width()) < 1e-9
        && std::abs(a.height() - b.height()) < 1e-9;
}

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
