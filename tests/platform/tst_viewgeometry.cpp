// SPDX-License-Identifier: GPL-3.0-or-later
// Fit, zoom, scroll and the page ↔ view conversions of the page view, without widgets.
#include "platform/ViewGeometry.h"

#include "common/TestEnvironment.h"

#include <QTest>

using namespace markwell;

namespace {

// Compares doubles with a relative tolerance of 1e-9, scaled by their magnitudes but never tighter
// than 1e-9 absolute. For a = 1224 and b = 1224.0000001 the allowance is about 2.4e-6, so the pair
// passes.
bool near(double a, double b)
{
    return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(a) + std::abs(b));
}

// Two rectangles match when x, y, width and height are each near. Nothing is normalised, so a
// rectangle with negative width never matches its normalised twin.
bool nearRect(const QRectF& a, const QRectF& b)
{
    return near(a.x(), b.x()) && near(a.y(), b.y()) && near(a.width(), b.width()) && near(a.height(), b.height());
}

// Builds a layout from displaySize of the page and then clamps the scroll offset. The rows asking
// for 100000, 100000 therefore test the far end of the scroll range, not an offset that cannot be
// reached.
ViewLayout layoutOf(const PageGeometry& page, QSizeF viewport, double scale, QPoint scroll)
{
    return clampedScroll({ viewport, displaySize(page), scale, scroll });
}

} // namespace

// Registers PageGeometry with the meta-type system so a QTest data column can carry it.
Q_DECLARE_METATYPE(markwell::PageGeometry)

class TestViewGeometry : public QObject {
    Q_OBJECT
private slots:
    void conversions_data();
    void conversions();
    void fitCentresWholePage_data();
    void fitCentresWholePage();
    void scrollIsClampedAndMovesThePage();
    void zoomKeepsThePointUnderTheAnchor_data();
    void zoomKeepsThePointUnderTheAnchor();
    void zoomLimitsInWhatTheUserSees_data();
    void zoomLimitsInWhatTheUserSees();
    void renderSizeFollowsDevicePixelRatio();
    void flipIsItsOwnInverse();
};

// Which corner of the page rectangle on screen the crop box's lower-left
// corner (page space) lands in, per rotation: clockwise turns move it from
// lower-left to upper-left, upper-right, lower-right.
enum Corner { LowerLeft, UpperLeft, UpperRight, LowerRight };

// Holds one plain page at its fit scale, then each rotation with four scales and three scrolls for
// two pages: 97 rows in all. In one page the media and crop boxes are equal but far from the
// origin. In the other the crop box lies inside that media box.
void TestViewGeometry::conversions_data()
{
    QTest::addColumn<PageGeometry>("page");
    QTest::addColumn<QSizeF>("viewport");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPoint>("scroll");
    QTest::addColumn<int>("corner");

    const PageGeometry plain { { 0, 0, 612, 792 }, { 0, 0, 612, 792 }, 0 };
    // Fractional, negative and large origins make any conversion that drops or rounds the box
    // offset miss by far more than the near tolerance.
    const QRectF offMedia(-300.5, 1000.25, 500, 700);
    const QRectF smallerCrop(-250.5, 1040.25, 410, 600);
    const QSizeF viewport(800, 600);
    // corners[r] is the corner for rotation 90 * r, in the clockwise order of Corner.
    const Corner corners[] = { LowerLeft, UpperLeft, UpperRight, LowerRight };
    QTest::newRow("plain fit") << plain << viewport << fitScale(viewport, displaySize(plain)) << QPoint() << 0;
    for (int r = 0; r < 4; ++r) {
        const int rotation = 90 * r;
        const PageGeometry offset { offMedia, offMedia, rotation };
        const PageGeometry cropped { offMedia, smallerCrop, rotation };
        for (double scale : { 0.37, 1.0, 2.5, 7.3 }) {
            for (QPoint scroll : { QPoint(0, 0), QPoint(133, 417), QPoint(100000, 100000) }) {
                // The name carries rotation, scale and scroll, so each of the two rows per
                // combination is distinct and a failure names its case.
                const QByteArray suffix = QByteArray::number(rotation) + " @" + QByteArray::number(scale) + " scroll "
                    + QByteArray::number(scroll.x()) + "," + QByteArray::number(scroll.y());
                QTest::newRow("offset media box " + suffix) << offset << viewport << scale << scroll << int(corners[r]);
                QTest::newRow("smaller crop box " + suffix)
                    << cropped << viewport << scale << scroll << int(corners[r]);
            }
        }
    }
}

