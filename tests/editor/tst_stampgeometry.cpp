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
};

void TestStampGeometry::handleIsLowerRightSquare()
{
    QCOMPARE(resizeHandleRect(QRectF(0, 0, 100, 50)), QRectF(84, 0, 16, 16));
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
    QTest::newRow("right edge excluded") << QPointF(100, 8) << false << false;
    QTest::newRow("top edge excluded") << QPointF(10, 50) << false << false;
    QTest::newRow("left of stamp") << QPointF(-0.5, 10) << false << false;
    QTest::newRow("below stamp") << QPointF(10, -0.5) << false << false;
}

void TestStampGeometry::hitTest()
{
    QFETCH(QPointF, point);
    QFETCH(bool, inStamp);
    QFETCH(bool, onHandle);
    const QRectF bounds(0, 0, 100, 50);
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

    const int move = int(DragMode::Move);
    const int resize = int(DragMode::Resize);
    const QRectF stamp(10, 20, 100, 50);
    QTest::newRow("move") << move << stamp << QPointF(15, -7) << 2.0 << QRectF(25, 13, 100, 50);
    QTest::newRow("move keeps size whatever the aspect")
        << move << stamp << QPointF(1, 1) << 0.0 << QRectF(11, 21, 100, 50);
    QTest::newRow("resize 40 right") << resize << stamp << QPointF(40, 0) << 2.0 << QRectF(10, 20, 140, 70);
    QTest::newRow("resize ignores dy") << resize << stamp << QPointF(40, -300) << 2.0 << QRectF(10, 20, 140, 70);
    QTest::newRow("resize 200 left stops at minimum")
        << resize << stamp << QPointF(-200, 0) << 2.0 << QRectF(10, 20, 28, 14);
    QTest::newRow("minimum with aspect 0.5") << resize << stamp << QPointF(-500, 0) << 0.5 << QRectF(10, 20, 28, 56);
    QTest::newRow("aspect below 0.1") << resize << stamp << QPointF(0, 0) << 0.05 << QRectF(10, 20, 100, 1000);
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

    const QRectF overlay(0, 0, 300, 200);
    QTest::newRow("inside stays") << QRectF(10, 20, 50, 25) << overlay << 2.0 << QRectF(10, 20, 50, 25);
    QTest::newRow("past left") << QRectF(-30, 20, 50, 25) << overlay << 2.0 << QRectF(0, 20, 50, 25);
    QTest::newRow("past right") << QRectF(280, 20, 50, 25) << overlay << 2.0 << QRectF(250, 20, 50, 25);
    QTest::newRow("past bottom") << QRectF(10, -5, 50, 25) << overlay << 2.0 << QRectF(10, 0, 50, 25);
    QTest::newRow("past top") << QRectF(10, 190, 50, 25) << overlay << 2.0 << QRectF(10, 175, 50, 25);
    QTest::newRow("past a corner") << QRectF(-10, 500, 50, 25) << overlay << 2.0 << QRectF(0, 175, 50, 25);
    // Width step gives 300 × 300, height step 200 × 200.
    QTest::newRow("400 wide, aspect 1") << QRectF(0, 0, 400, 400) << overlay << 1.0 << QRectF(0, 0, 200, 200);
    QTest::newRow("too wide, shrinks with aspect")
        << QRectF(-50, 10, 600, 100) << overlay << 4.0 << QRectF(0, 10, 300, 75);
    QTest::newRow("too tall only") << QRectF(10, 0, 50, 250) << overlay << 0.2 << QRectF(10, 0, 40, 200);
    QTest::newRow("uses stamp aspect, not frame's")
        << QRectF(0, 0, 400, 10) << overlay << 2.0 << QRectF(0, 0, 300, 150);
    QTest::newRow("container off origin")
        << QRectF(0, 0, 20, 20) << QRectF(50, 60, 100, 100) << 1.0 << QRectF(50, 60, 20, 20);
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
    const QRectF initial(200, 50, 60, 30);
    for (const double dx : { 40.0, 41.0, 100.0, 500.0 }) {
        const QRectF f = markwell::constrainedFrame(
            markwell::proposedFrame(DragMode::Move, initial, { dx, 0 }, 2.0), overlay, 2.0);
        QCOMPARE(f, QRectF(240, 50, 60, 30));
    }
    const QRectF back
        = markwell::constrainedFrame(markwell::proposedFrame(DragMode::Move, initial, { 39, 0 }, 2.0), overlay, 2.0);
    QCOMPARE(back, QRectF(239, 50, 60, 30));
}

void TestStampGeometry::integralRect_data()
{
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QRectF>("expected");

    QTest::newRow("whole") << QRectF(1, 2, 3, 4) << QRectF(1, 2, 3, 4);
    QTest::newRow("fractions grow outward") << QRectF(1.5, 2.2, 3, 4) << QRectF(1, 2, 4, 5);
    QTest::newRow("negative origin") << QRectF(-1.5, -0.2, 1, 1) << QRectF(-2, -1, 2, 2);
    QTest::newRow("rounding noise is not a pixel")
        << QRectF(9.9999999999, 20.0000000001, 130.0000000002, 64.9999999) << QRectF(10, 20, 130, 65);
    QTest::newRow("negative size normalised") << QRectF(10.5, 10.5, -5, -5) << QRectF(5, 5, 6, 6);
}

void TestStampGeometry::integralRect()
{
    QFETCH(QRectF, rect);
    QFETCH(QRectF, expected);
    const QRectF r = markwell::integralRect(rect);
    QCOMPARE(r, expected);
    for (const double v : { r.left(), r.top(), r.right(), r.bottom() })
        QCOMPARE(v, std::round(v));
}

// Area (0, 0, 100, 100); y up, so bottom() is the upper edge.
void TestStampGeometry::nudgedRect_data()
{
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QPointF>("step");
    QTest::addColumn<QRectF>("expected");
    const QRectF inside(40, 40, 20, 10);
    QTest::newRow("one point right") << inside << QPointF(1, 0) << inside.translated(1, 0);
    QTest::newRow("ten points down") << inside << QPointF(0, -10) << inside.translated(0, -10);
    QTest::newRow("stops flush at the right") << QRectF(75, 40, 20, 10) << QPointF(10, 0) << QRectF(80, 40, 20, 10);
    QTest::newRow("stops flush at the top") << QRectF(40, 87, 20, 10) << QPointF(0, 10) << QRectF(40, 90, 20, 10);
    QTest::newRow("stops flush at the left") << QRectF(4, 40, 20, 10) << QPointF(-10, 0) << QRectF(0, 40, 20, 10);
    QTest::newRow("flush: no further") << QRectF(80, 40, 20, 10) << QPointF(1, 0) << QRectF(80, 40, 20, 10);
    QTest::newRow("beyond: not further out") << QRectF(95, 40, 20, 10) << QPointF(1, 0) << QRectF(95, 40, 20, 10);
    QTest::newRow("beyond: not pulled back in") << QRectF(95, 40, 20, 10) << QPointF(-1, 0) << QRectF(94, 40, 20, 10);
    QTest::newRow("wider than the area") << QRectF(-10, 40, 120, 10) << QPointF(-1, 0) << QRectF(-10, 40, 120, 10);
}

void TestStampGeometry::nudgedRect()
{
    QFETCH(QRectF, rect);
    QFETCH(QPointF, step);
    QFETCH(QRectF, expected);
    QCOMPARE(markwell::nudgedRect(rect, step, QRectF(0, 0, 100, 100)), expected);
}

MARKWELL_TEST_MAIN(TestStampGeometry, QCoreApplication)
#include "tst_stampgeometry.moc"
