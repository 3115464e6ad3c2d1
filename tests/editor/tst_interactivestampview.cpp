// SPDX-License-Identifier: GPL-3.0-or-later
// A stamp view driven by mouse events: selection, move, resize, clamps,
// whole-pixel frames, reports, cursors and drawing.
#include "StampViewDriver.h"
#include "common/PdfFixtures.h"
#include "common/TestEnvironment.h"
#include "editor/EditorOverlayView.h"
#include "editor/InteractiveStampView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <cmath>
#include <memory>

using namespace markwell;
using namespace markwell::test;

namespace {

// One frameChanged emission as received: the stamp's id and the y-up frame it carried. The fixture
// keeps them in arrival order, so tests can check both the count and each frame.
struct Report {
    QUuid id;
    QRectF frame;
};

// A 300 × 200 overlay holding one stamp view at (50, 40, 100, 50), y up.
struct Fixture {
    // The aspect goes into the StampItem and sets the height a resize takes; rgb colours the 20 ×
    // 10 PNG the view stretches over its frame, red by default and yellow where inkedDrawing needs
    // a colour that multiplies differently over black and white.
    explicit Fixture(double aspect = 2.0, unsigned rgb = 0xff0000)
        : parent(std::make_unique<EditorOverlayView>())
    {
        parent->resize(300, 200);
        // The item's own rect (1, 2, 3, 4) on page 0 is not the on-screen frame; drag checks it
        // still holds this value after a drag.
        view = new InteractiveStampView(
            StampItem(0, QRectF(1, 2, 3, 4), aspect, makePng(20, 10, false, rgb)), parent.get());
        // With the overlay 200 high, this y-up frame puts the widget's top at 200 - 40 - 50 = 110
        // in Qt's y-down geometry.
        view->setFrameInParent(QRectF(50, 40, 100, 50));
        // Both lambdas capture this, so the Fixture has to stay where it was built for as long as
        // the view can emit.
        QObject::connect(view, &InteractiveStampView::selectRequested, [this](const QUuid& id) { selected.append(id); });
        QObject::connect(view, &InteractiveStampView::frameChanged,
            [this](const QUuid& id, const QRectF& frame) { reports.append({ id, frame }); });
        parent->show();
    }

    // The overlay owns the view as its Qt child, so destroying this pointer also deletes view;
    // view is therefore held as a plain pointer.
    std::unique_ptr<EditorOverlayView> parent;
    InteractiveStampView* view = nullptr;
    QList<std::optional<QUuid>> selected;
    QList<Report> reports;
};

// Compares each edge with its floor, so any fractional edge fails. QRectF's right() and bottom()
// are x + width and y + height, so a whole origin with a fractional size fails too.
bool isIntegral(const QRectF& r)
{
    for (const double v : { r.left(), r.top(), r.right(), r.bottom() }) {
        if (v != std::floor(v))
            return false;
    }
    return true;
}

} // namespace

// Lets StampLook travel in a QTest data column for inkedDrawing_data and QFETCH.
Q_DECLARE_METATYPE(markwell::StampLook)

class TestInteractiveStampView : public QObject {
    Q_OBJECT

private slots:
    void placesFrameWithYUp();
    void drag_data();
    void drag();
    void clickWithoutMovementReportsOnce();
    void otherButtonsDoNothing();
    void cursors_data();
    void cursors();
    void drawing_data();
    void drawing();
    void redrawsNewImageData();
    void undecodableImageStillShowsFrame();
    void inkedDrawing_data();
    void inkedDrawing();
    void turnedStampTakesOnlyItsOwnPresses();
    void turnHandleTurnsAboutTheCentre();
};

