// SPDX-License-Identifier: GPL-3.0-or-later
// The window layout against the workspace state: which groups exist, the
// toolbar's enabled states, the sidebar's values, the library grid, and that
// a stamp drag reads no library image and renders no page.
#include "common/ManualScheduler.h"
#include "common/PdfFixtures.h"
#include "common/ScriptedDialogs.h"
#include "common/TestEnvironment.h"
#include "editor/EditorHostView.h"
#include "editor/EditorOverlayView.h"
#include "editor/InteractiveStampView.h"
#include "editor/PDFEditorView.h"
#include "editor/StampViewDriver.h"
#include "library/PresetListModel.h"
#include "model/DocumentActions.h"
#include "platform/PdfRenderer.h"
#include "ui/ContentView.h"
#include "ui/LibraryGrid.h"
#include "ui/PageOverview.h"
#include "ui/PageThumbnailModel.h"
#include "ui/PresetViews.h"
#include "ui/RecentGroup.h"
#include "ui/Sidebar.h"
#include "ui/SidebarProbe.h"
#include "ui/StampActions.h"
#include "ui/StatusLine.h"
#include "ui/Toolbar.h"
#include "view/PdfPageView.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWindow>

#include <functional>
#include <utility>

using namespace markwell;
using markwell::test::FixturePage;
using markwell::test::ScriptedDialogs;

// Registers UnsavedWorkAnswer so the close tests can hold it in a QTest data column.
Q_DECLARE_METATYPE(markwell::UnsavedWorkAnswer)

namespace {

// Turns the splash on with duration 60.0, the values the built-in row of splashSettings_data reads
// back as Aktiv and 60.0 s.
const WorkspaceSettings builtInSettings { true, 60.0 };

// Collects the titles of the groups that would show with the sidebar shown, from their plainTitle
// property. isVisibleTo is measured against the sidebar, so the hidden group 4 drops out even
// though it exists.
QStringList shownGroupTitles(const Sidebar& sidebar)
{
    QStringList titles;
    for (QGroupBox* box : test::SidebarProbe(sidebar).groups()) {
        if (box->isVisibleTo(&sidebar))
            titles.append(box->property("plainTitle").toString());
    }
    return titles;
}

// What a control of the document can change, as one text to compare.
QString documentState(const ContentView& view, const ScriptedDialogs& dialogs)
{
    // Folds everything a document control could change into one " | "-joined string. That covers
    // dialog requests, unsaved questions, status, undo index and count, stamp total, selected id,
    // the document object's address, the selected stamp's rotation, opacity and blend, library
    // size, and whether the window is shown. Equal strings before and after mean the control did
    // nothing.
    const Workspace& ws = view.workspace();
    const std::optional<QUuid>& id = ws.selectedStampID();
    // The selected stamp is looked up only on the current page; when it is not there, the look
    // part of the string stays empty.
    const StampItem* stamp = id ? ws.placements().findStamp(ws.currentPageIndex(), *id) : nullptr;
    return QStringList { QString::number(dialogs.requests.size()), QString::number(dialogs.unsavedQuestions.size()),
        ws.statusText(), QString::number(ws.undoStack().index()), QString::number(ws.undoStack().count()),
        QString::number(ws.totalStampCount()), id.value_or(QUuid()).toString(),
        QString::number(quintptr(ws.pdfDocument().get())),
        stamp
            ? QStringLiteral("%1/%2/%3").arg(stamp->look.rotation).arg(stamp->look.opacity).arg(int(stamp->look.blend))
            : QString(),
        QString::number(ws.stampLibrary().presets().size()), view.isVisible() ? "shown" : "closed" }
        .join(QStringLiteral(" | "));
}

// Each control of the window that starts a document action, fired past its
// enabled state, so that only the workspace's gate can hold it back.
using DocumentControl = std::function<void(ContentView&, const QString& png)>;

// Builds a function-local static once and returns it by reference, so the data function and the
// test index the same list. Each entry emits the control's signal itself, which bypasses a
// disabled button or action.
const QList<std::pair<const char*, DocumentControl>>& documentControls()
{
    // Each helper takes a pointer to a getter and returns a lambda that fetches the control when
    // called, so every use reaches the current window's control.
    const auto fire = [](QAction* (ContentView::*action)() const) {
        return [action](ContentView& view, const QString&) { emit(view.*action)()->triggered(false); };
    };
    const auto click = [](QPushButton* (ContentView::*button)() const) {
        return [button](ContentView& view, const QString&) { emit(view.*button)()->clicked(false); };
    };
    // checked is passed on to triggered; the multiply entry gets true, as a checkable action being
    // switched on.
    const auto stampMenu = [](QAction* (StampActions::*action)() const, bool checked = false) {
        return [action, checked](
                   ContentView& view, const QString&) { emit(view.stampActions()->*action)()->triggered(checked); };
    };
    static const QList<std::pair<const char*, DocumentControl>> controls {
        { "open button", click(&ContentView::openButton) },
        { "recent documents menu",
            [](ContentView& view, const QString&) {
                // aboutToShow is emitted first so the menu fills in its entries. The first entry
                // is then triggered, here the PDF the test opened earlier.
                QMenu* menu = view.toolbar()->recentMenu();
                emit menu->aboutToShow();
                menu->actions().constFirst()->trigger();
            } },
        { "insert button", click(&ContentView::insertButton) },
        { "active stamp's insert button",
            [](ContentView& view, const QString&) {
                // This is the sidebar's own insert button, not the toolbar's. It exists in the
                // preview variant that the selected built-in entry gives.
                emit test::SidebarProbe(view.sidebar()).activeInsertButton()->clicked(false);
            } },
        { "delete button", click(&ContentView::deleteButton) },
        { "delete key", fire(&ContentView::deleteAction) },
        { "undo", fire(&ContentView::undoAction) },
        { "redo", fire(&ContentView::redoAction) },
        { "close document", fire(&ContentView::closeDocumentAction) },
        { "closing the window", [](ContentView& view, const QString&) { view.close(); } },
        { "drop",
            [](ContentView& view, const QString& png) {
                // The MIME payload carries the PNG's file URL and lives on the stack for both
                // events below.
                QMimeData mime;
                mime.setUrls({ QUrl::fromLocalFile(png) });
                // Dropped whether or not the window took the drag.
                QDragEnterEvent enter(QPoint(600, 400), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(&view, &enter);
                QDropEvent drop(QPointF(600, 400), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(&view, &drop);
            } },
        { "stamp menu: delete", stampMenu(&StampActions::deleteAction) },
        { "stamp menu: turn right", stampMenu(&StampActions::turnRightAction) },
        { "stamp menu: upright", stampMenu(&StampActions::uprightAction) },
        { "stamp menu: multiply", stampMenu(&StampActions::multiplyAction, true) },
        { "stamp menu: less opaque", stampMenu(&StampActions::lessOpaqueAction) },
        { "stamp menu: 50 %",
            [](ContentView& view, const QString&) {
                // Takes the third opacity action, the row named 50 %, and triggers it checked like
                // a chosen radio entry.
                emit view.stampActions()->opacityActions().at(2)->triggered(true);
            } },
    };
    return controls;
}
} // namespace

// One instance runs every slot in turn. m_dir holds fixture files for the whole run, m_dialogs
// supplies scripted answers and records requests, and m_view holds the current test's window until
// cleanup resets it.
class TestContentView : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    ScriptedDialogs m_dialogs;
    std::unique_ptr<ContentView> m_view;

    // Each call replaces, and so destroys, the previous window. The new one is shown at 1220 × 800
    // so layout, focus and painting behave as on screen.
    ContentView& makeView(WorkspaceSettings settings = builtInSettings)
    {
        m_view = std::make_unique<ContentView>(&m_dialogs, settings);
        m_view->resize(1220, 800);
        m_view->show();
        return *m_view;
    }

    // The scripted dialog answer is a fresh fixture with the given page count, and openPDF
    // consumes it. A failing QVERIFY here marks the test failed but returns only from this helper.
    void openPdf(ContentView& view, int pages = 2)
    {
        m_dialogs.answers = { markwell::test::writeFixturePdf(m_dir.path(), QList<FixturePage>(pages)) };
        view.workspace().document()->openPDF();
        QVERIFY(view.workspace().pdfDocument());
    }

    // Writes a 60 × 30 PNG under name, queues its path as the file dialog's answer and imports it.
    // Returns the path, or an empty string when the file could not be written, which callers
    // check.
    QString importPng(ContentView& view, const QString& name)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(markwell::test::makePng(60, 30)) <= 0)
            return {};
        file.close();
        m_dialogs.answers = { path };
        view.workspace().library()->importStampToLibrary();
        return path;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    // Clears the queues so an unused answer cannot leak into the next test. The default locale
    // goes back to C after splashSettings switched it to German.
    void cleanup()
    {
        m_view.reset();
        m_dialogs.answers.clear();
        m_dialogs.unsavedAnswers.clear();
        m_dialogs.unsavedQuestions.clear();
        QLocale::setDefault(QLocale::c());
    }