void TestViewGeometry::conversions()
{
    QFETCH(PageGeometry, page);
    QFETCH(QSizeF, viewport);
    QFETCH(double, scale);
    QFETCH(QPoint, scroll);
    QFETCH(int, corner);
    const ViewLayout layout = layoutOf(page, viewport, scale, scroll);

    // The crop box covers exactly the page's rectangle on screen (y flipped).
    const QRectF down = pageRectInViewport(layout);
    // pageRectInViewport measures y downward from the viewport top, but page-to-view results are y
    // up. The expected rectangle keeps x and size and takes y = height − bottom. With height 600
    // and a page from 50 to 550 downward, the y-up rectangle starts at 50.
    const QRectF expectedUp(down.left(), viewport.height() - down.bottom(), down.width(), down.height());
    QVERIFY(nearRect(pageRectToView(page, layout, page.cropBox), expectedUp));

    // Rectangles inside, across the edge of and outside the crop box go there
    // and back exactly, in both directions.
    const QRectF& c = page.cropBox;
    // Tests three page rectangles: one inside the crop box, one across its left and upper edges,
    // and one wholly right of and below it. Page space has y up, so c.top() is the lower edge.
    const QList<QRectF> pageRects = { { c.x() + 10.25, c.y() + 20.5, 55.5, 13 },
        { c.x() - 30, c.y() + c.height() - 7, 80, 40.125 }, { c.right() + 100, c.top() - 50, 1, 2 } };
    for (const QRectF& r : pageRects) {
        const QRectF v = pageRectToView(page, layout, r);
        QVERIFY2(nearRect(viewRectToPage(page, layout, v), r), qPrintable(QString::number(r.x())));
        // Area scales by scale squared whatever the rotation, since a quarter turn swaps width and
        // height but keeps their product. For example, 55.5 × 13 at scale 2.5 must give 4509.375
        // square pixels.
        QVERIFY(near(v.width() * v.height(), r.width() * r.height() * scale * scale));
    }
    // Maps view rectangles the other way round. The last one runs from −40 to 860 across and from
    // 580 to 670 up, past the 800 × 600 viewport, so mapping is checked outside the page and the
    // viewport too.
    for (const QRectF& v : { QRectF(0, 0, 10, 10), QRectF(123.5, 77.25, 210, 33), QRectF(-40, 580, 900, 90) })
        QVERIFY(nearRect(pageRectToView(page, layout, viewRectToPage(page, layout, v)), v));

    // A small square at the crop box's lower-left corner lands in the corner
    // the rotation turns it to.
    const QRectF mark = pageRectToView(page, layout, { c.x(), c.y(), 1, 1 });
    const QRectF pageUp = expectedUp;
    // Compares the mark by its own lower-left corner. For the upper corners it sits one mark
    // height below the top edge, and for the right corners one mark width left of the right edge.
    // A 1 × 1 page square is scale × scale pixels in every rotation.
    const QPointF at = corner == LowerLeft ? pageUp.topLeft() // y up: top() is the lower edge
        : corner == UpperLeft              ? QPointF(pageUp.left(), pageUp.bottom() - mark.height())
        : corner == UpperRight             ? QPointF(pageUp.right() - mark.width(), pageUp.bottom() - mark.height())
                                           : QPointF(pageUp.right() - mark.width(), pageUp.top());
    QVERIFY2(near(mark.x(), at.x()) && near(mark.y(), at.y()),
        qPrintable(
            QStringLiteral("mark at %1,%2, expected %3,%4").arg(mark.x()).arg(mark.y()).arg(at.x()).arg(at.y())));
}

// A portrait page limited by the viewport height, a landscape page limited by its width, and
// fractional sizes that force rounding of the origin.
void TestViewGeometry::fitCentresWholePage_data()
{
    QTest::addColumn<QSizeF>("viewport");
    QTest::addColumn<QSizeF>("display");
    QTest::newRow("portrait in wide view") << QSizeF(1000, 600) << QSizeF(612, 792);
    QTest::newRow("landscape in tall view") << QSizeF(500, 900) << QSizeF(792, 612);
    QTest::newRow("odd sizes") << QSizeF(333, 777) << QSizeF(101.5, 99.25);
}

void TestViewGeometry::fitCentresWholePage()
{
    QFETCH(QSizeF, viewport);
    QFETCH(QSizeF, display);
    // At the fit scale the page needs no scrolling, so the largest scroll offset is zero on both
    // axes.
    const ViewLayout layout { viewport, display, fitScale(viewport, display), {} };
    QCOMPARE(maximumScrollOffset(layout), QPoint());
    const QRectF r = pageRectInViewport(layout);
    // Whole page and its edge inside, touching the margin on the tight axis.
    QVERIFY(r.left() >= kPageMargin - 0.5 && r.right() <= viewport.width() - kPageMargin + 0.5);
    QVERIFY(r.top() >= kPageMargin - 0.5 && r.bottom() <= viewport.height() - kPageMargin + 0.5);
    QVERIFY(
        near(r.width(), viewport.width() - 2 * kPageMargin) || near(r.height(), viewport.height() - 2 * kPageMargin));
    // Centred to the pixel, on whole pixels.
    QVERIFY(std::abs((r.left() - 0) - (viewport.width() - r.right())) <= 1.0);
    QVERIFY(std::abs((r.top() - 0) - (viewport.height() - r.bottom())) <= 1.0);
    // An exact compare: the origin must already be integral, so the page sits on the pixel grid.
    QCOMPARE(r.left(), std::round(r.left()));
    QCOMPARE(r.top(), std::round(r.top()));
}

