// SPDX-License-Identifier: GPL-3.0-or-later
// Page space <-> display space for every rotation, boxes off the origin
// and crop boxes smaller than the media box.
#include "common/TestEnvironment.h"
#include "platform/PageGeometry.h"

#include <QCoreApplication>
#include <QTest>

using namespace markwell;

namespace {

bool sameComponents(const QRectF& a, const QRectF& b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

bool nearlySame(const QRectF& a, const QRectF& b)
{
    return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9 && std::abs(a.width() - b.width()) < 1e-9
        && std::abs(a.height() - b.height()) < 1e-9;
}

} // namespace

class TestPageGeometry : public QObject {
    Q_OBJECT

private slots:
    void normalizedRotation_data();
    void normalizedRotation();
    void conversions_data();
    void conversions();
    void roundTripsAreExact_data();
    void roundTripsAreExact();
    void newStampRect_data();
    void newStampRect();
    void stampImageMatrix_data();
    void stampImageMatrix();
};

void TestPageGeometry::normalizedRotation_data()
{
    QTest::addColumn<long long>("rotate");
    QTest::addColumn<int>("expected");
    const QList<std::pair<long long, int>> cases { { 0, 0 }, { 90, 90 }, { 180, 180 }, { 270, 270 }, { 360, 0 },
        { 450, 90 }, { -90, 270 }, { -180, 180 }, { -450, 270 }, { 45, 0 }, { 100, 0 }, { 720, 0 } };
    for (const auto& [rotate, expected] : cases)
        QTest::addRow("%lld", rotate) << rotate << expected;
}

void TestPageGeometry::normalizedRotation()
{
    QFETCH(long long, rotate);
    QFETCH(int, expected);
    QCOMPARE(markwell::normalizedRotation(rotate), expected);
}

void TestPageGeometry::conversions_data()
{
    QTest::addColumn<PageGeometry>("page");
    QTest::addColumn<QRectF>("pageRect");
    QTest::addColumn<QRectF>("displayRect");
    QTest::addColumn<QSizeF>("size");

    // A rectangle 90 right of and 160 above the crop box's corner, 80 wide
    // and 160 high, on a 400 x 600 crop box.
    const QRectF media(50, 20, 500, 700), crop(60, 40, 400, 600);
    const QRectF rect(150, 200, 80, 160);
    QTest::newRow("0") << PageGeometry { media, crop, 0 } << rect << QRectF(90, 160, 80, 160) << QSizeF(400, 600);
    // Turned clockwise: the page's left edge becomes the top.
    QTest::newRow("90") << PageGeometry { media, crop, 90 } << rect << QRectF(160, 230, 160, 80) << QSizeF(600, 400);
    QTest::newRow("180") << PageGeometry { media, crop, 180 } << rect << QRectF(230, 280, 80, 160) << QSizeF(400, 600);
    // The page's left edge becomes the bottom.
    QTest::newRow("270") << PageGeometry { media, crop, 270 } << rect << QRectF(280, 90, 160, 80) << QSizeF(600, 400);

    const QRectF offset(-300, -200, 200, 100);
    QTest::newRow("negative origin, no crop") << PageGeometry { offset, offset, 0 } << QRectF(-250, -150, 20, 10)
                                              << QRectF(50, 50, 20, 10) << QSizeF(200, 100);
    QTest::newRow("negative origin, 90") << PageGeometry { offset, offset, 90 } << QRectF(-250, -150, 20, 10)
                                         << QRectF(50, 130, 10, 20) << QSizeF(100, 200);
    QTest::newRow("whole crop box, 270") << PageGeometry { media, crop, 270 } << crop << QRectF(0, 0, 600, 400)
                                         << QSizeF(600, 400);
    QTest::newRow("outside the crop box, 180")
        << PageGeometry { media, crop, 180 } << QRectF(20, 30, 10, 5) << QRectF(430, 605, 10, 5) << QSizeF(400, 600);
}

void TestPageGeometry::conversions()
{
    QFETCH(PageGeometry, page);
    QFETCH(QRectF, pageRect);
    QFETCH(QRectF, displayRect);
    QFETCH(QSizeF, size);

    QVERIFY(sameComponents(pageRectToDisplay(page, pageRect), displayRect));
    QVERIFY(sameComponents(displayRectToPage(page, displayRect), pageRect));
    QCOMPARE(displaySize(page), size);

    // The transforms agree with the edge-wise mappings and invert each other.
    QVERIFY(nearlySame(pageToDisplayTransform(page).mapRect(pageRect), displayRect));
    QVERIFY(nearlySame(displayToPageTransform(page).mapRect(displayRect), pageRect));
    QVERIFY((pageToDisplayTransform(page) * displayToPageTransform(page)).isIdentity());
    // The crop box fills the display exactly.
    QVERIFY(nearlySame(pageToDisplayTransform(page).mapRect(page.cropBox), QRectF(QPointF(0, 0), size)));
}

void TestPageGeometry::roundTripsAreExact_data()
{
    QTest::addColumn<int>("rotation");
    for (const int rotation : { 0, 90, 180, 270 })
        QTest::addRow("%d", rotation) << rotation;
}

void TestPageGeometry::roundTripsAreExact()
{
    QFETCH(int, rotation);
    // Binary fractions, as the editor's whole-point frames at any zoom are
    // not: what must hold is that display -> page -> display gives back
    // the same numbers for values a page actually has.
    const PageGeometry page { QRectF(-17.5, 33.25, 612.75, 791.5), QRectF(0.5, 40.125, 500.25, 700.5), rotation };
    const QList<QRectF> rects { QRectF(10, 20, 30, 40), QRectF(0.5, 0.25, 100.125, 33.375), QRectF(-5, -7.5, 700, 800),
        QRectF(250.0625, 120.5, 0, 0) };
    for (const QRectF& rect : rects) {
        QVERIFY(sameComponents(displayRectToPage(page, pageRectToDisplay(page, rect)), rect));
        QVERIFY(sameComponents(pageRectToDisplay(page, displayRectToPage(page, rect)), rect));
    }
}

void TestPageGeometry::newStampRect_data()
{
    QTest::addColumn<PageGeometry>("page");
    QTest::addColumn<double>("aspectRatio");
    QTest::addColumn<QRectF>("expected");

    const auto plain = [](QRectF box) { return PageGeometry { box, box, 0 }; };
    QTest::newRow("square, 500 x 800") << plain({ 0, 0, 500, 800 }) << 1.0 << QRectF(180, 330, 140, 140);
    QTest::newRow("2:1, 500 x 800") << plain({ 0, 0, 500, 800 }) << 2.0 << QRectF(180, 365, 140, 70);
    QTest::newRow("wide page caps at 190") << plain({ 0, 0, 1000, 800 }) << 1.0 << QRectF(405, 305, 190, 190);
    QTest::newRow("letter width") << plain({ 0, 0, 612, 792 }) << 1.0
                                  << QRectF(306 - 85.68, 396 - 85.68, 171.36, 171.36);
    // A tall or wide image stays well inside the page, handles and all.
    QTest::newRow("tall: half the height") << plain({ 0, 0, 500, 800 }) << 0.1 << QRectF(230, 200, 40, 400);
    QTest::newRow("100 x 2000 image") << plain({ 0, 0, 595, 842 }) << 0.05 << QRectF(297.5 - 10.525, 210.5, 21.05, 421);
    QTest::newRow("wide, small page") << plain({ 0, 0, 200, 200 }) << 20.0 << QRectF(72, 98.6, 56, 2.8);
    QTest::newRow("media box off the origin") << plain({ 100, -50, 500, 800 }) << 1.0 << QRectF(280, 280, 140, 140);
    // Turned pages: 28 % of the width seen on screen, upright there, so the
    // page-space width and height swap at 90 and 270.
    const QRectF letter(0, 0, 612, 792);
    QTest::newRow("90") << PageGeometry { letter, letter, 90 } << 2.0 << QRectF(306 - 47.5, 396 - 95, 95, 190);
    QTest::newRow("270") << PageGeometry { letter, letter, 270 } << 2.0 << QRectF(306 - 47.5, 396 - 95, 95, 190);
    QTest::newRow("180") << PageGeometry { letter, letter, 180 } << 2.0
                         << QRectF(306 - 85.68, 396 - 42.84, 171.36, 85.68);
    // A crop box inside the media box: centred on what is visible.
    QTest::newRow("cropped") << PageGeometry { QRectF(0, 0, 1000, 1000), QRectF(600, 600, 300, 200), 0 } << 1.0
                             << QRectF(750 - 42, 700 - 42, 84, 84);
}

void TestPageGeometry::newStampRect()
{
    QFETCH(PageGeometry, page);
    QFETCH(double, aspectRatio);
    QFETCH(QRectF, expected);
    const QRectF rect = markwell::newStampRect(page, aspectRatio);
    QVERIFY2(nearlySame(rect, expected),
        qPrintable(QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height())));
    // Upright with the asked aspect ratio on screen, inside the visible box.
    const QRectF shown = pageRectToDisplay(page, rect);
    QVERIFY(std::abs(shown.width() / shown.height() - aspectRatio) < 1e-9);
    QVERIFY(QRectF(QPointF(0, 0), displaySize(page)).contains(shown));
}

