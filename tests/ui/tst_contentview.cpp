// SPDX-License-Identifier: GPL-3.0-or-later
// The window layout against the workspace state: which groups exist, the
// toolbar's enabled states, the sidebar's values, the library grid, and that
// a stamp drag reads no library image and renders no page.
#include "common/PdfFixtures.h"
#include "common/ScriptedDialogs.h"
#include "common/TestEnvironment.h"
#include "editor/EditorHostView.h"
#include "editor/PDFEditorView.h"
#include "library/PresetListModel.h"
#include "platform/PdfRenderer.h"
#include "platform/widgets/PdfPageView.h"
#include "ui/ContentView.h"
#include "ui/ElidedLabel.h"
#include "ui/LibraryGrid.h"
#include "ui/PresetViews.h"
#include "ui/RecentGroup.h"
#include "ui/Sidebar.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace markwell;
using markwell::test::FixturePage;
using markwell::test::ScriptedDialogs;

namespace {

const WorkspaceSettings builtInSettings { true, 60.0 };

QStringList shownGroupTitles(const Sidebar& sidebar)
{
    QStringList titles;
    for (QGroupBox* box : sidebar.groups()) {
        if (box->isVisibleTo(&sidebar))
            titles.append(box->property("plainTitle").toString());
    }
    return titles;
}

} // namespace

