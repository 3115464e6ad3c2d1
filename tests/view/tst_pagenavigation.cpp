// SPDX-License-Identifier: GPL-3.0-or-later
// Keys and wheel steps in the page view: where they scroll within the page
// and when they turn to which page, shown at which end.
#include "common/TestEnvironment.h"
#include "view/PageNavigation.h"

#include <QCoreApplication>
#include <QTest>

using namespace markwell;

// These declarations let QTest data columns and QFETCH carry ScrollRange and NavigationStep.
Q_DECLARE_METATYPE(markwell::ScrollRange)
Q_DECLARE_METATYPE(markwell::NavigationStep)

namespace {

using Kind = NavigationStep::Kind;

// A bar in the middle of its range, at its start and at its end.
const ScrollRange middle { 50, 0, 100, 10, 80 };
// Worked from the rows: space from middle gives 50 + 80 = 130 and down gives 50 + 10 = 60, so the
// ranges read as value, minimum, maximum, single step and page step, with results not clamped to
// the range (130 and -30).
const ScrollRange start { 0, 0, 100, 10, 80 };
const ScrollRange end { 100, 0, 100, 10, 80 };
// A maximum of 0 puts the bar at its start and its end at once, so any step turns the page.
const ScrollRange fits { 0, 0, 0, 10, 80 }; // the page fits: nothing to scroll

// Scroll steps carry page 0 and PageEnd::Top; keys() compares every field, so they must match
// exactly.
NavigationStep scrollV(int value)
{
    return { Kind::ScrollVertical, value, 0, PageEnd::Top };
}

NavigationStep scrollH(int value)
{
    return { Kind::ScrollHorizontal, value, 0, PageEnd::Top };
}

// A turn carries scroll value 0.
NavigationStep turn(qint64 page, PageEnd at)
{
    return { Kind::TurnPage, 0, page, at };
}

} // namespace

class TestPageNavigation : public QObject {
    Q_OBJECT

private slots:
    void keys_data();
    void keys();
    void otherKeysDoNotNavigate();
    void wheel_data();
    void wheel();
};

void TestPageNavigation::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<qint64>("index");
    QTest::addColumn<ScrollRange>("vertical");
    QTest::addColumn<ScrollRange>("horizontal");
    QTest::addColumn<NavigationStep>("expected");

    // Pages 0..4.
    QTest::newRow("space scrolls a screen")
        << int(Qt::Key_Space) << false << qint64(2) << middle << fits << scrollV(130);
    // Value 100 equals the maximum, so space turns to page 3 and shows it from its top.
    QTest::newRow("space at the bottom turns to the next top")
        << int(Qt::Key_Space) << false << qint64(2) << end << fits << turn(3, PageEnd::Top);
    // A default step rather than no value: keys() requires a value for every listed key, even when
    // nothing moves.
    QTest::newRow("space on the last page's bottom stays")
        << int(Qt::Key_Space) << false << qint64(4) << end << fits << NavigationStep {};
    QTest::newRow("shift space scrolls back")
        << int(Qt::Key_Space) << true << qint64(2) << middle << fits << scrollV(-30);
    QTest::newRow("shift space at the top turns to the previous bottom")
        << int(Qt::Key_Space) << true << qint64(2) << start << fits << turn(1, PageEnd::Bottom);
    QTest::newRow("page down on a fitted page turns")
        << int(Qt::Key_PageDown) << false << qint64(0) << fits << fits << turn(1, PageEnd::Top);
    QTest::newRow("page up on the first page's top stays")
        << int(Qt::Key_PageUp) << false << qint64(0) << start << fits << NavigationStep {};
    QTest::newRow("down scrolls a step") << int(Qt::Key_Down) << false << qint64(1) << middle << fits << scrollV(60);
    QTest::newRow("up at the top turns to the previous bottom")
        << int(Qt::Key_Up) << false << qint64(1) << start << fits << turn(0, PageEnd::Bottom);
    // Right and left use the horizontal range: 50 + 10 = 60.
    QTest::newRow("right scrolls sideways")
        << int(Qt::Key_Right) << false << qint64(1) << middle << middle << scrollH(60);
    QTest::newRow("right at the right edge turns to the next top")
        << int(Qt::Key_Right) << false << qint64(1) << middle << end << turn(2, PageEnd::Top);
    // Sideways turns show the new page from its top, unlike up, which shows it from its bottom.
    QTest::newRow("left at the left edge turns to the previous top")
        << int(Qt::Key_Left) << false << qint64(1) << middle << start << turn(0, PageEnd::Top);
    QTest::newRow("home goes to the first page")
        << int(Qt::Key_Home) << false << qint64(3) << middle << fits << turn(0, PageEnd::Top);
    // On the first page, Home scrolls to the minimum, 0; on the last page, End scrolls to the
    // maximum, 100.
    QTest::newRow("home on the first page goes to its top")
        << int(Qt::Key_Home) << false << qint64(0) << middle << fits << scrollV(0);
    QTest::newRow("end goes to the last page's bottom")
        << int(Qt::Key_End) << false << qint64(1) << middle << fits << turn(4, PageEnd::Bottom);
    QTest::newRow("end on the last page goes to its bottom")
        << int(Qt::Key_End) << false << qint64(4) << middle << fits << scrollV(100);
}