void TestViewGeometry::scrollIsClampedAndMovesThePage()
{
    // At scale 2, a 612 × 792 page is 1224 × 1584 in a 400 × 300 viewport. The requested x of
    // 99999 is clamped to the largest offset, and the requested y of −5 to 0.
    const ViewLayout big = clampedScroll({ { 400, 300 }, { 612, 792 }, 2.0, { 99999, -5 } });
    const QPoint max = maximumScrollOffset(big);
    // The largest offset is the scaled page plus one margin on each side minus the viewport,
    // rounded up. For x that is ceil(1224 + 2 × margin − 400).
    QCOMPARE(max, QPoint(int(std::ceil(1224 + 2 * kPageMargin - 400)), int(std::ceil(1584 + 2 * kPageMargin - 300))));
    QCOMPARE(big.scrollOffset, QPoint(max.x(), 0));
    // At the far end the page's right edge sits one margin inside the viewport.
    QVERIFY(std::abs(pageRectInViewport(big).right() - (400 - kPageMargin)) < 1.0);
    ViewLayout moved = big;
    moved.scrollOffset = { max.x() - 10, 25 };
    // Lowering the x offset by 10 moves the page 10 pixels right, and raising y by 25 moves it 25
    // up. Scroll and page move opposite ways, one to one.
    QCOMPARE(pageRectInViewport(moved).topLeft(), pageRectInViewport(big).topLeft() + QPointF(10, -25));
}

void TestViewGeometry::zoomKeepsThePointUnderTheAnchor_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<QPointF>("anchor");
    QTest::addColumn<QPoint>("scroll");
    QTest::newRow("in from fit") << 0.7 << 0.7 * kZoomStep << QPointF(300, 200) << QPoint();
    QTest::newRow("in while scrolled") << 2.0 << 3.0 << QPointF(120, 260) << QPoint(300, 500);
    QTest::newRow("out while scrolled") << 3.0 << 2.0 << QPointF(390, 10) << QPoint(900, 1100);
}

void TestViewGeometry::zoomKeepsThePointUnderTheAnchor()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(QPointF, anchor);
    QFETCH(QPoint, scroll);
    // The scroll is clamped before zooming, so the anchor arithmetic starts from a reachable
    // offset.
    const ViewLayout before = clampedScroll({ { 400, 300 }, { 612, 792 }, from, scroll });
    const ViewLayout after = zoomedLayout(before, to, anchor);
    QCOMPARE(after.scale, to);
    // Maps a viewport point to its place on the display page in points: its offset from the page's
    // top left, divided by the scale.
    const auto pointUnder = [](const ViewLayout& l, QPointF p) {
        const QRectF r = pageRectInViewport(l);
        return (p - r.topLeft()) / l.scale;
    };
    // Scroll offsets are whole pixels: the point may move by half a pixel.
    const QPointF drift = (pointUnder(after, anchor) - pointUnder(before, anchor)) * to;
    QVERIFY2(std::abs(drift.x()) <= 0.5 + 1e-9 && std::abs(drift.y()) <= 0.5 + 1e-9,
        qPrintable(QStringLiteral("drift %1,%2").arg(drift.x()).arg(drift.y())));
    // Requests outside the range are clamped: 1000 to kMaxScale and 0 to kMinScale for this letter
    // page in a 400 × 300 view.
    QCOMPARE(zoomedLayout(before, 1000, anchor).scale, kMaxScale);
    QCOMPARE(zoomedLayout(before, 0, anchor).scale, kMinScale);
}

// Whatever a page measures in points (a letter sheet with /UserUnit 72 is
// 8.5 × 11), it is fitted to the viewport, zooms in well beyond the fit and
// never shrinks below a visible size.
void TestViewGeometry::zoomLimitsInWhatTheUserSees_data()
{
    QTest::addColumn<QSizeF>("viewport");
    QTest::addColumn<QSizeF>("display");
    // The three sizes in the middle are a tiny page and a huge one, for which only the relative
    // checks below must hold.
    QTest::addColumn<bool>("ordinary"); // the fixed limits hold (a large window zooms further)

    QTest::newRow("letter") << QSizeF(800, 600) << QSizeF(612, 792) << true;
    QTest::newRow("letter, large window") << QSizeF(2400, 1500) << QSizeF(612, 792) << false;
    QTest::newRow("letter in inches (user unit 72)") << QSizeF(800, 600) << QSizeF(8.5, 11) << false;
    QTest::newRow("A0 in metres (user unit 2834.6)") << QSizeF(800, 600) << QSizeF(0.841, 1.189) << false;
    QTest::newRow("poster of 200 inches") << QSizeF(400, 300) << QSizeF(14400, 14400) << false;
    QTest::newRow("viewport smaller than its margins") << QSizeF(10, 10) << QSizeF(612, 792) << true;
}