void TestInteractiveStampView::placesFrameWithYUp()
{
    Fixture f;
    // QRect's y is the y-down top: 200 - 40 - 50 = 110.
    QCOMPARE(f.view->geometry(), QRect(50, 200 - 40 - 50, 100, 50));
    // The y-up frame survives a change of the overlay's height.
    f.parent->resize(300, 260);
    QCOMPARE(f.view->frameInParent(), QRectF(50, 40, 100, 50));
    // Same frame, new top: 260 - 40 - 50 = 170.
    QCOMPARE(f.view->geometry(), QRect(50, 260 - 40 - 50, 100, 50));
}

void TestInteractiveStampView::drag_data()
{
    // The test adds the frame origin (50, 40) to reach the overlay point it hands to the driver
    // helpers.
    QTest::addColumn<QPointF>("pressAt"); // stamp's own y-up coordinates
    QTest::addColumn<QPointF>("delta"); // final mouse offset from the press
    QTest::addColumn<double>("aspect");
    QTest::addColumn<QRectF>("expected"); // y-up frame in the 300 × 200 parent

    // A plain move adds the delta to the origin, (50 + 30, 40 - 10) = (80, 30), and keeps the
    // size.
    QTest::newRow("move") << QPointF(50, 25) << QPointF(30, -10) << 2.0 << QRectF(80, 30, 100, 50);
    // In frame coordinates the resize handle is the 16 × 16 square (84, 0, 16, 16). x 83 is just
    // outside it and y 16 is its excluded upper edge, so both this row and the next move by 40.
    QTest::newRow("one left of handle moves") << QPointF(83, 8) << QPointF(40, 0) << 2.0 << QRectF(90, 40, 100, 50);
    QTest::newRow("above handle moves") << QPointF(90, 16) << QPointF(40, 0) << 2.0 << QRectF(90, 40, 100, 50);
    // On the handle the width grows by dx to 140 and the height follows the aspect, 140 / 2 = 70;
    // dy 25 is ignored and the origin stays.
    QTest::newRow("resize 40 right") << QPointF(92, 8) << QPointF(40, 25) << 2.0 << QRectF(50, 40, 140, 70);
    // Width 100 - 200 is negative, so it stops at the minimum of 28, and the height is 28 / 2 =
    // 14.
    QTest::newRow("resize 200 left") << QPointF(84, 0) << QPointF(-200, 0) << 2.0 << QRectF(50, 40, 28, 14);
    // The same minimum width with aspect 0.5 gives a height of 28 / 0.5 = 56.
    QTest::newRow("resize aspect 0.5 to minimum")
        << QPointF(99, 1) << QPointF(-200, 0) << 0.5 << QRectF(50, 40, 28, 56);
    // Width 500 does not fit the 300 wide overlay, so it shrinks to 300 with height 300 / 2 = 150
    // and slides left to x 0. y 40 + 150 = 190 still fits under 200.
    QTest::newRow("resize past the parent shrinks with aspect")
        << QPointF(92, 8) << QPointF(400, 0) << 2.0 << QRectF(0, 40, 300, 150);
    // Clamps keep the size and move the frame flush: 300 - 100 = 200 on the right.
    QTest::newRow("clamp right") << QPointF(50, 25) << QPointF(500, 0) << 2.0 << QRectF(200, 40, 100, 50);
    QTest::newRow("clamp left") << QPointF(50, 25) << QPointF(-500, 0) << 2.0 << QRectF(0, 40, 100, 50);
    // y is up, so the highest origin that fits is 200 - 50 = 150.
    QTest::newRow("clamp top") << QPointF(50, 25) << QPointF(0, 500) << 2.0 << QRectF(50, 150, 100, 50);
    QTest::newRow("clamp bottom") << QPointF(50, 25) << QPointF(0, -500) << 2.0 << QRectF(50, 0, 100, 50);
    QTest::newRow("clamp corner") << QPointF(50, 25) << QPointF(-500, 500) << 2.0 << QRectF(0, 150, 100, 50);
    // x 60.5 rounds outward: left 60, right 160.5 up to 161, so the width becomes 101.
    QTest::newRow("fractional step rounds outward")
        << QPointF(50, 25) << QPointF(10.5, 0) << 2.0 << QRectF(60, 40, 101, 50);
}

