// SPDX-License-Identifier: GPL-3.0-or-later
// Copying the selected stamp onto other pages from the window: the stamp's
// context menu, the shortcuts, and the page list dialog that checks as it is
// typed.
#include "ContextMenuDriver.h"
#include "common/PdfFixtures.h"
#include "common/ScriptedDialogs.h"
#include "common/TestEnvironment.h"
#include "editor/EditorHostView.h"
#include "editor/InteractiveStampView.h"
#include "editor/PDFEditorView.h"
#include "model/DocumentActions.h"
#include "ui/ContentView.h"
#include "ui/LibraryGrid.h"
#include "ui/PageListDialog.h"
#include "ui/PresetViews.h"
#include "ui/Sidebar.h"
#include "ui/SidebarProbe.h"
#include "ui/StampActions.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

using namespace markwell;
using markwell::test::FixturePage;
using markwell::test::ScriptedDialogs;

using markwell::test::chooseFromContextMenu;

// The temporary folder and the scripted dialogs live for the whole run, while each test gets a
// fresh window from viewWithStamp.
class TestStampActions : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    ScriptedDialogs m_dialogs;
    // Each call of viewWithStamp assigns a new window here, which destroys the previous test's
    // window.
    std::unique_ptr<ContentView> m_view;

    // A window with a five-page document and the active stamp on page 1, selected.
    ContentView& viewWithStamp()
    {
        m_view = std::make_unique<ContentView>(&m_dialogs, WorkspaceSettings { false, 0.1 });
        // Tall enough that the library grid makes every entry's tile.
        m_view->resize(1220, 1000);
        m_view->show();
        // This list answers the file question that openPDF asks with a newly written five-page
        // file.
        m_dialogs.answers = { markwell::test::writeFixturePdf(m_dir.path(), QList<FixturePage>(5)) };
        Workspace& ws = m_view->workspace();
        ws.document()->openPDF();
        // The stamp lands on the current page, index 0; the tests find it there and take it as the
        // selected one.
        ws.document()->addStampToCurrentPage(ws.stampLibrary().selectedPreset());
        return *m_view;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Right click on a stamp: the menu offers copying and deleting; the
    // stamp is the selected one when a choice runs.
    void contextMenuOfAStamp()
    {
        ContentView& view = viewWithStamp();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        Workspace& ws = view.workspace();
        const QUuid stamp = *ws.selectedStampID();
        ws.setSelectedStampID(std::nullopt);
        // The stamp's view may be made only after the event loop has run, so the test waits for
        // it. QPointer turns to null if the view is deleted.
        QTRY_VERIFY(view.editor()->hostView()->stampView(stamp));
        QPointer<InteractiveStampView> stampView = view.editor()->hostView()->stampView(stamp);
        QTRY_VERIFY(stampView->isVisible());

        const QStringList offered = chooseFromContextMenu(stampView, QStringLiteral("Auf alle Seiten übernehmen"));
        QTRY_COMPARE(ws.statusText(), QStringLiteral("Stempel auf 4 weitere Seiten übernommen."));
        // The entry's display name is looked up through the placed stamp's preset ID, because the
        // expected menu text contains it.
        const QString entry = ws.stampLibrary().preset(*ws.placements().findStamp(0, stamp)->presetID)->displayName();
        QCOMPARE(offered,
            QStringList({ "Auf alle Seiten übernehmen", "Auf Seiten übernehmen …", "Um 90° nach rechts drehen",
                "Um 90° nach links drehen", "Drehen in 15°-Schritten", "Gerade stellen", "Deckkraft", "Multiplizieren",
                QStringLiteral("Aussehen als Vorgabe für „%1“ merken").arg(entry), "Löschen" }));
        QCOMPARE(ws.selectedStampID(), std::optional<QUuid>(stamp));
        QCOMPARE(ws.totalStampCount(), 5);
        // Two undo steps: the insertion, then all four copies as a single step.
        QCOMPARE(ws.undoStack().count(), 2); // inserted, then copied: one step
    }

    // The shortcuts act on the selected stamp; the page question can be
    // cancelled; without a selection they are off.
    void shortcuts()
    {
        ContentView& view = viewWithStamp();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        Workspace& ws = view.workspace();
        StampActions& actions = *view.stampActions();
        QList<qint64> asked;
        std::optional<QList<qint64>> answer = QList<qint64> { 1, 3 };
        // The page question is replaced by a lambda, so no dialog opens; it records the page count
        // it is asked with and returns answer.
        actions.askForPages = [&](qint64 pageCount) {
            asked << pageCount;
            return answer;
        };

        // Ctrl+Shift+P asks with 5 pages, and the answer {1, 3} places two copies, for 3 stamps in
        // all.
        QTest::keyClick(&view, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(asked, QList<qint64> { 5 });
        QCOMPARE(ws.statusText(), QStringLiteral("Stempel auf 2 weitere Seiten übernommen."));
        // A reset answer stands for a cancelled question, so the next Ctrl+Shift+P leaves the
        // total at 3.
        answer.reset();
        QTest::keyClick(&view, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(ws.totalStampCount(), 3);

        // Ctrl+Shift+A copies to all pages, yet the count only goes from 3 to 5 and the status
        // names 2 pages.
        QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(ws.statusText(), QStringLiteral("Stempel auf 2 weitere Seiten übernommen."));
        QCOMPARE(ws.totalStampCount(), 5);

        // With nothing selected, both copy actions are disabled.
        ws.setSelectedStampID(std::nullopt);
        QVERIFY(!actions.applyToAllPagesAction()->isEnabled());
        QVERIFY(!actions.applyToPagesAction()->isEnabled());
    }

    // Turning and inking from the keyboard: each key press is one step, the
    // check marks follow the stamp, and without a selection the keys are off.
    void turnAndInkFromKeys()
    {
        ContentView& view = viewWithStamp();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        Workspace& ws = view.workspace();
        StampActions& actions = *view.stampActions();
        const QUuid id = *ws.selectedStampID();
        // Reads the look of the stamp on page index 0 anew on each call, so every check sees the
        // current state.
        const auto look = [&] { return ws.placements().findStamp(0, id)->look; };

        QTest::keyClick(&view, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(look().rotation, 90.0);
        QCOMPARE(ws.statusText(), QStringLiteral("Stempel gedreht: 90°."));
        // After Ctrl+R gives 90°, the two Ctrl+Shift+R presses end at 270°.
        QTest::keyClick(&view, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(&view, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(look().rotation, 270.0);
        QTest::keyClick(&view, Qt::Key_M, Qt::ControlModifier);
        QCOMPARE(look().blend, StampBlend::Multiply);
        QVERIFY(actions.multiplyAction()->isChecked());
        // Twelve fading presses stop at kMinimumStampOpacity. Only nine of them changed anything,
        // and those are the nine undo steps counted below.
        for (int i = 0; i < 12; ++i)
            QTest::keyClick(&view, Qt::Key_Minus, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(look().opacity, kMinimumStampOpacity);
        // One step up from the floor gives 0.2.
        QTest::keyClick(&view, Qt::Key_Plus, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(look().opacity, 0.2);
        // The third opacity action is the 50 % one; afterwards only its check mark is set, the
        // first action's is not.
        actions.opacityActions().at(2)->trigger(); // 50 %
        QCOMPARE(look().opacity, 0.5);
        QCOMPARE(ws.statusText(), QStringLiteral("Deckkraft: 50 %."));
        QVERIFY(actions.opacityActions().at(2)->isChecked());
        QVERIFY(!actions.opacityActions().at(0)->isChecked());
        // The two tilts are 15° each: 270° becomes 255° and then 270° again.
        QTest::keyClick(&view, Qt::Key_R, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        QCOMPARE(look().rotation, 255.0);
        QTest::keyClick(&view, Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(look().rotation, 270.0);
        actions.uprightAction()->trigger();
        QCOMPARE(look().rotation, 0.0);

        // Inserted, three turns, blend, nine fading steps that changed
        // something, one back, 50 %, two tilts, upright.
        QCOMPARE(ws.undoStack().count(), 1 + 3 + 1 + 9 + 1 + 1 + 2 + 1);
        // Undoing upright gives 270°, undoing one tilt gives 255°, and three more undos take back
        // the other tilt, the 50 % step and the plus step, leaving the minimum opacity.
        ws.document()->undo();
        QCOMPARE(look().rotation, 270.0);
        ws.document()->undo();
        QCOMPARE(look().rotation, 255.0);
        for (int i = 0; i < 3; ++i)
            ws.document()->undo();
        QCOMPARE(look().rotation, 270.0);
        QCOMPARE(look().opacity, kMinimumStampOpacity);

        // Clearing the selection disables turning and clears the multiply check, and Ctrl+R then
        // leaves the stamp's rotation unchanged.
        ws.setSelectedStampID(std::nullopt);
        QVERIFY(!actions.turnRightAction()->isEnabled());
        QVERIFY(!actions.multiplyAction()->isChecked());
        QTest::keyClick(&view, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(look().rotation, 270.0);
    }

    // A library tile's context menu offers its two buttons; the choice does
    // what the button does, also when it takes the tile away.
    void tileContextMenu()
    {
        ContentView& view = viewWithStamp();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        Workspace& ws = view.workspace();
        LibraryGrid* grid = test::SidebarProbe(view.sidebar()).libraryGrid();
        // The grid may make its tiles only after the event loop has run, so the test waits until
        // there are some.
        QTRY_VERIFY(!grid->tiles().isEmpty());
        const qsizetype entries = ws.stampLibrary().presets().size();

        PresetTile* first = grid->tiles().first();
        const QString name = first->preset().displayName();
        // Built-in names are made anew at every start: no renaming.
        QCOMPARE(chooseFromContextMenu(first, QStringLiteral("Einfügen")),
            QStringList({ "Einfügen", "Umbenennen (aus)", "Aussehen des gewählten Stempels als Vorgabe merken",
                "Vorgabe zurücksetzen (aus)", "Entfernen" }));
        // Insert puts the entry on the current page, which is page 1, and the status names the
        // entry.
        QTRY_COMPARE(ws.statusText(), QStringLiteral("Stempel auf Seite 1 eingefügt: ") + name);

        // QPointer, because removing an entry can delete its tile while the menu choice runs.
        QPointer<PresetTile> doomed = grid->tiles().last();
        chooseFromContextMenu(doomed, QStringLiteral("Entfernen"));
        QTRY_COMPARE(ws.statusText(), QStringLiteral("Stempel aus Bibliothek entfernt."));
        QCOMPARE(ws.stampLibrary().presets().size(), entries - 1);
        // Asked nothing; undo brings it back, tile and all.
        ws.document()->undo();
        // Undo brings the entry back at once, but its tile may be made later, so the tile count is
        // awaited.
        QCOMPARE(ws.stampLibrary().presets().size(), entries);
        QTRY_COMPARE(grid->tiles().size(), entries);
    }

    // The look of a stamp on the page becomes its entry's default from the
    // stamp's menu or the entry's tile; the tile names it and resets it.
    void lookDefaultsFromTheMenus()
    {
        ContentView& view = viewWithStamp();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        Workspace& ws = view.workspace();
        const QUuid stamp = *ws.selectedStampID();
        const StampPreset entry = *ws.stampLibrary().preset(*ws.placements().findStamp(0, stamp)->presetID);
        // Opacity 0.6 and a 90° turn are what the remembered look must read back as: "60 %,
        // Normal, 90°".
        QVERIFY(ws.document()->setSelectedStampOpacity(0.6));
        QVERIFY(ws.document()->turnSelectedStamp(90));
        QTRY_VERIFY(view.editor()->hostView()->stampView(stamp));
        QPointer<InteractiveStampView> stampView = view.editor()->hostView()->stampView(stamp);
        QTRY_VERIFY(stampView->isVisible());
        chooseFromContextMenu(
            stampView, QStringLiteral("Aussehen als Vorgabe für „%1“ merken").arg(entry.displayName()));
        QTRY_COMPARE(ws.statusText(), QStringLiteral("Vorgabe für „%1“: 60 %, Normal, 90°.").arg(entry.displayName()));

        // From the tile: the selected stamp, now multiplied too.
        QVERIFY(ws.document()->setSelectedStampBlend(StampBlend::Multiply));
        // revealTile returns the tile showing this entry, and the test checks that it is non-null
        // before opening its menu.
        QPointer<PresetTile> tile = test::SidebarProbe(view.sidebar()).libraryGrid()->revealTile(entry.id());
        QVERIFY(tile);
        // The offered list is read before the choice runs, so the reset entry still names the old
        // Normal look while the stamp is already multiplied.
        QVERIFY(chooseFromContextMenu(tile, QStringLiteral("Aussehen des gewählten Stempels als Vorgabe merken"))
                    .contains(QStringLiteral("Vorgabe zurücksetzen (60 %, Normal, 90°)")));
        QTRY_COMPARE(ws.presetLooks().look(entry.id()), (StampLook { 0.6, StampBlend::Multiply, 90 }));
        // A new stamp from this entry takes the remembered look: 0.6, Multiply, 90.
        ws.document()->addStampToCurrentPage(ws.stampLibrary().preset(entry.id()));
        QCOMPARE(
            ws.placements().findStamp(0, *ws.selectedStampID())->look, (StampLook { 0.6, StampBlend::Multiply, 90 }));

        // The tile is fetched again before each menu, so the menu goes to whichever tile shows the
        // entry at that moment.
        tile = test::SidebarProbe(view.sidebar()).libraryGrid()->revealTile(entry.id());
        QVERIFY(tile);
        // After the reset, the entry has no remembered look.
        chooseFromContextMenu(tile, QStringLiteral("Vorgabe zurücksetzen (60 %, Multiplizieren, 90°)"));
        QTRY_VERIFY(!ws.presetLooks().look(entry.id()));
        // Nothing selected: nothing to remember.
        ws.setSelectedStampID(std::nullopt);
        tile = test::SidebarProbe(view.sidebar()).libraryGrid()->revealTile(entry.id());
        // With no stamp selected, the remember entry is offered with "(aus)".
        QVERIFY(chooseFromContextMenu(tile, QStringLiteral("Einfügen"))
                    .contains(QStringLiteral("Aussehen des gewählten Stempels als Vorgabe merken (aus)")));
    }

    void pageListDialog_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("problem");
        QTest::newRow("nothing yet") << "" << false << "";
        // With 5 pages, "1-2, 4-" means pages 1, 2, 4 and 5, since the open end runs to the last
        // page; as zero-based indices this is {0, 1, 3, 4}.
        QTest::newRow("valid") << "1-2, 4-" << true << "";
        QTest::newRow("beyond the end") << "2, 9" << false << "Seite 9 gibt es nicht; das Dokument hat 5 Seiten.";
        QTest::newRow("not a list") << "zwei" << false << "„zwei“ ist keine Seite und kein Seitenbereich.";
    }
    void pageListDialog()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        QFETCH(QString, problem);
        // The dialog checks the text as it is typed, so canAccept and problem can be read without
        // pressing any button. Empty text cannot be accepted, but it reports no problem.
        PageListDialog dialog(5);
        QTest::keyClicks(dialog.pageField(), typed);
        QCOMPARE(dialog.canAccept(), accepted);
        QCOMPARE(dialog.problem(), problem);
        if (accepted)
            QCOMPARE(*dialog.pages(), (QList<qint64> { 0, 1, 3, 4 }));
    }
};

MARKWELL_TEST_MAIN(TestStampActions, QApplication)
#include "tst_stampactions.moc"
