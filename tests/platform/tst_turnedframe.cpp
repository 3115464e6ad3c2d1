// SPDX-License-Identifier: GPL-3.0-or-later
// A stamp turned about its centre: its corners, bounds and containment, and
// the turned image the copy draws lying exactly where the editor shows the
// turned frame, on every page rotation with crop and offset boxes.
#include "common/TestEnvironment.h"
#include "platform/PageGeometry.h"
#include "platform/StampLook.h"
#include "platform/TurnedFrame.h"

#include <QCoreApplication>
#include <QTest>

#include <cmath>

using namespace markwell;

namespace {

// Each coordinate is checked against an absolute tolerance; copyMatchesEditor passes 1e-6 because
// it goes through several page transforms.
bool near(const QPointF& a, const QPointF& b, double tolerance = 1e-9)
{
    return std::abs(a.x() - b.x()) < tolerance && std::abs(a.y() - b.y()) < tolerance;
}

QString text(const QPointF& p)
{
    // Twelve significant digits in failure messages show differences that the default formatting
    // would round away.
    return QStringLiteral("(%1, %2)").arg(p.x(), 0, 'g', 12).arg(p.y(), 0, 'g', 12);
}

} // namespace

// Registering PageGeometry as a metatype lets it serve as a QTest column type for QFETCH.
Q_DECLARE_METATYPE(markwell::PageGeometry)

class TestTurnedFrame : public QObject {
    Q_OBJECT

private slots:
    void normalizedAngle_data();
    void normalizedAngle();
    void corners_data();
    void corners();
    void bounds_data();
    void bounds();
    void contains_data();
    void contains();
    void cornerStaysOnResize();
    void copyMatchesEditor_data();
    void copyMatchesEditor();
};

void TestTurnedFrame::normalizedAngle_data()
{
    QTest::addColumn<double>("degrees");
    QTest::addColumn<double>("expected");
    QTest::newRow("zero") << 0.0 << 0.0;
    QTest::newRow("full turn") << 360.0 << 0.0;
    QTest::newRow("negative") << -30.0 << 330.0;
    QTest::newRow("more than a turn") << 750.0 << 30.0;
    // 15.1 - 0.1 is not exactly 15 in binary floating point, so after 24 steps the sum can be
    // slightly off 360; normalizedAngle must still return 0.
    QTest::newRow("24 steps of 15") << [] {
        double a = 0;
        for (int i = 0; i < 24; ++i)
            a += 15.1 - 0.1;
        return a;
    }() << 0.0;
    // NaN and infinity both come out as 0.
    QTest::newRow("not a number") << std::nan("") << 0.0;
    QTest::newRow("infinite") << HUGE_VAL << 0.0;
}

void TestTurnedFrame::normalizedAngle()
{
    QFETCH(double, degrees);
    QFETCH(double, expected);
    QCOMPARE(markwell::normalizedAngle(degrees), expected);
    // 22.4 / 15 ≈ 1.49 rounds to 1 step, giving 15.
    QCOMPARE(snappedAngle(22.4, 15), 15.0);
    // -7.6 / 15 ≈ -0.51 rounds to -1 step, giving -15, which normalises to 345.
    QCOMPARE(snappedAngle(-7.6, 15), 345.0);
}

void TestTurnedFrame::corners_data()
{
    QTest::addColumn<double>("degrees");
    QTest::addColumn<QPointF>("lowerLeft");
    QTest::addColumn<QPointF>("upperRight");
    // A 40 × 20 frame at (100, 200), centre (120, 210); clockwise with y up.
    QTest::newRow("0") << 0.0 << QPointF(100, 200) << QPointF(140, 220);
    // At 90°, the lower-left offset (-20, -10) turns to (-10, 20), giving (110, 230); the
    // upper-right offset (20, 10) turns to (10, -20), giving (130, 190).
    QTest::newRow("90") << 90.0 << QPointF(110, 230) << QPointF(130, 190);
    QTest::newRow("180") << 180.0 << QPointF(140, 220) << QPointF(100, 200);
    QTest::newRow("270") << 270.0 << QPointF(130, 190) << QPointF(110, 230);
    QTest::newRow("-90 is 270") << -90.0 << QPointF(130, 190) << QPointF(110, 230);
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    // Corner offset (-20, -10) turned clockwise by 30 degrees.
    QTest::newRow("30") << 30.0 << QPointF(120 + (-20 * c - 10 * s), 210 + (20 * s - 10 * c))
                        << QPointF(120 + (20 * c + 10 * s), 210 + (-20 * s + 10 * c));
}