void TestViewGeometry::zoomLimitsInWhatTheUserSees()
{
    QFETCH(QSizeF, viewport);
    QFETCH(QSizeF, display);
    QFETCH(bool, ordinary);
    const ScaleLimits limits = scaleLimits(viewport, display);
    if (ordinary) {
        QCOMPARE(limits.minimum, kMinScale);
        QCOMPARE(limits.maximum, kMaxScale);
    }
    const double fit = fitScale(viewport, display);
    // The longer display side, against which the minimum shown size is measured.
    const double longer = std::max(display.width(), display.height());
    // The fit fills the viewport along one axis (margins aside).
    if (viewport.width() > 2 * kPageMargin) {
        const double free = std::min(viewport.width() - 2 * kPageMargin - display.width() * fit,
            viewport.height() - 2 * kPageMargin - display.height() * fit);
        QVERIFY2(std::abs(free) < 1e-6, qPrintable(QString::number(free)));
    }
    // The fit must lie between the limits, and the maximum must reach at least kMaxZoomOverFit
    // times the fit. So a large window or a tiny page raises the maximum above kMaxScale.
    QVERIFY(limits.minimum <= fit && fit <= limits.maximum);
    QVERIFY(limits.maximum >= kMaxZoomOverFit * fit - 1e-9);
    // At the minimum, the longer side shows at least kMinShownExtent pixels, or the fit's own
    // extent when that is smaller. The 1e-9 absorbs rounding.
    QVERIFY(longer * limits.minimum >= std::min(kMinShownExtent, longer * fit) - 1e-9);

    const ViewLayout fitted { viewport, display, fit, {} };
    const QPointF centre(viewport.width() / 2, viewport.height() / 2);
    // One zoom step in from the fit is within the limits, so the scale lands on fit × kZoomStep up
    // to fuzzy precision.
    QVERIFY(qFuzzyCompare(zoomedLayout(fitted, fit * kZoomStep, centre).scale, fit * kZoomStep));
    // Extreme requests clamp to this page's own limits, not to the fixed constants.
    QCOMPARE(zoomedLayout(fitted, 1e12, centre).scale, limits.maximum);
    QCOMPARE(zoomedLayout(fitted, 0, centre).scale, limits.minimum);
}

void TestViewGeometry::renderSizeFollowsDevicePixelRatio()
{
    // Scale 0.5 on 612 × 792 gives 306 × 396 logical pixels. The render size multiplies this by
    // the device pixel ratio.
    const ViewLayout layout { { 800, 600 }, { 612, 792 }, 0.5, {} };
    QCOMPARE(renderPixelSize(layout, 1.0), QSize(306, 396));
    QCOMPARE(renderPixelSize(layout, 2.0), QSize(612, 792));
    // At 1.25, 306 × 1.25 = 382.5 becomes 383 rather than being truncated to 382, and 396 × 1.25 =
    // 495 exactly.
    QCOMPARE(renderPixelSize(layout, 1.25), QSize(383, 495));
}

void TestViewGeometry::flipIsItsOwnInverse()
{
    // Flipping within height 200 turns y 20 with height 40 into 200 − 20 − 40 = 140, keeping x and
    // size.
    const QRectF upRect(10, 20, 30, 40);
    const QRectF downRect = flipY(upRect, 200);
    QCOMPARE(downRect, QRectF(10, 140, 30, 40));
    QCOMPARE(flipY(downRect, 200), upRect);
    // A point at y 0 maps to 200, and flipping twice returns the input.
    QCOMPARE(flipY(QPointF(5, 0), 200), QPointF(5, 200));
    QCOMPARE(flipY(flipY(QPointF(5, 33.5), 200), 200), QPointF(5, 33.5));
    // The transform for drawing flips the same way.
    QCOMPARE(flipYTransform(200).mapRect(upRect), downRect);
    QCOMPARE(flipYTransform(200).map(QPointF(5, 33.5)), flipY(QPointF(5, 33.5), 200));
}

// A QCoreApplication is enough, because no widget is created.
MARKWELL_TEST_MAIN(TestViewGeometry, QCoreApplication)
#include "tst_viewgeometry.moc"
