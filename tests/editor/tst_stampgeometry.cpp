// SPDX-License-Identifier: GPL-3.0-or-later
// Handle, hit test, move/resize proposals, container constraint and
// whole-pixel rounding of stamp frames in y-up overlay space.
#include "common/TestEnvironment.h"
#include "editor/StampGeometry.h"

#include <QCoreApplication>
#include <QTest>

#include <cmath>
#include <limits>

using namespace markwell;

// Each slot checks one free function from StampGeometry against data rows. Frames are y up, so y
// is the lower edge and bottom() is the upper one.
class TestStampGeometry : public QObject {
    Q_OBJECT

private slots:
    void handleIsLowerRightSquare();
    void hitTest_data();
    void hitTest();
    void proposedFrame_data();
    void proposedFrame();
    void constrainedFrame_data();
    void constrainedFrame();
    void moveAlongAnEdgeStaysFlush();
    void integralRect_data();
    void integralRect();
    void nudgedRect_data();
    void nudgedRect();
    void turnedResizeKeepsCorner_data();
    void turnedResizeKeepsCorner();
    void turnedFrameStaysInside_data();
    void turnedFrameStaysInside();
    void draggedAngle_data();
    void draggedAngle();
    void turnHandle();
};

void TestStampGeometry::handleIsLowerRightSquare()
{
    // A 16 × 16 square flush with the right end of the lower edge: x = 0 + 100 - 16 = 84, y = 0.
    QCOMPARE(resizeHandleRect(QRectF(0, 0, 100, 50)), QRectF(84, 0, 16, 16));
    // The same rule away from the origin: x = 10 + 30 - 16 = 24, and y stays 20.
    QCOMPARE(resizeHandleRect(QRectF(10, 20, 30, 40)), QRectF(24, 20, 16, 16));
}

void TestStampGeometry::hitTest_data()
{
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<bool>("inStamp");
    QTest::addColumn<bool>("onHandle");

    // Stamp bounds (0, 0, 100, 50); handle (84, 0, 16, 16).
    QTest::newRow("handle's lower-left corner") << QPointF(84, 0) << true << true;
    QTest::newRow("inside handle") << QPointF(99.5, 15.5) << true << true;
    QTest::newRow("one left of handle") << QPointF(83, 8) << true << false;
    QTest::newRow("just above handle") << QPointF(90, 16) << true << false;
    QTest::newRow("centre") << QPointF(50, 25) << true << false;
    QTest::newRow("origin") << QPointF(0, 0) << true << false;
    // The right and upper edges are exclusive: x 100 and y 50 are outside both the stamp and its
    // handle.
    QTest::newRow("right edge excluded") << QPointF(100, 8) << false << false;
    QTest::newRow("top edge excluded") << QPointF(10, 50) << false << false;
    // Half a point past the left or lower edge is already outside.
    QTest::newRow("left of stamp") << QPointF(-0.5, 10) << false << false;
    QTest::newRow("below stamp") << QPointF(10, -0.5) << false << false;
}

void TestStampGeometry::hitTest()
{
    QFETCH(QPointF, point);
    QFETCH(bool, inStamp);
    QFETCH(bool, onHandle);
    const QRectF bounds(0, 0, 100, 50);
    // The same containment test serves for the stamp and, with resizeHandleRect, for its handle.
    QCOMPARE(rectContainsPoint(bounds, point), inStamp);
    QCOMPARE(rectContainsPoint(resizeHandleRect(bounds), point), onHandle);
}