void TestPageGeometry::stampImageMatrix_data()
{
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QTransform>("expected");
    // A 40 x 20 rectangle at (100, 200): the unrotated case is exactly
    // "w 0 0 h x y"; turned pages turn the image back.
    QTest::newRow("0") << 0 << QTransform(40, 0, 0, 20, 100, 200);
    QTest::newRow("90") << 90 << QTransform(0, 20, -40, 0, 140, 200);
    QTest::newRow("180") << 180 << QTransform(-40, 0, 0, -20, 140, 220);
    QTest::newRow("270") << 270 << QTransform(0, -20, 40, 0, 100, 220);
}

void TestPageGeometry::stampImageMatrix()
{
    QFETCH(int, rotation);
    QFETCH(QTransform, expected);
    const QRectF box(0, 0, 500, 800);
    const PageGeometry page { box, box, rotation };
    const QRectF rect(100, 200, 40, 20);
    QCOMPARE(markwell::stampImageMatrix(page, rect), expected);
    // A rectangle given with negative extents draws the same.
    QCOMPARE(markwell::stampImageMatrix(page, QRectF(140, 220, -40, -20)), expected);
    // The unit square fills the rectangle whatever the rotation.
    QVERIFY(nearlySame(expected.mapRect(QRectF(0, 0, 1, 1)), rect));
    // The image's top row (y = 1) is the top of what a viewer shows.
    const QPointF topShown = pageToDisplayTransform(page).map(expected.map(QPointF(0.5, 1)));
    const QRectF shown = pageRectToDisplay(page, rect);
    QVERIFY(std::abs(topShown.y() - shown.bottom()) < 1e-9);
}

MARKWELL_TEST_MAIN(TestPageGeometry, QCoreApplication)
#include "tst_pagegeometry.moc"