void TestTurnedFrame::corners()
{
    QFETCH(double, degrees);
    QFETCH(QPointF, lowerLeft);
    QFETCH(QPointF, upperRight);
    const QRectF frame(100, 200, 40, 20);
    // Corners come lower-left, lower-right, upper-right, upper-left, so 0 and 2 are opposite
    // corners, 0–1 is the 40-long edge and 1–2 the 20-long edge.
    const auto corners = turnedCorners(frame, degrees);
    QVERIFY2(near(corners[0], lowerLeft), qPrintable(text(corners[0])));
    QVERIFY2(near(corners[2], upperRight), qPrintable(text(corners[2])));
    // The turn keeps the centre and the edge lengths.
    QVERIFY(near((corners[0] + corners[2]) / 2, frame.center()));
    QVERIFY(std::abs(QLineF(corners[0], corners[1]).length() - 40) < 1e-9);
    QVERIFY(std::abs(QLineF(corners[1], corners[2]).length() - 20) < 1e-9);
    // The transform gives the same corners.
    QVERIFY(near(turnAbout(frame.center(), degrees).map(QPointF(100, 200)), corners[0]));
}

void TestTurnedFrame::bounds_data()
{
    QTest::addColumn<double>("degrees");
    QTest::addColumn<QRectF>("expected");
    QTest::newRow("0") << 0.0 << QRectF(100, 200, 40, 20);
    QTest::newRow("180") << 180.0 << QRectF(100, 200, 40, 20);
    QTest::newRow("90") << 90.0 << QRectF(110, 190, 20, 40);
    // At 45°, each side of the bounds is (w + h)·cos 45° = 60 / √2 ≈ 42.43, centred on (120, 210).
    const double d = (40 + 20) / std::sqrt(2.0);
    QTest::newRow("45") << 45.0 << QRectF(120 - d / 2, 210 - d / 2, d, d);
}

void TestTurnedFrame::bounds()
{
    QFETCH(double, degrees);
    QFETCH(QRectF, expected);
    const QRectF b = turnedBounds(QRectF(100, 200, 40, 20), degrees);
    QVERIFY(near(b.topLeft(), expected.topLeft()) && near(b.bottomRight(), expected.bottomRight()));
}

void TestTurnedFrame::contains_data()
{
    QTest::addColumn<double>("degrees");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<bool>("inside");
    // Frame 40 × 20 at (100, 200).
    QTest::newRow("0, lower-left corner") << 0.0 << QPointF(100, 200) << true;
    // The lower-left corner counts as inside, but a point on the right edge does not.
    QTest::newRow("0, right edge is outside") << 0.0 << QPointF(140, 210) << false;
    // Turned 90°, the frame spans x 110–130 and y 190–230, so (120, 228) is inside and (102, 210)
    // lies left of it.
    QTest::newRow("90, above the upright frame") << 90.0 << QPointF(120, 228) << true;
    QTest::newRow("90, where the upright frame was") << 90.0 << QPointF(102, 210) << false;
    QTest::newRow("45, centre") << 45.0 << QPointF(120, 210) << true;
    // (100, 191) is within the 45° bounds, roughly 98.8–141.2 by 188.8–231.2, but outside the
    // turned rectangle near that corner.
    QTest::newRow("45, corner of the bounds") << 45.0 << QPointF(100, 191) << false;
    // Along the long axis (0.707, -0.707), the offset (13, -13) projects to about 18.4, under the
    // half-length 20, and to 0 across it.
    QTest::newRow("45, along the long axis") << 45.0 << QPointF(120 + 13, 210 - 13) << true;
    // The offset (9, 9) projects to about 12.7 on the short axis, past its half-width 10.
    QTest::newRow("45, across the short axis") << 45.0 << QPointF(120 + 9, 210 + 9) << false;
}