// Drags through an intermediate step; every step works from the press, so
// only the final offset matters. Each step and the release report the frame.
void TestInteractiveStampView::drag()
{
    QFETCH(QPointF, pressAt);
    QFETCH(QPointF, delta);
    QFETCH(double, aspect);
    QFETCH(QRectF, expected);

    Fixture f(aspect);
    const QPointF start = QPointF(50, 40) + pressAt;
    press(f.view, start);
    // The press alone already puts the view into its drag state and asks once for selection.
    QVERIFY(f.view->isDraggingInteractively());
    QCOMPARE(f.selected, QList<std::optional<QUuid>> { f.view->stamp().id() });

    // An arbitrary intermediate offset; the frame must be whole pixels even before the final step.
    dragTo(f.view, start + QPointF(7, -3));
    QVERIFY(isIntegral(f.view->frameInParent()));
    dragTo(f.view, start + delta);
    QCOMPARE(f.view->frameInParent(), expected);
    // The widget geometry must agree with the y-up frame once it is flipped about the 200 high
    // overlay.
    QCOMPARE(QRectF(f.view->geometry()), flipY(expected, 200));
    release(f.view, start + delta);
    QVERIFY(!f.view->isDraggingInteractively());

    QCOMPARE(f.reports.size(), 3);
    for (const Report& r : std::as_const(f.reports)) {
        QCOMPARE(r.id, f.view->stamp().id());
        QVERIFY2(isIntegral(r.frame),
            qPrintable(QStringLiteral("frame not whole: %1,%2 %3x%4")
                           .arg(r.frame.x())
                           .arg(r.frame.y())
                           .arg(r.frame.width())
                           .arg(r.frame.height())));
    }
    // Report 0 came from the intermediate step and is only checked for whole pixels; reports 1 and
    // 2 come from the final move and the release.
    QCOMPARE(f.reports.at(1).frame, expected);
    QCOMPARE(f.reports.at(2).frame, expected);
    // The view reports, it does not change its record.
    QCOMPARE(f.view->stamp().rect, QRectF(1, 2, 3, 4));
}

void TestInteractiveStampView::clickWithoutMovementReportsOnce()
{
    Fixture f;
    // Selecting the stamp first shows that selection is still requested when nothing changes.
    f.view->setSelectedStamp(true);
    press(f.view, QPointF(60, 50));
    release(f.view, QPointF(60, 50));
    // Selecting an already selected stamp reports it all the same.
    QCOMPARE(f.selected, QList<std::optional<QUuid>> { f.view->stamp().id() });
    // The release alone reports, with the frame untouched: one report and no move.
    QCOMPARE(f.reports.size(), 1);
    QCOMPARE(f.reports.first().frame, QRectF(50, 40, 100, 50));
    QCOMPARE(f.view->frameInParent(), QRectF(50, 40, 100, 50));
}

void TestInteractiveStampView::otherButtonsDoNothing()
{
    Fixture f;
    // sendMouse takes the event type, the overlay point, the button that changed and the buttons
    // held. Only the right button is ever involved, so nothing is selected, reported or moved.
    sendMouse(f.view, QEvent::MouseButtonPress, QPointF(60, 50), Qt::RightButton, Qt::RightButton);
    sendMouse(f.view, QEvent::MouseMove, QPointF(90, 50), Qt::NoButton, Qt::RightButton);
    sendMouse(f.view, QEvent::MouseButtonRelease, QPointF(90, 50), Qt::RightButton, Qt::NoButton);
    QVERIFY(f.selected.isEmpty());
    QVERIFY(f.reports.isEmpty());
    QCOMPARE(f.view->frameInParent(), QRectF(50, 40, 100, 50));
}

