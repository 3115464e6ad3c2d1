// SPDX-License-Identifier: GPL-3.0-or-later
// Placement record and page map operations.
#include "common/PdfFixtures.h"
#include "common/TestEnvironment.h"
#include "document/StampItem.h"

#include <QGuiApplication>
#include <QTest>

using namespace markwell;

namespace {

// Builds a placement on the given page with the given rect and preset; each call makes a new
// record, so its id differs from every other's.
StampItem makeItem(qint64 page, std::optional<QUuid> preset = std::nullopt, QRectF rect = { 10, 20, 100, 50 })
{
    // Encoded once and reused, so every item from this helper carries the same image bytes.
    static const QByteArray png = test::makePng(20, 10);
    return StampItem(page, rect, 2.0, png, preset);
}

// Lists the ids of a page's stamps in the order the map holds them, which lets the tests check
// insertion order without comparing whole records.
QList<QUuid> idsOn(const StampPageMap& map, qint64 page)
{
    QList<QUuid> ids;
    for (const StampItem& item : stampsOnPage(map, page))
        ids.append(item.id());
    return ids;
}

} // namespace

class TestStampItem : public QObject {
    Q_OBJECT

private slots:
    void creation();
    void equality_data();
    void equality();
    void copiesShareImageBytes();
    void image();
    void insertAppendsInOrder();
    void countAndMissingPages();
};

void TestStampItem::creation()
{
    const QByteArray bytes("not even a png");
    // Two records built from identical arguments: a negative page, a negative width and bytes that
    // are no PNG are all accepted as given, and each still gets its own id.
    const StampItem a(-3, QRectF(5, 6, -7, 8), 0.01, bytes);
    const StampItem b(-3, QRectF(5, 6, -7, 8), 0.01, bytes);
    QVERIFY(!a.id().isNull());
    QVERIFY(a.id() != b.id());
    QCOMPARE(a.pageIndex, -3);
    QCOMPARE(a.rect, QRectF(5, 6, -7, 8)); // kept as given, not normalised
    QCOMPARE(a.aspectRatio, 0.01);
    QCOMPARE(a.imageData, bytes);
    QVERIFY(!a.presetID);

    const QUuid id = QUuid::createUuid(), preset = QUuid::createUuid();
    // An id given as the sixth argument is used instead of a new one.
    const StampItem c(1, {}, 1, {}, preset, id);
    QCOMPARE(c.id(), id);
    QCOMPARE(c.presetID, preset);
}

// The record every equality row is a variation of; fixed id so rows and
// the test function build the same one.
StampItem equalityBase()
{
    static const QByteArray png = test::makePng(20, 10);
    // Both the preset and the record id are fixed, so every call yields an equal record and rows
    // can be compared against a fresh call.
    return StampItem(2, { 10, 20, 100, 50 }, 2.0, png, QUuid(0x1234, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10),
        QUuid(0xabcd, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10));
}

void TestStampItem::equality_data()
{
    QTest::addColumn<StampItem>("changed");
    QTest::addColumn<bool>("equal");

    const StampItem base = equalityBase();
    QTest::newRow("copy") << base << true;
    StampItem item = base;
    item.pageIndex = 3;
    QTest::newRow("page") << item << false;
    item = base;
    item.rect.setWidth(101);
    QTest::newRow("rect") << item << false;
    item = base;
    // The next double above 2.0, so this row passes only if aspect ratios are compared exactly,
    // with no tolerance.
    item.aspectRatio = std::nextafter(2.0, 3.0);
    QTest::newRow("aspect ratio") << item << false;
    item = base;
    item.imageData = QByteArray(base.imageData).append('\0');
    QTest::newRow("image bytes") << item << false;
    item = base;
    // Equal contents in a separate buffer must still compare equal: equality looks at the bytes,
    // not where they live.
    item.imageData = QByteArray(base.imageData.constData(), base.imageData.size()); // equal bytes, own buffer
    QTest::newRow("same bytes elsewhere") << item << true;
    item = base;
    item.presetID.reset();
    QTest::newRow("preset absent") << item << false;
    item = base;
    item.presetID = QUuid::createUuid();
    QTest::newRow("other preset") << item << false;
    // Same fields but no id argument, so a new id is made; the id alone makes the records unequal.
    QTest::newRow("other id") << StampItem(base.pageIndex, base.rect, base.aspectRatio, base.imageData, base.presetID)
                              << false;
}

void TestStampItem::equality()
{
    QFETCH(StampItem, changed);
    QFETCH(bool, equal);
    // Checked in both orders so that a one-sided operator fails.
    QCOMPARE(changed == equalityBase(), equal);
    QCOMPARE(equalityBase() == changed, equal);
}

void TestStampItem::copiesShareImageBytes()
{
    StampPageMap map;
    insertStamp(map, StampItem(0, {}, 1, test::makePng(400, 300)));
    const StampPageMap copy = map;
    // The copied map's first item points at the same image buffer as the original's.
    QCOMPARE(copy.at(0).first().imageData.constData(), map.at(0).first().imageData.constData());
}

void TestStampItem::image()
{
    const StampItem good(0, {}, 1, test::makePng(30, 12, true));
    QCOMPARE(good.image().size(), QSize(30, 12));
    QVERIFY(good.image().hasAlphaChannel());
    // Bytes that do not decode, and empty bytes, both give a null image.
    QVERIFY(StampItem(0, {}, 1, QByteArray("\x89PNG broken")).image().isNull());
    QVERIFY(StampItem(0, {}, 1, {}).image().isNull());
}

void TestStampItem::insertAppendsInOrder()
{
    StampPageMap map;
    const StampItem a = makeItem(1), b = makeItem(1), c = makeItem(4);
    insertStamp(map, a);
    insertStamp(map, c);
    insertStamp(map, b);
    // Two keys, pages 1 and 4; on page 1, b follows a even though c was inserted between them.
    QCOMPARE(map.size(), 2u);
    QCOMPARE(idsOn(map, 1), (QList<QUuid> { a.id(), b.id() }));
    QCOMPARE(idsOn(map, 4), (QList<QUuid> { c.id() }));
}

void TestStampItem::countAndMissingPages()
{
    StampPageMap map;
    QCOMPARE(stampCount(map), 0);
    // Creates an empty list for page 3; the count is of stamps, not pages, so it stays 0.
    map[3];
    QCOMPARE(stampCount(map), 0);
    QVERIFY(stampsOnPage(map, 3).isEmpty());
    QVERIFY(stampsOnPage(map, 4).isEmpty());
    insertStamp(map, makeItem(3));
    // A negative page index is stored and counted like any other.
    insertStamp(map, makeItem(-1));
    QCOMPARE(stampCount(map), 2);
}

MARKWELL_TEST_MAIN(TestStampItem, QGuiApplication)
#include "tst_stampitem.moc"