void TestStampGeometry::proposedFrame_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QRectF>("initial");
    QTest::addColumn<QPointF>("delta");
    QTest::addColumn<double>("aspect");
    QTest::addColumn<QRectF>("expected");

    // DragMode travels as an int in the data column and is cast back in proposedFrame.
    const int move = int(DragMode::Move);
    const int resize = int(DragMode::Resize);
    const QRectF stamp(10, 20, 100, 50);
    // A move adds the delta to the origin: (10 + 15, 20 - 7).
    QTest::newRow("move") << move << stamp << QPointF(15, -7) << 2.0 << QRectF(25, 13, 100, 50);
    // A move never looks at the aspect, so even 0 leaves the size alone.
    QTest::newRow("move keeps size whatever the aspect")
        << move << stamp << QPointF(1, 1) << 0.0 << QRectF(11, 21, 100, 50);
    // A resize adds dx to the width, giving 140, and takes the height from the aspect, 140 / 2 =
    // 70, keeping the origin.
    QTest::newRow("resize 40 right") << resize << stamp << QPointF(40, 0) << 2.0 << QRectF(10, 20, 140, 70);
    // dy plays no part, even at -300.
    QTest::newRow("resize ignores dy") << resize << stamp << QPointF(40, -300) << 2.0 << QRectF(10, 20, 140, 70);
    // 100 - 200 is negative, so the width stops at 28 and the height is 28 / 2 = 14.
    QTest::newRow("resize 200 left stops at minimum")
        << resize << stamp << QPointF(-200, 0) << 2.0 << QRectF(10, 20, 28, 14);
    // Aspect 0.5 at the minimum width: 28 / 0.5 = 56.
    QTest::newRow("minimum with aspect 0.5") << resize << stamp << QPointF(-500, 0) << 0.5 << QRectF(10, 20, 28, 56);
    // An aspect under 0.1 is raised to 0.1: 100 / 0.1 = 1000, not 100 / 0.05 = 2000.
    QTest::newRow("aspect below 0.1") << resize << stamp << QPointF(0, 0) << 0.05 << QRectF(10, 20, 100, 1000);
    // Zero, negative and NaN aspects all act as 0.1: 28 / 0.1 = 280.
    QTest::newRow("aspect 0") << resize << stamp << QPointF(-500, 0) << 0.0 << QRectF(10, 20, 28, 280);
    QTest::newRow("negative aspect") << resize << stamp << QPointF(-500, 0) << -3.0 << QRectF(10, 20, 28, 280);
    QTest::newRow("NaN aspect") << resize << stamp << QPointF(-500, 0) << std::numeric_limits<double>::quiet_NaN()
                                << QRectF(10, 20, 28, 280);
    // The height follows the width from the aspect, not the frame's own shape.
    QTest::newRow("resize uses aspect, not frame shape")
        << resize << QRectF(0, 0, 100, 100) << QPointF(0, 0) << 4.0 << QRectF(0, 0, 100, 25);
}

void TestStampGeometry::proposedFrame()
{
    QFETCH(int, mode);
    QFETCH(QRectF, initial);
    QFETCH(QPointF, delta);
    QFETCH(double, aspect);
    QFETCH(QRectF, expected);
    QCOMPARE(markwell::proposedFrame(DragMode(mode), initial, delta, aspect), expected);
}