    // Runs first, while the library is fresh and nothing was used yet.
    void withoutDocument()
    {
        // Six groups exist but only five show; the one at index 3 stays hidden while nothing has
        // been used.
        ContentView& view = makeView();
        Sidebar& sidebar = *view.sidebar();
        QCOMPARE(shownGroupTitles(sidebar),
            QStringList({ "Markwell", "Aktiver Stempel", "Speichern & Splash", "Stempelbibliothek", "Bedienung" }));
        QCOMPARE(test::SidebarProbe(sidebar).groups().size(), 6);
        QCOMPARE(test::SidebarProbe(sidebar).groups()[3]->property("plainTitle").toString(),
            QStringLiteral("Zuletzt verwendet"));

        QVERIFY(view.openButton()->isEnabled());
        QVERIFY(view.importButton()->isEnabled());
        QVERIFY(!view.insertButton()->isEnabled());
        QVERIFY(!view.deleteButton()->isEnabled());
        QVERIFY(!view.saveButton()->isEnabled());
        QCOMPARE(view.openButton()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
        QCOMPARE(view.importButton()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_I));

        // A dash stands for no page. The library count of 5 is the built-in entries alone.
        QCOMPARE(test::SidebarProbe(sidebar).rowValue("Seite"), QStringLiteral("–"));
        QCOMPARE(test::SidebarProbe(sidebar).rowValue("Stempel gesamt"), QStringLiteral("0"));
        QCOMPARE(test::SidebarProbe(sidebar).rowValue("Aktuelle Seite"), QStringLiteral("0"));
        QCOMPARE(test::SidebarProbe(sidebar).rowValue("Bibliothek"), QStringLiteral("5"));
        // The library folder as it really is; the test's home does not hold it.
        QVERIFY(test::SidebarProbe(sidebar).rowValue("Speicherort").endsWith(QStringLiteral("/Markwell")));

        // The first built-in entry is active: preview variant, insert needs a document.
        QVERIFY(test::SidebarProbe(sidebar).showsActivePreview());
        QVERIFY(test::SidebarProbe(sidebar).showsStandardLabel());
        QVERIFY(!test::SidebarProbe(sidebar).activeInsertButton()->isEnabled());
        QVERIFY(test::SidebarProbe(sidebar).activeRemoveButton()->isEnabled());

        // With no document the empty state shows, and neither an editor nor an export splash
        // exists yet.
        QVERIFY(view.emptyState()->isVisible());
        QVERIFY(!view.editor());
        QVERIFY(!view.exportSplash());
        QCOMPARE(view.statusLabel()->text(), Workspace::initialStatusText);
        QVERIFY(!QApplication::windowIcon().isNull());
    }

    void geometry()
    {
        ContentView& view = makeView();
        // Fits a 1366 × 768 laptop, and 1600 × 1000 at scale factor 2
        // (800 × 500 logical pixels) with a panel and a title bar.
        QCOMPARE(view.minimumSize(), QSize(760, 420));
        // The bounds are 800 × 500 logical pixels, less 20 for a panel and 70 for a title bar.
        QVERIFY(view.minimumSize().width() <= 800 - 20 && view.minimumSize().height() <= 500 - 70);
        QCOMPARE(view.sidebarColumn()->width(), 362);
        QCOMPARE(view.sidebar()->width(), 330);
        // After enlarging, the sidebar column keeps 362 pixels and the document area takes the
        // rest less one pixel. QTRY waits for the resize to be laid out.
        view.resize(1700, 1000);
        QTRY_COMPARE(view.documentArea()->width(), 1700 - 362 - 1);
        QCOMPARE(view.sidebarColumn()->width(), 362);
        QCOMPARE(view.sidebar()->width(), 330);
    }

    // At the minimum size everything is there: every toolbar button whole
    // and apart from the others, the page with room to work, the sidebar
    // scrolling instead of making the window larger.
    void minimumSizeKeepsEverythingUsable()
    {
        ContentView& view = makeView();
        openPdf(view, 3);
        // Resizes and waits for exposure, so the layout has settled at the minimum before any
        // geometry is read.
        view.resize(view.minimumSize());
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_COMPARE(view.size(), view.minimumSize());
        const QList<QPushButton*> buttons { view.openButton(), view.importButton(), view.insertButton(),
            view.deleteButton(), view.saveButton() };
        QWidget* toolbar = view.toolbar();
        for (QPushButton* button : buttons) {
            // Each button must lie inside the toolbar, be at least as wide as its size hint, and
            // overlap no other button.
            QVERIFY2(toolbar->rect().contains(button->geometry()), qPrintable(button->text()));
            QVERIFY(button->width() >= button->sizeHint().width());
            for (QPushButton* other : buttons)
                QVERIFY(other == button || !other->geometry().intersects(button->geometry()));
        }
        QVERIFY(view.statusLabel()->showsWholeText());
        QVERIFY(view.documentArea()->geometry().top() >= toolbar->geometry().bottom());
        // The page viewport keeps at least 200 pixels of height and the editor at least 200 of
        // width.
        QVERIFY(view.editor()->hostView()->pdfView()->viewport()->height() >= 200);
        QVERIFY(view.editor()->width() >= 200);
        // A positive scroll-bar maximum means the sidebar's content is taller than its column, so
        // the column scrolls instead of stretching the window.
        QVERIFY(view.sidebarColumn()->verticalScrollBar()->maximum() > 0);
        QCOMPARE(view.sidebarColumn()->height(), view.documentArea()->height());
    }

    // The status line never hides the reason: beside the buttons where it
    // fits in two lines, else on a row of its own, always whole.
    void statusLineShowsTheWholeText_data()
    {
        // The texts range from a short message to an error with a 160-character file name. A
        // beside value of −1 accepts either placement.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("beside"); // 1 beside the buttons, 0 below them, -1 either
        const QString refused = QStringLiteral("PDF konnte nicht geladen werden: Die Datei ist mit einem Kennwort "
                                               "geschützt.");
        const QString path = QStringLiteral("PDF konnte nicht geladen werden: Die Datei lässt sich nicht lesen "
                                            "(/home/anna/Dokumente/")
            + QString(160, QLatin1Char('x')) + QStringLiteral(".pdf: Keine Berechtigung).");
        QTest::newRow("short, wide window") << QSize(1700, 900) << QStringLiteral("PDF geladen: a.pdf") << 1;
        QTest::newRow("refused, wide window") << QSize(1700, 900) << refused << 1;
        QTest::newRow("refused, laptop") << QSize(1366, 740) << refused << -1;
        QTest::newRow("refused, smallest window") << QSize(760, 420) << refused << -1;
        QTest::newRow("a long path, smallest window") << QSize(760, 420) << path << 0;
        QTest::newRow("a long path, wide window") << QSize(1700, 900) << path << 0;
    }

    void statusLineShowsTheWholeText()
    {
        QFETCH(QSize, size);
        QFETCH(QString, text);
        QFETCH(int, beside);
        ContentView& view = makeView();
        view.resize(size);
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.workspace().setStatusText(text);
        StatusLine* label = view.statusLabel();
        QCOMPARE(label->text(), text);
        // QTRY, because the status line may need a layout pass before its whole text fits.
        QTRY_VERIFY(label->showsWholeText());
        QCOMPARE(view.size(), size); // the window did not grow
        const QWidget* toolbar = view.toolbar();
        QVERIFY(toolbar->rect().contains(label->geometry()));
        QVERIFY(label->width() >= 300);
        const QList<QToolButton*> steps = view.toolbar()->findChildren<QToolButton*>();
        QVERIFY(!steps.isEmpty());
        // The last tool button marks the buttons' row. A label whose top lies above that button's
        // bottom sits beside the buttons; otherwise it sits below them.
        const QRect lastButton = steps.constLast()->geometry();
        if (beside >= 0)
            QCOMPARE(label->geometry().top() < lastButton.bottom(), beside == 1);
    }

    // Messages of ordinary length never move the page: the status line
    // keeps room for two lines.
    void statusMessagesDoNotMoveThePage()
    {
        ContentView& view = makeView();
        openPdf(view);
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QWidget* area = view.documentArea();
        // Handles posted events first, so the geometry captured is the settled one rather than one
        // before a queued layout.
        test::processPostedEvents();
        const QRect before = area->geometry();
        for (const QString& text :
            { QStringLiteral("kurz"), QStringLiteral("Stempel auf Seite 1 eingefügt: EINGEGANGEN AM"),
                QStringLiteral("PDF konnte nicht geladen werden: Die Datei ist mit einem Kennwort geschützt.") }) {
            view.workspace().setStatusText(text);
            test::processPostedEvents();
            // Every one of the three messages, up to the long refusal, must leave the document
            // area exactly where it was.
            QCOMPARE(area->geometry(), before);
            QVERIFY(view.statusLabel()->showsWholeText());
        }
    }

