// SPDX-License-Identifier: GPL-3.0-or-later
// The toolbar's plan without widgets: buttons flow into rows, the status
// line beside them when there is room and two lines there hold it, else on
// a row of its own; two lines always kept for it.
#include "ui/ToolbarLayout.h"

#include "common/TestEnvironment.h"

#include <QApplication>

using namespace markwell;

namespace {

// A text that needs `length` pixels on one line, wrapped at any pixel.
std::function<int(int)> textOf(int length)
{
    return [length](int width) { return length == 0 ? 0 : (length + width - 1) / width; };
}

} // namespace

class TestToolbarLayout : public QObject {
    Q_OBJECT
private slots:
    void plan_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("textLength");
        QTest::addColumn<QList<QPoint>>("buttonTops"); // x, y of each button
        QTest::addColumn<QRect>("status");
        QTest::addColumn<int>("height");

        // Three buttons 100 × 30, 10 apart; lines 16 high, two always there.
        QTest::newRow("one row, text beside on one line")
            << 700 << 200 << QList<QPoint> { { 0, 1 }, { 110, 1 }, { 220, 1 } } << QRect(330, 0, 370, 32) << 32;
        QTest::newRow("text beside on two lines")
            << 700 << 600 << QList<QPoint> { { 0, 1 }, { 110, 1 }, { 220, 1 } } << QRect(330, 0, 370, 32) << 32;
        QTest::newRow("text too long beside: a row of its own")
            << 700 << 800 << QList<QPoint> { { 0, 0 }, { 110, 0 }, { 220, 0 } } << QRect(0, 35, 700, 32) << 67;
        QTest::newRow("very long text: the lines it needs")
            << 700 << 2000 << QList<QPoint> { { 0, 0 }, { 110, 0 }, { 220, 0 } } << QRect(0, 35, 700, 48) << 83;
        QTest::newRow("narrow: buttons wrap, the text below them")
            << 250 << 100 << QList<QPoint> { { 0, 0 }, { 110, 0 }, { 0, 40 } } << QRect(0, 75, 250, 32) << 107;
        QTest::newRow("too little room beside, short text: own row")
            << 560 << 50 << QList<QPoint> { { 0, 0 }, { 110, 0 }, { 220, 0 } } << QRect(0, 35, 560, 32) << 67;
        QTest::newRow("no text") << 700 << 0 << QList<QPoint> { { 0, 1 }, { 110, 1 }, { 220, 1 } }
                                 << QRect(330, 0, 370, 32) << 32;
        QTest::newRow("narrower than a button: one per row")
            << 50 << 10 << QList<QPoint> { { 0, 0 }, { 0, 40 }, { 0, 80 } } << QRect(0, 115, 50, 32) << 147;
    }

    void plan()
    {
        QFETCH(int, width);
        QFETCH(int, textLength);
        QFETCH(QList<QPoint>, buttonTops);
        QFETCH(QRect, status);
        QFETCH(int, height);
        const ToolbarPlan plan
            = planToolbar({ { 100, 30 }, { 100, 30 }, { 100, 30 } }, 10, width, textOf(textLength), 16);
        QList<QPoint> tops;
        for (const QRect& r : plan.buttons) {
            tops.append(r.topLeft());
            QCOMPARE(r.size(), QSize(100, 30));
        }
        QCOMPARE(tops, buttonTops);
        QCOMPARE(plan.status, status);
        QCOMPARE(plan.height, height);
        // Whatever the case, the status has the lines its text needs.
        QVERIFY(textOf(textLength)(plan.status.width()) * 16 <= plan.status.height());
    }
};

MARKWELL_TEST_MAIN(TestToolbarLayout, QApplication)
#include "tst_toolbarlayout.moc"