void TestInteractiveStampView::cursors_data()
{
    QTest::addColumn<QPointF>("at"); // stamp's own y-up coordinates
    QTest::addColumn<int>("shape");
    // (90, 8) lies inside the handle square (84, 0, 16, 16). Its lower-left corner (84, 0) counts
    // too, because that edge is inclusive.
    QTest::newRow("handle") << QPointF(90, 8) << int(Qt::CrossCursor);
    QTest::newRow("handle corner") << QPointF(84, 0) << int(Qt::CrossCursor);
    // x 83 is one left of the handle and y 16 is its excluded upper edge, so both show the open
    // hand, like the centre.
    QTest::newRow("left of handle") << QPointF(83, 8) << int(Qt::OpenHandCursor);
    QTest::newRow("above handle") << QPointF(90, 16) << int(Qt::OpenHandCursor);
    QTest::newRow("centre") << QPointF(50, 25) << int(Qt::OpenHandCursor);
}

void TestInteractiveStampView::cursors()
{
    QFETCH(QPointF, at);
    QFETCH(int, shape);
    Fixture f;
    QVERIFY(f.view->hasMouseTracking());
    // Start from the other cursor so the hover must change it.
    hover(f.view, QPointF(50, 40) + (shape == Qt::CrossCursor ? QPointF(50, 25) : QPointF(92, 8)));
    hover(f.view, QPointF(50, 40) + at);
    QCOMPARE(int(f.view->cursor().shape()), shape);
}

void TestInteractiveStampView::drawing_data()
{
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QColor>("border");
    QTest::addColumn<QColor>("handle");
    // Over the red image: white at 0.75 gives (255, 191, 191), at 0.9 (255, 230, 230).
    QTest::newRow("unselected") << false << QColor(255, 191, 191) << QColor(255, 230, 230);
    // When selected, the border and the handle are drawn in the same opaque blue.
    QTest::newRow("selected") << true << QColor(0, 122, 255) << QColor(0, 122, 255);
}

void TestInteractiveStampView::drawing()
{
    QFETCH(bool, selected);
    QFETCH(QColor, border);
    QFETCH(QColor, handle);
    Fixture f;
    f.view->setSelectedStamp(selected);
    const QImage image = f.view->grab().toImage();
    // grab() renders the widget at its own geometry, 100 × 50.
    QCOMPARE(image.size(), QSize(100, 50));

    // Allows two levels per channel for the rounding of blended and antialiased pixels.
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2
            && std::abs(a.blue() - b.blue()) <= 2;
    };
    // Image stretched over the whole view; border on the outermost pixels;
    // handle in the lower-right corner (y-down row 50 - 8).
    QVERIFY(near(image.pixelColor(50, 25), QColor(255, 0, 0)));
    // Two pixels in from the corner is already image, so neither border is wider than two pixels
    // there.
    QVERIFY(near(image.pixelColor(2, 2), QColor(255, 0, 0)));
    // The left column, top row, right column and bottom row: the outermost pixels on each side.
    for (const QPoint p : { QPoint(0, 25), QPoint(50, 0), QPoint(99, 20), QPoint(50, 49) })
        QVERIFY2(near(image.pixelColor(p), border), qPrintable(image.pixelColor(p).name()));
    // A 2-pixel border covers the second pixel half; a 1-pixel one not at all.
    const QColor inner = image.pixelColor(1, 25);
    QCOMPARE(inner.red() == 255 && inner.green() == 0, !selected);
    // x 92 and y-down row 42 = 50 - 8 are the centre of the 16 × 16 handle in the lower-right
    // corner.
    QVERIFY2(near(image.pixelColor(92, 42), handle), qPrintable(image.pixelColor(92, 42).name()));
    // Rounded corners leave the handle's corner pixel mostly to the border/image.
    QVERIFY(!near(image.pixelColor(83, 42), handle));
}