    void withDocument()
    {
        ContentView& view = makeView();
        Sidebar& sidebar = *view.sidebar();
        openPdf(view, 2);
        // Pages are shown one-based, as current / total.
        QCOMPARE(test::SidebarProbe(sidebar).rowValue("Seite"), QStringLiteral("1 / 2"));
        QCOMPARE(test::SidebarProbe(sidebar).rowValue("Aktuelle Seite"), QStringLiteral("0"));
        QVERIFY(view.insertButton()->isEnabled());
        QVERIFY(view.saveButton()->isEnabled());
        QVERIFY(!view.deleteButton()->isEnabled());
        // QTRY, because the active group's insert button becomes enabled only after the queued
        // update that follows opening.
        QTRY_VERIFY(test::SidebarProbe(sidebar).activeInsertButton()
            && test::SidebarProbe(sidebar).activeInsertButton()->isEnabled());
        QVERIFY(view.editor());
        QVERIFY(view.editor()->isVisible());
        QVERIFY(!view.emptyState()->isVisible());

        // A click on the toolbar's insert button places the active entry on page 1 and selects it,
        // which enables delete.
        QTest::mouseClick(view.insertButton(), Qt::LeftButton);
        QVERIFY(view.workspace().statusText().startsWith(QStringLiteral("Stempel auf Seite 1 eingefügt: ")));
        QCOMPARE(test::SidebarProbe(sidebar).rowValue("Stempel gesamt"), QStringLiteral("1"));
        QCOMPARE(test::SidebarProbe(sidebar).rowValue("Aktuelle Seite"), QStringLiteral("1"));
        QVERIFY(view.deleteButton()->isEnabled());
        // Using an entry puts it into the recent list, which brings group 4.
        QTRY_COMPARE(shownGroupTitles(sidebar).size(), 6);
        QCOMPARE(test::SidebarProbe(sidebar).recentRows().size(), 1);

        // Turning to page 2 keeps the total at 1 but resets the current-page count to 0.
        view.workspace().setCurrentPageIndex(1);
        QCOMPARE(test::SidebarProbe(sidebar).rowValue("Seite"), QStringLiteral("2 / 2"));
        QCOMPARE(test::SidebarProbe(sidebar).rowValue("Aktuelle Seite"), QStringLiteral("0"));
        QCOMPARE(test::SidebarProbe(sidebar).rowValue("Stempel gesamt"), QStringLiteral("1"));
        // The stamp on page 1 is out of sight: nothing to delete here.
        QVERIFY(!view.deleteButton()->isEnabled());

        view.workspace().setCurrentPageIndex(0);
        // Selects the first stamp of page 1 by its id, so the delete button has something to
        // remove.
        view.workspace().setSelectedStampID(view.workspace().stampsByPage().at(0).first().id());
        QTest::mouseClick(view.deleteButton(), Qt::LeftButton);
        QVERIFY(!view.deleteButton()->isEnabled());
        QCOMPARE(test::SidebarProbe(sidebar).rowValue("Stempel gesamt"), QStringLiteral("0"));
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
        QCOMPARE(test::SidebarProbe(view.sidebar()).splashStatusText(), status);
        QCOMPARE(test::SidebarProbe(view.sidebar()).splashDurationText(), durationText);
    }

    // The same entry in the recent list and the grid: choosing either moves
    // both highlights; a click on a tile's button does not choose the tile.
    void choosingEntries()
    {
        ContentView& view = makeView();
        Sidebar& sidebar = *view.sidebar();
        StampLibrary& library = view.workspace().stampLibrary();
        openPdf(view, 1);
        // Inserting uses the active entry, which puts it in the recent list, so a row and a tile
        // now share an id.
        QTest::mouseClick(view.insertButton(), Qt::LeftButton); // fills the recent list
        QTRY_VERIFY(!test::SidebarProbe(sidebar).recentRows().isEmpty());
        QTRY_VERIFY(!test::SidebarProbe(sidebar).libraryGrid()->tiles().isEmpty());

        PresetRow* row = test::SidebarProbe(sidebar).recentRows().first();
        const QUuid rowID = row->preset().id();
        PresetTile* other = nullptr;
        for (PresetTile* tile : test::SidebarProbe(sidebar).libraryGrid()->tiles()) {
            // other is a tile whose entry is neither the recent row's nor the selected one, so
            // choosing it visibly moves the selection. The last match in the loop wins.
            if (tile->preset().id() != rowID && tile->preset().id() != library.selectedPresetID())
                other = tile;
        }
        QVERIFY(other);
        const QUuid otherID = other->preset().id();

        // Clicks 12 pixels in from the tile's right edge, halfway down. The tile must become
        // chosen, and the status must name it.
        QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(other->width() - 12, other->height() / 2));
        QCOMPARE(library.selectedPresetID(), otherID);
        QCOMPARE(view.workspace().statusText(), QStringLiteral("Aktiver Stempel: ") + other->preset().displayName());
        QVERIFY(other->isSelected());
        QVERIFY(!row->isSelected());

        // Clicks the row 60 pixels in from its right edge. The choice must show both on the row
        // and on the grid tile of the same entry, and leave other unselected.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 60, row->height() / 2));
        QCOMPARE(library.selectedPresetID(), rowID);
        QVERIFY(row->isSelected());
        QVERIFY(test::SidebarProbe(sidebar).libraryGrid()->tile(rowID)->isSelected());
        QVERIFY(!other->isSelected());

        // The tile's insert button inserts that entry without choosing it.
        QTRY_VERIFY(test::SidebarProbe(sidebar).libraryGrid()->tile(otherID));
        PresetTile* tile = test::SidebarProbe(sidebar).libraryGrid()->tile(otherID);
        const QString otherName = tile->preset().displayName();
        // The tile's own insert button places other's entry but leaves the row's entry active,
        // making two stamps.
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
        // An imported entry becomes active and, unlike a built-in one, shows no standard label.
        QVERIFY(!importPng(view, QStringLiteral("Eigener Stempel.png")).isEmpty());
        QTRY_COMPARE(test::SidebarProbe(sidebar).activeName(), QStringLiteral("Eigener Stempel"));
        QVERIFY(!test::SidebarProbe(sidebar).showsStandardLabel());

        const StampPreset active = *library.selectedPreset();
        // Deletes the image file behind the active entry. Selecting the same id again is only an
        // announced change, which makes the sidebar read the entry afresh.
        QVERIFY(QFile::remove(*library.folder().filePath(active)));
        library.selectPreset(active.id()); // any announced change re-reads it
        QTRY_VERIFY(!test::SidebarProbe(sidebar).showsActivePreview());
        // The toolbar button stays enabled; the workspace refuses the insert and says so on the
        // status line.
        QVERIFY(view.insertButton()->isEnabled());
        QTest::mouseClick(view.insertButton(), Qt::LeftButton);
        QCOMPARE(view.workspace().statusText(), QStringLiteral("Kein aktiver Stempel gewählt."));

