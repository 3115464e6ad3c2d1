// SPDX-License-Identifier: GPL-3.0-or-later
// The plans for deleting one placement and for removing an entry's
// placements: which lists change, which stay, where the selection goes.
#include "common/PdfFixtures.h"
#include "common/TestEnvironment.h"
#include "model/StampRemovals.h"

#include <QGuiApplication>
#include <QTest>

using namespace markwell;

namespace {

// Builds a 100 × 50 placement at (10, 20) on the given page, with aspect ratio 2.0 and an optional
// library entry; the tests treat the ids of two calls as distinct, since they compare lists of
// them.
StampItem makeItem(qint64 page, std::optional<QUuid> preset = std::nullopt)
{
    // Static, so the PNG is encoded once and every item shares the same bytes.
    static const QByteArray png = test::makePng(20, 10);
    return StampItem(page, { 10, 20, 100, 50 }, 2.0, png, preset);
}

// Flattens an optional list into its ids in order; a dropped list (nullopt) gives an empty list,
// so a comparison fails when a list is dropped and ids were expected.
QList<QUuid> idsOf(const std::optional<QList<StampItem>>& list)
{
    QList<QUuid> ids;
    for (const StampItem& item : list.value_or(QList<StampItem>()))
        ids.append(item.id());
    return ids;
}

} // namespace

class TestStampRemovals : public QObject {
    Q_OBJECT

private slots:
    void deletionTakesOnlyThatPlacementOfThatPage();
    void deletionOfWhatThePageDoesNotHoldIsNoPlan();
    void presetRemovalDropsEmptiedListsOnly();
};

void TestStampRemovals::deletionTakesOnlyThatPlacementOfThatPage()
{
    PlacementModel model;
    const QUuid preset = QUuid::createUuid();
    const StampItem a = makeItem(0, preset), b = makeItem(0, preset), c = makeItem(2);
    model.resetStampsByPage({ { 0, { a, b } }, { 2, { c } } });
    model.setSelectedStampID(a.id());

    // The plan holds before and after snapshots of only the pages it touches, and of the
    // selection.
    const std::optional<PagesChange> first = planStampDeletion(model, 0, a.id());
    QVERIFY(first);
    // Only page 0 is recorded; page 2, untouched, does not appear.
    QCOMPARE(first->before.lists.size(), 1u);
    QCOMPARE(idsOf(first->before.lists.at(0)), (QList<QUuid> { a.id(), b.id() }));
    // Made from the same entry, still there.
    QCOMPARE(idsOf(first->after.lists.at(0)), (QList<QUuid> { b.id() }));
    QCOMPARE(first->before.selection, a.id());
    // Deleting the selected placement leaves no selection afterwards.
    QVERIFY(!first->after.selection);

    // The emptied list stays a list.
    const std::optional<PagesChange> last = planStampDeletion(model, 2, c.id());
    QVERIFY(last);
    // has_value separates an emptied list, which stays, from a dropped one (nullopt), which is
    // what preset removal produces.
    QVERIFY(last->after.lists.at(2).has_value());
    QVERIFY(last->after.lists.at(2)->isEmpty());
}

void TestStampRemovals::deletionOfWhatThePageDoesNotHoldIsNoPlan()
{
    PlacementModel model;
    const StampItem a = makeItem(0);
    model.resetStampsByPage({ { 0, { a } } });
    // Each of these three cases gives no plan, instead of a plan with no changes.
    QVERIFY(!planStampDeletion(model, 0, QUuid::createUuid()));
    QVERIFY(!planStampDeletion(model, 1, a.id())); // the id lives on another page
    QVERIFY(!planStampDeletion(model, 7, a.id())); // a page without a list
}

void TestStampRemovals::presetRemovalDropsEmptiedListsOnly()
{
    PlacementModel model;
    const QUuid preset = QUuid::createUuid(), other = QUuid::createUuid();
    const StampItem a = makeItem(0, preset), b = makeItem(0, other), c = makeItem(1, preset), d = makeItem(2);
    // An empty list that no removal touches.
    model.resetStampsByPage({ { 0, { a, b } }, { 1, { c } }, { 2, { d } }, { 9, {} } });
    model.setSelectedStampID(c.id());

    // Page 0 loses a, and page 1 loses its only item c; pages 2 and 9 hold nothing of this entry,
    // so two pages are recorded.
    const PagesChange change = planPresetRemoval(model, preset);
    QCOMPARE(change.before.lists.size(), 2u);
    QCOMPARE(change.after.lists.size(), 2u);
    QCOMPARE(idsOf(change.after.lists.at(0)), (QList<QUuid> { b.id() }));
    // Here an emptied list is dropped, unlike in a single deletion.
    QVERIFY(!change.after.lists.at(1).has_value());
    QCOMPARE(idsOf(change.before.lists.at(1)), (QList<QUuid> { c.id() }));
    // The selection stays, even on a removed placement.
    QCOMPARE(change.before.selection, c.id());
    QCOMPARE(change.after.selection, c.id());

    // An entry with no placements gives a plan with empty snapshots, not a missing plan.
    const PagesChange none = planPresetRemoval(model, QUuid::createUuid());
    QVERIFY(none.before.lists.empty());
    QVERIFY(none.after.lists.empty());
}

MARKWELL_TEST_MAIN(TestStampRemovals, QGuiApplication)

#include "tst_stampremovals.moc"