void TestStampGeometry::constrainedFrame_data()
{
    QTest::addColumn<QRectF>("frame");
    QTest::addColumn<QRectF>("container");
    QTest::addColumn<double>("aspect");
    QTest::addColumn<QRectF>("expected");

    // The constraint rows use a 300 × 200 container at the origin.
    const QRectF overlay(0, 0, 300, 200);
    QTest::newRow("inside stays") << QRectF(10, 20, 50, 25) << overlay << 2.0 << QRectF(10, 20, 50, 25);
    // A frame out on one side slides back flush and keeps its size.
    QTest::newRow("past left") << QRectF(-30, 20, 50, 25) << overlay << 2.0 << QRectF(0, 20, 50, 25);
    QTest::newRow("past right") << QRectF(280, 20, 50, 25) << overlay << 2.0 << QRectF(250, 20, 50, 25);
    QTest::newRow("past bottom") << QRectF(10, -5, 50, 25) << overlay << 2.0 << QRectF(10, 0, 50, 25);
    // y is up, so 200 - 25 = 175 is the highest origin that fits.
    QTest::newRow("past top") << QRectF(10, 190, 50, 25) << overlay << 2.0 << QRectF(10, 175, 50, 25);
    // Both axes at once: x goes to 0 and y to 175.
    QTest::newRow("past a corner") << QRectF(-10, 500, 50, 25) << overlay << 2.0 << QRectF(0, 175, 50, 25);
    // Width step gives 300 × 300, height step 200 × 200.
    QTest::newRow("400 wide, aspect 1") << QRectF(0, 0, 400, 400) << overlay << 1.0 << QRectF(0, 0, 200, 200);
    QTest::newRow("too wide, shrinks with aspect")
        << QRectF(-50, 10, 600, 100) << overlay << 4.0 << QRectF(0, 10, 300, 75);
    // Width 50 fits but height 250 does not: the height becomes 200 and the width 200 × 0.2 = 40.
    QTest::newRow("too tall only") << QRectF(10, 0, 50, 250) << overlay << 0.2 << QRectF(10, 0, 40, 200);
    // The height comes from aspect 2, 300 / 2 = 150, not from the frame's own height of 10.
    QTest::newRow("uses stamp aspect, not frame's")
        << QRectF(0, 0, 400, 10) << overlay << 2.0 << QRectF(0, 0, 300, 150);
    // The frame slides to the container's origin (50, 60).
    QTest::newRow("container off origin")
        << QRectF(0, 0, 20, 20) << QRectF(50, 60, 100, 100) << 1.0 << QRectF(50, 60, 20, 20);
    // A container with no width or no height leaves the frame exactly as given.
    QTest::newRow("zero-width container")
        << QRectF(-5, -5, 400, 10) << QRectF(0, 0, 0, 200) << 1.0 << QRectF(-5, -5, 400, 10);
    QTest::newRow("zero-height container")
        << QRectF(-5, -5, 400, 10) << QRectF(0, 0, 300, 0) << 1.0 << QRectF(-5, -5, 400, 10);
    // The container wins over the minimum width.
    QTest::newRow("aspect below 0.1 in a short container")
        << QRectF(5, 5, 28, 280) << overlay << 0.0 << QRectF(5, 0, 20, 200);
}

void TestStampGeometry::constrainedFrame()
{
    QFETCH(QRectF, frame);
    QFETCH(QRectF, container);
    QFETCH(double, aspect);
    QFETCH(QRectF, expected);
    QCOMPARE(markwell::constrainedFrame(frame, container, aspect), expected);
}

// Past an edge the stamp stays flush until the mouse is back where the stamp,
// at its offset from the press, fits again.
void TestStampGeometry::moveAlongAnEdgeStaysFlush()
{
    const QRectF overlay(0, 0, 300, 200);
    // The right edge is 260, which leaves 40 of room before the container's 300.
    const QRectF initial(200, 50, 60, 30);
    // From dx 40, the exact room, upward, every offset ends flush at 240.
    for (const double dx : { 40.0, 41.0, 100.0, 500.0 }) {
        const QRectF f = markwell::constrainedFrame(
            markwell::proposedFrame(DragMode::Move, initial, { dx, 0 }, 2.0), overlay, 2.0);
        QCOMPARE(f, QRectF(240, 50, 60, 30));
    }
    // Each frame is proposed afresh from the initial one, so the first offset that fits, 39, moves
    // it at once to 239.
    const QRectF back
        = markwell::constrainedFrame(markwell::proposedFrame(DragMode::Move, initial, { 39, 0 }, 2.0), overlay, 2.0);
    QCOMPARE(back, QRectF(239, 50, 60, 30));
}

void TestStampGeometry::integralRect_data()
{
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QRectF>("expected");

    QTest::newRow("whole") << QRectF(1, 2, 3, 4) << QRectF(1, 2, 3, 4);
    // Left and lower edges floor and right and upper edges ceil. x 1.5 goes to 1 and right 4.5 to
    // 5, giving width 4; y 2.2 goes to 2 and top 6.2 to 7, giving height 5.
    QTest::newRow("fractions grow outward") << QRectF(1.5, 2.2, 3, 4) << QRectF(1, 2, 4, 5);
    // Negative coordinates round the same way: -1.5 to -2 and -0.5 to 0; -0.2 to -1 and 0.8 to 1.
    QTest::newRow("negative origin") << QRectF(-1.5, -0.2, 1, 1) << QRectF(-2, -1, 2, 2);
    // Edges this close to a whole number snap to it instead of growing a pixel outward.
    QTest::newRow("rounding noise is not a pixel")
        << QRectF(9.9999999999, 20.0000000001, 130.0000000002, 64.9999999) << QRectF(10, 20, 130, 65);
    // First normalised to (5.5, 5.5, 5, 5): left 5 and right 10.5 to 11, so width and height are
    // 6.
    QTest::newRow("negative size normalised") << QRectF(10.5, 10.5, -5, -5) << QRectF(5, 5, 6, 6);
}