void TestInteractiveStampView::redrawsNewImageData()
{
    Fixture f;
    QCOMPARE(f.view->grab().toImage().pixelColor(50, 25), QColor(255, 0, 0));
    StampItem blue = f.view->stamp();
    blue.imageData = makePng(20, 10, false, 0x0000ff);
    f.view->setStamp(blue);
    // Changing imageData through setStamp must redraw with the new image, so the centre turns
    // blue.
    QCOMPARE(f.view->grab().toImage().pixelColor(50, 25), QColor(0, 0, 255));
    // Same bytes in another buffer: still blue, and no stale image.
    StampItem copy = blue;
    copy.imageData = QByteArray(blue.imageData.constData(), blue.imageData.size());
    f.view->setStamp(copy);
    QCOMPARE(f.view->grab().toImage().pixelColor(50, 25), QColor(0, 0, 255));
}

void TestInteractiveStampView::undecodableImageStillShowsFrame()
{
    Fixture f;
    StampItem broken = f.view->stamp();
    // Bytes that cannot be decoded as an image.
    broken.imageData = QByteArray("not a png");
    f.view->setStamp(broken);
    f.view->setSelectedStamp(true);
    // A black canvas, so wherever the view draws no image the black stays visible.
    QImage canvas(100, 50, QImage::Format_ARGB32);
    canvas.fill(Qt::black);
    // Only DrawChildren is passed, without DrawWindowBackground, so the widget's background is not
    // painted and the canvas shows through wherever the view paints nothing.
    f.view->render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
    QCOMPARE(canvas.pixelColor(50, 25), QColor(Qt::black));
    // The blue selection border and handle are still painted without an image.
    QCOMPARE(canvas.pixelColor(0, 25), QColor(0, 122, 255));
    QCOMPARE(canvas.pixelColor(92, 42), QColor(0, 122, 255));
}

void TestInteractiveStampView::inkedDrawing_data()
{
    QTest::addColumn<StampLook>("look");
    QTest::addColumn<QColor>("overBlack");
    QTest::addColumn<QColor>("overWhite");
    // Normal blending at full opacity covers both halves with opaque yellow.
    QTest::newRow("normal") << StampLook {} << QColor(255, 255, 0) << QColor(255, 255, 0);
    // Multiply: yellow times black is black, and yellow times white is yellow.
    QTest::newRow("multiplied") << StampLook { 1, StampBlend::Multiply, 0 } << QColor(0, 0, 0) << QColor(255, 255, 0);
    // Half opacity mixes evenly. Over black, 255 / 2 rounds to 128 for red and green. Over white,
    // blue becomes 128 while red and green stay 255.
    QTest::newRow("50 %") << StampLook { 0.5, StampBlend::Normal, 0 } << QColor(128, 128, 0) << QColor(255, 255, 128);
}

// Drawn over what lies beneath as the copy draws it: half black, half white.
void TestInteractiveStampView::inkedDrawing()
{
    QFETCH(StampLook, look);
    QFETCH(QColor, overBlack);
    QFETCH(QColor, overWhite);
    Fixture f(2.0, 0xffff00);
    StampItem inked = f.view->stamp();
    inked.look = look;
    f.view->setStamp(inked);
    // The left 50 columns are painted black and the right 50 stay white, so one render shows both
    // backgrounds.
    QImage canvas(100, 50, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            canvas.setPixel(x, y, qRgb(0, 0, 0));
    f.view->render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2
            && std::abs(a.blue() - b.blue()) <= 2;
    };
    // (25, 20) lies in the black half and (70, 20) in the white half.
    QVERIFY2(near(canvas.pixelColor(25, 20), overBlack), qPrintable(canvas.pixelColor(25, 20).name()));
    QVERIFY2(near(canvas.pixelColor(70, 20), overWhite), qPrintable(canvas.pixelColor(70, 20).name()));
}