void TestPageNavigation::keys()
{
    QFETCH(int, key);
    QFETCH(bool, shift);
    QFETCH(qint64, index);
    QFETCH(ScrollRange, vertical);
    QFETCH(ScrollRange, horizontal);
    QFETCH(NavigationStep, expected);
    // 5 pages, indices 0..4.
    const std::optional<NavigationStep> step = keyNavigation(key, shift, index, 5, vertical, horizontal);
    QVERIFY(step);
    QCOMPARE(step->kind, expected.kind);
    QCOMPARE(step->scrollValue, expected.scrollValue);
    QCOMPARE(step->page, expected.page);
    QCOMPARE(step->end, expected.end);
}

void TestPageNavigation::otherKeysDoNotNavigate()
{
    // Unhandled keys give no value at all, unlike the default step of a blocked move.
    for (const int key : { int(Qt::Key_A), int(Qt::Key_Tab), int(Qt::Key_Return), int(Qt::Key_Escape) })
        QVERIFY(!keyNavigation(key, false, 1, 5, middle, middle));
}

void TestPageNavigation::wheel_data()
{
    QTest::addColumn<int>("dy");
    QTest::addColumn<int>("overscroll");
    QTest::addColumn<bool>("atTop");
    QTest::addColumn<bool>("atBottom");
    QTest::addColumn<qint64>("index");
    QTest::addColumn<bool>("scroll");
    QTest::addColumn<int>("carried");
    QTest::addColumn<qint64>("turnsTo"); // -1: no turn

    // Wheel down is a negative delta; pages 0..4.
    QTest::newRow("inside the page scrolls") << -120 << -60 << false << false << qint64(2) << true << 0 << qint64(-1);
    QTest::newRow("down at the top scrolls") << -120 << 0 << true << false << qint64(2) << true << 0 << qint64(-1);
    // Half a notch past the bottom is kept as -60 until a full notch adds up.
    QTest::newRow("half a notch past the bottom waits")
        << -60 << 0 << false << true << qint64(2) << false << -60 << qint64(-1);
    // -60 carried plus -60 now makes -120, a full notch: the page turns to 3 and the carry resets.
    QTest::newRow("the second half turns to the next")
        << -60 << -60 << false << true << qint64(2) << false << 0 << qint64(3);
    QTest::newRow("a full notch past the top turns to the previous")
        << 120 << 0 << true << false << qint64(2) << false << 0 << qint64(1);
    // A step against the carried direction drops the old carry (-100) and starts again from this
    // step's 60.
    QTest::newRow("a step the other way starts again")
        << 60 << -100 << true << true << qint64(2) << false << 60 << qint64(-1);
    // On the last page the overscroll is not stored either: the carry stays 0.
    QTest::newRow("past the last page nothing turns")
        << -120 << 0 << false << true << qint64(4) << false << 0 << qint64(-1);
    QTest::newRow("before the first page nothing turns")
        << 120 << 0 << true << false << qint64(0) << false << 0 << qint64(-1);
}

void TestPageNavigation::wheel()
{
    QFETCH(int, dy);
    QFETCH(int, overscroll);
    QFETCH(bool, atTop);
    QFETCH(bool, atBottom);
    QFETCH(qint64, index);
    QFETCH(bool, scroll);
    QFETCH(int, carried);
    QFETCH(qint64, turnsTo);
    // 5 pages; turnsTo -1 means the step must carry no turn.
    const WheelStep step = wheelNavigation(dy, overscroll, atTop, atBottom, index, 5);
    QCOMPARE(step.scroll, scroll);
    QCOMPARE(step.overscroll, carried);
    QCOMPARE(step.turn.has_value(), turnsTo >= 0);
    if (step.turn) {
        QCOMPARE(step.turn->kind, Kind::TurnPage);
        QCOMPARE(step.turn->page, turnsTo);
        // Down shows the next page from its top, up the previous from its bottom.
        QCOMPARE(step.turn->end, dy < 0 ? PageEnd::Top : PageEnd::Bottom);
    }
}

// Pure functions only, so a QCoreApplication is enough.
MARKWELL_TEST_MAIN(TestPageNavigation, QCoreApplication)

#include "tst_pagenavigation.moc"