void TestStampGeometry::integralRect()
{
    QFETCH(QRectF, rect);
    QFETCH(QRectF, expected);
    const QRectF r = markwell::integralRect(rect);
    QCOMPARE(r, expected);
    // Every edge must come out whole.
    for (const double v : { r.left(), r.top(), r.right(), r.bottom() })
        QCOMPARE(v, std::round(v));
}

// Area (0, 0, 100, 100); y up, so bottom() is the upper edge.
void TestStampGeometry::nudgedRect_data()
{
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QPointF>("step");
    QTest::addColumn<QRectF>("expected");
    // These rows nudge within the area (0, 0, 100, 100).
    const QRectF inside(40, 40, 20, 10);
    QTest::newRow("one point right") << inside << QPointF(1, 0) << inside.translated(1, 0);
    QTest::newRow("ten points down") << inside << QPointF(0, -10) << inside.translated(0, -10);
    // The right edge would reach 95 + 10 = 105, past 100, so the step stops with the right edge
    // flush at x 80.
    QTest::newRow("stops flush at the right") << QRectF(75, 40, 20, 10) << QPointF(10, 0) << QRectF(80, 40, 20, 10);
    // The upper edge would reach 97 + 10 = 107, so y stops at 90.
    QTest::newRow("stops flush at the top") << QRectF(40, 87, 20, 10) << QPointF(0, 10) << QRectF(40, 90, 20, 10);
    QTest::newRow("stops flush at the left") << QRectF(4, 40, 20, 10) << QPointF(-10, 0) << QRectF(0, 40, 20, 10);
    QTest::newRow("flush: no further") << QRectF(80, 40, 20, 10) << QPointF(1, 0) << QRectF(80, 40, 20, 10);
    // A rect already past an edge is not moved further out by a step toward that edge.
    QTest::newRow("beyond: not further out") << QRectF(95, 40, 20, 10) << QPointF(1, 0) << QRectF(95, 40, 20, 10);
    // A step back inward moves by its full 1 point, not all the way to flush.
    QTest::newRow("beyond: not pulled back in") << QRectF(95, 40, 20, 10) << QPointF(-1, 0) << QRectF(94, 40, 20, 10);
    // Wider than the area, a step outward on the left leaves it unchanged.
    QTest::newRow("wider than the area") << QRectF(-10, 40, 120, 10) << QPointF(-1, 0) << QRectF(-10, 40, 120, 10);
}

void TestStampGeometry::nudgedRect()
{
    QFETCH(QRectF, rect);
    QFETCH(QPointF, step);
    QFETCH(QRectF, expected);
    QCOMPARE(markwell::nudgedRect(rect, step, QRectF(0, 0, 100, 100)), expected);
}

void TestStampGeometry::turnedResizeKeepsCorner_data()
{
    QTest::addColumn<double>("degrees");
    QTest::addColumn<QPointF>("delta");
    QTest::addColumn<QSizeF>("size");
    // 100 × 50, aspect 2. The mouse's offset counts along the stamp's own
    // x axis: (cos, -sin) once turned clockwise with y up.
    QTest::newRow("upright") << 0.0 << QPointF(40, 13) << QSizeF(140, 70);
    // At 90° the axis is (cos 90, -sin 90) = (0, -1), so the delta (5, -40) projects to 40.
    QTest::newRow("quarter turn: down is wider") << 90.0 << QPointF(5, -40) << QSizeF(140, 70);
    // (40, 0) projected on (0, -1) is 0, so nothing changes.
    QTest::newRow("quarter turn: right is nothing") << 90.0 << QPointF(40, 0) << QSizeF(100, 50);
    // At 180° the axis is (-1, 0), so -40 projects to +40.
    QTest::newRow("half turn: left is wider") << 180.0 << QPointF(-40, 0) << QSizeF(140, 70);
    // At 60° the axis is (0.5, -√3 / 2); this delta is 40 times that, so it projects to 40.
    QTest::newRow("60°") << 60.0 << QPointF(40 * 0.5, -40 * std::sqrt(3.0) / 2) << QSizeF(140, 70);
    // (-500, 0) projects to -250, so the width stops at 28 and the height at 14.
    QTest::newRow("60°, smaller than the minimum") << 60.0 << QPointF(-500, 0) << QSizeF(28, 14);
}