        // A window built now starts without trouble.
        m_view.reset();
        // A second window is built while the library still lists the entry without its file, and
        // it must still show the active group.
        ContentView& fresh = makeView();
        QVERIFY(test::SidebarProbe(fresh.sidebar()).group(QStringLiteral("Aktiver Stempel")));
    }

    // While a stamp is dragged the placement changes on every step; only the
    // counts follow, no library image is read and the page is not rendered
    // again, even when the whole window repaints on each step.
    void dragReadsNoImagesAndRendersNoPage()
    {
        // Before the spies start, the page is rendered sharp and idle, the stamp has its view, and
        // the queued sidebar rebuild is done. The counts then reflect the drag alone.
        ContentView& view = makeView();
        Sidebar& sidebar = *view.sidebar();
        Workspace& ws = view.workspace();
        openPdf(view, 1);
        ws.document()->addStampToCurrentPage(ws.stampLibrary().selectedPreset());
        QCOMPARE(ws.totalStampCount(), 1);
        EditorHostView* host = view.editor()->hostView();
        PdfPageView* page = host->pdfView();
        QTRY_VERIFY(page->isShowingSharpPage());
        QTRY_COMPARE(host->stampViewCount(), 1);
        test::processPostedEvents(); // the queued sidebar rebuild
        QTRY_VERIFY(page->renderer().isIdle());

        const StampItem before = ws.stampsByPage().at(0).first();
        InteractiveStampView* stamp = host->stampView(before.id());
        QVERIFY(stamp);
        const int stepsBefore = ws.undoStack().count();
        // pageRendered counts new page images, pagePainted counts repaints, and stampChanged
        // counts each model update.
        QSignalSpy renders(&page->renderer(), &PdfRenderer::pageRendered);
        QSignalSpy repaints(page, &PdfPageView::pagePainted);
        QSignalSpy placementChanges(&ws.placements(), &PlacementModel::stampChanged);
        // The sidebar's image-read counter is noted before the drag and must be unchanged after
        // it.
        const qint64 imageReads = test::SidebarProbe(sidebar).imageLoadCount();
        QPointF at = stamp->frameInParent().center();
        // Press, forty moves of 2 right and 1 up in the stamp's parent coordinates, then release.
        // repaint paints the whole window synchronously on every step.
        test::press(stamp, at);
        for (int step = 0; step < 40; ++step) {
            at += QPointF(2, -1);
            test::dragTo(stamp, at);
            QCoreApplication::processEvents();
            view.repaint();
        }
        test::release(stamp, at);
        test::processPostedEvents();
        // There are at least 40 model updates but exactly one new undo step, because the whole
        // drag is a single move.
        QVERIFY(placementChanges.count() >= 40); // the model followed every step
        QVERIFY(ws.stampsByPage().at(0).first().rect != before.rect);
        QCOMPARE(ws.undoStack().count(), stepsBefore + 1);
        QCOMPARE(test::SidebarProbe(sidebar).imageLoadCount(), imageReads);
        QCOMPARE(renders.count(), 0);
        QVERIFY(repaints.count() > 0); // the window did repaint
        QCOMPARE(test::SidebarProbe(sidebar).rowValue("Stempel gesamt"), QStringLiteral("1"));
    }

    void emptyLibrary()
    {
        ContentView& view = makeView();
        Sidebar& sidebar = *view.sidebar();
        Workspace& ws = view.workspace();
        // Iterates over a copy, because each removal changes the library's own list.
        const QList<StampPreset> presets = ws.stampLibrary().presets();
        for (const StampPreset& preset : presets)
            ws.library()->removePreset(preset.id());
        // Only the last removal's status message remains.
        QCOMPARE(ws.statusText(), QStringLiteral("Stempel aus Bibliothek entfernt."));
        QCOMPARE(test::SidebarProbe(sidebar).rowValue("Bibliothek"), QStringLiteral("0"));
        // QTRY, because the empty label appears only after the sidebar rebuild. The grid hides
        // while the add-PNG button stays.
        QTRY_VERIFY(test::SidebarProbe(sidebar).emptyLibraryLabel()->isVisibleTo(&sidebar));
        QCOMPARE(test::SidebarProbe(sidebar).emptyLibraryLabel()->text(),
            QStringLiteral("Noch keine Stempel in der Bibliothek."));
        QVERIFY(!test::SidebarProbe(sidebar).libraryGrid()->isVisibleTo(&sidebar));
        QVERIFY(test::SidebarProbe(sidebar).addPngButton()->isVisibleTo(&sidebar));
        QVERIFY(!test::SidebarProbe(sidebar).showsActivePreview());
        // With no entry nothing is active, so insert stays disabled.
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
        QTRY_COMPARE(test::SidebarProbe(sidebar).libraryGrid()->presetCount(), count);
        QTRY_VERIFY(!test::SidebarProbe(sidebar).libraryGrid()->tiles().isEmpty());
        const qsizetype built = test::SidebarProbe(sidebar).libraryGrid()->tiles().size();
        // Fewer than half of the tiles exist before any scrolling, which shows that tiles are
        // built on demand.
        QVERIFY2(built < count / 2, qPrintable(QString::number(built)));

        // Scrolled through, every row comes into view once.
        QScrollBar* scroll = view.sidebarColumn()->verticalScrollBar();
        // Steps of half a page let no row slip between two positions, and a final jump covers the
        // very end. Afterwards every entry has a tile, laid out in two columns.
        for (int value = 0; value <= scroll->maximum(); value += scroll->pageStep() / 2) {
            scroll->setValue(value);
            QCoreApplication::processEvents();
        }
        scroll->setValue(scroll->maximum());
        QTRY_COMPARE(test::SidebarProbe(sidebar).libraryGrid()->tiles().size(), count);
        QCOMPARE(test::SidebarProbe(sidebar).libraryGrid()->columnCount(), 2);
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
        // The window must be exposed for mouse moves and underMouse to work.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        openPdf(view, 1);
        // A full recent list keeps its height when another entry comes first.
        for (int i = 0; i < 10; ++i)
            QVERIFY(!importPng(view, QStringLiteral("kachel-%1.png").arg(i, 2, 10, QLatin1Char('0'))).isEmpty());
        // QTRY, because the recent list rebuilds later; once full it shows RecentList::shownLimit
        // rows.
        QTRY_COMPARE(test::SidebarProbe(sidebar).recentRows().size(), RecentList::shownLimit);
        LibraryGrid* grid = test::SidebarProbe(sidebar).libraryGrid();
        QTRY_COMPARE(grid->presetCount(), ws.stampLibrary().presets().size());

        // The least recently used entry, scrolled into view.
        const PresetListModel& model = test::SidebarProbe(sidebar).libraryModel();
        // The model's last entry is the least recently used one and an imported one, so its move
        // to the front is visible.
        const QUuid id = model.presets().last().id();
        QVERIFY(!model.presets().last().isBuiltin());
        QScrollBar* scroll = view.sidebarColumn()->verticalScrollBar();
        test::processPostedEvents(); // the layout settles
        // Scrolls to the end and waits for the tile, then ensureWidgetVisible with zero margins
        // places it wholly inside the viewport.
        scroll->setValue(scroll->maximum());
        QTRY_VERIFY(grid->tile(id));
        PresetTile* tile = grid->tile(id);
        test::processPostedEvents();
        view.sidebarColumn()->ensureWidgetVisible(tile, 0, 0);
        test::processPostedEvents();
        QWidget* viewport = view.sidebarColumn()->viewport();
        QVERIFY(viewport->rect().contains(QRect(tile->mapTo(viewport, QPoint(0, 0)), tile->size())));
        const QList<QUuid> orderBefore = grid->shownOrder();
        // Its position in the shown order lies past the recent limit, so it is far from the front.
        QVERIFY(orderBefore.indexOf(id) > RecentList::shownLimit);

        // A QPointer turns null if its tile is destroyed, which the checks after the insert rely
        // on.
        QList<QPointer<PresetTile>> tilesBefore;
        for (PresetTile* each : grid->tiles())
            tilesBefore.append(each);
        // Keeps the creation counters for tiles and rows, the scroll value and the tile's place,
        // to compare after the insert.
        const qint64 madeBefore = grid->tilesMade();
        const qint64 rowsMadeBefore = test::SidebarProbe(sidebar).recentGroup()->rowsMade();
        const int scrollBefore = scroll->value();
        const QPoint placeBefore = tile->mapTo(viewport, QPoint(0, 0));
        // Twenty pixels down the middle of the tile hits the image, not a button.
        const QPoint pointer(tile->width() / 2, 20); // on the image, not on a button

        QTest::mouseMove(tile, pointer);
        // QTRY, because underMouse follows the enter event that the move produces.
        QTRY_VERIFY(grid->underMouse());
        QTest::mouseClick(tile, Qt::LeftButton, {}, pointer); // chosen: highlighted
        QVERIFY(tile->isSelected());
        // The double click on the chosen tile inserts its entry.
        QTest::mouseDClick(tile, Qt::LeftButton, {}, pointer);
        QTest::mouseRelease(tile, Qt::LeftButton, {}, pointer); // a double click ends with a release
        QCOMPARE(ws.statusText(), QStringLiteral("Stempel auf Seite 1 eingefügt: ") + tile->preset().displayName());
        test::processPostedEvents();

        // The model moves the entry to row 5, while the grid keeps its shown order as long as the
        // pointer stays over it.
        QCOMPARE(model.rowOf(id), 5); // first after the built-ins
        QCOMPARE(grid->tilesMade(), madeBefore);
        for (const QPointer<PresetTile>& each : tilesBefore)
            QVERIFY(each);
        QCOMPARE(grid->tile(id), tile);
        QCOMPARE(scroll->value(), scrollBefore);
        QCOMPARE(tile->mapTo(viewport, QPoint(0, 0)), placeBefore);
        QCOMPARE(grid->shownOrder(), orderBefore);
        QVERIFY(tile->isSelected());
        QCOMPARE(test::SidebarProbe(sidebar).recentRows().first()->preset().id(), id);
        // Exactly one recent row is made, for the entry that came in.
        QCOMPARE(test::SidebarProbe(sidebar).recentGroup()->rowsMade(),
            rowsMadeBefore + 1); // the row of the entry that came in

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
            // Every earlier tile still exists and is still the grid's tile for its entry.
            QCOMPARE(grid->tile(each->preset().id()), each.data());
        }
        QCOMPARE(scroll->value(), scrollBefore);
    }

    // Ctrl+Z takes back, Ctrl+Shift+Z and Ctrl+Y repeat, from anywhere in
    // the window; the actions are enabled only when there is a step.
    void undoAndRedoKeys()
    {
        ContentView& view = makeView();
        // Shortcuts act only in an active window.
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QAction* undo = view.undoAction();
        QAction* redo = view.redoAction();
        // Both actions are disabled while the undo stack is empty.
        QVERIFY(!undo->isEnabled() && !redo->isEnabled());
        QVERIFY(undo->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Z)));
        QVERIFY(redo->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)));
        QVERIFY(redo->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Y)));
        QVERIFY(undo->toolTip().contains(QStringLiteral("Strg+Z")));
        QVERIFY(redo->toolTip().contains(QStringLiteral("Strg+Y")));

        openPdf(view);
        Workspace& ws = view.workspace();
        ws.document()->addStampToCurrentPage(ws.stampLibrary().selectedPreset());
        QVERIFY(undo->isEnabled() && !redo->isEnabled());
        QCOMPARE(test::SidebarProbe(view.sidebar()).rowValue("Stempel gesamt"), QStringLiteral("1"));

        // Keys go to the window, not to a chosen widget, because the shortcuts must work from
        // anywhere in it.
        QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(ws.statusText(), QStringLiteral("Rückgängig: Stempel eingefügt."));
        QCOMPARE(view.statusLabel()->text(), ws.statusText());
        QCOMPARE(ws.totalStampCount(), 0);
        QCOMPARE(test::SidebarProbe(view.sidebar()).rowValue("Stempel gesamt"), QStringLiteral("0"));
        QVERIFY(!view.deleteButton()->isEnabled());
        QVERIFY(!undo->isEnabled() && redo->isEnabled());

        QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(ws.statusText(), QStringLiteral("Wiederholt: Stempel eingefügt."));
        QCOMPARE(test::SidebarProbe(view.sidebar()).rowValue("Aktuelle Seite"), QStringLiteral("1"));
        QVERIFY(view.deleteButton()->isEnabled());
        // After Ctrl+Z, Ctrl+Y redoes the insert just as Ctrl+Shift+Z did.
        QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(&view, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(ws.statusText(), QStringLiteral("Wiederholt: Stempel eingefügt."));
        QCOMPARE(ws.totalStampCount(), 1);

        // After a delete, Ctrl+Z restores the stamp, and the status names the step it took back.
        view.deleteButton()->click();
        QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(ws.statusText(), QStringLiteral("Rückgängig: Stempel gelöscht."));
        QCOMPARE(ws.totalStampCount(), 1);
    }

    // Inserts the active stamp on the first page and waits until the canvas
    // shows it selected; returns its id.
    QUuid insertSelectedStamp(ContentView& view)
    {
        Workspace& ws = view.workspace();
        ws.document()->addStampToCurrentPage(ws.stampLibrary().selectedPreset());
        // The new stamp is the selected one; if nothing is selected, the id is an empty QUuid.
        const QUuid id = ws.selectedStampID().value_or(QUuid());
        EditorHostView* host = view.editor()->hostView();
        [&] { QTRY_VERIFY(host->stampView(id) && host->stampView(id)->isSelectedStamp()); }();
        return id;
    }

    // Looks only on page 0 and returns an empty rectangle when the stamp is not there.
    QRectF stampRect(ContentView& view, const QUuid& id)
    {
        const StampItem* stamp = view.workspace().placements().findStamp(0, id);
        return stamp ? stamp->rect : QRectF();
    }

    // Arrow keys move the selected stamp by one point, ten with Shift,
    // through the move a drag makes; each press is one undo step.
    void arrowKeysMoveTheSelectedStamp_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<QPointF>("delta");
        // Up adds to y and Down subtracts, because page space has y up; Shift makes the step ten
        // points.
        QTest::newRow("left") << int(Qt::Key_Left) << false << QPointF(-1, 0);
        QTest::newRow("right") << int(Qt::Key_Right) << false << QPointF(1, 0);
        QTest::newRow("up") << int(Qt::Key_Up) << false << QPointF(0, 1);
        QTest::newRow("down") << int(Qt::Key_Down) << false << QPointF(0, -1);
        QTest::newRow("shift+left") << int(Qt::Key_Left) << true << QPointF(-10, 0);
        QTest::newRow("shift+up") << int(Qt::Key_Up) << true << QPointF(0, 10);
        QTest::newRow("shift+down") << int(Qt::Key_Down) << true << QPointF(0, -10);
    }

    void arrowKeysMoveTheSelectedStamp()
    {
        QFETCH(int, key);
        QFETCH(bool, shift);
        QFETCH(QPointF, delta);
        ContentView& view = makeView();
        openPdf(view);
        const QUuid id = insertSelectedStamp(view);
        Workspace& ws = view.workspace();
        const QRectF start = stampRect(view, id);
        const qsizetype steps = ws.undoStack().count();
        PdfPageView* page = view.editor()->hostView()->pdfView();
        const Qt::KeyboardModifiers modifiers = shift ? Qt::ShiftModifier : Qt::NoModifier;

        // The key goes to the page view, which moves the selected stamp instead of turning the
        // page.
        QTest::keyClick(page, Qt::Key(key), modifiers);
        QTRY_COMPARE(stampRect(view, id), start.translated(delta));
        QCOMPARE(ws.currentPageIndex(), 0); // moved, not paged
        QCOMPARE(ws.undoStack().count(), steps + 1);
        QCOMPARE(ws.undoStack().undoText(), QStringLiteral("Stempel verschoben."));

        // A second press before the first came back, and an auto-repeat of
        // it: two presses, two steps; the repeat joins its press.
        QTest::keyClick(page, Qt::Key(key), modifiers);
        // A KeyPress with autorepeat set moves the stamp once more but joins the undo step of the
        // press before it. Three moves therefore make only two steps.
        QKeyEvent repeat(QEvent::KeyPress, key, modifiers, QString(), true);
        QApplication::sendEvent(page, &repeat);
        QTRY_COMPARE(stampRect(view, id), start.translated(delta * 3));
        QCOMPARE(ws.undoStack().count(), steps + 2);

        // The first undo takes back the second press with its repeat, two deltas; Ctrl+Z then
        // takes back the first press.
        ws.document()->undo();
        QCOMPARE(stampRect(view, id), start.translated(delta));
        QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(stampRect(view, id), start);
        // The view follows the model.
        EditorHostView* host = view.editor()->hostView();
        // The stamp view's frame must equal the start rectangle converted to view coordinates and
        // made integral.
        QCOMPARE(host->stampView(id)->frameInParent(), integralRect(host->pdfView()->convertRectFromPage(start)));
    }

    // A stamp stops flush with the edge of the area a drag can reach.
    void arrowKeysStopAtTheEdge()
    {
        ContentView& view = makeView();
        openPdf(view);
        const QUuid id = insertSelectedStamp(view);
        Workspace& ws = view.workspace();
        EditorHostView* host = view.editor()->hostView();
        // The reachable area is the overlay's whole rectangle, converted to page space.
        const QRectF area = host->pdfView()->convertRectToPage(QRectF(QPointF(0, 0), QSizeF(host->overlay()->size())));
        QRectF rect = stampRect(view, id);
        rect.moveTop(area.bottom() - rect.height() - 3); // page space, y up: 3 points below the top edge
        QVERIFY(ws.changeStampRect(id, 0, rect, { StampRectChange::Kind::Move, 0 }));

        // The edge lies wherever the layout puts it: compared up to rounding.
        const auto at = [&](double edge) { return std::abs(stampRect(view, id).bottom() - edge) < 1e-6; };
        // Shift+Up asks for 10 points where only 3 remain, so the stamp stops flush at the edge
        // with its size unchanged.
        QTest::keyClick(host->pdfView(), Qt::Key_Up, Qt::ShiftModifier);
        QTRY_VERIFY(at(area.bottom()));
        QCOMPARE(stampRect(view, id).size(), rect.size());
        const qsizetype steps = ws.undoStack().count();
        // A further Up has no room left: nothing moves and no undo step is added.
        QTest::keyClick(host->pdfView(), Qt::Key_Up);
        test::processPostedEvents();
        QVERIFY(at(area.bottom()));
        QCOMPARE(ws.undoStack().count(), steps); // nothing moved, no step
        // Down moves the stamp one point away from the edge.
        QTest::keyClick(host->pdfView(), Qt::Key_Down);
        QTRY_VERIFY(at(area.bottom() - 1));
    }

    // Without a selected stamp the keys go through the pages.
    void keysTurnPagesWithoutSelection_data()
    {
        // Four pages, indices 0 to 3. The last two rows check that the keys stop at the first and
        // the last page.
        QTest::addColumn<int>("startPage");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<int>("expectedPage");
        QTest::newRow("end") << 0 << int(Qt::Key_End) << false << 3;
        QTest::newRow("home") << 2 << int(Qt::Key_Home) << false << 0;
        QTest::newRow("page down") << 1 << int(Qt::Key_PageDown) << false << 2;
        QTest::newRow("page up") << 1 << int(Qt::Key_PageUp) << false << 0;
        QTest::newRow("space") << 1 << int(Qt::Key_Space) << false << 2;
        QTest::newRow("shift+space") << 1 << int(Qt::Key_Space) << true << 0;
        QTest::newRow("right") << 1 << int(Qt::Key_Right) << false << 2;
        QTest::newRow("left") << 1 << int(Qt::Key_Left) << false << 0;
        QTest::newRow("down") << 1 << int(Qt::Key_Down) << false << 2;
        QTest::newRow("up") << 1 << int(Qt::Key_Up) << false << 0;
        QTest::newRow("left on the first page") << 0 << int(Qt::Key_Left) << false << 0;
        QTest::newRow("right on the last page") << 3 << int(Qt::Key_Right) << false << 3;
    }

    void keysTurnPagesWithoutSelection()
    {
        QFETCH(int, startPage);
        QFETCH(int, key);
        QFETCH(bool, shift);
        QFETCH(int, expectedPage);
        ContentView& view = makeView();
        openPdf(view, 4);
        Workspace& ws = view.workspace();
        PdfPageView* page = view.editor()->hostView()->pdfView();
        test::processPostedEvents(); // the canvas has reported its first page
        // The page view follows the workspace's index asynchronously, so QTRY waits before the key
        // is sent.
        ws.setCurrentPageIndex(startPage);
        QTRY_COMPARE(page->currentPageIndex(), qint64(startPage));
        QTest::keyClick(page, Qt::Key(key), shift ? Qt::ShiftModifier : Qt::NoModifier);
        // Both the workspace and the page view must land on the expected page.
        QTRY_COMPARE(ws.currentPageIndex(), qint64(expectedPage));
        QCOMPARE(page->currentPageIndex(), qint64(expectedPage));
    }

    // Delete and Backspace delete like the toolbar button; Escape and a
    // click on empty page space clear the selection.
    void deleteEscapeAndEmptyClick()
    {
        ContentView& view = makeView();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        openPdf(view);
        Workspace& ws = view.workspace();
        QVERIFY(!view.deleteAction()->isEnabled());
        // Each round inserts a stamp, deletes it by key and checks the status and undo text. Undo
        // then deleteSelectedStamp remove it again, so the next round starts with no stamp.
        for (const Qt::Key key : { Qt::Key_Delete, Qt::Key_Backspace }) {
            insertSelectedStamp(view);
            QVERIFY(view.deleteAction()->isEnabled());
            // Empties the status first, so the check sees only the text the key produced.
            ws.setStatusText(QString());
            QTest::keyClick(&view, key);
            QCOMPARE(ws.statusText(), QStringLiteral("Ausgewählter Stempel gelöscht."));
            QCOMPARE(ws.totalStampCount(), 0);
            QCOMPARE(ws.undoStack().undoText(), QStringLiteral("Stempel gelöscht."));
            QVERIFY(!view.deleteAction()->isEnabled());
            ws.document()->undo();
            ws.document()->deleteSelectedStamp();
        }

        const QUuid id = insertSelectedStamp(view);
        // Escape only drops the selection; the stamp itself stays.
        QTest::keyClick(&view, Qt::Key_Escape);
        QVERIFY(!ws.selectedStampID());
        QCOMPARE(ws.totalStampCount(), 1);

        EditorHostView* host = view.editor()->hostView();
        // Selects the stamp first, then clicks near its top-left corner; it must remain selected.
        ws.setSelectedStampID(id);
        QTest::mouseClick(host->stampView(id), Qt::LeftButton, {}, QPoint(4, 4));
        QTRY_COMPARE(ws.selectedStampID(), std::optional<QUuid>(id));
        // A corner of the viewport: beside the page or on its margin, never
        // on the centred stamp.
        QTest::mouseClick(host->pdfView()->viewport(), Qt::LeftButton, {}, QPoint(3, 3));
        QTRY_VERIFY(!ws.selectedStampID());
        QCOMPARE(ws.totalStampCount(), 1);
    }

    // Keys reach the page, typed as a user types them (through the window):
    // at start, after a document opened, after clicks on toolbar buttons
    // and on a stamp, and after the clicked stamp was deleted and restored.
    void keysReachThePage()
    {
        ContentView& view = makeView();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QWindow* window = view.windowHandle();
        Workspace& ws = view.workspace();
        // Clears the recorded requests, so only dialogs opened by the keys below count.
        m_dialogs.requests.clear();
        // At start the keys belong to the document area, so Space presses no button.
        QCOMPARE(QApplication::focusWidget(), view.documentArea());
        QTest::keyClick(window, Qt::Key_Space);
        QTest::keyClick(window, Qt::Key_PageDown);
        QVERIFY(m_dialogs.requests.isEmpty()); // Space pressed no button

        // A click on the open button keeps the focus where it was.
        m_dialogs.answers = { markwell::test::writeFixturePdf(m_dir.path(), QList<FixturePage>(4)) };
        // The open button opens the scripted four-page fixture, and the focus then moves to the
        // page view.
        QTest::mouseClick(view.openButton(), Qt::LeftButton);
        QVERIFY(ws.pdfDocument());
        PdfPageView* page = view.editor()->hostView()->pdfView();
        QTRY_COMPARE(QApplication::focusWidget(), page);
        test::processPostedEvents();
        QTest::keyClick(window, Qt::Key_PageDown);
        QTRY_COMPARE(ws.currentPageIndex(), qint64(1));
        QTest::keyClick(window, Qt::Key_Home);
        QTRY_COMPARE(ws.currentPageIndex(), qint64(0));

        QTest::mouseClick(view.insertButton(), Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), page);
        const QUuid id = ws.selectedStampID().value_or(QUuid());
        EditorHostView* host = view.editor()->hostView();
        QTRY_VERIFY(host->stampView(id));
        // Space must not press the insert button the mouse just clicked.
        QTest::keyClick(window, Qt::Key_Space); // never the insert button again
        QCOMPARE(ws.totalStampCount(), 1);
        QTest::keyClick(window, Qt::Key_Home);
        QTRY_COMPARE(ws.currentPageIndex(), qint64(0));
        QTRY_VERIFY(host->stampView(id));

        // A click on the stamp, Delete, Ctrl+Z: the arrows move the restored stamp.
        QTest::mouseClick(host->stampView(id), Qt::LeftButton, {}, QPoint(4, 4));
        QTRY_COMPARE(ws.selectedStampID(), std::optional<QUuid>(id));
        QCOMPARE(QApplication::focusWidget(), page);
        // Delete and Ctrl+Z must still reach the page after the clicked stamp's view was removed
        // and rebuilt, and the arrow then moves the restored stamp.
        QTest::keyClick(window, Qt::Key_Delete);
        QCOMPARE(ws.totalStampCount(), 0);
        test::processPostedEvents();
        QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(ws.totalStampCount(), 1);
        QTRY_VERIFY(host->stampView(id));
        const QRectF before = stampRect(view, id);
        QTest::keyClick(window, Qt::Key_Right);
        QTRY_COMPARE(stampRect(view, id), before.translated(1, 0));
        QCOMPARE(QApplication::focusWidget(), page);

        // A click beside the page, in the page view, takes the focus there.
        test::SidebarProbe(view.sidebar()).addPngButton()->setFocus();
        QTest::mouseClick(page->viewport(), Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(QApplication::focusWidget(), page);
    }

    // Without a document a click into the empty area takes the keys from a
    // button that had them.
    void emptyAreaTakesTheFocus()
    {
        ContentView& view = makeView();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        m_dialogs.requests.clear();
        // Focus sits on the open button as Tab might leave it. The click into the empty state must
        // take the keys away from it, so Space opens nothing.
        view.openButton()->setFocus(); // by Tab, say
        QTest::mouseClick(view.emptyState(), Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), view.documentArea());
        QTest::keyClick(view.windowHandle(), Qt::Key_Space);
        QVERIFY(m_dialogs.requests.isEmpty());
    }

    // Ctrl+W closes the document, Ctrl+Q the window; with unsaved stamps
    // both ask, and Cancel keeps everything.
    void closeAndQuitKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<UnsavedWorkAnswer>("answer");
        QTest::addColumn<bool>("goes");
        QTest::newRow("Ctrl+W, cancel") << int(Qt::Key_W) << UnsavedWorkAnswer::Cancel << false;
        QTest::newRow("Ctrl+W, discard") << int(Qt::Key_W) << UnsavedWorkAnswer::Discard << true;
        QTest::newRow("Ctrl+Q, cancel") << int(Qt::Key_Q) << UnsavedWorkAnswer::Cancel << false;
        QTest::newRow("Ctrl+Q, discard") << int(Qt::Key_Q) << UnsavedWorkAnswer::Discard << true;
    }

    void closeAndQuitKeys()
    {
        QFETCH(int, key);
        QFETCH(UnsavedWorkAnswer, answer);
        QFETCH(bool, goes);
        ContentView& view = makeView();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        Workspace& ws = view.workspace();
        // Closing a document is disabled while none is open.
        QVERIFY(!view.closeDocumentAction()->isEnabled());
        openPdf(view);
        insertSelectedStamp(view);
        // One scripted answer, for the single question the key raises.
        m_dialogs.unsavedAnswers = { answer };
        QTest::keyClick(view.windowHandle(), Qt::Key(key), Qt::ControlModifier);
        QCOMPARE(m_dialogs.unsavedQuestions.size(), 1);
        // Ctrl+W keeps the window; discarding removes the document and its stamps, and cancelling
        // keeps both. Ctrl+Q hides the window only on discard and keeps the document loaded either
        // way.
        if (key == Qt::Key_W) {
            QVERIFY(view.isVisible());
            QCOMPARE(ws.pdfDocument() == nullptr, goes);
            QCOMPARE(ws.totalStampCount(), goes ? 0 : 1);
            if (goes) {
                QCOMPARE(ws.statusText(), QStringLiteral("PDF geschlossen: fixture.pdf"));
                QCOMPARE(view.windowTitle(), QStringLiteral("Markwell"));
                QVERIFY(view.emptyState()->isVisible());
                QCOMPARE(QApplication::focusWidget(), view.documentArea());
                QVERIFY(!view.closeDocumentAction()->isEnabled());
            }
        } else {
            QCOMPARE(view.isVisible(), !goes);
            QVERIFY(ws.pdfDocument());
        }
    }

    // The page overview: thumbnails for the pages in view once the page
    // itself is shown, a click goes to the page, a mark with the count on
    // every page with stamps that follows inserting and undo, the page keys
    // in the strip, the page field, and the switch that hides the strip.
    void pageOverview()
    {
        ContentView& view = makeView();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QWindow* window = view.windowHandle();
        // Thirty pages, more than the strip shows at once.
        openPdf(view, 30);
        Workspace& ws = view.workspace();
        PageOverview* strip = view.pageOverview();
        PageThumbnailModel& thumbnails = view.pageThumbnails();
        PdfPageView* page = view.editor()->hostView()->pdfView();
        QVERIFY(strip->isVisible());
        QTRY_VERIFY(page->isShowingSharpPage());
        // Thumbnails are rendered only once rendering is no longer held, which follows the sharp
        // page.
        QTRY_VERIFY(!thumbnails.isRenderingHeld());
        QTRY_VERIFY(!thumbnails.thumbnail(0).isNull());
        // Lazily: only pages in the strip's view were rendered.
        QVERIFY(thumbnails.renderedRows().size() < 30);
        // Every rendered row's cell must intersect the strip's viewport.
        for (int row : thumbnails.renderedRows())
            QVERIFY(strip->pageRect(row).intersects(strip->viewport()->rect()));

        // A click on a page goes there; the keys stay with the page.
        QTest::mouseClick(strip->viewport(), Qt::LeftButton, {}, strip->pageRect(3).center());
        QTRY_COMPARE(ws.currentPageIndex(), qint64(3));
        QTRY_COMPARE(page->currentPageIndex(), qint64(3));
        QCOMPARE(QApplication::focusWidget(), page);
        QVERIFY(strip->selectionModel()->isSelected(strip->model()->index(3, 0)));

        // The mark: red in the page's cell while it carries a stamp.
        const auto markPixels = [strip](int row) {
            const QImage shot = strip->viewport()->grab().toImage();
            const QRect cell = strip->pageRect(row).intersected(shot.rect());
            int red = 0;
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                for (int x = cell.left(); x <= cell.right(); ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    red += c.red() > 180 && c.green() < 90 && c.blue() < 90;
                }
            return red;
        };
        QCOMPARE(markPixels(3), 0);
        ws.document()->addStampToCurrentPage(ws.stampLibrary().selectedPreset());
        QCOMPARE(thumbnails.stampCount(3), 1);
        // More than 20 red pixels count as a shown mark. Undo makes it go, and redo brings it
        // back.
        QTRY_VERIFY(markPixels(3) > 20);
        ws.document()->undo();
        QTRY_COMPARE(markPixels(3), 0);
        ws.document()->redo();
        QTRY_VERIFY(markPixels(3) > 20);

        // With the focus in the strip (by Tab), the page keys turn pages.
        strip->setFocus(Qt::TabFocusReason);
        QTest::keyClick(strip, Qt::Key_End);
        QTRY_COMPARE(ws.currentPageIndex(), qint64(29));
        QTRY_VERIFY(strip->pageRect(29).intersects(strip->viewport()->rect()));
        QTest::keyClick(strip, Qt::Key_Home);
        QTRY_COMPARE(ws.currentPageIndex(), qint64(0));
        QTest::keyClick(strip, Qt::Key_PageDown);
        QTRY_COMPARE(ws.currentPageIndex(), qint64(1));

        // The page field: Ctrl+G, a number, Enter; the keys go back to the page.
        PageBar* bar = view.pageBar();
        // The field shows the one-based number 2 for index 1.
        QCOMPARE(bar->pageField()->text(), QStringLiteral("2"));
        QTest::keyClick(window, Qt::Key_G, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), bar->pageField());
        QTest::keyClicks(bar->pageField(), QStringLiteral("12"));
        // Return goes to the window while the field holds the focus; typing 12 selects index 11.
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(ws.currentPageIndex(), qint64(11));
        QCOMPARE(QApplication::focusWidget(), page);
        QCOMPARE(bar->pageField()->text(), QStringLiteral("12"));
        QTest::keyClick(window, Qt::Key_G, Qt::ControlModifier);
        // 99 is out of range, so the status names the valid pages and both the page and the field
        // stay at 12.
        QTest::keyClicks(bar->pageField(), QStringLiteral("99"));
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(ws.statusText(), QStringLiteral("Seite 99 gibt es nicht. Seiten 1 bis 30 wählbar."));
        QCOMPARE(ws.currentPageIndex(), qint64(11));
        QCOMPARE(bar->pageField()->text(), QStringLiteral("12"));
        // Escape gives the typing up, and leaves the selection alone.
        QTest::keyClick(window, Qt::Key_G, Qt::ControlModifier);
        QTest::keyClicks(bar->pageField(), QStringLiteral("7"));
        QTest::keyClick(window, Qt::Key_Escape);
        QCOMPARE(bar->pageField()->text(), QStringLiteral("12"));
        QCOMPARE(ws.currentPageIndex(), qint64(11));
        QCOMPARE(QApplication::focusWidget(), page);

        // The switch hides the strip and gives its room to the page.
        const int pageWidth = page->width();
        QTest::mouseClick(bar->overviewButton(), Qt::LeftButton);
        QVERIFY(!strip->isVisible());
        QTRY_VERIFY(page->width() > pageWidth);
        QCOMPARE(QApplication::focusWidget(), page);
        QTest::mouseClick(bar->overviewButton(), Qt::LeftButton);
        QVERIFY(strip->isVisible());
    }

    // Every toolbar button explains itself and names its key; Ctrl+S is the
    // save button.
    void toolbarTooltipsAndSaveKey()
    {
        ContentView& view = makeView();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        // The insert button has no key, and an empty QString is contained in any text, so it only
        // needs a tooltip.
        const QList<std::pair<QPushButton*, QString>> buttons { { view.openButton(), "Strg+O" },
            { view.importButton(), "Strg+I" }, { view.insertButton(), QString() }, { view.deleteButton(), "Entf" },
            { view.saveButton(), "Strg+S" } };
        for (const auto& [button, key] : buttons) {
            QVERIFY2(!button->toolTip().isEmpty(), qPrintable(button->text()));
            QVERIFY2(button->toolTip().contains(key), qPrintable(button->toolTip()));
        }
        QCOMPARE(view.saveButton()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));

        QSignalSpy clicked(view.saveButton(), &QPushButton::clicked);
        // Without a document, Ctrl+S must not click the disabled save button.
        QTest::keyClick(&view, Qt::Key_S, Qt::ControlModifier); // no document: disabled
        test::processPostedEvents();
        QVERIFY(clicked.isEmpty());
        openPdf(view);
        QVERIFY(view.saveButton()->isEnabled());
        QTest::keyClick(&view, Qt::Key_S, Qt::ControlModifier);
        // QTRY waits for the splash that begins the save.
        QTRY_VERIFY(view.workspace().showExportSplash()); // a button's key clicks it visibly, a moment later
        QCOMPARE(view.workspace().statusText(), QStringLiteral("Splash läuft … danach öffnet der Speicherdialog."));
    }

    // Under the splash no key, button or drop starts anything.
    void nothingStartsUnderTheSplash()
    {
        ContentView& view = makeView();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        openPdf(view);
        Workspace& ws = view.workspace();
        const QUuid id = insertSelectedStamp(view);
        // Starts the export flow so the splash shows. The status and dialog count are noted to
        // prove nothing changes.
        ws.beginExportFlow();
        QVERIFY(ws.showExportSplash());
        const QString status = ws.statusText();
        const qsizetype requests = m_dialogs.requests.size();

        // Sends open, import, save, undo, delete and escape through the window, then an arrow to
        // the page and Space to the open button. None may change anything.
        for (const QKeySequence& key : { QKeySequence(Qt::CTRL | Qt::Key_O), QKeySequence(Qt::CTRL | Qt::Key_I),
                 QKeySequence(Qt::CTRL | Qt::Key_S), QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::Key_Delete),
                 QKeySequence(Qt::Key_Escape) }) {
            QTest::keySequence(&view, key);
        }
        QTest::keyClick(view.editor()->hostView()->pdfView(), Qt::Key_Right);
        QTest::keyClick(view.openButton(), Qt::Key_Space);
        test::processPostedEvents();
        QCOMPARE(m_dialogs.requests.size(), requests);
        QCOMPARE(ws.totalStampCount(), 1);
        QCOMPARE(ws.selectedStampID(), std::optional<QUuid>(id));
        QCOMPARE(ws.statusText(), status);
        QVERIFY(!view.openButton()->isEnabled());

        QMimeData mime;
        mime.setUrls({ QUrl::fromLocalFile(markwell::test::writeFixturePdf(m_dir.path(), { {} })) });
        QDragEnterEvent enter(QPoint(600, 400), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &enter);
        // A dragged PDF is refused already at the enter event while the splash shows.
        QVERIFY(!enter.isAccepted());
    }

    // The same past the disabled controls: while the splash is shown every
    // control that starts a document action does nothing at all; once the
    // save is cancelled the same control acts again.
    void documentControlsWaitForTheSplash_data()
    {
        QTest::addColumn<int>("control");
        // One row per control, named after it.
        for (int i = 0; i < documentControls().size(); ++i)
            QTest::newRow(documentControls().at(i).first) << i;
    }

    void documentControlsWaitForTheSplash()
    {
        QFETCH(int, control);
        const DocumentControl& use = documentControls().at(control).second;
        const QString png = m_dir.filePath(QStringLiteral("Warten.png"));
        QFile file(png);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(markwell::test::makePng(40, 20));
        file.close();
        ContentView& view = makeView();
        // The splash ends only when runPending is called, so it stays up for as long as the test
        // needs.
        markwell::test::ManualScheduler splashEnd;
        Workspace& ws = view.workspace();
        ws.setSplashEndScheduler(splashEnd.scheduler());
        openPdf(view);
        // A selected stamp, a step to undo and one to redo.
        insertSelectedStamp(view);
        insertSelectedStamp(view);
        ws.document()->undo();
        QVERIFY(ws.selectedStampID());
        // Clears setup's requests and questions, so they do not count as changes below.
        m_dialogs.requests.clear();
        m_dialogs.unsavedQuestions.clear();

        ws.beginExportFlow();
        QVERIFY(ws.showExportSplash());
        const QString underSplash = documentState(view, m_dialogs);
        // The same control is used once under the splash and once after it; only the second use
        // may change the state.
        use(view, png);
        test::processPostedEvents();
        QCOMPARE(documentState(view, m_dialogs), underSplash);

        splashEnd.runPending(); // the save dialog, cancelled
        test::processPostedEvents();
        QVERIFY(!ws.showExportSplash());
        const QString afterSave = documentState(view, m_dialogs);
        use(view, png);
        test::processPostedEvents();
        // Prints the post-save state when the control had no effect.
        QVERIFY2(documentState(view, m_dialogs) != afterSave, qPrintable(afterSave));
    }

    // The window's title names the document and marks unsaved placements.
    void titleAndModifiedMark()
    {
        ContentView& view = makeView();
        QCOMPARE(view.windowTitle(), QStringLiteral("Markwell"));
        m_dialogs.answers = { markwell::test::writeFixturePdf(m_dir.path(), { {} }, { "Mietvertrag [*] 2024.pdf" }) };
        view.workspace().document()->openPDF();
        // Qt treats [*] as the modified-mark placeholder and shows [*][*] as a literal [*]. The
        // view doubles each [*] in the file name and puts one placeholder after the name.
        QCOMPARE(view.windowTitle(), QStringLiteral("Mietvertrag [*][*] 2024.pdf[*] – Markwell"));
        QVERIFY(!view.isWindowModified());
        insertSelectedStamp(view);
        QVERIFY(view.isWindowModified());
        view.workspace().document()->undo();
        QVERIFY(!view.isWindowModified());
    }

    // Files dropped on the window reach the workspace: a PDF opens, a PNG
    // is imported, anything else is refused on the status line.
    void dropsOnTheWindow()
    {
        ContentView& view = makeView();
        // Drops reach the window only with acceptDrops set.
        QVERIFY(view.acceptDrops());
        Workspace& ws = view.workspace();
        const QString png = m_dir.filePath("Abgelegt.png");
        QFile file(png);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(markwell::test::makePng(50, 20));
        file.close();
        const QString text = m_dir.filePath("notiz.txt");
        QFile note(text);
        QVERIFY(note.open(QIODevice::WriteOnly));
        note.write("x");
        note.close();
        // Each drop must be accepted at enter and at drop. The text file is refused later, on the
        // status line.
        const auto drop = [&](const QString& path) {
            QMimeData mime;
            mime.setUrls({ QUrl::fromLocalFile(path) });
            QDragEnterEvent enter(QPoint(600, 400), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&view, &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent dropped(QPointF(600, 400), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&view, &dropped);
            QVERIFY(dropped.isAccepted());
        };
        drop(markwell::test::writeFixturePdf(m_dir.path(), { {}, {} }, { "abgelegt.pdf" }));
        // QTRY, because the dropped file is handled after the event returns.
        QTRY_COMPARE(ws.statusText(), QStringLiteral("PDF geladen: abgelegt.pdf"));
        QVERIFY(view.windowTitle().startsWith(QStringLiteral("abgelegt.pdf")));
        drop(png);
        QTRY_COMPARE(ws.statusText(), QStringLiteral("Stempel importiert: Abgelegt"));
        const qsizetype presets = ws.stampLibrary().presets().size();
        drop(text);
        QTRY_VERIFY(ws.statusText().startsWith(QStringLiteral("Ablegen nicht möglich")));
        // The refused drop imports nothing and keeps the open document.
        QCOMPARE(ws.stampLibrary().presets().size(), presets);
        QCOMPARE(ws.documentFileName(), QStringLiteral("abgelegt.pdf"));
    }

    // Closing the window with unsaved placements asks; each answer does
    // what it says.
    void closingAsksFirst_data()
    {
        QTest::addColumn<UnsavedWorkAnswer>("answer");
        QTest::addColumn<bool>("saveConfirmed");
        QTest::addColumn<bool>("closed");
        // saveConfirmed decides whether the save dialog gets a target path or is cancelled.
        QTest::newRow("discard") << UnsavedWorkAnswer::Discard << false << true;
        QTest::newRow("cancel") << UnsavedWorkAnswer::Cancel << false << false;
        QTest::newRow("save") << UnsavedWorkAnswer::Save << true << true;
        QTest::newRow("save, dialog cancelled") << UnsavedWorkAnswer::Save << false << false;
    }

    void closingAsksFirst()
    {
        QFETCH(UnsavedWorkAnswer, answer);
        QFETCH(bool, saveConfirmed);
        QFETCH(bool, closed);
        ContentView& view = makeView();
        markwell::test::ManualScheduler splashEnd;
        view.workspace().setSplashEndScheduler(splashEnd.scheduler());
        openPdf(view);

        // Nothing unsaved: it closes without a question.
        QVERIFY(view.close());
        QVERIFY(m_dialogs.unsavedQuestions.isEmpty());
        view.show();

        insertSelectedStamp(view);
        m_dialogs.unsavedQuestions.clear();
        m_dialogs.unsavedAnswers = { answer };
        // Each data row gets its own target, so no earlier row's file can satisfy the existence
        // check.
        const QString target = m_dir.filePath(QStringLiteral("beim-schliessen-%1.pdf").arg(QTest::currentDataTag()));
        // A path answers the save dialog, and nullopt cancels it.
        m_dialogs.answers = { saveConfirmed ? std::optional<QString>(target) : std::nullopt };
        view.close();
        QCOMPARE(m_dialogs.unsavedQuestions.size(), 1);
        // Save first shows the splash and keeps the window open. Running the splash end leads to
        // the dialog, after which the window closes or stays.
        if (answer == UnsavedWorkAnswer::Save) {
            QVERIFY(view.isVisible()); // waits for the save
            QVERIFY(view.workspace().showExportSplash());
            splashEnd.runPending();
            test::processPostedEvents();
        }
        QCOMPARE(!view.isVisible(), closed);
        QCOMPARE(QFileInfo::exists(target), saveConfirmed);
        QCOMPARE(m_dialogs.unsavedQuestions.size(), 1);
        // In every case the placement is still in the model.
        QCOMPARE(view.workspace().totalStampCount(), 1);
    }

    // The library's place as it is on this machine, the home folder as "~".
    void libraryPlaceUnderHome()
    {
        // XDG_DATA_HOME points under home only while the view is built, so the library lies under
        // home; the old value is put back right after.
        const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(QDir::homePath() + "/.local/share"));
        ContentView& view = makeView();
        qputenv("XDG_DATA_HOME", dataHome);
        // The home part of the path is shown as ~.
        QCOMPARE(test::SidebarProbe(view.sidebar()).rowValue("Speicherort"), QStringLiteral("~/.local/share/Markwell"));
    }

    // Delete after a page turn by key: the stamp on the page left behind is
    // out of sight and stays.
    void deleteNeverReachesAnotherPage()
    {
        ContentView& view = makeView();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        openPdf(view, 2);
        Workspace& ws = view.workspace();
        PdfPageView* page = view.editor()->hostView()->pdfView();
        insertSelectedStamp(view);
        // PageDown turns the page and clears the selection, so Delete on page 2 has nothing to
        // remove.
        QTest::keyClick(page, Qt::Key_PageDown);
        QTRY_COMPARE(ws.currentPageIndex(), qint64(1));
        QVERIFY(!ws.selectedStampID());
        QTest::keyClick(page, Qt::Key_Delete);
        test::processPostedEvents();
        QCOMPARE(ws.totalStampCount(), 1);
        QCOMPARE(ws.currentPageIndex(), qint64(1));
    }

    // F2 renames the active entry in its tile: Enter keeps the name, Escape
    // does not; Ctrl+Z takes the name back.
    void f2RenamesTheActiveEntry()
    {
        ContentView& view = makeView();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        // The imported entry becomes the active one, which F2 renames.
        importPng(view, QStringLiteral("Umbenennen.png"));
        Workspace& ws = view.workspace();
        const QUuid id = *ws.stampLibrary().selectedPresetID();
        LibraryGrid* grid = test::SidebarProbe(view.sidebar()).libraryGrid();

        QTest::keyClick(&view, Qt::Key_F2);
        // F2 opens a rename editor in the active entry's tile, filled with its current name.
        QTRY_VERIFY(grid->tile(id) && grid->tile(id)->renameEditor());
        QPointer<QLineEdit> editor = grid->tile(id)->renameEditor();
        QCOMPARE(editor->text(), QStringLiteral("Umbenennen"));
        QTRY_VERIFY(editor->hasFocus());
        QTest::keyClicks(editor, QStringLiteral("Zahlung erhalten"));
        // Escape closes the editor and keeps the old name.
        QTest::keyClick(editor, Qt::Key_Escape);
        QVERIFY(!grid->tile(id)->renameEditor());
        test::processPostedEvents();
        QCOMPARE(ws.stampLibrary().preset(id)->displayName(), QStringLiteral("Umbenennen"));

        QTest::keyClick(&view, Qt::Key_F2);
        QTRY_VERIFY(grid->tile(id) && grid->tile(id)->renameEditor());
        editor = grid->tile(id)->renameEditor();
        QTRY_VERIFY(editor->hasFocus());
        QTest::keyClicks(editor, QStringLiteral("Zahlung erhalten"));
        // Return commits the new name, which the status and the tile then show; Ctrl+Z restores
        // the old one.
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(ws.stampLibrary().preset(id)->displayName(), QStringLiteral("Zahlung erhalten"));
        QCOMPARE(ws.statusText(), QStringLiteral("Stempel umbenannt: Zahlung erhalten"));
        QTRY_VERIFY(grid->tile(id) && grid->tile(id)->nameText().startsWith(QStringLiteral("Zahlung")));

        QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(ws.stampLibrary().preset(id)->displayName(), QStringLiteral("Umbenennen"));
    }

    // The open button's menu lists the PDFs opened last, newest first, and
    // opens the one chosen.
    void recentDocumentsMenu()
    {
        ContentView& view = makeView();
        Workspace& ws = view.workspace();
        const QString first = markwell::test::writeFixturePdf(m_dir.path(), { {} }, { QStringLiteral("erstes.pdf") });
        const QString second
            = markwell::test::writeFixturePdf(m_dir.path(), { {}, {} }, { QStringLiteral("zweites.pdf") });
        // Opening files directly records them, with the later one first in the menu.
        ws.document()->openPDFFile(first);
        ws.document()->openPDFFile(second);
        QMenu* menu = view.toolbar()->recentMenu();
        QVERIFY(view.toolbar()->recentButton()->isVisible());
        // aboutToShow fills the menu from the recent documents before the entries are read.
        emit menu->aboutToShow();
        QStringList texts;
        for (QAction* action : menu->actions())
            texts.append(action->text());
        QCOMPARE(texts.mid(0, 2), QStringList({ "zweites.pdf", "erstes.pdf" }));
        // Entry 1 is the older file, and triggering it opens that file.
        menu->actions().at(1)->trigger();
        QTRY_COMPARE(ws.documentFileName(), QStringLiteral("erstes.pdf"));
    }
};

// A QApplication, because these tests create widgets.
MARKWELL_TEST_MAIN(TestContentView, QApplication)
#include "tst_contentview.moc"