class TestContentView : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    ScriptedDialogs m_dialogs;
    std::unique_ptr<ContentView> m_view;

    ContentView& makeView(WorkspaceSettings settings = builtInSettings)
    {
        m_view = std::make_unique<ContentView>(&m_dialogs, settings);
        m_view->resize(ContentView::minimumWidth, ContentView::minimumHeight);
        m_view->show();
        return *m_view;
    }

    void openPdf(ContentView& view, int pages = 2)
    {
        m_dialogs.answers = { markwell::test::writeFixturePdf(m_dir.path(), QList<FixturePage>(pages)) };
        view.workspace().openPDF();
        QVERIFY(view.workspace().pdfDocument());
    }

    QString importPng(ContentView& view, const QString& name)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(markwell::test::makePng(60, 30)) <= 0)
            return {};
        file.close();
        m_dialogs.answers = { path };
        view.workspace().importStampToLibrary();
        return path;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void cleanup()
    {
        m_view.reset();
        QLocale::setDefault(QLocale::c());
    }

    // Runs first, while the library is fresh and nothing was used yet.
    void withoutDocument()
    {
        ContentView& view = makeView();
        Sidebar& sidebar = *view.sidebar();
        QCOMPARE(shownGroupTitles(sidebar),
            QStringList({ "Markwell", "Aktiver Stempel", "Speichern & Splash", "Stempelbibliothek", "Bedienung" }));
        QCOMPARE(sidebar.groups().size(), 6);
        QCOMPARE(sidebar.groups()[3]->property("plainTitle").toString(), QStringLiteral("Zuletzt verwendet"));

        QVERIFY(view.openButton()->isEnabled());
        QVERIFY(view.importButton()->isEnabled());
        QVERIFY(!view.insertButton()->isEnabled());
        QVERIFY(!view.deleteButton()->isEnabled());
        QVERIFY(!view.saveButton()->isEnabled());
        QCOMPARE(view.openButton()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
        QCOMPARE(view.importButton()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_I));

        QCOMPARE(sidebar.rowValue("Seite"), QStringLiteral("–"));
        QCOMPARE(sidebar.rowValue("Stempel gesamt"), QStringLiteral("0"));
        QCOMPARE(sidebar.rowValue("Aktuelle Seite"), QStringLiteral("0"));
        QCOMPARE(sidebar.rowValue("Bibliothek"), QStringLiteral("5"));
        QCOMPARE(sidebar.rowValue("Speicherort"), QStringLiteral("Application Support"));

        // The first built-in entry is active: preview variant, insert needs a document.
        QVERIFY(sidebar.showsActivePreview());
        QVERIFY(sidebar.showsStandardLabel());
        QVERIFY(!sidebar.activeInsertButton()->isEnabled());
        QVERIFY(sidebar.activeRemoveButton()->isEnabled());

        QVERIFY(view.emptyState()->isVisible());
        QVERIFY(!view.editor());
        QVERIFY(!view.exportSplash());
        QCOMPARE(view.statusLabel()->text(), Workspace::initialStatusText);
        QVERIFY(!QApplication::windowIcon().isNull());
    }

    void geometry()
    {
        ContentView& view = makeView();
        QCOMPARE(view.minimumSize(), QSize(1220, 800));
        QCOMPARE(view.sidebarColumn()->width(), 362);
        QCOMPARE(view.sidebar()->width(), 330);
        view.resize(1700, 1000);
        QTRY_COMPARE(view.documentArea()->width(), 1700 - 362 - 1);
        QCOMPARE(view.sidebarColumn()->width(), 362);
        QCOMPARE(view.sidebar()->width(), 330);

        // A long status stays on one line and is cut; the window does not grow.
        const QString longText = QStringLiteral("Stempel importiert: ") + QString(400, QLatin1Char('x'));
        view.workspace().setStatusText(longText);
        QCOMPARE(view.statusLabel()->text(), longText);
        QVERIFY(view.statusLabel()->shownText().endsWith(QChar(0x2026)));
        QVERIFY(view.minimumSizeHint().width() <= 1220);
    }

    void withDocument()
    {
        ContentView& view = makeView();
        Sidebar& sidebar = *view.sidebar();
        openPdf(view, 2);
        QCOMPARE(sidebar.rowValue("Seite"), QStringLiteral("1 / 2"));
        QCOMPARE(sidebar.rowValue("Aktuelle Seite"), QStringLiteral("0"));
        QVERIFY(view.insertButton()->isEnabled());
        QVERIFY(view.saveButton()->isEnabled());
        QVERIFY(!view.deleteButton()->isEnabled());
        QTRY_VERIFY(sidebar.activeInsertButton() && sidebar.activeInsertButton()->isEnabled());
        QVERIFY(view.editor());
        QVERIFY(view.editor()->isVisible());
        QVERIFY(!view.emptyState()->isVisible());

        QTest::mouseClick(view.insertButton(), Qt::LeftButton);
        QVERIFY(view.workspace().statusText().startsWith(QStringLiteral("Stempel auf Seite 1 eingefügt: ")));
        QCOMPARE(sidebar.rowValue("Stempel gesamt"), QStringLiteral("1"));
        QCOMPARE(sidebar.rowValue("Aktuelle Seite"), QStringLiteral("1"));
        QVERIFY(view.deleteButton()->isEnabled());
        // Using an entry puts it into the recent list, which brings group 4.
        QTRY_COMPARE(shownGroupTitles(sidebar).size(), 6);
        QCOMPARE(sidebar.recentRows().size(), 1);

        view.workspace().setCurrentPageIndex(1);
        QCOMPARE(sidebar.rowValue("Seite"), QStringLiteral("2 / 2"));
        QCOMPARE(sidebar.rowValue("Aktuelle Seite"), QStringLiteral("0"));
        QCOMPARE(sidebar.rowValue("Stempel gesamt"), QStringLiteral("1"));

        QTest::mouseClick(view.deleteButton(), Qt::LeftButton);
        QVERIFY(!view.deleteButton()->isEnabled());
        QCOMPARE(sidebar.rowValue("Stempel gesamt"), QStringLiteral("0"));
    }

    void splashSettings_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<double>("duration");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("durationText");
        QTest::newRow("built in") << true << 60.0 << "Aktiv"
                                  << "60.0 s";
        QTest::newRow("half a second") << true << 0.5 << "Aktiv"
                                       << "0.5 s";
        QTest::newRow("off") << false << 60.0 << "Deaktiviert"
                             << "60.0 s";
    }
    void splashSettings()
    {
        QFETCH(bool, enabled);
        QFETCH(double, duration);
        QFETCH(QString, status);
        QFETCH(QString, durationText);
        // A point even where the decimal separator is a comma.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        ContentView& view = makeView({ enabled, duration });
        QCOMPARE(view.sidebar()->splashStatusText(), status);
        QCOMPARE(view.sidebar()->splashDurationText(), durationText);
    }

    // The same entry in the recent list and the grid: choosing either moves
    // both highlights; a click on a tile's button does not choose the tile.
    void choosingEntries()
    {
        ContentView& view = makeView();
        Sidebar& sidebar = *view.sidebar();
        StampLibrary& library = view.workspace().stampLibrary();
        openPdf(view, 1);
        QTest::mouseClick(view.insertButton(), Qt::LeftButton); // fills the recent list
        QTRY_VERIFY(!sidebar.recentRows().isEmpty());
        QTRY_VERIFY(!sidebar.libraryGrid()->tiles().isEmpty());

        PresetRow* row = sidebar.recentRows().first();
        const QUuid rowID = row->preset().id();
        PresetTile* other = nullptr;
        for (PresetTile* tile : sidebar.libraryGrid()->tiles()) {
            if (tile->preset().id() != rowID && tile->preset().id() != library.selectedPresetID())
                other = tile;
        }
        QVERIFY(other);
        const QUuid otherID = other->preset().id();

        QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(other->width() - 12, other->height() / 2));
        QCOMPARE(library.selectedPresetID(), otherID);
        QCOMPARE(view.workspace().statusText(), QStringLiteral("Aktiver Stempel: ") + other->preset().displayName());
        QVERIFY(other->isSelected());
        QVERIFY(!row->isSelected());

        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 60, row->height() / 2));
        QCOMPARE(library.selectedPresetID(), rowID);
        QVERIFY(row->isSelected());
        QVERIFY(sidebar.libraryGrid()->tile(rowID)->isSelected());
        QVERIFY(!other->isSelected());

        // The tile's insert button inserts that entry without choosing it.
        QTRY_VERIFY(sidebar.libraryGrid()->tile(otherID));
        PresetTile* tile = sidebar.libraryGrid()->tile(otherID);
        const QString otherName = tile->preset().displayName();
        QTest::mouseClick(tile->insertButton(), Qt::LeftButton);
        QCOMPARE(library.selectedPresetID(), rowID);
        QCOMPARE(view.workspace().statusText(), QStringLiteral("Stempel auf Seite 1 eingefügt: ") + otherName);
        QCOMPARE(view.workspace().totalStampCount(), 2);
    }

    void activeEntryWithoutImage()
    {
        ContentView& view = makeView();
        Sidebar& sidebar = *view.sidebar();
        StampLibrary& library = view.workspace().stampLibrary();
        openPdf(view);
        QVERIFY(!importPng(view, QStringLiteral("Eigener Stempel.png")).isEmpty());
        QTRY_COMPARE(sidebar.activeName(), QStringLiteral("Eigener Stempel"));
        QVERIFY(!sidebar.showsStandardLabel());

        const StampPreset active = *library.selectedPreset();
        QVERIFY(QFile::remove(*library.filePath(active)));
        library.selectPreset(active.id()); // any announced change re-reads it
        QTRY_VERIFY(!sidebar.showsActivePreview());
        QVERIFY(view.insertButton()->isEnabled());
        QTest::mouseClick(view.insertButton(), Qt::LeftButton);
        QCOMPARE(view.workspace().statusText(), QStringLiteral("Kein aktiver Stempel gewählt."));

        // A window built now starts without trouble.
        m_view.reset();
        ContentView& fresh = makeView();
        QVERIFY(fresh.sidebar()->group(QStringLiteral("Aktiver Stempel")));
    }

    // While a stamp is dragged the page map changes on every step; only the
    // counts follow, no library image is read and the page is not rendered
    // again, even when the whole window repaints on each step.
    void dragReadsNoImagesAndRendersNoPage()
    {
        ContentView& view = makeView();
        Sidebar& sidebar = *view.sidebar();
        Workspace& ws = view.workspace();
        openPdf(view, 1);
        ws.addStampToCurrentPage(ws.stampLibrary().selectedPreset());
        QCOMPARE(ws.totalStampCount(), 1);
        PdfPageView* page = view.editor()->hostView()->pdfView();
        QTRY_VERIFY(page->isShowingSharpPage());
        QTRY_COMPARE(view.editor()->hostView()->stampViewCount(), 1);
        test::processPostedEvents(); // the queued sidebar rebuild
        QTRY_VERIFY(page->renderer().isIdle());

        QSignalSpy renders(&page->renderer(), &PdfRenderer::pageRendered);
        QSignalSpy repaints(page, &PdfPageView::pagePainted);
        const qint64 imageReads = sidebar.imageLoadCount();
        for (int step = 0; step < 40; ++step) {
            StampPageMap map = ws.stampsByPage();
            StampItem moved = map[0].first();
            moved.rect.translate(2, -1);
            updateStamp(map, moved);
            ws.setStampsByPage(map);
            QCoreApplication::processEvents();
            view.repaint();
        }
        QCOMPARE(sidebar.imageLoadCount(), imageReads);
        QCOMPARE(renders.count(), 0);
        QVERIFY(repaints.count() > 0); // the window did repaint
        QCOMPARE(sidebar.rowValue("Stempel gesamt"), QStringLiteral("1"));
    }

    void emptyLibrary()
    {
        ContentView& view = makeView();
        Sidebar& sidebar = *view.sidebar();
        Workspace& ws = view.workspace();
        const QList<StampPreset> presets = ws.stampLibrary().presets();
        for (const StampPreset& preset : presets)
            ws.removePreset(preset.id());
        QCOMPARE(ws.statusText(), QStringLiteral("Stempel aus Bibliothek entfernt."));
        QCOMPARE(sidebar.rowValue("Bibliothek"), QStringLiteral("0"));
        QTRY_VERIFY(sidebar.emptyLibraryLabel()->isVisibleTo(&sidebar));
        QCOMPARE(sidebar.emptyLibraryLabel()->text(), QStringLiteral("Noch keine Stempel in der Bibliothek."));
        QVERIFY(!sidebar.libraryGrid()->isVisibleTo(&sidebar));
        QVERIFY(sidebar.addPngButton()->isVisibleTo(&sidebar));
        QVERIFY(!sidebar.showsActivePreview());
        QVERIFY(!view.insertButton()->isEnabled());
        QCOMPARE(shownGroupTitles(sidebar),
            QStringList({ "Markwell", "Aktiver Stempel", "Speichern & Splash", "Stempelbibliothek", "Bedienung" }));
    }

    // Tiles are made only for rows near the visible part of the sidebar.
    void gridBuildsTilesLazily()
    {
        ContentView& view = makeView();
        Sidebar& sidebar = *view.sidebar();
        const qsizetype before = view.workspace().stampLibrary().presets().size();
        for (int i = 0; i < 30; ++i)
            QVERIFY(!importPng(view, QStringLiteral("stamp-%1.png").arg(i, 2, 10, QLatin1Char('0'))).isEmpty());
        const qsizetype count = before + 30;
        QTRY_COMPARE(sidebar.libraryGrid()->presetCount(), count);
        QTRY_VERIFY(!sidebar.libraryGrid()->tiles().isEmpty());
        const qsizetype built = sidebar.libraryGrid()->tiles().size();
        QVERIFY2(built < count / 2, qPrintable(QString::number(built)));

        // Scrolled through, every row comes into view once.
        QScrollBar* scroll = view.sidebarColumn()->verticalScrollBar();
        for (int value = 0; value <= scroll->maximum(); value += scroll->pageStep() / 2) {
            scroll->setValue(value);
            QCoreApplication::processEvents();
        }
        scroll->setValue(scroll->maximum());
        QTRY_COMPARE(sidebar.libraryGrid()->tiles().size(), count);
        QCOMPARE(sidebar.libraryGrid()->columnCount(), 2);
    }

    // Inserting from a tile makes the entry the most recently used one, which
    // moves it in the library's order. No tile is made again, the sidebar does
    // not scroll, and the tile stays under the pointer until the pointer
    // leaves the grid; then the tiles take the new order, the highlight with
    // its entry.
    void insertFromTileKeepsTilesAndScroll()
    {
        ContentView& view = makeView();
        Sidebar& sidebar = *view.sidebar();
        Workspace& ws = view.workspace();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        openPdf(view, 1);
        // A full recent list keeps its height when another entry comes first.
        for (int i = 0; i < 10; ++i)
            QVERIFY(!importPng(view, QStringLiteral("kachel-%1.png").arg(i, 2, 10, QLatin1Char('0'))).isEmpty());
        QTRY_COMPARE(sidebar.recentRows().size(), StampLibrary::recentShownLimit);
        LibraryGrid* grid = sidebar.libraryGrid();
        QTRY_COMPARE(grid->presetCount(), ws.stampLibrary().presets().size());

        // The least recently used entry, scrolled into view.
        const PresetListModel& model = sidebar.libraryModel();
        const QUuid id = model.presets().last().id();
        QVERIFY(!model.presets().last().isBuiltin());
        QScrollBar* scroll = view.sidebarColumn()->verticalScrollBar();
        test::processPostedEvents(); // the layout settles
        scroll->setValue(scroll->maximum());
        QTRY_VERIFY(grid->tile(id));
        PresetTile* tile = grid->tile(id);
        test::processPostedEvents();
        view.sidebarColumn()->ensureWidgetVisible(tile, 0, 0);
        test::processPostedEvents();
        QWidget* viewport = view.sidebarColumn()->viewport();
        QVERIFY(viewport->rect().contains(QRect(tile->mapTo(viewport, QPoint(0, 0)), tile->size())));
        const QList<QUuid> orderBefore = grid->shownOrder();
        QVERIFY(orderBefore.indexOf(id) > StampLibrary::recentShownLimit);

        QList<QPointer<PresetTile>> tilesBefore;
        for (PresetTile* each : grid->tiles())
            tilesBefore.append(each);
        const qint64 madeBefore = grid->tilesMade();
        const qint64 rowsMadeBefore = sidebar.recentGroup()->rowsMade();
        const int scrollBefore = scroll->value();
        const QPoint placeBefore = tile->mapTo(viewport, QPoint(0, 0));
        const QPoint pointer(tile->width() / 2, 20); // on the image, not on a button

        QTest::mouseMove(tile, pointer);
        QTRY_VERIFY(grid->underMouse());
        QTest::mouseClick(tile, Qt::LeftButton, {}, pointer); // chosen: highlighted
        QVERIFY(tile->isSelected());
        QTest::mouseDClick(tile, Qt::LeftButton, {}, pointer);
        QTest::mouseRelease(tile, Qt::LeftButton, {}, pointer); // a double click ends with a release
        QCOMPARE(ws.statusText(), QStringLiteral("Stempel auf Seite 1 eingefügt: ") + tile->preset().displayName());
        test::processPostedEvents();

        QCOMPARE(model.rowOf(id), 5); // first after the built-ins
        QCOMPARE(grid->tilesMade(), madeBefore);
        for (const QPointer<PresetTile>& each : tilesBefore)
            QVERIFY(each);
        QCOMPARE(grid->tile(id), tile);
        QCOMPARE(scroll->value(), scrollBefore);
        QCOMPARE(tile->mapTo(viewport, QPoint(0, 0)), placeBefore);
        QCOMPARE(grid->shownOrder(), orderBefore);
        QVERIFY(tile->isSelected());
        QCOMPARE(sidebar.recentRows().first()->preset().id(), id);
        QCOMPARE(sidebar.recentGroup()->rowsMade(), rowsMadeBefore + 1); // the row of the entry that came in

        // Pointer gone: the tiles follow the library's order.
        QTest::mouseMove(view.documentArea());
        QTRY_VERIFY(grid->shownOrder() != orderBefore);
        QList<QUuid> modelOrder;
        for (const StampPreset& preset : model.presets())
            modelOrder.append(preset.id());
        QCOMPARE(grid->shownOrder(), modelOrder);
        QCOMPARE(grid->tile(id), tile);
        QVERIFY(tile->isSelected());
        // Tiles may be made for entries that moved into view, but none anew.
        for (const QPointer<PresetTile>& each : tilesBefore) {
            QVERIFY(each);
            QCOMPARE(grid->tile(each->preset().id()), each.data());
        }
        QCOMPARE(scroll->value(), scrollBefore);
    }

    // Ctrl+Z takes back, Ctrl+Shift+Z and Ctrl+Y repeat, from anywhere in
    // the window; the actions are enabled only when there is a step.
    void undoAndRedoKeys()
    {
        ContentView& view = makeView();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QAction* undo = view.undoAction();
        QAction* redo = view.redoAction();
        QVERIFY(!undo->isEnabled() && !redo->isEnabled());
        QVERIFY(undo->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Z)));
        QVERIFY(redo->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)));
        QVERIFY(redo->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Y)));
        QVERIFY(undo->toolTip().contains(QStringLiteral("Strg+Z")));
        QVERIFY(redo->toolTip().contains(QStringLiteral("Strg+Y")));

        openPdf(view);
        Workspace& ws = view.workspace();
        ws.addStampToCurrentPage(ws.stampLibrary().selectedPreset());
        QVERIFY(undo->isEnabled() && !redo->isEnabled());
        QCOMPARE(view.sidebar()->rowValue("Stempel gesamt"), QStringLiteral("1"));

        QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(ws.statusText(), QStringLiteral("Rückgängig: Stempel eingefügt."));
        QCOMPARE(view.statusLabel()->text(), ws.statusText());
        QCOMPARE(ws.totalStampCount(), 0);
        QCOMPARE(view.sidebar()->rowValue("Stempel gesamt"), QStringLiteral("0"));
        QVERIFY(!view.deleteButton()->isEnabled());
        QVERIFY(!undo->isEnabled() && redo->isEnabled());

        QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(ws.statusText(), QStringLiteral("Wiederholt: Stempel eingefügt."));
        QCOMPARE(view.sidebar()->rowValue("Aktuelle Seite"), QStringLiteral("1"));
        QVERIFY(view.deleteButton()->isEnabled());
        QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(&view, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(ws.statusText(), QStringLiteral("Wiederholt: Stempel eingefügt."));
        QCOMPARE(ws.totalStampCount(), 1);

        view.deleteButton()->click();
        QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(ws.statusText(), QStringLiteral("Rückgängig: Stempel gelöscht."));
        QCOMPARE(ws.totalStampCount(), 1);
    }
};

MARKWELL_TEST_MAIN(TestContentView, QApplication)
#include "tst_contentview.moc"