void TestTurnedFrame::contains()
{
    QFETCH(double, degrees);
    QFETCH(QPointF, point);
    QFETCH(bool, inside);
    QCOMPARE(turnedRectContains(QRectF(100, 200, 40, 20), degrees, point), inside);
}

void TestTurnedFrame::cornerStaysOnResize()
{
    for (const double degrees : { 0.0, 30.0, 90.0, 200.0, 315.0 }) {
        const QRectF frame(100, 200, 40, 20);
        const QPointF corner = turnedCorners(frame, degrees)[0];
        // The new frame has the requested size, and its turned lower-left corner stays at the old
        // one for every angle in the loop.
        const QRectF bigger = turnedRectWithCorner(corner, QSizeF(80, 40), degrees);
        QVERIFY2(near(turnedCorners(bigger, degrees)[0], corner), qPrintable(QString::number(degrees)));
        QCOMPARE(bigger.size(), QSizeF(80, 40));
    }
}

void TestTurnedFrame::copyMatchesEditor_data()
{
    QTest::addColumn<PageGeometry>("page");
    QTest::addColumn<double>("degrees");
    const QRectF letter(0, 0, 612, 792);
    // The offset box has a negative origin, and the crop lies inside it, so box origins and
    // cropping must be carried through the transforms.
    const QRectF offset(-200, 150, 500, 700);
    const QRectF crop(-150, 200, 300, 400);
    for (const int rotation : { 0, 90, 180, 270 }) {
        for (const double degrees : { 0.0, 30.0, 90.0, 247.5 }) {
            QTest::addRow("letter, /Rotate %d, %g°", rotation, degrees)
                << PageGeometry { letter, letter, rotation } << degrees;
            QTest::addRow("offset and cropped, /Rotate %d, %g°", rotation, degrees)
                << PageGeometry { offset, crop, rotation } << degrees;
        }
    }
}

// The editor turns the frame it shows (display space) about its centre; the
// copy draws the image with stampImageMatrix(). Both must put the image's
// corners at the same spots, and the image's top edge must be the turned
// frame's top edge.
void TestTurnedFrame::copyMatchesEditor()
{
    QFETCH(PageGeometry, page);
    QFETCH(double, degrees);
    const QRectF shown(40, 60, 120, 50); // display space, as the editor frames it
    // The same frame expressed in page space, which is what stampImageMatrix takes.
    const QRectF rect = displayRectToPage(page, shown);
    const auto editorCorners = turnedCorners(shown, degrees);
    // In QTransform's product, stampImageMatrix applies first and maps the unit square into page
    // space, then pageToDisplayTransform takes it to display space.
    const QTransform copy = stampImageMatrix(page, rect, degrees) * pageToDisplayTransform(page);
    // Unit square corners in the order lower-left, lower-right, upper-right,
    // upper-left of the upright image.
    const QList<QPointF> unit { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
    // Corners are matched index by index, so the image's orientation must agree with the editor's,
    // not just the area it covers.
    for (int i = 0; i < 4; ++i) {
        const QPointF drawn = copy.map(unit[i]);
        QVERIFY2(near(drawn, editorCorners[i], 1e-6),
            qPrintable(
                QStringLiteral("corner %1: copy %2, editor %3").arg(i).arg(text(drawn), text(editorCorners[i]))));
    }
}

MARKWELL_TEST_MAIN(TestTurnedFrame, QCoreApplication)
#include "tst_turnedframe.moc"
