// SPDX-License-Identifier: GPL-3.0-or-later
// Which page images the renderer's cache keeps: budget in bytes, least
// recently used first out, the newest always kept, a page at two sizes.
#include "common/TestEnvironment.h"
#include "platform/PageImageCache.h"

#include <QCoreApplication>
#include <QTest>

using namespace markwell::render;

namespace {

// Every image is 10 pixels high; `width` 10 makes 400 bytes.
QImage pageImage(int width, QRgb colour = 0xff000000)
{
    // Format_ARGB32_Premultiplied takes 4 bytes per pixel, so width 10 gives 10 × 10 × 4 = 400
    // bytes and width 20 gives 800; every byte total in the rows below is built from these two
    // numbers.
    QImage image(width, 10, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

} // namespace

class TestPageImageCache : public QObject {
    Q_OBJECT

private slots:
    void keeps_data();
    void keeps();
    void sameSizeReplacesAndLatestIsTheLastUsed();
};

// Steps: "+P W" inserts page P at width W, "?P W" takes it, "cP W" asks
// whether it is there, "b N" sets the budget to N bytes. `kept` lists the
// "P:W" images there afterwards.
void TestPageImageCache::keeps_data()
{
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<qint64>("bytes");

    const QStringList three { "+0 10", "+1 10", "+2 10" };
    // Three 400-byte images make exactly 1200, the budget itself, so reaching the budget evicts
    // nothing.
    QTest::newRow("all fit") << qint64(1200) << three << QStringList { "0:10", "1:10", "2:10" } << qint64(1200);
    // The third insert brings the total to 1200 against 800, so page 0 is evicted: it was inserted
    // first and never used since.
    QTest::newRow("least recently used goes") << qint64(800) << three << QStringList { "1:10", "2:10" } << qint64(800);
    // Taking page 0 makes page 1 the least recently used, so page 1 goes instead; "0:10" is still
    // listed afterwards, so take does not remove the image from the cache.
    QTest::newRow("taking an image is a use") << qint64(800) << QStringList { "+0 10", "+1 10", "?0 10", "+2 10" }
                                              << QStringList { "0:10", "2:10" } << qint64(800);
    QTest::newRow("asking whether it is there is not")
        << qint64(800) << QStringList { "+0 10", "+1 10", "c0 10", "+2 10" } << QStringList { "1:10", "2:10" }
        << qint64(800);
    // Each image alone is over the 100-byte budget; the older one is evicted, but the newest stays
    // and leaves the count at 400.
    QTest::newRow("the newest stays over budget")
        << qint64(100) << QStringList { "+0 10", "+1 10" } << QStringList { "1:10" } << qint64(400);
    // A second insert with the same page and size replaces the first, so the count stays at 400,
    // not 800.
    QTest::newRow("same page and size once")
        << qint64(10000) << QStringList { "+0 10", "+0 10" } << QStringList { "0:10" } << qint64(400);
    // The key is page plus size, so one page at two widths is two entries: 400 + 800 = 1200.
    QTest::newRow("same page at two sizes")
        << qint64(10000) << QStringList { "+0 10", "+0 20" } << QStringList { "0:10", "0:20" } << qint64(1200);
    QTest::newRow("a smaller budget trims at once")
        << qint64(10000) << QStringList { "+0 10", "+1 10", "+2 10", "b 800" } << QStringList { "1:10", "2:10" }
        << qint64(800);
    // A budget of -5 acts like zero: only the newest image is kept.
    QTest::newRow("a negative budget is none")
        << qint64(-5) << QStringList { "+0 10", "+1 10" } << QStringList { "1:10" } << qint64(400);
}

void TestPageImageCache::keeps()
{
    QFETCH(qint64, budget);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, kept);
    QFETCH(qint64, bytes);

    PageImageCache cache(budget);
    for (const QString& step : steps) {
        // mid(1) drops the step letter, so "+2 10" gives ["2", "10"] and "b 800" gives ["",
        // "800"]; the empty page number reads as 0, and value(1) yields an empty string, so width
        // 0, when a part is absent.
        const QStringList parts = step.mid(1).split(QLatin1Char(' '));
        const qint64 page = parts.at(0).toLongLong();
        const int width = parts.value(1).toInt();
        switch (step.at(0).toLatin1()) {
        case '+':
            cache.insert(page, pageImage(width));
            break;
        case '?':
            // Lookups need the exact size, and every test image is 10 high, so only the width
            // varies.
            QVERIFY(!cache.take(page, QSize(width, 10)).isNull());
            break;
        case 'c':
            QVERIFY(cache.contains(page, QSize(width, 10)));
            break;
        case 'b':
            cache.setBudget(parts.at(1).toLongLong());
            break;
        }
    }
    // The listing goes page by page, width 10 before 20, which is the order `kept` is written in.
    QStringList there;
    for (qint64 page = 0; page < 3; ++page)
        for (int width : { 10, 20 })
            if (cache.contains(page, QSize(width, 10)))
                there << QStringLiteral("%1:%2").arg(page).arg(width);
    QCOMPARE(there, kept);
    QCOMPARE(cache.bytes(), bytes);
}

void TestPageImageCache::sameSizeReplacesAndLatestIsTheLastUsed()
{
    PageImageCache cache(100000);
    cache.insert(0, pageImage(10, 0xffff0000));
    // Same page, same size: the green image replaces the red one, as the pixel read from the taken
    // image shows.
    cache.insert(0, pageImage(10, 0xff00ff00));
    QCOMPARE(cache.take(0, QSize(10, 10)).pixel(0, 0), 0xff00ff00u);
    // Width 11 matches no stored size, so take gives a null image rather than the nearest one.
    QVERIFY(cache.take(0, QSize(11, 10)).isNull());

    cache.insert(0, pageImage(20));
    // latest() returns the page's image that was inserted or taken most recently, whatever its
    // size.
    QCOMPARE(cache.latest(0).width(), 20);
    cache.take(0, QSize(10, 10));
    QCOMPARE(cache.latest(0).width(), 10); // taken last
    // A page with nothing stored gives a null image.
    QVERIFY(cache.latest(1).isNull());

    // clear() drops every entry, so both the byte count and latest() return to their empty values.
    cache.clear();
    QCOMPARE(cache.bytes(), qint64(0));
    QVERIFY(cache.latest(0).isNull());
}

MARKWELL_TEST_MAIN(TestPageImageCache, QCoreApplication)
#include "tst_pageimagecache.moc"
