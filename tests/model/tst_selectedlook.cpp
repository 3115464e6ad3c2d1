// SPDX-License-Identifier: GPL-3.0-or-later
// The look controls' logic: what they show for the selected placement, that
// a slider drag is one undo step and a single change is one, and that
// nothing changes without a selection.
#include "common/PdfFixtures.h"
#include "common/ScriptedDialogs.h"
#include "common/TestEnvironment.h"
#include "model/DocumentActions.h"
#include "model/SelectedLook.h"
#include "model/Workspace.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

Q_DECLARE_METATYPE(markwell::StampLook)

using namespace markwell;
using markwell::test::FixturePage;
using markwell::test::ScriptedDialogs;

class TestSelectedLook : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    ScriptedDialogs m_dialogs;
    std::unique_ptr<Workspace> m_workspace;
    QUuid m_stamp;

    // Two pages, a stamp selected on the first.
    Workspace& workspaceWithStamp()
    {
        m_workspace = std::make_unique<Workspace>(&m_dialogs, WorkspaceSettings { false, 0.1 });
        m_dialogs.answers = { test::writeFixturePdf(m_dir.path(), QList<FixturePage>(2)) };
        m_workspace->document()->openPDF();
        QImage image(40, 20, QImage::Format_ARGB32);
        image.fill(Qt::red);
        m_stamp = m_workspace->placeImageOnCurrentPage(image, QUuid::createUuid()).value().id();
        return *m_workspace;
    }

    const StampLook& look() const { return m_workspace->placements().findStamp(0, m_stamp)->look; }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void showsTheSelectedPlacement_data()
    {
        QTest::addColumn<StampLook>("stored");
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("degrees");
        QTest::newRow("as placed") << StampLook {} << 100 << 0;
        QTest::newRow("faded, multiplied, turned") << StampLook { 0.35, StampBlend::Multiply, 37.6 } << 35 << 38;
        QTest::newRow("just short of a full turn") << StampLook { 0.1, StampBlend::Normal, 359.7 } << 10 << 0;
    }
    void showsTheSelectedPlacement()
    {
        QFETCH(StampLook, stored);
        QFETCH(int, percent);
        QFETCH(int, degrees);
        Workspace& ws = workspaceWithStamp();
        SelectedLook selected(ws);
        QSignalSpy changes(&selected, &SelectedLook::stateChanged);
        const QRectF rect = ws.placements().findStamp(0, m_stamp)->rect;
        QVERIFY(ws.changeStamp(m_stamp, 0, rect, stored, { StampRectChange::Kind::Rotate, 0 }));
        QCOMPARE(selected.state(), (SelectedLook::State { true, percent, stored.blend, degrees }));
        QCOMPARE(changes.count(), stored == StampLook {} ? 0 : 1);

        // Off without a selection on the page shown, and back with it.
        ws.setCurrentPageIndex(1);
        QCOMPARE(selected.state(), SelectedLook::State {});
        selected.setOpacityPercent(50);
        selected.setBlend(StampBlend::Multiply);
        selected.setDegrees(90);
        QCOMPARE(look(), normalizedLook(stored));
        ws.setCurrentPageIndex(0);
        ws.setSelectedStampID(m_stamp);
        QVERIFY(selected.state().enabled);
    }

    // A drag passes many values and is one step; each change outside a drag
    // is its own; a value already shown is no step.
    void changesAreUndoSteps()
    {
        Workspace& ws = workspaceWithStamp();
        SelectedLook selected(ws);
        const int steps = ws.undoStack().count();

        selected.beginOpacityDrag();
        for (const int percent : { 95, 80, 60, 45 })
            selected.setOpacityPercent(percent);
        selected.endOpacityDrag();
        QCOMPARE(look().opacity, 0.45);
        QCOMPARE(selected.state().opacityPercent, 45);
        QCOMPARE(ws.undoStack().count(), steps + 1);

        selected.setOpacityPercent(50);
        selected.setOpacityPercent(55);
        selected.setOpacityPercent(55);
        selected.setBlend(StampBlend::Multiply);
        selected.setBlend(StampBlend::Multiply);
        selected.setDegrees(30);
        selected.setDegrees(30);
        QCOMPARE(ws.undoStack().count(), steps + 5);
        QCOMPARE(look(), (StampLook { 0.55, StampBlend::Multiply, 30 }));

        ws.document()->undo(); // the angle
        ws.document()->undo(); // the blend
        ws.document()->undo(); // 55 %
        ws.document()->undo(); // 50 %
        QCOMPARE(look(), (StampLook { 0.45, StampBlend::Normal, 0 }));
        ws.document()->undo(); // the whole drag
        QCOMPARE(look(), StampLook {});
        QCOMPARE(selected.state().opacityPercent, 100);

        // A second drag is a step of its own, also right after the first.
        selected.beginOpacityDrag();
        selected.setOpacityPercent(70);
        selected.endOpacityDrag();
        selected.beginOpacityDrag();
        selected.setOpacityPercent(40);
        selected.endOpacityDrag();
        ws.document()->undo();
        QCOMPARE(look().opacity, 0.7);
    }
};

MARKWELL_TEST_MAIN(TestSelectedLook, QGuiApplication)
#include "tst_selectedlook.moc"