void TestStampGeometry::turnedResizeKeepsCorner()
{
    QFETCH(double, degrees);
    QFETCH(QPointF, delta);
    QFETCH(QSizeF, size);
    const QRectF initial(200, 300, 100, 50);
    const QRectF frame = proposedTurnedFrame(DragMode::Resize, initial, degrees, delta, 2);
    QVERIFY2(std::abs(frame.width() - size.width()) < 1e-9 && std::abs(frame.height() - size.height()) < 1e-9,
        qPrintable(QStringLiteral("%1 x %2").arg(frame.width()).arg(frame.height())));
    // The first turned corner is the one a resize keeps in place.
    const QPointF before = turnedCorners(initial, degrees)[0];
    const QPointF after = turnedCorners(frame, degrees)[0];
    QVERIFY(std::abs(before.x() - after.x()) < 1e-9 && std::abs(before.y() - after.y()) < 1e-9);
    // A move is a move whatever the angle.
    QCOMPARE(proposedTurnedFrame(DragMode::Move, initial, degrees, delta, 2), initial.translated(delta));
}

void TestStampGeometry::turnedFrameStaysInside_data()
{
    QTest::addColumn<QRectF>("frame");
    QTest::addColumn<double>("degrees");
    QTest::addColumn<QRectF>("expected");
    const QRectF inside(100, 100, 100, 50);
    // Upright, only x slides, from -20 to 0.
    QTest::newRow("upright, as before") << QRectF(-20, 10, 100, 50) << 0.0 << QRectF(0, 10, 100, 50);
    // A 90° turn of 100 × 50 about its centre gives a 50 × 100 box. Centre x 10 puts the box's
    // left at -15, so the frame moves 15 right, to x -25.
    QTest::newRow("quarter turn: its 50 wide box touches the left edge")
        << QRectF(-40, 100, 100, 50) << 90.0 << QRectF(-25, 100, 100, 50);
    // With centre y 195, a 100 high box reaches 245; moving down 45 leaves y 125 and the box
    // spanning 100 to 200.
    QTest::newRow("quarter turn: top edge") << QRectF(100, 170, 100, 50) << 90.0 << QRectF(100, 125, 100, 50);
    QTest::newRow("45°, inside stays") << inside << 45.0 << inside;
    // A 45° turn of w × h has a square box with side (w + h) / √2.
    const double box = 150 / std::sqrt(2.0); // side of the 45° bounding box
    // The frame's centre starts at (0, -25). The box needs its centre at (box / 2, box / 2), so x
    // = box / 2 - 50 and y = box / 2 - 25.
    QTest::newRow("45°, lower-left corner")
        << QRectF(-50, -50, 100, 50) << 45.0 << QRectF(box / 2 - 50, box / 2 - 25, 100, 50);
    // The 45° box of a 400 × 200 frame is 424 wide; it shrinks to 200 high.
    const double scale = 200 / (600 / std::sqrt(2.0));
    // A scale of 200 / 424 ≈ 0.47 brings the box to 200 × 200 about the unchanged centre (200,
    // 100).
    QTest::newRow("45°, too large: shrinks with its proportions")
        << QRectF(0, 0, 400, 200) << 45.0 << QRectF(200 - 200 * scale, 100 - 100 * scale, 400 * scale, 200 * scale);
}