// The view covers the turned stamp's bounding box, but a press in a corner
// of that box beside the stamp goes to what lies beneath.
void TestInteractiveStampView::turnedStampTakesOnlyItsOwnPresses()
{
    Fixture f;
    StampItem turned = f.view->stamp();
    turned.look.rotation = 90;
    f.view->setStamp(turned);
    // 100 × 50 about its centre (100, 65): 50 × 100 as seen.
    QCOMPARE(f.view->frameInParent(), QRectF(50, 40, 100, 50));
    // Turned 90° about (100, 65), the box spans x 75 to 125 and y 15 to 115 (y up), so the
    // widget's y-down top is 200 - 115 = 85.
    QCOMPARE(f.view->geometry(), QRect(75, 200 - 115, 50, 100));

    turned.look.rotation = 30;
    f.view->setStamp(turned);
    // At 30° the box has fractional edges; the widget covers it rounded outward to whole pixels.
    const QRectF box = turnedBounds(QRectF(50, 40, 100, 50), 30);
    QCOMPARE(QRectF(f.view->geometry()), flipY(integralRect(box), 200));
    // True when the overlay's childAt at the y-down point returns this view, that is, where the
    // view claims a press.
    const auto claimed = [&](QPointF up) { return f.parent->childAt(flipY(up, 200).toPoint()) == f.view; };
    QVERIFY(claimed({ 100, 65 }));
    // Three points in from each corner of the box lies outside the turned rectangle.
    QVERIFY(!claimed(box.topLeft() + QPointF(3, 3))); // lower-left corner of the box, y up
    QVERIFY(!claimed(box.bottomRight() - QPointF(3, 3)));
}

void TestInteractiveStampView::turnHandleTurnsAboutTheCentre()
{
    Fixture f;
    f.view->setSelectedStamp(true);
    // turnHandleCentre works in frame coordinates; adding (50, 40) puts the handle straight above
    // the frame centre (100, 65).
    const QPointF handle = QPointF(50, 40) + turnHandleCentre(QRectF(0, 0, 100, 50));
    // Builds the move event itself, so that it can carry keyboard modifiers with the left button
    // held.
    const auto drag = [&](QPointF to, Qt::KeyboardModifiers modifiers) {
        const QPointF local = localPos(f.view, to);
        QMouseEvent event(
            QEvent::MouseMove, local, f.view->mapToGlobal(local), Qt::NoButton, Qt::LeftButton, modifiers);
        QApplication::sendEvent(f.view, &event);
    };
    press(f.view, handle);
    QCOMPARE(f.view->dragMode(), DragMode::Turn);
    // From above the centre (100, 65) to its right and a little below.
    drag({ 140, 60 }, Qt::NoModifier);
    // The point lies (40, -5) from the centre. Measured clockwise from straight up, that is
    // atan2(40, -5) = 90 + atan2(5, 40) degrees, about 97.1.
    const double free = 90 + std::atan2(5.0, 40.0) * 180 / M_PI;
    QVERIFY2(std::abs(f.view->angle() - free) < 1e-9, qPrintable(QString::number(f.view->angle())));
    drag({ 140, 60 }, Qt::ShiftModifier);
    // Shift snaps to steps of 15: 97.1 is nearer 90 than 105.
    QCOMPARE(f.view->angle(), 90.0);
    release(f.view, { 140, 60 });
    // The frame keeps its centre; every step was reported.
    QCOMPARE(f.view->frameInParent().center(), QPointF(100, 65));
    // Two moves and the release.
    QCOMPARE(f.reports.size(), 3);
    // Unselected, the same spot moves the stamp.
    f.view->setSelectedStamp(false);
    StampItem upright = f.view->stamp();
    // The view's stored record is set again before the same spot is pressed unselected.
    f.view->setStamp(upright);
    press(f.view, handle);
    QCOMPARE(f.view->dragMode(), DragMode::Move);
    release(f.view, handle);
}

MARKWELL_TEST_MAIN(TestInteractiveStampView, QApplication)
#include "tst_interactivestampview.moc"