void TestStampGeometry::turnedFrameStaysInside()
{
    QFETCH(QRectF, frame);
    QFETCH(double, degrees);
    QFETCH(QRectF, expected);
    const QRectF container(0, 0, 300, 200);
    const QRectF result = constrainedTurnedFrame(frame, degrees, container, 2);
    const auto same = [](double a, double b) { return std::abs(a - b) < 1e-9; };
    QVERIFY2(same(result.x(), expected.x()) && same(result.y(), expected.y()) && same(result.width(), expected.width())
            && same(result.height(), expected.height()),
        qPrintable(QStringLiteral("%1, %2, %3 x %4")
                       .arg(result.x())
                       .arg(result.y())
                       .arg(result.width())
                       .arg(result.height())));
    const QRectF bounds = turnedBounds(result, degrees);
    // Whatever the row, the turned box of the result must lie within the container to within 1e-9.
    QVERIFY(bounds.left() >= -1e-9 && bounds.top() >= -1e-9 && bounds.right() <= 300 + 1e-9
        && bounds.bottom() <= 200 + 1e-9);
}

void TestStampGeometry::draggedAngle_data()
{
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<double>("initial");
    QTest::addColumn<bool>("snap");
    QTest::addColumn<double>("expected");
    // Centre (0, 0), pressed straight above it (y up).
    QTest::newRow("to the right is a clockwise quarter") << QPointF(10, 0) << 0.0 << false << 90.0;
    // Results are kept within 0 to 360, so a counter-clockwise quarter is 270, not -90.
    QTest::newRow("to the left") << QPointF(-10, 0) << 0.0 << false << 270.0;
    // 300 + 90 = 390 wraps to 30.
    QTest::newRow("adds to the angle it had") << QPointF(10, 0) << 300.0 << false << 30.0;
    // (sin 30°, cos 30°) lies 30° clockwise from straight up.
    QTest::newRow("30° free") << QPointF(std::sin(M_PI / 6), std::cos(M_PI / 6)) << 0.0 << false << 30.0;
    // Snap steps are 15°: 22 is nearer 15, and 23 is nearer 30.
    QTest::newRow("22° snaps to 15") << QPointF(std::sin(22 * M_PI / 180), std::cos(22 * M_PI / 180)) << 0.0 << true
                                     << 15.0;
    QTest::newRow("23° snaps to 30") << QPointF(std::sin(23 * M_PI / 180), std::cos(23 * M_PI / 180)) << 0.0 << true
                                     << 30.0;
    // 7 + 10 = 17 snaps to 15; snapping the 10° sweep first would give 7 + 15 = 22.
    QTest::newRow("snapping snaps the result, not the sweep")
        << QPointF(std::sin(10 * M_PI / 180), std::cos(10 * M_PI / 180)) << 7.0 << true << 15.0;
    // A point on the centre gives no direction, so the initial angle comes back.
    QTest::newRow("on the centre: unchanged") << QPointF(0, 0) << 42.0 << false << 42.0;
}

void TestStampGeometry::draggedAngle()
{
    QFETCH(QPointF, point);
    QFETCH(double, initial);
    QFETCH(bool, snap);
    QFETCH(double, expected);
    // The arguments are the centre, the press point, the current point, the initial angle and the
    // snap flag.
    const double angle = markwell::draggedAngle({ 0, 0 }, { 0, 20 }, point, initial, snap);
    QVERIFY2(std::abs(angle - expected) < 1e-9, qPrintable(QString::number(angle)));
}

void TestStampGeometry::turnHandle()
{
    // The middle of the top edge, just inside; a low stamp keeps it inside.
    QCOMPARE(turnHandleCentre(QRectF(0, 0, 100, 50)), QPointF(50, 50 - kTurnHandleRadius - 2));
    // For a stamp only 10 high, the centre sits at the vertical middle, 5, instead of just under
    // the upper edge.
    QCOMPARE(turnHandleCentre(QRectF(0, 0, 100, 10)), QPointF(50, 5));
    QVERIFY(turnHandleContains(QRectF(0, 0, 100, 50), QPointF(50 + kTurnHandleRadius, 41)));
    QVERIFY(!turnHandleContains(QRectF(0, 0, 100, 50), QPointF(50 + kTurnHandleRadius, 38)));
}

MARKWELL_TEST_MAIN(TestStampGeometry, QCoreApplication)
#include "tst_stampgeometry.moc"
